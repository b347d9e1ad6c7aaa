#include "media/failure_causes.hpp"

#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>

#include "runtime/path_rules.hpp"
#include "runtime/process.hpp"
#include "runtime/text.hpp"

namespace quorvane::media {

namespace {

// Below this, a failed write is taken for a full disk: FFmpeg writes in pieces of tens of
// kilobytes, so a disk that refused one can still show a little room.
constexpr std::uint64_t nearly_full_bytes = 1024 * 1024;

// Text when at most a quarter of its characters are bytes that are not UTF-8 or control
// characters other than those `allowed`.
bool reads_as_text(std::string_view text, std::string_view allowed) {
  std::size_t chars = 0, bad = 0;
  for (std::size_t pos = 0; pos < text.size(); ++chars) {
    const auto point = runtime::decode_code_point(text, pos);
    const bool control = (point.value < 0x20 || point.value == 0x7f) &&
                         allowed.find(static_cast<char>(point.value)) == std::string_view::npos;
    if (point.invalid || control)
      ++bad;
    pos += point.length;
  }
  return bad * 4 <= chars;
}

bool disk_full(const std::string& folder) {
  struct statvfs info {};
  if (::statvfs(folder.c_str(), &info) != 0)
    return false;
  return static_cast<std::uint64_t>(info.f_bavail) * info.f_frsize < nearly_full_bytes;
}

} // namespace

std::string folder_of(const std::string& target) {
  const auto parent = runtime::path_parent(target, runtime::native_path_style);
  return parent && !parent->empty() ? *parent : ".";
}

std::optional<std::string> source_problem(const std::string& source) {
  struct stat info {};
  if (::stat(source.c_str(), &info) != 0) {
    if (errno == ENOENT || errno == ENOTDIR)
      return "The source video " + source + " no longer exists.";
    return "The source video " + source + " can no longer be read.";
  }
  if (::access(source.c_str(), R_OK) != 0)
    return "The source video " + source + " can no longer be read.";
  return std::nullopt;
}

std::optional<std::string> output_problem(const std::string& target, std::string_view tool_line) {
  const std::string folder = folder_of(target);
  struct stat info {};
  if (::stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
    return "The output folder " + folder + " does not exist.";
  if (::access(folder.c_str(), W_OK) != 0) {
    if (errno == EROFS)
      return "The output folder " + folder + " is on a disk that is read-only.";
    return "The output folder " + folder + " is not writable.";
  }
  if (tool_line.find("No space left on device") != std::string_view::npos || disk_full(folder))
    return "The disk that holds the output folder " + folder + " is full.";
  return std::nullopt;
}

std::string last_error_line(std::string_view err) {
  // A stream of binary bytes can end in a few that look like a line; what such a tool wrote
  // as a whole says nothing a user can read.
  if (!reads_as_text(err, "\t\n\r\x1b"))
    return {};
  std::string_view rest = err;
  while (!rest.empty() && (rest.back() == '\n' || rest.back() == '\r' || rest.back() == ' '))
    rest.remove_suffix(1);
  if (const auto newline = rest.find_last_of("\r\n"); newline != std::string_view::npos)
    rest.remove_prefix(newline + 1);
  if (rest.starts_with('[')) {
    const auto close = rest.find("] ");
    if (close != std::string_view::npos && rest.substr(0, close).find(" @ ") != std::string::npos)
      rest.remove_prefix(close + 2);
  }
  // Bytes that are not text would show as a run of replacement characters; a stray byte (a
  // file name in another encoding, say) does not make a line unreadable.
  if (std::ranges::any_of(rest,
                          [](unsigned char c) { return (c < 0x20 && c != '\t') || c == 0x7f; }) ||
      !reads_as_text(rest, "\t"))
    return {};
  return runtime::decode_utf8_lossy(rest);
}

std::string tool_ending(std::string_view tool, std::uint32_t code, int signal) {
  const std::string name(tool);
  if (signal == 0)
    return name + " exited with status: " + runtime::format_exit_status(code);
  const std::string how = runtime::crash_signal(signal) ? " crashed (" : " was killed (";
  return name + how + runtime::signal_text(signal) + ")";
}

std::string with_tool_line(std::string problem, std::string_view tool, std::string_view line) {
  if (line.empty())
    return problem;
  if (problem.ends_with('.'))
    problem.pop_back();
  return problem + " (" + std::string(tool) + ": " + std::string(line) + ").";
}

} // namespace quorvane::media
