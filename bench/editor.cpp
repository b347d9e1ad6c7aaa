// Figures for the editor's frame tools on a 60 s 1080p clip, once with the encoder's long
// default key-frame interval and once with a 2 s one (as phones and cameras write): a
// 20-frame strip 160 pixels wide and one frame 320 pixels wide, each through the headless
// shell as the page asks for them, beside the same FFmpeg runs done bare, one after another
// and a few at once; the poster of another clip asked while a strip runs, against the same
// poster alone; a compression started while a strip runs, against the same one alone; and how
// long `cancel_compression` takes to answer while eight strips wait on an FFprobe that takes
// 3 s (the commands' workers must stay free for it: within 250 ms); and 200 frame requests
// of a 1080p clip sent at once, with the most FFprobe and FFmpeg runs seen at a time and the
// most memory the program's tree held. Prints figures; asserts nothing. `bench_editor crowd`
// runs only the last.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <future>
#include <thread>
#include <vector>

#include "media/editor_frames.hpp"
#include "setup/engine_state.hpp"
#include "support/fixtures.hpp"
#include "support/headless_app.hpp"
#include "support/processes.hpp"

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

/// The strip's frame runs done bare, `at_once` of them running at a time.
void bare_strip(const std::string& video, const std::filesystem::path& scratch, int at_once) {
  testing::run_program("/usr/bin/ffprobe",
                       {"-v", "quiet", "-print_format", "json", "-show_format", video});
  const auto times = media::thumbnail_times(60'000'000, 20);
  for (std::size_t first = 0; first < times.size(); first += static_cast<std::size_t>(at_once)) {
    std::vector<std::future<void>> running;
    for (std::size_t i = first; i < std::min(times.size(), first + at_once); ++i)
      running.push_back(std::async(std::launch::async, [&, i] {
        bare_frame(video, times[i], 160, scratch / ("thumb_" + std::to_string(i) + ".png"));
      }));
    for (auto& run : running)
      run.get();
  }
}

void measure_clip(testing::HeadlessApp& app, const char* label, const std::string& video) {
  const auto scratch = app.work_dir() / "bare";
  std::filesystem::create_directories(scratch);
  constexpr int runs = 5;

  const Figures strip = measure(runs, [&] {
    const auto answer =
        app.call("extract_thumbnails", {{"path", video}, {"count", 20}, {"width", 160}});
    if (!answer.ok || answer.value.size() != 20)
      std::fprintf(stderr, "strip failed: %s\n", answer.text.c_str());
  });
  const Figures bare_one_by_one = measure(runs, [&] { bare_strip(video, scratch, 1); });
  const Figures bare_two = measure(runs, [&] { bare_strip(video, scratch, 2); });
  const Figures bare_four = measure(runs, [&] { bare_strip(video, scratch, 4); });

  const Figures frame = measure(runs, [&] {
    const auto answer =
        app.call("extract_frame_at", {{"path", video}, {"timestamp", 31.5}, {"width", 320}});
    if (!answer.ok)
      std::fprintf(stderr, "frame failed: %s\n", answer.text.c_str());
  });
  const Figures bare_one =
      measure(runs, [&] { bare_frame(video, "31.500", 320, scratch / "f.png"); });

  std::printf("\n%s\n", label);
  std::printf("%-40s %9s %9s\n", "", "best s", "median s");
  std::printf("%-40s %9.3f %9.3f\n", "extract_thumbnails 20 x 160 px", strip.best, strip.median);
  std::printf("%-40s %9.3f %9.3f\n", "  bare ffprobe + 20 ffmpeg runs", bare_one_by_one.best,
              bare_one_by_one.median);
  std::printf("%-40s %9.3f\n", "  ratio (median)", strip.median / bare_one_by_one.median);
  std::printf("%-40s %9.3f %9.3f\n", "  bare, 2 runs at once", bare_two.best, bare_two.median);
  std::printf("%-40s %9.3f %9.3f\n", "  bare, 4 runs at once", bare_four.best, bare_four.median);
  std::printf("%-40s %9.3f %9.3f\n", "extract_frame_at 320 px", frame.best, frame.median);
  std::printf("%-40s %9.3f %9.3f\n", "  bare ffmpeg run", bare_one.best, bare_one.median);
  std::printf("%-40s %9.3f\n", "  ratio (median)", frame.median / bare_one.median);
}

