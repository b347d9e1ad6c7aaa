// probe_video and the duration probe against the real ffprobe, called as a page calls them.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <signal.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <limits>
#include <thread>

#include "media/probe.hpp"
#include "media/probe_slots.hpp"
#include "media/tool_limit.hpp"
#include "setup/engine_state.hpp"
#include "support/busy_processor.hpp"
#include "support/fixtures.hpp"
#include "support/headless_app.hpp"
#include "support/media_fixtures.hpp"
#include "support/run_task.hpp"

namespace quorvane::media {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::HeadlessApp;
using testing::Json;
using testing::run_task;

// Registers an FfmpegState whose ffprobe is the given program, with ffmpeg fixed at
// /usr/bin/ffmpeg, so the page's probe_video calls after it run that program; tests built without
// the system engine call it before their first probe.
void use_ffprobe(HeadlessApp& app, const fs::path& ffprobe) {
  app.app().manage(
      std::make_shared<setup::FfmpegState>(setup::FfmpegState{"/usr/bin/ffmpeg", ffprobe}));
}

// The expected values are those of the default clip: 160 x 120, about 2 s, h264 at 25 fps, with
// audio; the space in its name shows fileName keeps the name whole.
TEST(ProbeVideo, DescribesAClip) {
  HeadlessApp app({.register_system_ffmpeg = true});
  const auto clip = testing::make_clip(app.work_dir() / "clip one.mp4");
  auto answer = app.call("probe_video", Json{{"path", clip.string()}});
  ASSERT_TRUE(answer.ok) << answer.value;
  const Json& info = answer.value;
  EXPECT_EQ(info["width"], 160);
  EXPECT_EQ(info["height"], 120);
  EXPECT_NEAR(info["duration"].get<double>(), 2.0, 0.1);
  EXPECT_EQ(info["codec"], "h264");
  EXPECT_EQ(info["fps"], 25.0);
  EXPECT_GT(info["bitrate"].get<std::uint64_t>(), 0u);
  EXPECT_EQ(info["hasAudio"], true);
  EXPECT_EQ(info["fileSize"], fs::file_size(clip));
  // 160 x 120 divided by their common factor 40 gives 4:3.
  EXPECT_EQ(info["aspectRatio"], "4:3");
  EXPECT_EQ(info["filePath"], clip.string());
  EXPECT_EQ(info["fileName"], "clip one.mp4");
  // The keys in the order the pages expect.
  EXPECT_EQ(answer.text.find(R"({"width":)"), 0u) << answer.text;
  const std::vector<std::string> order = {"width",       "height",   "duration", "codec",
                                          "fps",         "bitrate",  "hasAudio", "fileSize",
                                          "aspectRatio", "filePath", "fileName"};
  // Each key is searched from where the one before it was found, so a key written before its
  // predecessor is not found and the assertion names it.
  std::size_t at = 0;
  for (const auto& key : order) {
    const auto found = answer.text.find("\"" + key + "\":", at);
    ASSERT_NE(found, std::string::npos) << key << " out of order in " << answer.text;
    at = found;
  }
}

// Three rules: a file with no video is refused by name, video need not be the first stream, and a
// fractional frame rate is reported rounded.
TEST(ProbeVideo, StreamRules) {
  HeadlessApp app({.register_system_ffmpeg = true});
  const auto audio_only = testing::make_audio_only(app.work_dir() / "tone.m4a");
  auto refused = app.call("probe_video", Json{{"path", audio_only.string()}});
  ASSERT_FALSE(refused.ok);
  EXPECT_EQ(refused.value, "No video stream found");

  // Audio as the first stream, video as the second.
  const auto audio_first =
      testing::make_clip(app.work_dir() / "audio-first.mkv",
                         {.width = 96, .height = 64, .extra_args = {"-map", "1:a", "-map", "0:v"}});
  // Guards the fixture: if the first stream were video, the width and height checks below would
  // pass without proving that probe_video looks past an audio stream.
  ASSERT_EQ(testing::probe_streams(audio_first)[0]["codec_type"], "audio");
  auto second = app.call("probe_video", Json{{"path", audio_first.string()}});
  ASSERT_TRUE(second.ok) << second.value;
  EXPECT_EQ(second.value["width"], 96);
  EXPECT_EQ(second.value["height"], 64);
  EXPECT_EQ(second.value["hasAudio"], true);
  // 96 x 64 divided by their common factor 32 gives 3:2.
  EXPECT_EQ(second.value["aspectRatio"], "3:2");

  // The extra -r 30000/1001 gives the NTSC rate of 29.97002997..., which the answer must give as
  // exactly 29.97.
  const auto ntsc = testing::make_clip(
      app.work_dir() / "ntsc.mp4",
      {.seconds = 1, .fps = 30, .audio = false, .extra_args = {"-r", "30000/1001"}});
  auto rate = app.call("probe_video", Json{{"path", ntsc.string()}});
  ASSERT_TRUE(rate.ok) << rate.value;
  EXPECT_EQ(rate.value["fps"], 29.97);
  EXPECT_EQ(rate.value["hasAudio"], false);
}

// FFmpeg turns a phone's portrait clip before every filter, so the pages must see the turned
// size; a half turn keeps it.
TEST(ProbeVideo, TurnedClipsProbeAsDisplayed) {
  HeadlessApp app({.register_system_ffmpeg = true});
  struct Case {
    int degrees;
    int width, height;
    const char* ratio;
  };
  // A quarter turn either way swaps 1280 x 720 into 720 x 1280; the half turn leaves the size as
  // stored.
  for (const Case& c :
       {Case{90, 720, 1280, "9:16"}, Case{270, 720, 1280, "9:16"}, Case{180, 1280, 720, "16:9"}}) {
    const auto clip = testing::make_turned_clip(
        app.work_dir() / fmt::format("phone{}.mp4", c.degrees), c.degrees);
    const std::string digest = testing::file_digest(clip);
    auto answer = app.call("probe_video", Json{{"path", clip.string()}});
    ASSERT_TRUE(answer.ok) << answer.value;
    EXPECT_EQ(answer.value["width"], c.width) << c.degrees;
    EXPECT_EQ(answer.value["height"], c.height) << c.degrees;
    EXPECT_EQ(answer.value["aspectRatio"], c.ratio) << c.degrees;
    // Probing must only read: the file's digest after the call equals the one before it.
    EXPECT_EQ(testing::file_digest(clip), digest);
  }
}

// The mjpeg cover is marked attached_pic and comes first, so a probe that took the first video
// stream would answer mjpeg instead of the 320 x 240 h264 stream.
TEST(ProbeVideo, CoverPictureIsNotTheVideo) {
  HeadlessApp app({.register_system_ffmpeg = true});
  const auto covered = testing::make_cover_art_mp4(app.work_dir() / "song video.mp4");
  const Json streams = testing::probe_streams(covered);
  ASSERT_EQ(streams[0]["codec_name"], "mjpeg"); // the fixture's point: the cover comes first
  ASSERT_EQ(streams[0]["disposition"]["attached_pic"], 1);
  auto answer = app.call("probe_video", Json{{"path", covered.string()}});
  ASSERT_TRUE(answer.ok) << answer.value;
  EXPECT_EQ(answer.value["codec"], "h264");
  EXPECT_EQ(answer.value["width"], 320);
  EXPECT_EQ(answer.value["height"], 240);
  EXPECT_EQ(answer.value["fps"], 25.0);
  EXPECT_EQ(answer.value["aspectRatio"], "4:3");
  EXPECT_EQ(answer.value["hasAudio"], true);

  // With only the cover picture left, the file counts as having no video at all, so an attached
  // picture is never taken as the video.
  const auto cover_only = testing::make_cover_art_mp4(app.work_dir() / "cover.mp4", true);
  auto refused = app.call("probe_video", Json{{"path", cover_only.string()}});
  ASSERT_FALSE(refused.ok);
  EXPECT_EQ(refused.value, "No video stream found");
}

// A file FFprobe cannot read is answered with FFprobe's own reason.
TEST(ProbeVideo, FailuresAnswerTheirTexts) {
  // Four unreadable inputs: text named .mp4, an empty file, a clip cut in half, and a path that
  // does not exist.
  HeadlessApp app({.register_system_ffmpeg = true});
  const fs::path dir = app.work_dir();
  const fs::path text_file = dir / "notes.mp4";
  std::ofstream(text_file) << "not a video";
  std::ofstream(dir / "empty.mp4").flush();
  const auto clip = testing::make_clip(dir / "clip.mp4");
  const std::string bytes = testing::read_file(clip);
  // Cut in the middle, before the index at the end.
  testing::write_file(dir / "cut.mp4", bytes.substr(0, bytes.size() / 2));
  struct Case {
    fs::path path;
    std::string reason;
  };
  for (const Case& c : {Case{text_file, "Invalid data found when processing input"},
                        Case{dir / "empty.mp4", "Invalid data found when processing input"},
                        Case{dir / "cut.mp4", "Invalid data found when processing input"},
                        Case{dir / "gone.mp4", "No such file or directory"}}) {
    auto answer = app.call("probe_video", Json{{"path", c.path.string()}});
    ASSERT_FALSE(answer.ok) << c.path;
    // The answer is "ffprobe failed: ", then the path and FFprobe's own reason after a colon.
    EXPECT_EQ(answer.value, "ffprobe failed: " + c.path.string() + ": " + c.reason);
  }
  // The duration probe does not fail on an unreadable file: it answers 0, as in the case of output
  // "garbage" with exit code 1 below.
  EXPECT_EQ(run_task(probe_duration_us("/usr/bin/ffprobe", text_file.string())), 0);

  // A program path that does not exist fails before any output is read; rfind with position 0 is a
  // starts-with check.
  auto no_program = probe_video_info(app.work_dir() / "no-ffprobe", text_file.string());
  ASSERT_FALSE(no_program);
  EXPECT_EQ(no_program.error().rfind("Failed to run ffprobe: ", 0), 0u) << no_program.error();
  // Being longer than the prefix shows a reason from the system follows it.
  EXPECT_GT(no_program.error().size(), std::string("Failed to run ffprobe: ").size());
  auto no_duration = run_task(probe_duration_us(app.work_dir() / "no-ffprobe", text_file.string()));
  ASSERT_FALSE(no_duration);
  EXPECT_EQ(no_duration.error().rfind("Failed to run ffprobe: ", 0), 0u) << no_duration.error();

  // A failure without a word on standard error still says what is wrong.
  auto silent =
      probe_video_info(testing::fake_program(dir / "silent-ffprobe", "", 1), text_file.string());
  ASSERT_FALSE(silent);
  EXPECT_EQ(silent.error(), "ffprobe failed: the file is not a video that can be read");
}

// These cases run probe_video_info on fake programs and need no real engine, so the app is built
// without one until use_ffprobe below.
TEST(ProbeVideo, ReadsWhatFfprobeWritesByTheRecordRules) {
  HeadlessApp app;
  const fs::path dir = app.work_dir();
  struct Case {
    const char* name;
    std::string out;
    int code;
    std::string err;
    const char* answer_prefix; // the whole answer when it is not JSON
  };
  const std::string stream = R"({"codec_type": "video", "width": 1920, "height": 1080})";
  for (const Case& c : {
           // The first four are refused when the output is read: a bit rate given as a number, a
           // stream without codec_type, a key given twice, and two JSON values one after the
           // other. The last exits with 1, so its answer comes from standard error, not from the
           // "{}" it writes; the answer starts with the second line, not "first line", and the
           // invalid byte in it is replaced.
           Case{"bit rate as number",
                R"({"streams": [)" + stream + R"(], "format": {"bit_rate": 128000}})", 0, "",
                "Failed to parse ffprobe JSON: "},
           Case{"stream without type",
                R"({"streams": [)" + stream + R"(, {"codec_name": "aac"}], "format": {}})", 0, "",
                "Failed to parse ffprobe JSON: "},
           Case{"repeated key",
                R"({"streams": [{"codec_type": "video", "codec_type": "video"}], "format": {}})", 0,
                "", "Failed to parse ffprobe JSON: "},
           Case{"two values", R"({"streams": [], "format": {}}{"streams": [], "format": {}})", 0,
                "", "Failed to parse ffprobe JSON: "},
           Case{"exit code with message", "{}", 1, "first line\nbad \xff input\n",
                "ffprobe failed: bad \xef\xbf\xbd input"},
       }) {
    const auto program = testing::fake_program(dir / "fake-ffprobe", c.out, c.code, c.err);
    auto answer = probe_video_info(program, "/v/clip.mp4");
    // Each case must fail; only the start of the answer is compared.
    ASSERT_FALSE(answer) << c.name;
    EXPECT_EQ(answer.error().rfind(c.answer_prefix, 0), 0u) << c.name << ": " << answer.error();
  }

  // A valid text with trailing white space, a ratio of 0:1 and "N/A" values.
  const auto program =
      testing::fake_program(dir / "good-ffprobe",
                            R"({"streams": [{"codec_type": "video", "width": 1920, "height": 1080,
          "display_aspect_ratio": "0:1", "r_frame_rate": "0/0", "extra": {"a": 1}}],
          "format": {"duration": "N/A", "bit_rate": "N/A"}})"
                            "\n \n");
  // This output is accepted despite the trailing white space and the unknown "extra" field; the
  // path "/v/sub/" does not exist.
  use_ffprobe(app, program);
  auto answer = app.call("probe_video", Json{{"path", "/v/sub/"}});
  ASSERT_TRUE(answer.ok) << answer.value;
  // Traced: the 0:1 ratio is set aside and 1920 x 1080 divided by 120 gives 16:9; the 0/0 rate
  // gives fps 0.0; "N/A" duration and bit rate give 0; the missing codec_name gives "unknown", no
  // audio stream gives false, the missing file gives size 0, and the trailing slash is dropped
  // from the name "sub".
  EXPECT_EQ(answer.text, R"({"width":1920,"height":1080,"duration":0.0,"codec":"unknown",)"
                         R"("fps":0.0,"bitrate":0,"hasAudio":false,"fileSize":0,)"
                         R"("aspectRatio":"16:9","filePath":"/v/sub/","fileName":"sub"})");
}

