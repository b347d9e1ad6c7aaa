/*
 * Declarations of the editor's media commands. Each is a coroutine that takes the app and a
 * command invocation and yields either an ordered JSON result or a failure.
 */
#pragma once
#include "shell/command.hpp"

namespace quorvane::media {

using shell::App;
using shell::Invocation;
using shell::OrderedJson;

runtime::Task<Result<OrderedJson>> detect_crop_command(App& app, const Invocation& call);
runtime::Task<Result<OrderedJson>> extract_frame_at_command(App& app, const Invocation& call);
runtime::Task<Result<OrderedJson>> extract_thumbnails_command(App& app, const Invocation& call);
runtime::Task<Result<OrderedJson>> cleanup_editor_temp_command(App& app, const Invocation& call);

} // namespace quorvane::media
