#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "runtime/result.hpp"

namespace quorvane::runtime {

/// The system's description of an errno value ("No such file or directory").
std::string system_message(int error);

/// What a name stands for, links followed.
enum class FileKind { none, regular, folder, pipe, device, socket };

/// What is at `path`, links followed; `none` when nothing can be looked at there (missing, not
/// allowed), which whoever opens it then reports. Looks without opening, so a named pipe never
/// holds it up.
FileKind file_kind(const std::string& path);

/// The kind as a sentence names it: "a file", "a folder", "a named pipe", "a device",
/// "a socket"; empty for `none`.
std::string_view file_kind_text(FileKind kind);

/// The whole file at `path`, or the system's description of why it cannot be read (a folder
/// is refused as "Is a directory").
Result<std::string> read_file(const std::string& path);

/// The whole of the regular file at `path`, or why not: a folder is "Is a directory", anything
/// else that is no regular file (a FIFO, a device, also behind a link) is refused as "not a
/// regular file" without waiting on it, and a file of more than `limit` bytes as "larger than
/// N MiB".
Result<std::string> read_regular_file(const std::string& path, std::uint64_t limit);

/// SHA-256 of the file at `path` as lower-case hexadecimal, read in pieces whatever its size;
/// or the system's description of why it cannot be read. Blocks.
Result<std::string> sha256_file_hex(const std::string& path);

/// A new, empty file at `path` open for writing, in place of whatever non-folder had the name:
/// a link there is removed, never followed, and the name is then taken exclusively. Answers
/// the descriptor (the caller closes it), or the system's description.
Result<int> create_fresh_file(const std::string& path);

/// Writes all of `bytes` to `fd`, again after an interrupted write. Answers 0, or the errno of
/// the write that failed.
int write_all(int fd, std::string_view bytes);

/// True when both paths name one file: by identity (device and inode, links followed) when
/// both exist, else by their absolute, normalised spelling with existing links resolved.
bool same_file(const std::string& a, const std::string& b);

/// Standard Base64 (A-Z, a-z, 0-9, '+', '/', '=' padding) without line breaks.
std::string base64_encode(std::string_view bytes);

} // namespace quorvane::runtime
