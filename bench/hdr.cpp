// Figures for HDR sources: the wall time of compress_video for a 3 s 1080x1920 phone clip in
// PQ and in HLG against the same clip in SDR, with the workspace's default settings.
// Prints figures; asserts nothing.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "support/fixtures.hpp"
#include "support/headless_app.hpp"

namespace {

using namespace quorvane;
using Clock = std::chrono::steady_clock;
using testing::Json;
namespace fs = std::filesystem;

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// The picture a phone stores for a portrait clip: 1920x1080 HEVC turned by its display
// matrix, 30 fps, in SDR (8 bits, BT.709) or in `transfer` with its white at 203 nits (10
// bits, BT.2020).
fs::path make_phone_clip(const fs::path& dir, const std::string& transfer) {
  const fs::path stored = dir / (transfer + ".stored.mp4");
  const fs::path clip = dir / (transfer + ".mp4");
  std::vector<std::string> args = {"-y",
                                   "-v",
                                   "error",
                                   "-f",
                                   "lavfi",
                                   "-i",
                                   "testsrc2=size=1920x1080:rate=30:duration=3",
                                   "-c:v",
                                   "libx265",
                                   "-preset",
                                   "ultrafast",
                                   "-x265-params",
                                   "log-level=error"};
  if (transfer == "bt709") {
    args.insert(args.end(), {"-pix_fmt", "yuv420p"});
  } else {
    args.insert(args.end(),
                {"-vf",
                 "zscale=tin=bt709:min=bt709:pin=bt709:rin=tv:t=" + transfer +
                     ":m=bt2020nc:p=bt2020:r=tv:npl=203,format=yuv420p10le",
                 "-color_primaries", "bt2020", "-color_trc", transfer, "-colorspace", "bt2020nc"});
  }
  args.push_back(stored.string());
  testing::run_program("/usr/bin/ffmpeg", args);
  testing::run_program("/usr/bin/ffmpeg", {"-y", "-v", "error", "-i", stored.string(), "-c", "copy",
                                           "-metadata:s:v:0", "rotate=90", clip.string()});
  fs::remove(stored);
  return clip;
}

} // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  testing::HeadlessApp app({.register_system_ffmpeg = true});
  const auto dir = app.work_dir();
  std::printf("making 3 s 1080x1920 phone clips (SDR, PQ, HLG)...\n");
  const std::vector<std::string> transfers = {"bt709", "smpte2084", "arib-std-b67"};
  std::vector<fs::path> clips;
  for (const auto& transfer : transfers)
    clips.push_back(make_phone_clip(dir, transfer));

  // The workspace's defaults: the Web preset (900 wide, CRF 23) at the slow preset.
  std::vector<std::vector<double>> times(clips.size());
  for (int run = 0; run < runs; ++run) {
    // Alternating, so that none of them always runs on a warm cache or a quieter machine.
    for (std::size_t i = 0; i < clips.size(); ++i) {
      const Json settings{{"inputPath", clips[i].string()},
                          {"outputPath", (dir / ("out-" + transfers[i] + ".mp4")).string()},
                          {"width", 900},
                          {"crf", 23},
                          {"preset", "slow"},
                          {"keepAudio", false},
                          {"audioBitrate", "128k"},
                          {"maxFps", 30}};
      const auto start = Clock::now();
      const auto answer = app.call("compress_video", Json{{"settings", settings}});
      times[i].push_back(std::chrono::duration<double>(Clock::now() - start).count());
      if (!answer.ok)
        std::printf("  compress_video failed: %s\n", answer.text.c_str());
    }
    std::printf("  run %d: SDR %.3f s, PQ %.3f s, HLG %.3f s\n", run + 1, times[0].back(),
                times[1].back(), times[2].back());
  }
  const double sdr = median(times[0]);
  std::printf("\ncompress_video, 3 s 1080x1920 -> 900 wide, slow, %d runs (medians)\n", runs);
  std::printf("%-24s %.3f s\n", "SDR", sdr);
  std::printf("%-24s %.3f s  ratio %.3f (goal <= 2)\n", "PQ, tone-mapped", median(times[1]),
              median(times[1]) / sdr);
  std::printf("%-24s %.3f s  ratio %.3f (goal <= 2)\n", "HLG, tone-mapped", median(times[2]),
              median(times[2]) / sdr);
  return 0;
}
