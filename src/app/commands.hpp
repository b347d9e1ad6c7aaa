#pragma once
#include <span>

#include "shell/command.hpp"

namespace quorvane::app {

using shell::App;
using shell::AtOnceBody;
using shell::Command;
using shell::Invocation;
using shell::OrderedJson;
using shell::TaskBody;

/// The program's native commands, fixed at build time.
std::span<const Command> command_table();

/// The shell's single handler for the program's own commands: false for a name that is not
/// in the table (the shell then answers that the command was not found).
bool invoke_handler(App& app, Invocation& call);

} // namespace quorvane::app
