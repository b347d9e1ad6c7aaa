/*
 * Gives tests disks that misbehave: a tmpfs of a fixed size mounted over a folder, so writes fail
 * once it is full, and a switch for the immutable attribute. Mount failure is stored as text
 * rather than thrown, and mounted() is true exactly when that text is empty.
 */
#include "support/faulty_disks.hpp"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace quorvane::testing {

ScratchDisk::ScratchDisk(const std::filesystem::path& folder, std::uint64_t bytes)
    : folder_(folder) {
  std::filesystem::create_directories(folder);
  const std::string options = "size=" + std::to_string(bytes) + ",mode=0777";
  // mode=0777 lets processes that are not root write to the mount.
  if (::mount("tmpfs", folder.c_str(), "tmpfs", 0, options.c_str()) != 0)
    reason_ = std::string("mounting a tmpfs failed: ") + std::strerror(errno);
}

ScratchDisk::~ScratchDisk() {
  if (mounted())
    ::umount2(folder_.c_str(), MNT_DETACH);
}

std::string set_immutable(const std::filesystem::path& path, bool immutable) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0)
    return std::strerror(errno);
  int flags = 0;
  std::string reason;
  if (::ioctl(fd, FS_IOC_GETFLAGS, &flags) != 0) {
    reason = std::strerror(errno);
  } else {
    // Read-modify-write keeps every other attribute flag the file already has.
    flags = immutable ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
    if (::ioctl(fd, FS_IOC_SETFLAGS, &flags) != 0)
      reason = std::strerror(errno);
  }
  ::close(fd);
  // An empty answer means success; callers test for emptiness.
  return reason.empty() ? reason : "the immutable attribute cannot be set: " + reason;
}

} // namespace quorvane::testing
