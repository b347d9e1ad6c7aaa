// An editor queue lets one request at a time in, first come first served, and never holds
// a thread while a request waits.
#include <gtest/gtest.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/thread_pool.hpp>

#include <atomic>
#include <vector>

#include "media/editor_queue.hpp"
#include "runtime/runtime.hpp"

namespace quorvane::media {
namespace {

namespace asio = boost::asio;

TEST(EditorQueue, TurnsGoInArrivalOrderOneAtATime) {
  asio::io_context context;
  auto queue = std::make_shared<EditorQueue>(context.get_executor());
  std::vector<int> entered;
  int inside = 0;
  int most_inside = 0;
  constexpr int requests = 8;
  // On one thread the requests reach the queue in the order they were started.
  for (int i = 0; i < requests; ++i) {
    asio::co_spawn(
        context,
        [&, i]() -> runtime::Task<void> {
          auto turn = co_await queue->wait_turn();
          entered.push_back(i);
          most_inside = std::max(most_inside, ++inside);
          // Later requests, timers and all, get every chance to slip in here.
          co_await runtime::sleep_for_ms(requests - i);
          --inside;
        },
        asio::detached);
  }
  context.run();
  EXPECT_EQ(entered, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7}));
  EXPECT_EQ(most_inside, 1);
}

TEST(EditorQueue, ExclusiveAcrossThreadsAndFreedWhenATurnEnds) {
  asio::thread_pool pool(4);
  auto queue = std::make_shared<EditorQueue>(pool.get_executor());
  std::atomic<int> inside{0};
  std::atomic<int> overlaps{0};
  std::atomic<int> done{0};
  constexpr int requests = 64;
  for (int i = 0; i < requests; ++i) {
    asio::co_spawn(
        pool,
        [&]() -> runtime::Task<void> {
          {
            auto turn = co_await queue->wait_turn();
            if (inside.fetch_add(1) != 0)
              overlaps.fetch_add(1);
            co_await runtime::sleep_for_ms(1);
            inside.fetch_sub(1);
          }
          done.fetch_add(1);
        },
        asio::detached);
  }
  pool.join();
  EXPECT_EQ(done.load(), requests);
  EXPECT_EQ(overlaps.load(), 0);
}

} // namespace
} // namespace quorvane::media