/// A poster of another video asked while a strip runs, as after "Start over" and a drop: the
/// strip is started, given time to get going, and then the frame is asked for.
void measure_poster_during_strip(testing::HeadlessApp& app, const std::string& striped,
                                 const std::string& next) {
  constexpr int runs = 5;
  const Figures alone = measure(runs, [&] {
    (void)app.call("extract_frame_at", {{"path", next}, {"timestamp", 30}, {"width", 320}});
  });
  std::vector<double> during;
  for (int i = 0; i < runs; ++i) {
    auto strip = app.shell().invoke("extract_thumbnails",
                                    {{"path", striped}, {"count", 20}, {"width", 160}});
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    during.push_back(seconds_of([&] {
      (void)app.call("extract_frame_at", {{"path", next}, {"timestamp", 30}, {"width", 320}});
    }));
    const auto answer = strip.get();
    if (answer.ok)
      std::fprintf(stderr, "the strip was not stopped\n");
  }
  std::sort(during.begin(), during.end());
  std::printf("\nposter of the next video (320 px)\n");
  std::printf("%-40s %9s %9s\n", "", "best s", "median s");
  std::printf("%-40s %9.3f %9.3f\n", "  with nothing else running", alone.best, alone.median);
  std::printf("%-40s %9.3f %9.3f\n", "  while the last video's strip runs", during.front(),
              during[during.size() / 2]);
}

/// A compression started while a strip of the same clip is being made, as "Squeeze It!" right
/// after opening a file, against the same compression alone: the strip waits meanwhile.
void measure_compression_beside_strip(testing::HeadlessApp& app, const std::string& video) {
  constexpr int runs = 3;
  const auto output = (app.work_dir() / "out.mp4").string();
  const testing::Json settings{
      {"inputPath", video},   {"outputPath", output}, {"width", 900},           {"crf", 23},
      {"preset", "veryfast"}, {"keepAudio", false},   {"audioBitrate", "128k"}, {"maxFps", 30}};
  const auto compress = [&] {
    const auto answer = app.call("compress_video", {{"settings", settings}});
    if (!answer.ok)
      std::fprintf(stderr, "compression failed: %s\n", answer.text.c_str());
  };
  const Figures alone = measure(runs, compress);
  std::vector<double> beside;
  for (int i = 0; i < runs; ++i) {
    auto strip =
        app.shell().invoke("extract_thumbnails", {{"path", video}, {"count", 20}, {"width", 160}});
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    beside.push_back(seconds_of(compress));
    (void)strip.get();
  }
  std::sort(beside.begin(), beside.end());
  std::printf("\ncompression of the 8 s 1080p clip to 900 px (veryfast)\n");
  std::printf("%-40s %9s %9s\n", "", "best s", "median s");
  std::printf("%-40s %9.3f %9.3f\n", "  alone", alone.best, alone.median);
  std::printf("%-40s %9.3f %9.3f\n", "  started while a strip runs", beside.front(),
              beside[beside.size() / 2]);
}

void measure_cancel_beside_slow_probes() {
  testing::HeadlessApp app;
  const auto ffprobe =
      testing::write_script(app.work_dir() / "ffprobe", "sleep 3\nexec /usr/bin/ffprobe \"$@\"");
  app.app().manage(
      std::make_shared<setup::FfmpegState>(setup::FfmpegState{"/usr/bin/ffmpeg", ffprobe}));
  const std::string video = testing::make_clip(app.work_dir() / "small.mp4").string();
  std::vector<double> answers;
  for (int run = 0; run < 5; ++run) {
    std::vector<std::future<shell::HeadlessBackend::Answer>> strips;
    for (int i = 0; i < 8; ++i)
      strips.push_back(
          app.shell().invoke("extract_thumbnails", {{"path", video}, {"count", 3}, {"width", 16}}));
    answers.push_back(seconds_of([&] { (void)app.call("cancel_compression"); }));
    (void)app.call("cleanup_editor_temp");
    for (auto& strip : strips)
      strip.wait();
  }
  std::sort(answers.begin(), answers.end());
  const Figures cancel{answers.front(), answers[answers.size() / 2]};
  std::printf("\ncancel_compression while 8 strips wait on a 3 s FFprobe\n");
  std::printf("%-40s %9s %9s\n", "", "best ms", "median ms");
  std::printf("%-40s %9.1f %9.1f\n", "  answered after", cancel.best * 1000, cancel.median * 1000);
}

