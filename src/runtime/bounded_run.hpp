#pragma once
#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "runtime/process.hpp"
#include "runtime/runtime.hpp"

namespace quorvane::runtime {

/// What ends a child run before the child ends by itself.
struct RunBound {
  /// A child that has spent this long on a processor, or this long blocked (neither running
  /// nor waiting for a processor: a read that never comes, a stopped process), is ended and
  /// counts as timed out. Time it waits for a processor on a busy machine does not count.
  std::chrono::milliseconds limit{std::chrono::minutes(1)};
  /// The wall-clock bound of the whole run, far above `limit` (and never below it): it ends a
  /// child whose waiting the system cannot tell from being blocked.
  std::chrono::milliseconds outer{std::chrono::minutes(10)};
  /// Asked while the run lasts; once it answers true the run is ended and counts as stopped.
  std::function<bool()> stop = nullptr;
};

struct BoundedRun {
  enum class Ending { exited, timed_out, stopped };
  Ending ending = Ending::exited;
  std::uint32_t exit_code = 0;       ///< when exited
  std::chrono::milliseconds over{0}; ///< when timed out: the bound it went past
  int signal = 0;                    ///< the signal that ended it, when exited; or 0
  std::string out;                   ///< all of standard output, when it was piped
  std::string err;                   ///< the end of standard error (its last 64 KiB), when piped
};

/// Runs a child with the streams of `options`, reading the piped ones, and waits for it
/// without holding a thread; the child is killed as `bound` says. Answers only once the child
/// has ended, and does not wait for what the child left running that still holds its pipes.
Task<std::expected<BoundedRun, RunError>> run_bounded(const std::filesystem::path& program,
                                                      const std::vector<std::string>& args,
                                                      const SpawnOptions& options, RunBound bound);

/// As run_bounded, on a context of its own: blocks the calling thread until the child has ended.
std::expected<BoundedRun, RunError> run_bounded_blocking(const std::filesystem::path& program,
                                                         const std::vector<std::string>& args,
                                                         const SpawnOptions& options,
                                                         RunBound bound);

} // namespace quorvane::runtime
