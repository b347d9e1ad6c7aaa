/*
 * Finds this process's children by scanning the numeric entries of /proc. For each entry it reads
 * stat for the parent and state, cmdline for the arguments, and status for resident memory.
 */
#include "support/processes.hpp"

#include <unistd.h>

#include <filesystem>
#include <sstream>

#include "support/fixtures.hpp"

namespace quorvane::testing {

std::vector<Child> live_children() {
  std::vector<Child> children;
  const std::string self = std::to_string(::getpid());
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator("/proc", ec)) {
    const std::string pid = entry.path().filename().string();
    // Entries such as "self" are not processes and are skipped.
    if (pid.find_first_not_of("0123456789") != std::string::npos)
      continue;
    // Gone meanwhile, or not ours to read: then it is not a child of ours either.
    const std::string stat = read_file(entry.path() / "stat");
    // A program name may itself contain spaces and parentheses, so the last ')' marks where the
    // name ends. The state and the parent pid follow it. An empty read has no ')' and is skipped.
    const auto name_end = stat.rfind(')');
    if (name_end == std::string::npos)
      continue;
    std::istringstream fields(stat.substr(name_end + 2));
    std::string state, parent;
    fields >> state >> parent;
    // Zombies (Z) and dead processes (X) are left out.
    if (parent != self || state == "Z" || state == "X")
      continue;
    Child child;
    child.pid = std::stoi(pid);
    child.name = stat.substr(stat.find('(') + 1, name_end - stat.find('(') - 1);
    std::istringstream cmdline(read_file(entry.path() / "cmdline"));
    // cmdline separates the arguments with NUL bytes.
    for (std::string arg; std::getline(cmdline, arg, '\0');)
      child.args.push_back(arg);
    std::istringstream status(read_file(entry.path() / "status"));
    for (std::string line; std::getline(status, line);)
      if (line.starts_with("VmRSS:"))
        child.rss_kib = std::stol(line.substr(6));
    children.push_back(std::move(child));
  }
  return children;
}

} // namespace quorvane::testing
