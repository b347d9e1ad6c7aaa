#include "runtime/partial_file.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <random>
#include <set>

#include "runtime/files.hpp"
#include "runtime/path_rules.hpp"

namespace quorvane::runtime {

namespace {

// The partial files held anywhere in the program, for its end.
struct Held {
  std::mutex mutex;
  std::condition_variable released;
  std::multiset<std::string> paths;
  bool ended = false; ///< the program's end has removed them: no more are made
};

Held& held() {
  static Held registry;
  return registry;
}

std::string random_tag() {
  static constexpr char letters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  thread_local std::mt19937 generator{std::random_device{}()};
  std::uniform_int_distribution<std::size_t> pick(0, sizeof letters - 2);
  std::string tag(6, ' ');
  for (char& c : tag)
    c = letters[pick(generator)];
  return tag;
}

std::string partial_name(const std::string& target, const std::string& tag) {
  const std::filesystem::path path(target);
  // A target whose name is near the limit still gets a partial file beside it.
  const std::string name =
      fit_name(path.stem().string(), ".partial-" + tag + path.extension().string());
  return (path.parent_path() / name).string();
}

} // namespace

PartialFile::PartialFile(std::string path, std::string target)
    : path_(std::move(path)), target_(std::move(target)), held_(true) {}

PartialFile::PartialFile(PartialFile&& other) noexcept
    : path_(std::move(other.path_)), target_(std::move(other.target_)), held_(other.held_) {
  other.held_ = false;
}

PartialFile& PartialFile::operator=(PartialFile&& other) noexcept {
  if (this != &other) {
    discard();
    path_ = std::move(other.path_);
    target_ = std::move(other.target_);
    held_ = other.held_;
    other.held_ = false;
  }
  return *this;
}

PartialFile::~PartialFile() {
  discard();
}

Result<PartialFile> PartialFile::create(const std::string& target) {
  // Made and noted under one lock, so that the program's end never misses one.
  std::lock_guard lock(held().mutex);
  if (held().ended)
    return fail("the program is ending");
  for (int attempt = 0;; ++attempt) {
    std::string path = partial_name(target, random_tag());
    // The mode before the umask, as for any new file: the renamed result reads as the user's.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) {
      ::close(fd);
      held().paths.insert(path);
      return PartialFile(std::move(path), target);
    }
    if (errno != EEXIST || attempt == 50)
      return fail(system_message(errno));
  }
}

Result<void> PartialFile::commit() {
  if (!held_)
    return fail("the partial file is no longer held");
  if (std::rename(path_.c_str(), target_.c_str()) != 0)
    return fail(system_message(errno));
  release();
  return {};
}

bool PartialFile::discard() {
  if (!held_)
    return true;
  const bool removed = ::unlink(path_.c_str()) == 0 || errno == ENOENT;
  release();
  return removed;
}

void PartialFile::release() {
  held_ = false;
  std::lock_guard lock(held().mutex);
  if (auto it = held().paths.find(path_); it != held().paths.end())
    held().paths.erase(it);
  held().released.notify_all();
}

bool wait_for_partial_files(std::chrono::milliseconds bound) {
  std::unique_lock lock(held().mutex);
  return held().released.wait_for(lock, bound, [] { return held().paths.empty(); });
}

void remove_partial_files() {
  std::lock_guard lock(held().mutex);
  held().ended = true;
  for (const std::string& path : held().paths)
    ::unlink(path.c_str());
  held().paths.clear();
}

} // namespace quorvane::runtime
