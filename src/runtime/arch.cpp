/*
 * Decides whether the machine itself is arm64 or x86_64, trusting the native machine type first
 * and otherwise the PROCESSOR_IDENTIFIER environment text.
 */
#include "runtime/arch.hpp"

#include <algorithm>
#include <cctype>

#include "runtime/platform.hpp"
#include "runtime/text.hpp"

namespace quorvane::runtime {

bool mentions_arm(const std::string& text) {
  std::string lower = text;
  // Passing each byte as unsigned char keeps tolower's argument in range for bytes above 127.
  std::ranges::transform(lower, lower.begin(), [](unsigned char c) { return std::tolower(c); });
  return lower.find("arm") != std::string::npos;
}

std::string decide_native_arch(std::optional<std::uint16_t> native_machine,
                               const std::optional<std::string>& processor_identifier) {
  // Any other known machine type still falls through to the text.
  if (native_machine == machine_arm64)
    return "arm64";
  if (processor_identifier && is_valid_utf8(*processor_identifier) &&
      mentions_arm(*processor_identifier))
    return "arm64";
  // Both sources missing or neither naming arm gives x86_64.
  return "x86_64";
}

std::string detect_native_arch() {
  return decide_native_arch(native_machine_type(), env_bytes("PROCESSOR_IDENTIFIER"));
}

} // namespace quorvane::runtime
