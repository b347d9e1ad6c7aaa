#pragma once
#include <chrono>
#include <string_view>

#include "runtime/result.hpp"
#include "shell/invocation.hpp"

namespace quorvane::shell {

class App;

/// One of the shell's page-side services, reached by the pages as "plugin:<name>|<operation>".
class Service {
public:
  virtual ~Service() = default;
  virtual std::string_view name() const = 0;
  /// Runs when the shell is built, in registration order.
  virtual Result<void> init(App&) { return {}; }
  /// Runs once when the event loop has ended, before the process exits; what may wait should
  /// be done by `deadline`.
  virtual void on_exit(App&, std::chrono::steady_clock::time_point /*deadline*/) {}
  /// Answers one call (already checked against the permission set) through its responder.
  virtual void handle(App& app, std::string_view operation, Invocation call) = 0;
};

} // namespace quorvane::shell
