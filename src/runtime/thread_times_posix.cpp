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

// The start of a small file of /proc; empty when it cannot be read.
std::string_view read_small(const std::string& file, char (&buffer)[512]) {
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0)
    return {};
  const ssize_t length = ::read(fd, buffer, sizeof buffer);
  ::close(fd);
  return length > 0 ? std::string_view(buffer, static_cast<std::size_t>(length))
                    : std::string_view();
}

// schedstat holds "<ns on a processor> <ns waiting on a run queue> <time slices>"; the state
// in stat follows the thread's name, which may hold blanks and parentheses.
std::optional<ThreadTimes> read_thread(const std::string& folder, long id) {
  char buffer[512];
  std::string_view times = read_small(folder + "/schedstat", buffer);
  const auto running = next_number(times);
  const auto queued = next_number(times);
  if (!running || !queued)
    return std::nullopt;
  ThreadTimes thread{id, std::chrono::nanoseconds(*running), std::chrono::nanoseconds(*queued)};
  const std::string_view stat = read_small(folder + "/stat", buffer);
  const auto name_end = stat.rfind(')');
  thread.ready =
      name_end != std::string_view::npos && name_end + 2 < stat.size() && stat[name_end + 2] == 'R';
  return thread;
}

} // namespace

namespace {

// A tool that runs helpers of its own waits while they work: their threads count as its own.
// The depth is bounded, so that no chain of processes makes a look endless.
void add_process(int pid, std::vector<ThreadTimes>& threads, int depth) {
  const std::string tasks = "/proc/" + std::to_string(pid) + "/task/";
  DIR* dir = ::opendir(tasks.c_str());
  if (!dir)
    return;
  std::vector<int> children;
  while (const dirent* entry = ::readdir(dir)) {
    long id = 0;
    const std::string_view name = entry->d_name;
    const auto [end, error] = std::from_chars(name.data(), name.data() + name.size(), id);
    if (error != std::errc{} || end != name.data() + name.size())
      continue;
    // A thread that ended meanwhile is simply not counted.
    const std::string folder = tasks + entry->d_name;
    if (auto thread = read_thread(folder, id))
      threads.push_back(*thread);
    char buffer[512];
    std::string_view started = read_small(folder + "/children", buffer);
    while (const auto child = next_number(started))
      children.push_back(static_cast<int>(*child));
  }
  ::closedir(dir);
  if (depth < 8)
    for (const int child : children)
      add_process(child, threads, depth + 1);
}

} // namespace

std::vector<ThreadTimes> thread_times(int pid) {
  std::vector<ThreadTimes> threads;
  add_process(pid, threads, 0);
  return threads;
}

} // namespace quorvane::runtime
