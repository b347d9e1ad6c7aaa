/*
 * Closes the main window when the splash closes before handed_over is set, so the loop can end.
 */
#include "app/splash_phase.hpp"

namespace quorvane::app {

void on_window_closed(shell::App& app, std::string_view label) {
  if (label != "splashscreen")
    return;
  const auto phase = app.state<SplashPhase>();
  if (phase && phase->handed_over.load())
    return;
  if (app.has_window("main"))
    (void)app.close_window("main");
}

} // namespace quorvane::app
