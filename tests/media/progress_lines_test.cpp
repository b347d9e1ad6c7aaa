// Turning FFmpeg's "-progress" lines into compress-progress events, and the poster's name.
#include <gtest/gtest.h>

#include "media/compress_job.hpp"

namespace quorvane::media {
namespace {

// Feeds lines and answers the events the blocks would send (size 7, 2 s since start).
std::vector<CompressProgress> feed(std::int64_t total_us, const std::vector<std::string>& lines) {
  ProgressLines progress(total_us);
  std::vector<CompressProgress> events;
  for (const auto& line : lines)
    if (auto closed = progress.take(line))
      events.push_back(progress.block(*closed, 7, 2.0));
  return events;
}

// One block yields one event: 2,500,000 of 10,000,000 µs is 25 %, fps 23.97 rounds to one decimal
// as 24.0, the reported "N/A" speed passes through, and estimatedSize is the 7 given to block().
// Keys other than out_time_us, fps and speed change nothing.
TEST(ProgressLines, ABlockBecomesOneEvent) {
  const auto events = feed(
      10'000'000, {"frame=12", "fps=23.97", "stream_0_0_q=28.0", "bitrate=N/A", "total_size=48",
                   "out_time_us=2500000", "out_time_ms=2500000", "out_time=00:00:02.500000",
                   "dup_frames=0", "drop_frames=0", "speed=N/A", "progress=continue"});
  // Only the "progress=" line closes a block, so twelve lines give one event.
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(serialize_compress_progress(events[0]).dump(),
            R"({"percent":25.0,"currentTime":2.5,"fps":24.0,"speed":"N/A","estimatedSize":7})");
}

// A value of "N/A", an empty value or a line without "=" keeps the last good one. Spaces around
// key and value are trimmed, and a signed "+3000000" is read as 3 s.
TEST(ProgressLines, KeepsLastGoodValues) {
  const auto events = feed(
      10'000'000, {"fps=12.25", "speed= 1.5x", "out_time_us=1000000", "progress=continue",
                   "fps=N/A", "speed=N/A", "out_time_us=N/A", "progress=continue",
                   "speed=", "out_time_us=-500000", "progress=continue", "out_time_us=+3000000",
                   "fps=  9.95 ", "  speed = 2.25x ", " progress = continue "});
  ASSERT_EQ(events.size(), 4u);
  // 12.25 is rounded to one decimal.
  EXPECT_EQ(events[0].fps, 12.3);
  EXPECT_EQ(events[0].speed, "1.5x");
  // 1,000,000 of 10,000,000 µs is 10 %.
  EXPECT_EQ(events[0].percent, 10.0);
  EXPECT_EQ(events[1].fps, 12.3);
  EXPECT_EQ(events[1].speed, "1.5x");
  EXPECT_EQ(events[1].current_time, 1.0);
  // A negative time is kept as the current time, but its percent is held at 0.
  EXPECT_EQ(events[2].current_time, -0.5);
  EXPECT_EQ(events[2].percent, 0.0);
  EXPECT_EQ(events[2].speed, "1.5x");
  EXPECT_EQ(events[3].current_time, 3.0);
  EXPECT_EQ(events[3].fps, 10.0);
  EXPECT_EQ(events[3].speed, "2.25x");
}

// None of these lines is a "progress=" line, so no block closes and no event is sent, even for a
// bare "progress" without a value.
TEST(ProgressLines, OtherLinesSendNothing) {
  EXPECT_TRUE(feed(10'000'000, {"frame=1", "no equals sign", "", "=", "progress", "bitrate=1k",
                                "total_size=100", "out_time=00:00:01"})
                  .empty());
  // A line without "=" changes nothing either.
  const auto events = feed(10'000'000, {"out_time_us 5000000", "progress=continue"});
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].current_time, 0.0);
}

