/*
 * Finds the per-user data folder and the temporary folder from POSIX environment variables,
 * treating an empty value like an unset one, and turns paths into UTF-8 text.
 */
#include "runtime/paths.hpp"

#include <cstdlib>
#include <unistd.h>

#include "runtime/text.hpp"

namespace quorvane::runtime {

namespace {
const char* non_empty_env(const char* name) {
  const char* value = std::getenv(name);
  return value && *value ? value : nullptr;
}
} // namespace

Result<std::filesystem::path> app_data_dir(std::string_view identifier) {
  // The XDG rules ignore a relative value.
  if (const char* xdg = non_empty_env("XDG_DATA_HOME"); xdg && xdg[0] == '/')
    return std::filesystem::path(xdg) / identifier;
  // Without an absolute XDG_DATA_HOME, HOME supplies the default ~/.local/share.
  if (const char* home = non_empty_env("HOME"))
    return std::filesystem::path(home) / ".local" / "share" / identifier;
  return fail("unknown path: neither XDG_DATA_HOME nor HOME is set");
}

std::filesystem::path temp_dir() {
  // An empty TMPDIR falls back to /tmp just as an unset one does.
  if (const char* tmp = non_empty_env("TMPDIR"))
    return tmp;
  return "/tmp";
}

std::string path_text(const std::filesystem::path& path) {
  return decode_utf8_lossy(path.native());
}

unsigned long process_id() {
  return static_cast<unsigned long>(::getpid());
}

} // namespace quorvane::runtime
