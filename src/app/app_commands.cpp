/*
 * Handlers for the app-level commands. Two answer at once with facts about the build and host
 * architectures. Two run as tasks: one hands start-up from the splash window to the main window,
 * and one proposes an output path from the call's string arguments.
 */
#include "app/app_commands.hpp"

#include "app/arch.hpp"
#include "app/output_path.hpp"
#include "app/splash_phase.hpp"
#include "shell/args.hpp"

namespace quorvane::app {

OrderedJson get_arch_command() {
  return runtime::build_arch;
}

OrderedJson check_arch_mismatch_command() {
  return serialize_arch_info(arch_info());
}

Result<void> close_splashscreen(App& app) {
  // Before the close, so that the splash's going is not taken for the user's giving up.
  if (auto phase = app.state<SplashPhase>())
    phase->handed_over.store(true);
  // Each step is skipped when its window is absent. The first failing close or show ends the call
  // with its error, so main is not shown if the splash could not close.
  if (app.has_window("splashscreen"))
    if (auto closed = app.close_window("splashscreen"); !closed)
      return fail(closed.error());
  if (app.has_window("main"))
    if (auto shown = app.show_window("main"); !shown)
      return fail(shown.error());
  return {};
}

runtime::Task<Result<OrderedJson>> close_splashscreen_command(App& app, const Invocation&) {
  if (auto done = close_splashscreen(app); !done)
    co_return fail(done.error());
  // A finished hand-over answers with JSON null.
  co_return nullptr;
}

runtime::Task<Result<OrderedJson>> get_output_path_command(App&, const Invocation& call) {
  auto input = shell::arg_path(call, "inputPath");
  if (!input)
    co_return fail(input.error());
  auto suffix = shell::arg_string(call, "suffix");
  if (!suffix)
    co_return fail(suffix.error());
  auto path = output_path_for(*input, *suffix);
  if (!path)
    co_return fail(path.error());
  co_return *path;
}

} // namespace quorvane::app
