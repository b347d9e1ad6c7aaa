#include "media/crop_detect.hpp"

#include <algorithm>
#include <limits>
#include <optional>
#include <string>
#include <unordered_map>

#include "media/ffmpeg_args.hpp"
#include "media/input_formats.hpp"
#include "media/number_text.hpp"
#include "media/probe.hpp"
#include "media/stream_maps.hpp"
#include "runtime/process.hpp"
#include "runtime/text.hpp"

namespace quorvane::media {

shell::OrderedJson serialize_crop_rect(const CropRect& rect) {
  shell::OrderedJson json = shell::OrderedJson::object();
  json["w"] = rect.w;
  json["h"] = rect.h;
  json["x"] = rect.x;
  json["y"] = rect.y;
  return json;
}

std::vector<std::string> crop_detect_args(const std::string& path, const SourcePicture& picture) {
  // The limit of 24 counts 8-bit levels, and black is 64 in 10 bits: deeper samples are
  // brought to 8 bits first. An HDR picture's near-black lies there where its tone-mapped
  // picture's does, so the borders found are the output's, without tone-mapping every frame.
  const std::string filter =
      join_filters({picture.deep ? "format=yuv420p" : "", "cropdetect=24:16:0"});
  std::vector<std::string> args = video_input_options();
  args.insert(args.end(), {"-i", ffmpeg_file_arg(path)});
  const auto map = picture_map(picture);
  args.insert(args.end(), map.begin(), map.end());
  args.insert(args.end(), {"-t", "120", "-vf", filter, "-f", "null", "-"});
  return args;
}

namespace {

std::optional<std::uint32_t> parse_u32_field(std::string_view text) {
  const auto value = parse_u64(text);
  if (!value || *value > std::numeric_limits<std::uint32_t>::max())
    return std::nullopt;
  return static_cast<std::uint32_t>(*value);
}

// Calls `each` with every line, without its line feed and a carriage return right before it.
template <class F> void for_each_line(std::string_view text, F each) {
  while (!text.empty()) {
    const auto end = text.find('\n');
    if (end == std::string_view::npos) {
      each(text);
      return;
    }
    std::string_view line = text.substr(0, end);
    if (!line.empty() && line.back() == '\r')
      line.remove_suffix(1);
    each(line);
    text.remove_prefix(end + 1);
  }
}

} // namespace

Result<CropRect> parse_crop_output(std::string_view text) {
  std::unordered_map<std::string, std::uint32_t> counts;
  std::string best;
  std::uint32_t best_count = 0;
  for_each_line(text, [&](std::string_view line) {
    const auto marker = line.find("crop=");
    if (marker == std::string_view::npos)
      return;
    std::string_view value = line.substr(marker + 5);
    value = value.substr(0, value.find(' '));
    if (std::count(value.begin(), value.end(), ':') != 3)
      return;
    const std::uint32_t count = ++counts[std::string(value)];
    // Strictly greater: a tie keeps the value that got there first.
    if (count > best_count) {
      best_count = count;
      best = value;
    }
  });
  if (best_count == 0)
    return fail("No crop detected");

  static constexpr const char* errors[] = {"Invalid crop width", "Invalid crop height",
                                           "Invalid crop x", "Invalid crop y"};
  std::uint32_t fields[4] = {};
  std::string_view rest = best;
  for (int i = 0; i < 4; ++i) {
    const auto colon = rest.find(':');
    const auto field = parse_u32_field(rest.substr(0, colon));
    if (!field)
      return fail(errors[i]);
    fields[i] = *field;
    rest = colon == std::string_view::npos ? std::string_view{} : rest.substr(colon + 1);
  }
  return CropRect{fields[0], fields[1], fields[2], fields[3]};
}

runtime::Task<Result<CropRect>> detect_crop(const setup::FfmpegState& engine,
                                            const std::string& path) {
  const std::string source_arg = ffmpeg_file_arg(path);
  const auto picture = co_await probe_picture(engine.ffprobe_path, source_arg);
  if (!picture)
    co_return fail(picture.error());
  auto run = co_await runtime::run_captured(engine.ffmpeg_path, crop_detect_args(path, *picture));
  if (!run)
    co_return fail("Failed to run cropdetect: " + run.error());
  // The exit code is not looked at: a run that failed early simply printed no crop lines.
  co_return parse_crop_output(runtime::decode_utf8_lossy(run->err));
}

} // namespace quorvane::media
