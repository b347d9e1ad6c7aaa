#include "shell/services/builtin_services.hpp"
#include "shell/services/unavailable_service.hpp"

namespace quorvane::shell {

std::unique_ptr<Service> make_opener_service() {
  return std::make_unique<UnavailableService>("opener");
}

} // namespace quorvane::shell
