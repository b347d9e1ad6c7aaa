#include "runtime/thread_times.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <charconv>
#include <cstdint>
#include <string>
#include <string_view>

namespace quorvane::runtime {

namespace {

std::optional<std::uint64_t> next_number(std::string_view& text) {
  while (!text.empty() && text.front() == ' ')
    text.remove_prefix(1);
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc{})
    return std::nullopt;
  text.remove_prefix(static_cast<std::size_t>(end - text.data()));
  return value;
}

// "<ns on a processor> <ns waiting on a run queue> <time slices>", as the kernel writes it.
std::optional<ThreadTimes> read_schedstat(const std::string& file, long id) {
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0)
    return std::nullopt;
  char buffer[128];
  const ssize_t length = ::read(fd, buffer, sizeof buffer);
  ::close(fd);
  if (length <= 0)
    return std::nullopt;
  std::string_view text(buffer, static_cast<std::size_t>(length));
  const auto running = next_number(text);
  const auto queued = next_number(text);
  if (!running || !queued)
    return std::nullopt;
  return ThreadTimes{id, std::chrono::nanoseconds(*running), std::chrono::nanoseconds(*queued)};
}

} // namespace

std::vector<ThreadTimes> thread_times(int pid) {
  std::vector<ThreadTimes> threads;
  const std::string tasks = "/proc/" + std::to_string(pid) + "/task/";
  DIR* dir = ::opendir(tasks.c_str());
  if (!dir)
    return threads;
  while (const dirent* entry = ::readdir(dir)) {
    long id = 0;
    const std::string_view name = entry->d_name;
    const auto [end, error] = std::from_chars(name.data(), name.data() + name.size(), id);
    if (error != std::errc{} || end != name.data() + name.size())
      continue;
    // A thread that ended meanwhile is simply not counted.
    if (auto times = read_schedstat(tasks + entry->d_name + "/schedstat", id))
      threads.push_back(*times);
  }
  ::closedir(dir);
  return threads;
}

} // namespace quorvane::runtime
