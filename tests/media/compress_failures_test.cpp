// compress_video when the world fails it: the source goes, the output folder turns read-only
// or fills up, the source ends early. Each answer names what the user can act on, and only
// whole results are left under the output's names.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <regex>

#include "setup/engine_state.hpp"
#include "support/faulty_disks.hpp"
#include "support/fixtures.hpp"
#include "support/headless_app.hpp"
#include "support/media_fixtures.hpp"

namespace quorvane::media {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::HeadlessApp;
using testing::Json;
using testing::names_in;

Json settings_for(const fs::path& input, const fs::path& output) {
  return testing::compress_settings(input, output, false);
}

std::string error_of(HeadlessApp& app, const Json& settings) {
  auto answer = app.call("compress_video", Json{{"settings", settings}});
  EXPECT_FALSE(answer.ok) << answer.value;
  return answer.ok ? "" : answer.value.get<std::string>();
}

TEST(CompressFailures, SourceRemovedBeforeTheRun) {
  HeadlessApp app({.register_system_ffmpeg = true});
  const fs::path dir = app.work_dir() / "videos";
  fs::create_directory(dir);
  const auto input = testing::make_clip(dir / "gone.mp4");
  fs::remove(input);
  EXPECT_EQ(error_of(app, settings_for(input, dir / "gone-squeezed.mp4")),
            "The source video " + input.string() + " no longer exists (FFmpeg: " + input.string() +
                ": No such file or directory).");
  EXPECT_TRUE(fs::is_empty(dir));
}

TEST(CompressFailures, OutputFolderThatIsReadOnly) {
  HeadlessApp app({.register_system_ffmpeg = true});
  const auto input = testing::make_clip(app.work_dir() / "in.mp4");
  const fs::path out = app.work_dir() / "out";
  fs::create_directory(out);
  testing::ImmutableFolder frozen(out);
  if (!frozen.reason.empty())
    GTEST_SKIP() << "no read-only folder here: " << frozen.reason;
  EXPECT_EQ(error_of(app, settings_for(input, out / "in-squeezed.mp4")),
            "The output folder " + out.string() + " is not writable.");
  EXPECT_TRUE(fs::is_empty(out));
}

// The folder turns read-only while FFmpeg writes: the finished video cannot take its name,
// so it stays under the name that says it is unfinished, and the answer says both.
TEST(CompressFailures, OutputFolderTurnsReadOnlyMidFile) {
  HeadlessApp app({.register_system_ffmpeg = true});
  const auto input =
      testing::make_clip(app.work_dir() / "in.mp4", {.seconds = 6, .width = 640, .height = 360});
  const fs::path out = app.work_dir() / "out";
  fs::create_directory(out);
  Json settings = settings_for(input, out / "in-squeezed.mp4");
  settings.update(Json{{"preset", "veryslow"}, {"width", 640}});
  auto pending = app.shell().invoke("compress_video", Json{{"settings", settings}});
  ASSERT_TRUE(
      app.shell().wait_for_event([](const auto& e) { return e.name == "compress-progress"; }, 60s));
  testing::ImmutableFolder frozen(out);
  if (!frozen.reason.empty()) {
    (void)app.call("cancel_compression");
    pending.wait();
    GTEST_SKIP() << "no read-only folder here: " << frozen.reason;
  }
  ASSERT_EQ(pending.wait_for(120s), std::future_status::ready);
  const auto answer = pending.get();
  ASSERT_FALSE(answer.ok);
  const auto names = names_in(out);
  ASSERT_EQ(names.size(), 1u);
  EXPECT_TRUE(std::regex_match(names[0], std::regex(R"(in-squeezed\.partial-[a-z0-9]{6}\.mp4)")))
      << names[0];
  EXPECT_EQ(answer.value, "The output folder " + out.string() +
                              " is not writable. Its unfinished copy " + (out / names[0]).string() +
                              " could not be removed.");
}

// FFmpeg fails on the full disk while it writes the pictures (status 1), or while it moves
// the index to the front (FFmpeg 5.1 then ends with status 0, and the broken file is caught
// when it is read back): either way its unfinished file goes, and the answer says why.
TEST(CompressFailures, FullDiskLeavesNothing) {
  HeadlessApp app({.register_system_ffmpeg = true});
  const auto input =
      testing::make_clip(app.work_dir() / "in.mp4", {.seconds = 2, .width = 320, .height = 240});
  auto measured = app.call("compress_video",
                           Json{{"settings", settings_for(input, app.work_dir() / "measure.mp4")}});
  ASSERT_TRUE(measured.ok) << measured.value;
  const std::uint64_t pages = (measured.value["outputSize"].get<std::uint64_t>() + 4095) / 4096;
  struct Case {
    std::uint64_t disk_bytes;
    Json more;
  };
  for (const Case& c :
       {Case{128 * 1024, {{"crf", 10}, {"width", 320}}},
        Case{(pages + 1) * 4096, {{"crf", 5}, {"width", 320}, {"preset", "medium"}}}}) {
    const fs::path out = app.work_dir() / "small disk";
    testing::ScratchDisk disk(out, c.disk_bytes);
    if (!disk.mounted())
      GTEST_SKIP() << "no small disk here: " << disk.reason();
    Json settings = settings_for(input, out / "in-squeezed.mp4");
    settings.update(c.more); // far larger than the disk
    const std::string error = error_of(app, settings);
    EXPECT_TRUE(
        std::regex_match(error, std::regex("The disk that holds the output folder " + out.string() +
                                           R"( is full \(FFmpeg: .*No space left.*\)\.)")))
        << error;
    EXPECT_TRUE(fs::is_empty(out)) << c.more;
  }
}

// The video fits, its poster does not: the video is kept, the cut poster is removed, and the
// answer says why there is no poster.
TEST(CompressFailures, FullDiskCutsThePoster) {
  HeadlessApp app({.register_system_ffmpeg = true});
  const auto input =
      testing::make_clip(app.work_dir() / "in.mp4", {.seconds = 2, .width = 320, .height = 240});
  const Json probe_run = settings_for(input, app.work_dir() / "measure.mp4");
  auto measured = app.call("compress_video", Json{{"settings", probe_run}});
  ASSERT_TRUE(measured.ok) << measured.value;
  const std::uint64_t pages = (measured.value["outputSize"].get<std::uint64_t>() + 4095) / 4096;

  const fs::path out = app.work_dir() / "small disk";
  testing::ScratchDisk disk(out, (pages + 1) * 4096);
  if (!disk.mounted())
    GTEST_SKIP() << "no small disk here: " << disk.reason();
  auto answer =
      app.call("compress_video", Json{{"settings", settings_for(input, out / "in-squeezed.mp4")}});
  ASSERT_TRUE(answer.ok) << answer.value;
  EXPECT_EQ(answer.value["posterPath"], "");
  const std::string reason = answer.value["posterError"];
  EXPECT_EQ(reason.rfind("The disk that holds the output folder " + out.string() + " is full", 0),
            0u)
      << reason;
  EXPECT_EQ(names_in(out), std::vector<std::string>{"in-squeezed.mp4"});
  EXPECT_EQ(answer.value["outputSize"], fs::file_size(out / "in-squeezed.mp4"));
  EXPECT_EQ(testing::probe_streams(out / "in-squeezed.mp4").size(), 1u);
}

// A file cut off inside still probes at its full length (its index comes first) but holds
// pictures for less: the output stays, and the answer says where it ends.
TEST(CompressFailures, SourceThatEndsEarly) {
  HeadlessApp app({.register_system_ffmpeg = true});
  const auto whole = testing::make_clip(app.work_dir() / "whole.mp4",
                                        {.seconds = 6, .extra_args = {"-movflags", "+faststart"}});
  const std::string bytes = testing::read_file(whole);
  const fs::path cut = app.work_dir() / "cut.mp4";
  testing::write_file(cut, bytes.substr(0, bytes.size() * 2 / 5));
  const Json info = app.call("probe_video", Json{{"path", cut.string()}}).value;
  ASSERT_NEAR(info["duration"].get<double>(), 6.0, 0.1) << info;

  auto answer =
      app.call("compress_video", Json{{"settings", settings_for(cut, app.work_dir() / "o.mp4")}});
  ASSERT_TRUE(answer.ok) << answer.value;
  EXPECT_NEAR(answer.value["expectedDuration"].get<double>(), 6.0, 0.1);
  const double reached = answer.value["endedEarlyAt"];
  EXPECT_GT(reached, 0.5);
  EXPECT_LT(reached, 4.5);
  EXPECT_TRUE(fs::exists(app.work_dir() / "o.mp4"));
}

// How FFmpeg ended is told as it happened: a crash by its signal, a kill apart from a crash,
// and a plain status as a status even where it looks like a signal's. Standard error that is
// not text is left out rather than shown as replacement characters.
TEST(CompressFailures, ToolEndingsAreToldAsTheyHappened) {
  HeadlessApp app;
  const fs::path dir = app.work_dir();
  const auto input = testing::make_clip(dir / "in.mp4");
  fs::create_directories(dir / "out");
  const fs::path ffmpeg = dir / "ffmpeg";
  app.app().manage(
      std::make_shared<setup::FfmpegState>(setup::FfmpegState{ffmpeg, "/usr/bin/ffprobe"}));
  struct Case {
    std::string body;
    std::string error;
  };
  for (const Case& c : {
           Case{"ulimit -c 0\necho 'Segmentation fault ahead' >&2\nkill -SEGV $$",
                "FFmpeg crashed (signal 11, SIGSEGV) (FFmpeg: Segmentation fault ahead)"},
           Case{"kill -KILL $$", "FFmpeg was killed (signal 9, SIGKILL)"},
           Case{"exit 139", "FFmpeg exited with status: exit code: 139"},
           Case{"head -c 300000 /dev/urandom >&2\nexit 1",
                "FFmpeg exited with status: exit code: 1"},
           Case{"head -c 300000 /dev/urandom >&2\nprintf '\\n<#\\n' >&2\nexit 1",
                "FFmpeg exited with status: exit code: 1"},
           Case{"printf '\\377\\376\\375\\374\\373 ab\\n' >&2\nexit 1",
                "FFmpeg exited with status: exit code: 1"},
       }) {
    testing::write_script(ffmpeg, c.body);
    EXPECT_EQ(error_of(app, settings_for(input, dir / "out" / "o.mp4")), c.error) << c.body;
  }
  EXPECT_TRUE(fs::is_empty(dir / "out"));
}

// The engine folder removed while the program runs: every media command says what is wrong
// and what mends it, instead of a missing file the user cannot place.
TEST(CompressFailures, EngineFolderRemovedWhileRunning) {
  HeadlessApp app;
  const fs::path engine = app.work_dir() / "data" / "ffmpeg";
  fs::create_directories(engine);
  const auto ffmpeg = testing::write_script(engine / "ffmpeg", "exec /usr/bin/ffmpeg \"$@\"");
  const auto ffprobe = testing::write_script(engine / "ffprobe", "exec /usr/bin/ffprobe \"$@\"");
  app.app().manage(std::make_shared<setup::FfmpegState>(setup::FfmpegState{ffmpeg, ffprobe}));
  const auto input = testing::make_clip(app.work_dir() / "in.mp4");
  ASSERT_TRUE(app.call("probe_video", Json{{"path", input.string()}}).ok);

  fs::remove_all(engine);
  const std::string path = input.string();
  for (const auto& [command, args] : std::vector<std::pair<std::string, Json>>{
           {"probe_video", {{"path", path}}},
           {"compress_video", {{"settings", settings_for(input, app.work_dir() / "o.mp4")}}},
           {"detect_crop", {{"path", path}}},
           {"extract_frame_at", {{"path", path}, {"timestamp", 0.5}, {"width", 160}}},
           {"extract_thumbnails", {{"path", path}, {"count", 4}, {"width", 160}}},
       }) {
    auto answer = app.call(command, args);
    ASSERT_FALSE(answer.ok) << command;
    EXPECT_EQ(answer.value, "The media engine is missing; restarting Quorvane installs it again.")
        << command;
  }
  EXPECT_FALSE(fs::exists(app.work_dir() / "o.mp4"));
}

} // namespace
} // namespace quorvane::media
