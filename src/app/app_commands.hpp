#pragma once
#include "app/commands.hpp"

namespace quorvane::app {

OrderedJson get_arch_command();
OrderedJson check_arch_mismatch_command();
runtime::Task<Result<OrderedJson>> close_splashscreen_command(App& app, const Invocation& call);
runtime::Task<Result<OrderedJson>> get_output_path_command(App& app, const Invocation& call);

/// Closes the splash window and shows the main window; a missing window is skipped.
Result<void> close_splashscreen(App& app);

} // namespace quorvane::app
