#pragma once
#include <functional>
#include <span>

#include "shell/app.hpp"
#include "shell/builder.hpp"
#include "shell/config.hpp"

namespace quorvane::app {

/// The setup hook: turns the main window's decorations off (the page draws its own title
/// bar). A missing window is ignored.
void setup_main_window(shell::App& app);

/// Start-up up to the configuration: the five services in order, the setup hook, the window
/// hook of the splash phase, one CompressionState, one SplashPhase and the command handler.
shell::Builder assemble();

/// Builds the configuration on a thread of its own with an 8 MiB stack and waits for it.
/// Ends the process with exit code 101 when the thread cannot be made or building fails.
shell::AppConfig build_config(const std::function<shell::AppConfig()>& make);

/// The whole start-up on the main thread; ends the process when the last window has closed.
[[noreturn]] void run(shell::Backend& backend, std::span<const shell::PageFile> pages);

} // namespace quorvane::app
