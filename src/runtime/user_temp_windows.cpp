#include "runtime/user_temp.hpp"

#include <windows.h>

#include <system_error>

namespace quorvane::runtime {

// The system's temporary folder is already per user on Windows (under the profile), so it is
// the base as it is.
Result<std::filesystem::path> user_temp_dir(bool) {
  wchar_t buffer[MAX_PATH + 1];
  const DWORD length = GetTempPathW(MAX_PATH + 1, buffer);
  if (length == 0 || length > MAX_PATH)
    return fail("Failed to create temp dir: the system gives no temporary folder");
  return std::filesystem::path(std::wstring(buffer, length));
}

Result<std::filesystem::path> private_folder(const std::filesystem::path& base,
                                             const std::filesystem::path& name) {
  const std::filesystem::path folder = base / name;
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (ec)
    return fail("Failed to create temp dir: " + ec.message());
  if (std::filesystem::is_symlink(std::filesystem::symlink_status(folder, ec)))
    return fail("The temporary folder " + folder.string() + " is a link");
  return folder;
}

} // namespace quorvane::runtime