long own_rss_kib() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.starts_with("VmRSS:"))
      return std::stol(line.substr(6));
  return 0;
}

/// 200 frame requests at once, as a script or a page scrubbing fast sends them.
void measure_frame_crowd(testing::HeadlessApp& app, const std::string& video) {
  constexpr int requests = 200;
  std::atomic<bool> done = false;
  std::size_t most_probes = 0, most_frames = 0;
  long most_kib = 0;
  std::thread watcher([&] {
    while (!done) {
      std::size_t probes = 0, frames = 0;
      long kib = own_rss_kib();
      for (const auto& child : testing::live_children()) {
        probes += child.name == "ffprobe";
        frames += child.name == "ffmpeg";
        kib += child.rss_kib;
      }
      most_probes = std::max(most_probes, probes);
      most_frames = std::max(most_frames, frames);
      most_kib = std::max(most_kib, kib);
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  });
  int failed = 0;
  std::string failure;
  const double seconds = seconds_of([&] {
    std::vector<std::future<shell::HeadlessBackend::Answer>> pending;
    for (int i = 0; i < requests; ++i)
      pending.push_back(app.shell().invoke(
          "extract_frame_at", {{"path", video}, {"timestamp", (i % 40) * 0.2}, {"width", 320}}));
    for (auto& answer : pending) {
      const auto frame = answer.get();
      if (!frame.ok && failed++ == 0)
        failure = frame.text;
    }
  });
  done = true;
  watcher.join();
  std::printf("\n%d extract_frame_at requests at once (8 s 1080p clip, 320 px)\n", requests);
  std::printf("%-40s %9.3f\n", "  all answered after, s", seconds);
  std::printf("%-40s %9d %s\n", "  failed", failed, failure.c_str());
  std::printf("%-40s %9zu (processors: %u)\n", "  most FFprobe runs at once", most_probes,
              std::thread::hardware_concurrency());
  std::printf("%-40s %9zu\n", "  most FFmpeg runs at once", most_frames);
  std::printf("%-40s %9.1f\n", "  most resident memory of the tree, MiB", most_kib / 1024.0);
}

} // namespace

int main(int argc, char** argv) {
  testing::HeadlessApp app({.register_system_ffmpeg = true});
  const auto eight_seconds = [&] {
    return testing::make_clip(
               app.work_dir() / "clip-8s.mp4",
               {.seconds = 8, .width = 1920, .height = 1080, .fps = 30, .audio = false})
        .string();
  };
  if (argc > 1 && std::strcmp(argv[1], "crowd") == 0) {
    measure_frame_crowd(app, eight_seconds());
    return 0;
  }
  std::printf("making two 60 s 1920x1080 clips...\n");
  const testing::ClipSpec long_gop{.seconds = 60, .width = 1920, .height = 1080, .fps = 30};
  testing::ClipSpec short_gop = long_gop;
  short_gop.extra_args = {"-g", "60", "-keyint_min", "60"};
  const std::string long_video = testing::make_clip(app.work_dir() / "clip.mp4", long_gop).string();
  const std::string short_video =
      testing::make_clip(app.work_dir() / "clip-2s.mp4", short_gop).string();
  measure_clip(app, "key frame every 250 frames (the encoder's default)", long_video);
  measure_clip(app, "key frame every 2 s", short_video);
  measure_poster_during_strip(app, long_video, short_video);
  const std::string eight = eight_seconds();
  measure_compression_beside_strip(app, eight);
  measure_cancel_beside_slow_probes();
  measure_frame_crowd(app, eight);
  return 0;
}
