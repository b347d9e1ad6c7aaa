// The usage-analytics client against a loopback service: events are queued at once and leave
// in batches with the application key; nothing the service does can hold up or fail a page.
#include <gtest/gtest.h>
#include <httplib.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <future>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <thread>
#include <vector>

#include "config/app_config.hpp"
#include "shell/builder.hpp"
#include "shell/headless/headless_backend.hpp"
#include "shell/services/analytics_service.hpp"

namespace quorvane {
namespace {

using shell::Json;
using namespace std::chrono_literals;

constexpr const char* key = "TESTX1234567890";

/// A loopback analytics service that records the batches it receives.
class BatchServer {
public:
  struct Batch {
    std::string app_key;
    std::string content_type;
    Json events;
  };

  BatchServer() {
    server_.Post("/analytics/batch", [this](const httplib::Request& req, httplib::Response& res) {
      int status = 200;
      {
        std::unique_lock lock(mutex_);
        if (!failures_.empty()) {
          status = failures_.front();
          failures_.erase(failures_.begin());
        }
        ++arrived_;
        changed_.notify_all();
        changed_.wait(lock, [&] { return open_; });
        batches_.push_back({req.get_header_value("App-Key"), req.get_header_value("Content-Type"),
                            Json::parse(req.body)});
      }
      changed_.notify_all();
      res.status = status;
      res.set_content("{}", "application/json");
    });
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    const auto until = std::chrono::steady_clock::now() + 1min;
    while (!server_.is_running()) {
      if (std::chrono::steady_clock::now() > until)
        throw std::runtime_error("the loopback analytics service did not start listening");
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }
  ~BatchServer() {
    open_gate();
    server_.stop();
    thread_.join();
  }

  std::string url() const {
    return "http://127.0.0.1:" + std::to_string(port_) + "/analytics/batch";
  }
  /// The next `count` batches answer with these statuses (and are not counted as taken).
  void fail_next(std::vector<int> statuses) {
    std::lock_guard lock(mutex_);
    failures_ = std::move(statuses);
  }
  /// While closed, every request is held unanswered.
  void close_gate() {
    std::lock_guard lock(mutex_);
    open_ = false;
  }
  void open_gate() {
    {
      std::lock_guard lock(mutex_);
      open_ = true;
    }
    changed_.notify_all();
  }
  /// Waits until a request has come in, answered or not.
  bool wait_for_request(std::chrono::milliseconds timeout = 1min) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] { return arrived_ > 0; });
  }

  /// The events received so far, once at least `count` have arrived (or after `timeout`).
  std::vector<Batch> wait_for_events(std::size_t count, std::chrono::milliseconds timeout = 1min) {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, timeout, [&] { return event_count() >= count; });
    return batches_;
  }
  std::size_t received() {
    std::lock_guard lock(mutex_);
    return event_count();
  }

private:
  std::size_t event_count() const {
    std::size_t n = 0;
    for (const auto& batch : batches_)
      n += batch.events.size();
    return n;
  }

  httplib::Server server_;
  std::thread thread_;
  int port_ = 0;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Batch> batches_;
  std::vector<int> failures_;
  bool open_ = true;
  std::size_t arrived_ = 0;
};

/// The sender's waits as it reports them: the batches it had sent as each began.
class SenderWaits {
public:
  std::function<void(std::size_t)> hook() {
    return [this](std::size_t sent) {
      {
        std::lock_guard lock(mutex_);
        sent_.push_back(sent);
      }
      changed_.notify_all();
    };
  }
  /// The batches sent by the first wait that began once at least `count` had been sent; none
  /// when no such wait began within a minute.
  std::optional<std::size_t> first_wait_after(std::size_t count) {
    std::unique_lock lock(mutex_);
    std::optional<std::size_t> found;
    changed_.wait_for(lock, 1min, [&] {
      const auto it = std::ranges::find_if(sent_, [&](std::size_t sent) { return sent >= count; });
      if (it != sent_.end())
        found = *it;
      return found.has_value();
    });
    return found;
  }

private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::size_t> sent_;
};

/// The headless shell with the analytics service pointed at a loopback address.
class AnalyticsApp {
public:
  explicit AnalyticsApp(shell::AnalyticsOptions options) {
    shell::Builder builder;
    builder.plugin(shell::make_analytics_service(std::move(options)));
    auto built = builder.build(config::make_app_config({}), backend_);
    if (!built)
      throw std::runtime_error(built.error());
    app_ = std::move(*built);
    std::promise<void> ready;
    loop_ = std::thread([this, &ready] {
      backend_.run([this, &ready] {
        (void)app_->on_loop_ready();
        ready.set_value();
      });
    });
    ready.get_future().wait();
  }
  ~AnalyticsApp() {
    backend_.quit();
    loop_.join();
  }

