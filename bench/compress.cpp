// Figures for the compression job: the wall time of compress_video through the headless shell
// beside the same FFmpeg command run bare, and how long a cancel takes to be answered.
// Prints figures; asserts nothing.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "media/compress_settings.hpp"
#include "media/ffmpeg_args.hpp"
#include "media/probe.hpp"
#include "setup/engine_state.hpp"
#include "support/fixtures.hpp"
#include "support/headless_app.hpp"
#include "support/media_fixtures.hpp"
#include "support/run_task.hpp"

namespace {

using namespace quorvane;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using testing::Json;

// Returns the seconds elapsed on the steady clock since `start`; the cancel figures multiply it by
// 1000 to get milliseconds.
double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// Takes the values by copy, so sorting leaves the caller's series in run order. For an even count
// it picks the upper middle: with four values it returns index 2, the third smallest. The series
// must not be empty, which holds because `runs` is at least 1.
double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// Maps the settings onto the camelCase keys that `compress_video` reads under "settings".
Json settings_json(const media::CompressSettings& s) {
  return Json{{"inputPath", s.input_path},
              {"outputPath", s.output_path},
              {"width", s.width},
              {"crf", s.crf},
              {"preset", s.preset},
              {"keepAudio", s.keep_audio},
              {"audioBitrate", s.audio_bitrate},
              {"maxFps", s.max_fps}};
}

// Answers the milliseconds from cancel_compression to the "Cancelled" answer.
double cancel_latency_ms(testing::HeadlessApp& app, const Json& settings, bool wait_for_progress) {
  // Drops earlier recorded events, so that a progress event left from a previous run cannot
  // satisfy the wait below at once.
  app.shell().clear_events();
  // `invoke` does not block; the job keeps running while the cancel is sent.
  auto pending = app.shell().invoke("compress_video", Json{{"settings", settings}});
  // With a real FFmpeg, it waits up to 60 s for the first progress event, so that the cancel lands
  // mid-encode. The silent script never reports progress, so that case only sleeps.
  if (wait_for_progress) {
    app.shell().wait_for_event([](const auto& event) { return event.name == "compress-progress"; },
                               60s);
    std::this_thread::sleep_for(150ms); // somewhere between two progress blocks
  } else {
    std::this_thread::sleep_for(500ms);
  }
  // The clock covers sending `cancel_compression` and waiting for `compress_video`'s own answer.
  const auto start = Clock::now();
  app.shell().invoke("cancel_compression", Json::object());
  const auto answer = pending.get();
  const double ms = seconds_since(start) * 1000.0;
  // A cancelled job answers with a failure whose value is "Cancelled"; any other answer is printed
  // but still counted in the figures.
  if (answer.ok || answer.value != "Cancelled")
    std::printf("  unexpected answer: %s\n", answer.text.c_str());
  return ms;
}

// Sorts its own copy, then reads min, upper median and max from the ends and the middle. It needs
// at least one value.
void print_latencies(const char* what, std::vector<double> ms) {
  std::sort(ms.begin(), ms.end());
  std::printf("%-44s min %6.1f ms  median %6.1f ms  max %6.1f ms  (goal <= 250 ms)\n", what,
              ms.front(), ms[ms.size() / 2], ms.back());
}

} // namespace

