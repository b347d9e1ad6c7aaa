#include <gtest/gtest.h>
#include <httplib.h>

#include <boost/asio/io_context.hpp>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include "runtime/http_client.hpp"
#include "support/run_task.hpp"
#include "support/test_server.hpp"

namespace quorvane::runtime {
namespace {

using testing::run_task;

struct Fetched {
  int status = 0;
  std::optional<std::uint64_t> length;
  std::vector<std::string> chunks;
  std::string error;
};

Task<Fetched> fetch(std::string url) {
  Fetched out;
  auto response = co_await http_get(url);
  if (!response) {
    out.error = response.error();
    co_return out;
  }
  out.status = response->status();
  out.length = response->content_length();
  for (;;) {
    auto chunk = co_await response->next_chunk();
    if (!chunk) {
      out.error = chunk.error();
      break;
    }
    if (!*chunk)
      break;
    out.chunks.push_back(**chunk);
  }
  co_return out;
}

std::string joined(const Fetched& f) {
  std::string all;
  for (const auto& c : f.chunks)
    all += c;
  return all;
}

class HttpServer {
public:
  HttpServer() {
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    while (!server_.is_running())
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ~HttpServer() {
    server_.stop();
    thread_.join();
  }
  httplib::Server& server() { return server_; }
  std::string url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
  }

private:
  httplib::Server server_;
  int port_ = 0;
  std::thread thread_;
};

// Answers every connection with fixed bytes and closes it: for answers no well-behaved
// server sends.
class RawServer {
public:
  explicit RawServer(std::string reply) : reply_(std::move(reply)) {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t size = sizeof address;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &size);
    port_ = ntohs(address.sin_port);
    ::listen(fd_, 4);
    thread_ = std::thread([this] {
      for (;;) {
        int client = ::accept(fd_, nullptr, nullptr);
        if (client < 0 || stop_)
          break;
        char buffer[4096];
        (void)!::read(client, buffer, sizeof buffer);
        (void)!::write(client, reply_.data(), reply_.size());
        ::shutdown(client, SHUT_RDWR);
        ::close(client);
      }
    });
  }
  ~RawServer() {
    stop_ = true;
    ::shutdown(fd_, SHUT_RDWR);
    ::close(fd_);
    thread_.join();
  }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }

private:
  std::string reply_;
  int fd_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

TEST(HttpClient, StatusLengthAndBody) {
  HttpServer http;
  const std::string body(300000, 'x');
  http.server().Get("/file", [&](const httplib::Request&, httplib::Response& res) {
    res.set_content(body, "application/octet-stream");
  });
  http.server().Get("/missing", [](const httplib::Request&, httplib::Response& res) {
    res.status = 404;
    res.set_content("nope", "text/plain");
  });
  http.server().Get("/chunked", [](const httplib::Request&, httplib::Response& res) {
    res.set_chunked_content_provider("text/plain", [](size_t, httplib::DataSink& sink) {
      sink.write("abc", 3);
      sink.write("def", 3);
      sink.done();
      return true;
    });
  });
  http.server().Get("/hop", [&](const httplib::Request&, httplib::Response& res) {
    res.set_redirect(http.url("/file"));
  });

  auto file = run_task(fetch(http.url("/file")));
  EXPECT_EQ(file.error, "");
  EXPECT_EQ(file.status, 200);
  EXPECT_EQ(file.length, body.size());
  EXPECT_EQ(joined(file), body);

  auto missing = run_task(fetch(http.url("/missing")));
  EXPECT_EQ(missing.status, 404);
  EXPECT_EQ(joined(missing), "nope");

  auto chunked = run_task(fetch(http.url("/chunked")));
  EXPECT_EQ(chunked.status, 200);
  EXPECT_EQ(chunked.length, std::nullopt);
  EXPECT_EQ(joined(chunked), "abcdef");

  auto hop = run_task(fetch(http.url("/hop")));
  EXPECT_EQ(hop.status, 200);
  EXPECT_EQ(hop.length, body.size());
}

TEST(HttpClient, RedirectLoopsAreCutOff) {
  HttpServer http;
  http.server().Get("/loop", [&](const httplib::Request&, httplib::Response& res) {
    res.set_redirect(http.url("/loop"));
  });
  auto loop = run_task(fetch(http.url("/loop")));
  EXPECT_NE(loop.error, "");
  EXPECT_EQ(loop.status, 0);
}

TEST(HttpClient, BrokenBodiesAndUnreachableServers) {
  RawServer truncated("HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\nonly this");
  auto cut = run_task(fetch(truncated.url()));
  EXPECT_EQ(cut.status, 200);
  EXPECT_EQ(cut.length, 1000u);
  EXPECT_NE(cut.error, "") << "a body shorter than announced is an error";

  int port;
  {
    RawServer closed("");
    port = std::stoi(closed.url().substr(17));
  }
  auto refused = run_task(fetch("http://127.0.0.1:" + std::to_string(port) + "/"));
  EXPECT_NE(refused.error, "");
  EXPECT_EQ(refused.status, 0);
}

TEST(HttpClient, EncodedBodiesAreDecodedBeyondTheAnnouncedLength) {
  const std::string plain(50000, 'a');
  const std::string packed = testing::gzip_bytes(plain);
  RawServer server("HTTP/1.1 200 OK\r\nContent-Encoding: gzip\r\nContent-Length: " +
                   std::to_string(packed.size()) + "\r\n\r\n" + packed);
  auto fetched = run_task(fetch(server.url()));
  EXPECT_EQ(fetched.error, "");
  EXPECT_EQ(fetched.length, packed.size());
  EXPECT_EQ(joined(fetched), plain);
}

// Bytes that arrive just before the server pauses reach the reader during the pause.
TEST(HttpClient, PiecesBeforeAPauseArriveDuringIt) {
  HttpServer http;
  std::promise<void> first_read;
  auto first = first_read.get_future().share();
  std::atomic<bool> waited_in_vain{false};
  http.server().Get("/paused", [&](const httplib::Request&, httplib::Response& res) {
    res.set_chunked_content_provider(
        "application/octet-stream", [&, step = 0](size_t, httplib::DataSink& sink) mutable {
          if (step == 0) {
            sink.write("first", 5);
          } else if (step == 1) {
            if (first.wait_for(std::chrono::seconds(20)) != std::future_status::ready)
              waited_in_vain = true;
            sink.write("second", 6);
          } else {
            sink.done();
          }
          ++step;
          return true;
        });
  });
  auto pieces = run_task([&]() -> Task<std::string> {
    auto response = co_await http_get(http.url("/paused"));
    if (!response)
      co_return response.error();
    std::string seen;
    for (;;) {
      auto chunk = co_await response->next_chunk();
      if (!chunk || !*chunk)
        break;
      if (seen.empty())
        first_read.set_value();
      seen += **chunk + "|";
    }
    co_return seen;
  }());
  EXPECT_FALSE(waited_in_vain) << "the first piece reached the reader only after the pause";
  EXPECT_EQ(pieces, "first|second|");
}

TEST(HttpClient, DroppingAnAnswerAbortsTheTransfer) {
  HttpServer http;
  http.server().Get("/endless", [](const httplib::Request&, httplib::Response& res) {
    res.set_chunked_content_provider("application/octet-stream",
                                     [](size_t, httplib::DataSink& sink) {
                                       const std::string piece(65536, 'z');
                                       return sink.write(piece.data(), piece.size());
                                     });
  });
  auto first = run_task([&]() -> Task<std::size_t> {
    auto response = co_await http_get(http.url("/endless"));
    if (!response)
      co_return 0;
    auto chunk = co_await response->next_chunk();
    co_return chunk&&* chunk ? (*chunk)->size() : 0;
  }());
  EXPECT_GT(first, 0u);
}

} // namespace
} // namespace quorvane::runtime