// The duration is read from the format record in whole microseconds: 12.5 s becomes 12,500,000.
TEST(ProbeDuration, MicrosecondsFromTheFormat) {
  HeadlessApp app({.register_system_ffmpeg = true});
  testing::ClipSpec silent;
  silent.audio = false;
  const auto clip = testing::make_clip(app.work_dir() / "clip.mkv", silent);
  auto real = run_task(probe_duration_us("/usr/bin/ffprobe", clip.string()));
  ASSERT_TRUE(real) << real.error();
  EXPECT_NEAR(static_cast<double>(*real), 2'000'000.0, 100'000.0);

  struct Case {
    std::string out;
    int code;
    std::int64_t us; // or -1 for a parse failure
  };
  // Traced: "N/A" or a missing duration gives 0; "-3" stays negative at -3,000,000; 1e30 is
  // clamped to the int64 maximum; a duration given as a number, or a record without "format", is a
  // parse failure. For MP4 and Matroska, 14.0 minus the start 10.0 gives 4,000,000, while MPEG-TS
  // keeps its 4.0; a negative start of -0.023 is not subtracted, so 2.5 s does not become 2.523 s.
  // Output "garbage" answers 0 on exit code 1 and a parse failure on exit code 0.
  for (const Case& c :
       {Case{R"({"format": {"duration": "12.5"}})", 0, 12'500'000},
        Case{R"({"format": {"duration": "N/A"}})", 0, 0}, Case{R"({"format": {}})", 0, 0},
        Case{R"({"format": {"duration": "-3"}})", 0, -3'000'000},
        Case{R"({"format": {"duration": "1e30"}})", 0, std::numeric_limits<std::int64_t>::max()},
        Case{R"({"format": {"duration": 12.5}})", 0, -1}, Case{R"({"streams": []})", 0, -1},
        // MP4 and Matroska count their length from zero: streams that start at 10 s span 4 s.
        Case{R"({"format": {"format_name": "mov,mp4,m4a,3gp,3g2,mj2", "start_time": "10.000000",
                "duration": "14.000000"}})",
             0, 4'000'000},
        Case{R"({"format": {"format_name": "matroska,webm", "start_time": "10.000000",
                "duration": "14.000000"}})",
             0, 4'000'000},
        // MPEG-TS gives the span itself, wherever it starts.
        Case{R"({"format": {"format_name": "mpegts", "start_time": "11.400000",
                "duration": "4.000000"}})",
             0, 4'000'000},
        // An audio stream a little before zero moves nothing.
        Case{R"({"format": {"format_name": "mov,mp4,m4a,3gp,3g2,mj2", "start_time": "-0.023000",
                "duration": "2.500000"}})",
             0, 2'500'000},
        Case{"garbage", 1, 0}, Case{"garbage", 0, -1}}) {
    const auto program = testing::fake_program(app.work_dir() / "fake-ffprobe", c.out, c.code);
    auto us = run_task(probe_duration_us(program, "x.mp4"));
    // -1 marks an expected parse failure, since no case expects a duration of -1 µs.
    if (c.us == -1) {
      ASSERT_FALSE(us) << c.out;
      EXPECT_EQ(us.error().rfind("Failed to parse ffprobe JSON: ", 0), 0u) << us.error();
    } else {
      ASSERT_TRUE(us) << c.out << ": " << us.error();
      EXPECT_EQ(*us, c.us) << c.out;
    }
  }
}