int main(int argc, char** argv) {
  // `atoi` gives 0 for a non-number, and `std::max` raises that to 1; with no argument there are 5
  // runs.
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  testing::HeadlessApp app({.register_system_ffmpeg = true});
  const auto dir = app.work_dir();
  const testing::ClipSpec spec{.seconds = 30, .width = 1280, .height = 720, .fps = 30};
  std::printf("making a 30 s 1280x720 clip...\n");
  const auto input = testing::make_clip(dir / "clip.mp4", spec);

  media::CompressSettings s;
  s.input_path = input.string();
  s.output_path = (dir / "job.mp4").string();
  s.width = 854;
  s.crf = 28;
  s.preset = "medium";
  s.keep_audio = true;
  s.audio_bitrate = "128k";

  // The bare command: exactly the job's FFmpeg arguments, to a file of its own.
  media::CompressSettings bare = s;
  bare.output_path = (dir / "bare.mp4").string();
  // If the probe fails, the duration falls back to 0 for building the arguments.
  const auto duration =
      testing::run_task(media::probe_duration_us("/usr/bin/ffprobe", s.input_path));
  const auto bare_args = media::build_ffmpeg_args(bare, duration.value_or(0)).args;
  const auto poster_args =
      media::poster_run_args(bare.output_path, (dir / "bare-poster.png").string());

  // `sequence` is the bare encode plus a separate FFprobe and poster run.
  std::vector<double> job, ffmpeg_only, sequence;
  for (int i = 0; i < runs; ++i) {
    // Alternating, so that neither side always runs on a warm cache.
    auto start = Clock::now();
    auto answer = app.call("compress_video", Json{{"settings", settings_json(s)}});
    job.push_back(seconds_since(start));
    if (!answer.ok)
      std::printf("  compress_video failed: %s\n", answer.text.c_str());

    start = Clock::now();
    testing::run_program("/usr/bin/ffmpeg", bare_args);
    const double encode = seconds_since(start);
    ffmpeg_only.push_back(encode);
    start = Clock::now();
    testing::run_program("/usr/bin/ffprobe",
                         {"-v", "quiet", "-print_format", "json", "-show_format", bare.input_path});
    testing::run_program("/usr/bin/ffmpeg", poster_args);
    // The encode time is reused rather than run again, so `sequence` adds only the probe and
    // poster times to the same encode.
    sequence.push_back(encode + seconds_since(start));
    std::printf("  run %d: job %.3f s, bare ffmpeg %.3f s, bare probe+ffmpeg+poster %.3f s\n",
                i + 1, job.back(), ffmpeg_only.back(), sequence.back());
  }
  const double job_median = median(job);
  std::printf("\ncompress_video, 30 s 1280x720 -> 854 wide, medium, %d runs (medians)\n", runs);
  std::printf("%-44s %.3f s\n", "through the headless shell", job_median);
  std::printf("%-44s %.3f s  ratio %.3f (goal <= 1.01)\n", "bare ffmpeg, same arguments",
              median(ffmpeg_only), job_median / median(ffmpeg_only));
  std::printf("%-44s %.3f s  ratio %.3f\n", "bare ffprobe + ffmpeg + poster run", median(sequence),
              job_median / median(sequence));

  std::printf("\ncancel latency, cancel_compression to the \"Cancelled\" answer\n");
  media::CompressSettings slow = s;
  // The veryslow preset keeps the encode running long enough to be cancelled. It writes to its own
  // output file.
  slow.preset = "veryslow";
  slow.output_path = (dir / "cancelled.mp4").string();
  std::vector<double> encoding;
  for (int i = 0; i < runs; ++i)
    encoding.push_back(cancel_latency_ms(app, settings_json(slow), true));
  print_latencies("during encoding (progress every 0.1 s)", encoding);

  // An FFmpeg that writes nothing: only the 200 ms tick can see the flag.
  const auto silent = testing::write_script(dir / "silent-ffmpeg", "exec sleep 60");
  // A second app with no system FFmpeg registered; its FFmpeg is the silent script, and FFprobe
  // stays the system one.
  testing::HeadlessApp quiet_app;
  quiet_app.app().manage(
      std::make_shared<setup::FfmpegState>(setup::FfmpegState{silent, "/usr/bin/ffprobe"}));
  std::vector<double> quiet;
  for (int i = 0; i < runs; ++i)
    quiet.push_back(cancel_latency_ms(quiet_app, settings_json(slow), false));
  print_latencies("while FFmpeg writes nothing (200 ms tick)", quiet);
  return 0;
}
