#include "app/program_end.hpp"

#include "media/compression_state.hpp"
#include "media/editor_frames.hpp"
#include "runtime/partial_file.hpp"

namespace quorvane::app {

void finish_running_work(shell::App& app, std::chrono::milliseconds bound) {
  const auto state = app.state<media::CompressionState>();
  const auto deadline = std::chrono::steady_clock::now() + bound;
  for (;;) {
    // Again on every round: a job that was just starting clears the flag as its first step.
    if (state)
      state->cancel->store(true);
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0 || runtime::wait_for_partial_files(std::min(left, bound / 10)))
      break;
  }
  runtime::remove_partial_files();
  (void)media::cleanup_editor_temp();
}

} // namespace quorvane::app
