#include "media/compress_job.hpp"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/read_until.hpp>
#include <boost/asio/steady_timer.hpp>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <deque>
#include <filesystem>
#include <utility>

#include "media/failure_causes.hpp"
#include "media/ffmpeg_args.hpp"
#include "media/file_checks.hpp"
#include "media/frame_run.hpp"
#include "media/input_formats.hpp"
#include "media/number_text.hpp"
#include "media/probe.hpp"
#include "media/tool_limit.hpp"
#include "media/whole_files.hpp"
#include "runtime/bounded_run.hpp"
#include "runtime/child_clock.hpp"
#include "runtime/files.hpp"
#include "runtime/partial_file.hpp"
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
  json["posterError"] = result.poster_error;
  json["endedEarlyAt"] = result.ended_early_at;
  json["expectedDuration"] = result.expected_duration;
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

enum class Ending { run_ended, output_ended, cancelled, unresponsive };

// The output file's size and last change: a write is a sign of life, also where FFmpeg writes
// no progress line (moving the index to the front after its last block).
struct LastWrite {
  std::uintmax_t size = 0;
  std::filesystem::file_time_type at{};
  bool operator==(const LastWrite&) const = default;
};

LastWrite last_write(const std::string& path) {
  std::error_code ec;
  LastWrite written{std::filesystem::file_size(path, ec), {}};
  written.at = std::filesystem::last_write_time(path, ec);
  return written;
}

// How long FFmpeg has shown no sign of life. The time it waited for a processor does not
// count, so that a busy machine only makes a job slower, never ends it.
class Silence {
public:
  Silence(int pid, std::chrono::milliseconds limit, std::string output)
      : clock_(pid), limit_(limit), output_(std::move(output)), written_(last_write(output_)) {}

  void heard() { heard_ = true; }

  /// Looked at while FFmpeg says nothing: true once it has been silent for the limit.
  bool too_long() {
    if (const auto written = last_write(output_); written != written_) {
      written_ = written;
      heard_ = true;
    }
    const runtime::ChildSpan span = clock_.look();
    if (std::exchange(heard_, false)) {
      silent_ = {};
      return false;
    }
    silent_ += span.unqueued();
    return silent_ >= limit_;
  }

  std::chrono::milliseconds limit() const { return limit_; }

private:
  runtime::ChildClock clock_;
  std::chrono::milliseconds limit_;
  std::string output_;
  LastWrite written_;
  bool heard_ = false;
  std::chrono::nanoseconds silent_{0};
};

struct Watch {
  shell::App& app;
  const JobCancel& cancel;
  const std::string& output_path;
  Clock::time_point encoding_started;
  ProgressLines progress;
  Silence& silence;
};

