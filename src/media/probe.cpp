/*
 * Runs FFprobe on a source restricted to single-file demuxers and disk reads, parses its JSON
 * output into records, and derives what the user is shown (VideoInfo) or what a compression needs
 * (SourceFacts, a duration). The text helpers turn FFprobe's fields into numbers, giving 0 or
 * "N/A" instead of failing. probe_video_info blocks its thread and takes no slot. The awaited
 * probes go through run_probe, which waits for a second-rank probe slot and checks the bound's
 * stop before spawning. Each run is judged in one order: start failure, ending by the bound,
 * signal, exit status with refused_input, then the JSON.
 */
#include "media/probe.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <limits>
#include <numeric>
#include <utility>

#include "media/failure_causes.hpp"
#include "media/frame_run.hpp"
#include "media/input_formats.hpp"
#include "media/number_text.hpp"
#include "media/probe_slots.hpp"
#include "runtime/path_rules.hpp"
#include "runtime/process.hpp"
#include "runtime/text.hpp"

namespace quorvane::media {

namespace {

// FFprobe's arguments for reading `path` as a video file only, errors only.
std::vector<std::string> probe_args(std::initializer_list<std::string> sections,
                                    const std::string& path) {
  // The guarding options must come before the path, which is pushed last.
  std::vector<std::string> args = {"-v", "error"};
  const auto guarded = video_input_options();
  args.insert(args.end(), guarded.begin(), guarded.end());
  args.insert(args.end(), {"-print_format", "json"});
  args.insert(args.end(), sections);
  args.push_back(path);
  return args;
}

} // namespace

// Every field is written, even when zero or empty, so the object always has the same keys.
shell::OrderedJson serialize_video_info(const VideoInfo& info) {
  shell::OrderedJson json;
  json["width"] = info.width;
  json["height"] = info.height;
  json["duration"] = info.duration;
  json["codec"] = info.codec;
  json["fps"] = info.fps;
  json["bitrate"] = info.bitrate;
  json["hasAudio"] = info.has_audio;
  json["fileSize"] = info.file_size;
  json["aspectRatio"] = info.aspect_ratio;
  json["filePath"] = info.file_path;
  json["fileName"] = info.file_name;
  return json;
}

double frame_rate_from(const std::optional<std::string>& rate) {
  if (!rate)
    return 0;
  const std::string& text = *rate;
  const auto slash = text.find('/');
  // A plain number such as "25" is returned unrounded; only a ratio is rounded.
  if (slash == std::string::npos)
    return parse_f64(text).value_or(0);
  // "1/2/3" is no rate.
  if (text.find('/', slash + 1) != std::string::npos)
    return 0;
  const auto numerator = parse_f64(std::string_view(text).substr(0, slash));
  const auto denominator = parse_f64(std::string_view(text).substr(slash + 1));
  // The negated test also rejects a NaN denominator, and a zero one, so "0/0" gives 0.
  if (!numerator || !denominator || !(*denominator > 0))
    return 0;
  // "30000/1001" is 29.97002997…; times 100 rounds to 2997, giving 29.97.
  return std::round(*numerator / *denominator * 100.0) / 100.0;
}

double shown_frame_rate(const FfprobeStream& video) {
  const double nominal = frame_rate_from(video.r_frame_rate);
  const double average = frame_rate_from(video.avg_frame_rate);
  // Nominal 60 with average 23.5 gives 23.5; nominal 0 with average 30 gives 30; an average of 0
  // keeps the nominal rate.
  return average > 0 && (average < nominal || nominal <= 0) ? average : nominal;
}

std::uint32_t time_scale_from(const std::optional<std::string>& time_base) {
  if (!time_base)
    return 0;
  const auto slash = time_base->find('/');
  if (slash == std::string::npos)
    return 0;
  const auto num = parse_u64(std::string_view(*time_base).substr(0, slash));
  const auto den = parse_u64(std::string_view(*time_base).substr(slash + 1));
  // A zero numerator or denominator is unusable, and the denominator must fit an int32 as well as
  // the uint32 returned.
  if (!num || !den || *num == 0 || *den == 0 || *den > std::numeric_limits<std::int32_t>::max())
    return 0;
  return static_cast<std::uint32_t>(*den);
}

std::uint64_t bitrate_kbps_from(const std::optional<std::string>& bit_rate) {
  if (!bit_rate || bit_rate->empty())
    return 0;
  // "128000" gives 128 and "127999" gives 127; text that is not plain digits, such as "N/A", gives
  // 0.
  return parse_u64(*bit_rate).value_or(0) / 1000;
}

std::string aspect_ratio_from(const std::optional<std::string>& display_aspect_ratio,
                              std::uint32_t width, std::uint32_t height) {
  // FFprobe writes "0:1" or "N/A" when the stream carries no ratio.
  if (display_aspect_ratio && !display_aspect_ratio->empty() && *display_aspect_ratio != "0:1" &&
      *display_aspect_ratio != "N/A")
    return *display_aspect_ratio;
  if (width != 0 && height != 0) {
    // Reduced by the greatest common divisor: 1920 and 1080 share 120, giving "16:9".
    const std::uint32_t g = std::gcd(width, height);
    return std::to_string(width / g) + ":" + std::to_string(height / g);
  }
  return "N/A";
}

double duration_seconds_from(const std::optional<std::string>& duration) {
  if (!duration)
    return 0;
  return parse_f64(*duration).value_or(0);
}

bool quarter_turn(std::optional<double> rotation) {
  if (!rotation || !std::isfinite(*rotation))
    return false;
  // The floor-based remainder keeps negatives in [0, 360): -90 becomes 270, so it still counts as
  // a quarter turn.
  const double degrees = *rotation - 360.0 * std::floor(*rotation / 360.0);
  // FFmpeg's own tolerance: within a degree of a quarter turn it transposes the picture.
  return std::abs(degrees - 90.0) < 1.0 || std::abs(degrees - 270.0) < 1.0;
}

std::string turned_ratio(const std::string& ratio) {
  const auto colon = ratio.find(':');
  if (colon == std::string::npos || ratio.find(':', colon + 1) != std::string::npos)
    return ratio;
  return ratio.substr(colon + 1) + ":" + ratio.substr(0, colon);
}

std::uint64_t file_size_or_zero(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0)
    return 0;
  return static_cast<std::uint64_t>(info.st_size);
}

