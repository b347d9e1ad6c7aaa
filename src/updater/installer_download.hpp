#pragma once
#include <nlohmann/json.hpp>

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/result.hpp"
#include "runtime/runtime.hpp"
#include "shell/app.hpp"

namespace quorvane::updater {

struct DownloadProgress {
  double percent = 0; ///< not capped: above 100 when more bytes arrive than announced
  std::uint64_t downloaded_bytes = 0;
  std::uint64_t total_bytes = 0; ///< 0 when the server announces no size
};

nlohmann::ordered_json serialize_download_progress(const DownloadProgress& progress);

/// The installer's file name: the address after its last "/", unchanged (a query stays), or
/// "Quorvane-update" when that text is empty, "." or "..", or holds a "\" or a ":".
std::string installer_file_name(std::string_view url);

/// The program and arguments that open a downloaded file with the program the system
/// associates with it.
enum class LaunchPlatform { windows, posix };
#ifdef _WIN32
inline constexpr LaunchPlatform launch_platform = LaunchPlatform::windows;
#else
inline constexpr LaunchPlatform launch_platform = LaunchPlatform::posix;
#endif
struct InstallerLaunch {
  std::string program; ///< looked up on PATH when it has no directory part
  std::vector<std::string> args;
};
InstallerLaunch installer_launch(LaunchPlatform platform, const std::string& path);

/// Starts the installer through the system's opener and lets it run on its own.
Result<void> open_installer(const std::filesystem::path& path);

/// Downloads the installer at `url`, which must lie under `release_base`, into
/// "quorvane-updates" under this user's own temporary folder (runtime::user_temp_dir), emitting
/// `download-update-progress` after every piece written, then opens it. Answers the installer's
/// path.
runtime::Task<Result<std::string>> download_update(shell::App& app, std::string url,
                                                   std::string release_base);

} // namespace quorvane::updater
