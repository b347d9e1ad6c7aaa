#pragma once
#include "shell/service.hpp"

namespace quorvane::shell {

/// "plugin:window|...": the window controls the pages call, carried out on the loop thread.
class WindowService final : public Service {
public:
  std::string_view name() const override { return "window"; }
  void handle(App& app, std::string_view operation, Invocation call) override;
};

} // namespace quorvane::shell
