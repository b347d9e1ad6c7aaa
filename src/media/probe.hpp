#pragma once
#include <cstdint>
#include <filesystem>
#include <string>

#include "runtime/result.hpp"
#include "shell/invocation.hpp"

namespace quorvane::media {

/// What `probe_video` answers about one file.
struct VideoInfo {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  double duration = 0;
  std::string codec;
  double fps = 0;
  std::uint64_t bitrate = 0; ///< kbit/s
  bool has_audio = false;
  std::uint64_t file_size = 0;
  std::string aspect_ratio;
  std::string file_path;
  std::string file_name;
};

shell::OrderedJson serialize_video_info(const VideoInfo& info);

/// Runs the full FFprobe probe of `path` and blocks until it has ended.
Result<VideoInfo> probe_video_info(const std::filesystem::path& ffprobe_path,
                                   const std::string& path);

/// The container duration of `path` in microseconds; 0 when FFprobe reports none or ends
/// with a failure status. Blocks the calling thread for the FFprobe run.
Result<std::int64_t> probe_duration_us(const std::filesystem::path& ffprobe_path,
                                       const std::string& path);

} // namespace quorvane::media
