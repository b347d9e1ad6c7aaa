#include "updater/installer_download.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <system_error>

#include "runtime/files.hpp"
#include "runtime/http_client.hpp"
#include "runtime/paths.hpp"
#include "runtime/process.hpp"
#include "runtime/text.hpp"
#include "runtime/user_temp.hpp"
#include "updater/update_address.hpp"

namespace quorvane::updater {

namespace {

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

Result<void> write_all(std::FILE* file, const std::string& data) {
  errno = 0;
  if (std::fwrite(data.data(), 1, data.size(), file) != data.size())
    return fail("Write error: " + (errno ? runtime::system_message(errno)
                                         : std::string("failed to write whole buffer")));
  return {};
}

} // namespace

nlohmann::ordered_json serialize_download_progress(const DownloadProgress& progress) {
  nlohmann::ordered_json json;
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

InstallerLaunch installer_launch(LaunchPlatform platform, const std::string& path) {
  if (platform == LaunchPlatform::windows)
    // The empty title keeps `start` from taking a quoted path for the window title.
    return {"cmd", {"/C", "start", "", path}};
  return {"xdg-open", {path}};
}

Result<void> open_installer(const std::filesystem::path& path) {
  const InstallerLaunch launch = installer_launch(launch_platform, path.native());
  const auto program = runtime::find_program(launch.program);
  if (!program)
    return fail("Failed to open installer: " + runtime::system_message(ENOENT));
  if (auto started = runtime::spawn_detached(*program, launch.args); !started)
    return fail("Failed to open installer: " + started.error());
  return {};
}

runtime::Task<Result<std::string>> download_update(shell::App& app, std::string url,
                                                   std::string release_base) {
  if (auto allowed = check_update_address(url, release_base); !allowed)
    co_return fail(allowed.error());

  auto response = co_await runtime::http_get(url);
  if (!response)
    co_return fail("Download failed: " + response.error());
  if (!runtime::is_success_status(response->status()))
    co_return fail("Download failed: HTTP " + runtime::format_http_status(response->status()));
  const std::uint64_t total = response->content_length().value_or(0);

  runtime::Runtime& rt = app.runtime();
  auto made = co_await runtime::run_blocking_flat(rt, []() -> Result<std::filesystem::path> {
    auto base = runtime::user_temp_dir();
    if (!base)
      return fail(base.error());
    return runtime::private_folder(*base, "quorvane-updates");
  });
  if (!made)
    co_return fail(made.error());
  const std::filesystem::path installer = *made / installer_file_name(url);

  auto opened = co_await runtime::run_blocking_flat(rt, [&]() -> Result<File> {
    auto fd = runtime::create_fresh_file(installer.native());
    if (!fd)
      return fail("Failed to create file: " + fd.error());
    File file(::fdopen(*fd, "wb"));
    if (!file) {
      const int error = errno;
      ::close(*fd);
      return fail("Failed to create file: " + runtime::system_message(error));
    }
    return file;
  });
  if (!opened)
    co_return fail(opened.error());
  File file = std::move(*opened);

  std::uint64_t downloaded = 0;
  for (;;) {
    auto piece = co_await response->next_chunk();
    if (!piece)
      co_return fail("Download stream error: " + piece.error());
    if (!*piece)
      break;
    const std::string data = std::move(**piece);
    auto written =
        co_await runtime::run_blocking_flat(rt, [&] { return write_all(file.get(), data); });
    if (!written)
      co_return fail(written.error());
    downloaded += data.size();
    const double percent =
        total > 0 ? static_cast<double>(downloaded) / static_cast<double>(total) * 100.0 : 0.0;
    (void)app.emit("download-update-progress",
                   serialize_download_progress({percent, downloaded, total}));
  }

  auto closed = co_await runtime::run_blocking_flat(rt, [&]() -> Result<void> {
    if (std::fflush(file.get()) != 0)
      return fail("Flush error: " + runtime::system_message(errno));
    std::fclose(file.release());
    return {};
  });
  if (!closed)
    co_return fail(closed.error());

  if (auto started = open_installer(installer); !started)
    co_return fail(started.error());
  co_return runtime::path_text(installer);
}

} // namespace quorvane::updater
