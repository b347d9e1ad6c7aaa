#include "media/frame_run.hpp"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>

#include <algorithm>
#include <memory>
#include <optional>

#include "media/number_text.hpp"
#include "runtime/process.hpp"
#include "runtime/result.hpp"

namespace quorvane::media {

namespace asio = boost::asio;
using Clock = std::chrono::steady_clock;

namespace {

// How often a running frame run looks at its stop flag.
constexpr std::chrono::milliseconds stop_poll{50};

// The exit of the process, told to the run's loop on the same strand by ringing its timer.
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

runtime::Task<FrameRun> run_on_strand(asio::any_io_executor strand, std::filesystem::path ffmpeg,
                                      std::vector<std::string> args, FrameRunControl control) {
  auto child = runtime::ChildProcess::spawn(
      strand, ffmpeg, args,
      {.in = runtime::Stdio::null, .out = runtime::Stdio::null, .err = runtime::Stdio::null});
  if (!child)
    co_return FrameRun{FrameRun::Outcome::spawn_failed, 0, child.error()};

  auto exit = std::make_shared<Exit>(strand);
  asio::co_spawn(strand, await_exit(*child, exit), asio::detached);
  const auto deadline = Clock::now() + control.limit;
  std::optional<FrameRun::Outcome> ended_early;
  // The waiter holds a reference to the child, so the loop leaves only once it has ended.
  while (!exit->ended) {
    if (!ended_early) {
      if (control.stop && control.stop->load())
        ended_early = FrameRun::Outcome::stopped;
      else if (Clock::now() >= deadline)
        ended_early = FrameRun::Outcome::timed_out;
      if (ended_early)
        child->terminate();
    }
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    exit->bell.expires_after(
        ended_early ? stop_poll : std::clamp(left, std::chrono::milliseconds{0}, stop_poll));
    (void)co_await exit->bell.async_wait(asio::as_tuple(asio::use_awaitable));
  }
  if (ended_early)
    co_return FrameRun{*ended_early, 0, {}};
  if (!exit->code)
    co_return FrameRun{FrameRun::Outcome::wait_failed, 0, exit->code.error()};
  co_return FrameRun{FrameRun::Outcome::exited, *exit->code, {}};
}

} // namespace

runtime::Task<FrameRun> run_frame(const std::filesystem::path& ffmpeg,
                                  const std::vector<std::string>& args, FrameRunControl control) {
  // The waiter and the loop share the exit record; one strand keeps them off each other.
  const asio::any_io_executor strand = asio::make_strand(co_await asio::this_coro::executor);
  auto run = run_on_strand(strand, ffmpeg, args, control);
  co_return co_await asio::co_spawn(strand, std::move(run), asio::use_awaitable);
}

std::string limit_text(std::chrono::milliseconds limit) {
  return format_shortest(static_cast<double>(limit.count()) / 1000.0) + " seconds";
}

} // namespace quorvane::media
