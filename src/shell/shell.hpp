#pragma once
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/result.hpp"
#include "shell/config.hpp"
#include "shell/invocation.hpp"

namespace quorvane::shell {

class App;

/// Options of a native file dialog, as the pages send them.
struct DialogOptions {
  bool save = false;
  bool multiple = false;
  bool directory = false;
  std::string title;
  std::string default_path;
  struct Filter {
    std::string name;
    std::vector<std::string> extensions;
  };
  std::vector<Filter> filters;
};

/// The platform seam: windows, web views and the event loop. Everything but `post` and
/// `loop_running` is called on the event-loop thread.
class Backend {
public:
  virtual ~Backend() = default;

  /// Prepares the event loop for `app`, which receives every page call (`App::dispatch`) and
  /// hears of windows created and destroyed. Fails with the platform's description.
  virtual Result<void> init(App& app) = 0;

  /// Runs the loop on the calling thread. `on_ready` runs once on the loop when it has
  /// started. Returns when the last window has closed.
  virtual void run(std::function<void()> on_ready) = 0;

  /// Hands `task` to the loop thread; false once the loop has ended.
  virtual bool post(std::function<void()> task) = 0;

  virtual Result<void> create_window(const WindowConfig& window) = 0;
  virtual Result<void> close_window(std::string_view label) = 0;
  virtual Result<void> show_window(std::string_view label) = 0;
  virtual Result<void> set_decorations(std::string_view label, bool decorated) = 0;

  /// Delivers an event to the page of the window `label`.
  virtual void send_event(std::string_view label, std::string_view event,
                          const std::string& payload_json) = 0;

  /// Window controls of the pages: "minimize", "maximize", "unmaximize", "toggle_maximize",
  /// "is_maximized", "close", "start_dragging". Answers the JSON result.
  virtual Result<Json> window_control(std::string_view label, std::string_view operation) = 0;

  /// The window's theme: "light", "dark", or none to follow the system.
  virtual Result<void> set_theme(std::string_view label, std::optional<std::string> theme) = 0;

  /// Shows a native file dialog over `label`; `done` gets a path, a list of paths, or null
  /// when the user cancels. `done` runs on the loop thread.
  virtual void show_dialog(std::string_view label, const DialogOptions& options,
                           std::function<void(Result<Json>)> done) = 0;
};

} // namespace quorvane::shell
