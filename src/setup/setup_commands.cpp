#include "setup/setup_commands.hpp"

namespace quorvane::setup {

runtime::Task<Result<OrderedJson>> run_setup_command(App&, const Invocation&) {
  co_return fail("run_setup is not built yet");
}

runtime::Task<Result<OrderedJson>> retry_setup_command(App&, const Invocation&) {
  co_return fail("retry_setup is not built yet");
}

} // namespace quorvane::setup
