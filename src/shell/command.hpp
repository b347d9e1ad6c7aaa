#pragma once
#include <string_view>

#include "runtime/result.hpp"
#include "runtime/runtime.hpp"
#include "shell/app.hpp"
#include "shell/invocation.hpp"

namespace quorvane::shell {

/// A command body run as a task: it reads its arguments from the call in table order and
/// answers JSON or an error text.
using TaskBody = runtime::Task<Result<OrderedJson>> (*)(App&, const Invocation&);
/// A command answered at once on the thread that delivered the call.
using AtOnceBody = OrderedJson (*)();

struct Command {
  std::string_view name;
  AtOnceBody at_once = nullptr;
  TaskBody task = nullptr;
};

} // namespace quorvane::shell
