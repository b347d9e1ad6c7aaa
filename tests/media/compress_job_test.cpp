// compress_video and cancel_compression with the real ffmpeg, called as a page calls them.
#include <gtest/gtest.h>

#include <fmt/format.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <sstream>
#include <thread>

#include "media/tool_limit.hpp"
#include "runtime/text.hpp"
#include "setup/engine_state.hpp"
#include "support/busy_processor.hpp"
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
using testing::names_in;

using Event = shell::HeadlessBackend::Event;

Json settings_for(const fs::path& input, const fs::path& output) {
  return testing::compress_settings(input, output);
}

std::vector<Event> progress_events(HeadlessApp& app) {
  // A call answered on the loop thread flushes the events posted before it.
  EXPECT_TRUE(app.call("get_arch").ok);
  std::vector<Event> events;
  for (auto& event : app.shell().events())
    if (event.name == "compress-progress")
      events.push_back(event);
  return events;
}

// The FFmpeg processes this test has started that are still there, running or not yet reaped.
std::size_t ffmpeg_children() {
  std::size_t n = 0;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator("/proc", error)) {
    std::ifstream stat(entry.path() / "stat");
    std::string line;
    if (!std::getline(stat, line))
      continue;
    // "pid (name) state ppid ...", where the name may hold spaces and brackets.
    const auto open = line.find('(');
    const auto close = line.rfind(')');
    if (open == std::string::npos || close == std::string::npos || close < open)
      continue;
    std::istringstream rest(line.substr(close + 1));
    char state = 0;
    pid_t parent = 0;
    rest >> state >> parent;
    if (line.substr(open + 1, close - open - 1) == "ffmpeg" && parent == ::getpid())
      ++n;
  }
  return n;
}

// Waits, at most a minute, until no FFmpeg this test started is left; false when one is.
bool no_ffmpeg_left() {
  const auto until = std::chrono::steady_clock::now() + 1min;
  while (ffmpeg_children() > 0) {
    if (std::chrono::steady_clock::now() > until)
      return false;
    std::this_thread::sleep_for(20ms);
  }
  return true;
}

void use_engine(HeadlessApp& app, const fs::path& ffmpeg, const fs::path& ffprobe) {
  app.app().manage(std::make_shared<setup::FfmpegState>(setup::FfmpegState{ffmpeg, ffprobe}));
}

TEST(CompressVideo, EncodesWithProgressPosterAndResult) {
  HeadlessApp app({.register_system_ffmpeg = true});
  // Long enough at "medium" for several progress blocks.
  const auto input = testing::make_clip(app.work_dir() / "source clip.mov",
                                        {.seconds = 4, .width = 320, .height = 240});
  const std::string digest = testing::file_digest(input);
  const fs::path output = app.work_dir() / "source clip-squeezed.mp4";
  Json settings = settings_for(input, output);
  settings["preset"] = "medium";
  settings["width"] = 240;

  auto answer = app.call("compress_video", Json{{"settings", settings}});
  ASSERT_TRUE(answer.ok) << answer.value;

  const auto events = progress_events(app);
  ASSERT_GE(events.size(), 2u);
  // "N/A" until FFmpeg gives a figure; FFmpeg 5.1 already gives one ("0x" at worst) in its
  // first block, so the first events show either.
  const std::regex figure(R"([0-9.]+(e[+-]\d+)?x)");
  bool figured = false;
  for (const auto& event : events) {
    const std::string speed = event.payload["speed"];
    if (speed == "N/A") {
      EXPECT_FALSE(figured) << "back to N/A: " << event.text;
    } else {
      EXPECT_TRUE(std::regex_match(speed, figure)) << event.text;
      figured = true;
    }
  }
  double last_percent = 0;
  for (std::size_t i = 0; i + 1 < events.size(); ++i) {
    const double percent = events[i].payload["percent"].get<double>();
    EXPECT_GE(percent, last_percent) << events[i].text;
    EXPECT_LE(percent, 99.9) << events[i].text;
    last_percent = percent;
  }
  const Json& last = events.back().payload;
  EXPECT_EQ(last["percent"], 100.0);
  EXPECT_TRUE(std::regex_match(last["speed"].get<std::string>(), std::regex(R"(\d+\.\dx)")))
      << last["speed"];
  EXPECT_NEAR(last["currentTime"].get<double>(), 4.0, 0.2);
  EXPECT_EQ(testing::key_order(events.back().text),
            (std::vector<std::string>{"percent", "currentTime", "fps", "speed", "estimatedSize"}));

  const Json& result = answer.value;
  // The specified keys first; then what the page shows beside them.
  EXPECT_EQ(
      testing::key_order(answer.text),
      (std::vector<std::string>{"outputPath", "posterPath", "outputSize", "inputSize", "duration",
                                "posterError", "endedEarlyAt", "expectedDuration"}));
  EXPECT_EQ(result["posterError"], "");
  EXPECT_EQ(result["endedEarlyAt"], 0.0);
  EXPECT_NEAR(result["expectedDuration"].get<double>(), 4.0, 0.1);
  // Only the whole results are left: no unfinished file.
  EXPECT_EQ(names_in(app.work_dir()),
            (std::vector<std::string>{"data", "source clip-squeezed-poster.png",
                                      "source clip-squeezed.mp4", "source clip.mov", "tmp"}));
  EXPECT_EQ(result["outputPath"], output.string());
  EXPECT_EQ(result["posterPath"], (app.work_dir() / "source clip-squeezed-poster.png").string());
  EXPECT_TRUE(testing::is_png(result["posterPath"].get<std::string>()));
  EXPECT_EQ(result["outputSize"], fs::file_size(output));
  EXPECT_EQ(result["inputSize"], fs::file_size(input));
  EXPECT_GT(result["duration"].get<double>(), 0.0);
  EXPECT_EQ(testing::file_digest(input), digest);

  const Json streams = testing::probe_streams(output);
  ASSERT_EQ(streams.size(), 2u);
  EXPECT_EQ(streams[0]["codec_name"], "h264");
  EXPECT_EQ(streams[0]["pix_fmt"], "yuv420p");
  EXPECT_EQ(streams[0]["width"], 240);
  EXPECT_EQ(streams[0]["height"], 180);
  EXPECT_EQ(streams[1]["codec_name"], "aac");
  EXPECT_EQ(streams[1]["channels"], 2);
  // The index comes before the media data, so the web can play the file while it loads.
  const auto boxes = testing::mp4_top_level_boxes(output);
  const auto moov = std::find(boxes.begin(), boxes.end(), "moov");
  const auto mdat = std::find(boxes.begin(), boxes.end(), "mdat");
  ASSERT_NE(moov, boxes.end());
  ASSERT_NE(mdat, boxes.end());
  EXPECT_LT(moov, mdat);
}

