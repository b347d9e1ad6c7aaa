#pragma once
#include <cstdint>
#include <filesystem>
#include <string>

namespace quorvane::testing {

/// A small tmpfs mounted on `folder` (created if missing) for a disk that fills up, unmounted
/// when it goes. Mounting needs root or CAP_SYS_ADMIN; `reason()` says why it did not happen.
class ScratchDisk {
public:
  ScratchDisk(const std::filesystem::path& folder, std::uint64_t bytes);
  ~ScratchDisk();
  ScratchDisk(const ScratchDisk&) = delete;
  ScratchDisk& operator=(const ScratchDisk&) = delete;

  bool mounted() const { return reason_.empty(); }
  const std::string& reason() const { return reason_; }

private:
  std::filesystem::path folder_;
  std::string reason_;
};

/// Sets or clears the immutable attribute of `path` (chattr +i / -i): in an immutable folder
/// nothing can be created, renamed or removed, not even by root. Answers why it failed, or
/// the empty text.
std::string set_immutable(const std::filesystem::path& path, bool immutable);

/// Clears the immutable attribute when it goes, so a test's folder can always be removed.
struct ImmutableFolder {
  std::filesystem::path path;
  std::string reason; ///< why it could not be made immutable; empty when it is
  explicit ImmutableFolder(std::filesystem::path folder)
      : path(std::move(folder)), reason(set_immutable(path, true)) {}
  ~ImmutableFolder() { set_immutable(path, false); }
};

} // namespace quorvane::testing
