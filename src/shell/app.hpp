#pragma once
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "runtime/result.hpp"
#include "runtime/runtime.hpp"
#include "shell/config.hpp"
#include "shell/invocation.hpp"
#include "shell/service.hpp"
#include "shell/shell.hpp"

namespace quorvane::shell {

class App;

/// The program's own command handler: true when it took the call.
using CommandHandler = std::function<bool(App&, Invocation&)>;
using SetupHook = std::function<void(App&)>;
/// Told of each window that has gone, on the loop thread, after the window's bookkeeping.
using WindowClosedHook = std::function<void(App&, std::string_view label)>;

/// The running application: windows, events, managed state, paths. Shared by every command;
/// all members are safe to call from any thread.
class App {
public:
  App(AppConfig config, Backend& backend, std::unique_ptr<runtime::Runtime> runtime);
  ~App();
  App(const App&) = delete;
  App& operator=(const App&) = delete;

  const AppConfig& config() const { return config_; }
  runtime::Runtime& runtime() { return *runtime_; }

  /// Adds a piece of managed state; false (and the value dropped) when one of that type
  /// already exists.
  template <class T> bool manage(std::shared_ptr<T> value) {
    std::lock_guard lock(state_mutex_);
    return state_.emplace(std::type_index(typeid(T)), std::move(value)).second;
  }
  /// The managed state of type T, or null when none has been added.
  template <class T> std::shared_ptr<T> state() const {
    std::lock_guard lock(state_mutex_);
    auto it = state_.find(std::type_index(typeid(T)));
    return it == state_.end() ? nullptr : std::static_pointer_cast<T>(it->second);
  }
  /// The managed state of type T, added as a default T when there is none yet (settings that
  /// tests change, made on first use).
  template <class T> std::shared_ptr<T> state_or_default() {
    std::lock_guard lock(state_mutex_);
    auto& value = state_[std::type_index(typeid(T))];
    if (!value)
      value = std::make_shared<T>();
    return std::static_pointer_cast<T>(value);
  }

  /// Sends an event with a JSON payload to the pages of every window.
  Result<void> emit(std::string_view event, const OrderedJson& payload);

  /// Whether a window with this label exists.
  bool has_window(std::string_view label) const;
  /// Window requests, carried out on the event-loop thread in the order posted; they fail
  /// only when the loop can no longer take them.
  Result<void> close_window(std::string_view label);
  Result<void> show_window(std::string_view label);
  Result<void> set_decorations(std::string_view label, bool decorated);

  /// A guarded window is not closed when the user asks (its own close button or the window
  /// manager's): its page gets the event `shell:close-requested` and decides; to close after
  /// all, it lifts the guard and closes. A page guards its window while work runs that closing
  /// would lose.
  void set_close_guard(std::string_view label, bool guarded);
  bool close_guarded(std::string_view label) const;

  /// The per-user application data folder named after the identifier.
  Result<std::filesystem::path> app_data_dir() const;

  /// Runs `task` on the event-loop thread.
  bool post_to_loop(std::function<void()> task);
  Backend& backend() { return backend_; }

  // Assembly, used by the builder and the backends.
  void add_service(std::unique_ptr<Service> service);
  void set_command_handler(CommandHandler handler) { handler_ = std::move(handler); }
  void set_setup_hook(SetupHook hook) { setup_hook_ = std::move(hook); }
  void set_window_closed_hook(WindowClosedHook hook) { window_closed_hook_ = std::move(hook); }
  Result<void> init_services();
  /// The services' exit hooks, in registration order, against one deadline.
  void exit_services(std::chrono::steady_clock::time_point deadline =
                         std::chrono::steady_clock::time_point::max());
  /// Entry point for every call from a page.
  void dispatch(Invocation call);
  /// Called by the loop when it has started: creates the windows in configuration order and
  /// runs the setup hook. A window that cannot be created ends start-up with its error.
  Result<void> on_loop_ready();
  /// Window bookkeeping, done by the backend on the loop thread.
  void window_created(std::string_view label);
  void window_destroyed(std::string_view label);
  std::vector<std::string> service_order() const;
  /// Scripts a service wants in every page, run after the bridge at document start. Added
  /// while the services initialise, before any window exists.
  void add_page_script(std::string script) { page_scripts_.push_back(std::move(script)); }
  const std::vector<std::string>& page_scripts() const { return page_scripts_; }

private:
  void dispatch_service(Invocation call);

  AppConfig config_;
  Backend& backend_;
  std::unique_ptr<runtime::Runtime> runtime_;
  mutable std::mutex state_mutex_;
  std::unordered_map<std::type_index, std::shared_ptr<void>> state_;
  mutable std::mutex windows_mutex_;
  std::set<std::string, std::less<>> windows_;
  std::set<std::string, std::less<>> guarded_windows_;
  std::vector<std::unique_ptr<Service>> services_;
  CommandHandler handler_;
  SetupHook setup_hook_;
  WindowClosedHook window_closed_hook_;
  std::vector<std::string> page_scripts_;
  std::atomic<std::uint64_t> arrivals_{0};
};

/// The script bridge that every page gets before its own scripts run; `label` names the
/// page's window.
std::string bridge_script(std::string_view label);

/// The script that answers call `id` in a page.
std::string settle_script(std::uint64_t id, bool ok, const std::string& json_text);
/// The script that delivers an event to a page.
std::string event_script(std::string_view event, const std::string& payload_json);

} // namespace quorvane::shell
