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
  /// Ready to run but waiting for a processor; nothing where the system does not tell.
  std::optional<std::chrono::nanoseconds> queued;
};

/// The live threads of process `pid`, in no particular order; empty once it is gone. Linux
/// reads each thread's scheduler figures from /proc. Windows tells only the processor time of
/// the whole process, as one entry without `queued`.
std::vector<ThreadTimes> thread_times(int pid);

} // namespace quorvane::runtime
