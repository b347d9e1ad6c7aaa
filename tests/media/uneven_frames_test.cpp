// Recordings whose frames come unevenly (screen recorders, phones in low light, GIFs) through
// the real job and the system's FFmpeg: every frame keeps its own time, none is copied to fill
// a constant rate, the output lasts as long as the source, and the frame-rate cap only drops.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "support/fixtures.hpp"
#include "support/headless_app.hpp"
#include "support/media_fixtures.hpp"

namespace quorvane::media {
namespace {

namespace fs = std::filesystem;
using testing::HeadlessApp;
using testing::Json;
using testing::Recorder;

// The times of the video's frames as FFmpeg shows them, in order.
std::vector<double> frame_times(const fs::path& video) {
  std::istringstream lines(testing::run_program(
      "/usr/bin/ffprobe", {"-v", "error", "-select_streams", "v:0", "-show_entries",
                           "frame=best_effort_timestamp_time", "-of", "csv=p=0", video.string()}));
  std::vector<double> times;
  for (std::string line; std::getline(lines, line);)
    if (!line.empty())
      times.push_back(std::stod(line));
  return times;
}

double length_of(const fs::path& video) {
  return std::stod(
      testing::run_program("/usr/bin/ffprobe", {"-v", "error", "-show_entries", "format=duration",
                                                "-of", "csv=p=0", video.string()}));
}

// The shortest time between two frames: "within one frame" at the source's finest.
double shortest_gap(const std::vector<double>& times) {
  double gap = 1;
  for (std::size_t i = 1; i < times.size(); ++i)
    gap = std::min(gap, times[i] - times[i - 1]);
  return gap;
}

bool among(double time, const std::vector<double>& times) {
  return std::any_of(times.begin(), times.end(),
                     [time](double t) { return std::abs(t - time) < 0.001; });
}

struct Shape {
  const char* name;
  Recorder recorder;
  const char* file;
  std::size_t frames;
};

void PrintTo(const Shape& shape, std::ostream* os) {
  *os << shape.name;
}

class UnevenFrames : public ::testing::TestWithParam<Shape> {
protected:
  HeadlessApp app{{.register_system_ffmpeg = true}};

  // Compresses the source as the workspace does (the slow preset, with its B-frames); answers
  // the output's path.
  fs::path compress(const fs::path& source, const std::string& name, Json extra) {
    const fs::path output = app.work_dir() / name;
    Json settings = testing::compress_settings(source, output, false);
    settings["preset"] = "slow";
    settings.update(extra);
    app.shell().clear_events();
    const auto answer = app.call("compress_video", Json{{"settings", settings}});
    EXPECT_TRUE(answer.ok) << answer.value;
    if (answer.ok) {
      EXPECT_EQ(answer.value.value("endedEarlyAt", -1.0), 0) << name;
      EXPECT_TRUE(testing::is_png(answer.value.value("posterPath", ""))) << name;
    }
    return output;
  }
};

TEST_P(UnevenFrames, KeepTheirTimesAndTheSourcesLength) {
  const Shape& c = GetParam();
  const fs::path source = testing::make_uneven_clip(app.work_dir() / c.file, c.recorder);
  const std::vector<double> times = frame_times(source);
  ASSERT_EQ(times.size(), c.frames) << "the fixture's frames";
  const double length = length_of(source);
  const double one_frame = shortest_gap(times);

  const fs::path output = compress(source, "out.mp4", Json::object());
  const std::vector<double> made = frame_times(output);
  ASSERT_EQ(made.size(), times.size());
  for (std::size_t i = 0; i < made.size(); ++i)
    EXPECT_NEAR(made[i], times[i], 0.001) << "frame " << i;
  EXPECT_NEAR(length_of(output), length, one_frame);

  // Progress measures the frames' own times: it rises to 100 without stalling at the top.
  double last = 0;
  std::vector<double> percents;
  for (const auto& event : app.shell().events())
    if (event.name == "compress-progress")
      percents.push_back(event.payload["percent"].get<double>());
  ASSERT_FALSE(percents.empty());
  for (double percent : percents) {
    EXPECT_GE(percent, last);
    last = percent;
  }
  EXPECT_EQ(percents.back(), 100);
}

TEST_P(UnevenFrames, TheCapOnlyDropsFrames) {
  const Shape& c = GetParam();
  const fs::path source = testing::make_uneven_clip(app.work_dir() / c.file, c.recorder);
  const std::vector<double> times = frame_times(source);
  const double length = length_of(source);

  const fs::path output = compress(source, "capped.mp4", Json{{"maxFps", 30}});
  const std::vector<double> made = frame_times(output);
  ASSERT_FALSE(made.empty());
  EXPECT_LE(made.size(), times.size());
  for (double time : made)
    EXPECT_TRUE(among(time, times)) << "a frame at " << time << " the source does not have";
  const double made_length = length_of(output);
  EXPECT_LE(static_cast<double>(made.size()) / made_length, 30.0) << made.size() << " frames";
  EXPECT_NEAR(made_length, length, shortest_gap(times));
}

// The frames of the kept range at their times, but the first: it opens the output, since the
// trim's start seldom falls on a frame.
TEST_P(UnevenFrames, ATrimKeepsItsOwnFrames) {
  const Shape& c = GetParam();
  const fs::path source = testing::make_uneven_clip(app.work_dir() / c.file, c.recorder);
  std::vector<double> kept;
  for (double time : frame_times(source))
    if (time >= 0.505 && time < 2.0)
      kept.push_back(time - 0.505);
  ASSERT_GT(kept.front(), 0.001) << "the fixture's trim starts between two frames";

  const fs::path output =
      compress(source, "trimmed.mp4", Json{{"trimStart", 0.505}, {"trimEnd", 2.0}});
  const std::vector<double> made = frame_times(output);
  ASSERT_EQ(made.size(), kept.size());
  EXPECT_NEAR(made[0], 0, 0.001);
  // Within half a tick of the source's: a GIF counts in hundredths, the trim in thousandths.
  for (std::size_t i = 1; i < made.size(); ++i)
    EXPECT_NEAR(made[i], kept[i], 0.0051) << "frame " << i;
  EXPECT_NEAR(length_of(output), 1.495, shortest_gap(kept));
}

INSTANTIATE_TEST_SUITE_P(
    Recorders, UnevenFrames,
    ::testing::Values(Shape{"ScreenRecordingMp4", Recorder::screen_mp4, "screen.mp4", 98},
                      Shape{"ScreenRecordingMov", Recorder::screen_mov, "screen.mov", 23},
                      Shape{"MatroskaWithGaps", Recorder::matroska_gaps, "gaps.mkv", 50},
                      Shape{"GifWithVaryingDelays", Recorder::gif, "delays.gif", 26}),
    [](const auto& info) { return std::string(info.param.name); });

// The workspace offers the cap against the frames the file really shows a second.
TEST(UnevenFramesProbe, ShowsTheAverageRate) {
  HeadlessApp app({.register_system_ffmpeg = true});
  const fs::path source =
      testing::make_uneven_clip(app.work_dir() / "screen.mp4", Recorder::screen_mp4);
  const auto probed = app.call("probe_video", Json{{"path", source.string()}});
  ASSERT_TRUE(probed.ok) << probed.value;
  EXPECT_NEAR(probed.value["fps"].get<double>(), 98 / 3.667, 0.1);
}

} // namespace
} // namespace quorvane::media
