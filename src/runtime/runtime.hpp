#pragma once
#include <boost/asio/async_result.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/dispatch.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <cstddef>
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
  /// How many jobs of the blocking pool run at once.
  std::size_t blocking_threads() const { return blocking_threads_; }

  /// Starts a coroutine on the worker pool; nobody waits for it.
  template <class F> void spawn(F&& make_task) {
    asio::co_spawn(workers_, std::forward<F>(make_task), asio::detached);
  }

  /// Stops accepting work and waits for the pools to drain.
  void shutdown();

private:
  std::size_t blocking_threads_;
  asio::thread_pool workers_;
  asio::thread_pool blocking_;
};

// g++ 12 may destroy a temporary inside a co_await expression twice. Pass coroutines named
// values (`auto job = [...]{...}; co_await run_blocking(rt, std::move(job));`), never a
// lambda or struct that owns memory written inline in the co_await.

/// Runs `fn` on the blocking pool and resumes the caller on its own executor. A throwing job
/// becomes the error text "the task panicked: " + what it threw, as a failed pool job.
///
/// The answer goes from the pool thread straight to the caller's executor. A coroutine
/// co_spawned on the pool would first post its completion back to the pool, behind every
/// job still queued there: with two hundred probes queued, no answer reached the page until
/// the last probe had started.
template <class F> auto run_blocking(Runtime& rt, F fn) -> Task<Result<std::invoke_result_t<F>>> {
  using T = std::invoke_result_t<F>;
  auto initiation = [&rt, fn = std::move(fn)](auto handler) mutable {
    asio::post(rt.blocking(), [fn = std::move(fn), handler = std::move(handler)]() mutable {
      Result<T> outcome = fail("the task panicked");
      try {
        if constexpr (std::is_void_v<T>) {
          fn();
          outcome = Result<void>{};
        } else {
          outcome = Result<T>(fn());
        }
      } catch (const std::exception& e) {
        outcome = fail(std::string("the task panicked: ") + e.what());
      } catch (...) {
      }
      auto executor = asio::get_associated_executor(handler);
      asio::dispatch(executor,
                     [handler = std::move(handler), outcome = std::move(outcome)]() mutable {
                       std::move(handler)(std::move(outcome));
                     });
    });
  };
  co_return co_await asio::async_initiate<decltype(asio::use_awaitable), void(Result<T>)>(
      std::move(initiation), asio::use_awaitable);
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
