#pragma once
#include <atomic>

#include "shell/service.hpp"

namespace quorvane::shell {

/// "plugin:event|...": subscriptions are kept by the page's bridge; the shell only grants
/// them and relays events that pages emit.
class EventService final : public Service {
public:
  std::string_view name() const override { return "event"; }
  void handle(App& app, std::string_view operation, Invocation call) override;

private:
  std::atomic<std::uint64_t> next_listener_{1};
};

} // namespace quorvane::shell
