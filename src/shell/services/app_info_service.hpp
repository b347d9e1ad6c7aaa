#pragma once
#include "shell/service.hpp"

namespace quorvane::shell {

/// "plugin:app|...": the application's identity as configured.
class AppInfoService final : public Service {
public:
  std::string_view name() const override { return "app"; }
  void handle(App& app, std::string_view operation, Invocation call) override;
};

} // namespace quorvane::shell
