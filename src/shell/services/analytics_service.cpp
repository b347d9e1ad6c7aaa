/*
 * Collects page events from "plugin:analytics|track_event" into a bounded in-memory queue and
 * posts them as JSON arrays from one background thread started in init. handle stamps each event
 * with the time, a per-run session id and the app version. It wakes the sender once a full batch
 * is queued; otherwise the sender wakes every interval. Queue, flags and exit deadline are guarded
 * by mutex_ and signalled through wake_. on_exit stops the sender, waits for it until a deadline,
 * then posts what is left until that deadline, and the destructor stops and joins the thread.
 */
#include "shell/services/analytics_service.hpp"

#include <time.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <fmt/format.h>
#include <mutex>
#include <random>
#include <thread>

#include "runtime/http_client.hpp"
#include "runtime/http_post.hpp"
#include "shell/app.hpp"
#include "shell/args.hpp"
#include "shell/services/builtin_services.hpp"

namespace quorvane::shell {

namespace {

std::string utc_timestamp() {
  const auto now = std::chrono::system_clock::now();
  // Milliseconds since the epoch are split into whole seconds for gmtime_r and a remainder. For
  // example, 1700000000123 ms gives 1700000000 seconds and the fraction .123.
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch());
  const std::time_t seconds = static_cast<std::time_t>(ms.count() / 1000);
  std::tm parts{};
  ::gmtime_r(&seconds, &parts);
  return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}.{:03}Z", parts.tm_year + 1900,
                     parts.tm_mon + 1, parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec,
                     ms.count() % 1000);
}

// A random version-4 UUID: one per run of the program.
std::string new_session_id() {
  std::random_device seed;
  std::mt19937_64 random(((std::uint64_t)seed() << 32) ^ seed());
  std::uint64_t high = random(), low = random();
  // Forces the low four bits of the third group's first digit, bits 12 to 15 of high, to 4, which
  // marks version 4.
  high = (high & ~0xF000ull) | 0x4000ull;
  // Forces the top two bits of low, the start of the fourth group, to binary 10, so that group
  // always begins with 8, 9, a or b.
  low = (low & ~(0xC000ull << 48)) | (0x8000ull << 48);
  return fmt::format("{:08x}-{:04x}-{:04x}-{:04x}-{:012x}", high >> 32, (high >> 16) & 0xFFFF,
                     high & 0xFFFF, low >> 48, low & 0xFFFFFFFFFFFFull);
}

class AnalyticsService final : public Service {
public:
  explicit AnalyticsService(AnalyticsOptions options)
      : options_(std::move(options)), session_id_(new_session_id()) {
    // With a batch size of zero, the sender's full-queue test would always hold and take_batch
    // would return empty batches, so the send loop would never drain the queue.
    if (options_.batch_size == 0)
      options_.batch_size = 1;
  }

  ~AnalyticsService() override { stop(std::chrono::steady_clock::now()); }

  std::string_view name() const override { return "analytics"; }

  Result<void> init(App& app) override {
    app_version_ = app.config().identity.version;
    // The thread captures this, so it must end before the members go; the destructor's stop joins
    // it first.
    sender_ = std::thread([this] { send_loop(); });
    return {};
  }

  void on_exit(App&, std::chrono::steady_clock::time_point end) override {
    // What is still queued, and a batch already on its way, get one short chance to leave.
    const auto deadline = std::min(std::chrono::steady_clock::now() + options_.exit_timeout, end);
    ask_to_stop(deadline);
    {
      // A send on its way sees the deadline only about once a second; the program's end does
      // not wait for that (the sender is joined when the service goes).
      std::unique_lock lock(mutex_);
      // A sender that was never started counts as done. When the sender is still in a send at the
      // deadline, the queue is left as it is and the thread is joined later by the destructor.
      if (!wake_.wait_until(lock, deadline, [this] { return sender_done_ || !sender_.joinable(); }))
        return;
    }
    if (sender_.joinable())
      sender_.join();
    // Events are moved out under the lock and posted without it. Each send gets only the time
    // left, so posting stops at the deadline or at the first batch not taken, and the rest are
    // dropped.
    std::deque<OrderedJson> rest;
    {
      std::lock_guard lock(mutex_);
      rest.swap(queue_);
    }
    while (!rest.empty()) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0 || !send(take_batch(rest), left))
        break;
    }
  }

  void handle(App&, std::string_view operation, Invocation call) override {
    if (operation != "track_event") {
      call.responder.reject(
          fmt::format("plugin:analytics|{} is not supported by this shell", operation));
      return;
    }
    auto name = arg_string(call, "name");
    if (!name) {
      call.responder.reject(name.error());
      return;
    }
    OrderedJson props = OrderedJson::object();
    if (auto it = call.args.find("props"); it != call.args.end() && !it->is_null()) {
      if (!it->is_object()) {
        call.responder.reject(
            argument_error(call.command, "props", invalid_type(*it, "a map or null")));
        return;
      }
      props = OrderedJson(*it);
    }
    OrderedJson event = {{"name", *name},
                         {"props", std::move(props)},
                         {"timestamp", utc_timestamp()},
                         {"sessionId", session_id_},
                         {"appVersion", app_version_},
                         {"os", "linux"}};
    bool full = false;
    {
      std::lock_guard lock(mutex_);
      queue_.push_back(std::move(event));
      // Drops the oldest events once the queue passes max_queued. With 1000, the 1001st event
      // pushes out the first.
      while (queue_.size() > options_.max_queued)
        queue_.pop_front();
      full = queue_.size() >= options_.batch_size;
    }
    // The notify comes after the lock is released, so the sender can take the lock at once.
    if (full)
      wake_.notify_one();
    // The page is answered before any send, whether or not the event ever leaves.
    call.responder.resolve(nullptr);
  }