// The read loop: every line is handled, and the cancel flag is looked at after each line and
// whenever 200 ms pass without one.
runtime::Task<Ending> watch_progress(Watch& watch, LineQueue& queue) {
  if (watch.cancel.requested())
    co_return Ending::cancelled;
  for (;;) {
    while (!queue.lines.empty()) {
      const std::string line = std::move(queue.lines.front());
      queue.lines.pop_front();
      watch.silence.heard();
      if (auto closed = watch.progress.take(line)) {
        const CompressProgress event = watch.progress.block(
            *closed, file_size_or_zero(watch.output_path), seconds_since(watch.encoding_started));
        (void)watch.app.emit("compress-progress", serialize_compress_progress(event));
        if (*closed)
          co_return Ending::run_ended;
      }
      if (watch.cancel.requested())
        co_return Ending::cancelled;
    }
    if (queue.ended)
      co_return Ending::output_ended;
    queue.doorbell.expires_after(std::chrono::milliseconds(200));
    auto [rang] = co_await queue.doorbell.async_wait(asio::as_tuple(asio::use_awaitable));
    if (!rang && watch.cancel.requested())
      co_return Ending::cancelled;
    if (!rang && queue.lines.empty() && !queue.ended && watch.silence.too_long())
      co_return Ending::unresponsive;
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

// What FFmpeg wrote on standard error, of which only the end tells what went wrong. Read
// alongside the progress, so that FFmpeg never blocks on a full pipe.
constexpr std::size_t kept_error_bytes = 8 * 1024;

runtime::Task<void> read_error_tail(asio::readable_pipe& pipe, std::string& tail) {
  std::array<char, 4096> chunk;
  for (;;) {
    auto [error, length] =
        co_await pipe.async_read_some(asio::buffer(chunk), asio::as_tuple(asio::use_awaitable));
    if (length > 0) {
      tail.append(chunk.data(), length);
      if (tail.size() > 2 * kept_error_bytes)
        tail.erase(0, tail.size() - kept_error_bytes);
    }
    if (error)
      co_return;
  }
}

void close_pipe(asio::readable_pipe& pipe) {
  boost::system::error_code ignored;
  pipe.close(ignored);
}

// Why FFmpeg failed, told as a user can act on it when the program can tell (the source gone,
// the output folder not writable or full), with FFmpeg's own last line after it.
std::string ffmpeg_failure(const CompressSettings& settings, std::uint32_t code, int signal,
                           const std::string& error_tail) {
  const std::string line = last_error_line(error_tail);
  if (auto refused = refused_input(error_tail))
    return with_tool_line(*refused, "FFmpeg", line);
  if (auto problem = source_problem(settings.input_path))
    return with_tool_line(*problem, "FFmpeg", line);
  if (auto problem = output_problem(settings.output_path, line))
    return with_tool_line(*problem, "FFmpeg", line);
  const std::string status = tool_ending("FFmpeg", code, signal);
  return line.empty() ? status : status + " (FFmpeg: " + line + ")";
}

struct RunEnd {
  Ending ending = Ending::output_ended;
  std::uint32_t code = 0;
  int signal = 0;         ///< the signal that ended FFmpeg, or 0
  std::string wait_error; ///< why waiting for FFmpeg failed; empty when it ended
};

// FFmpeg's exit, told to the job's loop on its strand by ringing the bell.
struct Exit {
  explicit Exit(const asio::any_io_executor& executor) : bell(executor) {}
  asio::steady_timer bell;
  bool ended = false;
  Result<std::uint32_t> code = 0u;
};

runtime::Task<void> await_exit(runtime::ChildProcess& child, std::shared_ptr<Exit> exit) {
  exit->code = co_await child.wait();
  exit->ended = true;
  exit->bell.cancel();
}

// Everything from the first read to FFmpeg's exit. After its last block FFmpeg still writes
// the file's end (and moves the index to the front), so a cancel is looked at until it has
// exited. Closing the progress pipe releases its reader in every case; the error pipe ends
// with FFmpeg, after its last line.
runtime::Task<RunEnd> run_to_exit(runtime::ChildProcess& ffmpeg, asio::readable_pipe& out,
                                  asio::readable_pipe& err, Watch& watch, LineQueue& queue) {
  Ending ending = co_await watch_progress(watch, queue);
  queue.listening = false;
  const auto ended_by_us = [&ending] {
    return ending == Ending::cancelled || ending == Ending::unresponsive;
  };
  if (ended_by_us())
    ffmpeg.terminate();
  auto exit = std::make_shared<Exit>(co_await asio::this_coro::executor);
  asio::co_spawn(co_await asio::this_coro::executor, await_exit(ffmpeg, exit), asio::detached);
  // The waiter holds a reference to FFmpeg's handle, so the loop leaves only once it has ended.
  while (!exit->ended) {
    if (!ended_by_us() && watch.cancel.requested())
      ending = Ending::cancelled;
    else if (!ended_by_us() && watch.silence.too_long())
      ending = Ending::unresponsive;
    if (ended_by_us())
      ffmpeg.terminate();
    exit->bell.expires_after(std::chrono::milliseconds(200));
    (void)co_await exit->bell.async_wait(asio::as_tuple(asio::use_awaitable));
  }
  close_pipe(out);
  if (ended_by_us()) {
    close_pipe(err);
    co_return RunEnd{ending, 0, 0, {}};
  }
  if (!exit->code) {
    close_pipe(err);
    co_return RunEnd{ending, 0, 0,
                     exit->code.error().empty() ? "unknown error" : exit->code.error()};
  }
  co_return RunEnd{ending, *exit->code, ffmpeg.end_signal(), {}};
}

// How the run ended, for the user. The output is still a partial file here, discarded on
// every failure; a failure is judged while it still takes its room on the disk.
Result<void> judge_run(const RunEnd& end, const Watch& watch, const CompressSettings& settings,
                       const std::string& error_tail, runtime::PartialFile& output) {
  if (end.ending == Ending::cancelled) {
    output.discard();
    return fail("Cancelled");
  }
  if (end.ending == Ending::unresponsive) {
    output.discard();
    return fail("FFmpeg stopped responding: it made no progress for " +
                runtime::seconds_text(watch.silence.limit()) + ", so the compression was stopped.");
  }
  if (!end.wait_error.empty()) {
    output.discard();
    return fail("Failed to wait for ffmpeg: " + end.wait_error);
  }
  if (end.code != 0) {
    std::string failure = ffmpeg_failure(settings, end.code, end.signal, error_tail);
    output.discard();
    return fail(std::move(failure));
  }
  // FFmpeg ends well also when nothing was left to encode (a trim past the end, say); its
  // last frame count tells. Without the last block there is nothing to judge by.
  if (end.ending == Ending::run_ended && watch.progress.no_video_frame()) {
    output.discard();
    return fail("FFmpeg encoded no video frames, so no output file was kept.");
  }
  return {};
}

// FFmpeg 5.1 ends with status 0 when writing the file's end failed (a disk that filled up
// while the index was moved to the front, say): the file must be whole before it may take the
// output's name. FFmpeg's own last line tells why it is not, when it said.
Result<void> check_whole(const CompressSettings& settings, const std::string& written,
                         const std::string& ffmpeg_tail) {
  if (whole_mp4(written))
    return {};
  const std::string line = last_error_line(ffmpeg_tail);
  if (auto problem = output_problem(settings.output_path, line))
    return fail(with_tool_line(*problem, "FFmpeg", line));
  return fail(with_tool_line("FFmpeg ended without writing the whole file.", "FFmpeg", line));
}

// A source cut off inside (a truncated download, say) probes at its full length but ends
// early; a small shortfall is only the last frame's own length.
bool ended_early(std::int64_t asked_us, std::int64_t encoded_us) {
  return asked_us - encoded_us > end_tolerance_us(asked_us);
}

struct Poster {
  std::optional<runtime::PartialFile> frame; ///< the whole frame, not yet under its name
  std::string error;                         ///< why there is none, as the user can act on it
};

// The poster frame of the finished video, before either takes its name, through a partial
// file of its own: a poster that cannot be written whole is removed, and the reason goes to
// the user with the (whole) video. Fails only when the run cannot start.
runtime::Task<Result<Poster>> write_poster(const std::filesystem::path& ffmpeg_path,
                                           const std::string& video, const std::string& poster_path,
                                           runtime::RunBound bound) {
  auto partial = runtime::PartialFile::create(poster_path);
  if (!partial) {
    const auto problem = output_problem(poster_path, "");
    co_return Poster{std::nullopt,
                     problem
                         ? *problem
                         : "The poster frame file could not be created: " + partial.error() + "."};
  }
  const auto limit = bound.limit;
  const std::vector<std::string> args = poster_run_args(video, partial->path());
  auto run = co_await runtime::run_bounded(
      ffmpeg_path, args,
      {.in = runtime::Stdio::null, .out = runtime::Stdio::null, .err = runtime::Stdio::pipe},
      std::move(bound));
  if (!run && !run.error().started)
    co_return fail("Failed to spawn poster extraction: " + run.error().message);
  if (run && run->ending == runtime::BoundedRun::Ending::stopped)
    co_return Poster{}; // the job was cancelled, and says so
  if (run && run->ending == runtime::BoundedRun::Ending::timed_out)
    co_return Poster{std::nullopt, "FFmpeg took longer than " + runtime::seconds_text(limit) +
                                       " to write the poster frame and was stopped."};
  if (run && run->exit_code == 0 && whole_png(partial->path()))
    co_return Poster{std::move(*partial), {}};
  const std::string line = run ? last_error_line(run->err) : "";
  const auto problem = output_problem(poster_path, line);
  std::string error = problem ? *problem : "FFmpeg could not write the poster frame.";
  if (!problem && run && run->signal != 0)
    error =
        "The poster frame was not written: " + tool_ending("FFmpeg", run->exit_code, run->signal) +
        ".";
  partial->discard();
  co_return Poster{std::nullopt, with_tool_line(std::move(error), "FFmpeg", line)};
}

// Gives the poster frame its name, once the video has its own.
std::string name_poster(Poster& poster, const std::string& poster_path) {
  if (!poster.frame)
    return poster.error;
  auto named = poster.frame->commit();
  if (named)
    return {};
  const auto problem = output_problem(poster_path, "");
  return problem
             ? *problem
             : "The poster frame could not be saved as " + poster_path + ": " + named.error() + ".";
}

} // namespace

runtime::Task<Result<CompressResult>> compress_video(shell::App& app, JobCancel cancel,
                                                     setup::FfmpegState engine,
                                                     CompressSettings settings) {
  using namespace asio::experimental::awaitable_operators;
  const Clock::time_point job_started = Clock::now();
  const std::uint64_t input_size = file_size_or_zero(settings.input_path);
  if (cancel.requested())
    co_return fail("Cancelled");
  const std::string output_path = settings.output_path;
  // A video already there was confirmed for replacing by the user, and its poster with it.
  std::error_code unseen;
  const bool replacing =
      std::filesystem::exists(std::filesystem::symlink_status(output_path, unseen));
  const std::string poster_path = poster_path_to_write(output_path, replacing);
  if (auto files = check_job_files(settings); !files)
    co_return fail(files.error());
  if (auto spared = spare_the_inputs(settings, poster_path); !spared)
    co_return fail(spared.error());

  // Every run of a tool ends within the limit, and at once on a cancel.
  const runtime::RunBound bound{.limit = tool_limit(app)->get(),
                                .stop = [cancel] { return cancel.requested(); }};
  // FFprobe takes a file name that begins with '-' for an option; FFmpeg's "-i" does not.
  const std::string source_arg = ffmpeg_file_arg(settings.input_path);
  auto duration = co_await probe_duration_us(engine.ffprobe_path, source_arg, bound);
  if (cancel.requested())
    co_return fail("Cancelled");
  if (!duration)
    co_return fail(duration.error());
  auto source = co_await probe_source(engine.ffprobe_path, source_arg, bound);
  if (cancel.requested())
    co_return fail("Cancelled");
  if (!source)
    co_return fail(source.error());

  // FFmpeg writes beside the output under a name that says the file is unfinished, so that
  // no end of the job or of the program leaves a file that looks like a finished video.
  auto output = runtime::PartialFile::create(output_path);
  if (!output) {
    if (auto problem = output_problem(output_path, ""))
      co_return fail(*problem);
    co_return fail("The output file could not be created beside " + output_path + ": " +
                   output.error() + ".");
  }
  CompressSettings writing = settings;
  writing.output_path = output->path();
  const FfmpegArgs built =
      build_ffmpeg_args(writing, *duration, source->picture, source->audio_rate, source->time_scale,
                        source->audio_stream);

  const asio::any_io_executor executor = co_await asio::this_coro::executor;
  // A windowed program has no terminal to hand on: with an inherited terminal FFmpeg would
  // read keys from it, and a cancelled run could leave it in raw mode.
  auto ffmpeg = runtime::ChildProcess::spawn(
      executor, engine.ffmpeg_path, built.args,
      {.in = runtime::Stdio::null, .out = runtime::Stdio::pipe, .err = runtime::Stdio::pipe});
  if (!ffmpeg)
    co_return fail("Failed to spawn ffmpeg: " + ffmpeg.error());
  if (!ffmpeg->stdout_pipe() || !ffmpeg->stderr_pipe()) {
    ffmpeg->terminate();
    co_return fail("Failed to capture ffmpeg stdout");
  }
  asio::readable_pipe out = std::move(*ffmpeg->stdout_pipe());
  asio::readable_pipe err = std::move(*ffmpeg->stderr_pipe());
  ffmpeg->stdout_pipe().reset();
  ffmpeg->stderr_pipe().reset();

  Silence silence(ffmpeg->pid(), tool_limit(app)->silence(), output->path());
  Watch watch{
      app,    cancel, output->path(), Clock::now(), ProgressLines(built.effective_duration_us),
      silence};
  LineQueue queue(executor);
  std::string error_tail;
  const RunEnd end = co_await (read_lines(out, queue) && read_error_tail(err, error_tail) &&
                               run_to_exit(*ffmpeg, out, err, watch, queue));
  if (auto judged = judge_run(end, watch, settings, error_tail, *output); !judged)
    co_return fail(judged.error());
  if (auto whole = check_whole(settings, output->path(), error_tail); !whole) {
    output->discard();
    co_return fail(whole.error());
  }

  // The poster is taken from the video before either has its name, so that a cancel during
  // its run still leaves nothing behind.
  auto poster = co_await write_poster(engine.ffmpeg_path, output->path(), poster_path, bound);
  if (cancel.requested()) {
    output->discard();
    co_return fail("Cancelled");
  }
  if (auto named = output->commit(); !named) {
    std::string failure =
        "The finished video could not be saved as " + output_path + ": " + named.error() + ".";
    if (auto problem = output_problem(output_path, ""))
      failure = *problem;
    if (!output->discard())
      failure += " Its unfinished copy " + output->path() + " could not be removed.";
    co_return fail(std::move(failure));
  }
  if (!poster)
    co_return fail(poster.error());
  const std::string poster_error = name_poster(*poster, poster_path);

  CompressResult result;
  result.output_path = output_path;
  result.poster_path = poster_error.empty() ? poster_path : std::string();
  result.output_size = file_size_or_zero(output_path);
  result.input_size = input_size;
  result.duration = seconds_since(job_started);
  result.poster_error = poster_error;
  const std::int64_t asked_us = built.span_us;
  result.expected_duration = static_cast<double>(asked_us) / 1e6;
  if (ended_early(asked_us, watch.progress.encoded_us()))
    result.ended_early_at = static_cast<double>(watch.progress.encoded_us()) / 1e6;
  co_return result;
}

} // namespace quorvane::media
