// A page that guards its window is asked before the window closes; with the guard lifted the
// close goes through.
#include <gtest/gtest.h>

#include <chrono>

#include "support/headless_app.hpp"

namespace quorvane {
namespace {

using namespace std::chrono_literals;
using testing::HeadlessApp;
using testing::Json;

TEST(CloseGuard, AGuardedWindowAsksItsPageFirst) {
  HeadlessApp app;
  auto guard = [&](Json value) {
    return app.call("plugin:window|set_close_guard", Json{{"label", "main"}, {"guard", value}});
  };
  auto close = [&] { return app.call("plugin:window|close", Json{{"label", "main"}}); };

  ASSERT_TRUE(guard(true).ok);
  ASSERT_TRUE(close().ok);
  EXPECT_TRUE(app.shell().window("main")) << "a guarded window closed";
  EXPECT_TRUE(app.shell().wait_for_event(
      [](const auto& e) { return e.name == "shell:close-requested"; }, 10s, "main"));

  const auto wrong = guard("yes");
  ASSERT_FALSE(wrong.ok);
  EXPECT_EQ(wrong.value, "invalid argument `guard` for command `plugin:window|set_close_guard`: "
                         "expected a boolean");
  ASSERT_TRUE(guard(false).ok);
  ASSERT_TRUE(close().ok);
  EXPECT_FALSE(app.shell().window("main"));
}

} // namespace
} // namespace quorvane
