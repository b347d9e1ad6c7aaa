#pragma once
#include <map>
#include <string>
#include <string_view>

#include "config/build_settings.hpp"
#include "runtime/result.hpp"
#include "runtime/runtime.hpp"

namespace quorvane::updater {

/// The application's own version; the application configuration reads the same constant.
inline constexpr std::string_view app_version = config::app_version;

/// The release folder on the distribution server, fixed at build time.
std::string release_base();

struct ReleaseManifest {
  std::string version;
  std::string date;
  /// Installer file name per platform key, relative to the release base.
  std::map<std::string, std::string> files;
  std::string changelog;
};

/// Reads a release manifest: an object (other keys ignored, a repeated field an error, a
/// repeated key inside `files` keeping its later value) or an array of three or four elements
/// in field order; null is refused everywhere and only white space may follow. The error is
/// the reader's own detail, which callers do not show.
Result<ReleaseManifest> read_release_manifest(std::string_view text);

/// Fetches `release_base` + "/latest.json" afresh and reads it.
runtime::Task<Result<ReleaseManifest>> fetch_release_manifest(std::string release_base);

} // namespace quorvane::updater
