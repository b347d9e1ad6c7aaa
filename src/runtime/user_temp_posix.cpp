#include "runtime/user_temp.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "runtime/files.hpp"
#include "runtime/paths.hpp"

namespace quorvane::runtime {

namespace {

std::string mode_text(mode_t mode) {
  char text[8];
  std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
  return text;
}

// Why the folder at `path` is not this user's alone, or nothing when it is.
Result<void> check_own_folder(const std::filesystem::path& path, bool private_mode) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0)
    return fail("Failed to create temp dir: " + system_message(errno));
  std::string reason;
  if (S_ISLNK(info.st_mode))
    reason = "it is a link";
  else if (!S_ISDIR(info.st_mode))
    reason = "it is not a folder";
  else if (info.st_uid != ::geteuid())
    reason = "it belongs to another user";
  else if (private_mode && (info.st_mode & 077) != 0)
    reason = "other users can reach it, mode " + mode_text(info.st_mode);
  if (reason.empty())
    return {};
  return fail("Failed to create temp dir: " + path_text(path) + " is not this user's own (" +
              reason + "); remove it, or set TMPDIR to a folder of your own.");
}

Result<void> make_folder(const std::filesystem::path& path) {
  if (::mkdir(path.c_str(), 0700) == 0) {
    // The umask may have taken more than the group and others' bits.
    if (::chmod(path.c_str(), 0700) != 0)
      return fail("Failed to create temp dir: " + system_message(errno));
    return {};
  }
  if (errno == EEXIST)
    return {};
  return fail("Failed to create temp dir: " + system_message(errno));
}

} // namespace

Result<std::filesystem::path> user_temp_dir(bool make) {
  // The XDG rules ignore a relative value.
  if (const auto runtime_dir = std::getenv("XDG_RUNTIME_DIR");
      runtime_dir && runtime_dir[0] == '/') {
    const std::filesystem::path base = runtime_dir;
    if (auto own = check_own_folder(base, true); !own)
      return fail(own.error());
    return base;
  }
  const std::filesystem::path base =
      temp_dir() / ("quorvane-" + std::to_string(static_cast<unsigned long>(::geteuid())));
  if (make) {
    if (auto made = make_folder(base); !made)
      return fail(made.error());
  } else {
    struct stat info {};
    if (::lstat(base.c_str(), &info) != 0 && errno == ENOENT)
      return base;
  }
  if (auto own = check_own_folder(base, true); !own)
    return fail(own.error());
  return base;
}

Result<std::filesystem::path> private_folder(const std::filesystem::path& base,
                                             const std::filesystem::path& name) {
  const std::filesystem::path folder = base / name;
  if (auto made = make_folder(folder); !made)
    return fail(made.error());
  // Inside a folder only this user can write to, the mode of what it made is its own choice.
  if (auto own = check_own_folder(folder, false); !own)
    return fail(own.error());
  return folder;
}

} // namespace quorvane::runtime
