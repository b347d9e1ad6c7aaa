#pragma once
#include "runtime/result.hpp"
#include "runtime/runtime.hpp"
#include "setup/provision.hpp"
#include "shell/app.hpp"

namespace quorvane::setup {

/// The body of `run_setup` and `retry_setup`: provisions the engine, registers `FfmpegState`
/// on success (keeping one registered earlier) and emits the "error" event on failure.
runtime::Task<Result<void>> run_setup_flow(shell::App& app, const SetupEndpoints& endpoints);

} // namespace quorvane::setup
