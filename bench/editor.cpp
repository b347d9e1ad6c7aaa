// Figures for the editor's frame tools on a 60 s 1080p clip: a 20-frame strip 160 pixels
// wide and one frame 320 pixels wide, each through the headless shell as the page asks for
// them, beside the same FFmpeg runs done bare. Prints figures; asserts nothing.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <vector>

#include "media/editor_frames.hpp"
#include "support/fixtures.hpp"
#include "support/headless_app.hpp"

namespace {

using namespace quorvane;
using Clock = std::chrono::steady_clock;

double seconds_of(const std::function<void()>& run) {
  const auto start = Clock::now();
  run();
  return std::chrono::duration<double>(Clock::now() - start).count();
}

struct Figures {
  double best = 0;
  double median = 0;
};

Figures measure(int runs, const std::function<void()>& run) {
  std::vector<double> times;
  for (int i = 0; i < runs; ++i)
    times.push_back(seconds_of(run));
  std::sort(times.begin(), times.end());
  return {times.front(), times[times.size() / 2]};
}

void bare_frame(const std::string& video, const std::string& time, int width,
                const std::filesystem::path& out) {
  testing::run_program(
      "/usr/bin/ffmpeg",
      media::frame_run_args(time, video, static_cast<std::uint32_t>(width), out.string()));
}

} // namespace

int main() {
  testing::HeadlessApp app({.register_system_ffmpeg = true});
  const testing::ClipSpec spec{.seconds = 60, .width = 1920, .height = 1080, .fps = 30};
  std::printf("making a 60 s 1920x1080 clip...\n");
  const std::string video = testing::make_clip(app.work_dir() / "clip.mp4", spec).string();
  const auto scratch = app.work_dir() / "bare";
  std::filesystem::create_directories(scratch);
  constexpr int runs = 5;

  const Figures strip = measure(runs, [&] {
    const auto answer =
        app.call("extract_thumbnails", {{"path", video}, {"count", 20}, {"width", 160}});
    if (!answer.ok || answer.value.size() != 20)
      std::fprintf(stderr, "strip failed: %s\n", answer.text.c_str());
  });
  const Figures bare_strip = measure(runs, [&] {
    testing::run_program("/usr/bin/ffprobe",
                         {"-v", "quiet", "-print_format", "json", "-show_format", video});
    for (const std::string& time : media::thumbnail_times(60'000'000, 20))
      bare_frame(video, time, 160, scratch / "thumb.png");
  });

  const Figures frame = measure(runs, [&] {
    const auto answer =
        app.call("extract_frame_at", {{"path", video}, {"timestamp", 31.5}, {"width", 320}});
    if (!answer.ok)
      std::fprintf(stderr, "frame failed: %s\n", answer.text.c_str());
  });
  const Figures bare_one =
      measure(runs, [&] { bare_frame(video, "31.500", 320, scratch / "f.png"); });

  std::printf("%-36s %9s %9s\n", "", "best s", "median s");
  std::printf("%-36s %9.3f %9.3f\n", "extract_thumbnails 20 x 160 px", strip.best, strip.median);
  std::printf("%-36s %9.3f %9.3f\n", "  bare ffprobe + 20 ffmpeg runs", bare_strip.best,
              bare_strip.median);
  std::printf("%-36s %9.3f\n", "  ratio (median)", strip.median / bare_strip.median);
  std::printf("%-36s %9.3f %9.3f\n", "extract_frame_at 320 px", frame.best, frame.median);
  std::printf("%-36s %9.3f %9.3f\n", "  bare ffmpeg run", bare_one.best, bare_one.median);
  std::printf("%-36s %9.3f\n", "  ratio (median)", frame.median / bare_one.median);
  return 0;
}
