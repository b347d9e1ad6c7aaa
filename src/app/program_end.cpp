#include "app/program_end.hpp"

#include <algorithm>

#include "media/compression_state.hpp"
#include "media/editor_frames.hpp"
#include "runtime/partial_file.hpp"

namespace quorvane::app {

void finish_running_work(shell::App& app, std::chrono::milliseconds bound) {
  const auto deadline = std::chrono::steady_clock::now() + bound;
  // First, so that the job ends its FFmpeg and removes its unfinished file while the services
  // take their turn. Every job is cancelled, also one whose task has not started yet.
  if (const auto state = app.state<media::CompressionState>())
    state->cancel_all();
  app.exit_services(deadline);
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
      deadline - std::chrono::steady_clock::now());
  (void)runtime::wait_for_partial_files(std::max(left, std::chrono::milliseconds{0}));
  runtime::remove_partial_files();
  (void)media::cleanup_editor_temp();
}

} // namespace quorvane::app
