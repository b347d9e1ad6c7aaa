#pragma once
#include <memory>

#include "runtime/result.hpp"
#include "setup/engine_state.hpp"
#include "shell/app.hpp"
#include "shell/invocation.hpp"

namespace quorvane::media {

/// The engine state a media command takes as its `ffmpeg` argument, or why the command cannot
/// run: provisioning has not succeeded yet, or the engine's programs have gone since.
Result<std::shared_ptr<setup::FfmpegState>> engine_arg(shell::App& app,
                                                       const shell::Invocation& call);

} // namespace quorvane::media
