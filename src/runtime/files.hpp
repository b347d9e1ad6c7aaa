#pragma once
#include <string>
#include <string_view>

#include "runtime/result.hpp"

namespace quorvane::runtime {

/// The system's description of an errno value ("No such file or directory").
std::string system_message(int error);

/// The whole file at `path`, or the system's description of why it cannot be read (a folder
/// is refused as "Is a directory").
Result<std::string> read_file(const std::string& path);

/// SHA-256 of the file at `path` as lower-case hexadecimal, read in pieces whatever its size;
/// or the system's description of why it cannot be read. Blocks.
Result<std::string> sha256_file_hex(const std::string& path);

/// Writes all of `bytes` to `fd`, again after an interrupted write. Answers 0, or the errno of
/// the write that failed.
int write_all(int fd, std::string_view bytes);

/// True when both paths name one file: by identity (device and inode, links followed) when
/// both exist, else by their absolute, normalised spelling with existing links resolved.
bool same_file(const std::string& a, const std::string& b);

/// Standard Base64 (A-Z, a-z, 0-9, '+', '/', '=' padding) without line breaks.
std::string base64_encode(std::string_view bytes);

} // namespace quorvane::runtime
