#include "updater/updater_commands.hpp"

namespace quorvane::updater {

runtime::Task<Result<OrderedJson>> check_for_updates_command(App&, const Invocation&) {
  co_return fail("check_for_updates is not built yet");
}

runtime::Task<Result<OrderedJson>> get_native_download_url_command(App&, const Invocation&) {
  co_return fail("get_native_download_url is not built yet");
}

runtime::Task<Result<OrderedJson>> download_update_command(App&, const Invocation&) {
  co_return fail("download_update is not built yet");
}

} // namespace quorvane::updater
