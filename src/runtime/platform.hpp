#pragma once
#include <cstdint>
#include <optional>
#include <string>

namespace quorvane::runtime {

inline constexpr std::uint16_t machine_amd64 = 0x8664;
inline constexpr std::uint16_t machine_arm64 = 0xAA64;

/// The machine type of the processor the system runs on natively (the Windows
/// IMAGE_FILE_MACHINE_* numbering), or nothing when the system cannot say. On Linux the
/// kernel's machine name answers.
std::optional<std::uint16_t> native_machine_type();

/// The raw bytes of an environment variable, or nothing when it is unset.
std::optional<std::string> env_bytes(const char* name);

} // namespace quorvane::runtime
