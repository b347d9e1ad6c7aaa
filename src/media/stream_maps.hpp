#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "media/source_picture.hpp"

namespace quorvane::media {

// Left to choose, FFmpeg takes a cover picture when a file has no other video, and the largest
// video when it has several: every run is given the stream the probe spoke of instead.

/// The options that take the picture's stream of the first input for the output; nothing when
/// its stream is not known, FFmpeg then choosing.
std::vector<std::string> picture_map(const SourcePicture& picture);

/// The options that take the audio stream `audio` of the first input along with the picture's:
/// once one stream is mapped FFmpeg chooses none. Nothing without `audio`, and when the
/// picture's stream is not known, so that FFmpeg chooses both.
std::vector<std::string> audio_map(const SourcePicture& picture,
                                   std::optional<std::uint32_t> audio);

/// The picture's stream as a filter graph's input: "[0:3]", or "[0:v]" when not known.
std::string picture_input_label(const SourcePicture& picture);

} // namespace quorvane::media
