#pragma once
#include <filesystem>
#include <string>
#include <vector>

namespace quorvane::testing {

/// A small test video made with the system's ffmpeg from its lavfi sources.
struct ClipSpec {
  double seconds = 2.0;
  int width = 160;
  int height = 120;
  int fps = 25;
  bool audio = true;
  /// Black bars above and below: the picture is `height` tall inside a frame this tall.
  int letterbox_height = 0;
  /// ffmpeg's video source; testsrc2 shows moving content.
  std::string video_source = "testsrc2";
  /// Extra output arguments, placed before the file name.
  std::vector<std::string> extra_args{};
};

/// Writes the clip to `path` (its extension picks the container) and returns the path.
/// Throws when ffmpeg fails.
std::filesystem::path make_clip(const std::filesystem::path& path, const ClipSpec& spec = {});

/// An audio-only file (a sine tone).
std::filesystem::path make_audio_only(const std::filesystem::path& path, double seconds = 1.0);

/// Runs a program with arguments and answers its standard output; throws on failure.
std::string run_program(const std::string& program, const std::vector<std::string>& args);

/// SHA-256 of a file as lower-case hexadecimal.
std::string file_digest(const std::filesystem::path& path);

/// The whole file, or an empty text when it cannot be read.
std::string read_file(const std::filesystem::path& path);

/// Writes `bytes` to `path`, replacing what was there; throws when it cannot.
void write_file(const std::filesystem::path& path, const std::string& bytes);

/// Writes `content` to `path` and marks it runnable.
void write_program(const std::filesystem::path& path, const std::string& content);

/// A runnable shell script at `path` with `body` after its "#!/bin/sh" line.
std::filesystem::path write_script(const std::filesystem::path& path, const std::string& body);

/// The names of the entries of `folder`, sorted.
std::vector<std::string> names_in(const std::filesystem::path& folder);

/// The keys of a JSON object text in the order written.
std::vector<std::string> key_order(const std::string& json_text);

} // namespace quorvane::testing
