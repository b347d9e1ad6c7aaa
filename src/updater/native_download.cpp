/*
 * Chooses the installer key for the native-download command and builds its address. It fetches the
 * release manifest and picks Arm64 when the SysArm64 folder exists or PROCESSOR_IDENTIFIER
 * mentions arm, otherwise x64. It then joins the manifest's file for that key onto the release
 * base. A missing key fails rather than falling back to the x64 build as select_release_file does.
 */
#include "updater/native_download.hpp"

#include <filesystem>

#include "runtime/arch.hpp"
#include "runtime/platform.hpp"
#include "runtime/text.hpp"

namespace quorvane::updater {

std::string_view native_download_key(bool arm64_folder_exists,
                                     const std::optional<std::string>& processor_identifier,
                                     const PlatformKeys& keys) {
  if (arm64_folder_exists)
    return keys.arm64;
  // An identifier that is not valid UTF-8 is not scanned at all, so it leads to x64.
  if (processor_identifier && runtime::is_valid_utf8(*processor_identifier) &&
      runtime::mentions_arm(*processor_identifier))
    return keys.arm64;
  return keys.x64;
}

bool arm64_system_folder_exists() {
#ifdef _WIN32
  // Tested on drive C whatever drive the system is on; any entry whose metadata reads counts.
  std::error_code ec;
  const auto status = std::filesystem::status(R"(C:\Windows\SysArm64)", ec);
  return !ec && std::filesystem::exists(status);
#else
  return false;
#endif
}

runtime::Task<Result<std::string>> get_native_download_url(std::string release_base) {
  auto manifest = co_await fetch_release_manifest(release_base);
  if (!manifest)
    co_return fail(manifest.error());
  const std::string_view key =
      native_download_key(arm64_system_folder_exists(), runtime::env_bytes("PROCESSOR_IDENTIFIER"));
  auto it = manifest->files.find(std::string(key));
  if (it == manifest->files.end())
    co_return fail("No " + std::string(key) + " build available");
  co_return release_base + "/" + it->second;
}

} // namespace quorvane::updater
