/*
 * Gets the command's ffmpeg argument as engine state, and fails with setup's reason when that
 * state reports its engine missing.
 */
#include "media/engine_arg.hpp"

#include "shell/args.hpp"

namespace quorvane::media {

Result<std::shared_ptr<setup::FfmpegState>> engine_arg(shell::App& app,
                                                       const shell::Invocation& call) {
  auto engine = shell::arg_state<setup::FfmpegState>(app, call, "ffmpeg");
  if (!engine)
    return engine;
  if (auto missing = setup::engine_missing(**engine))
    return fail(std::move(*missing));
  return engine;
}

} // namespace quorvane::media
