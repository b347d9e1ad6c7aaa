// Which stream of a file is its video, for every command alike: a cover picture never is, and
// the stream the probe speaks of is the one every FFmpeg run takes, whatever FFmpeg would
// choose by itself.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "setup/engine_state.hpp"
#include "support/editor_fixtures.hpp"
#include "support/fixtures.hpp"
#include "support/headless_app.hpp"
#include "support/media_fixtures.hpp"

namespace quorvane::media {
namespace {

namespace fs = std::filesystem;
using testing::HeadlessApp;
using testing::Json;

// Every command that reads a video, as the pages call it for `path`.
std::vector<std::pair<std::string, Json>> calls_for(const fs::path& path, const fs::path& output) {
  const std::string p = path.string();
  return {
      {"probe_video", {{"path", p}}},
      {"compress_video", {{"settings", testing::compress_settings(path, output)}}},
      {"extract_frame_at", {{"path", p}, {"timestamp", 0.5}, {"width", 64}}},
      {"extract_thumbnails", {{"path", p}, {"count", 2}, {"width", 64}}},
      {"detect_crop", {{"path", p}}},
  };
}

// A letterboxed 320 x 240 video with audio, then a plain 640 x 360 one: the probe speaks of
// the first, and FFmpeg left to choose takes the larger.
fs::path make_two_videos(const fs::path& path) {
  const fs::path boxed = path.string() + ".boxed.mp4";
  const fs::path wide = path.string() + ".wide.mp4";
  testing::make_clip(boxed, {.seconds = 1, .width = 320, .height = 176, .letterbox_height = 240});
  testing::make_clip(wide, {.seconds = 1, .width = 640, .height = 360, .audio = false});
  testing::run_program("/usr/bin/ffmpeg",
                       {"-y", "-v", "error", "-i", boxed.string(), "-i", wide.string(), "-map",
                        "0:v", "-map", "1:v", "-map", "0:a", "-c", "copy", path.string()});
  fs::remove(boxed);
  fs::remove(wide);
  return path;
}

TEST(VideoStream, AFileWhosePictureIsOnlyACoverIsNoVideo) {
  HeadlessApp app;
  testing::RecordingFfmpeg ffmpeg(app.work_dir());
  app.app().manage(std::make_shared<setup::FfmpegState>(
      setup::FfmpegState{ffmpeg.program(), "/usr/bin/ffprobe"}));
  const fs::path dir = app.work_dir() / "music";
  fs::create_directory(dir);
  const auto song = testing::make_cover_art_mp4(dir / "song.mp4", true);
  const Json streams = testing::probe_streams(song);
  // The fixture's point: a music file whose only video stream is its cover.
  ASSERT_EQ(streams.size(), 2u);
  ASSERT_EQ(streams[0]["codec_type"], "audio");
  ASSERT_EQ(streams[1]["codec_type"], "video");
  ASSERT_EQ(streams[1]["disposition"]["attached_pic"], 1);
  const auto tone = testing::make_audio_only(dir / "tone.m4a");

  for (const fs::path& file : {song, tone})
    for (const auto& [command, args] : calls_for(file, dir / "out.mp4")) {
      const auto answer = app.call(command, args);
      EXPECT_FALSE(answer.ok) << command << " " << file;
      EXPECT_EQ(answer.value, "No video stream found") << command << " " << file;
    }
  EXPECT_TRUE(ffmpeg.runs().empty()) << "FFmpeg was started " << ffmpeg.runs().size() << " times";
  EXPECT_EQ(testing::names_in(dir), (std::vector<std::string>{"song.mp4", "tone.m4a"}));
}

TEST(VideoStream, EveryRunTakesTheVideoTheProbeSpeaksOf) {
  HeadlessApp app({.register_system_ffmpeg = true});
  const auto mark = testing::make_png(app.work_dir() / "mark.png", 16, 16);
  struct Case {
    fs::path file;
    int width, height; // the probed video's
    std::string crop;  // detect_crop's answer for it
  };
  const Case cases[] = {
      // The cover comes first, the video second.
      {testing::make_cover_art_mp4(app.work_dir() / "song video.mp4"), 320, 240,
       R"({"w":320,"h":240,"x":0,"y":0})"},
      {make_two_videos(app.work_dir() / "two videos.mp4"), 320, 240,
       R"({"w":320,"h":176,"x":0,"y":32})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file.filename().string());
    const auto probed = app.call("probe_video", {{"path", c.file.string()}});
    ASSERT_TRUE(probed.ok) << probed.value;
    EXPECT_EQ(probed.value["width"], c.width);
    EXPECT_EQ(probed.value["height"], c.height);

    // Plain, and through the watermark's filter graph, which names its picture itself.
    const fs::path output = c.file.string() + "-squeezed.mp4";
    Json marked = testing::compress_settings(c.file, output);
    marked["watermarkPath"] = mark.string();
    for (const Json& settings : {testing::compress_settings(c.file, output), marked}) {
      const auto compressed = app.call("compress_video", {{"settings", settings}});
      ASSERT_TRUE(compressed.ok) << compressed.value;
      const Json streams = testing::probe_streams(output);
      ASSERT_EQ(streams.size(), 2u) << streams.dump();
      EXPECT_EQ(streams[0]["codec_type"], "video");
      EXPECT_EQ(streams[0]["width"], 160);
      EXPECT_EQ(streams[0]["height"], 160 * c.height / c.width);
      EXPECT_EQ(streams[1]["codec_type"], "audio");
    }

    const auto frame = app.call("extract_frame_at",
                                {{"path", c.file.string()}, {"timestamp", 0.5}, {"width", 64}});
    ASSERT_TRUE(frame.ok) << frame.value;
    const auto frame_size = testing::png_size(testing::png_bytes_of_data_url(frame.value));
    EXPECT_EQ(frame_size.height, 64u * c.height / c.width);
    const auto strip =
        app.call("extract_thumbnails", {{"path", c.file.string()}, {"count", 2}, {"width", 64}});
    ASSERT_TRUE(strip.ok) << strip.value;
    for (const Json& thumb : strip.value)
      EXPECT_EQ(testing::png_size(testing::png_bytes_of_data_url(thumb)).height,
                64u * c.height / c.width);

    const auto crop = app.call("detect_crop", {{"path", c.file.string()}});
    ASSERT_TRUE(crop.ok) << crop.value;
    EXPECT_EQ(crop.text, c.crop);
  }
}

} // namespace
} // namespace quorvane::media
