#pragma once
#include <chrono>

#include "shell/app.hpp"

namespace quorvane::app {

/// How long the program's end waits for running jobs to stop and clean up.
inline constexpr std::chrono::milliseconds program_end_bound{1500};

/// The program's end, once the event loop has stopped (the last window closed, or an ending
/// signal came): the running compression is cancelled first; then the services end (the
/// settings are written, queued analytics get what time is left) while the job removes its
/// unfinished files, all within `bound`. Unfinished files still there then are removed anyway,
/// and a child still running dies with the program through its parent-death signal.
void finish_running_work(shell::App& app, std::chrono::milliseconds bound = program_end_bound);

} // namespace quorvane::app
