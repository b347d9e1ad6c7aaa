/*
 * Makes one shared probe limit on first call, sized to the processor count and never below one.
 */
#include "media/probe_slots.hpp"

#include <algorithm>
#include <thread>

namespace quorvane::media {

runtime::JobLimit& probe_slots() {
  static runtime::JobLimit slots(std::max(1u, std::thread::hardware_concurrency()));
  return slots;
}

} // namespace quorvane::media
