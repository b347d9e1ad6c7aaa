#pragma once
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "runtime/result.hpp"
#include "shell/config.hpp"

namespace quorvane::shell {

struct ServedPage {
  std::string content_type;
  std::string bytes;
};

/// Looks `path` up in the page table by exact match and answers the decompressed bytes, or
/// nothing for a path the table does not hold.
std::optional<ServedPage> serve_page(std::span<const PageFile> table, std::string_view path);

/// The Content-Security-Policy every page is served with: scripts, styles, fonts and images
/// from the program's own pages only (images also from `data:` addresses), connections only
/// to `report_endpoint`, no eval, plugins, frames, forms or base address. An endpoint that
/// cannot stand in a policy allows no connection at all.
std::string page_policy(std::string_view report_endpoint);

/// The content type the shell sends for a file name.
std::string_view content_type_for(std::string_view path);

/// Decompresses Brotli data whose decompressed size is known.
Result<std::string> brotli_decompress(std::span<const std::uint8_t> data, std::size_t size);

} // namespace quorvane::shell
