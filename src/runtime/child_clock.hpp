#pragma once
#include <chrono>
#include <vector>

#include "runtime/thread_times.hpp"

namespace quorvane::runtime {

/// Where a child's time went between two looks, summed over its threads and those of the
/// processes it started: a limit measured in it tells a child that is stuck from one that
/// waits for a processor on a busy machine.
struct ChildSpan {
  std::chrono::nanoseconds wall{0};
  std::chrono::nanoseconds running{0};
  /// Waiting for a processor. Where the system does not tell, all of the wall time the child
  /// did not run counts here, so that a busy machine never makes a child look stuck.
  std::chrono::nanoseconds queued{0};
  /// Some thread was running or waiting for a processor at the look, so the span's end is no
  /// blocked time even where its waiting is not counted yet.
  bool ready = false;

  /// The wall time in which no thread ran or waited to run: the child waited on something
  /// else (a read that does not come, a signal that stopped it).
  std::chrono::nanoseconds blocked() const;
  /// The wall time less what the child waited for a processor: its running and its blocked
  /// time, at most the wall time.
  std::chrono::nanoseconds unqueued() const;
};

/// The span between two readings of a child's threads `wall` apart. A thread seen only in
/// `after` started meanwhile; one seen only in `before` ended, and its last moments are lost.
ChildSpan span_between(const std::vector<ThreadTimes>& before,
                       const std::vector<ThreadTimes>& after, std::chrono::nanoseconds wall);

/// Reads a running child's threads; each look answers the span since the one before (or since
/// the clock was made). Only for a child that has not been waited for: after that, its id may
/// name another process.
class ChildClock {
public:
  explicit ChildClock(int pid);
  ChildSpan look();

private:
  int pid_;
  std::chrono::steady_clock::time_point at_;
  std::vector<ThreadTimes> threads_;
};

} // namespace quorvane::runtime
