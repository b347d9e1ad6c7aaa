/*
 * Dispatches a named call from the table: it answers at once where the command has such a
 * function, or else spawns the command's task, which settles the responder with the task's result.
 */
#include "app/commands.hpp"

namespace quorvane::app {

namespace {

runtime::Task<void> run_command(App& app, Invocation call, TaskBody body) {
  Result<OrderedJson> answer = fail("the command did not run");
  try {
    answer = co_await body(app, call);
  } catch (const std::exception& e) {
    answer = fail(std::string("the command failed unexpectedly: ") + e.what());
  }
  if (answer)
    call.responder.resolve(*answer);
  else
    call.responder.reject(answer.error());
}

} // namespace

bool invoke_handler(App& app, Invocation& call) {
  const Command* found = nullptr;
  for (const Command& command : command_table())
    if (command.name == call.command)
      found = &command;
  if (!found)
    return false;
  if (found->at_once) {
    call.responder.resolve(found->at_once());
    return true;
  }
  // The call is moved into the task, so the caller's Invocation is emptied once true is returned.
  // app is captured by reference and must outlive the task.
  app.runtime().spawn([&app, call = std::move(call), body = found->task]() mutable {
    return run_command(app, std::move(call), body);
  });
  return true;
}

} // namespace quorvane::app
