#pragma once
#include <string_view>

namespace quorvane::updater {

/// True when version `a` is lower than `b`. Each is split at every "."; only pieces that read
/// as unsigned 64-bit decimals (an optional leading "+", digits only) count, and the first
/// three of them are major, minor and patch, a missing one being 0.
bool version_less_than(std::string_view a, std::string_view b);

} // namespace quorvane::updater