double span_seconds(const FfprobeFormat& format) {
  const double duration = duration_seconds_from(format.duration);
  const double start = duration_seconds_from(format.start_time);
  const std::string demuxer = format.format_name.value_or("");
  // The length these files store runs from zero to their end; the others' is measured from
  // their timestamps, from the first to the last.
  const bool from_zero = demuxer.starts_with("mov,") || demuxer.starts_with("matroska,");
  // A mov file with duration 12.5 and start 2.5 spans 10 s. The comma keeps the test to FFprobe's
  // comma-joined demuxer lists that begin with these names.
  if (from_zero && start > 0 && duration > start)
    return duration - start;
  return duration;
}

const FfprobeStream* chosen_audio_stream(const FfprobeOutput& output) {
  const FfprobeStream* chosen = nullptr;
  // A default stream adds a million, which outweighs any channel count of the others: a default
  // stereo stream (1000002) beats a non-default 6-channel one (6). The strict > keeps the first of
  // equals.
  const auto weight = [](const FfprobeStream& s) {
    return (s.default_stream ? 1'000'000ull : 0ull) + s.channels;
  };
  for (const FfprobeStream& stream : output.streams)
    if (stream.codec_type == "audio" && (!chosen || weight(stream) > weight(*chosen)))
      chosen = &stream;
  return chosen;
}

std::uint32_t chosen_audio_rate(const FfprobeOutput& output) {
  const FfprobeStream* chosen = chosen_audio_stream(output);
  if (!chosen || !chosen->sample_rate)
    return 0;
  const auto rate = parse_u64(*chosen->sample_rate);
  // A rate that does not fit in 32 bits is treated as unknown.
  return rate && *rate <= std::numeric_limits<std::uint32_t>::max()
             ? static_cast<std::uint32_t>(*rate)
             : 0;
}

const FfprobeStream* main_video_stream(const FfprobeOutput& output) {
  for (const FfprobeStream& stream : output.streams)
    // A cover picture is stored as a video stream of one frame, thumbnails and still images as
    // streams of pictures; none of them is the video.
    if (stream.codec_type == "video" && !stream.attached_pic && !stream.still)
      return &stream;
  return nullptr;
}