TEST(CompressVideo, EveryOptionTogetherIsAValidCommand) {
  HeadlessApp app({.register_system_ffmpeg = true});
  const auto input =
      testing::make_clip(app.work_dir() / "in.mp4", {.seconds = 3, .width = 320, .height = 240});
  const auto logo = testing::make_png(app.work_dir() / "logo.png", 64, 32);
  const fs::path output = app.work_dir() / "out.mp4";
  Json settings = settings_for(input, output);
  settings.update(Json{{"keepAudio", false},
                       {"maxFps", 10},
                       {"trimStart", 0.5},
                       {"trimEnd", 1.5},
                       {"cropW", 200},
                       {"cropH", 160},
                       {"cropX", 20},
                       {"cropY", 40},
                       {"width", 100},
                       {"watermarkPath", logo.string()},
                       {"watermarkPosition", "top-center"},
                       {"watermarkOpacity", 0.5},
                       {"watermarkScale", 0.25}});
  auto answer = app.call("compress_video", Json{{"settings", settings}});
  ASSERT_TRUE(answer.ok) << answer.value;
  const Json streams = testing::probe_streams(output);
  ASSERT_EQ(streams.size(), 1u); // no audio
  EXPECT_EQ(streams[0]["width"], 100);
  EXPECT_EQ(streams[0]["height"], 80);
  // Ten frames a second, each at its own time on the source's 25 fps grid.
  EXPECT_EQ(streams[0]["avg_frame_rate"], "10/1");
  EXPECT_NEAR(std::stod(streams[0]["duration"].get<std::string>()), 1.0, 0.15);
  const auto events = progress_events(app);
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.back().payload["percent"], 100.0);
}

TEST(CompressVideo, TrimPastTheEndAndUnknownDuration) {
  HeadlessApp app;
  const fs::path dir = app.work_dir();
  const auto input = testing::make_clip(dir / "in.mp4", {.seconds = 2, .audio = false});
  // The kept range (10 s) reaches past the 2 s source: percent rises to about a fifth only.
  use_engine(app, "/usr/bin/ffmpeg", "/usr/bin/ffprobe");
  Json settings = settings_for(input, dir / "long.mp4");
  settings["trimEnd"] = 10;
  settings["keepAudio"] = false;
  auto trimmed = app.call("compress_video", Json{{"settings", settings}});
  ASSERT_TRUE(trimmed.ok) << trimmed.value;
  auto events = progress_events(app);
  ASSERT_FALSE(events.empty());
  for (std::size_t i = 0; i + 1 < events.size(); ++i)
    EXPECT_LE(events[i].payload["percent"].get<double>(), 25.0) << events[i].text;
  EXPECT_EQ(events.back().payload["percent"], 100.0);
}

TEST(CompressVideo, WithoutADurationPercentWaitsForTheEnd) {
  HeadlessApp app;
  const fs::path dir = app.work_dir();
  const auto input = testing::make_clip(dir / "in.mp4", {.seconds = 2, .audio = false});
  // An ffprobe that fails: the duration counts as unknown.
  use_engine(app, "/usr/bin/ffmpeg", testing::fake_program(dir / "ffprobe", "", 1));
  Json settings = settings_for(input, dir / "out.mp4");
  settings["keepAudio"] = false;
  settings["preset"] = "medium";
  auto answer = app.call("compress_video", Json{{"settings", settings}});
  ASSERT_TRUE(answer.ok) << answer.value;
  const auto events = progress_events(app);
  ASSERT_FALSE(events.empty());
  for (std::size_t i = 0; i + 1 < events.size(); ++i)
    EXPECT_EQ(events[i].payload["percent"], 0.0) << events[i].text;
  EXPECT_EQ(events.back().payload["percent"], 100.0);
  // No overall speed without a duration: the last text FFmpeg reported.
  EXPECT_TRUE(std::regex_match(events.back().payload["speed"].get<std::string>(),
                               std::regex(R"(N/A|[0-9.e+]+x)")))
      << events.back().text;
}

TEST(CompressVideo, CancelDuringEncoding) {
  HeadlessApp app({.register_system_ffmpeg = true});
  // Slow enough at "veryslow" to be caught while it runs.
  const auto input =
      testing::make_clip(app.work_dir() / "in.mp4", {.seconds = 8, .width = 640, .height = 360});
  const std::string digest = testing::file_digest(input);
  const fs::path output = app.work_dir() / "out.mp4";
  Json settings = settings_for(input, output);
  settings["preset"] = "veryslow";
  settings["width"] = 640;

  auto pending = app.shell().invoke("compress_video", Json{{"settings", settings}});
  ASSERT_TRUE(app.shell().wait_for_event(
      [](const Event& e) { return e.name == "compress-progress"; }, 60s));
  // While it runs, FFmpeg writes under a name that says the file is unfinished.
  EXPECT_FALSE(fs::exists(output));
  const auto writing = names_in(app.work_dir());
  ASSERT_EQ(writing.size(), 4u); // the fixture's "data" and "tmp" folders, the source
  EXPECT_TRUE(std::regex_match(writing[2], std::regex(R"(out\.partial-[a-z0-9]{6}\.mp4)")))
      << writing[2];
  auto cancelled = app.call("cancel_compression");
  ASSERT_TRUE(cancelled.ok);
  EXPECT_TRUE(cancelled.value.is_null());
  ASSERT_EQ(pending.wait_for(1min), std::future_status::ready);
  const auto answer = pending.get();
  ASSERT_FALSE(answer.ok);
  EXPECT_EQ(answer.value, "Cancelled");
  // Progress comes from FFmpeg's output, which ends with FFmpeg: once it is gone and the loop
  // has passed on what was sent before, no event of the job can still be on its way.
  ASSERT_TRUE(no_ffmpeg_left()) << "the job's FFmpeg to be gone after its answer";
  (void)progress_events(app);
  EXPECT_EQ(app.shell().events().size(), answer.events_before) << "an event after the answer";
  for (const auto& event : progress_events(app))
    EXPECT_LT(event.payload["percent"].get<double>(), 100.0);
  EXPECT_EQ(names_in(app.work_dir()), (std::vector<std::string>{"data", "in.mp4", "tmp"}));
  EXPECT_EQ(testing::file_digest(input), digest);
}

