/*
 * Stands in for a windowing backend in tests: commands and window requests run on a Boost.Asio
 * io_context driven by whichever thread calls run, while window records, received events, a log of
 * window requests and shown dialogs are kept under one mutex. A condition variable wakes waiting
 * test threads whenever events or windows change. invoke posts a dispatch to the App and posts its
 * answer back through the same loop, so a test thread can block on a future while the loop thread
 * works. Closing the last window, or quit, stops the loop; post refuses tasks once it has ended.
 */
#include "shell/headless/headless_backend.hpp"

#include <boost/asio/post.hpp>

#include <algorithm>
#include <fmt/format.h>
#include <stdexcept>

namespace quorvane::shell {

// The work guard keeps loop_.run() from returning while no handler is queued; only quit releases
// it.
HeadlessBackend::HeadlessBackend() : work_(loop_.get_executor()) {}

HeadlessBackend::~HeadlessBackend() {
  quit();
}

Result<void> HeadlessBackend::init(App& app) {
  app_ = &app;
  return {};
}

void HeadlessBackend::run(std::function<void()> on_ready) {
  boost::asio::post(loop_, std::move(on_ready));
  loop_.run();
  {
    std::lock_guard lock(mutex_);
    ended_ = true;
  }
  // Tasks posted before the end still run, so that no answer on its way is lost; they may
  // stop the loop again, and nothing new can be posted now.
  do
    loop_.restart();
  while (loop_.poll() > 0);
}

bool HeadlessBackend::post(std::function<void()> task) {
  // Posted under the lock, so that every task accepted is queued before the loop ends.
  std::lock_guard lock(mutex_);
  // stopped() refuses tasks between quit and the end of run, and ended_ refuses them for good
  // afterwards.
  if (ended_ || loop_.stopped())
    return false;
  boost::asio::post(loop_, std::move(task));
  return true;
}

void HeadlessBackend::quit() {
  work_.reset();
  loop_.stop();
}

Result<void> HeadlessBackend::create_window(const WindowConfig& window) {
  {
    std::lock_guard lock(mutex_);
    if (windows_.contains(window.label))
      return fail(fmt::format("a window labelled \"{}\" already exists", window.label));
    // A new record takes its visibility and decorations from the config and starts with no theme.
    windows_[window.label] = WindowRecord{window, window.visible, window.decorations, {}};
    window_log_.push_back("create " + window.label);
  }
  // Called outside the lock so that a callback into this backend does not deadlock on the
  // non-recursive mutex.
  app_->window_created(window.label);
  changed_.notify_all();
  return {};
}

Result<void> HeadlessBackend::close_window(std::string_view label) {
  bool last = false;
  {
    std::lock_guard lock(mutex_);
    auto it = windows_.find(label);
    if (it == windows_.end())
      return {};
    windows_.erase(it);
    window_log_.push_back("close " + std::string(label));
    last = windows_.empty();
  }
  app_->window_destroyed(label);
  changed_.notify_all();
  // Mirrors the GTK behaviour: the loop ends when the last window closes.
  if (last)
    quit();
  return {};
}

Result<void> HeadlessBackend::show_window(std::string_view label) {
  std::lock_guard lock(mutex_);
  auto it = windows_.find(label);
  if (it == windows_.end())
    return {};
  it->second.visible = true;
  window_log_.push_back("show " + std::string(label));
  changed_.notify_all();
  return {};
}

Result<void> HeadlessBackend::set_decorations(std::string_view label, bool decorated) {
  std::lock_guard lock(mutex_);
  auto it = windows_.find(label);
  if (it == windows_.end())
    return {};
  it->second.decorated = decorated;
  window_log_.push_back(fmt::format("decorations {} {}", label, decorated ? "on" : "off"));
  return {};
}

void HeadlessBackend::send_event(std::string_view label, std::string_view event,
                                 const std::string& payload_json) {
  {
    std::lock_guard lock(mutex_);
    events_.push_back(
        {std::string(label), std::string(event), Json::parse(payload_json), payload_json});
  }
  changed_.notify_all();
}

Result<Json> HeadlessBackend::window_control(std::string_view label, std::string_view operation) {
  // As a window manager's close does: a guarded window asks its page instead.
  if (operation == "close") {
    // A guarded window stays open; its page gets "shell:close-requested" with a null payload and
    // decides itself.
    if (app_->close_guarded(label)) {
      {
        std::lock_guard lock(mutex_);
        window_log_.push_back(fmt::format("close requested {}", label));
      }
      send_event(label, "shell:close-requested", "null");
      return Json(nullptr);
    }
    (void)close_window(label);
    return Json(nullptr);
  }
  std::lock_guard lock(mutex_);
  window_log_.push_back(fmt::format("{} {}", operation, label));
  // Every other operation is only logged and answers null; is_maximized always answers false.
  if (operation == "is_maximized")
    return Json(false);
  return Json(nullptr);
}

Result<void> HeadlessBackend::set_theme(std::string_view label, std::optional<std::string> theme) {
  std::lock_guard lock(mutex_);
  auto it = windows_.find(label);
  if (it != windows_.end())
    it->second.theme = theme;
  // Logged even when no window has the label; a cleared theme is written as "system".
  window_log_.push_back(fmt::format("theme {} {}", label, theme.value_or("system")));
  return {};
}

void HeadlessBackend::show_dialog(std::string_view, const DialogOptions& options,
                                  std::function<void(Result<Json>)> done) {
  Json answer;
  {
    std::lock_guard lock(mutex_);
    dialogs_.push_back(options);
    answer = dialog_answer_;
  }
  // Answers synchronously on the caller's thread with a copy, so every later dialog gets the same
  // answer until set_dialog_answer changes it.
  done(answer);
}

std::future<HeadlessBackend::Answer> HeadlessBackend::invoke(std::string command, Json args,
                                                             std::string window) {
  auto promise = std::make_shared<std::promise<Answer>>();
  auto future = promise->get_future();
  // Answers travel through the loop like the events do, so a test sees them in the order a
  // page would.
  Responder responder([this, promise, window](bool ok, std::string json_text) {
    auto deliver = [this, promise, window, ok, json_text] {
      std::size_t before = 0;
      {
        std::lock_guard lock(mutex_);
        // Counted when the answer is delivered: if "main" holds three events then, events_before
        // is 3 and any event at index 3 or later came after the answer.
        before = static_cast<std::size_t>(std::ranges::count(events_, window, &Event::window));
      }
      promise->set_value(Answer{ok, Json::parse(json_text), json_text, before});
    };
    // Once the loop has ended, the answer is delivered on the responding thread so the future
    // still becomes ready.
    if (!post(deliver))
      deliver();
  });
  Invocation call{std::move(command), std::move(args), std::move(window), responder};
  // If the loop no longer accepts tasks, the command is rejected through the same responder
  // instead of being dispatched.
  if (!post([this, call = std::move(call)]() mutable { app_->dispatch(std::move(call)); }))
    responder.reject("the event loop has ended");
  return future;
}

HeadlessBackend::Answer HeadlessBackend::call(std::string command, Json args, std::string window,
                                              std::chrono::milliseconds timeout) {
  // Kept for the timeout message, since command is moved into invoke.
  const std::string name = command;
  auto future = invoke(std::move(command), std::move(args), std::move(window));
  if (future.wait_for(timeout) != std::future_status::ready)
    throw std::runtime_error("no answer to " + name + " in time");
  return future.get();
}

std::vector<HeadlessBackend::Event> HeadlessBackend::events(std::string_view window) const {
  std::lock_guard lock(mutex_);
  std::vector<Event> out;
  for (const auto& event : events_)
    if (event.window == window)
      out.push_back(event);
  return out;
}

void HeadlessBackend::clear_events() {
  std::lock_guard lock(mutex_);
  events_.clear();
}

bool HeadlessBackend::wait_for_event(const std::function<bool(const Event&)>& match,
                                     std::chrono::milliseconds timeout, std::string_view window) {
  return wait_for_events(match, 1, timeout, window);
}

bool HeadlessBackend::wait_for_events(const std::function<bool(const Event&)>& match,
                                      std::size_t count, std::chrono::milliseconds timeout,
                                      std::string_view window) {
  std::unique_lock lock(mutex_);
  // The predicate is rechecked on every notification of changed_ and once more at the timeout.
  return changed_.wait_for(lock, timeout, [&] {
    std::size_t matched = 0;
    for (const auto& event : events_)
      if (event.window == window && match(event) && ++matched >= count)
        return true;
    // A count of zero is met at once, even with no events.
    return count == 0;
  });
}

std::optional<HeadlessBackend::WindowRecord> HeadlessBackend::window(std::string_view label) const {
  std::lock_guard lock(mutex_);
  auto it = windows_.find(label);
  if (it == windows_.end())
    return std::nullopt;
  return it->second;
}

std::vector<std::string> HeadlessBackend::window_log() const {
  std::lock_guard lock(mutex_);
  return window_log_;
}

void HeadlessBackend::set_dialog_answer(Json answer) {
  std::lock_guard lock(mutex_);
  dialog_answer_ = std::move(answer);
}

std::vector<DialogOptions> HeadlessBackend::dialogs_shown() const {
  std::lock_guard lock(mutex_);
  return dialogs_;
}

} // namespace quorvane::shell
