#include <gtest/gtest.h>

#include <boost/asio/io_context.hpp>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "runtime/bounded_run.hpp"
#include "runtime/process.hpp"
#include "runtime/runtime.hpp"
#include "support/run_task.hpp"

namespace quorvane::runtime {
namespace {

using testing::run_task;

TEST(Process, CapturesBothStreamsAndTheExitCode) {
  auto run = run_captured_blocking("/bin/sh", {"-c", "printf out; printf err >&2; exit 3"});
  ASSERT_TRUE(run) << run.error();
  EXPECT_EQ(run->exit_code, 3u);
  EXPECT_EQ(run->out, "out");
  EXPECT_EQ(run->err, "err");
  auto awaited = run_task(run_captured("/bin/sh", {"-c", "printf 'a b'"}));
  ASSERT_TRUE(awaited);
  EXPECT_EQ(awaited->out, "a b");
}

TEST(Process, ArgumentsArriveUnchanged) {
  auto run = run_captured_blocking(
      "/bin/sh", {"-c", R"(printf '%s|' "$@")", "sh", "-y", "two words", "", "quote\"d"});
  ASSERT_TRUE(run);
  EXPECT_EQ(run->out, "-y|two words||quote\"d|");
  // The program's own name comes first, as the process list shows it; a long one, which lives
  // on the heap rather than inside its string.
  const std::string program = "/usr/bin/../../usr/bin/../../bin/cat";
  auto listed = run_captured_blocking(program, {"/proc/self/cmdline"});
  ASSERT_TRUE(listed);
  EXPECT_EQ(listed->out, program + std::string("\0/proc/self/cmdline\0", 20));
}

TEST(Process, OwnVariablesStayOutOfChildren) {
  // One given by the environment before is kept for the children too.
  ::setenv("QUORVANE_TEST_GIVEN", "user", 1);
  set_own_variable("QUORVANE_TEST_GIVEN", "program");
  set_own_variable("QUORVANE_TEST_OWN", "program");
  EXPECT_STREQ(std::getenv("QUORVANE_TEST_GIVEN"), "user");
  EXPECT_STREQ(std::getenv("QUORVANE_TEST_OWN"), "program");
  ::setenv("QUORVANE_TEST_LATER", "later", 1);
  auto run = run_captured_blocking(
      "/bin/sh", {"-c", R"(printf '%s|' "${QUORVANE_TEST_GIVEN-unset}" )"
                        R"("${QUORVANE_TEST_OWN-unset}" "${QUORVANE_TEST_LATER-unset}")"});
  ASSERT_TRUE(run) << run.error();
  EXPECT_EQ(run->out, "user|unset|later|");
}

TEST(Process, StartFailuresAreErrors) {
  auto captured = run_captured_blocking("/nonexistent/program", {});
  ASSERT_FALSE(captured);
  EXPECT_FALSE(captured.error().empty());
  auto quiet = run_task(run_quiet("/nonexistent/program", {}));
  ASSERT_FALSE(quiet);
  EXPECT_FALSE(quiet.error().started);
}

TEST(Process, TerminatedChildReportsTheSignal) {
  asio::io_context context;
  auto child = ChildProcess::spawn(context.get_executor(), "/bin/sleep", {"30"},
                                   {.in = Stdio::null, .out = Stdio::null, .err = Stdio::null});
  ASSERT_TRUE(child);
  child->terminate();
  std::optional<Result<std::uint32_t>> code;
  asio::co_spawn(
      context, [&]() -> Task<void> { code = co_await child->wait(); }, asio::detached);
  context.run();
  ASSERT_TRUE(code && *code);
  EXPECT_EQ(**code, 128u + 9u);
}

// How many of `pairs` runs of a program that never ends were ended by their limit, each right
// after a quick run.
Task<int> hung_runs_ended_in_time(int pairs) {
  const SpawnOptions quiet{.in = Stdio::null, .out = Stdio::null, .err = Stdio::null};
  const std::filesystem::path quick = "/bin/true", hung = "/bin/sleep";
  const std::vector<std::string> none, long_sleep{std::string("600")};
  int ended = 0;
  for (int i = 0; i < pairs; ++i) {
    RunBound generous{.limit = std::chrono::seconds(60)};
    (void)co_await run_bounded(quick, none, quiet, std::move(generous));
    RunBound brief{.limit = std::chrono::milliseconds(100)};
    auto run = co_await run_bounded(hung, long_sleep, quiet, std::move(brief));
    if (run && run->ending == BoundedRun::Ending::timed_out)
      ++ended;
  }
  co_return ended;
}

// Each run's process descriptor is closed while the next child starts on another thread of the
// pool. A readiness left over from the closed one once reached the next run's wait, which then
// blocked in waitpid and held the run past its limit, or ended it as failed at once.
TEST(Process, ARunRightAfterAnotherIsEndedByItsLimit) {
  Runtime runtime;
  constexpr int pairs = 40;
  std::promise<int> answer;
  auto ended = answer.get_future();
  asio::co_spawn(runtime.workers(), hung_runs_ended_in_time(pairs),
                 [&answer](std::exception_ptr, int n) { answer.set_value(n); });
  if (ended.wait_for(std::chrono::seconds(120)) != std::future_status::ready) {
    // A worker is blocked for good: the pool could not be stopped.
    std::fprintf(stderr, "a run outlived its limit\n");
    std::abort();
  }
  EXPECT_EQ(ended.get(), pairs);
}

// A child started while another child's pipe is open must not keep that pipe open: the first
// capture ends when its own child ends, not when the long one does.
TEST(Process, ChildrenDoNotInheritEachOthersPipes) {
  auto quick = std::async(std::launch::async, [] {
    return run_captured_blocking("/bin/sh", {"-c", "sleep 0.3; echo done"});
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  asio::io_context context;
  auto long_child =
      ChildProcess::spawn(context.get_executor(), "/bin/sleep", {"20"},
                          {.in = Stdio::null, .out = Stdio::pipe, .err = Stdio::null});
  ASSERT_TRUE(long_child);
  ASSERT_EQ(quick.wait_for(std::chrono::seconds(10)), std::future_status::ready)
      << "the capture waited for an unrelated child";
  auto result = quick.get();
  ASSERT_TRUE(result);
  EXPECT_EQ(result->out, "done\n");
  long_child->terminate();
}

// Children start while the program runs on: from many threads at once, each capture gets its
// own child's output, however the starts interleave.
TEST(Process, ManyThreadsStartChildrenAtOnce) {
  constexpr int threads = 32, runs = 4;
  std::vector<std::future<std::vector<std::string>>> outputs;
  for (int t = 0; t < threads; ++t)
    outputs.push_back(std::async(std::launch::async, [t] {
      std::vector<std::string> seen;
      for (int r = 0; r < runs; ++r) {
        const std::string id = std::to_string(t) + "-" + std::to_string(r);
        auto run = run_captured_blocking("/bin/sh", {"-c", R"(printf %s "$1"; exit 7)", "sh", id});
        seen.push_back(!run ? run.error() : run->exit_code != 7 ? "exit" : run->out);
      }
      return seen;
    }));
  for (int t = 0; t < threads; ++t) {
    const auto seen = outputs[t].get();
    for (int r = 0; r < runs; ++r)
      EXPECT_EQ(seen[r], std::to_string(t) + "-" + std::to_string(r));
  }
}

// What a child starts with, read from its own status: the starting thread's signal mask and
// the program's ignored signals, as after a fork; nothing blocked to start the child leaks.
TEST(Process, ChildrenStartWithTheCallersSignalMask) {
  auto status_field = [](const std::string& status, const std::string& name) {
    const auto at = status.find("\n" + name + ":\t");
    return at == std::string::npos
               ? 0ull
               : std::stoull(status.substr(at + name.size() + 3, 16), nullptr, 16);
  };
  const auto bit = [](int signal) { return 1ull << (signal - 1); };
  struct sigaction ignore {
  }, before{};
  ignore.sa_handler = SIG_IGN;
  ::sigaction(SIGUSR2, &ignore, &before);
  auto status_from_thread = [](bool block_usr1) {
    return std::async(std::launch::async,
                      [block_usr1] {
                        sigset_t set;
                        ::sigemptyset(&set);
                        if (block_usr1)
                          ::sigaddset(&set, SIGUSR1);
                        ::pthread_sigmask(SIG_SETMASK, &set, nullptr);
                        auto run = run_captured_blocking("/bin/cat", {"/proc/self/status"});
                        return run ? run->out : std::string();
                      })
        .get();
  };
  const std::string blocking = status_from_thread(true);
  const std::string open = status_from_thread(false);
  ::sigaction(SIGUSR2, &before, nullptr);
  ASSERT_FALSE(blocking.empty());
  EXPECT_EQ(status_field(blocking, "SigBlk"), bit(SIGUSR1));
  EXPECT_EQ(status_field(open, "SigBlk"), 0u);
  EXPECT_NE(status_field(open, "SigIgn") & bit(SIGUSR2), 0u);
}

bool gone(pid_t pid) {
  // Reparented to init, a dead child may wait there as a zombie.
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text;
  if (!std::getline(stat, text))
    return true;
  const auto close = text.rfind(')');
  return close != std::string::npos && text.compare(close + 2, 1, "Z") == 0;
}

// However the program ends (here by SIGKILL), the children it started end with it; what it
// merely opened for the user (spawn_detached) goes on.
TEST(Process, ChildrenEndWithTheProgramButDetachedOnesDoNot) {
  const auto dir =
      std::filesystem::temp_directory_path() / ("quorvane-tie-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  for (const bool detached : {false, true}) {
    const auto pid_file = dir / (detached ? "detached" : "tied");
    const std::vector<std::string> args{"-c", "echo $$ > \"$0\"; exec sleep 30", pid_file.string()};
    const pid_t program = ::fork();
    ASSERT_GE(program, 0);
    if (program == 0) {
      asio::io_context context;
      const bool started = detached
                               ? bool(spawn_detached("/bin/sh", args))
                               : bool(ChildProcess::spawn(
                                     context.get_executor(), "/bin/sh", args,
                                     {.in = Stdio::null, .out = Stdio::null, .err = Stdio::null}));
      if (!started)
        ::_exit(1);
      ::pause();
      ::_exit(0);
    }
    pid_t child = 0;
    for (int i = 0; i < 500 && child == 0; ++i) {
      std::ifstream(pid_file) >> child;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_GT(child, 0) << "the child never started";
    ::kill(program, SIGKILL);
    ::waitpid(program, nullptr, 0);
    bool ended = false;
    for (int i = 0; i < 200 && !ended; ++i) {
      ended = gone(child);
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(ended, !detached) << (detached ? "a detached child was killed"
                                             : "a child outlived the program");
    ::kill(child, SIGKILL);
  }
  std::filesystem::remove_all(dir);
}

// The parent-death signal fires when the thread that started a child ends. A child asked for
// on a thread that has ended since lives on, and ends as it would have, by itself.
TEST(Process, AChildOutlivesTheThreadThatAskedForIt) {
  const auto dir =
      std::filesystem::temp_directory_path() / ("quorvane-thread-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const auto go = dir / "go";
  asio::io_context context;
  std::optional<ChildProcess> child;
  pid_t asking_thread = 0;
  std::thread([&] {
    asking_thread = static_cast<pid_t>(::gettid());
    auto started =
        ChildProcess::spawn(context.get_executor(), "/bin/sh",
                            {"-c", "while [ ! -e \"$0\" ]; do sleep 0.02; done", go.string()},
                            {.in = Stdio::null, .out = Stdio::null, .err = Stdio::null});
    if (started)
      child.emplace(std::move(*started));
  }).join();
  ASSERT_TRUE(child) << "the child never started";
  // Gone from the task list only once its exit, and so any parent-death signal, is done.
  const auto task = "/proc/self/task/" + std::to_string(asking_thread);
  for (int i = 0; i < 500 && std::filesystem::exists(task); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_FALSE(std::filesystem::exists(task)) << "the asking thread never ended";
  std::ofstream(go).put('\n');
  Result<std::uint32_t> code = fail("not waited for");
  asio::co_spawn(context, child->wait(),
                 [&](std::exception_ptr, Result<std::uint32_t> ended) { code = ended; });
  context.run();
  EXPECT_EQ(code, Result<std::uint32_t>(0u)) << "killed with its thread";
  std::filesystem::remove_all(dir);
}

} // namespace
} // namespace quorvane::runtime