// Once the job stops reading (here after a line that is not UTF-8) FFmpeg may still write;
// the pipe is drained, so FFmpeg cannot block on it while the job waits for its exit.
TEST(CompressVideo, OutputAfterAReadFailureIsDrained) {
  HeadlessApp app;
  const fs::path dir = app.work_dir();
  const auto input = testing::make_clip(dir / "in.mp4");
  // The stand-in writes the source as its output (its last argument), so the job ends well.
  const auto noisy = testing::write_script(
      dir / "ffmpeg", "for last; do :; done\ncp '" + input.string() +
                          "' \"$last\"\n"
                          "case \"$*\" in *-progress*) ;; *) exit 0 ;; esac\n"
                          "printf 'out_time_us=1000000\\nprogress=continue\\n\\377\\n'\n"
                          "head -c 1000000 /dev/zero | tr '\\0' 'a'\n"
                          "printf '\\nprogress=end\\n'\nexit 0");
  use_engine(app, noisy, "/usr/bin/ffprobe");
  auto answer = app.call("compress_video", Json{{"settings", settings_for(input, dir / "o.mp4")}});
  ASSERT_TRUE(answer.ok) << answer.value;
  const auto events = progress_events(app);
  ASSERT_EQ(events.size(), 1u); // the block before the broken line; nothing after it
  EXPECT_EQ(events[0].payload["currentTime"], 1.0);
  EXPECT_EQ(answer.value["outputSize"], fs::file_size(input));
}

TEST(CompressVideo, CancelWhileIdleDoesNotStopTheNextJob) {
  HeadlessApp app({.register_system_ffmpeg = true});
  const auto input = testing::make_clip(app.work_dir() / "in.mp4");
  ASSERT_TRUE(app.call("cancel_compression").ok);
  ASSERT_TRUE(app.call("cancel_compression", Json{{"ignored", true}}).ok);
  auto answer =
      app.call("compress_video", Json{{"settings", settings_for(input, app.work_dir() / "o.mp4")}});
  ASSERT_TRUE(answer.ok) << answer.value;
  EXPECT_TRUE(fs::exists(app.work_dir() / "o.mp4"));
}

// Calls take effect in the order the page made them, whatever order their tasks then run in:
// a cancel sent at once after its job stops that job, and never the job sent after it.
TEST(CompressVideo, ACancelReachesTheJobSentJustBeforeIt) {
  HeadlessApp app({.register_system_ffmpeg = true});
  const fs::path dir = app.work_dir();
  const auto input = testing::make_clip(dir / "in.mp4");
  const Json args{{"settings", settings_for(input, dir / "out.mp4")}};
  for (int i = 0; i < 20; ++i) {
    auto job = app.shell().invoke("compress_video", args);
    auto cancel = app.shell().invoke("cancel_compression", Json::object());
    ASSERT_EQ(job.wait_for(60s), std::future_status::ready) << "job " << i;
    EXPECT_EQ(job.get().value, "Cancelled") << "job " << i;
    ASSERT_EQ(cancel.wait_for(10s), std::future_status::ready);
    EXPECT_TRUE(cancel.get().ok);
  }
  EXPECT_EQ(names_in(dir), (std::vector<std::string>{"data", "in.mp4", "tmp"}));

  auto cancelled =
      app.shell().invoke("compress_video", Json{{"settings", settings_for(input, dir / "a.mp4")}});
  auto cancel = app.shell().invoke("cancel_compression", Json::object());
  auto next =
      app.shell().invoke("compress_video", Json{{"settings", settings_for(input, dir / "b.mp4")}});
  ASSERT_EQ(cancelled.wait_for(60s), std::future_status::ready);
  EXPECT_EQ(cancelled.get().value, "Cancelled");
  ASSERT_EQ(next.wait_for(60s), std::future_status::ready);
  const auto answer = next.get();
  EXPECT_TRUE(answer.ok) << answer.value;
  EXPECT_EQ(names_in(dir),
            (std::vector<std::string>{"b-poster.png", "b.mp4", "data", "in.mp4", "tmp"}));
}

// Waits for `done`, at most a minute; false when it never came.
// At most five minutes: a machine at a load of a hundred is that slow.
bool wait_until(const std::function<bool()>& done) {
  const auto until = std::chrono::steady_clock::now() + 5min;
  while (!done()) {
    if (std::chrono::steady_clock::now() > until)
      return false;
    std::this_thread::sleep_for(20ms);
  }
  return true;
}

// A stand-in for the engine's `real` program, in the folder the engine's programs share, that
// hangs in the runs whose arguments match the shell pattern `runs`: it writes its process id
// to `marker` and then never ends by itself (for two minutes, as the process started, so
// ending it ends the run). With `after`, the real program runs first, as FFmpeg that has
// sent its last progress block and still writes the file's end.
struct HangingTool {
  std::string real;
  std::string runs;
  bool after = false;
};

fs::path hanging_tool(const fs::path& path, const HangingTool& tool, const fs::path& marker) {
  fs::create_directories(path.parent_path());
  const std::string hang = "echo $$ > '" + marker.string() + ".new' && mv '" + marker.string() +
                           ".new' '" + marker.string() + "'\n    exec sleep 120";
  return testing::write_script(path, "case \" $* \" in\n  " + tool.runs + ")\n    " +
                                         (tool.after ? tool.real + " \"$@\"\n    " : "") + hang +
                                         ";;\nesac\nexec " + tool.real + " \"$@\"");
}

// The hung process, started by the job and ended by it: it is gone once the job answered.
::testing::AssertionResult gone(const fs::path& marker) {
  const std::string pid = testing::read_file(marker);
  if (pid.empty())
    return ::testing::AssertionFailure() << "the step that hangs never began";
  if (::kill(std::stoi(pid), 0) == 0 || errno != ESRCH)
    return ::testing::AssertionFailure() << "the hung process " << pid << " still runs";
  return ::testing::AssertionSuccess();
}

