// Start-up failures end the process with exit code 101 and one line on standard error.
#include <gtest/gtest.h>

#include <stdexcept>

#include "app/startup.hpp"
#include "runtime/process.hpp"

namespace quorvane::app {
namespace {

// The regex is anchored at both ends, so standard error must hold exactly this one line.
TEST(StartupDeathTest, FailedConfigurationExitsWith101) {
  EXPECT_EXIT(build_config([]() -> shell::AppConfig { throw std::runtime_error("broken"); }),
              ::testing::ExitedWithCode(101),
              "^the generated application context failed during creation with a fatal error\n$");
}

// builder is written by the factory's thread and read only after build_config has returned.
TEST(Startup, ConfigurationIsBuiltOnAnotherThread) {
  const auto caller = std::this_thread::get_id();
  std::thread::id builder;
  auto config = build_config([&] {
    builder = std::this_thread::get_id();
    return shell::AppConfig{};
  });
  EXPECT_TRUE(builder != caller);
}

// Runs the built binary through env with both display variables unset and XDG_DATA_HOME pointing
// at a missing directory, so start-up can't open a display.
TEST(Startup, NoDisplayIsAFatalStartupError) {
  auto run = runtime::run_captured_blocking(
      "/usr/bin/env", {"-u", "DISPLAY", "-u", "WAYLAND_DISPLAY", "XDG_DATA_HOME=/nonexistent",
                       QUORVANE_BINARY_DIR "/src/quorvane"});
  ASSERT_TRUE(run) << run.error();
  EXPECT_EQ(run->exit_code, 101u);
  // Exactly one newline: the error must be one complete line with nothing else after it.
  EXPECT_EQ(std::count(run->err.begin(), run->err.end(), '\n'), 1) << run->err;
  EXPECT_TRUE(run->err.starts_with("error while running the application: ")) << run->err;
}

} // namespace
} // namespace quorvane::app
