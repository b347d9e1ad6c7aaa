/*
 * Builds the UpdateInfo the pages read and maps it to camelCase JSON keys. The current version is
 * always set. The other fields come only from a manifest that could be fetched and read. The
 * download address is set only when the selected file passes the same address check
 * download_update applies.
 */
#include "updater/update_check.hpp"

#include "updater/release_file.hpp"
#include "updater/release_manifest.hpp"
#include "updater/update_address.hpp"
#include "updater/versions.hpp"

namespace quorvane::updater {

nlohmann::ordered_json serialize_update_info(const UpdateInfo& info) {
  nlohmann::ordered_json json;
  json["updateAvailable"] = info.update_available;
  json["currentVersion"] = info.current_version;
  json["latestVersion"] = info.latest_version;
  json["downloadUrl"] = info.download_url;
  json["releaseNotes"] = info.release_notes;
  json["releaseDate"] = info.release_date;
  return json;
}

runtime::Task<UpdateInfo> check_for_updates(std::string release_base) {
  UpdateInfo info;
  info.current_version = std::string(app_version);
  auto manifest = co_await fetch_release_manifest(release_base);
  // On any fetch or read failure the latest version stays empty and no update is reported.
  if (!manifest)
    co_return info;
  // An update is reported only when the running version compares lower; an equal or newer version
  // gives false.
  info.update_available = version_less_than(app_version, manifest->version);
  info.latest_version = manifest->version;
  // Offered only where the download will go: an address it would refuse is none at all.
  if (auto file = select_release_file(*manifest)) {
    std::string url = release_base + "/" + *file;
    // A refused address leaves download_url empty while update_available may still be true.
    if (check_update_address(url, release_base))
      info.download_url = std::move(url);
  }
  info.release_notes = manifest->changelog;
  info.release_date = manifest->date;
  co_return info;
}

} // namespace quorvane::updater
