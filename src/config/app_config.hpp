#pragma once
#include <span>

#include "shell/config.hpp"

namespace quorvane::config {

/// The application identifier; names the per-user application data folder.
inline constexpr const char* identifier = "com.tindrel.quorvane";
inline constexpr const char* product_name = "Quorvane";

/// The complete application configuration: identity, the two windows in creation order, the
/// pages' permission set and the embedded page table.
shell::AppConfig make_app_config(std::span<const shell::PageFile> pages);

/// The operations the pages may call, as "service|operation".
std::vector<std::string> granted_operations();

} // namespace quorvane::config
