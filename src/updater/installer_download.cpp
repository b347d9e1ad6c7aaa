/*
 * Fetches an update installer and starts it. download_update checks the address against the
 * release base and issues the request. It then creates a private folder under the user's temporary
 * folder as blocking work and streams the body into a file named from the address, emitting a
 * progress event per piece. Finally it opens the saved file through the system opener, also as
 * blocking work. The installer cap and the opener wait are read from the application's state once
 * per download, so changing them affects only later downloads.
 */
#include "updater/installer_download.hpp"

#include <functional>

#include "runtime/file_download.hpp"
#include "runtime/http_client.hpp"
#include "runtime/paths.hpp"
#include "runtime/text.hpp"
#include "runtime/user_temp.hpp"
#include "shell/services/system_opener.hpp"
#include "updater/update_address.hpp"

namespace quorvane::updater {

nlohmann::ordered_json serialize_download_progress(const DownloadProgress& progress) {
  nlohmann::ordered_json json;
  // The percent is sent as computed, so it stays 0 when the size is unknown and can exceed 100.
  json["percent"] = progress.percent;
  json["downloadedBytes"] = progress.downloaded_bytes;
  json["totalBytes"] = progress.total_bytes;
  return json;
}

std::string installer_file_name(std::string_view url) {
  const std::size_t slash = url.rfind('/');
  const std::string_view name = slash == std::string_view::npos ? url : url.substr(slash + 1);
  if (name.empty() || name == "." || name == ".." || name.find_first_of("\\:") != name.npos)
    return "Quorvane-update";
  return std::string(name);
}

std::shared_ptr<InstallerCap> installer_cap(shell::App& app) {
  return app.state_or_default<InstallerCap>();
}

Result<void> open_installer(const std::filesystem::path& path, std::chrono::milliseconds wait) {
  if (auto opened = shell::open_with_system(path.native(), wait); !opened)
    return fail("Failed to open installer: " + opened.error());
  return {};
}

runtime::Task<Result<std::string>> download_update(shell::App& app, std::string url,
                                                   std::string release_base) {
  // The address is checked before any request, so a refused address never reaches the server.
  if (auto allowed = check_update_address(url, release_base); !allowed)
    co_return fail(allowed.error());

  auto response = co_await runtime::http_get(url);
  if (!response)
    co_return fail("Download failed: " + response.error());
  if (!runtime::is_success_status(response->status()))
    co_return fail("Download failed: HTTP " + runtime::format_http_status(response->status()));
  // A missing Content-Length gives 0, which the progress callback treats as an unknown size.
  const std::uint64_t total = response->content_length().value_or(0);

  runtime::Runtime& rt = app.runtime();
  // Resolving and creating the folder touches the file system, so it runs through
  // run_blocking_flat and its Result comes back directly.
  auto made = co_await runtime::run_blocking_flat(rt, []() -> Result<std::filesystem::path> {
    auto base = runtime::user_temp_dir();
    if (!base)
      return fail(base.error());
    return runtime::private_folder(*base, "quorvane-updates");
  });
  if (!made)
    co_return fail(made.error());
  // The folder and name are fixed, so two downloads of the same address target the same path.
  const std::filesystem::path installer = *made / installer_file_name(url);

  // The cap is read here once, so a later change to the application's cap does not affect this
  // download.
  const runtime::FileDownload download{.target = installer,
                                       .cap = installer_cap(app)->get(),
                                       .partial = true,
                                       .task = "download the update",
                                       .create_error = "Failed to create file: ",
                                       .write_error = "Write error: ",
                                       .flush_error = "Flush error: "};
  // With total 200 and 50 bytes received the percent is 25.0. The emit result is discarded, so an
  // undelivered event does not stop the download.
  const std::function<void(std::uint64_t)> on_piece = [&](std::uint64_t downloaded) {
    const double percent =
        total > 0 ? static_cast<double>(downloaded) / static_cast<double>(total) * 100.0 : 0.0;
    (void)app.emit("download-update-progress",
                   serialize_download_progress({percent, downloaded, total}));
  };
  auto saved = co_await runtime::save_body(rt, *response, download, on_piece);
  if (!saved)
    co_return fail(saved.error());

  // The wait is captured by value now. The installer path is captured by reference, which holds
  // because the coroutine awaits the blocking call while installer is still in scope.
  auto open = [&installer, wait = shell::opener_wait(app)->get()] {
    return open_installer(installer, wait);
  };
  auto opened = co_await runtime::run_blocking_flat(rt, std::move(open));
  // The saved file is kept, and the failure reads like "Failed to open installer: …. The installer
  // is kept at " followed by its path.
  if (!opened)
    co_return fail(opened.error() + std::string(installer_kept_at) + runtime::path_text(installer));
  co_return runtime::path_text(installer);
}

} // namespace quorvane::updater
