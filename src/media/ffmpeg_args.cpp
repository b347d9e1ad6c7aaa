#include "media/ffmpeg_args.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

#include "media/input_formats.hpp"
#include "media/number_text.hpp"
#include "media/stream_maps.hpp"

namespace quorvane::media {

std::string_view overlay_position(std::string_view name) {
  // Margins of 4 % of the picture's width at the sides and of its height at the top and
  // bottom, as the editor's preview draws them.
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 8> positions{{
      {"top-left", "W*0.04:H*0.04"},
      {"top-center", "(W-w)/2:H*0.04"},
      {"top-right", "W-w-W*0.04:H*0.04"},
      {"center-left", "W*0.04:(H-h)/2"},
      {"center", "(W-w)/2:(H-h)/2"},
      {"center-right", "W-w-W*0.04:(H-h)/2"},
      {"bottom-left", "W*0.04:H-h-H*0.04"},
      {"bottom-center", "(W-w)/2:H-h-H*0.04"},
  }};
  for (const auto& [key, position] : positions)
    if (key == name)
      return position;
  return "W-w-W*0.04:H-h-H*0.04";
}

std::string ffmpeg_file_arg(std::string_view path) {
  // FFmpeg reads "name:" before the first '/' as a protocol, and "file:" then names another
  // path than the one the program looked at.
  const bool option = !path.empty() && path.front() == '-';
  const bool protocol = !path.starts_with('/') && path.substr(0, path.find('/')).contains(':');
  if (option || protocol)
    return "./" + std::string(path);
  return std::string(path);
}

std::vector<std::string> poster_run_args(std::string_view output, std::string_view poster) {
  std::vector<std::string> args = {"-v", "error", "-y"};
  const auto guarded = video_input_options();
  args.insert(args.end(), guarded.begin(), guarded.end());
  args.insert(args.end(), {"-i", ffmpeg_file_arg(output), "-frames:v", "1", "-update", "1",
                           ffmpeg_file_arg(poster)});
  return args;
}

namespace {

// The highest rate every browser plays AAC at.
constexpr std::uint32_t max_audio_rate = 48'000;

// x264 refuses odd sizes in yuv420p, and the pages send the source's width, which may be odd;
// 0 means the source's width to the scale filter. A crop is the picture from then on, so the
// width never goes past it: a width meant for the whole frame must not blow the crop up.
std::string scale_width(std::uint32_t width, std::uint32_t crop_width) {
  if (crop_width != 0 && (width == 0 || width > crop_width))
    width = crop_width;
  if (width == 0)
    return "trunc(iw/2)*2";
  return std::to_string(even_width(width));
}

// Pixels that are not square come out square at the picture's shape on screen: the width as
// chosen, counted in columns on screen, and the height from the display aspect.
std::string scale_filter(const CompressSettings& s, bool cropping, const SourcePicture& picture) {
  const std::uint32_t frame_width = cropping ? s.crop_w : picture.width;
  const std::uint32_t frame_height = cropping ? s.crop_h : picture.height;
  if (picture.square() || frame_width == 0 || frame_height == 0)
    return "scale=" + scale_width(s.width, cropping ? s.crop_w : 0) + ":-2";
  const std::uint32_t shown = display_width(frame_width, picture);
  const std::uint32_t width = s.width == 0 || (cropping && s.width > shown) ? shown : s.width;
  return square_pixel_scale(even_width(width), frame_width, frame_height, picture, 2);
}

// The span of the source the output should cover: the kept range, but no further than the
// probed source reaches. Zero when the source's length is unknown.
std::int64_t span_of(const CompressSettings& s, std::int64_t duration_us,
                     std::int64_t effective_us) {
  if (duration_us <= 0)
    return 0;
  const auto start_us = saturating_i64(s.trim_start > 0 ? s.trim_start * 1e6 : 0);
  return std::max<std::int64_t>(0, std::min(effective_us, duration_us - start_us));
}

std::string ticks(std::int64_t us, std::uint32_t time_scale) {
  return std::to_string(
      saturating_i64(std::round(static_cast<double>(us) * time_scale / 1'000'000.0)));
}

// The last frame lasts until the span's end. The muxer ends the video at the latest frame's
// time plus its length, and without a length it takes one frame at the nominal rate: a source
// whose frames come unevenly would lose its last frame's own length. The last packet in
// coding order is given the length that reaches the end (with B-frames it is not the last
// frame shown, which then ends before it). Only within the tolerance: a source that breaks
// off early keeps its own end. The muxer's ticks are made the encoder's, whose time base is
// the source's, so that the expression's numbers are the ones the filter sees; its times are
// named, since FFmpeg 5.1 otherwise gives each packet's decoding time as its showing time too.
std::vector<std::string> last_frame_args(std::int64_t span_us, std::uint32_t time_scale) {
  const std::string left = ticks(span_us, time_scale) + "-PTS";
  return {"-video_track_timescale", std::to_string(time_scale), "-bsf:v",
          "setts=pts=PTS:dts=DTS:duration='if(eq(NEXT_PTS,NOPTS)*gt(" + left + ",DURATION)*lte(" +
              left + "," + ticks(end_tolerance_us(span_us), time_scale) + ")," + left +
              ",DURATION)'"};
}

// After a trim's start the first frame opens the output: the start seldom falls on a frame,
// and the output would begin with nothing to show (and a rate measured from the first frame
// would count one frame too many a second). The frames after it keep their times.
constexpr std::string_view first_frame_at_start = "setpts='if(eq(N,0),min(PTS,0),PTS)'";

} // namespace

std::int64_t end_tolerance_us(std::int64_t span_us) {
  return std::max<std::int64_t>(500'000, span_us / 20);
}

std::string frame_cap_filter(std::uint32_t max_fps) {
  // A thousandth of a slot early, so that a frame on a slot's edge, whose time is a binary
  // fraction a hair below it, still opens that slot.
  const std::string slot = "floor((t-start_t)*" + std::to_string(max_fps) + "+0.001)";
  const std::string previous_slot =
      "floor((prev_selected_t-start_t)*" + std::to_string(max_fps) + "+0.001)";
  return "select='if(isnan(prev_selected_t),1,gt(" + slot + "," + previous_slot + "))'";
}

FfmpegArgs build_ffmpeg_args(const CompressSettings& s, std::int64_t duration_us,
                             const SourcePicture& picture, std::uint32_t audio_rate,
                             std::uint32_t time_scale, std::optional<std::uint32_t> audio_stream) {
  FfmpegArgs out;
  out.effective_duration_us = duration_us;

  const bool trimming = s.trim_start > 0 || s.trim_end > 0;
  double limit = 0;
  bool write_limit = false;
  if (trimming) {
    const double source = static_cast<double>(duration_us) / 1'000'000.0;
    const double end = s.trim_end > 0 ? s.trim_end : source;
    limit = end - s.trim_start;
    if (!(limit > 0))
      limit = 0;
    // No limit when the kept range reaches the source's end, nor without a known duration.
    write_limit = limit > 0 && source > limit;
    out.effective_duration_us = saturating_i64(limit * 1'000'000.0);
  }
  out.span_us = span_of(s, duration_us, out.effective_duration_us);

  const bool cropping = s.crop_w != 0 && s.crop_h != 0;
  std::string crop;
  if (cropping)
    crop = "crop=" + std::to_string(s.crop_w) + ":" + std::to_string(s.crop_h) + ":" +
           std::to_string(s.crop_x) + ":" + std::to_string(s.crop_y);
  // Picked by their time, which a frame rate read from the file does not tell of a source
  // whose frames come unevenly; a source that stays under the cap loses none. After the
  // deinterlacer, which needs every field.
  const std::string rate = s.max_fps != 0 ? frame_cap_filter(s.max_fps) : "";
  // Whole frames before anything measures or scales them; the tone-mapping after the scale,
  // where it has the fewest pixels to work on.
  const std::string chain =
      join_filters({s.trim_start > 0 ? first_frame_at_start : "", deinterlace_filter(picture), rate,
                    crop, scale_filter(s, cropping, picture), tone_map_filter(picture)});

  auto& a = out.args;
  a.push_back("-y");
  if (s.trim_start > 0)
    a.insert(a.end(), {"-ss", format_fixed(s.trim_start, 3)});
  const auto video_only = video_input_options();
  a.insert(a.end(), video_only.begin(), video_only.end());
  a.insert(a.end(), {"-i", ffmpeg_file_arg(s.input_path)});
  const bool watermark = !s.watermark_path.empty();
  if (watermark) {
    const auto image_only = image_input_options();
    a.insert(a.end(), image_only.begin(), image_only.end());
    a.insert(a.end(), {"-i", ffmpeg_file_arg(s.watermark_path)});
  }
  // After the last input, so that it limits the output.
  if (write_limit)
    a.insert(a.end(), {"-t", format_fixed(limit, 3)});
  // A graph's output is taken by itself; the picture it reads is named in the graph.
  const auto maps = watermark ? std::vector<std::string>() : picture_map(picture);
  a.insert(a.end(), maps.begin(), maps.end());
  const auto audio = audio_map(picture, s.keep_audio ? audio_stream : std::nullopt);
  a.insert(a.end(), audio.begin(), audio.end());
  a.insert(a.end(), {"-c:v", "libx264", "-crf", std::to_string(s.crf), "-preset", s.preset,
                     "-pix_fmt", "yuv420p"});
  // The tone-mapped picture is BT.709 SDR, and says so.
  if (picture.hdr())
    a.insert(a.end(), {"-color_primaries", "bt709", "-color_trc", "bt709", "-colorspace", "bt709"});
  if (watermark) {
    const double scale = s.watermark_scale > 0 ? s.watermark_scale : 0.15;
    const double opacity = s.watermark_opacity > 0 ? s.watermark_opacity : 0.8;
    // The watermark's width is a share of the finished picture's, whatever size that has:
    // scale2ref measures the scaled video (its iw) and gives the image (its main_w and main_h)
    // that width, the height following the image's proportions. At least one pixel each way,
    // since 0 would mean "keep the image's own size".
    std::string graph =
        picture_input_label(picture) + chain + "[base];[1:v][base]scale2ref=w='max(1,iw*" +
        format_shortest(scale) + ")':h='max(1,ow*main_h/main_w)'[mark][ref];" +
        "[mark]format=rgba,colorchannelmixer=aa=" + format_shortest(opacity) +
        "[wm];[ref][wm]overlay=" + std::string(overlay_position(s.watermark_position));
    a.insert(a.end(), {"-filter_complex", std::move(graph)});
  } else {
    a.insert(a.end(), {"-vf", chain});
  }
  // The cap is the output's nominal rate, which the muxer times a last frame of unknown
  // length by; it neither copies nor drops a frame here.
  if (s.max_fps != 0)
    a.insert(a.end(), {"-r", std::to_string(s.max_fps)});
  // Each frame at its own time, never copies at a constant rate, in the source's own ticks:
  // named where known, since FFmpeg finds no source stream behind a filter graph's output.
  a.insert(a.end(), {"-fps_mode", "vfr", "-enc_time_base:v",
                     time_scale > 0 ? "1:" + std::to_string(time_scale) : "-1"});
  if (out.span_us > 0 && time_scale > 0) {
    const auto last = last_frame_args(out.span_us, time_scale);
    a.insert(a.end(), last.begin(), last.end());
  }
  if (s.keep_audio) {
    a.insert(a.end(), {"-c:a", "aac", "-ac", "2", "-b:a", s.audio_bitrate});
    if (audio_rate > max_audio_rate)
      a.insert(a.end(), {"-ar", std::to_string(max_audio_rate)});
  } else {
    a.push_back("-an");
  }
  // Errors only, which the job reads to tell the user what went wrong.
  a.insert(a.end(), {"-movflags", "+faststart", "-progress", "pipe:1", "-v", "error",
                     "-stats_period", "0.1", ffmpeg_file_arg(s.output_path)});
  return out;
}

} // namespace quorvane::media
