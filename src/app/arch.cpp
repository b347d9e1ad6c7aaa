#include "app/arch.hpp"

#include <algorithm>
#include <cctype>

#include "runtime/platform.hpp"
#include "runtime/text.hpp"

namespace quorvane::app {

bool mentions_arm(const std::string& text) {
  std::string lower = text;
  std::ranges::transform(lower, lower.begin(), [](unsigned char c) { return std::tolower(c); });
  return lower.find("arm") != std::string::npos;
}

std::string decide_native_arch(std::optional<std::uint16_t> native_machine,
                               const std::optional<std::string>& processor_identifier) {
  if (native_machine == runtime::machine_arm64)
    return "arm64";
  if (processor_identifier && runtime::is_valid_utf8(*processor_identifier) &&
      mentions_arm(*processor_identifier))
    return "arm64";
  return "x86_64";
}

std::string detect_native_arch() {
  return decide_native_arch(runtime::native_machine_type(),
                            runtime::env_bytes("PROCESSOR_IDENTIFIER"));
}

ArchInfo arch_info() {
  ArchInfo info;
  info.compiled_arch = build_arch;
  info.native_arch = detect_native_arch();
  info.mismatch = info.native_arch != info.compiled_arch;
  return info;
}

shell::OrderedJson serialize_arch_info(const ArchInfo& info) {
  shell::OrderedJson json;
  json["mismatch"] = info.mismatch;
  json["compiledArch"] = info.compiled_arch;
  json["nativeArch"] = info.native_arch;
  return json;
}

} // namespace quorvane::app
