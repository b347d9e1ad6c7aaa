#include <gtest/gtest.h>

#include <boost/asio/io_context.hpp>

#include <chrono>
#include <cstdlib>
#include <future>
#include <thread>

#include "runtime/process.hpp"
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

} // namespace
} // namespace quorvane::runtime
