#include "shell/services/builtin_services.hpp"
#include "shell/services/unavailable_service.hpp"

namespace quorvane::shell {

std::unique_ptr<Service> make_store_service() {
  return std::make_unique<UnavailableService>("store");
}

} // namespace quorvane::shell
