#pragma once
#include <filesystem>
#include <optional>
#include <string>

namespace quorvane::setup {

/// Managed state registered once provisioning has succeeded: where the media commands find
/// the two programs. Never replaced afterwards.
struct FfmpegState {
  static constexpr const char* state_name = "FfmpegState";
  std::filesystem::path ffmpeg_path;
  std::filesystem::path ffprobe_path;
};

/// Why the engine cannot run: a program of it is gone from its folder, as when the folder is
/// removed while the program runs. Nothing when both are there.
std::optional<std::string> engine_missing(const FfmpegState& engine);

} // namespace quorvane::setup
