#pragma once
#include <stdlib.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace quorvane::testing {

/// A loopback server that answers every connection with fixed bytes, for answers no
/// well-behaved server sends: a body cut by a clean close without a declared length, or a
/// server that stops sending. After the bytes it closes the connection, or with `hold` keeps
/// it open and silent until the server goes.
class RawServer {
public:
  explicit RawServer(std::string reply, bool hold = false);
  ~RawServer();
  RawServer(const RawServer&) = delete;
  RawServer& operator=(const RawServer&) = delete;

  /// "http://127.0.0.1:<port>", no trailing slash.
  std::string url() const;
  int port() const { return port_; }

  /// Waits until `count` connections have had their reply; false once `limit` has passed.
  bool wait_answered(std::size_t count, std::chrono::milliseconds limit);
  /// Waits until the client has closed every held connection; false once `limit` has passed.
  bool wait_held_closed(std::chrono::milliseconds limit);

private:
  std::string reply_;
  bool hold_;
  int fd_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::mutex mutex_;
  std::condition_variable answered_changed_;
  std::size_t answered_ = 0;
  std::vector<int> held_;
  std::thread thread_;
};

/// Shortens the HTTP client's stall limit while it lives, through the setting that builds with
/// tests read, so that a stalled server gives up in seconds.
class ShortStallLimit {
public:
  explicit ShortStallLimit(const char* milliseconds = "1500") {
    ::setenv("QUORVANE_STALL_LIMIT_MS", milliseconds, 1);
  }
  ~ShortStallLimit() { ::unsetenv("QUORVANE_STALL_LIMIT_MS"); }
  ShortStallLimit(const ShortStallLimit&) = delete;
  ShortStallLimit& operator=(const ShortStallLimit&) = delete;
};

} // namespace quorvane::testing