struct HungStep {
  const char* name;
  bool ffprobe; // else ffmpeg
  HangingTool tool;
};

const HungStep hung_steps[] = {
    {"duration probe", true, {"/usr/bin/ffprobe", "*"}},
    {"picture probe", true, {"/usr/bin/ffprobe", "*\" -show_streams \"*"}},
    {"after the last progress block", false, {"/usr/bin/ffmpeg", "*\" -progress \"*", true}},
    {"poster run", false, {"/usr/bin/ffmpeg", "*\" -update \"*"}},
};

// Wherever the job is, a cancel ends it at once: also a tool run that would never end by
// itself, and FFmpeg still running after its last block. Nothing is left under any name.
TEST(CompressVideo, CancelStopsEveryStepAtOnce) {
  for (const HungStep& step : hung_steps) {
    SCOPED_TRACE(step.name);
    HeadlessApp app;
    const fs::path dir = app.work_dir();
    const auto input = testing::make_clip(dir / "in.mp4");
    const fs::path marker = dir / "hung";
    const fs::path hung =
        hanging_tool(dir / "engine" / (step.ffprobe ? "ffprobe" : "ffmpeg"), step.tool, marker);
    use_engine(app, step.ffprobe ? fs::path("/usr/bin/ffmpeg") : hung,
               step.ffprobe ? hung : fs::path("/usr/bin/ffprobe"));
    auto pending = app.shell().invoke("compress_video",
                                      Json{{"settings", settings_for(input, dir / "o.mp4")}});
    ASSERT_TRUE(wait_until([&] { return fs::exists(marker); })) << "the step never began";
    ASSERT_TRUE(app.call("cancel_compression").ok);
    // Far less than the two minutes the stand-in would hang.
    ASSERT_EQ(pending.wait_for(20s), std::future_status::ready);
    EXPECT_EQ(pending.get().value, "Cancelled");
    EXPECT_TRUE(gone(marker));
    EXPECT_EQ(names_in(dir), (std::vector<std::string>{"data", "engine", "hung", "in.mp4", "tmp"}));
  }
}

// No output lines at all: the 200 ms tick alone must notice the cancel.
TEST(CompressVideo, CancelWhileFfmpegIsSilent) {
  HeadlessApp app;
  const fs::path dir = app.work_dir();
  const auto input = testing::make_clip(dir / "in.mp4");
  const fs::path marker = dir / "hung";
  use_engine(app, hanging_tool(dir / "engine" / "ffmpeg", {"/usr/bin/ffmpeg", "*"}, marker),
             "/usr/bin/ffprobe");
  auto pending =
      app.shell().invoke("compress_video", Json{{"settings", settings_for(input, dir / "o.mp4")}});
  ASSERT_TRUE(wait_until([&] { return fs::exists(marker); })) << "FFmpeg never started";
  ASSERT_TRUE(app.call("cancel_compression").ok);
  // Far less than the two minutes the stand-in would hang.
  ASSERT_EQ(pending.wait_for(20s), std::future_status::ready);
  EXPECT_EQ(pending.get().value, "Cancelled");
  EXPECT_TRUE(gone(marker));
}

// A tool run that never ends is ended after the limit, and the answer says which one took
// too long; a poster that could not be made leaves the whole video.
TEST(CompressVideo, AHungToolRunEndsWithinTheLimitWithAReason) {
  struct Case {
    HungStep step;
    std::string failure; // empty: the job succeeds
    std::string poster_error;
  };
  const Case cases[] = {
      {hung_steps[0],
       "FFprobe took longer than 0.5 seconds to read the video's duration and was stopped", ""},
      {hung_steps[1],
       "FFprobe took longer than 0.5 seconds to read the video's picture and was stopped", ""},
      {hung_steps[3], "",
       "FFmpeg took longer than 0.5 seconds to write the poster frame and was stopped."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.step.name);
    HeadlessApp app;
    tool_limit(app.app())->set(500ms);
    const fs::path dir = app.work_dir();
    const auto input = testing::make_clip(dir / "in.mp4");
    const fs::path marker = dir / "hung";
    const fs::path hung =
        hanging_tool(dir / "engine" / (c.step.ffprobe ? "ffprobe" : "ffmpeg"), c.step.tool, marker);
    use_engine(app, c.step.ffprobe ? fs::path("/usr/bin/ffmpeg") : hung,
               c.step.ffprobe ? hung : fs::path("/usr/bin/ffprobe"));
    auto answer =
        app.call("compress_video", Json{{"settings", settings_for(input, dir / "o.mp4")}});
    EXPECT_TRUE(gone(marker));
    if (!c.failure.empty()) {
      EXPECT_FALSE(answer.ok);
      EXPECT_EQ(answer.value, c.failure);
      EXPECT_EQ(names_in(dir),
                (std::vector<std::string>{"data", "engine", "hung", "in.mp4", "tmp"}));
      continue;
    }
    ASSERT_TRUE(answer.ok) << answer.value;
    EXPECT_EQ(answer.value["posterPath"], "");
    EXPECT_EQ(answer.value["posterError"], c.poster_error);
    EXPECT_EQ(answer.value["outputSize"], fs::file_size(dir / "o.mp4"));
    EXPECT_EQ(names_in(dir),
              (std::vector<std::string>{"data", "engine", "hung", "in.mp4", "o.mp4", "tmp"}));
  }

  // The probe of a file the page shows: a run ended so says nothing about the file.
  HeadlessApp app;
  tool_limit(app.app())->set(500ms);
  const fs::path dir = app.work_dir();
  const auto input = testing::make_clip(dir / "in.mp4");
  const fs::path marker = dir / "hung";
  use_engine(app, "/usr/bin/ffmpeg",
             hanging_tool(dir / "engine" / "ffprobe", hung_steps[0].tool, marker));
  auto probed = app.call("probe_video", Json{{"path", input.string()}});
  EXPECT_FALSE(probed.ok);
  EXPECT_EQ(probed.value, "FFprobe took longer than 0.5 seconds to read the file and was stopped");
  EXPECT_TRUE(gone(marker));
}

