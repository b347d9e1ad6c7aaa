#pragma once
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "shell/app.hpp"
#include "shell/headless/headless_backend.hpp"

namespace quorvane::testing {

using shell::Json;

/// The real application assembly on the headless shell: the same services, state and command
/// table as the program, with its event loop on a thread of its own. Each test gets its own
/// application data folder and temporary folder.
class HeadlessApp {
public:
  struct Options {
    bool register_system_ffmpeg = false; ///< add FfmpegState for /usr/bin/ffmpeg and ffprobe
    /// Operations granted beyond the program's set ("store|keys"), for tests of the whole of a
    /// service where the pages call only part of it.
    std::vector<std::string> more_grants = {};
  };
  HeadlessApp();
  explicit HeadlessApp(Options options);
  ~HeadlessApp();

  shell::HeadlessBackend& shell() { return *backend_; }
  shell::App& app() { return *app_; }

  /// Calls a command by name with JSON arguments, as a page does, and waits for the answer.
  shell::HeadlessBackend::Answer call(const std::string& command, Json args = Json::object(),
                                      const std::string& window = "main");

  /// Adds FfmpegState with the system's ffmpeg and ffprobe.
  void register_system_ffmpeg();

  /// A fresh folder for this test's files, removed with the app.
  const std::filesystem::path& work_dir() const { return work_dir_; }

  /// The program's per-user temporary folder inside the test's temporary folder.
  std::filesystem::path user_temp_dir() const;

private:
  std::filesystem::path work_dir_;
  std::unique_ptr<shell::HeadlessBackend> backend_;
  std::unique_ptr<shell::App> app_;
  std::thread loop_;
};

/// A unique empty folder under the system temporary folder.
std::filesystem::path make_temp_dir(const std::string& prefix);

} // namespace quorvane::testing