TEST(ProbeSource, TheAudioRateIsThatOfTheStreamFfmpegTakes) {
  // Builds one audio stream as ffprobe writes it, with the sample rate as text; the doubled braces
  // are literal braces in the fmt format.
  const auto audio = [](const char* rate, int channels, int is_default) {
    return fmt::format(R"({{"codec_type": "audio", "sample_rate": "{}", "channels": {},
                          "disposition": {{"default": {}}}}})",
                       rate, channels, is_default);
  };
  const std::string video = R"({"codec_type": "video", "width": 64, "height": 48})";
  struct Case {
    const char* name;
    std::string streams;
    std::uint32_t rate;
  };
  // Traced: a stream marked default wins even over one with more channels (48000 over 96000 with 6
  // channels); without one, the most channels win (6 over 2); on equal channels the first stream
  // wins (44100); no audio, or a rate of "N/A", gives 0.
  for (const Case& c : {
           Case{"no audio", video, 0},
           Case{"one stream", video + "," + audio("96000", 2, 1), 96'000},
           Case{"most channels", audio("44100", 2, 0) + "," + audio("96000", 6, 0), 96'000},
           Case{"first of equals", audio("44100", 2, 0) + "," + audio("96000", 2, 0), 44'100},
           Case{"the default first", audio("96000", 6, 0) + "," + audio("48000", 2, 1), 48'000},
           Case{"no rate told", audio("N/A", 2, 1), 0},
       }) {
    // Each case is wrapped in a whole record with an empty format, which must be accepted before
    // the rate is chosen.
    const auto output = read_ffprobe_output(R"({"streams": [)" + c.streams + R"(], "format": {}})");
    ASSERT_TRUE(output) << c.name << ": " << output.error();
    EXPECT_EQ(chosen_audio_rate(*output), c.rate) << c.name;
  }
}

// The arguments are checked before the engine, and the engine before the file: a missing path is
// named first, then the missing engine state, and only once an engine is registered does the call
// reach ffprobe and fail on the missing file.
TEST(ProbeVideo, ArgumentsBeforeTheEngine) {
  HeadlessApp app;
  auto no_path = app.call("probe_video", Json::object());
  ASSERT_FALSE(no_path.ok);
  EXPECT_NE(no_path.value.get<std::string>().find("`path`"), std::string::npos) << no_path.value;
  auto no_engine = app.call("probe_video", Json{{"path", "/v/clip.mp4"}});
  ASSERT_FALSE(no_engine.ok);
  EXPECT_NE(no_engine.value.get<std::string>().find("`ffmpeg`"), std::string::npos)
      << no_engine.value;
  EXPECT_NE(no_engine.value.get<std::string>().find("FfmpegState"), std::string::npos);
  app.register_system_ffmpeg();
  auto after = app.call("probe_video", Json{{"path", "/v/clip.mp4"}});
  EXPECT_EQ(after.value, "ffprobe failed: /v/clip.mp4: No such file or directory");
}

// An FFprobe that crashed or was killed says nothing of the file, and the answer does not
// blame it; standard error that is not text is left out.
TEST(ProbeVideo, EndedFfprobeIsNotBlamedOnTheFile) {
  // The fake ffprobe is rewritten for each case at the path registered once here.
  HeadlessApp app;
  const fs::path dir = app.work_dir();
  const auto clip = testing::make_clip(dir / "clip.mp4");
  use_ffprobe(app, dir / "ffprobe");
  struct Case {
    std::string body;
    std::string error;
  };
  // ulimit -c 0 keeps the crashing shell from writing a core file. The last two cases write 300000
  // random bytes to standard error; in the second a short printable line ends it, and still the
  // answer is the generic one.
  for (const Case& c : {
           Case{"ulimit -c 0\nkill -SEGV $$", "FFprobe crashed (signal 11, SIGSEGV)"},
           Case{"kill -KILL $$", "FFprobe was killed (signal 9, SIGKILL)"},
           Case{"head -c 300000 /dev/urandom >&2\nexit 1",
                "ffprobe failed: the file is not a video that can be read"},
           Case{"head -c 300000 /dev/urandom >&2\nprintf '\\n<#\\n' >&2\nexit 1",
                "ffprobe failed: the file is not a video that can be read"},
       }) {
    testing::write_script(dir / "ffprobe", c.body);
    auto answer = app.call("probe_video", Json{{"path", clip.string()}});
    ASSERT_FALSE(answer.ok) << c.body;
    EXPECT_EQ(answer.value, c.error) << c.body;
    // Only for an FFprobe ended by a signal does the duration probe give the same error; an
    // ordinary failing exit gives it 0.
    if (c.error.starts_with("FFprobe")) {
      EXPECT_EQ(run_task(probe_duration_us(dir / "ffprobe", clip.string())).error(), c.error);
    }
  }
}

// On a processor busy with eight loops at normal priority FFprobe waits most of the time for
// its turn: slow, not stuck. The file the user opened is probed at normal priority and a bulk
// set's file below it, and neither is refused for taking long.
TEST(ProbeVideo, ABusyMachineIsSlowNotAReasonToRefuseAFile) {
  // The app has no engine registered; the pinned wrapper installed below is its only ffprobe.
  HeadlessApp app;
  // Far above the processor time FFprobe needs for a small clip, below the wall time it takes
  // on that processor.
  tool_limit(app.app())->set(500ms);
  const testing::BusyProcessor busy;
  const fs::path dir = app.work_dir();
  const auto opened = testing::make_clip(dir / "opened.mp4");
  const fs::path listed = dir / "listed.mp4";
  fs::copy_file(opened, listed);
  use_ffprobe(app, busy.pinned(dir / "engine" / "ffprobe", "/usr/bin/ffprobe", dir / "runs"));

  // Both calls succeed although, by the comment above, each run takes longer in wall time than the
  // 500 ms limit.
  const auto alone = app.call("probe_video", Json{{"path", opened.string()}});
  ASSERT_TRUE(alone.ok) << alone.value;
  EXPECT_EQ(alone.value["width"], 160);
  const auto in_set = app.call("probe_video", Json{{"path", listed.string()}, {"set", "set-1"}});
  ASSERT_TRUE(in_set.ok) << in_set.value;
  EXPECT_EQ(in_set.value["width"], 160);
  // The wrapper records each run in order, starting with 0 for the opened file and 10 for the
  // set's file.
  EXPECT_EQ(testing::pinned_runs(dir / "runs"),
            (std::vector<std::string>{"0 " + opened.string(), "10 " + listed.string()}));
}

// Signal 0 only tests for the process; kill failing with ESRCH means no process with that id
// exists. stoi throws on a name that is not a number.
bool ended(const std::string& pid) {
  return ::kill(std::stoi(pid), 0) != 0 && errno == ESRCH;
}

// The process ids the held runs wrote whole; a name with a dot is still being written.
std::vector<std::string> held_runs(const fs::path& folder) {
  std::vector<std::string> pids;
  for (const auto& name : testing::names_in(folder))
    if (!name.starts_with("."))
      pids.push_back(name);
  return pids;
}

// Leaving a bulk set ends its probes that still run, not only those waiting, so that the next
// file the user opens has the processors at once.
TEST(ProbeVideo, ALeftSetsRunningProbesEndAtOnce) {
  HeadlessApp app;
  // Nothing but leaving the set ends the held probes before the two minutes they hang.
  tool_limit(app.app())->set(5min);
  const fs::path dir = app.work_dir();
  const fs::path running = dir / "running";
  fs::create_directories(running);
  // A run for a file of the set writes its process id, whole, then never ends by itself.
  use_ffprobe(app, testing::write_script(dir / "ffprobe", "case \"$*\" in *held-*)\n"
                                                          "  echo $$ > '" +
                                                              running.string() + "'/.$$ && mv '" +
                                                              running.string() + "'/.$$ '" +
                                                              running.string() +
                                                              "'/$$\n"
                                                              "  exec sleep 120 ;;\n"
                                                              "esac\n"
                                                              "exec /usr/bin/ffprobe \"$@\""));
  // Three more requests than slots, so every slot holds a run and three requests wait for one.
  const std::size_t slots = probe_slots().limit();
  std::vector<std::future<shell::HeadlessBackend::Answer>> pending;
  for (std::size_t i = 0; i < slots + 3; ++i) {
    const fs::path file = dir / ("held-" + std::to_string(i) + ".mp4");
    testing::write_file(file, "a file of the set");
    // invoke answers with a future, so every request is made before any answers.
    pending.push_back(
        app.shell().invoke("probe_video", Json{{"path", file.string()}, {"set", "left"}}));
  }
  const auto until = std::chrono::steady_clock::now() + 5min;
  // Polls every 20 ms, for up to five minutes, until every slot's run has written its id.
  while (held_runs(running).size() < slots && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(20ms);
  // Exactly as many runs as slots: the three extra requests are waiting, not running.
  ASSERT_EQ(held_runs(running).size(), slots) << "the set's probes that fill the slots";

  ASSERT_TRUE(app.call("drop_probes", Json{{"set", "left"}}).ok);
  std::size_t stopped = 0, not_run = 0;
  for (auto& answer : pending) {
    // 90 s is shorter than the 120 s sleep, so each answer here comes from dropping the set, not
    // from the runs ending.
    ASSERT_EQ(answer.wait_for(90s), std::future_status::ready) << "a probe of the left set";
    const std::string text = answer.get().value;
    // Runs that held a slot answer that they were stopped, and those still waiting that they were
    // not run; the counts must match the slots and the three extra requests.
    stopped += text == "FFprobe was stopped while reading the file";
    not_run += text == "Probe not run: the files it was asked for were closed";
  }
  EXPECT_EQ(stopped, slots);
  EXPECT_EQ(not_run, 3u);
  // Every recorded process must be gone, not just answered for.
  for (const auto& pid : held_runs(running))
    EXPECT_TRUE(ended(pid)) << "FFprobe " << pid << " still runs";

  // A new file probes at once, so the dropped runs gave their slots back.
  const auto clip = testing::make_clip(dir / "next.mp4");
  const auto next = app.call("probe_video", Json{{"path", clip.string()}});
  EXPECT_TRUE(next.ok) << next.value;
}

} // namespace
} // namespace quorvane::media
