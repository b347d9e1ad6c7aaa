/*
 * Holds the windows, managed state, services and command routing for the running program. Page
 * calls enter dispatch: commands starting with "plugin:" go to a named service after a permission
 * check, and all others go to the program's handler. Events and window requests are posted to the
 * backend's event loop and carried out there. The set of live windows and the close-guard set are
 * kept under windows_mutex_ by the loop-thread callbacks window_created and window_destroyed. The
 * destructor shuts the runtime down before any member goes.
 */
#include "shell/app.hpp"

#include <algorithm>
#include <fmt/format.h>

#include "runtime/paths.hpp"

namespace quorvane::shell {

App::App(AppConfig config, Backend& backend, std::unique_ptr<runtime::Runtime> runtime)
    : config_(std::move(config)), backend_(backend), runtime_(std::move(runtime)) {}

App::~App() {
  // Tasks may still hold references to the app; stop them before the members go.
  if (runtime_)
    runtime_->shutdown();
}

Result<void> App::emit(std::string_view event, const OrderedJson& payload) {
  // The payload is serialised once on the calling thread, and the posted task captures only the
  // text.
  const std::string payload_json = page_json(payload);
  const bool posted = backend_.post([this, name = std::string(event), payload_json] {
    // The window list is read when the task runs on the loop, not when emit is called, so a window
    // created in between still gets the event.
    std::vector<std::string> labels;
    {
      std::lock_guard lock(windows_mutex_);
      // Labels are copied under the lock and sent outside it, so no backend call runs while
      // windows_mutex_ is held.
      labels.assign(windows_.begin(), windows_.end());
    }
    for (const auto& label : labels)
      backend_.send_event(label, name, payload_json);
  });
  if (!posted)
    return fail("the event loop has ended");
  return {};
}

bool App::has_window(std::string_view label) const {
  std::lock_guard lock(windows_mutex_);
  return windows_.contains(label);
}

namespace {
Result<void> posted(bool ok) {
  if (!ok)
    return fail("failed to send a message to the event loop: it has ended");
  return {};
}
} // namespace

Result<void> App::close_window(std::string_view label) {
  // The backend's own result is dropped; only a refused post becomes an error.
  return posted(backend_.post([this, l = std::string(label)] { (void)backend_.close_window(l); }));
}

Result<void> App::show_window(std::string_view label) {
  return posted(backend_.post([this, l = std::string(label)] { (void)backend_.show_window(l); }));
}

Result<void> App::set_decorations(std::string_view label, bool decorated) {
  return posted(backend_.post(
      [this, l = std::string(label), decorated] { (void)backend_.set_decorations(l, decorated); }));
}

void App::set_close_guard(std::string_view label, bool guarded) {
  std::lock_guard lock(windows_mutex_);
  // Guarding an already guarded label, or unguarding one that is not guarded, changes nothing.
  if (guarded)
    guarded_windows_.emplace(label);
  else if (auto it = guarded_windows_.find(label); it != guarded_windows_.end())
    guarded_windows_.erase(it);
}

bool App::close_guarded(std::string_view label) const {
  std::lock_guard lock(windows_mutex_);
  return guarded_windows_.contains(label);
}

Result<std::filesystem::path> App::app_data_dir() const {
  return runtime::app_data_dir(config_.identity.identifier);
}

bool App::post_to_loop(std::function<void()> task) {
  return backend_.post(std::move(task));
}

void App::add_service(std::unique_ptr<Service> service) {
  services_.push_back(std::move(service));
}

Result<void> App::init_services() {
  for (auto& service : services_) {
    if (auto ok = service->init(*this); !ok)
      return fail(
          fmt::format("failed to initialise the {} service: {}", service->name(), ok.error()));
  }
  return {};
}

void App::exit_services(std::chrono::steady_clock::time_point deadline) {
  for (auto& service : services_)
    service->on_exit(*this, deadline);
}

std::vector<std::string> App::service_order() const {
  std::vector<std::string> names;
  for (const auto& service : services_)
    names.emplace_back(service->name());
  return names;
}

void App::dispatch(Invocation call) {
  // The counter is atomic, so calls from different threads get distinct numbers, starting at 1.
  call.arrival = ++arrivals_;
  if (call.command.starts_with("plugin:")) {
    dispatch_service(std::move(call));
    return;
  }
  const std::string name = call.command;
  // The name and responder are copied first because the handler takes the call by reference and
  // may move from it.
  const Responder responder = call.responder;
  if (!handler_ || !handler_(*this, call))
    responder.reject(fmt::format("command {} not found", name));
}

void App::dispatch_service(Invocation call) {
  // substr(7) skips "plugin:". For example, "plugin:dialog|open" gives service "dialog" and
  // operation "open", while "plugin:dialog" has no '|', so the operation is empty and the call is
  // rejected.
  const std::string_view rest = std::string_view(call.command).substr(7);
  const auto bar = rest.find('|');
  const std::string_view service_name = rest.substr(0, bar);
  const std::string_view operation = bar == std::string_view::npos ? "" : rest.substr(bar + 1);
  Service* service = nullptr;
  // If several services share a name, the last one registered wins.
  for (auto& candidate : services_)
    if (candidate->name() == service_name)
      service = candidate.get();
  if (!service || operation.empty()) {
    call.responder.reject(fmt::format("command {} not found", call.command));
    return;
  }
  const auto& windows = config_.permissions.windows;
  const bool window_covered =
      std::find(windows.begin(), windows.end(), call.window) != windows.end();
  // Two checks must both pass: the calling window must be listed in the permission set's windows,
  // and the set must allow this operation of this service.
  if (!window_covered || !config_.permissions.allows(service_name, operation)) {
    call.responder.reject(fmt::format("{} not allowed: the permission set of window \"{}\" "
                                      "does not grant it",
                                      call.command, call.window));
    return;
  }
  // The operation is copied because it views call.command, and call is moved into handle.
  const std::string op(operation);
  service->handle(*this, op, std::move(call));
}

Result<void> App::on_loop_ready() {
  for (const auto& window : config_.windows) {
    // Creation stops at the first failure; windows created before it stay.
    if (auto created = backend_.create_window(window); !created)
      return fail(fmt::format("failed to create window \"{}\": {}", window.label, created.error()));
  }
  // The setup hook runs only after every configured window was created.
  if (setup_hook_)
    setup_hook_(*this);
  return {};
}

void App::window_created(std::string_view label) {
  std::lock_guard lock(windows_mutex_);
  windows_.emplace(label);
}

void App::window_destroyed(std::string_view label) {
  {
    std::lock_guard lock(windows_mutex_);
    // The guard goes with the window, so a later window with the same label starts unguarded.
    if (auto it = windows_.find(label); it != windows_.end())
      windows_.erase(it);
    if (auto it = guarded_windows_.find(label); it != guarded_windows_.end())
      guarded_windows_.erase(it);
  }
  // The hook runs outside the lock, so it may call has_window or set_close_guard without
  // deadlocking.
  if (window_closed_hook_)
    window_closed_hook_(*this, label);
}

} // namespace quorvane::shell
