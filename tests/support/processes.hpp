#pragma once
#include <string>
#include <vector>

namespace quorvane::testing {

/// A live child of this process, as /proc shows it.
struct Child {
  int pid = 0;
  std::string name;              ///< the program's name, as the kernel keeps it
  std::vector<std::string> args; ///< its command line
  long rss_kib = 0;              ///< resident memory
};

/// The live children of this process (zombies left out), from one reading of /proc.
std::vector<Child> live_children();

} // namespace quorvane::testing
