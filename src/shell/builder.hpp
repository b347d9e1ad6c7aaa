#pragma once
#include <functional>
#include <memory>
#include <vector>

#include "shell/app.hpp"

namespace quorvane::shell {

/// Collects services, the setup hook, managed state and the command handler, then builds the
/// shell from a configuration.
class Builder {
public:
  Builder& plugin(std::unique_ptr<Service> service);
  Builder& setup(SetupHook hook);
  Builder& on_window_closed(WindowClosedHook hook);
  template <class T> Builder& manage(std::shared_ptr<T> value) {
    states_.push_back([value](App& app) { app.manage<T>(value); });
    return *this;
  }
  Builder& invoke_handler(CommandHandler handler);

  /// Creates the runtime and the event loop, adds the shell's built-in services after the
  /// registered ones and initialises them all in that order.
  Result<std::unique_ptr<App>> build(AppConfig config, Backend& backend);

private:
  std::vector<std::unique_ptr<Service>> services_;
  std::vector<std::function<void(App&)>> states_;
  SetupHook setup_;
  WindowClosedHook window_closed_;
  CommandHandler handler_;
};

/// Runs the event loop of a built shell until the last window closes. A window that cannot be
/// created when the loop is ready is a fatal start-up error (written to standard error, exit
/// code 101).
int run_event_loop(App& app);

} // namespace quorvane::shell
