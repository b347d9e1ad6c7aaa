/*
 * Compares the architecture the program was built for with the one detected on this machine, and
 * turns the comparison into the JSON answer of check_arch_mismatch.
 */
#include "app/arch.hpp"

namespace quorvane::app {

ArchInfo arch_info() {
  ArchInfo info;
  info.compiled_arch = runtime::build_arch;
  info.native_arch = runtime::detect_native_arch();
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
