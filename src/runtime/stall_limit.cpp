#include "runtime/stall_limit.hpp"

#ifdef QUORVANE_TEST_HOOKS
#include <charconv>
#include <cstdlib>
#include <string_view>
#endif

namespace quorvane::runtime {

std::chrono::milliseconds network_stall_limit() {
#ifdef QUORVANE_TEST_HOOKS
  // Only the tests' build of this file reads it, to see a stalled server give up in seconds.
  if (const char* value = std::getenv("QUORVANE_STALL_LIMIT_MS")) {
    const std::string_view text(value);
    long ms = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), ms);
    if (ec == std::errc{} && end == text.data() + text.size() && ms > 0)
      return std::chrono::milliseconds(ms);
  }
#endif
  return std::chrono::milliseconds(30'000);
}

} // namespace quorvane::runtime
