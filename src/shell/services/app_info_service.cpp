/*
 * Answers plugin:app operations from the configured identity. It reports the shell's own version
 * for both "tauri_version" and "shell_version", answers null for "bundle_type", and rejects any
 * other operation.
 */
#include "shell/services/app_info_service.hpp"

#include <fmt/format.h>

#include "shell/app.hpp"
#include "shell/services/builtin_services.hpp"

namespace quorvane::shell {

void AppInfoService::handle(App& app, std::string_view operation, Invocation call) {
  const Identity& identity = app.config().identity;
  if (operation == "version")
    call.responder.resolve(identity.version);
  else if (operation == "name")
    call.responder.resolve(identity.product_name);
  else if (operation == "identifier")
    call.responder.resolve(identity.identifier);
  else if (operation == "tauri_version" || operation == "shell_version")
    call.responder.resolve(shell_version);
  else if (operation == "bundle_type")
    call.responder.resolve(nullptr);
  else
    call.responder.reject(fmt::format("command plugin:app|{} not found", operation));
}

} // namespace quorvane::shell