// An FFmpeg that freezes mid-encode (this one stops itself, as SIGSTOP does) does not hold the
// job for good: once it has shown no sign of life for the limit the job ends, saying so, and
// its unfinished file is gone.
TEST(CompressVideo, AFrozenEncoderEndsTheJobWithAReason) {
  HeadlessApp app;
  tool_limit(app.app())->set_silence(1s);
  const fs::path dir = app.work_dir();
  const auto input = testing::make_clip(dir / "in.mp4");
  const fs::path marker = dir / "hung";
  const std::string record = "echo $$ > '" + marker.string() + ".new' && mv '" + marker.string() +
                             ".new' '" + marker.string() + "'";
  fs::create_directories(dir / "engine");
  const auto frozen = testing::write_script(
      dir / "engine" / "ffmpeg",
      "case \" $* \" in\n  *\" -progress \"*)\n"
      "    for a in \"$@\"; do last=$a; done\n"
      "    printf 'the start of a video' > \"$last\"\n"
      "    printf 'frame=1\\nout_time_us=40000\\nprogress=continue\\n'\n    " +
          record +
          "\n    kill -STOP $$ ;;\nesac\n"
          "exec /usr/bin/ffmpeg \"$@\"");
  use_engine(app, frozen, "/usr/bin/ffprobe");
  auto pending =
      app.shell().invoke("compress_video", Json{{"settings", settings_for(input, dir / "o.mp4")}});
  ASSERT_EQ(pending.wait_for(5min), std::future_status::ready) << "the job of the frozen FFmpeg";
  EXPECT_EQ(pending.get().value, "FFmpeg stopped responding: it made no progress for 1 second, "
                                 "so the compression was stopped.");
  EXPECT_TRUE(gone(marker));
  EXPECT_EQ(names_in(dir), (std::vector<std::string>{"data", "engine", "hung", "in.mp4", "tmp"}));
}

// Compresses `input` into o.mp4 beside it: the job must end well.
void expect_compresses(HeadlessApp& app, const fs::path& input) {
  const fs::path output = input.parent_path() / "o.mp4";
  const auto answer = app.call("compress_video", Json{{"settings", settings_for(input, output)}});
  ASSERT_TRUE(answer.ok) << answer.value;
  EXPECT_EQ(answer.value["outputSize"], fs::file_size(output));
}

// After its last block FFmpeg may still work on its file for long without a line (moving the
// index of a large video to the front): its writes to the file are signs of life.
TEST(CompressVideo, AnEncoderStillWritingItsFileIsNotFrozen) {
  HeadlessApp app;
  tool_limit(app.app())->set_silence(1s);
  const fs::path dir = app.work_dir();
  const auto input = testing::make_clip(dir / "in.mp4");
  fs::create_directories(dir / "engine");
  const auto writing = testing::write_script(
      dir / "engine" / "ffmpeg", "case \" $* \" in\n  *\" -progress \"*)\n"
                                 "    for a in \"$@\"; do last=$a; done\n"
                                 "    /usr/bin/ffmpeg \"$@\" || exit $?\n"
                                 "    i=0\n"
                                 "    while [ $i -lt 25 ]; do touch \"$last\"; sleep 0.1; "
                                 "i=$((i+1)); done\n"
                                 "    exit 0 ;;\n"
                                 "esac\n"
                                 "exec /usr/bin/ffmpeg \"$@\"");
  use_engine(app, writing, "/usr/bin/ffprobe");
  expect_compresses(app, input);
}

// On a processor busy with eight loops FFmpeg is slow to start and slow between its blocks:
// no silence, since it waits for the processor, so the job ends well.
TEST(CompressVideo, ABusyMachineDoesNotMakeAnEncoderLookFrozen) {
  HeadlessApp app;
  // Below the wall time FFmpeg takes to start on that processor.
  tool_limit(app.app())->set_silence(500ms);
  const testing::BusyProcessor busy;
  const fs::path dir = app.work_dir();
  const auto input = testing::make_clip(dir / "in.mp4");
  use_engine(app, busy.pinned(dir / "engine" / "ffmpeg", "/usr/bin/ffmpeg", dir / "runs"),
             "/usr/bin/ffprobe");
  expect_compresses(app, input);
}

// Strips probe their video while the compression commands must still answer: no probe holds
// a worker, so a cancel is answered while more strips than workers wait on FFprobe.
TEST(CompressVideo, CancelAnswersWhileStripsWaitOnFfprobe) {
  HeadlessApp app;
  const fs::path dir = app.work_dir();
  const auto input = testing::make_clip(dir / "in.mp4");
  // Each strip writes its own marker, named by the process id of its FFprobe.
  const fs::path markers = dir / "probes";
  fs::create_directories(markers);
  fs::create_directories(dir / "engine");
  const auto ffprobe = testing::write_script(dir / "engine" / "ffprobe",
                                             "touch '" + markers.string() + "'/$$\nexec sleep 120");
  use_engine(app, "/usr/bin/ffmpeg", ffprobe);
  const unsigned strips = std::max(1u, std::thread::hardware_concurrency()) + 1;
  std::vector<std::future<shell::HeadlessBackend::Answer>> pending;
  for (unsigned i = 0; i < strips; ++i) {
    const fs::path copy = dir / ("clip" + std::to_string(i) + ".mp4");
    fs::copy_file(input, copy);
    pending.push_back(app.shell().invoke(
        "extract_thumbnails", Json{{"path", copy.string()}, {"count", 3}, {"width", 16}}));
  }
  // Queued behind every strip: a strip that held its worker for its probe would keep the
  // cancel waiting for the two minutes FFprobe hangs.
  auto cancel = app.shell().invoke("cancel_compression", Json::object());
  ASSERT_EQ(cancel.wait_for(10s), std::future_status::ready) << "a worker waits on FFprobe";
  EXPECT_TRUE(cancel.get().ok);
  ASSERT_TRUE(wait_until([&] { return !names_in(markers).empty(); })) << "no strip probed";
  // The strips give way at once, and their FFprobe runs end with them.
  ASSERT_TRUE(app.call("cleanup_editor_temp").ok);
  for (auto& strip : pending) {
    ASSERT_EQ(strip.wait_for(20s), std::future_status::ready);
    EXPECT_EQ(strip.get().value, "Thumbnail strip stopped: the editor no longer needs it");
  }
  for (const auto& pid : names_in(markers))
    EXPECT_NE(::kill(std::stoi(pid), 0), 0) << "FFprobe " << pid << " still runs";
}

