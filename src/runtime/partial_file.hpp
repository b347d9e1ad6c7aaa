#pragma once
#include <chrono>
#include <string>

#include "runtime/result.hpp"

namespace quorvane::runtime {

/// A file written beside its target under a name that says it is unfinished: the target's
/// stem, ".partial-", six random characters and the target's extension, which programs that
/// pick a format by the extension need ("clip-squeezed.partial-k3x9qa.mp4"). The name is
/// taken exclusively, so no other file is ever replaced by it, and only commit() gives the
/// file its target's name; so a file under the target's name is always a whole one. Until then
/// the file is removed when its handle goes, and the program's end removes what is left.
class PartialFile {
public:
  /// Creates the empty file beside `target`; fails with the system's description.
  static Result<PartialFile> create(const std::string& target);

  PartialFile(PartialFile&& other) noexcept;
  PartialFile& operator=(PartialFile&& other) noexcept;
  ~PartialFile();

  const std::string& path() const { return path_; }
  const std::string& target() const { return target_; }

  /// Renames the file onto its target, replacing what is there; fails with the system's
  /// description and leaves the partial file in place (the caller may still discard it).
  Result<void> commit();
  /// Removes the file now; true when it is gone.
  bool discard();

private:
  PartialFile(std::string path, std::string target);
  void release();

  std::string path_;
  std::string target_;
  bool held_ = false;
};

/// For the program's end: waits up to `bound` for the writers to commit or discard their
/// partial files; true when none is held any more.
bool wait_for_partial_files(std::chrono::milliseconds bound);

/// For the program's end: removes the partial files still held; none is made afterwards.
void remove_partial_files();

} // namespace quorvane::runtime
