#pragma once
#include <optional>
#include <string>
#include <string_view>

#include "runtime/result.hpp"
#include "runtime/runtime.hpp"
#include "updater/release_file.hpp"

namespace quorvane::updater {

/// The installer key of the download-address command's own architecture test: Arm64 when the
/// system's Arm64 folder exists, or when PROCESSOR_IDENTIFIER is valid text that mentions
/// "arm" in any letter case; x64 otherwise.
std::string_view native_download_key(bool arm64_folder_exists,
                                     const std::optional<std::string>& processor_identifier,
                                     const PlatformKeys& keys = release_keys);

/// Whether the system has an Arm64 system folder ("C:\Windows\SysArm64" on Windows; Linux has
/// no counterpart).
bool arm64_system_folder_exists();

/// The address of the newest release's installer for this machine's architecture, without
/// falling back to the x64 build.
runtime::Task<Result<std::string>> get_native_download_url(std::string release_base);

} // namespace quorvane::updater