Result<VideoInfo> video_info_from(const FfprobeOutput& output, const std::string& path,
                                  std::uint64_t file_size) {
  const FfprobeStream* video = main_video_stream(output);
  // Any audio stream counts here, not only the one chosen_audio_stream would take.
  const bool has_audio =
      std::any_of(output.streams.begin(), output.streams.end(),
                  [](const FfprobeStream& s) { return s.codec_type == "audio"; });
  if (!video)
    return fail("No video stream found");
  VideoInfo info;
  info.width = video->width.value_or(0);
  info.height = video->height.value_or(0);
  // FFmpeg turns the picture before every filter, so every value speaks of the turned one.
  const bool turned = quarter_turn(video->rotation);
  if (turned)
    std::swap(info.width, info.height);
  info.duration = span_seconds(output.format);
  info.codec = video->codec_name.value_or("unknown");
  info.fps = shown_frame_rate(*video);
  info.bitrate = bitrate_kbps_from(output.format.bit_rate);
  info.has_audio = has_audio;
  info.file_size = file_size;
  // Given the stored width and height, not the swapped ones, so that turned_ratio below swaps
  // exactly once: 1920x1080 at 90 degrees gives "16:9", then "9:16".
  info.aspect_ratio = aspect_ratio_from(video->display_aspect_ratio, video->width.value_or(0),
                                        video->height.value_or(0));
  if (turned)
    info.aspect_ratio = turned_ratio(info.aspect_ratio);
  info.file_path = path;
  // Empty when the path has no file name part.
  info.file_name = runtime::path_file_name(path, runtime::native_path_style).value_or("");
  return info;
}

namespace {

// Standard output and standard error are piped separately, so the JSON is never mixed with error
// lines.
constexpr runtime::SpawnOptions captured{
    .in = runtime::Stdio::null, .out = runtime::Stdio::pipe, .err = runtime::Stdio::pipe};

// A run the bound ended says nothing about the file: it tells what took too long instead.
std::string ended_early(const runtime::BoundedRun& run, std::string_view reading) {
  // Any ending other than a stop is taken as the time limit having passed.
  if (run.ending == runtime::BoundedRun::Ending::stopped)
    return "FFprobe was stopped while reading " + std::string(reading);
  return "FFprobe took longer than " + runtime::seconds_text(run.over) + " to read " +
         std::string(reading) + " and was stopped";
}

// A probe for the editor, crop detection or a compression: it waits for its slot behind the
// probe of a file the user opened, and one no longer wanted by then does not run.
runtime::Task<std::expected<runtime::BoundedRun, runtime::RunError>>
run_probe(const std::filesystem::path& ffprobe_path, const std::vector<std::string>& args,
          runtime::RunBound bound) {
  // Second rank, so the probe of a file the user opened goes first.
  const auto slot = co_await probe_slots().acquire(runtime::JobLimit::Rank::second);
  // Checked after the wait: a probe dropped while queued returns a stopped run without starting
  // FFprobe, which the callers report through ended_early.
  if (bound.stop && bound.stop()) {
    runtime::BoundedRun stopped;
    stopped.ending = runtime::BoundedRun::Ending::stopped;
    co_return stopped;
  }
  co_return co_await runtime::run_bounded(ffprobe_path, args, captured, std::move(bound));
}

} // namespace