// The failed run's unfinished file goes; a file already under the output's name stays as it
// was, since only a whole result takes that name.
TEST(CompressVideo, FfmpegRefusingTheCommandLeavesNothing) {
  HeadlessApp app({.register_system_ffmpeg = true});
  const auto input = testing::make_clip(app.work_dir() / "in.mp4");
  const std::string digest = testing::file_digest(input);
  const fs::path output = app.work_dir() / "out.mp4";
  std::ofstream(output) << "an older file at the output path";
  const auto before = names_in(app.work_dir());
  Json settings = settings_for(input, output);
  settings["cropW"] = 1000; // larger than the 160 x 120 frame
  settings["cropH"] = 1000;
  auto answer = app.call("compress_video", Json{{"settings", settings}});
  ASSERT_FALSE(answer.ok);
  const std::string text = answer.value;
  EXPECT_TRUE(std::regex_match(
      text, std::regex(R"(FFmpeg exited with status: exit code: [1-9]\d* \(FFmpeg: .+\))")))
      << text;
  EXPECT_EQ(names_in(app.work_dir()), before);
  EXPECT_EQ(testing::read_file(output), "an older file at the output path");
  EXPECT_EQ(testing::file_digest(input), digest);
}

TEST(CompressVideo, EngineFailures) {
  HeadlessApp app;
  const fs::path dir = app.work_dir();
  const auto input = testing::make_clip(dir / "in.mp4");
  const fs::path output = dir / "out.mp4";
  const Json args{{"settings", settings_for(input, output)}};

  // Before provisioning: the missing-state error, and nothing touched.
  auto early = app.call("compress_video", args);
  ASSERT_FALSE(early.ok);
  EXPECT_NE(early.value.get<std::string>().find("`ffmpeg`"), std::string::npos) << early.value;
  EXPECT_NE(early.value.get<std::string>().find("compress_video"), std::string::npos);
  EXPECT_FALSE(fs::exists(output));
  // The engine is looked up before the settings are read.
  auto both = app.call("compress_video", Json{{"settings", "unreadable"}});
  ASSERT_FALSE(both.ok);
  EXPECT_EQ(both.value, early.value);

  // An ffmpeg that is there but cannot be started.
  testing::write_file(dir / "ffmpeg", "not a program\n");
  use_engine(app, dir / "ffmpeg", "/usr/bin/ffprobe");
  auto missing = app.call("compress_video", args);
  ASSERT_FALSE(missing.ok);
  EXPECT_EQ(missing.value.get<std::string>().rfind("Failed to spawn ffmpeg: ", 0), 0u)
      << missing.value;
  EXPECT_GT(missing.value.get<std::string>().size(),
            std::string("Failed to spawn ffmpeg: ").size());
  EXPECT_FALSE(fs::exists(output));
}

TEST(CompressVideo, DurationProbeFailureStopsBeforeFfmpeg) {
  HeadlessApp app;
  const fs::path dir = app.work_dir();
  const auto input = testing::make_clip(dir / "in.mp4");
  use_engine(app, "/usr/bin/ffmpeg", testing::fake_program(dir / "ffprobe", "not json"));
  auto answer =
      app.call("compress_video", Json{{"settings", settings_for(input, dir / "out.mp4")}});
  ASSERT_FALSE(answer.ok);
  EXPECT_EQ(answer.value.get<std::string>().rfind("Failed to parse ffprobe JSON: ", 0), 0u)
      << answer.value;
  EXPECT_FALSE(fs::exists(dir / "out.mp4"));
}

TEST(CompressVideo, PosterFailures) {
  HeadlessApp app;
  const fs::path dir = app.work_dir();
  const auto input = testing::make_clip(dir / "in.mp4");

  // The poster cannot be written (a folder has its name, and the user chose to replace the
  // video it belongs to): the whole video is kept, and the answer names no poster but says
  // why there is none.
  app.register_system_ffmpeg();
  testing::write_file(dir / "a.mp4", "the video the user replaces");
  fs::create_directory(dir / "a-poster.png");
  auto blocked = app.call("compress_video", Json{{"settings", settings_for(input, dir / "a.mp4")}});
  ASSERT_TRUE(blocked.ok) << blocked.value;
  EXPECT_EQ(blocked.value["posterPath"], "");
  EXPECT_EQ(blocked.value["posterError"], "The poster frame could not be saved as " +
                                              (dir / "a-poster.png").string() +
                                              ": Is a directory.");
  EXPECT_TRUE(fs::is_directory(dir / "a-poster.png"));
  EXPECT_TRUE(fs::is_empty(dir / "a-poster.png"));
  EXPECT_EQ(blocked.value["outputSize"], fs::file_size(dir / "a.mp4"));
  EXPECT_EQ(names_in(dir),
            (std::vector<std::string>{"a-poster.png", "a.mp4", "data", "in.mp4", "tmp"}));
}

TEST(CompressVideo, PosterRunThatCannotStartFailsButKeepsTheOutput) {
  HeadlessApp app;
  const fs::path dir = app.work_dir();
  const auto input = testing::make_clip(dir / "in.mp4");
  // An ffmpeg that removes itself on its first run: the poster run cannot start.
  const auto once =
      testing::write_script(dir / "ffmpeg", "rm -f \"$0\"\nexec /usr/bin/ffmpeg \"$@\"");
  use_engine(app, once, "/usr/bin/ffprobe");
  auto answer = app.call("compress_video", Json{{"settings", settings_for(input, dir / "b.mp4")}});
  ASSERT_FALSE(answer.ok);
  EXPECT_EQ(answer.value.get<std::string>().rfind("Failed to spawn poster extraction: ", 0), 0u)
      << answer.value;
  EXPECT_TRUE(fs::exists(dir / "b.mp4"));
  EXPECT_GT(fs::file_size(dir / "b.mp4"), 0u);
}

// FFmpeg would read "-out.mp4" as an option; the job still writes the file of that name.
TEST(CompressVideo, OutputNameThatLooksLikeAnOption) {
  HeadlessApp app({.register_system_ffmpeg = true});
  const auto input = testing::make_clip(app.work_dir() / "in.mp4");
  const fs::path previous = fs::current_path();
  fs::current_path(app.work_dir());
  auto answer = app.call("compress_video", Json{{"settings", settings_for(input, "-out.mp4")}});
  fs::current_path(previous);
  ASSERT_TRUE(answer.ok) << answer.value;
  EXPECT_EQ(answer.value["outputPath"], "-out.mp4");
  EXPECT_EQ(answer.value["posterPath"], "-out-poster.png");
  EXPECT_EQ(answer.value["outputSize"], fs::file_size(app.work_dir() / "-out.mp4"));
  EXPECT_TRUE(testing::is_png(app.work_dir() / "-out-poster.png"));
}

