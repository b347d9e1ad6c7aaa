#pragma once
#include <atomic>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace quorvane::testing {

/// Busy loops at normal priority pinned to one processor of this process, for as long as it
/// lives: what a program pinned there meets on a machine busy with `loops` runnable processes
/// per processor, while the test's other processors stay free.
class BusyProcessor {
public:
  explicit BusyProcessor(int loops = 8);
  ~BusyProcessor();
  BusyProcessor(const BusyProcessor&) = delete;
  BusyProcessor& operator=(const BusyProcessor&) = delete;

  int processor() const { return processor_; }

  /// A stand-in at `path` that runs `program` with its arguments on the busy processor. Each
  /// run first writes "<nice value> <last argument>" to a file of its own in `runs` (whole:
  /// written, then renamed).
  std::filesystem::path pinned(const std::filesystem::path& path, const std::string& program,
                               const std::filesystem::path& runs) const;

private:
  int processor_ = 0;
  std::atomic<bool> stop_{false};
  std::vector<std::thread> loops_;
};

/// What the stand-ins of BusyProcessor::pinned wrote: one "<nice> <last argument>" per run.
std::vector<std::string> pinned_runs(const std::filesystem::path& runs);

} // namespace quorvane::testing
