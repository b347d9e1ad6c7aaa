#pragma once
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "support/fixtures.hpp"

namespace quorvane::testing {

/// A stand-in for the system's opener, put first on PATH: every run appends one line with its
/// arguments, each in brackets, to a log beside it, and then runs `then` ("exit 3" for an
/// opener that finds no program, `keeps_running` for one that runs the program itself).
/// Without `then` there is no opener at all: PATH holds only the stand-in's empty folder.
class StandInOpener {
public:
  explicit StandInOpener(const std::filesystem::path& dir,
                         const std::optional<std::string>& then = "",
                         const std::string& name = "xdg-open")
      : script_(dir / name), saved_path_(std::getenv("PATH") ? std::getenv("PATH") : "") {
    std::filesystem::create_directories(dir);
    if (!then) {
      ::setenv("PATH", dir.c_str(), 1);
      return;
    }
    write_script(script_, "line=$(printf '[%s]' \"$@\")\n"
                          "printf '%s\\n' \"$line\" >> \"$0.log\"\n" +
                              *then);
    ::setenv("PATH", (dir.string() + ":" + saved_path_).c_str(), 1);
  }
  ~StandInOpener() {
    std::ofstream(script_.string() + ".done");
    ::setenv("PATH", saved_path_.c_str(), 1);
  }

  /// For `then`: keeps running, as an opener that runs the program in the foreground, until
  /// the stand-in or its folder goes (at most a minute).
  static constexpr const char* keeps_running =
      "i=0; while [ -e \"$0\" ] && [ ! -e \"$0.done\" ] && [ $i -lt 1200 ]; do\n"
      "  sleep 0.05; i=$((i+1))\n"
      "done";

  /// The recorded runs, waiting until at least `count` have arrived (the program may answer
  /// before an opener that keeps running has written its line).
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
