// The headless shell's loop: answers a command gives while the loop comes to its end still
// reach the caller.
#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "config/app_config.hpp"
#include "shell/builder.hpp"
#include "shell/headless/headless_backend.hpp"

namespace quorvane {
namespace {

using shell::Json;
using namespace std::chrono_literals;

TEST(HeadlessBackend, AnAnswerQueuedBehindTheLastWindowsCloseArrives) {
  shell::HeadlessBackend backend;
  shell::Builder builder;
  // Closes every window, then answers: the answer is queued behind the closes, and the last
  // close ends the loop.
  builder.invoke_handler([](shell::App& app, shell::Invocation& call) {
    if (call.command != "close_all")
      return false;
    for (const auto& window : app.config().windows)
      (void)app.close_window(window.label);
    call.responder.resolve("closing");
    return true;
  });
  auto built = builder.build(config::make_app_config({}), backend);
  ASSERT_TRUE(built) << built.error();
  std::unique_ptr<shell::App> app = std::move(*built);
  std::promise<void> ready;
  std::thread loop([&] {
    backend.run([&] {
      (void)app->on_loop_ready();
      ready.set_value();
    });
  });
  ready.get_future().wait();

  auto answer = backend.invoke("close_all", Json::object());
  const bool arrived = answer.wait_for(10s) == std::future_status::ready;
  loop.join();
  ASSERT_TRUE(arrived);
  EXPECT_EQ(answer.get().text, "\"closing\"");
}

// A page call that arrives as the loop ends still gets its answer, from every service that
// hands work to the loop.
TEST(HeadlessBackend, AWindowCallAfterTheLoopEndedIsRejected) {
  shell::HeadlessBackend backend;
  shell::Builder builder;
  auto built = builder.build(config::make_app_config({}), backend);
  ASSERT_TRUE(built) << built.error();
  std::unique_ptr<shell::App> app = std::move(*built);
  std::thread loop([&] {
    backend.run([&] {
      (void)app->on_loop_ready();
      for (const auto& window : app->config().windows)
        (void)app->close_window(window.label);
    });
  });
  loop.join();

  std::promise<std::pair<bool, std::string>> answered;
  shell::Responder responder([&](bool ok, std::string text) {
    answered.set_value({ok, std::move(text)});
  });
  app->dispatch(shell::Invocation{"plugin:window|minimize", Json::object(), "main", responder});
  auto answer = answered.get_future();
  ASSERT_EQ(answer.wait_for(10s), std::future_status::ready) << "no answer to the window call";
  EXPECT_EQ(answer.get(), std::make_pair(false, std::string("\"the event loop has ended\"")));
}

} // namespace
} // namespace quorvane