Result<VideoInfo> probe_video_info(const std::filesystem::path& ffprobe_path,
                                   const std::string& path, runtime::RunBound bound,
                                   bool background) {
  // Errors only: the line that says why a file cannot be read is what the user is shown.
  runtime::SpawnOptions options = captured;
  // Copied from captured, which is constexpr, so that only this run's priority changes.
  options.background = background;
  auto run = runtime::run_bounded_blocking(
      ffprobe_path, probe_args({"-show_format", "-show_streams"}, path), options, std::move(bound));
  if (!run)
    return fail("Failed to run ffprobe: " + run.error().message);
  // The bound's ending is checked first, since a killed run's exit status says nothing about the
  // file.
  if (run->ending != runtime::BoundedRun::Ending::exited)
    return fail(ended_early(*run, "the file"));
  // A crashed or killed FFprobe says nothing about the file.
  if (run->signal != 0)
    return fail(tool_ending("FFprobe", run->exit_code, run->signal));
  if (run->exit_code != 0) {
    // A refusal by the demuxer or protocol whitelist becomes its own sentence; any other failure
    // shows FFprobe's last error line.
    if (auto refused = refused_input(run->err))
      return fail(std::move(*refused));
    const std::string line = last_error_line(run->err);
    return fail("ffprobe failed: " +
                (line.empty() ? "the file is not a video that can be read" : line));
  }
  // Lossy decoding keeps bytes that are not UTF-8, such as in a file's tags, from failing the
  // whole parse.
  auto output = read_ffprobe_output(runtime::decode_utf8_lossy(run->out));
  if (!output)
    return fail("Failed to parse ffprobe JSON: " + output.error());
  return video_info_from(*output, path, file_size_or_zero(path));
}

runtime::Task<Result<SourceFacts>> probe_source(const std::filesystem::path& ffprobe_path,
                                                const std::string& path, runtime::RunBound bound) {
  // Named: g++ 12 cannot take a braced list of texts into a co_await expression.
  const std::vector<std::string> args = probe_args({"-show_format", "-show_streams"}, path);
  // Unlike the other probes, failing to start or exiting with an error yields default facts, not a
  // failure; only an ending by the bound fails.
  auto run = co_await run_probe(ffprobe_path, args, std::move(bound));
  if (run && run->ending != runtime::BoundedRun::Ending::exited)
    co_return fail(ended_early(*run, "the video's picture"));
  if (!run || run->exit_code != 0)
    co_return SourceFacts{};
  const auto output = read_ffprobe_output(runtime::decode_utf8_lossy(run->out));
  if (!output)
    co_return SourceFacts{};
  // A file of audio with a cover picture is no video, whatever FFmpeg would make of it.
  const FfprobeStream* video = main_video_stream(*output);
  if (!video)
    co_return fail("No video stream found");
  SourceFacts facts;
  facts.picture = source_picture_from(*video);
  facts.time_scale = time_scale_from(video->time_base);
  facts.audio_rate = chosen_audio_rate(*output);
  // Left empty without audio, so no stream index is invented.
  if (const FfprobeStream* audio = chosen_audio_stream(*output))
    facts.audio_stream = audio->index;
  co_return facts;
}

runtime::Task<Result<SourcePicture>> probe_picture(const std::filesystem::path& ffprobe_path,
                                                   const std::string& path,
                                                   runtime::RunBound bound) {
  auto facts = co_await probe_source(ffprobe_path, path, std::move(bound));
  if (!facts)
    co_return fail(facts.error());
  co_return facts->picture;
}

runtime::Task<Result<std::int64_t>> probe_duration_us(const std::filesystem::path& ffprobe_path,
                                                      const std::string& path,
                                                      runtime::RunBound bound) {
  // Only the format section is asked for; the span needs nothing from the streams.
  const std::vector<std::string> args = probe_args({"-show_format"}, path);
  auto run = co_await run_probe(ffprobe_path, args, std::move(bound));
  if (!run)
    co_return fail("Failed to run ffprobe: " + run.error().message);
  if (run->ending != runtime::BoundedRun::Ending::exited)
    co_return fail(ended_early(*run, "the video's duration"));
  if (run->signal != 0)
    co_return fail(tool_ending("FFprobe", run->exit_code, run->signal));
  if (run->exit_code != 0) {
    // A file that is not a video never reaches FFmpeg.
    if (auto refused = refused_input(run->err))
      co_return fail(std::move(*refused));
    // An error that is not a whitelist refusal reports no duration instead of failing.
    co_return 0;
  }
  auto output = read_format_only(runtime::decode_utf8_lossy(run->out));
  if (!output)
    co_return fail("Failed to parse ffprobe JSON: " + output.error());
  // 10.5 s gives 10500000 µs; saturating_i64 caps huge values and turns NaN, which parse_f64
  // accepts as "nan", into 0.
  co_return saturating_i64(span_seconds(output->format) * 1'000'000.0);
}

} // namespace quorvane::media
