/*
 * Builds the three built-in services, window, event and then application information, in that
 * order, each owned by the returned vector.
 */
#include "shell/services/builtin_services.hpp"

#include "shell/services/app_info_service.hpp"
#include "shell/services/event_service.hpp"
#include "shell/services/window_service.hpp"

namespace quorvane::shell {

std::vector<std::unique_ptr<Service>> builtin_services() {
  std::vector<std::unique_ptr<Service>> services;
  services.push_back(std::make_unique<WindowService>());
  services.push_back(std::make_unique<EventService>());
  services.push_back(std::make_unique<AppInfoService>());
  return services;
}

} // namespace quorvane::shell
