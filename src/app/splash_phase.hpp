#pragma once
#include <atomic>
#include <string_view>

#include "shell/app.hpp"

namespace quorvane::app {

/// Whether start-up has handed over from the splash window to the main window.
struct SplashPhase {
  std::atomic<bool> handed_over{false};
};

/// The window hook: a splash window closed before the hand-over (by the user, through the
/// window manager) ends the program. The hidden main window would keep the loop running with
/// nothing on screen, so it is closed too, and the loop ends with the last window; the setup
/// still running is given up with the process.
void on_window_closed(shell::App& app, std::string_view label);

} // namespace quorvane::app
