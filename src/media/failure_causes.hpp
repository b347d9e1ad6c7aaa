#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quorvane::media {

/// Why the source can no longer be read, as a user can act on it ("The source video … no
/// longer exists"), or nothing when it is still there and readable.
std::optional<std::string> source_problem(const std::string& source);

/// Why files cannot be written beside `target`, as a user can act on it: its folder is
/// missing or not writable, or the disk holding it is full. `tool_line` is what the writer
/// reported, which may tell of a full disk that has room again by now. Nothing when the folder
/// looks fine.
std::optional<std::string> output_problem(const std::string& target, std::string_view tool_line);

/// The last line FFmpeg or FFprobe wrote on standard error, without the "[name @ 0x…] "
/// context FFmpeg puts before a component's messages; empty when there is none, and when it is
/// not text (control characters, or more than a quarter of it not UTF-8).
std::string last_error_line(std::string_view err);

/// `problem` (a sentence ending in '.') with the tool's line in parentheses before the full
/// stop, or `problem` alone when the line is empty.
std::string with_tool_line(std::string problem, std::string_view tool, std::string_view line);

/// How a tool that failed ended: "FFmpeg crashed (signal 11, SIGSEGV)", "FFmpeg was killed
/// (signal 9, SIGKILL)", or "FFmpeg exited with status: exit code: 1" when `signal` is 0.
std::string tool_ending(std::string_view tool, std::uint32_t code, int signal);

/// The folder a file at `target` lives in ("." for a bare name).
std::string folder_of(const std::string& target);

} // namespace quorvane::media
