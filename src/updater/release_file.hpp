#pragma once
#include <optional>
#include <string>
#include <string_view>

#include "updater/release_manifest.hpp"

namespace quorvane::updater {

/// The keys under which the release manifest names a platform's two installers.
struct PlatformKeys {
  std::string_view x64;
  std::string_view arm64;
};

inline constexpr PlatformKeys windows_release_keys{"win-x64", "win-arm64"};
inline constexpr PlatformKeys linux_release_keys{"linux-x64", "linux-arm64"};

/// This build's keys.
#ifdef _WIN32
inline constexpr PlatformKeys release_keys = windows_release_keys;
#else
inline constexpr PlatformKeys release_keys = linux_release_keys;
#endif

/// The installer for a machine of architecture `native_arch` ("arm64" or "x86_64"): an Arm64
/// machine takes its own build, else the x64 one, which it can emulate.
std::optional<std::string> select_release_file_for(const ReleaseManifest& manifest,
                                                   std::string_view native_arch,
                                                   const PlatformKeys& keys = release_keys);

/// The installer for the machine the program runs on, by `runtime::detect_native_arch`.
std::optional<std::string> select_release_file(const ReleaseManifest& manifest);

} // namespace quorvane::updater
