#pragma once
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace quorvane::runtime {

/// Which path rules a text follows. Windows: '\' and '/' both separate and drive ("C:") and
/// UNC prefixes exist; POSIX: only '/' separates.
enum class PathStyle { windows, posix };

/// The rules of the system the program is built for.
inline constexpr PathStyle native_path_style = PathStyle::posix;

/// The last component when it names a file or folder: none for an empty path, a root or
/// prefix alone, or a path ending in "." or ".."; trailing separators are ignored.
std::optional<std::string> path_file_name(std::string_view path, PathStyle style);

/// The path without its last component, as written; empty for a bare name; none when the
/// path has no component (empty, a root or prefix alone).
std::optional<std::string> path_parent(std::string_view path, PathStyle style);

/// A file name without its extension: the part before the last dot, unless that dot is the
/// first character (then, and without a dot, the whole name).
std::string name_stem(std::string_view name);

/// The longest file name the file systems the program writes to take, in bytes.
inline constexpr std::size_t name_limit_bytes = 255;

/// `stem` followed by `suffix`, for a name the program makes itself: where the whole would
/// pass the name limit, the stem is shortened, never inside a UTF-8 character, and the suffix
/// that says what the file is stays whole.
std::string fit_name(std::string_view stem, std::string_view suffix);

/// `base` followed by `name`, with a separator between them unless `base` is empty, already
/// ends in one, or is a drive prefix alone.
std::string path_join(std::string_view base, std::string_view name, PathStyle style);

} // namespace quorvane::runtime
