#pragma once
#include <cstddef>
#include <functional>
#include <mutex>
#include <vector>

namespace quorvane::shell {

/// Tasks handed to the GTK loop from any thread, run there in the order given. One idle source
/// at a time runs every task queued by the moment it fires, then `after_batch`: two hundred
/// answers arriving together cost the loop one dispatch, not two hundred, and input and
/// painting come in between the batches.
class LoopTasks {
public:
  explicit LoopTasks(std::function<void()> after_batch);
  ~LoopTasks();
  LoopTasks(const LoopTasks&) = delete;
  LoopTasks& operator=(const LoopTasks&) = delete;

  /// Any thread.
  void push(std::function<void()> task);

  /// On the loop thread: whether a batch is being run.
  bool running() const { return depth_ > 0; }

private:
  static int run_batch(void* self);

  std::function<void()> after_batch_;
  std::mutex mutex_;
  std::vector<std::function<void()>> queued_;
  unsigned source_ = 0;
  // A task may run a nested loop, which runs the next batch inside this one.
  std::size_t depth_ = 0;
};

} // namespace quorvane::shell