TEST(ProgressLines, PercentStaysBelowTheEndUntilTheLastBlock) {
  const auto events =
      feed(10'000'000, {"out_time_us=9999000", "progress=continue", "out_time_us=12000000",
                        "progress=continue", "speed=3.1x", "progress=end"});
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[0].percent, 99.9); // 99.99 % is not yet the end
  EXPECT_EQ(events[1].percent, 99.9);
  EXPECT_EQ(events[2].percent, 100.0);
  // 10 s of source in 2 s: the run's own speed, one decimal.
  EXPECT_EQ(events[2].speed, "5.0x");
  EXPECT_EQ(events[2].current_time, 12.0);
}

// With a total of 0, no block before the end can have a percent, and the end block cannot compute
// an overall speed.
TEST(ProgressLines, WithoutADurationOnlyTheLastBlockHasAPercent) {
  const auto events = feed(0, {"out_time_us=4000000", "speed=1.9x", "progress=continue",
                               "out_time_us=8000000", "progress=end"});
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].percent, 0.0);
  EXPECT_EQ(events[1].percent, 100.0);
  EXPECT_EQ(events[1].speed, "1.9x"); // no overall speed without a duration
}

TEST(ProgressLines, OverallSpeedNeedsElapsedTime) {
  ProgressLines progress(5'000'000);
  // take() answers nothing for a line that does not close a block.
  ASSERT_EQ(progress.take("speed=0.9x"), std::nullopt);
  ASSERT_EQ(progress.take("progress=end"), std::optional<bool>(true));
  // With zero elapsed time there is no overall speed, so the reported 0.9x stays.
  EXPECT_EQ(progress.block(true, 0, 0.0).speed, "0.9x");
  EXPECT_EQ(progress.block(true, 0, 4.0).speed, "1.2x"); // 1.25 ties to even
  // 5 s / 0.3 s = 16.67, shown as 16.7x.
  EXPECT_EQ(progress.block(true, 0, 0.3).speed, "16.7x");
  // A block that is not the end always keeps the reported speed, whatever the elapsed time.
  EXPECT_EQ(progress.block(false, 0, 4.0).speed, "0.9x");
  // "end" must be exact.
  EXPECT_EQ(progress.take("progress=End"), std::optional<bool>(false));
}

// The poster drops the output's last extension and adds "-poster.png" beside it. A name that
// starts with a dot has no extension to drop, and a trailing slash is ignored. A path with no
// usable name ("", "/") becomes "./-poster.png", and ".." leaves only the folder.
TEST(PosterPath, BesideTheOutput) {
  struct Case {
    const char* output;
    const char* poster;
  };
  // In the length case, 251 characters plus ".mp4" fill a 255-character name. The stem is cut to
  // 244 so that adding "-poster.png" (11 characters) again makes 255.
  for (const Case& c :
       {Case{"/v/clip-squeezed.mp4", "/v/clip-squeezed-poster.png"},
        Case{"out.mp4", "out-poster.png"}, Case{"dir/out.mp4", "dir/out-poster.png"},
        Case{"/v/my.clip.final.mp4", "/v/my.clip.final-poster.png"},
        Case{"/v/out", "/v/out-poster.png"}, Case{"/v/.hidden", "/v/.hidden-poster.png"},
        Case{"/v/out.mp4/", "/v/out-poster.png"}, Case{"/out.mp4", "/out-poster.png"},
        Case{"", "./-poster.png"}, Case{"/", "./-poster.png"}, Case{"/v/..", "/v/-poster.png"},
        Case{"-out.mp4", "-out-poster.png"}})
    EXPECT_EQ(poster_path_for(c.output), c.poster) << c.output;
  // An output named to the limit still gets a poster beside it, its stem cut short.
  EXPECT_EQ(poster_path_for("/v/" + std::string(251, 'o') + ".mp4"),
            "/v/" + std::string(244, 'o') + "-poster.png");
}

} // namespace
} // namespace quorvane::media
