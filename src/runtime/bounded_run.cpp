#include "runtime/bounded_run.hpp"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>

#include <algorithm>
#include <array>
#include <memory>
#include <optional>

#include "runtime/child_clock.hpp"

namespace quorvane::runtime {

namespace {

using Clock = std::chrono::steady_clock;

// How often a run looks at its stop condition and at the child's times.
constexpr std::chrono::milliseconds stop_poll{50};
// Only the end of an error output tells what went wrong.
constexpr std::size_t kept_error_bytes = 64 * 1024;

// What the waiter and the readers tell the run's loop. All of them run on one strand and
// ring the bell (cancel the loop's timer) when their part is done.
struct Shared {
  Shared(const asio::any_io_executor& executor, ChildProcess process)
      : bell(executor), child(std::move(process)) {}
  asio::steady_timer bell;
  ChildProcess child;
  int parts_left = 1; ///< the exit, and each piped stream still read
  bool exited = false;
  Result<std::uint32_t> code = 0u;
  BoundedRun run;

  void part_done() {
    --parts_left;
    bell.cancel();
  }
};

Task<void> await_exit(std::shared_ptr<Shared> shared) {
  shared->code = co_await shared->child.wait();
  shared->exited = true;
  shared->part_done();
}

Task<void> read_stream(std::shared_ptr<Shared> shared, asio::readable_pipe& pipe, std::string& into,
                       std::size_t keep) {
  std::array<char, 16 * 1024> chunk;
  for (;;) {
    auto [error, length] =
        co_await pipe.async_read_some(asio::buffer(chunk), asio::as_tuple(asio::use_awaitable));
    into.append(chunk.data(), length);
    if (keep != 0 && into.size() > 2 * keep)
      into.erase(0, into.size() - keep);
    if (error)
      break;
  }
  if (keep != 0 && into.size() > keep)
    into.erase(0, into.size() - keep);
  shared->part_done();
}

void close(std::optional<asio::readable_pipe>& pipe) {
  boost::system::error_code ignored;
  if (pipe)
    pipe->close(ignored);
}

Task<std::expected<BoundedRun, RunError>> run_on_strand(asio::any_io_executor strand,
                                                        std::filesystem::path program,
                                                        std::vector<std::string> args,
                                                        SpawnOptions options, RunBound bound) {
  auto child = ChildProcess::spawn(strand, program, args, options);
  if (!child)
    co_return std::unexpected(RunError{false, child.error()});
  auto shared = std::make_shared<Shared>(strand, std::move(*child));
  auto& out = shared->child.stdout_pipe();
  auto& err = shared->child.stderr_pipe();
  asio::co_spawn(strand, await_exit(shared), asio::detached);
  if (out) {
    ++shared->parts_left;
    asio::co_spawn(strand, read_stream(shared, *out, shared->run.out, 0), asio::detached);
  }
  if (err) {
    ++shared->parts_left;
    asio::co_spawn(strand, read_stream(shared, *err, shared->run.err, kept_error_bytes),
                   asio::detached);
  }

  // Measured in what the child did, so that a busy machine only makes it slower.
  ChildClock clock(shared->child.pid());
  const auto started = Clock::now();
  const auto outer = std::max(bound.outer, bound.limit);
  std::chrono::nanoseconds running{0}, blocked{0};
  std::optional<Clock::time_point> pipes_deadline;
  // The bound the run went past, if any.
  auto past = [&]() -> std::optional<std::chrono::milliseconds> {
    const auto now = Clock::now();
    if (shared->exited) {
      // What the child left running may hold its pipes; they get the limit's time to close.
      if (!pipes_deadline)
        pipes_deadline = now + bound.limit;
      if (now >= *pipes_deadline)
        return bound.limit;
      return std::nullopt;
    }
    const ChildSpan span = clock.look();
    running += span.running;
    blocked += span.blocked();
    if (running >= bound.limit || blocked >= bound.limit)
      return bound.limit;
    if (now - started >= outer)
      return outer;
    return std::nullopt;
  };

  std::optional<BoundedRun::Ending> ended_early;
  std::chrono::milliseconds over{0};
  while (shared->parts_left > 0) {
    if (!ended_early) {
      if (bound.stop && bound.stop()) {
        ended_early = BoundedRun::Ending::stopped;
      } else if (const auto bound_passed = past()) {
        ended_early = BoundedRun::Ending::timed_out;
        over = *bound_passed;
      }
      if (ended_early) {
        shared->child.terminate();
        // A child of the child may still hold the pipes; the run does not wait for it.
        close(out);
        close(err);
      }
    }
    shared->bell.expires_after(stop_poll);
    (void)co_await shared->bell.async_wait(asio::as_tuple(asio::use_awaitable));
  }
  close(out);
  close(err);
  BoundedRun run = std::move(shared->run);
  if (ended_early) {
    run.ending = *ended_early;
    run.over = over;
    co_return run;
  }
  if (!shared->code)
    co_return std::unexpected(RunError{true, shared->code.error()});
  run.exit_code = *shared->code;
  run.signal = shared->child.end_signal();
  co_return run;
}

} // namespace

Task<std::expected<BoundedRun, RunError>> run_bounded(const std::filesystem::path& program,
                                                      const std::vector<std::string>& args,
                                                      const SpawnOptions& options, RunBound bound) {
  // The waiter, the readers and the loop share the run's record; one strand keeps them apart.
  const asio::any_io_executor strand = asio::make_strand(co_await asio::this_coro::executor);
  auto run = run_on_strand(strand, program, args, options, std::move(bound));
  co_return co_await asio::co_spawn(strand, std::move(run), asio::use_awaitable);
}

std::expected<BoundedRun, RunError> run_bounded_blocking(const std::filesystem::path& program,
                                                         const std::vector<std::string>& args,
                                                         const SpawnOptions& options,
                                                         RunBound bound) {
  asio::io_context context;
  std::expected<BoundedRun, RunError> result =
      std::unexpected(RunError{false, "the child process was not run"});
  asio::co_spawn(context, run_bounded(program, args, options, std::move(bound)),
                 [&](std::exception_ptr error, std::expected<BoundedRun, RunError> value) {
                   if (!error) {
                     result = std::move(value);
                     return;
                   }
                   try {
                     std::rethrow_exception(error);
                   } catch (const std::exception& e) {
                     result = std::unexpected(RunError{false, e.what()});
                   }
                 });
  context.run();
  return result;
}

} // namespace quorvane::runtime
