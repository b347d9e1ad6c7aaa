// The whole first start against the real dist-mirror program, which packs this machine's
// ffmpeg and ffprobe: the engine is downloaded, checked, unpacked and verified, and the media
// commands work once the state is registered.
#include <gtest/gtest.h>

#include <thread>

#include "config/build_settings.hpp"
#include "runtime/http_client.hpp"
#include "setup/engine_state.hpp"
#include "setup/setup_flow.hpp"
#include "shell/args.hpp"
#include "support/fixtures.hpp"
#include "support/headless_app.hpp"
#include "support/mirror_process.hpp"
#include "support/run_task.hpp"
#include "support/zip_fixture.hpp"

namespace quorvane::setup {
namespace {

namespace fs = std::filesystem;
using testing::Json;

// Before setup, probe_video fails with the missing-state error for FfmpegState. After the flow
// runs against the mirror's /ffmpeg base, the steps come in order, the zip is deleted, and both
// programs are byte-for-byte copies of those in /usr/bin. probe_video then succeeds on the clip.
TEST(Mirror, FirstStartInstallsTheRealEngine) {
  testing::HeadlessApp app;
  testing::MirrorProcess mirror(app.work_dir() / "mirror");
  const fs::path clip = testing::make_clip(app.work_dir() / "clip.mp4");

  auto before = app.call("probe_video", Json{{"path", clip.string()}});
  ASSERT_FALSE(before.ok);
  EXPECT_EQ(before.value, shell::missing_state_error("probe_video", "ffmpeg", "FfmpegState"));

  const SetupEndpoints endpoints{mirror.url() + "/ffmpeg"};
  auto result = testing::run_task(app.app(), run_setup_flow(app.app(), endpoints));
  ASSERT_TRUE(result) << result.error();
  // run_task returns when the flow ends, but events arrive through the event loop. The test waits
  // up to ten seconds for "ready" before reading them.
  ASSERT_TRUE(app.shell().wait_for_event([](const auto& e) { return e.payload["type"] == "ready"; },
                                         std::chrono::seconds(10)));

  // Consecutive events of the same type collapse into one step. The last "downloading" percent is
  // kept to show the download reached 100.
  std::vector<std::string> steps;
  double last_percent = 0;
  for (const auto& event : app.shell().events()) {
    if (event.name != "setup-progress")
      continue;
    const std::string type = event.payload["type"];
    if (type == "downloading")
      last_percent = event.payload["percent"];
    if (steps.empty() || steps.back() != type)
      steps.push_back(type);
  }
  EXPECT_EQ(steps, (std::vector<std::string>{"initializing", "checking", "downloading",
                                             "extracting", "verifying", "ready"}));
  EXPECT_EQ(last_percent, 100.0);

  // The engine folder is the ffmpeg child of the app data folder inside the work folder.
  const fs::path engine = app.work_dir() / "data" / "com.tindrel.quorvane" / "ffmpeg";
  // The downloaded ffmpeg.zip must not remain after a successful install.
  EXPECT_FALSE(fs::exists(engine / "ffmpeg.zip"));
  EXPECT_EQ(testing::read_file(engine / "ffmpeg"), testing::read_file("/usr/bin/ffmpeg"));
  EXPECT_EQ(testing::read_file(engine / "ffprobe"), testing::read_file("/usr/bin/ffprobe"));
  auto state = app.app().state<FfmpegState>();
  ASSERT_TRUE(state);
  EXPECT_EQ(state->ffmpeg_path, engine / "ffmpeg");

  auto after = app.call("probe_video", Json{{"path", clip.string()}});
  ASSERT_TRUE(after.ok) << after.value;
  // probe_video now answers with the clip's metadata instead of the missing-state error.
  EXPECT_EQ(after.value["width"], 160);
}

// The mirror is started twice on the same data folder. The first start packs the programs
// ("packed") and writes and serves an engine manifest, a checksum list and a release manifest. It
// also prints a line for each analytics batch and error report it receives. The second start
// reuses the archive.
TEST(Mirror, ServesTheManifestsAndCountsReports) {
  const fs::path data = testing::make_temp_dir("quorvane-mirror");
  std::string first_line;
  {
    testing::MirrorProcess mirror(data);
    first_line = mirror.ready_line();
    EXPECT_NE(first_line.find("packed"), std::string::npos) << first_line;

    const auto manifest = Json::parse(testing::read_file(data / "ffmpeg" / "latest.json"));
    // The manifest the mirror writes has the same shape that read_manifest accepts.
    const std::string archive = manifest["files"]["linux-x64"];
    EXPECT_EQ(manifest["checksums"], "checksums.txt");
    // One line: digest, two spaces, archive name, newline. This is the layout checksum_for_archive
    // parses.
    EXPECT_EQ(testing::read_file(data / "ffmpeg" / "checksums.txt"),
              testing::file_digest(data / "ffmpeg" / archive) + "  " + archive + "\n");
    // The list is in sha256sum's own form.
    EXPECT_EQ(testing::run_program("/bin/sh", {"-c", "cd '" + (data / "ffmpeg").string() +
                                                         "' && sha256sum -c checksums.txt"}),
              archive + ": OK\n");

    // By default the program's own version: a program just built is up to date.
    const std::string own(config::app_version);
    const auto release =
        Json::parse(testing::read_file(data / "quorvane" / "releases" / "latest.json"));
    EXPECT_EQ(release["version"], own);
    EXPECT_EQ(release["files"]["linux-x64"], "Quorvane_" + own + "_amd64.sh");
    EXPECT_TRUE(release["files"].contains("linux-arm64"));
    EXPECT_TRUE(release["date"].is_string());
    EXPECT_TRUE(release["changelog"].is_string());
    // The served release script, run with sh, says it "changes nothing".
    EXPECT_NE(testing::run_program(
                  "/bin/sh",
                  {(data / "quorvane" / "releases" / ("Quorvane_" + own + "_amd64.sh")).string()})
                  .find("changes nothing"),
              std::string::npos);

    const std::string url = mirror.url();
    for (const char* path : {"/ffmpeg/latest.json", "/quorvane/releases/latest.json"})
      EXPECT_EQ(testing::run_program("/usr/bin/curl",
                                     {"-s", "-o", "/dev/null", "-w", "%{http_code}", url + path}),
                "200")
          << path;
    // Two events in one batch, so the mirror's line must count 2 events in batch 1.
    testing::run_program("/usr/bin/curl",
                         {"-s", "-X", "POST", "-H", "Content-Type: application/json", "--data",
                          R"({"events":[{"e":"a"},{"e":"b"}]})", url + "/analytics/batch"});
    testing::run_program("/usr/bin/curl",
                         {"-s", "-X", "POST", "-H", "Content-Type: application/json", "--data",
                          R"({"data":{"title":"boom"}})", url + "/errors/api/1/item/"});
    std::string printed;
    // The mirror prints asynchronously. Up to 50 polls 20 ms apart, about one second, gather
    // output until the error report line shows.
    for (int i = 0; i < 50 && printed.find("error report") == std::string::npos; ++i) {
      printed += mirror.output();
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_NE(printed.find("analytics: batch 1 with 2 events"), std::string::npos) << printed;
    EXPECT_NE(printed.find("error report 1: boom"), std::string::npos) << printed;
  }
  {
    // Unchanged programs: the archive is reused. A named release is served instead.
    testing::MirrorProcess again(data, {"--release", "9.1.0"});
    // A second start with unchanged programs reports "reused", and --release replaces the version
    // and the file names in the release manifest.
    EXPECT_NE(again.ready_line().find("reused"), std::string::npos) << again.ready_line();
    const auto release =
        Json::parse(testing::read_file(data / "quorvane" / "releases" / "latest.json"));
    EXPECT_EQ(release["version"], "9.1.0");
    EXPECT_EQ(release["files"]["linux-x64"], "Quorvane_9.1.0_amd64.sh");
  }
  fs::remove_all(data);
}

} // namespace
} // namespace quorvane::setup
