#pragma once
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "media/ffprobe_records.hpp"
#include "media/source_picture.hpp"
#include "runtime/bounded_run.hpp"
#include "runtime/result.hpp"
#include "runtime/runtime.hpp"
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

/// The stream a probe speaks of: the first video stream that is not a cover picture, still
/// images or thumbnails; null when there is none.
const FfprobeStream* main_video_stream(const FfprobeOutput& output);

/// The `VideoInfo` of a read probe; fails when no stream is a video stream.
Result<VideoInfo> video_info_from(const FfprobeOutput& output, const std::string& path,
                                  std::uint64_t file_size);

/// Frames per second from FFprobe's rational rate ("30000/1001" gives 29.97); 0 when unusable.
double frame_rate_from(const std::optional<std::string>& rate);
/// The frames a second a video stream shows: its average rate where that is below its nominal
/// rate (frames that come unevenly: a screen recording, a GIF) or the nominal rate is
/// unknown, else the nominal rate.
double shown_frame_rate(const FfprobeStream& video);
/// Ticks per second of a stream's timestamps: the denominator of its time base ("1/600"
/// gives 600); 0 when unusable.
std::uint32_t time_scale_from(const std::optional<std::string>& time_base);
/// kbit/s from FFprobe's bit/s text, rounded down; 0 when unusable.
std::uint64_t bitrate_kbps_from(const std::optional<std::string>& bit_rate);
/// The display aspect ratio as given, else the reduced width:height, else "N/A".
std::string aspect_ratio_from(const std::optional<std::string>& display_aspect_ratio,
                              std::uint32_t width, std::uint32_t height);
/// True when a rotation in degrees turns the picture by a quarter or three quarters, so that
/// its displayed width and height are the stored ones swapped.
bool quarter_turn(std::optional<double> rotation);
/// "w:h" as "h:w"; any other text unchanged.
std::string turned_ratio(const std::string& ratio);
/// Seconds from FFprobe's duration text; 0 when absent or not a number.
double duration_seconds_from(const std::optional<std::string>& duration);

/// Seconds the source spans from its start to its end. MP4, QuickTime and Matroska files give
/// their length counted from time zero, so one whose streams start late (at 10 s, say) would
/// seem that much longer; for the others FFprobe gives the span itself.
double span_seconds(const FfprobeFormat& format);

/// The audio stream FFmpeg takes for the output when it chooses (a default stream first, then
/// the most channels, the first of equals); null without audio.
const FfprobeStream* chosen_audio_stream(const FfprobeOutput& output);
/// The sample rate of that stream; 0 without audio.
std::uint32_t chosen_audio_rate(const FfprobeOutput& output);

/// The size of the file at `path` in bytes, links followed; 0 when it cannot be read.
std::uint64_t file_size_or_zero(const std::string& path);

/// Runs the full FFprobe probe of `path` and blocks until it has ended; a run ended by
/// `bound` fails, saying so. `background` runs FFprobe at a low priority (see SpawnOptions).
/// It takes no probe slot: its caller holds one.
Result<VideoInfo> probe_video_info(const std::filesystem::path& ffprobe_path,
                                   const std::string& path, runtime::RunBound bound = {},
                                   bool background = false);

/// What the compression run needs to know of a source beyond its length.
struct SourceFacts {
  SourcePicture picture;
  std::uint32_t audio_rate = 0; ///< Hz of the audio FFmpeg takes; 0 without audio or unknown
  std::uint32_t time_scale = 0; ///< ticks per second of the video's timestamps; 0 unknown
  std::optional<std::uint32_t> audio_stream; ///< the index of that audio; nothing without
};

/// The probes below wait for a probe slot of the second rank (see probe_slots) and are
/// awaited without blocking a thread.

/// The facts of `path`, awaited without blocking a thread. FFprobe failing to tell gives the
/// common source's facts, which change no argument; a file FFprobe reads without a video
/// stream fails as "No video stream found"; a run ended by `bound` fails, saying so.
runtime::Task<Result<SourceFacts>> probe_source(const std::filesystem::path& ffprobe_path,
                                                const std::string& path,
                                                runtime::RunBound bound = {});

/// What the picture of `path` needs before it is scaled, awaited without blocking a thread,
/// by the rules of probe_source.
runtime::Task<Result<SourcePicture>> probe_picture(const std::filesystem::path& ffprobe_path,
                                                   const std::string& path,
                                                   runtime::RunBound bound = {});

/// The span of `path` in microseconds (see span_seconds); 0 when FFprobe reports none or ends
/// with a failure status. Awaited without blocking a thread; a run ended by `bound` fails,
/// saying so.
runtime::Task<Result<std::int64_t>> probe_duration_us(const std::filesystem::path& ffprobe_path,
                                                      const std::string& path,
                                                      runtime::RunBound bound = {});

} // namespace quorvane::media
