#pragma once
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>

#include "shell/service.hpp"

namespace quorvane::shell {

/// How the usage-analytics client sends what the pages hand it.
struct AnalyticsOptions {
  /// The application key, sent in the "App-Key" header of every batch; never logged.
  std::string key;
  /// Where batches are posted.
  std::string endpoint;
  /// A batch leaves at least this often while events are queued...
  std::chrono::milliseconds interval{5000};
  /// ...or as soon as this many are queued; no batch holds more.
  std::size_t batch_size = 20;
  /// Events kept while a send is on its way; the oldest go first. A batch the service does
  /// not take is dropped, not queued again.
  std::size_t max_queued = 1000;
  std::chrono::milliseconds request_timeout{10000};
  /// The last sends when the loop ends, a batch already on its way included, are cut short
  /// after this or the program end's deadline, whichever comes first; the end does not wait
  /// for a batch on its way then (which notices only about a second later).
  std::chrono::milliseconds exit_timeout{2000};
  /// Called by the sender each time it begins to wait, with the batches it has sent so far
  /// (taken or not), under the service's lock; tests wait on it for the point where a batch
  /// would have left.
  std::function<void(std::size_t batches_sent)> on_wait;
};

/// "plugin:analytics|track_event": answers at once and queues the event; a background sender
/// posts JSON arrays of events. Failed sends are dropped.
std::unique_ptr<Service> make_analytics_service(AnalyticsOptions options);

} // namespace quorvane::shell
