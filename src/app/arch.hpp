/*
 * The build-versus-host architecture comparison; mismatch is true whenever the two strings differ.
 */
#pragma once
#include <string>

#include "runtime/arch.hpp"
#include "shell/invocation.hpp"

namespace quorvane::app {

struct ArchInfo {
  bool mismatch = false;
  std::string compiled_arch;
  std::string native_arch;
};

ArchInfo arch_info();
shell::OrderedJson serialize_arch_info(const ArchInfo& info);

} // namespace quorvane::app
