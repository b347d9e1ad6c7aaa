#include "media/compress_job.hpp"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/read_until.hpp>
#include <boost/asio/steady_timer.hpp>

#include <chrono>
#include <cmath>
#include <deque>
#include <filesystem>

#include "media/ffmpeg_args.hpp"
#include "media/number_text.hpp"
#include "media/probe.hpp"
#include "runtime/files.hpp"
#include "runtime/path_rules.hpp"
#include "runtime/process.hpp"
#include "runtime/text.hpp"

namespace quorvane::media {

namespace asio = boost::asio;
using Clock = std::chrono::steady_clock;

shell::OrderedJson serialize_compress_progress(const CompressProgress& progress) {
  shell::OrderedJson json;
  json["percent"] = progress.percent;
  json["currentTime"] = progress.current_time;
  json["fps"] = progress.fps;
  json["speed"] = progress.speed;
  json["estimatedSize"] = progress.estimated_size;
  return json;
}

shell::OrderedJson serialize_compress_result(const CompressResult& result) {
  shell::OrderedJson json;
  json["outputPath"] = result.output_path;
  json["posterPath"] = result.poster_path;
  json["outputSize"] = result.output_size;
  json["inputSize"] = result.input_size;
  json["duration"] = result.duration;
  return json;
}

namespace {

std::string_view trim(std::string_view text) {
  constexpr std::string_view blanks = " \t\n\v\f\r";
  const auto begin = text.find_first_not_of(blanks);
  if (begin == std::string_view::npos)
    return {};
  const auto end = text.find_last_not_of(blanks);
  return text.substr(begin, end - begin + 1);
}

double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

} // namespace

std::optional<bool> ProgressLines::take(std::string_view line) {
  const auto equals = line.find('=');
  if (equals == std::string_view::npos)
    return std::nullopt;
  const std::string_view key = trim(line.substr(0, equals));
  const std::string_view value = trim(line.substr(equals + 1));
  if (key == "fps") {
    if (auto fps = parse_f64(value))
      fps_ = std::round(*fps * 10.0) / 10.0;
  } else if (key == "speed") {
    if (!value.empty() && value != "N/A")
      speed_ = std::string(value);
  } else if (key == "out_time_us") {
    if (auto time = parse_i64(value))
      out_time_us_ = *time;
  } else if (key == "frame") {
    if (auto frames = parse_i64(value))
      frames_ = *frames;
  } else if (key == "progress") {
    return value == "end";
  }
  return std::nullopt;
}

CompressProgress ProgressLines::block(bool ended, std::uint64_t estimated_size,
                                      double seconds_encoding) const {
  CompressProgress progress;
  if (ended) {
    progress.percent = 100;
  } else if (total_us_ >= 1) {
    const double share = static_cast<double>(out_time_us_) / static_cast<double>(total_us_) * 100.0;
    progress.percent = share < 0 ? 0 : share > 99.9 ? 99.9 : share;
  }
  progress.current_time = static_cast<double>(out_time_us_) / 1'000'000.0;
  progress.fps = fps_;
  const double total_seconds = static_cast<double>(total_us_) / 1'000'000.0;
  if (ended && seconds_encoding > 0 && total_seconds > 0)
    progress.speed = format_fixed(total_seconds / seconds_encoding, 1) + "x";
  else
    progress.speed = speed_;
  progress.estimated_size = estimated_size;
  return progress;
}

std::string poster_path_for(std::string_view output_path) {
  using namespace runtime;
  const std::string folder = path_parent(output_path, native_path_style).value_or(".");
  const auto name = path_file_name(output_path, native_path_style);
  const std::string stem = name ? name_stem(*name) : std::string();
  return path_join(folder, stem + "-poster.png", native_path_style);
}

namespace {

/// FFmpeg's output lines on their way from the reader to the job. Both sides run on the job's
/// strand, so the queue needs no lock; the reader rings the doorbell (cancels the job's timer)
/// when something arrives.
struct LineQueue {
  explicit LineQueue(const asio::any_io_executor& executor) : doorbell(executor) {}
  std::deque<std::string> lines;
  bool ended = false;    ///< end of output or a read failure: no more lines
  bool listening = true; ///< the job still takes lines; afterwards the reader only drains
  asio::steady_timer doorbell;

