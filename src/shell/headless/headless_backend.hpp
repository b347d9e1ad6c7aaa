#pragma once
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <future>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "shell/app.hpp"
#include "shell/shell.hpp"

namespace quorvane::shell {

/// The shell without windows, for tests: the event loop is an io_context on the thread that
/// calls `run`, windows are records, and a test calls commands by name with JSON exactly as a
/// page does and reads the events the pages would have received.
class HeadlessBackend final : public Backend {
public:
  struct Answer {
    bool ok = false;
    Json value;
    std::string text; ///< the answer as sent, for checks of key order
    /// The events the page of the call's window had received when the answer came: any
    /// beyond them arrived after it.
    std::size_t events_before = 0;
  };
  struct Event {
    std::string window;
    std::string name;
    Json payload;
    std::string text; ///< the payload as sent
  };
  struct WindowRecord {
    WindowConfig config;
    bool visible = false;
    bool decorated = true;
    std::optional<std::string> theme;
  };

  HeadlessBackend();
  ~HeadlessBackend() override;

  // Backend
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

  // Test side
  /// Calls a command as the page of `window` would, delivered on the loop thread.
  std::future<Answer> invoke(std::string command, Json args, std::string window = "main");
  /// As `invoke`, waiting for the answer (a test failure is thrown after `timeout`).
  Answer call(std::string command, Json args = Json::object(), std::string window = "main",
              std::chrono::milliseconds timeout = std::chrono::seconds(120));

  /// Events the page of `window` received, in order.
  std::vector<Event> events(std::string_view window = "main") const;
  void clear_events();
  /// Waits until the page of `window` has received an event that `match` accepts.
  bool wait_for_event(const std::function<bool(const Event&)>& match,
                      std::chrono::milliseconds timeout, std::string_view window = "main");
  /// Waits until the page of `window` has received `count` events that `match` accepts.
  bool wait_for_events(const std::function<bool(const Event&)>& match, std::size_t count,
                       std::chrono::milliseconds timeout, std::string_view window = "main");

  std::optional<WindowRecord> window(std::string_view label) const;
  /// Every window request in order, as "create main", "show main", "close splashscreen", ...
  std::vector<std::string> window_log() const;

  /// What the next dialog answers (null: the user cancels).
  void set_dialog_answer(Json answer);
  std::vector<DialogOptions> dialogs_shown() const;

  /// Ends the loop as if the last window had closed.
  void quit();

private:
  App* app_ = nullptr;
  boost::asio::io_context loop_;
  boost::asio::executor_work_guard<boost::asio::io_context::executor_type> work_;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Event> events_;
  std::map<std::string, WindowRecord, std::less<>> windows_;
  std::vector<std::string> window_log_;
  Json dialog_answer_ = nullptr;
  std::vector<DialogOptions> dialogs_;
  bool ended_ = false;
};

} // namespace quorvane::shell
