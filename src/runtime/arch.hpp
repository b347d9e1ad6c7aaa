#pragma once
#include <cstdint>
#include <optional>
#include <string>

namespace quorvane::runtime {

/// The architecture this program is built for.
inline constexpr const char* build_arch = "x86_64";

/// The machine's own architecture from what the system says: the native machine type when
/// known, else whether PROCESSOR_IDENTIFIER (valid text, any letter case) contains "arm".
std::string decide_native_arch(std::optional<std::uint16_t> native_machine,
                               const std::optional<std::string>& processor_identifier);

/// "arm64" or "x86_64" for the machine the program runs on.
std::string detect_native_arch();

/// True when the ASCII-lower-cased text contains "arm". Lower-casing beyond ASCII cannot
/// produce these letters, so this equals the full Unicode test.
bool mentions_arm(const std::string& text);

} // namespace quorvane::runtime
