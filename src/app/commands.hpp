#pragma once
#include <span>
#include <string_view>

#include "runtime/result.hpp"
#include "runtime/runtime.hpp"
#include "shell/app.hpp"
#include "shell/invocation.hpp"

namespace quorvane::app {

using shell::App;
using shell::Invocation;
using shell::OrderedJson;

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

/// The program's native commands, fixed at build time.
std::span<const Command> command_table();

/// The shell's single handler for the program's own commands: false for a name that is not
/// in the table (the shell then answers that the command was not found).
bool invoke_handler(App& app, Invocation& call);

} // namespace quorvane::app
