// Every command that takes a path reads a regular file, or a link to one, and nothing else:
// a named pipe, a device or a folder is refused at once with a sentence, and no tool is
// started for it (one would wait on a pipe for good, or read a device without end).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "media/editor_work.hpp"
#include "media/tool_limit.hpp"
#include "setup/engine_state.hpp"
#include "support/editor_fixtures.hpp"
#include "support/fixtures.hpp"
#include "support/headless_app.hpp"
#include "support/media_fixtures.hpp"

namespace quorvane::media {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::HeadlessApp;
using testing::Json;

class RegularFiles : public ::testing::Test {
protected:
  RegularFiles() {
    // Long limits: a tool that opened a pipe would still be waiting when the test gives up.
    tool_limit(app.app())->set(10min);
    editor_work(app.app())->set_frame_limit(10min);
    app.app().manage(
        std::make_shared<setup::FfmpegState>(setup::FfmpegState{ffmpeg.program(), ffprobe}));
    fs::create_directory(dir);
    if (::mkfifo((dir / "held.mp4").c_str(), 0600) != 0)
      throw std::runtime_error("mkfifo failed");
    fs::create_symlink(dir / "held.mp4", dir / "to held.mp4");
    fs::create_symlink("/dev/zero", dir / "zero.mp4");
    fs::create_directory(dir / "folder.mp4");
    testing::write_file(dir / "notes.txt", "a shopping list");
  }

  // A reader that did open the pipe gets its end, so that nothing outlives the test.
  ~RegularFiles() override {
    const int fd = ::open((dir / "held.mp4").c_str(), O_WRONLY | O_NONBLOCK);
    if (fd >= 0)
      ::close(fd);
  }

  // The answer of a call that must come without any tool's help; nothing when none came.
  std::optional<std::string> refusal(const std::string& command, const Json& args) {
    auto pending = app.shell().invoke(command, args);
    if (pending.wait_for(60s) != std::future_status::ready) {
      ADD_FAILURE() << command << " did not answer within a minute for " << args.dump();
      return std::nullopt;
    }
    const auto answer = pending.get();
    EXPECT_FALSE(answer.ok) << command << " " << args.dump();
    return answer.value.is_string() ? answer.value.get<std::string>() : answer.value.dump();
  }

  Json settings(const fs::path& input, const fs::path& output) {
    return testing::compress_settings(input, output);
  }

  HeadlessApp app;
  testing::RecordingFfmpeg ffmpeg{app.work_dir()};
  fs::path ffprobe_log = app.work_dir() / "ffprobe.log";
  fs::path ffprobe = testing::write_script(app.work_dir() / "recording-ffprobe",
                                           "echo \"$@\" >> '" + ffprobe_log.string() +
                                               "'\nexec /usr/bin/ffprobe \"$@\"");
  fs::path dir = app.work_dir() / "files";
};

TEST_F(RegularFiles, WhatIsNoFileIsRefusedAtOnceBeforeAnyTool) {
  const auto clip = testing::make_clip(dir / "clip.mp4", {.seconds = 1});
  const auto before = testing::names_in(dir);
  const fs::path out = dir / "clip-squeezed.mp4";
  struct Thing {
    const char* name;
    const char* kind;
  };
  for (const Thing& thing :
       {Thing{"held.mp4", "a named pipe"}, Thing{"to held.mp4", "a named pipe"},
        Thing{"zero.mp4", "a device"}, Thing{"folder.mp4", "a folder"}}) {
    SCOPED_TRACE(thing.name);
    const fs::path path = dir / thing.name;
    const std::string p = path.string();
    const std::string video = "The video " + p + " is " + thing.kind + ", not a file.";
    ASSERT_EQ(refusal("probe_video", {{"path", p}}), video);
    ASSERT_EQ(refusal("probe_video", {{"path", p}, {"set", "bulk-1"}}), video);
    ASSERT_EQ(refusal("extract_frame_at", {{"path", p}, {"timestamp", 0.5}, {"width", 64}}), video);
    ASSERT_EQ(refusal("extract_thumbnails", {{"path", p}, {"count", 3}, {"width", 64}}), video);
    ASSERT_EQ(refusal("detect_crop", {{"path", p}}), video);
    ASSERT_EQ(refusal("compress_video", {{"settings", settings(path, out)}}), video);

    Json marked = settings(clip, out);
    marked["watermarkPath"] = p;
    ASSERT_EQ(refusal("compress_video", {{"settings", marked}}),
              "The watermark image " + p + " is " + thing.kind + ", not a file.");
    ASSERT_EQ(refusal("compress_video", {{"settings", settings(clip, path)}}),
              "The output file " + p + " is " + thing.kind +
                  ", not a file; choose another name for it.");
  }
  const fs::path notes = dir / "notes.txt";
  ASSERT_EQ(refusal("compress_video", {{"settings", settings(clip, notes / "clip.mp4")}}),
            "The output folder " + notes.string() + " is a file, not a folder.");

  EXPECT_TRUE(ffmpeg.runs().empty()) << "FFmpeg was started";
  EXPECT_EQ(testing::read_file(ffprobe_log), "") << "FFprobe was started";
  EXPECT_EQ(testing::names_in(dir), before);
  EXPECT_TRUE(fs::is_empty(dir / "folder.mp4"));
}

// A link to a file is that file, for the video, the watermark and the output alike.
TEST_F(RegularFiles, LinksToFilesAreTheirFiles) {
  const auto clip = testing::make_clip(dir / "clip.mp4", {.seconds = 1});
  const auto mark = testing::make_png(dir / "mark.png", 16, 16);
  fs::create_symlink(clip, dir / "to clip.mp4");
  fs::create_symlink(mark, dir / "to mark.png");
  testing::write_file(dir / "older.mp4", "the video the user replaces");
  fs::create_symlink(dir / "older.mp4", dir / "to older.mp4");

  const auto probed = app.call("probe_video", {{"path", (dir / "to clip.mp4").string()}});
  ASSERT_TRUE(probed.ok) << probed.value;
  EXPECT_EQ(probed.value["width"], 160);
  Json marked = settings(dir / "to clip.mp4", dir / "to older.mp4");
  marked["watermarkPath"] = (dir / "to mark.png").string();
  const auto compressed = app.call("compress_video", {{"settings", marked}});
  ASSERT_TRUE(compressed.ok) << compressed.value;
  EXPECT_EQ(testing::probe_streams(dir / "to older.mp4")[0]["width"], 160);
}

} // namespace
} // namespace quorvane::media
