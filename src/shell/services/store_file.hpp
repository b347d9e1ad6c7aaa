#pragma once
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "runtime/result.hpp"
#include "shell/invocation.hpp"

namespace quorvane::shell::store_file {

/// The file a page names by `relative`, inside `data_dir`. An absolute path, a ".." component
/// or a name that is not a file inside the folder is refused, so that a page cannot reach a
/// file outside the application data folder.
Result<std::filesystem::path> resolve(const std::filesystem::path& data_dir,
                                      std::string_view relative);

/// The entries of a store file's text. Text that is not JSON, or JSON that is not an object,
/// gives no entries.
OrderedJson parse(std::string_view text);

/// The text written for a store: pretty-printed with two-space indentation, keys in insertion
/// order.
std::string serialise(const OrderedJson& entries);

/// The file's bytes, or nothing when it does not exist.
Result<std::optional<std::string>> read(const std::filesystem::path& path);

/// Replaces the file with `text` through a temporary file beside it, so that a reader never
/// sees half a file; creates missing folders.
Result<void> write(const std::filesystem::path& path, const std::string& text);

} // namespace quorvane::shell::store_file