  void deliver(std::string line) {
    if (!listening)
      return;
    if (!line.empty() && line.back() == '\r')
      line.pop_back();
    if (!runtime::is_valid_utf8(line)) {
      // A read failure ends the job's reading, but not the draining of the pipe.
      finish();
      listening = false;
      return;
    }
    lines.push_back(std::move(line));
    doorbell.cancel();
  }
  void finish() {
    ended = true;
    doorbell.cancel();
  }
};

// Reads the pipe to its end. Once the job no longer listens it goes on draining, so that
// FFmpeg never blocks on a full pipe while the job waits for its exit.
runtime::Task<void> read_lines(asio::readable_pipe& pipe, LineQueue& queue) {
  std::string buffer;
  for (;;) {
    auto [error, length] = co_await asio::async_read_until(pipe, asio::dynamic_buffer(buffer), '\n',
                                                           asio::as_tuple(asio::use_awaitable));
    if (error) {
      if (error == asio::error::eof && !buffer.empty())
        queue.deliver(std::move(buffer));
      break;
    }
    queue.deliver(buffer.substr(0, length - 1));
    buffer.erase(0, length);
  }
  queue.finish();
}

enum class Ending { run_ended, output_ended, cancelled };

struct Watch {
  shell::App& app;
  std::atomic<bool>& cancel;
  const std::string& output_path;
  Clock::time_point encoding_started;
  ProgressLines progress;
};

// The read loop: every line is handled, and the cancel flag is looked at after each line and
// whenever 200 ms pass without one.
runtime::Task<Ending> watch_progress(Watch& watch, LineQueue& queue) {
  if (watch.cancel.load())
    co_return Ending::cancelled;
  for (;;) {
    while (!queue.lines.empty()) {
      const std::string line = std::move(queue.lines.front());
      queue.lines.pop_front();
      if (auto closed = watch.progress.take(line)) {
        const CompressProgress event = watch.progress.block(
            *closed, file_size_or_zero(watch.output_path), seconds_since(watch.encoding_started));
        (void)watch.app.emit("compress-progress", serialize_compress_progress(event));
        if (*closed)
          co_return Ending::run_ended;
      }
      if (watch.cancel.load())
        co_return Ending::cancelled;
    }
    if (queue.ended)
      co_return Ending::output_ended;
    queue.doorbell.expires_after(std::chrono::milliseconds(200));
    auto [rang] = co_await queue.doorbell.async_wait(asio::as_tuple(asio::use_awaitable));
    if (!rang && watch.cancel.load())
      co_return Ending::cancelled;
  }
}

// FFmpeg refuses an output spelled as its input, and then the failure path would delete the
// source; spelled otherwise (a link, "dir/./name", another case) FFmpeg overwrites the source
// while it reads it. The watermark image is read the same way. So both files the job writes
// are checked against both it reads before anything runs.
Result<void> spare_the_inputs(const CompressSettings& settings, const std::string& poster_path) {
  if (runtime::same_file(settings.output_path, settings.input_path))
    return fail("The output file is the source video itself; choose another name for it.");
  if (runtime::same_file(poster_path, settings.input_path))
    return fail("The poster frame would replace the source video; choose another output name.");
  if (!settings.watermark_path.empty()) {
    if (runtime::same_file(settings.output_path, settings.watermark_path))
      return fail("The output file is the watermark image itself; choose another name for it.");
    if (runtime::same_file(poster_path, settings.watermark_path))
      return fail(
          "The poster frame would replace the watermark image; choose another output name.");
  }
  return {};
}

void remove_file(const std::string& path) {
  std::error_code ignored;
  std::filesystem::remove(path, ignored);
}

// Everything from the first read to FFmpeg's exit. Closing the pipe at the end releases the
// reader in every case.
runtime::Task<Result<void>> run_to_exit(runtime::ChildProcess& ffmpeg, asio::readable_pipe& pipe,
                                        Watch& watch, LineQueue& queue) {
  const Ending ending = co_await watch_progress(watch, queue);
  queue.listening = false;
  auto close_pipe = [&pipe] {
    boost::system::error_code ignored;
    pipe.close(ignored);
  };
  if (ending == Ending::cancelled) {
    ffmpeg.terminate();
    (void)co_await ffmpeg.wait();
    close_pipe();
    remove_file(watch.output_path);
    co_return fail("Cancelled");
  }
  auto code = co_await ffmpeg.wait();
  close_pipe();
  if (!code)
    co_return fail("Failed to wait for ffmpeg: " + code.error());
  if (*code != 0) {
    remove_file(watch.output_path);
    co_return fail("FFmpeg exited with status: " + runtime::format_exit_status(*code));
  }
  // FFmpeg ends well also when nothing was left to encode (a trim past the end, say); its
  // last frame count tells. Without the last block there is nothing to judge by.
  if (ending == Ending::run_ended && watch.progress.no_video_frame()) {
    remove_file(watch.output_path);
    co_return fail("FFmpeg encoded no video frames, so no output file was kept.");
  }
  co_return Result<void>{};
}

} // namespace

runtime::Task<Result<CompressResult>> compress_video(shell::App& app,
                                                     std::shared_ptr<std::atomic<bool>> cancel,
                                                     setup::FfmpegState engine,
                                                     CompressSettings settings) {
  using namespace asio::experimental::awaitable_operators;
  const Clock::time_point job_started = Clock::now();
  const std::uint64_t input_size = file_size_or_zero(settings.input_path);
  cancel->store(false);
  const std::string output_path = settings.output_path;
  const std::string poster_path = poster_path_for(output_path);
  if (auto spared = spare_the_inputs(settings, poster_path); !spared)
    co_return fail(spared.error());

  // FFprobe takes a file name that begins with '-' for an option; FFmpeg's "-i" does not.
  auto duration = probe_duration_us(engine.ffprobe_path, ffmpeg_file_arg(settings.input_path));
  if (!duration)
    co_return fail(duration.error());
  const FfmpegArgs built = build_ffmpeg_args(settings, *duration);

  const asio::any_io_executor executor = co_await asio::this_coro::executor;
  // Nothing reads standard error, so it goes nowhere rather than into a pipe that could fill.
  // A windowed program has no terminal to hand on: with an inherited terminal FFmpeg would
  // read keys from it, and a cancelled run could leave it in raw mode.
  auto ffmpeg = runtime::ChildProcess::spawn(
      executor, engine.ffmpeg_path, built.args,
      {.in = runtime::Stdio::null, .out = runtime::Stdio::pipe, .err = runtime::Stdio::null});
  if (!ffmpeg)
    co_return fail("Failed to spawn ffmpeg: " + ffmpeg.error());
  if (!ffmpeg->stdout_pipe())
    co_return fail("Failed to capture ffmpeg stdout");
  asio::readable_pipe pipe = std::move(*ffmpeg->stdout_pipe());
  ffmpeg->stdout_pipe().reset();

  Watch watch{app, *cancel, output_path, Clock::now(), ProgressLines(built.effective_duration_us)};
  LineQueue queue(executor);
  auto encoded = co_await (read_lines(pipe, queue) && run_to_exit(*ffmpeg, pipe, watch, queue));
  if (!encoded)
    co_return fail(encoded.error());

  auto poster =
      co_await runtime::run_quiet(engine.ffmpeg_path, poster_run_args(output_path, poster_path));
  if (!poster && !poster.error().started)
    co_return fail("Failed to spawn poster extraction: " + poster.error().message);

  CompressResult result;
  result.output_path = output_path;
  result.poster_path = poster_path;
  result.output_size = file_size_or_zero(output_path);
  result.input_size = input_size;
  result.duration = seconds_since(job_started);
  co_return result;
}

} // namespace quorvane::media
