/*
 * Runs one editor FFmpeg process with all three standard streams on the null device, bounded by
 * the time limit and the optional stop flag in FrameRunControl. It turns runtime::run_bounded's
 * result into a FrameRun.
 */
#include "media/frame_run.hpp"

#include <functional>

#include "runtime/bounded_run.hpp"

namespace quorvane::media {

runtime::Task<FrameRun> run_frame(const std::filesystem::path& ffmpeg,
                                  const std::vector<std::string>& args, FrameRunControl control) {
  runtime::RunBound bound{.limit = control.limit};
  // The lambda keeps the pointer, so the caller's flag must outlive the run.
  if (const std::atomic<bool>* stop = control.stop)
    bound.stop = [stop] { return stop->load(); };
  auto run = co_await runtime::run_bounded(
      ffmpeg, args,
      {.in = runtime::Stdio::null, .out = runtime::Stdio::null, .err = runtime::Stdio::null},
      std::move(bound));
  // A failure after the process started counts as a failed wait, one before as a failed start.
  // Only these outcomes carry the message.
  if (!run)
    co_return FrameRun{run.error().started ? FrameRun::Outcome::wait_failed
                                           : FrameRun::Outcome::spawn_failed,
                       0, run.error().message};
  switch (run->ending) {
  case runtime::BoundedRun::Ending::timed_out:
    // A run that timed out or was stopped has no exit code, so exit_code stays 0.
    co_return FrameRun{FrameRun::Outcome::timed_out, 0, {}};
  case runtime::BoundedRun::Ending::stopped:
    co_return FrameRun{FrameRun::Outcome::stopped, 0, {}};
  case runtime::BoundedRun::Ending::exited:
    break;
  }
  co_return FrameRun{FrameRun::Outcome::exited, run->exit_code, {}};
}

} // namespace quorvane::media
