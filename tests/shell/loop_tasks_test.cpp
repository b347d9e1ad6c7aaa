#include <gtest/gtest.h>

#include <glib.h>

#include <chrono>
#include <thread>
#include <vector>

#include "shell/gtk/loop_tasks.hpp"

namespace quorvane::shell {
namespace {

// Tasks handed over from other threads all run on the loop, each thread's in its order, and a
// burst of them runs as one batch rather than one dispatch each.
TEST(LoopTasks, RunsEveryTaskInOrderAndABurstAsOneBatch) {
  GMainContext* context = g_main_context_default();
  int batches = 0;
  LoopTasks tasks([&] { ++batches; });
  constexpr int threads = 8, each = 50;
  std::vector<std::vector<int>> seen(threads);
  std::vector<std::thread> pushers;
  for (int t = 0; t < threads; ++t)
    pushers.emplace_back([&, t] {
      for (int i = 0; i < each; ++i)
        tasks.push([&seen, t, i] { seen[t].push_back(i); });
    });
  for (auto& pusher : pushers)
    pusher.join();
  // Every task is queued before the loop turns once.
  while (g_main_context_iteration(context, FALSE))
    ;
  EXPECT_EQ(batches, 1);
  for (int t = 0; t < threads; ++t) {
    ASSERT_EQ(seen[t].size(), std::size_t(each));
    for (int i = 0; i < each; ++i)
      EXPECT_EQ(seen[t][i], i);
  }

  // A task pushed while a batch runs waits for the next one.
  bool later = false;
  tasks.push([&] {
    EXPECT_TRUE(tasks.running());
    tasks.push([&] { later = true; });
  });
  g_main_context_iteration(context, FALSE);
  EXPECT_FALSE(later);
  EXPECT_FALSE(tasks.running());
  while (g_main_context_iteration(context, FALSE))
    ;
  EXPECT_TRUE(later);
  EXPECT_EQ(batches, 3);
}

} // namespace
} // namespace quorvane::shell
