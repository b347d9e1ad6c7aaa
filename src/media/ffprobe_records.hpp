#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/result.hpp"

namespace quorvane::media {

// What FFprobe writes with "-print_format json". Each record reads from a JSON object (keys
// by name, unknown keys skipped, a repeated known key refused) or from an array of all its
// fields in order; null in an optional field reads as not given.

struct FfprobeStream {
  std::string codec_type;
  std::optional<std::string> codec_name;
  std::optional<std::uint32_t> width;
  std::optional<std::uint32_t> height;
  std::optional<std::string> r_frame_rate;
  std::optional<std::string> display_aspect_ratio;
  // Read from the object form only, and only where they hold what FFprobe writes: nothing in
  // them makes a probe fail.
  bool attached_pic = false; ///< `disposition.attached_pic` 1: a cover picture
  bool still = false; ///< `disposition.still_image` or `timed_thumbnails` 1: pictures, no video
  std::optional<std::uint32_t> index; ///< the stream's number in the file, as FFmpeg's maps count
  std::optional<double> rotation;     ///< degrees: the display matrix's, else the "rotate" tag
  // What the picture needs before it is scaled, read the same way (texts only).
  std::optional<std::string> pix_fmt;             ///< "yuv420p10le"
  std::optional<std::string> sample_aspect_ratio; ///< "16:15"
  std::optional<std::string> field_order;         ///< "progressive", "tt", "bb", "tb", "bt"
  std::optional<std::string> color_range;         ///< "tv", "pc"
  std::optional<std::string> color_space;         ///< the matrix: "bt709", "bt2020nc"
  std::optional<std::string> color_transfer;      ///< "bt709", "smpte2084", "arib-std-b67"
  std::optional<std::string> color_primaries;     ///< "bt709", "bt2020"
  // How the frames are timed, read the same way.
  std::optional<std::string> avg_frame_rate; ///< frames over duration: "300/11"
  std::optional<std::string> time_base;      ///< of the timestamps: "1/15360"
  // What FFmpeg's choice among audio streams and the audio's rate go by, read the same way.
  std::optional<std::string> sample_rate; ///< "96000"
  std::uint32_t channels = 0;
  bool default_stream = false; ///< `disposition.default` 1
};

struct FfprobeFormat {
  std::optional<std::string> duration; ///< seconds as FFprobe writes them, e.g. "12.500000"
  std::optional<std::string> bit_rate; ///< bit/s
  // Read from the object form only, texts as FFprobe writes them.
  std::optional<std::string> format_name; ///< the demuxer: "mov,mp4,m4a,3gp,3g2,mj2", "mpegts"
  std::optional<std::string> start_time;  ///< seconds where the first stream starts: "10.000000"
};

struct FfprobeOutput {
  std::vector<FfprobeStream> streams;
  FfprobeFormat format;
};

struct FormatOnly {
  FfprobeFormat format;
};

/// Reads the whole text as one FfprobeOutput (only white space may follow the value).
Result<FfprobeOutput> read_ffprobe_output(std::string_view text);
/// Reads the whole text as one FormatOnly.
Result<FormatOnly> read_format_only(std::string_view text);

} // namespace quorvane::media
