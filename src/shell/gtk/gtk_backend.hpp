#pragma once
#include <atomic>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "shell/app.hpp"
#include "shell/gtk/loop_tasks.hpp"
#include "shell/shell.hpp"

typedef struct _GtkWidget GtkWidget;
typedef struct _WebKitWebView WebKitWebView;
typedef struct _WebKitWebContext WebKitWebContext;
typedef struct _WebKitSettings WebKitSettings;
typedef struct _GdkPixbuf GdkPixbuf;

namespace quorvane::shell {

/// The desktop shell on GTK 3 and WebKitGTK: one GtkWindow with one web view per configured
/// window, pages served from the embedded table through the "quorvane" URI scheme, the
/// script bridge injected before any page script.
class GtkBackend final : public Backend {
public:
  GtkBackend();
  ~GtkBackend() override;

  Result<void> init(App& app) override;
  void run(std::function<void()> on_ready) override;
  bool post(std::function<void()> task) override;
  Result<void> create_window(const WindowConfig& window) override;
  Result<void> close_window(std::string_view label) override;
  Result<void> show_window(std::string_view label) override;
  Result<void> set_decorations(std::string_view label, bool decorated) override;
  void send_event(std::string_view label, std::string_view event,
                  const std::string& payload_json) override;
  Result<Json> window_control(std::string_view label, std::string_view operation) override;
  Result<void> set_theme(std::string_view label, std::optional<std::string> theme) override;
  void show_dialog(std::string_view label, const DialogOptions& options,
                   std::function<void(Result<Json>)> done) override;

  /// Per-window state; public for the signal handlers of the backend's own files.
  struct Window {
    std::string label;
    GtkWidget* widget = nullptr;
    WebKitWebView* view = nullptr;
    GtkBackend* backend = nullptr;
    // A hidden window's view waits until the visible windows are up (see create_window).
    std::optional<WindowConfig> pending_view;
    // The button held in the page and where it went down, which a drag of the window starts
    // from; 0 once it is released.
    unsigned press_button = 0;
    double press_x = 0, press_y = 0;
    unsigned press_time = 0;
  };

  App& app() { return *app_; }
  Window* find(std::string_view label);
  void on_page_message(Window& window, const std::string& text);
  void on_window_destroyed(Window& window);
  /// True when the window's page decides instead (see App::set_close_guard).
  bool on_close_requested(Window& window);
  /// Hides the windows and stops the loop, as at the close of the last window.
  void end_loop();
  WebKitWebView* automation_view();

private:
  void eval(Window& window, const std::string& script);
  void flush_scripts();
  void attach_view(Window& window, const WindowConfig& config);
  void load_page(Window& window, const WindowConfig& config);
  void ensure_view(Window& window);
  void set_icon(Window& window);
  GdkPixbuf* window_icon();

  App* app_ = nullptr;
  WebKitWebContext* context_ = nullptr;
  GdkPixbuf* icon_ = nullptr;
  bool icon_read_ = false;
  std::map<std::string, std::unique_ptr<Window>, std::less<>> windows_;
  std::atomic<bool> ended_{false};
  bool automation_ = false;
  // Scripts for the pages from one batch of posted tasks, in order: (window, script).
  std::vector<std::pair<std::string, std::string>> scripts_;
  LoopTasks posted_{[this] { flush_scripts(); }};
};

/// The rendering and cache settings of the process (before GTK starts or a thread exists),
/// of the context and of every view (web_view_policy.cpp).
void apply_process_policy();
void apply_context_policy(WebKitWebContext* context);
void apply_view_policy(WebKitSettings* settings);

/// Hooks the window's drag-and-drop so that dropped files reach the page as "shell:" events
/// and never navigate the view (drag_drop.cpp).
void attach_drag_and_drop(GtkBackend& backend, GtkBackend::Window& window);

/// Runs a native file chooser (dialogs.cpp).
void run_file_dialog(GtkBackend::Window& parent, const DialogOptions& options,
                     std::function<void(Result<Json>)> done);

} // namespace quorvane::shell
