#pragma once
#include <nlohmann/json.hpp>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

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

/// No installer larger than this is taken: far above any real one.
inline constexpr std::uint64_t max_installer_size = std::uint64_t{2} << 30;

/// The largest installer the program takes, `max_installer_size`; tests lower it.
class InstallerCap {
public:
  std::uint64_t get() const { return cap_.load(); }
  void set(std::uint64_t cap) { cap_.store(cap); }

private:
  std::atomic<std::uint64_t> cap_{max_installer_size};
};

/// The application's installer cap, made on first use.
std::shared_ptr<InstallerCap> installer_cap(shell::App& app);

/// Starts the installer through the system's opener, waiting up to `wait` for its answer, and
/// lets it run on its own; fails with "Failed to open installer: " and why.
Result<void> open_installer(const std::filesystem::path& path, std::chrono::milliseconds wait);

/// What follows the opener's failure when a whole installer could not be started, before the
/// path where it is kept. The page reads the path after its first appearance, since no
/// reason holds it.
inline constexpr std::string_view installer_kept_at = ". The installer is kept at ";

/// Downloads the installer at `url`, which must lie under `release_base`, into
/// "quorvane-updates" under this user's own temporary folder (runtime::user_temp_dir), emitting
/// `download-update-progress` after every piece, then opens it. The file takes the installer's
/// name only when whole: a body above the cap or the disk's room is refused, and a failed
/// download leaves nothing. Answers the installer's path; a whole installer that could not be
/// started is kept, and the failure names it after `installer_kept_at`.
runtime::Task<Result<std::string>> download_update(shell::App& app, std::string url,
                                                   std::string release_base);

} // namespace quorvane::updater
