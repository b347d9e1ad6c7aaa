/*
 * Both setup commands take the same path: default endpoints, then ensure_ffmpeg, then registering
 * FfmpegState with the two program paths. On failure, an "error" progress event is sent and the
 * same message is returned. On success, the page is answered with JSON null.
 */
#include "setup/setup_commands.hpp"

#include <memory>

#include "setup/engine_state.hpp"
#include "setup/setup_flow.hpp"
#include "setup/setup_progress.hpp"

namespace quorvane::setup {

runtime::Task<Result<void>> run_setup_flow(App& app, const SetupEndpoints& endpoints) {
  auto paths = co_await ensure_ffmpeg(app, endpoints);
  if (!paths) {
    // The page gets the failure both as a progress event and as the command's rejection, with the
    // same text.
    emit_setup_progress(app, {SetupProgress::Error{paths.error()}});
    co_return fail(paths.error());
  }
  // A state registered by an earlier run stays; the new one is dropped.
  (void)app.manage(std::make_shared<FfmpegState>(FfmpegState{paths->first, paths->second}));
  co_return Result<void>{};
}

namespace {

runtime::Task<Result<OrderedJson>> setup_command(App& app) {
  const SetupEndpoints endpoints = default_setup_endpoints();
  auto done = co_await run_setup_flow(app, endpoints);
  if (!done)
    co_return fail(done.error());
  // Success carries no data, so the page's call resolves to null.
  co_return OrderedJson(nullptr);
}

} // namespace

runtime::Task<Result<OrderedJson>> run_setup_command(App& app, const Invocation&) {
  // The call's arguments are not read; both commands behave the same.
  co_return co_await setup_command(app);
}

runtime::Task<Result<OrderedJson>> retry_setup_command(App& app, const Invocation&) {
  co_return co_await setup_command(app);
}

} // namespace quorvane::setup
