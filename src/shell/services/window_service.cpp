/*
 * Carries each window call from the calling thread onto the event loop: handle moves the whole
 * invocation into a posted task, which picks the target window, checks the arguments of set_theme
 * and set_close_guard itself, and hands every other operation name to the backend's
 * window_control. When the task cannot be posted, the responder copied before the move answers the
 * call instead.
 */
#include "shell/services/window_service.hpp"

#include <fmt/format.h>
#include <optional>

#include "shell/app.hpp"

namespace quorvane::shell {

namespace {
// The window a call addresses: its `label` argument, else the calling window.
std::string target_label(const Invocation& call) {
  // Arguments that are not an object, or whose label is missing or not a string, fall back to the
  // calling window.
  if (call.args.is_object()) {
    auto it = call.args.find("label");
    if (it != call.args.end() && it->is_string())
      return it->get<std::string>();
  }
  return call.window;
}
} // namespace

void WindowService::handle(App& app, std::string_view operation, Invocation call) {
  // The operation is copied into a string because the task runs after handle returns, when the
  // view passed in may no longer be valid.
  std::string op(operation);
  // The task takes the call with it; a copy of the responder answers when it cannot be posted.
  const Responder responder = call.responder;
  const bool posted = app.post_to_loop([&app, op, call = std::move(call)] {
    const std::string label = target_label(call);
    if (op == "set_theme") {
      std::optional<std::string> theme;
      // An absent or null value leaves the theme empty, meaning follow the system; any other
      // non-string value, such as 3, is refused.
      if (call.args.is_object()) {
        auto it = call.args.find("value");
        if (it != call.args.end() && it->is_string())
          theme = it->get<std::string>();
        else if (it != call.args.end() && !it->is_null()) {
          call.responder.reject("invalid argument `value` for command `plugin:window|set_theme`: "
                                "expected \"light\", \"dark\" or null");
          return;
        }
      }
      // The comparison is case-sensitive, so "Dark" is refused as an unknown theme.
      if (theme && *theme != "light" && *theme != "dark") {
        call.responder.reject(fmt::format(
            "invalid argument `value` for command `plugin:window|set_theme`: unknown theme {}",
            *theme));
        return;
      }
      auto done = app.backend().set_theme(label, theme);
      if (!done)
        call.responder.reject(done.error());
      else
        call.responder.resolve(nullptr);
      return;
    }
    if (op == "set_close_guard") {
      // With non-object arguments the iterator is end(), so the check below refuses the call; the
      // guard must be a JSON boolean, so "true" or 1 is refused.
      const auto guard = call.args.is_object() ? call.args.find("guard") : call.args.end();
      if (guard == call.args.end() || !guard->is_boolean()) {
        call.responder.reject("invalid argument `guard` for command "
                              "`plugin:window|set_close_guard`: expected a boolean");
        return;
      }
      app.set_close_guard(label, guard->get<bool>());
      call.responder.resolve(nullptr);
      return;
    }
    // Any other operation name, known or not, goes to the backend, which supplies the answer or
    // the error.
    auto answer = app.backend().window_control(label, op);
    if (!answer)
      call.responder.reject(answer.error());
    else
      call.responder.resolve(OrderedJson(*answer));
  });
  if (!posted)
    responder.reject("the event loop has ended");
}

} // namespace quorvane::shell
