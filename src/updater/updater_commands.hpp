/*
 * Declares the updater's shell commands. Each is a coroutine task that takes the App and the
 * call's Invocation and yields a Result holding JSON.
 */
#pragma once
#include "shell/command.hpp"

namespace quorvane::updater {

using shell::App;
using shell::Invocation;
using shell::OrderedJson;

runtime::Task<Result<OrderedJson>> check_for_updates_command(App& app, const Invocation& call);
runtime::Task<Result<OrderedJson>> get_native_download_url_command(App& app,
                                                                   const Invocation& call);
runtime::Task<Result<OrderedJson>> download_update_command(App& app, const Invocation& call);

} // namespace quorvane::updater
