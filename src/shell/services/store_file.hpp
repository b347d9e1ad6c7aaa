#pragma once
#include <cstdint>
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

/// The entries of a store file's text. Text that is not JSON, JSON that nests deeper than
/// outside JSON may, or JSON that is not an object gives no entries.
OrderedJson parse(std::string_view text);

/// True when the text holds something that `parse` cannot read (not JSON, too deep, or JSON
/// that is not an object): such a file is kept aside before anything is written in its place. Empty
/// text or white space alone holds nothing to keep.
bool unreadable(std::string_view text);

/// The name an unreadable store file is kept under: its own name, ".unreadable-" and the
/// local time ("settings.json.unreadable-20250301-142233"), with "-2", "-3"... after it when
/// that name is taken.
std::filesystem::path aside_path(const std::filesystem::path& path);

/// Moves the file at `path` to `aside`, bytes unchanged; a file that is gone meanwhile is
/// nothing to keep.
Result<void> move_aside(const std::filesystem::path& path, const std::filesystem::path& aside);

/// The text written for a store: pretty-printed with two-space indentation, keys in insertion
/// order.
std::string serialise(const OrderedJson& entries);

/// A store file as `read` finds it.
struct Found {
  std::optional<std::string> text; ///< its bytes; nothing when there is no file
  /// What has the name cannot hold a store: no regular file (a FIFO, a device, a socket, also
  /// behind a link) or one larger than `read_limit`. Nothing of it is read; it is kept aside
  /// like unreadable text.
  bool foreign = false;
};

/// Far above any store the pages write: what is larger was not written by them.
constexpr std::uint64_t read_limit = 16u << 20;

/// The file at `path`, read without ever waiting on a FIFO or reading a device.
Result<Found> read(const std::filesystem::path& path);

/// Replaces the file with `text` through a partial file beside it, flushed to the disk before
/// it takes the file's name, so that a reader (or the next start after a crash) never sees half
/// a file; creates missing folders.
Result<void> write(const std::filesystem::path& path, const std::string& text);

} // namespace quorvane::shell::store_file
