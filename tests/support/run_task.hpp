#pragma once
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>

#include <exception>
#include <optional>

#include "runtime/runtime.hpp"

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

} // namespace quorvane::testing
