#pragma once
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "support/fixtures.hpp"

namespace quorvane::testing {

/// A stand-in for the system's opener, put first on PATH: every run appends one line with its
/// arguments, each in brackets, to a log beside it.
class StandInOpener {
public:
  explicit StandInOpener(const std::filesystem::path& dir, const std::string& name = "xdg-open")
      : script_(dir / name), saved_path_(std::getenv("PATH") ? std::getenv("PATH") : "") {
    std::filesystem::create_directories(dir);
    write_script(script_, "line=$(printf '[%s]' \"$@\")\n"
                          "printf '%s\\n' \"$line\" >> \"$0.log\"");
    ::setenv("PATH", (dir.string() + ":" + saved_path_).c_str(), 1);
  }
  ~StandInOpener() { ::setenv("PATH", saved_path_.c_str(), 1); }

  /// The recorded runs, waiting until at least `count` have arrived (the opener is not waited
  /// for by the program).
  std::vector<std::string> runs(std::size_t count = 1) const {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    std::vector<std::string> lines;
    for (;;) {
      lines.clear();
      std::ifstream log(script_.string() + ".log");
      for (std::string line; std::getline(log, line);)
        lines.push_back(line);
      if (lines.size() >= count || std::chrono::steady_clock::now() > deadline)
        return lines;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }

private:
  std::filesystem::path script_;
  std::string saved_path_;
};

} // namespace quorvane::testing
