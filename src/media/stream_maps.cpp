/*
 * Turns the probed stream index into FFmpeg -map options and a filter-graph input label, so that
 * each run reads the stream the probe spoke of, or leaves FFmpeg to choose when no index is known.
 */
#include "media/stream_maps.hpp"

namespace quorvane::media {

std::vector<std::string> picture_map(const SourcePicture& picture) {
  if (!picture.stream)
    return {};
  return {"-map", "0:" + std::to_string(*picture.stream)};
}

std::vector<std::string> audio_map(const SourcePicture& picture,
                                   std::optional<std::uint32_t> audio) {
  // Audio is mapped only beside a mapped picture; audio mapped alone would leave the output with
  // no picture.
  if (!picture.stream || !audio)
    return {};
  return {"-map", "0:" + std::to_string(*audio)};
}

std::string picture_input_label(const SourcePicture& picture) {
  return picture.stream ? "[0:" + std::to_string(*picture.stream) + "]" : "[0:v]";
}

} // namespace quorvane::media
