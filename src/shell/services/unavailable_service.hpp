#pragma once
#include <fmt/format.h>
#include <string>

#include "shell/invocation.hpp"
#include "shell/service.hpp"

namespace quorvane::shell {

/// A registered service whose operations this build does not provide: it keeps its place in
/// the registration order and refuses every call with a clear error.
class UnavailableService final : public Service {
public:
  explicit UnavailableService(std::string name) : name_(std::move(name)) {}
  std::string_view name() const override { return name_; }
  void handle(App&, std::string_view operation, Invocation call) override {
    call.responder.reject(fmt::format("plugin:{}|{} is not available: this build has no {} service",
                                      name_, operation, name_));
  }

private:
  std::string name_;
};

} // namespace quorvane::shell
