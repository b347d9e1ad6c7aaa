/*
 * Splits a child's elapsed time into running, waiting for a processor and blocked, from per-thread
 * readings. ChildClock keeps the last reading and its steady-clock instant; each look reads again,
 * passes both readings and the time between them to span_between, then keeps the new reading as
 * the base for the next look.
 */
#include "runtime/child_clock.hpp"

#include <algorithm>

namespace quorvane::runtime {

using std::chrono::nanoseconds;

namespace {

nanoseconds at_least_zero(nanoseconds span) {
  return std::max(span, nanoseconds{0});
}

} // namespace

nanoseconds ChildSpan::blocked() const {
  // Example: wall 1000 ms, running 300 ms and queued 200 ms leave 500 ms blocked; any ready thread
  // makes it 0.
  return ready ? nanoseconds{0} : at_least_zero(wall - running - queued);
}

nanoseconds ChildSpan::unqueued() const {
  // A thread waiting right now has its wait counted only later: only what ran counts then.
  return ready ? std::min(wall, running) : at_least_zero(wall - queued);
}

ChildSpan span_between(const std::vector<ThreadTimes>& before,
                       const std::vector<ThreadTimes>& after, nanoseconds wall) {
  ChildSpan span{.wall = at_least_zero(wall)};
  bool queue_told = true;
  for (const ThreadTimes& now : after) {
    span.ready = span.ready || now.ready;
    const auto earlier = std::ranges::find(before, now.id, &ThreadTimes::id);
    const bool seen = earlier != before.end();
    span.running += at_least_zero(now.running - (seen ? earlier->running : nanoseconds{0}));
    // One thread with no wait figure, now or at its earlier reading, spoils the whole queued sum,
    // so below it becomes the wall time not run.
    if (!now.queued || (seen && !earlier->queued)) {
      queue_told = false;
      continue;
    }
    span.queued += at_least_zero(*now.queued - (seen ? *earlier->queued : nanoseconds{0}));
  }
  if (!queue_told)
    span.queued = at_least_zero(span.wall - span.running);
  return span;
}

ChildClock::ChildClock(int pid)
    : pid_(pid), at_(std::chrono::steady_clock::now()), threads_(thread_times(pid)) {}

ChildSpan ChildClock::look() {
  const auto now = std::chrono::steady_clock::now();
  std::vector<ThreadTimes> threads = thread_times(pid_);
  const ChildSpan span = span_between(threads_, threads, now - at_);
  at_ = now;
  threads_ = std::move(threads);
  return span;
}

} // namespace quorvane::runtime