// The duration probe must see "-clip.mp4" as a file too: without a duration the trim's end
// would be dropped and the whole source encoded.
TEST(CompressVideo, InputNameThatLooksLikeAnOptionKeepsItsTrim) {
  HeadlessApp app({.register_system_ffmpeg = true});
  testing::make_clip(app.work_dir() / "-clip.mp4", {.seconds = 3, .audio = false});
  Json settings = settings_for("-clip.mp4", "out.mp4");
  settings["keepAudio"] = false;
  settings["trimEnd"] = 1.0;
  const fs::path previous = fs::current_path();
  fs::current_path(app.work_dir());
  auto answer = app.call("compress_video", Json{{"settings", settings}});
  fs::current_path(previous);
  ASSERT_TRUE(answer.ok) << answer.value;
  EXPECT_EQ(answer.value["inputSize"], fs::file_size(app.work_dir() / "-clip.mp4"));
  const Json streams = testing::probe_streams(app.work_dir() / "out.mp4");
  ASSERT_EQ(streams.size(), 1u);
  EXPECT_NEAR(std::stod(streams[0]["duration"].get<std::string>()), 1.0, 0.15);
}

// FFmpeg refuses an output spelled as its input, after which the failure path would delete
// it; spelled otherwise, FFmpeg overwrites the source while it reads it.
TEST(CompressVideo, NeverWritesOverTheSource) {
  HeadlessApp app({.register_system_ffmpeg = true});
  const fs::path dir = app.work_dir();
  const auto input = testing::make_clip(dir / "clip.mp4");
  const std::string digest = testing::file_digest(input);
  fs::create_symlink(input, dir / "link.mp4");
  fs::create_hard_link(input, dir / "hard.mp4");
  // A video named as the poster of "still.mp4" would be, which the user chose to replace.
  fs::copy_file(input, dir / "still-poster.png");
  testing::write_file(dir / "still.mp4", "the video the user replaces");
  const auto before = names_in(dir);

  struct Case {
    fs::path output;
    fs::path source;
    const char* error;
  };
  const char* const same =
      "The output file is the source video itself; choose another name for it.";
  for (const Case& c : {
           Case{input, input, same},
           Case{dir / "." / "clip.mp4", input, same},
           Case{dir / "link.mp4", input, same},
           Case{dir / "hard.mp4", input, same},
           Case{dir / "still.mp4", dir / "still-poster.png",
                "The poster frame would replace the source video; choose another output name."},
       }) {
    auto answer = app.call("compress_video", Json{{"settings", settings_for(c.source, c.output)}});
    ASSERT_FALSE(answer.ok) << c.output;
    EXPECT_EQ(answer.value, c.error) << c.output;
    EXPECT_EQ(testing::file_digest(c.source), digest) << c.output;
    EXPECT_EQ(names_in(dir), before) << c.output;
  }
  EXPECT_TRUE(fs::is_symlink(dir / "link.mp4"));
  EXPECT_TRUE(progress_events(app).empty()) << "FFmpeg was started";
}

// The watermark image is read while the output and the poster are written.
TEST(CompressVideo, NeverWritesOverTheWatermark) {
  HeadlessApp app({.register_system_ffmpeg = true});
  const fs::path dir = app.work_dir();
  const auto input = testing::make_clip(dir / "clip.mp4");
  testing::write_file(dir / "mark.png", "not really a picture");
  testing::write_file(dir / "out-poster.png", "a picture named as a poster");
  testing::write_file(dir / "out.mp4", "the video the user replaces");
  const auto before = names_in(dir);
  struct Case {
    fs::path output;
    fs::path watermark;
    const char* error;
  };
  for (const Case& c : {
           Case{dir / "mark.png", dir / "mark.png",
                "The output file is the watermark image itself; choose another name for it."},
           Case{dir / "out.mp4", dir / "out-poster.png",
                "The poster frame would replace the watermark image; choose another output "
                "name."},
       }) {
    Json settings = settings_for(input, c.output);
    settings.update(Json{{"watermarkPath", c.watermark.string()},
                         {"watermarkPosition", "top-left"},
                         {"watermarkOpacity", 1.0},
                         {"watermarkScale", 0.2}});
    auto answer = app.call("compress_video", Json{{"settings", settings}});
    ASSERT_FALSE(answer.ok) << c.output;
    EXPECT_EQ(answer.value, c.error) << c.output;
    EXPECT_EQ(names_in(dir), before) << c.output;
  }
  EXPECT_EQ(testing::read_file(dir / "mark.png"), "not really a picture");
  EXPECT_TRUE(progress_events(app).empty()) << "FFmpeg was started";
}

// The pages send the source's width when it is below the preset's; x264 refuses odd sizes.
TEST(CompressVideo, OddWidthsCompressWithEveryPreset) {
  HeadlessApp app({.register_system_ffmpeg = true});
  const fs::path dir = app.work_dir();
  struct Source {
    fs::path path;
    int even_width;
  };
  const Source sources[] = {
      {testing::make_clip(dir / "meme.gif", {.seconds = 1,
                                             .width = 499,
                                             .height = 281,
                                             .fps = 10,
                                             .audio = false,
                                             .video_source = "testsrc"}),
       498},
      {testing::make_clip(dir / "odd.mp4",
                          {.seconds = 0.5, .width = 853, .height = 481, .fps = 10}),
       852},
  };
  struct Preset {
    const char* name;
    int width; // 0: the source's
    int crf;
    bool keep_audio;
    int max_fps;
    const char* speed;
  };
  const Preset presets[] = {{"web", 900, 23, true, 30, "slow"},
                            {"video-gif", 720, 28, false, 30, "slow"},
                            {"ultra", 480, 32, false, 24, "slow"},
                            {"hq", 0, 18, true, 0, "slow"},
                            {"custom", 0, 23, true, 0, "medium"}};
  for (const Source& source : sources) {
    const std::string digest = testing::file_digest(source.path);
    const Json info = app.call("probe_video", Json{{"path", source.path.string()}}).value;
    const int source_width = info["width"];
    for (const Preset& preset : presets) {
      const int width = preset.width == 0 ? source_width : std::min(preset.width, source_width);
      const fs::path output =
          dir / fmt::format("{}-{}.mp4", source.path.stem().string(), preset.name);
      Json settings = settings_for(source.path, output);
      settings.update(Json{{"width", width},
                           {"crf", preset.crf},
                           {"preset", preset.speed},
                           {"keepAudio", preset.keep_audio && info["hasAudio"].get<bool>()},
                           {"audioBitrate", "128k"},
                           {"maxFps", preset.max_fps}});
      auto answer = app.call("compress_video", Json{{"settings", settings}});
      ASSERT_TRUE(answer.ok) << source.path << " " << preset.name << ": " << answer.value;
      const Json streams = testing::probe_streams(output);
      const int expected = width % 2 == 0 ? width : source.even_width;
      EXPECT_EQ(streams[0]["width"], expected) << source.path << " " << preset.name;
      EXPECT_EQ(streams[0]["height"].get<int>() % 2, 0) << source.path << " " << preset.name;
    }
    EXPECT_EQ(testing::file_digest(source.path), digest);
  }
}

