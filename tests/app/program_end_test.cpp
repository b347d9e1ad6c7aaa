// The program's end while a compression runs: the job is cancelled and its unfinished file
// removed before the process goes.
#include <gtest/gtest.h>

#include <chrono>

#include "app/program_end.hpp"
#include "support/fixtures.hpp"
#include "support/headless_app.hpp"

namespace quorvane::app {
namespace {

using namespace std::chrono_literals;
using testing::HeadlessApp;
using testing::Json;

TEST(ProgramEnd, CancelsTheCompressionAndLeavesNoUnfinishedFile) {
  HeadlessApp app({.register_system_ffmpeg = true});
  const auto dir = app.work_dir() / "videos";
  std::filesystem::create_directory(dir);
  const auto input =
      testing::make_clip(dir / "in.mp4", {.seconds = 8, .width = 640, .height = 360});
  const Json settings{{"inputPath", input.string()},
                      {"outputPath", (dir / "in-squeezed.mp4").string()},
                      {"width", 640},
                      {"crf", 23},
                      {"preset", "veryslow"},
                      {"keepAudio", true},
                      {"audioBitrate", "64k"},
                      {"maxFps", 0}};
  auto pending = app.shell().invoke("compress_video", Json{{"settings", settings}});
  ASSERT_TRUE(
      app.shell().wait_for_event([](const auto& e) { return e.name == "compress-progress"; }, 60s));
  ASSERT_EQ(testing::names_in(dir).size(), 2u); // the source and the unfinished output

  finish_running_work(app.app());
  ASSERT_EQ(pending.wait_for(20s), std::future_status::ready);
  EXPECT_EQ(pending.get().value, "Cancelled");
  EXPECT_EQ(testing::names_in(dir), std::vector<std::string>{"in.mp4"});
}

} // namespace
} // namespace quorvane::app
