#pragma once
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "media/source_picture.hpp"
#include "runtime/result.hpp"
#include "runtime/runtime.hpp"
#include "setup/engine_state.hpp"
#include "shell/invocation.hpp"

namespace quorvane::media {

/// The picture area inside black borders, in pixels of the source frame.
struct CropRect {
  std::uint32_t w = 0;
  std::uint32_t h = 0;
  std::uint32_t x = 0;
  std::uint32_t y = 0;
  bool operator==(const CropRect&) const = default;
};

shell::OrderedJson serialize_crop_rect(const CropRect& rect);

/// FFmpeg's arguments for the crop-detection run over `path`.
std::vector<std::string> crop_detect_args(const std::string& path,
                                          const SourcePicture& picture = {});

/// The crop value FFmpeg reported most often in its decoded standard error. Among values
/// with the same count, the one that reached that count first wins.
Result<CropRect> parse_crop_output(std::string_view text);

/// Runs FFmpeg's crop detection over the start of `path` and answers the area it found.
runtime::Task<Result<CropRect>> detect_crop(const setup::FfmpegState& engine,
                                            const std::string& path);

} // namespace quorvane::media