private:
  std::deque<OrderedJson> take_batch(std::deque<OrderedJson>& from) const {
    std::deque<OrderedJson> batch;
    while (!from.empty() && batch.size() < options_.batch_size) {
      batch.push_back(std::move(from.front()));
      from.pop_front();
    }
    return batch;
  }

  /// True when the service took the batch.
  bool send(const std::deque<OrderedJson>& batch, std::chrono::milliseconds timeout) {
    // With no endpoint nothing is posted. False here also makes on_exit stop posting what remains.
    if (batch.empty() || options_.endpoint.empty())
      return false;
    OrderedJson body = OrderedJson::array();
    for (const auto& event : batch)
      body.push_back(event);
    // A batch that does not arrive is dropped, and nothing is logged: the failure text could
    // carry the address, and the page must never wait for this.
    auto status = runtime::http_post_blocking(
        options_.endpoint, body.dump(-1, ' ', false, OrderedJson::error_handler_t::replace),
        {"Content-Type: application/json", "App-Key: " + options_.key},
        [this] { return past_exit_deadline(); }, timeout);
    // A transport failure and a non-success status both count as not taken.
    return status && runtime::is_success_status(*status);
  }

  void send_loop() {
    std::unique_lock lock(mutex_);
    while (!stopping_) {
      if (options_.on_wait)
        options_.on_wait(batches_sent_);
      // Waits up to interval, or less once a full batch is queued. A timeout with a short queue
      // still sends what is there.
      wake_.wait_for(lock, options_.interval,
                     [&] { return stopping_ || queue_.size() >= options_.batch_size; });
      if (stopping_)
        break;
      // Sends batch after batch while at least a full batch remains, dropping the lock for each
      // post so handle never waits on the network. batches_sent_ counts every attempt, taken or
      // not.
      while (!queue_.empty() && !stopping_) {
        auto batch = take_batch(queue_);
        lock.unlock();
        send(batch, options_.request_timeout);
        lock.lock();
        ++batches_sent_;
        if (queue_.size() < options_.batch_size)
          break;
      }
    }
    // Marks the end for on_exit's wait. notify_all is used because handle signals the same
    // condition variable.
    sender_done_ = true;
    wake_.notify_all();
  }

  // Passed to http_post_blocking as its cancel check. exit_deadline_ stays at the far future until
  // ask_to_stop lowers it, so ordinary sends are never cut short.
  bool past_exit_deadline() {
    std::lock_guard lock(mutex_);
    return std::chrono::steady_clock::now() >= exit_deadline_;
  }

  /// Ends the sender; a send it has begun is abandoned at `deadline`.
  // The sender ends once the queue is sent or `deadline` has passed, whichever comes first.
  void ask_to_stop(std::chrono::steady_clock::time_point deadline) {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
      // A later call, such as the destructor's after on_exit, can only bring the deadline earlier,
      // never push it back.
      exit_deadline_ = std::min(exit_deadline_, deadline);
    }
    wake_.notify_all();
  }

  void stop(std::chrono::steady_clock::time_point deadline) {
    ask_to_stop(deadline);
    if (sender_.joinable())
      sender_.join();
  }

  AnalyticsOptions options_;
  std::string session_id_;
  std::string app_version_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<OrderedJson> queue_;
  bool stopping_ = false;
  bool sender_done_ = false;
  std::size_t batches_sent_ = 0; ///< by the sender's loop
  std::chrono::steady_clock::time_point exit_deadline_ =
      std::chrono::steady_clock::time_point::max();
  std::thread sender_;
};

} // namespace

std::unique_ptr<Service> make_analytics_service(AnalyticsOptions options) {
  return std::make_unique<AnalyticsService>(std::move(options));
}

// Every option except key and endpoint keeps its default.
std::unique_ptr<Service> make_analytics_service(std::string key, std::string endpoint) {
  AnalyticsOptions options;
  options.key = std::move(key);
  options.endpoint = std::move(endpoint);
  return make_analytics_service(std::move(options));
}

} // namespace quorvane::shell
