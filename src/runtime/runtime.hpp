#pragma once
#include <boost/asio/awaitable.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <exception>
#include <string>
#include <type_traits>
#include <utility>

#include "runtime/result.hpp"

namespace quorvane::runtime {

namespace asio = boost::asio;
template <class T> using Task = asio::awaitable<T>;

/// The asynchronous runtime: a worker pool (one thread per processor) for command tasks and a
/// larger blocking pool for file work and synchronous child processes.
class Runtime {
public:
  Runtime();
  ~Runtime();
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;

  asio::thread_pool::executor_type workers() { return workers_.get_executor(); }
  asio::thread_pool::executor_type blocking() { return blocking_.get_executor(); }

  /// Starts a coroutine on the worker pool; nobody waits for it.
  template <class F> void spawn(F&& make_task) {
    asio::co_spawn(workers_, std::forward<F>(make_task), asio::detached);
  }

  /// Stops accepting work and waits for the pools to drain.
  void shutdown();

private:
  asio::thread_pool workers_;
  asio::thread_pool blocking_;
};

// g++ 12 may destroy a temporary inside a co_await expression twice. Pass coroutines named
// values (`auto job = [...]{...}; co_await run_blocking(rt, std::move(job));`), never a
// lambda or struct that owns memory written inline in the co_await.

/// Runs `fn` on the blocking pool and resumes the caller on its own executor. A throwing job
/// becomes the error text "<prefix>" + what it threw, as a failed pool job.
template <class F> auto run_blocking(Runtime& rt, F fn) -> Task<Result<std::invoke_result_t<F>>> {
  using T = std::invoke_result_t<F>;
  try {
    if constexpr (std::is_void_v<T>) {
      auto job = [fn = std::move(fn)]() mutable -> Task<void> {
        fn();
        co_return;
      };
      co_await asio::co_spawn(rt.blocking(), std::move(job), asio::use_awaitable);
      co_return Result<void>{};
    } else {
      auto job = [fn = std::move(fn)]() mutable -> Task<T> { co_return fn(); };
      T value = co_await asio::co_spawn(rt.blocking(), std::move(job), asio::use_awaitable);
      co_return Result<T>(std::move(value));
    }
  } catch (const std::exception& e) {
    co_return fail(std::string("the task panicked: ") + e.what());
  } catch (...) {
    co_return fail("the task panicked");
  }
}

/// run_blocking for a job that answers a Result: a failed pool job fails that Result, with the
/// same text, so the caller sees one Result.
template <class F> auto run_blocking_flat(Runtime& rt, F fn) -> Task<std::invoke_result_t<F>> {
  auto outcome = co_await run_blocking(rt, std::move(fn));
  if (!outcome)
    co_return fail(outcome.error());
  co_return std::move(*outcome);
}

/// Waits for `ms` milliseconds without blocking a thread.
Task<void> sleep_for_ms(int ms);

} // namespace quorvane::runtime
