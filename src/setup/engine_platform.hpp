#pragma once
#include <string_view>

namespace quorvane::setup {

/// The key under which the engine manifest names this platform's archive.
inline constexpr std::string_view engine_platform_key = "linux-x64";

} // namespace quorvane::setup
