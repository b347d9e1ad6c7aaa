/*
 * Sizes and owns the worker and blocking thread pools, and offers a sleep on a timer bound to the
 * waiting coroutine's executor.
 */
#include "runtime/runtime.hpp"

#include <boost/asio/steady_timer.hpp>

#include <algorithm>
#include <chrono>
#include <thread>

namespace quorvane::runtime {

namespace {
std::size_t worker_count() {
  // hardware_concurrency may report 0, so there is always at least one worker.
  return std::max(1u, std::thread::hardware_concurrency());
}
// Blocking work waits on disks and child processes, not on the processor.
std::size_t blocking_count() {
  // For example, 8 processors give 32 blocking threads, and 2 processors give the floor of 16.
  return std::max<std::size_t>(16, worker_count() * 4);
}
} // namespace

// blocking_threads_ is declared before blocking_, so it is already set when that pool is built
// from it.
Runtime::Runtime()
    : blocking_threads_(blocking_count()), workers_(worker_count()), blocking_(blocking_threads_) {}

Runtime::~Runtime() {
  shutdown();
}

void Runtime::shutdown() {
  workers_.stop();
  blocking_.stop();
  workers_.join();
  blocking_.join();
}

Task<void> sleep_for_ms(int ms) {
  asio::steady_timer timer(co_await asio::this_coro::executor, std::chrono::milliseconds(ms));
  co_await timer.async_wait(asio::use_awaitable);
}

} // namespace quorvane::runtime
