/*
 * Starts the real application on the headless shell for one test at a time. It creates a private
 * work folder and points XDG_DATA_HOME and TMPDIR into it; these variables belong to the whole
 * process. It then builds the application and runs its event loop on its own thread. The
 * constructor returns only after on_loop_ready has run. The destructor quits the loop, joins the
 * thread, drops the application and removes the folder, in that order.
 */
#include "support/headless_app.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <random>
#include <stdexcept>
#include <unistd.h>

#include "app/startup.hpp"
#include "config/app_config.hpp"
#include "setup/engine_state.hpp"

namespace quorvane::testing {

std::filesystem::path make_temp_dir(const std::string& prefix) {
  // The shared counter, the pid and a random part make names differ across calls, processes and
  // runs.
  static std::atomic<unsigned> counter{0};
  std::random_device seed;
  // Taken once: every HeadlessApp points TMPDIR at its own folder, which is gone afterwards.
  static const std::filesystem::path base = std::filesystem::temp_directory_path();
  for (;;) {
    auto path = base / (prefix + "-" + std::to_string(::getpid()) + "-" +
                        std::to_string(counter++) + "-" + std::to_string(seed() % 100000));
    // create_directories returns false when the folder already existed, so a taken name is simply
    // retried.
    if (std::filesystem::create_directories(path))
      return path;
  }
}

HeadlessApp::HeadlessApp() : HeadlessApp(Options{}) {}

HeadlessApp::HeadlessApp(Options options) {
  // The folder is made before TMPDIR is changed, so it lies under the real temporary folder.
  work_dir_ = make_temp_dir("quorvane-test");
  // The application data folder and the temporary folder belong to this test alone.
  std::filesystem::create_directories(work_dir_ / "data");
  std::filesystem::create_directories(work_dir_ / "tmp");
  ::setenv("XDG_DATA_HOME", (work_dir_ / "data").c_str(), 1);
  ::setenv("TMPDIR", (work_dir_ / "tmp").c_str(), 1);
  // The per-user temporary folder then lies inside it too.
  ::unsetenv("XDG_RUNTIME_DIR");

  backend_ = std::make_unique<shell::HeadlessBackend>();
  shell::Builder builder = app::assemble();
  auto config = config::make_app_config({});
  config.permissions.granted.insert(config.permissions.granted.end(), options.more_grants.begin(),
                                    options.more_grants.end());
  auto built = builder.build(std::move(config), *backend_);
  if (!built)
    throw std::runtime_error(built.error());
  app_ = std::move(*built);
  // The constructor waits on this future, so the promise on its stack outlives the callback's use
  // of it.
  std::promise<void> ready;
  auto started = ready.get_future();
  loop_ = std::thread([this, &ready] {
    backend_->run([this, &ready] {
      if (auto ok = app_->on_loop_ready(); !ok)
        ADD_FAILURE() << ok.error();
      ready.set_value();
    });
  });
  started.wait();
  // Registration runs only after the loop is ready.
  if (options.register_system_ffmpeg)
    register_system_ffmpeg();
}

HeadlessApp::~HeadlessApp() {
  // Quitting makes run return, so the join finishes; the app is released only after its loop
  // thread has stopped.
  backend_->quit();
  if (loop_.joinable())
    loop_.join();
  app_.reset();
  std::error_code ignored;
  // Errors are ignored so the destructor cannot throw.
  std::filesystem::remove_all(work_dir_, ignored);
}

std::filesystem::path HeadlessApp::user_temp_dir() const {
  // With effective user id 1000 this is work_dir/tmp/quorvane-1000.
  return work_dir_ / "tmp" / ("quorvane-" + std::to_string(::geteuid()));
}

shell::HeadlessBackend::Answer HeadlessApp::call(const std::string& command, Json args,
                                                 const std::string& window) {
  return backend_->call(command, std::move(args), window);
}

void HeadlessApp::register_system_ffmpeg() {
  app_->manage(std::make_shared<setup::FfmpegState>(
      setup::FfmpegState{"/usr/bin/ffmpeg", "/usr/bin/ffprobe"}));
}

} // namespace quorvane::testing
