/*
 * Chooses the installer a manifest offers this machine by looking keys up in the manifest's files
 * map.
 */
#include "updater/release_file.hpp"

#include "runtime/arch.hpp"

namespace quorvane::updater {

namespace {
std::optional<std::string> file_for(const ReleaseManifest& manifest, std::string_view key) {
  auto it = manifest.files.find(std::string(key));
  if (it == manifest.files.end())
    return std::nullopt;
  return it->second;
}
} // namespace

std::optional<std::string> select_release_file_for(const ReleaseManifest& manifest,
                                                   std::string_view native_arch,
                                                   const PlatformKeys& keys) {
  // Any architecture other than exactly "arm64" goes straight to x64. An Arm64 machine without an
  // arm entry also gets x64, and a missing x64 entry gives nullopt.
  if (native_arch == "arm64")
    if (auto arm = file_for(manifest, keys.arm64))
      return arm;
  return file_for(manifest, keys.x64);
}

std::optional<std::string> select_release_file(const ReleaseManifest& manifest) {
  return select_release_file_for(manifest, runtime::detect_native_arch());
}

} // namespace quorvane::updater
