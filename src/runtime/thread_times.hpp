#pragma once
#include <chrono>
#include <optional>
#include <vector>

namespace quorvane::runtime {

/// What one thread of a process has spent so far.
struct ThreadTimes {
  long id = 0;
  /// On a processor.
  std::chrono::nanoseconds running{0};
  /// Ready to run but waiting for a processor; nothing where the system does not tell. The
  /// wait under way is counted only once the thread runs again.
  std::optional<std::chrono::nanoseconds> queued;
  /// On a processor or waiting for one right now; false where the system does not tell.
  bool ready = false;
};

/// The live threads of process `pid` and of the processes it started, in no particular order;
/// empty once it is gone. Linux reads each thread's scheduler figures from /proc. Windows
/// tells only the processor time of the process itself, as one entry without `queued`.
std::vector<ThreadTimes> thread_times(int pid);

} // namespace quorvane::runtime
