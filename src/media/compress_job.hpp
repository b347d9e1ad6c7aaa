#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "media/compress_settings.hpp"
#include "media/poster_path.hpp"
#include "runtime/result.hpp"
#include "runtime/runtime.hpp"
#include "setup/engine_state.hpp"
#include "shell/app.hpp"

namespace quorvane::media {

/// The payload of `compress-progress`, one per FFmpeg progress block.
struct CompressProgress {
  double percent = 0;
  double current_time = 0; ///< seconds of output encoded so far
  double fps = 0;
  std::string speed = "N/A";
  std::uint64_t estimated_size = 0; ///< the output file's current size
};

/// The answer of `compress_video`.
struct CompressResult {
  std::string output_path;
  std::string poster_path;
  std::uint64_t output_size = 0;
  std::uint64_t input_size = 0;
  double duration = 0; ///< wall-clock seconds of the whole job
  /// Why the poster frame could not be written (the video is whole then); empty with a poster.
  std::string poster_error;
  /// Where the output ends when the source ended well before the span asked for; else 0.
  double ended_early_at = 0;
  /// Seconds of the source the output should cover; 0 when the source's length is unknown.
  double expected_duration = 0;
};

shell::OrderedJson serialize_compress_progress(const CompressProgress& progress);
shell::OrderedJson serialize_compress_result(const CompressResult& result);

/// Follows FFmpeg's "-progress" output: key=value lines, each block closed by a "progress"
/// line.
class ProgressLines {
public:
  /// `total_us`: the effective duration, the 100 % mark.
  explicit ProgressLines(std::int64_t total_us) : total_us_(total_us) {}

  /// Takes one line. When it closes a block, answers whether it was the run's last block.
  std::optional<bool> take(std::string_view line);

  /// The event for the block just closed. `seconds_encoding` is the time since FFmpeg started,
  /// from which the last block gets the run's overall speed.
  CompressProgress block(bool ended, std::uint64_t estimated_size, double seconds_encoding) const;

  /// True when the last frame count FFmpeg reported is 0, or it reported none (it counts only
  /// when the output has a video stream).
  bool no_video_frame() const { return !frames_ || *frames_ <= 0; }

  /// The output time reached so far, in microseconds.
  std::int64_t encoded_us() const { return out_time_us_; }

private:
  std::int64_t total_us_;
  std::optional<std::int64_t> frames_;
  std::int64_t out_time_us_ = 0;
  double fps_ = 0;
  std::string speed_ = "N/A";
};

/// Runs one compression job: FFmpeg with progress events, cancellation through `cancel`, the
/// poster frame. Must run on a strand; its helpers share the job's state without locks.
runtime::Task<Result<CompressResult>> compress_video(shell::App& app,
                                                     std::shared_ptr<std::atomic<bool>> cancel,
                                                     setup::FfmpegState engine,
                                                     CompressSettings settings);

} // namespace quorvane::media
