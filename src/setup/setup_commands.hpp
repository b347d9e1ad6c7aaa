/*
 * Declares the two page commands that provision the engine; each answers with JSON null or an
 * error message.
 */
#pragma once
#include "shell/command.hpp"

namespace quorvane::setup {

using shell::App;
using shell::Invocation;
using shell::OrderedJson;

runtime::Task<Result<OrderedJson>> run_setup_command(App& app, const Invocation& call);
runtime::Task<Result<OrderedJson>> retry_setup_command(App& app, const Invocation& call);

} // namespace quorvane::setup