  shell::HeadlessBackend::Answer track(const std::string& name, Json props = nullptr) {
    return backend_.call("plugin:analytics|track_event", Json{{"name", name}, {"props", props}},
                         "main", 1min);
  }
  /// What the loop's end does: the services' exit hooks.
  void end_loop(std::chrono::steady_clock::time_point deadline =
                    std::chrono::steady_clock::time_point::max()) {
    app_->exit_services(deadline);
  }
  shell::HeadlessBackend& shell() { return backend_; }

private:
  shell::HeadlessBackend backend_;
  std::unique_ptr<shell::App> app_;
  std::thread loop_;
};

shell::AnalyticsOptions options_for(const BatchServer& server) {
  shell::AnalyticsOptions options;
  options.key = key;
  options.endpoint = server.url();
  options.interval = 200ms;
  options.batch_size = 20;
  return options;
}

std::vector<std::string> names_of(const std::vector<BatchServer::Batch>& batches) {
  std::vector<std::string> names;
  for (const auto& batch : batches)
    for (const auto& event : batch.events)
      names.push_back(event.at("name").get<std::string>());
  return names;
}

TEST(Analytics, EventsLeaveInOrderInBatchesWithTheKey) {
  BatchServer server;
  AnalyticsApp app(options_for(server));
  ASSERT_TRUE(app.track("app_started", {{"appearance", "system"}, {"locale", "en"}}).ok);
  ASSERT_TRUE(
      app.track("file_selected", {{"codec", "h264"}, {"width", 1920}, {"height", 1080}}).ok);
  auto answer = app.track("compression_cancelled");
  ASSERT_TRUE(answer.ok);
  EXPECT_EQ(answer.text, "null");

  auto batches = server.wait_for_events(3);
  EXPECT_EQ(names_of(batches),
            (std::vector<std::string>{"app_started", "file_selected", "compression_cancelled"}));
  std::set<std::string> sessions;
  for (const auto& batch : batches) {
    EXPECT_EQ(batch.app_key, key);
    EXPECT_EQ(batch.content_type, "application/json");
    ASSERT_TRUE(batch.events.is_array());
    for (const auto& event : batch.events) {
      std::vector<std::string> keys;
      for (const auto& [k, v] : event.items())
        keys.push_back(k);
      EXPECT_EQ(keys.size(), 6u) << event;
      for (const char* k : {"name", "props", "timestamp", "sessionId", "appVersion", "os"})
        EXPECT_TRUE(event.contains(k)) << k;
      EXPECT_EQ(event["appVersion"], "1.2.1");
      EXPECT_EQ(event["os"], "linux");
      EXPECT_TRUE(event["props"].is_object());
      EXPECT_EQ(event["timestamp"].get<std::string>().size(), 24u) << event["timestamp"];
      sessions.insert(event["sessionId"].get<std::string>());
    }
  }
  EXPECT_EQ(sessions.size(), 1u);
  const auto& first = batches.front().events.front();
  EXPECT_EQ(first["props"], Json({{"appearance", "system"}, {"locale", "en"}}));
}

TEST(Analytics, AFullQueueLeavesWithoutWaitingForTheInterval) {
  BatchServer server;
  auto options = options_for(server);
  options.interval = std::chrono::hours(1);
  options.batch_size = 3;
  SenderWaits waits;
  options.on_wait = waits.hook();
  AnalyticsApp app(options);
  for (int i = 0; i < 7; ++i)
    ASSERT_TRUE(app.track("e" + std::to_string(i)).ok);
  auto batches = server.wait_for_events(6);
  ASSERT_EQ(batches.size(), 2u);
  for (const auto& batch : batches)
    EXPECT_EQ(batch.events.size(), 3u);
  EXPECT_EQ(names_of(batches), (std::vector<std::string>{"e0", "e1", "e2", "e3", "e4", "e5"}));

  // The seventh waits for the interval, or for the end of the loop: the sender begins to wait
  // after its second batch and has not sent it.
  EXPECT_EQ(waits.first_wait_after(2), std::optional<std::size_t>(2))
      << "the sender's wait after its second batch";
  EXPECT_EQ(server.received(), 6u);
  app.end_loop();
  EXPECT_EQ(names_of(server.wait_for_events(7)).back(), "e6");
}

