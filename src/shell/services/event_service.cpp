/*
 * Handles plugin:event operations without keeping any subscriptions. listen checks for an event
 * name and answers a new id, and unlisten always succeeds. emit and emit_to pass the name and
 * payload to App::emit and relay its error if it fails.
 */
#include "shell/services/event_service.hpp"

#include <fmt/format.h>

#include "shell/app.hpp"

namespace quorvane::shell {

void EventService::handle(App& app, std::string_view operation, Invocation call) {
  const Json& args = call.args;
  auto event_name = [&]() -> std::optional<std::string> {
    if (!args.is_object())
      return std::nullopt;
    auto it = args.find("event");
    if (it == args.end() || !it->is_string())
      return std::nullopt;
    return it->get<std::string>();
  };
  if (operation == "listen") {
    if (!event_name()) {
      call.responder.reject("invalid argument `event` for command `plugin:event|listen`: "
                            "expected an event name");
      return;
    }
    // next_listener_ is atomic, so concurrent listens get distinct ids, starting at 1 and rising
    // by one. The id is only returned, never recorded.
    call.responder.resolve(next_listener_++);
  } else if (operation == "unlisten") {
    call.responder.resolve(nullptr);
  } else if (operation == "emit" || operation == "emit_to") {
    auto name = event_name();
    if (!name) {
      call.responder.reject(fmt::format(
          "invalid argument `event` for command `plugin:event|{}`: expected an event name",
          operation));
      return;
    }
    OrderedJson payload = nullptr;
    // A missing payload is emitted as null; any other JSON value is passed on as given.
    if (auto it = args.find("payload"); it != args.end())
      payload = OrderedJson(*it);
    auto sent = app.emit(*name, payload);
    if (!sent)
      call.responder.reject(sent.error());
    else
      call.responder.resolve(nullptr);
  } else {
    call.responder.reject(fmt::format("command plugin:event|{} not found", operation));
  }
}

} // namespace quorvane::shell
