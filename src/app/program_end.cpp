#include "app/program_end.hpp"

#include "media/compression_state.hpp"
#include "media/editor_frames.hpp"
#include "runtime/partial_file.hpp"

namespace quorvane::app {

void finish_running_work(shell::App& app, std::chrono::milliseconds bound) {
  // Every job is cancelled, also one whose task has not started yet.
  if (const auto state = app.state<media::CompressionState>())
    state->cancel_all();
  (void)runtime::wait_for_partial_files(bound);
  runtime::remove_partial_files();
  (void)media::cleanup_editor_temp();
}

} // namespace quorvane::app
