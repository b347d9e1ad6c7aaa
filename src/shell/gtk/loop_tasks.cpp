/*
 * Queues tasks under a mutex from any thread and keeps at most one GLib idle source pending;
 * run_batch takes the whole queue, runs it on the loop thread, then calls the after-batch hook.
 */
#include "shell/gtk/loop_tasks.hpp"

#include <glib.h>

#include <utility>

namespace quorvane::shell {

LoopTasks::LoopTasks(std::function<void()> after_batch) : after_batch_(std::move(after_batch)) {}

LoopTasks::~LoopTasks() {
  std::lock_guard lock(mutex_);
  if (source_ != 0)
    g_source_remove(source_);
}

void LoopTasks::push(std::function<void()> task) {
  std::lock_guard lock(mutex_);
  queued_.push_back(std::move(task));
  if (source_ == 0)
    source_ = g_idle_add_full(G_PRIORITY_DEFAULT, &LoopTasks::run_batch, this, nullptr);
}

int LoopTasks::run_batch(void* data) {
  auto* self = static_cast<LoopTasks*>(data);
  std::vector<std::function<void()>> batch;
  {
    std::lock_guard lock(self->mutex_);
    batch.swap(self->queued_);
    // Cleared before the tasks run, so a push made by a running task schedules a fresh source
    // instead of waiting on this one.
    self->source_ = 0;
  }
  ++self->depth_;
  for (auto& task : batch)
    task();
  --self->depth_;
  self->after_batch_();
  return G_SOURCE_REMOVE;
}

} // namespace quorvane::shell
