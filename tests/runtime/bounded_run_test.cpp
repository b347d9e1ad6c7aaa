// Bounded child runs measure a child in what it does: one that is stuck (blocked on a read
// that never comes, stopped, spinning) is ended after the limit, and one that only waits for
// a processor on a busy machine is left to finish.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include "runtime/bounded_run.hpp"
#include "runtime/child_clock.hpp"
#include "runtime/runtime.hpp"
#include "support/busy_processor.hpp"
#include "support/headless_app.hpp"
#include "support/run_task.hpp"

namespace quorvane::runtime {
namespace {

using namespace std::chrono_literals;
using testing::run_task;

constexpr SpawnOptions quiet{.in = Stdio::null, .out = Stdio::null, .err = Stdio::null};

TEST(BoundedRun, AStuckChildIsEndedAfterTheLimit) {
  struct Case {
    const char* name;
    std::vector<std::string> args; // for /bin/sh
  };
  const Case cases[] = {
      {"asleep", {"-c", "exec sleep 120"}},
      {"stopped", {"-c", "kill -STOP $$"}},
      {"reading a pipe nobody writes", {"-c", "mkfifo \"$0\" && exec cat \"$0\"", "/tmp/x"}},
      {"spinning", {"-c", "while :; do :; done"}},
  };
  const auto folder = testing::make_temp_dir("bounded-run");
  for (Case c : cases) {
    SCOPED_TRACE(c.name);
    if (c.args.size() > 2)
      c.args[2] = (folder / "pipe").string();
    // The outer bound far above the limit, and short enough to fail the test rather than hang.
    const auto run =
        run_task(run_bounded("/bin/sh", c.args, quiet, {.limit = 400ms, .outer = 60s}));
    ASSERT_TRUE(run) << run.error().message;
    EXPECT_EQ(run->ending, BoundedRun::Ending::timed_out);
    EXPECT_EQ(run->over, 400ms) << "ended by the outer bound, not the limit";
  }
  std::filesystem::remove_all(folder);
}

// 100 000 rounds of the shell's loop take about a tenth of a second of processor time; with
// eight busy loops on its processor the child needs many times that in wall time, and far
// more at a low priority.
TEST(BoundedRun, AChildWaitingForABusyProcessorIsNotEnded) {
  testing::BusyProcessor busy;
  for (const auto& [background, rounds] : {std::pair{false, 100'000}, std::pair{true, 50'000}}) {
    SCOPED_TRACE(background ? "at low priority" : "at normal priority");
    const std::string work =
        "i=0; while [ $i -lt " + std::to_string(rounds) + " ]; do i=$((i+1)); done";
    SpawnOptions options = quiet;
    options.background = background;
    const auto run = run_task(run_bounded(
        "/usr/bin/taskset", {"-c", std::to_string(busy.processor()), "/bin/sh", "-c", work},
        options, {.limit = 500ms}));
    ASSERT_TRUE(run) << run.error().message;
    EXPECT_EQ(run->ending, BoundedRun::Ending::exited);
    EXPECT_EQ(run->exit_code, 0u);
  }
}

// Children that end while others start and hang: each hung run still ends at its limit. A wait
// for one child once took the wake-up meant for another that had ended, and blocked its thread
// until the hung child ended by itself.
TEST(BoundedRun, HungRunsAmongManyShortOnesEndAtTheirLimit) {
  Runtime rt;
  // Named: the runs take them by reference.
  const std::filesystem::path shell = "/bin/sh";
  const std::vector<std::string> quick = {"-c", "exit 0"}, stuck = {"-c", "exec sleep 120"};
  // Chains of runs one after another, so that children start while others are ended.
  auto chain = [&](const std::vector<std::string>& args, std::chrono::milliseconds limit,
                   int length) -> Task<int> {
    int timed_out = 0;
    for (int i = 0; i < length; ++i) {
      const auto run = co_await run_bounded(shell, args, quiet, {.limit = limit});
      timed_out += run && run->ending == BoundedRun::Ending::timed_out;
    }
    co_return timed_out;
  };
  std::vector<std::future<int>> chains;
  for (int i = 0; i < 12; ++i) {
    const bool hangs = i % 3 == 0;
    auto promise = std::make_shared<std::promise<int>>();
    chains.push_back(promise->get_future());
    asio::co_spawn(rt.workers(), chain(hangs ? stuck : quick, hangs ? 100ms : 60s, 20),
                   [promise](std::exception_ptr, int timed_out) { promise->set_value(timed_out); });
  }
  int timed_out = 0;
  for (auto& done : chains) {
    // Far less than the two minutes a hung child sleeps.
    ASSERT_EQ(done.wait_for(90s), std::future_status::ready) << "a run past its limit";
    timed_out += done.get();
  }
  EXPECT_EQ(timed_out, 4 * 20);
}

TEST(ChildSpan, CountsEachThreadOnceAndNeverBelowZero) {
  using std::chrono::nanoseconds;
  const auto thread = [](long id, long running_ms, std::optional<long> queued_ms,
                         bool ready = false) {
    return ThreadTimes{id, std::chrono::milliseconds(running_ms),
                       queued_ms ? std::optional<nanoseconds>(std::chrono::milliseconds(*queued_ms))
                                 : std::nullopt,
                       ready};
  };
  struct Case {
    const char* name;
    std::vector<ThreadTimes> before, after;
    std::chrono::milliseconds running, queued, blocked;
  };
  const Case cases[] = {
      {"one thread", {thread(1, 10, 5)}, {thread(1, 40, 25)}, 30ms, 20ms, 50ms},
      {"a thread started meanwhile",
       {thread(1, 10, 5)},
       {thread(1, 10, 5), thread(2, 30, 10)},
       30ms,
       10ms,
       60ms},
      // The ended thread's last moments are lost, not taken off the others.
      {"a thread ended meanwhile",
       {thread(1, 10, 5), thread(2, 500, 500)},
       {thread(1, 20, 5)},
       10ms,
       0ms,
       90ms},
      {"threads together busier than the wall time",
       {thread(1, 0, 0), thread(2, 0, 0)},
       {thread(1, 90, 20), thread(2, 90, 20)},
       180ms,
       40ms,
       0ms},
      {"waiting for a processor right now",
       {thread(1, 10, 5)},
       {thread(1, 10, 5, true)},
       0ms,
       0ms,
       0ms},
      // Windows: whatever did not run counts as waiting.
      {"the system does not tell the waiting",
       {thread(1, 10, std::nullopt)},
       {thread(1, 40, std::nullopt)},
       30ms,
       70ms,
       0ms},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ChildSpan span = span_between(c.before, c.after, 100ms);
    EXPECT_EQ(span.wall, 100ms);
    EXPECT_EQ(span.running, c.running);
    EXPECT_EQ(span.queued, c.queued);
    EXPECT_EQ(span.blocked(), c.blocked);
  }
}

} // namespace
} // namespace quorvane::runtime
