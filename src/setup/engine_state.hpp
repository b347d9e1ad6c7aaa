#pragma once
#include <filesystem>

namespace quorvane::setup {

/// Managed state registered once provisioning has succeeded: where the media commands find
/// the two programs. Never replaced afterwards.
struct FfmpegState {
  static constexpr const char* state_name = "FfmpegState";
  std::filesystem::path ffmpeg_path;
  std::filesystem::path ffprobe_path;
};

} // namespace quorvane::setup
