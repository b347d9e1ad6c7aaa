#pragma once

#include <chrono>

namespace quorvane::runtime {

/// How long a request may go without a byte from the server before it gives up: 30 s. The
/// tests' own targets link a build of it that QUORVANE_STALL_LIMIT_MS shortens.
std::chrono::milliseconds network_stall_limit();

} // namespace quorvane::runtime
