#pragma once
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace quorvane::testing {

/// A loopback HTTP server for tests, bound to 127.0.0.1 on a free port. Each path answers
/// what the test sets, and can misbehave on purpose: any status, no declared length, a body
/// cut short, more bytes than declared. Every request is recorded. Paths without an answer
/// get 404.
class TestServer {
public:
  struct Reply {
    int status = 200;
    std::string body;
    std::string content_type = "application/octet-stream";
    std::vector<std::pair<std::string, std::string>> headers{};
    /// Send the body chunked, without a Content-Length.
    bool chunked = false;
    /// Send the body with neither a length nor chunks, ending it by closing the connection,
    /// so that a body cut short looks just like a whole one.
    bool unframed = false;
    /// Declare this Content-Length instead of the body's size. Smaller: the surplus bytes
    /// still go out on the wire; larger: the connection closes after the body, cutting it
    /// short.
    std::optional<std::uint64_t> declared_length{};
    /// With `chunked` or `unframed`: send the body again and again until the client goes.
    bool endless = false;
    /// Write the body in pieces of this size (0: at once).
    std::size_t piece_size = 0;
    /// Wait this long after each piece, so that the client sees the pieces apart.
    std::chrono::milliseconds piece_pause{0};
    /// Called on the server's thread before each piece after the first, with the bytes sent
    /// so far: a test holds the next piece there until the client has taken what came.
    std::function<void(std::size_t sent)> before_piece{};
  };

  struct Request {
    std::string method;
    std::string path;
    std::string body;
    std::multimap<std::string, std::string> headers;
  };

  using Handler = std::function<Reply(const Request&)>;

  TestServer();
  ~TestServer();
  TestServer(const TestServer&) = delete;
  TestServer& operator=(const TestServer&) = delete;

  /// "http://127.0.0.1:<port>", no trailing slash.
  std::string url() const;
  int port() const { return port_; }

  /// Answers GET and POST requests for `path` (exact match, without the query) with `reply`.
  void set(const std::string& path, Reply reply);
  /// Answers requests for `path` with whatever `handler` returns.
  void set_handler(const std::string& path, Handler handler);
  void remove(const std::string& path);

  std::vector<Request> requests() const;
  /// How many requests named `path`.
  std::size_t count(std::string_view path) const;

private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  int port_ = 0;
  std::thread thread_;
};

/// `data` as a gzip stream, for a reply sent with "Content-Encoding: gzip".
std::string gzip_bytes(std::string_view data);

// A loopback port where connections are refused: it stays bound (never listening) for the
// whole test run, so no other server on the machine can take it in the meantime.
int refusing_port();

} // namespace quorvane::testing
