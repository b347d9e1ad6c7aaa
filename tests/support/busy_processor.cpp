/*
 * Picks one processor that this process may run on, keeps several threads spinning on it until the
 * object is destroyed, and writes shell scripts that run a program pinned to that same processor.
 * Each script run records its nice value and last argument in a file of its own, and pinned_runs
 * reads those files back. The processor is fixed in the constructor, so every script written by
 * pinned targets the processor the spinning threads hold.
 */
#include "support/busy_processor.hpp"

#include <pthread.h>
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <stdexcept>

#include "support/fixtures.hpp"

namespace quorvane::testing {

namespace {

// One of the processors this process may use, a different one for tests run side by side.
int chosen_processor() {
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  if (::sched_getaffinity(0, sizeof allowed, &allowed) != 0)
    throw std::runtime_error("the processors of this process cannot be read");
  std::vector<int> processors;
  for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
    if (CPU_ISSET(cpu, &allowed))
      processors.push_back(cpu);
  if (processors.empty())
    throw std::runtime_error("this process may use no processor");
  // Indexing by process id spreads test processes over the allowed set: with processors {0,1,2,3}
  // and pid 1234, 1234 % 4 = 2 picks processor 2.
  return processors[static_cast<std::size_t>(::getpid()) % processors.size()];
}

} // namespace

BusyProcessor::BusyProcessor(int loops) : processor_(chosen_processor()) {
  for (int i = 0; i < loops; ++i) {
    // Every thread reads processor_ and stop_ through this; both are set before the body runs, so
    // the threads see the final processor. A relaxed load is enough because the flag only ends the
    // spin.
    loops_.emplace_back([this] {
      cpu_set_t one;
      CPU_ZERO(&one);
      CPU_SET(processor_, &one);
      ::pthread_setaffinity_np(::pthread_self(), sizeof one, &one);
      while (!stop_.load(std::memory_order_relaxed)) {
      }
    });
  }
}

BusyProcessor::~BusyProcessor() {
  // The flag must be set before joining, or the spinning threads never return and join blocks
  // forever.
  stop_ = true;
  for (auto& loop : loops_)
    loop.join();
}

std::filesystem::path BusyProcessor::pinned(const std::filesystem::path& path,
                                            const std::string& program,
                                            const std::filesystem::path& runs) const {
  // The script writes its record into runs and is itself written at path, so both folders must
  // exist first.
  std::filesystem::create_directories(runs);
  std::filesystem::create_directories(path.parent_path());
  // Each run's record is named after the shell's own pid ($$), so concurrent runs never share a
  // file; runs must not contain a single quote, as it is quoted with them. The sed drops
  // everything through ") ", so the line starts at field 3 and field 19 is cut's 17th. The record
  // is written to ".new" and then renamed, so a reader sees it whole or not at all. exec replaces
  // the shell with taskset, so the program keeps the pid the record names.
  const std::string record = "'" + runs.string() + "'/$$";
  // The 19th field of the process's stat line is its nice value; the name before the fields
  // is cut off first, since it may hold blanks.
  return write_script(path, "for a in \"$@\"; do last=$a; done\n"
                            "fields=$(sed 's/^.*) //' /proc/$$/stat)\n"
                            "nice=$(echo \"$fields\" | cut -d' ' -f17)\n"
                            "echo \"$nice $last\" > " +
                                record + ".new && mv " + record + ".new " + record +
                                "\n"
                                "exec taskset -c " +
                                std::to_string(processor_) + " " + program + " \"$@\"");
}

// Records still being written end in ".new" and are skipped. Trailing newlines from echo are
// stripped, and the sort makes the result independent of pid order.
std::vector<std::string> pinned_runs(const std::filesystem::path& runs) {
  std::vector<std::string> lines;
  for (const auto& name : names_in(runs)) {
    if (name.ends_with(".new"))
      continue;
    std::string line = read_file(runs / name);
    while (!line.empty() && line.back() == '\n')
      line.pop_back();
    lines.push_back(line);
  }
  std::sort(lines.begin(), lines.end());
  return lines;
}

} // namespace quorvane::testing
