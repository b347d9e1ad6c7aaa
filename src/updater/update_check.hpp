#pragma once
#include <nlohmann/json.hpp>

#include <string>

#include "runtime/runtime.hpp"

namespace quorvane::updater {

struct UpdateInfo {
  bool update_available = false;
  std::string current_version;
  std::string latest_version;
  std::string download_url;
  std::string release_notes;
  std::string release_date;
};

nlohmann::ordered_json serialize_update_info(const UpdateInfo& info);

/// Compares the application version with the manifest under `release_base`. Never fails: a
/// manifest that cannot be fetched or read answers "no update" with empty texts. The download
/// address is empty when the release has no file for this machine, or names one that
/// `download_update` would refuse (outside the release folder).
runtime::Task<UpdateInfo> check_for_updates(std::string release_base);

} // namespace quorvane::updater
