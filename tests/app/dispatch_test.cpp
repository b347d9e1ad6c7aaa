// The command table and its dispatch, driven through the headless shell by name with JSON,
// exactly as a page calls them.
#include <gtest/gtest.h>

#include "media/compression_state.hpp"
#include "support/headless_app.hpp"

namespace quorvane {
namespace {

using testing::HeadlessApp;
using testing::Json;

TEST(Dispatch, AtOnceCommandsAnswerTheirRecords) {
  HeadlessApp app;
  auto arch = app.call("get_arch");
  ASSERT_TRUE(arch.ok);
  EXPECT_EQ(arch.value, "x86_64");

  auto info = app.call("check_arch_mismatch", Json{{"ignored", 1}});
  ASSERT_TRUE(info.ok);
  EXPECT_EQ(info.text, R"({"mismatch":false,"compiledArch":"x86_64","nativeArch":"x86_64"})");
}

TEST(Dispatch, NamesMatchExactly) {
  HeadlessApp app;
  for (const char* name : {"GET_ARCH", "get_arch ", " get_arch", "get_ar", "get_archx", ""}) {
    auto answer = app.call(name);
    EXPECT_FALSE(answer.ok) << name;
    EXPECT_EQ(answer.value, std::string("command ") + name + " not found");
  }
}

TEST(Dispatch, MissingArgumentNamesKeyAndCommand) {
  HeadlessApp app;
  auto answer = app.call("get_output_path", Json{{"inputPath", "/v/clip.mov"}});
  ASSERT_FALSE(answer.ok);
  const std::string text = answer.value.get<std::string>();
  EXPECT_NE(text.find("`suffix`"), std::string::npos) << text;
  EXPECT_NE(text.find("get_output_path"), std::string::npos) << text;
}

TEST(Dispatch, OutputPathUsesPosixRules) {
  HeadlessApp app;
  struct Case {
    const char* input;
    const char* answer;
  };
  for (const Case& c : {Case{"/videos/clip.mov", "/videos/clip-squeezed.mp4"},
                        Case{"/videos/my.clip.final.mov", "/videos/my.clip.final-squeezed.mp4"},
                        Case{"clip.mov", "clip-squeezed.mp4"}, Case{"/clip", "/clip-squeezed.mp4"},
                        Case{"/v/.hidden", "/v/.hidden-squeezed.mp4"}}) {
    auto answer = app.call("get_output_path", Json{{"inputPath", c.input}, {"suffix", "squeezed"}});
    ASSERT_TRUE(answer.ok) << c.input << ": " << answer.value;
    EXPECT_EQ(answer.value, c.answer) << c.input;
  }
  for (const char* bad : {"", "/", "/videos/.."}) {
    auto answer = app.call("get_output_path", Json{{"inputPath", bad}, {"suffix", "squeezed"}});
    ASSERT_FALSE(answer.ok) << bad;
    EXPECT_EQ(answer.value, "Could not extract file stem from input path");
  }
}

TEST(Dispatch, CloseSplashscreenClosesSplashThenShowsMain) {
  HeadlessApp app;
  ASSERT_TRUE(app.shell().window("main"));
  // Start-up posts its window requests too; a call flushes the loop behind them.
  ASSERT_TRUE(app.call("get_arch").ok);
  EXPECT_FALSE(app.shell().window("main")->visible);
  EXPECT_FALSE(app.shell().window("main")->decorated);
  auto answer = app.call("close_splashscreen", Json::object(), "splashscreen");
  ASSERT_TRUE(answer.ok);
  EXPECT_TRUE(answer.value.is_null());
  // The window requests are posted; a second call flushes the loop behind them.
  ASSERT_TRUE(app.call("get_arch").ok);
  EXPECT_FALSE(app.shell().window("splashscreen"));
  EXPECT_TRUE(app.shell().window("main")->visible);
  auto again = app.call("close_splashscreen");
  EXPECT_TRUE(again.ok);
}

// The window manager's close of the splash during setup: nothing may stay behind without a
// window.
TEST(Dispatch, SplashClosedBeforeTheHandOverEndsTheProgram) {
  HeadlessApp app;
  ASSERT_TRUE(app.call("get_arch").ok);
  ASSERT_TRUE(app.app().close_window("splashscreen"));
  // The close of the main window is queued before this call runs, so the call is answered
  // after it, or refused by a loop that has already ended.
  (void)app.call("get_arch");
  EXPECT_FALSE(app.shell().window("main"));
  const auto log = app.shell().window_log();
  ASSERT_GE(log.size(), 2u);
  EXPECT_EQ(std::vector<std::string>(log.end() - 2, log.end()),
            (std::vector<std::string>{"close splashscreen", "close main"}));
  EXPECT_FALSE(app.app().post_to_loop([] {})) << "the loop has ended";
}

TEST(Dispatch, SplashClosedByTheHandOverKeepsTheMainWindow) {
  HeadlessApp app;
  ASSERT_TRUE(app.call("close_splashscreen", Json::object(), "splashscreen").ok);
  ASSERT_TRUE(app.call("get_arch").ok);
  ASSERT_TRUE(app.call("get_arch").ok);
  ASSERT_TRUE(app.shell().window("main"));
  EXPECT_TRUE(app.shell().window("main")->visible);
  EXPECT_TRUE(app.app().post_to_loop([] {}));
}

TEST(Dispatch, CompressionStateStartsCleared) {
  HeadlessApp app;
  auto state = app.app().state<media::CompressionState>();
  ASSERT_TRUE(state);
  EXPECT_FALSE(state->cancel->load());
}

TEST(Dispatch, ServicesRegisteredInOrder) {
  HeadlessApp app;
  const auto order = app.app().service_order();
  ASSERT_GE(order.size(), 5u);
  EXPECT_EQ(std::vector<std::string>(order.begin(), order.begin() + 5),
            (std::vector<std::string>{"opener", "dialog", "fs", "analytics", "store"}));
}

} // namespace
} // namespace quorvane
