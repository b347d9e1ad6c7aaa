#pragma once
#include <memory>
#include <string>
#include <vector>

#include "shell/service.hpp"

namespace quorvane::shell {

/// The services the shell adds by itself after the registered ones: window controls,
/// events and application information.
std::vector<std::unique_ptr<Service>> builtin_services();

/// The five services the program registers, in the order it registers them.
std::unique_ptr<Service> make_opener_service();
std::unique_ptr<Service> make_dialog_service();
std::unique_ptr<Service> make_fs_service();
/// `key` is the analytics application key, `endpoint` the address batches are sent to.
std::unique_ptr<Service> make_analytics_service(std::string key, std::string endpoint);
std::unique_ptr<Service> make_store_service();

/// The version of the shell layer itself, as the application-information service reports it.
inline constexpr const char* shell_version = "1.0.0";

} // namespace quorvane::shell
