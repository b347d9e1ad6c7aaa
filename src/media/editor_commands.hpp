#pragma once
#include "app/commands.hpp"

namespace quorvane::media {

using app::App;
using app::Invocation;
using app::OrderedJson;

runtime::Task<Result<OrderedJson>> detect_crop_command(App& app, const Invocation& call);
runtime::Task<Result<OrderedJson>> extract_frame_at_command(App& app, const Invocation& call);
runtime::Task<Result<OrderedJson>> extract_thumbnails_command(App& app, const Invocation& call);
runtime::Task<Result<OrderedJson>> cleanup_editor_temp_command(App& app, const Invocation& call);

} // namespace quorvane::media
