#include <gtest/gtest.h>

#include <boost/asio/detached.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>

#include <atomic>
#include <chrono>
#include <future>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "runtime/job_limit.hpp"
#include "runtime/runtime.hpp"

namespace quorvane::runtime {
namespace {

using namespace std::chrono_literals;

/// Starts `task` on the worker pool; the future holds what it answers.
template <class T> std::future<T> start(Runtime& rt, Task<T> task) {
  auto promise = std::make_shared<std::promise<T>>();
  auto answer = promise->get_future();
  asio::co_spawn(rt.workers(), std::move(task), [promise](std::exception_ptr error, T value) {
    if (error)
      promise->set_exception(error);
    else
      promise->set_value(std::move(value));
  });
  return answer;
}

TEST(RunBlocking, AnswersTheJobsValueOrWhatItThrew) {
  Runtime rt;
  auto value = [&rt]() -> Task<Result<int>> {
    auto job = [] { return 42; };
    co_return co_await run_blocking(rt, std::move(job));
  };
  auto thrown = [&rt]() -> Task<Result<int>> {
    auto job = []() -> int { throw std::runtime_error("boom"); };
    co_return co_await run_blocking(rt, std::move(job));
  };
  auto nothing = [&rt]() -> Task<Result<void>> {
    auto job = [] {};
    co_return co_await run_blocking(rt, std::move(job));
  };
  EXPECT_EQ(start(rt, value()).get(), Result<int>(42));
  auto failed = start(rt, thrown()).get();
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error(), "the task panicked: boom");
  EXPECT_TRUE(start(rt, nothing()).get());
}

// A finished job answers while the pool is full and others wait for a thread: its answer
// does not queue behind them.
TEST(RunBlocking, AnAnswerDoesNotWaitForTheJobsStillQueued) {
  Runtime rt;
  std::promise<void> go, release;
  std::shared_future<void> going = go.get_future().share(), held = release.get_future().share();
  std::promise<void> quick_running;
  std::atomic<std::size_t> slow_running = 0;
  auto quick = [&]() -> Task<Result<int>> {
    auto job = [&quick_running, going] {
      quick_running.set_value();
      going.wait();
      return 1;
    };
    co_return co_await run_blocking(rt, std::move(job));
  };
  auto slow = [&]() -> Task<Result<int>> {
    auto job = [&slow_running, held] {
      ++slow_running;
      held.wait();
      return 2;
    };
    co_return co_await run_blocking(rt, std::move(job));
  };
  auto first = start(rt, quick());
  quick_running.get_future().wait();
  // Every other thread busy, and more jobs waiting in the queue.
  std::vector<std::future<Result<int>>> others;
  for (std::size_t i = 0; i < rt.blocking_threads() + 20; ++i)
    others.push_back(start(rt, slow()));
  for (int i = 0; i < 6000 && slow_running < rt.blocking_threads() - 1; ++i)
    std::this_thread::sleep_for(10ms);
  ASSERT_EQ(slow_running, rt.blocking_threads() - 1);
  go.set_value();
  const bool answered = first.wait_for(60s) == std::future_status::ready;
  release.set_value();
  EXPECT_TRUE(answered) << "the answer waited for the queued jobs";
  if (answered) {
    EXPECT_EQ(first.get(), Result<int>(1));
  }
  for (auto& other : others)
    EXPECT_EQ(other.get(), Result<int>(2));
}

// Slots are held by at most the limit at once, each waiter gets one in turn, and a slot comes
// back when its holder ends, also one that failed.
TEST(JobLimit, AtMostTheLimitHoldASlot) {
  Runtime rt;
  JobLimit limit(3);
  std::atomic<int> holding = 0, most = 0;
  auto job = [&](int n) -> Task<int> {
    auto slot = co_await limit.acquire();
    const int now = ++holding;
    for (int seen = most; now > seen && !most.compare_exchange_weak(seen, now);)
      ;
    co_await sleep_for_ms(20);
    --holding;
    if (n % 4 == 0)
      throw std::runtime_error("a failed holder");
    co_return n;
  };
  std::vector<std::future<int>> done;
  for (int n = 1; n <= 40; ++n)
    done.push_back(start(rt, job(n)));
  int finished = 0, failed = 0;
  for (auto& one : done) {
    if (one.wait_for(60s) != std::future_status::ready)
      break;
    try {
      one.get();
      ++finished;
    } catch (const std::runtime_error&) {
      ++failed;
    }
  }
  EXPECT_EQ(finished + failed, 40) << "a waiter never got its slot";
  EXPECT_EQ(failed, 10);
  EXPECT_EQ(most, 3);
}

// The files of a bulk set wait behind a single file asked for later, and behind the second
// rank, which waits behind the first; a set the user has left gives up its place in line,
// also for its probes that arrive after it was dropped, and its holders can tell.
TEST(JobLimit, RanksGoFirstAndBatchesCanBeDropped) {
  asio::io_context context;
  // Keeps poll from stopping the context once it has run out of handlers.
  auto busy = asio::make_work_guard(context);
  JobLimit limit(1);
  std::vector<std::string> order;
  std::optional<JobLimit::Slot> held;
  auto hold = [&]() -> Task<void> { held.emplace(co_await limit.acquire()); };
  auto ranked = [&](const std::string name, JobLimit::Rank rank) -> Task<void> {
    auto slot = co_await limit.acquire(rank);
    order.push_back(name);
  };
  auto batched = [&](const std::string name, const std::string batch) -> Task<void> {
    auto slot = co_await limit.acquire_in(batch);
    order.push_back(slot ? name : name + " dropped");
  };
  auto spawn = [&](Task<void> task) {
    asio::co_spawn(context, std::move(task), asio::detached);
    context.poll();
  };
  spawn(hold());
  ASSERT_TRUE(held);
  for (const char* name : {"left 1", "left 2", "left 3"})
    spawn(batched(name, "left"));
  spawn(batched("kept 1", "kept"));
  spawn(ranked("second", JobLimit::Rank::second));
  spawn(batched("single", ""));
  spawn(ranked("first", JobLimit::Rank::first));
  spawn(batched("kept 2", "kept"));
  EXPECT_TRUE(order.empty());

  limit.drop("left");
  context.poll();
  EXPECT_TRUE(limit.dropped("left"));
  EXPECT_FALSE(limit.dropped("kept"));
  EXPECT_FALSE(limit.dropped(""));
  spawn(batched("left late", "left"));
  held.reset();
  context.poll();
  EXPECT_EQ(order, (std::vector<std::string>{"left 1 dropped", "left 2 dropped", "left 3 dropped",
                                             "left late dropped", "single", "first", "second",
                                             "kept 1", "kept 2"}));
}

} // namespace
} // namespace quorvane::runtime
