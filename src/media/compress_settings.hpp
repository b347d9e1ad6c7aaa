#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "runtime/result.hpp"
#include "shell/invocation.hpp"

namespace quorvane::media {

/// One compression job as the pages describe it. Values are kept exactly as read; the
/// substitutions for zero and empty values belong to the argument builder.
struct CompressSettings {
  std::string input_path;
  std::string output_path;
  std::uint32_t width = 0;
  std::uint32_t crf = 0;
  std::string preset;
  bool keep_audio = false;
  std::string audio_bitrate;
  std::uint32_t max_fps = 0; ///< 0: the source's frame rate
  double trim_start = 0;
  double trim_end = 0;
  std::uint32_t crop_w = 0;
  std::uint32_t crop_h = 0;
  std::uint32_t crop_x = 0;
  std::uint32_t crop_y = 0;
  std::string watermark_path;
  std::string watermark_position;
  double watermark_opacity = 0;
  double watermark_scale = 0;
};

/// Reads the record from a JSON object (keys by name, unknown keys skipped) or from an array
/// of 8 to 18 values in field order; the error text says what was wrong.
Result<CompressSettings> read_compress_settings(const shell::Json& value);

/// The `key` argument of a call as CompressSettings; a reading error becomes the shell's
/// argument error for that key.
Result<CompressSettings> arg_compress_settings(const shell::Invocation& call, std::string_view key);

} // namespace quorvane::media
