#include "shell/services/builtin_services.hpp"
#include "shell/services/unavailable_service.hpp"

namespace quorvane::shell {

std::unique_ptr<Service> make_analytics_service(std::string key, std::string endpoint) {
  (void)key;
  (void)endpoint;
  return std::make_unique<UnavailableService>("analytics");
}

} // namespace quorvane::shell
