#pragma once
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <future>
#include <optional>

#include "runtime/runtime.hpp"
#include "shell/app.hpp"

namespace quorvane::testing {

/// Runs a coroutine to its end on a private io_context and answers its value.
template <class T> T run_task(runtime::Task<T> task) {
  boost::asio::io_context context;
  std::optional<T> result;
  std::exception_ptr failure;
  boost::asio::co_spawn(context, std::move(task), [&](std::exception_ptr e, T value) {
    failure = e;
    if (!e)
      result = std::move(value);
  });
  context.run();
  if (failure)
    std::rethrow_exception(failure);
  return std::move(*result);
}

/// Runs a coroutine on the application's worker pool and waits for its value. Past `limit` the
/// test process ends: the task may still use what the caller holds, so returning is unsafe.
template <class T>
T run_task(shell::App& app, runtime::Task<T> task,
           std::optional<std::chrono::seconds> limit = std::nullopt) {
  std::promise<T> promise;
  auto answer = promise.get_future();
  runtime::asio::co_spawn(app.runtime().workers(), std::move(task),
                          [&promise](std::exception_ptr error, T value) {
                            if (error)
                              promise.set_exception(error);
                            else
                              promise.set_value(std::move(value));
                          });
  if (limit && answer.wait_for(*limit) != std::future_status::ready) {
    std::fprintf(stderr, "the task did not end within %lld s\n",
                 static_cast<long long>(limit->count()));
    std::abort();
  }
  return answer.get();
}

} // namespace quorvane::testing