TEST(Analytics, FailedBatchesAreDroppedAndLaterOnesStillLeave) {
  BatchServer server;
  server.fail_next({500});
  ::testing::internal::CaptureStderr();
  ::testing::internal::CaptureStdout();
  {
    AnalyticsApp app(options_for(server));
    ASSERT_TRUE(app.track("lost").ok);
    server.wait_for_events(1);
    ASSERT_TRUE(app.track("kept").ok);
    auto batches = server.wait_for_events(2);
    EXPECT_EQ(names_of(batches), (std::vector<std::string>{"lost", "kept"}));
  }
  {
    // Nobody listens at all.
    auto options = options_for(server);
    options.endpoint = "http://127.0.0.1:9/analytics/batch";
    SenderWaits waits;
    options.on_wait = waits.hook();
    AnalyticsApp app(options);
    for (int i = 0; i < 30; ++i)
      ASSERT_TRUE(app.track("unheard").ok);
    // Past a batch that reached nobody, where a failure would have been told.
    ASSERT_TRUE(waits.first_wait_after(1)) << "the sender's wait after its first batch";
    app.end_loop();
  }
  const std::string printed =
      ::testing::internal::GetCapturedStderr() + ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(printed.find(key), std::string::npos) << printed;
}

TEST(Analytics, AServiceThatNeverAnswersDoesNotHoldUpThePage) {
  BatchServer server;
  server.close_gate();
  auto options = options_for(server);
  options.batch_size = 1;
  AnalyticsApp app(options);
  ASSERT_TRUE(app.track("first").ok);
  ASSERT_TRUE(server.wait_for_request());
  // The sender now hangs on the first batch; the page's calls still answer.
  for (int i = 0; i < 5; ++i)
    ASSERT_TRUE(app.track("more").ok);
  EXPECT_EQ(server.received(), 0u);
  server.open_gate();
  EXPECT_EQ(names_of(server.wait_for_events(6)),
            (std::vector<std::string>{"first", "more", "more", "more", "more", "more"}));
}

// Ends the loop as the program's end does; true when that came within two minutes, which is
// far inside the limits the tests give the service and far beyond a busy machine's delays. The
// held batch is let through afterwards either way, so that an end still waiting goes on.
bool ends_in_time(AnalyticsApp& app, BatchServer& server,
                  std::chrono::steady_clock::time_point deadline) {
  auto ended = std::async(std::launch::async, [&] { app.end_loop(deadline); });
  const bool in_time = ended.wait_for(2min) == std::future_status::ready;
  server.open_gate();
  ended.wait();
  return in_time;
}

TEST(Analytics, TheLoopsEndDoesNotWaitOutABatchOnItsWay) {
  BatchServer server;
  server.close_gate();
  auto options = options_for(server);
  options.batch_size = 1;
  options.request_timeout = 1h;
  options.exit_timeout = 500ms;
  AnalyticsApp app(options);
  ASSERT_TRUE(app.track("held").ok);
  ASSERT_TRUE(server.wait_for_request());
  ASSERT_TRUE(app.track("queued").ok);
  // The exit limit and the client's about once-a-second check, not the request limit.
  EXPECT_TRUE(ends_in_time(app, server, std::chrono::steady_clock::time_point::max()))
      << "waited for the request limit";
}

// The program's end has one deadline for everything it waits on: the service gives up what is
// still on its way then, well before its own exit limit.
TEST(Analytics, TheLoopsEndKeepsTheProgramsDeadline) {
  BatchServer server;
  server.close_gate();
  auto options = options_for(server);
  options.batch_size = 1;
  options.request_timeout = 2h;
  options.exit_timeout = 1h;
  AnalyticsApp app(options);
  ASSERT_TRUE(app.track("held").ok);
  ASSERT_TRUE(server.wait_for_request());
  ASSERT_TRUE(app.track("queued").ok);
  EXPECT_TRUE(ends_in_time(app, server, std::chrono::steady_clock::now() + 100ms))
      << "waited for the service's own limit";
}

TEST(Analytics, RefusesMalformedEvents) {
  BatchServer server;
  AnalyticsApp app(options_for(server));
  auto no_name = app.shell().call("plugin:analytics|track_event", Json{{"props", nullptr}});
  ASSERT_FALSE(no_name.ok);
  EXPECT_NE(no_name.value.get<std::string>().find("`name`"), std::string::npos);
  auto list_props = app.track("x", Json::array({1, 2}));
  ASSERT_FALSE(list_props.ok);
  EXPECT_NE(list_props.value.get<std::string>().find("`props`"), std::string::npos);
  // Props may be left out entirely.
  EXPECT_TRUE(app.shell().call("plugin:analytics|track_event", Json{{"name", "bare"}}).ok);
  EXPECT_EQ(names_of(server.wait_for_events(1)), std::vector<std::string>{"bare"});
}

} // namespace
} // namespace quorvane
