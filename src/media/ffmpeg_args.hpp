#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "media/compress_settings.hpp"
#include "media/source_picture.hpp"

namespace quorvane::media {

struct FfmpegArgs {
  /// One entry per FFmpeg argument, the program itself not included.
  std::vector<std::string> args;
  /// Microseconds of source the output covers: the 100 % mark of the job's progress.
  std::int64_t effective_duration_us = 0;
  /// Microseconds the output should last: the kept range, no further than the source
  /// reaches; 0 when the source's length is unknown.
  std::int64_t span_us = 0;
};

/// The command line of the compression run for `settings`, given the source's probed
/// duration in microseconds (0 when none was found), what its picture needs (the common
/// picture gets no step beyond the crop and the scale), the rate of its audio in Hz, the
/// ticks per second of its video's timestamps (0 when unknown), and the index of the audio
/// stream to keep. Every frame keeps its own time, however unevenly the source's frames come;
/// the frame-rate cap only drops frames. Audio above 48 kHz, which not every browser plays, is
/// resampled to 48 kHz.
FfmpegArgs build_ffmpeg_args(const CompressSettings& settings, std::int64_t duration_us,
                             const SourcePicture& picture = {}, std::uint32_t audio_rate = 0,
                             std::uint32_t time_scale = 0,
                             std::optional<std::uint32_t> audio_stream = std::nullopt);

/// How far a run may end before its span and still count as whole: the last frame's own
/// length, which the source need not state (the larger of 0.5 s and 5 % of the span).
std::int64_t end_tolerance_us(std::int64_t span_us);

/// The filter that keeps at most `max_fps` frames a second without moving any: the first
/// frame of each 1/`max_fps` s slot, counted from the first frame.
std::string frame_cap_filter(std::uint32_t max_fps);

/// The command line of the poster run: the first frame of `output` as the PNG file `poster`.
std::vector<std::string> poster_run_args(std::string_view output, std::string_view poster);

/// The `overlay` position for a watermark position name; unknown names mean bottom right.
/// The margins are 4 % of the picture's width at the sides and of its height above and below.
std::string_view overlay_position(std::string_view name);

/// A path as FFmpeg must see it to open that file: FFmpeg takes an argument that begins with
/// '-' for an option, and a relative one with ':' before its first '/' for an address, so
/// such a path gets "./" in front.
std::string ffmpeg_file_arg(std::string_view path);

} // namespace quorvane::media
