/*
 * Adapts three updater operations to the shell's command form. Each command runs its operation
 * against release_base(). A failed Result is passed on through fail() with the same error;
 * otherwise the value becomes the command's JSON answer.
 */
#include "updater/updater_commands.hpp"

#include "shell/args.hpp"
#include "updater/installer_download.hpp"
#include "updater/native_download.hpp"
#include "updater/release_manifest.hpp"
#include "updater/update_check.hpp"

namespace quorvane::updater {

runtime::Task<Result<OrderedJson>> check_for_updates_command(App&, const Invocation&) {
  // The outcome of check_for_updates goes straight to serialize_update_info, so failures are
  // shaped there rather than through fail().
  co_return serialize_update_info(co_await check_for_updates(release_base()));
}

runtime::Task<Result<OrderedJson>> get_native_download_url_command(App&, const Invocation&) {
  auto url = co_await get_native_download_url(release_base());
  if (!url)
    co_return fail(url.error());
  co_return *url;
}

runtime::Task<Result<OrderedJson>> download_update_command(App& app, const Invocation& call) {
  // If the "url" argument can't be read, the command fails before download_update is called.
  auto url = shell::arg_string(call, "url");
  if (!url)
    co_return fail(url.error());
  auto path = co_await download_update(app, std::move(*url), release_base());
  if (!path)
    co_return fail(path.error());
  co_return *path;
}

} // namespace quorvane::updater
