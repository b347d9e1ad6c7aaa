/*
 * Maps uname's machine name to a machine type number and reads environment variables as raw bytes.
 */
#include <sys/utsname.h>

#include <cstdlib>
#include <string_view>

#include "runtime/platform.hpp"

namespace quorvane::runtime {

std::optional<std::uint16_t> native_machine_type() {
  utsname names{};
  if (::uname(&names) != 0)
    return std::nullopt;
  const std::string_view machine = names.machine;
  if (machine == "aarch64" || machine == "arm64")
    return machine_arm64;
  if (machine == "x86_64" || machine == "amd64")
    return machine_amd64;
  // Any other machine name has no number here.
  return std::nullopt;
}

std::optional<std::string> env_bytes(const char* name) {
  const char* value = std::getenv(name);
  if (!value)
    return std::nullopt;
  return std::string(value);
}

} // namespace quorvane::runtime
