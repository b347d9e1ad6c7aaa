#pragma once
#include "shell/command.hpp"

namespace quorvane::media {

using shell::App;
using shell::Invocation;
using shell::OrderedJson;

runtime::Task<Result<OrderedJson>> probe_video_command(App& app, const Invocation& call);
/// Drops the probes of a bulk set (`set`, as `probe_video` was given it): those still waiting
/// do not run, and those running are ended.
runtime::Task<Result<OrderedJson>> drop_probes_command(App& app, const Invocation& call);
runtime::Task<Result<OrderedJson>> compress_video_command(App& app, const Invocation& call);
runtime::Task<Result<OrderedJson>> cancel_compression_command(App& app, const Invocation& call);

} // namespace quorvane::media
