#pragma once
#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace quorvane::testing {

/// A video-only MP4 whose picture is one grey level per second of time: level k (16 + 20k)
/// shows from k - 0.5 s to k + 0.5 s, so the frame at whole second k is level k, far from a
/// change. `seconds` whole seconds long, 20 frames per second.
std::filesystem::path make_grey_steps_clip(const std::filesystem::path& path, int seconds,
                                           int width = 64, int height = 48);
/// The step k whose grey level is nearest to `level`.
int grey_step_of(std::uint8_t level);

/// The bytes behind "data:image/png;base64,"; throws when the text is not such a data URL
/// with valid Base64.
std::string png_bytes_of_data_url(const std::string& url);

struct PngSize {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};
/// The picture size from a PNG's header; throws when the bytes do not start like a PNG.
PngSize png_size(const std::string& png);

/// The colour of the centre pixel of a PNG, decoded by the system's ffmpeg. `scratch` is a
/// folder for the file it needs.
std::array<std::uint8_t, 3> png_centre_rgb(const std::string& png,
                                           const std::filesystem::path& scratch);

/// A stand-in for the ffmpeg program that writes each run's arguments to a log and then runs
/// the system's ffmpeg with them. It can refuse the runs whose last argument ends in a given
/// text (ending with status 1 without running ffmpeg), and can hang in the runs that have an
/// argument ending in another text: they never end by themselves (for two minutes), and the
/// process that hangs is the one started, so ending it ends the run.
struct RecordingFfmpegOptions {
  std::string refuse_output_suffix;
  std::string hang_argument_suffix;
};
class RecordingFfmpeg {
public:
  RecordingFfmpeg(const std::filesystem::path& dir, const RecordingFfmpegOptions& options = {});

  const std::filesystem::path& program() const { return program_; }
  /// The arguments of every run, in the order the runs started.
  std::vector<std::vector<std::string>> runs() const;
  /// "start <last argument>" and "end" lines in the order they happened.
  std::vector<std::string> timeline() const;

private:
  std::filesystem::path program_;
  std::filesystem::path log_;
};

} // namespace quorvane::testing