// A phone's portrait clip: FFmpeg turns it before the filters, so the probed (turned) size is
// what the Web preset's width and a crop drawn on the poster must be measured in.
TEST(CompressVideo, PortraitPhoneClipKeepsItsSizeAndCrop) {
  HeadlessApp app({.register_system_ffmpeg = true});
  const fs::path dir = app.work_dir();
  const auto phone = testing::make_turned_clip(dir / "phone.mp4", 90);
  const std::string digest = testing::file_digest(phone);
  const Json info = app.call("probe_video", Json{{"path", phone.string()}}).value;
  ASSERT_EQ(info["width"], 720);
  ASSERT_EQ(info["height"], 1280);

  // The Web preset: 900 wide unless the source is narrower.
  Json web = settings_for(phone, dir / "web.mp4");
  web.update(Json{{"width", std::min(900, info["width"].get<int>())}, {"keepAudio", false}});
  auto plain = app.call("compress_video", Json{{"settings", web}});
  ASSERT_TRUE(plain.ok) << plain.value;
  Json streams = testing::probe_streams(dir / "web.mp4");
  EXPECT_EQ(streams[0]["width"], 720);
  EXPECT_EQ(streams[0]["height"], 1280);

  // The lower half of the portrait picture, as the crop editor maps it from the poster.
  auto poster = app.call("extract_frame_at",
                         Json{{"path", phone.string()}, {"timestamp", 0.5}, {"width", 0}});
  ASSERT_TRUE(poster.ok) << poster.value;
  const auto size = testing::png_size(testing::png_bytes_of_data_url(poster.value));
  EXPECT_EQ(size.width, 720u);
  EXPECT_EQ(size.height, 1280u);
  Json cropped = web;
  cropped.update(Json{{"outputPath", (dir / "cropped.mp4").string()},
                      {"cropW", 720},
                      {"cropH", 640},
                      {"cropX", 0},
                      {"cropY", 640}});
  auto answer = app.call("compress_video", Json{{"settings", cropped}});
  ASSERT_TRUE(answer.ok) << answer.value;
  streams = testing::probe_streams(dir / "cropped.mp4");
  EXPECT_EQ(streams[0]["width"], 720);
  EXPECT_EQ(streams[0]["height"], 640);
  EXPECT_EQ(testing::file_digest(phone), digest);
}

// FFmpeg ends with code 0 when nothing was left to encode; such a file is no result.
TEST(CompressVideo, NoVideoFrameWrittenIsAFailure) {
  HeadlessApp app({.register_system_ffmpeg = true});
  const fs::path dir = app.work_dir();
  const auto short_clip = testing::make_clip(dir / "s.mp4", {.seconds = 0.2, .audio = false});
  Json past_the_end = settings_for(short_clip, dir / "s-squeezed.mp4");
  past_the_end.update(Json{{"trimStart", 0.5}, {"trimEnd", 1.5}, {"keepAudio", false}});
  const auto before = names_in(dir);
  const std::string digest = testing::file_digest(short_clip);
  auto answer = app.call("compress_video", Json{{"settings", past_the_end}});
  ASSERT_FALSE(answer.ok);
  EXPECT_EQ(answer.value, "FFmpeg encoded no video frames, so no output file was kept.");
  EXPECT_EQ(names_in(dir), before);
  EXPECT_EQ(testing::file_digest(short_clip), digest);
}

// A file whose name is not UTF-8 (Latin-1 here) is probed and compressed: its bytes go to the
// page in a form the commands read back, and the output is named after the same bytes.
TEST(CompressVideo, NameThatIsNotUtf8ProbesAndCompresses) {
  HeadlessApp app({.register_system_ffmpeg = true});
  const std::string folder = app.work_dir().string();
  const std::string name = "holiday \xE9t\xE9 latin1";
  const auto input = testing::make_clip(fs::path(folder + "/" + name + ".mp4"));
  const std::string input_text = runtime::path_to_page(input.string());
  ASSERT_NE(input_text, input.string());

  auto info = app.call("probe_video", Json{{"path", input_text}});
  ASSERT_TRUE(info.ok) << info.value;
  EXPECT_EQ(info.value["filePath"], input_text);
  EXPECT_EQ(info.value["fileName"], runtime::path_to_page(name + ".mp4"));

  auto output =
      app.call("get_output_path", Json{{"inputPath", input_text}, {"suffix", "squeezed"}});
  ASSERT_TRUE(output.ok) << output.value;
  const std::string output_bytes = folder + "/" + name + "-squeezed.mp4";
  EXPECT_EQ(output.value, runtime::path_to_page(output_bytes));

  Json settings = settings_for(input, "");
  settings["inputPath"] = input_text;
  settings["outputPath"] = output.value;
  auto done = app.call("compress_video", Json{{"settings", settings}});
  ASSERT_TRUE(done.ok) << done.value;
  EXPECT_EQ(done.value["outputPath"], output.value);
  EXPECT_GT(fs::file_size(fs::path(output_bytes)), 0u);
  EXPECT_TRUE(fs::exists(fs::path(folder + "/" + name + "-squeezed-poster.png")));
}

} // namespace
} // namespace quorvane::media
