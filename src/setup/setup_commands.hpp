#pragma once
#include "app/commands.hpp"

namespace quorvane::setup {

using app::App;
using app::Invocation;
using app::OrderedJson;

runtime::Task<Result<OrderedJson>> run_setup_command(App& app, const Invocation& call);
runtime::Task<Result<OrderedJson>> retry_setup_command(App& app, const Invocation& call);

} // namespace quorvane::setup
