/*
 * Tests for http_get and the response it yields, run against servers on the loopback interface:
 * HttpServer wraps an httplib server on its own thread for well-formed replies, and RawServer
 * sends exact bytes, cut bodies or held-open connections. fetch takes one request through to its
 * end and gathers the status, the declared length, each piece of the body and the first error into
 * a Fetched, and joined puts the pieces back together. Other cases check redirect_allowed on its
 * own, read_all's size limit, the silence limit set by the HttpStall fixture, and what happens to
 * a transfer when its response or runtime goes away.
 */
#include <gtest/gtest.h>
#include <httplib.h>

#include <boost/asio/io_context.hpp>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include "runtime/http_client.hpp"
#include "runtime/redirect_rule.hpp"
#include "support/raw_server.hpp"
#include "support/run_task.hpp"
#include "support/test_server.hpp"

namespace quorvane::runtime {
namespace {

using testing::RawServer;
using testing::run_task;

// Status stays 0 and length empty when no head arrived; length is also empty when the reply
// declares none, as a chunked one does. A cut body leaves both the pieces that came and the error
// set.
struct Fetched {
  int status = 0;
  std::optional<std::uint64_t> length;
  std::vector<std::string> chunks;
  std::string error;
};

// A failed request returns at once with only its error. Each next_chunk gives either an error,
// which is kept and ends the loop, an empty optional, which marks the end of the body, or one
// piece, which is stored.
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
    // Binding before the thread starts fixes the port, so url works as soon as the constructor
    // returns.
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    // Waits until the listener runs, so that a test's first request does not reach the port before
    // the server is listening.
    while (!server_.is_running())
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // stop comes before join because the listener thread returns from listen_after_bind only once
  // the server is stopped.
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
  // An absolute redirect to the same host and port, which the redirect rule allows, so the answer
  // reported is that of /file with its length.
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

// A route that redirects to itself ends in an error with no status instead of being followed
// without end.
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
  // The head announces 1000 bytes but only the nine of "only this" follow; status and length are
  // still reported, and the short body shows as the error.
  RawServer truncated("HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\nonly this");
  auto cut = run_task(fetch(truncated.url() + "/"));
  EXPECT_EQ(cut.status, 200);
  EXPECT_EQ(cut.length, 1000u);
  EXPECT_NE(cut.error, "") << "a body shorter than announced is an error";

  // The request to refusing_port fails before any head arrives, so the status stays 0.
  auto refused =
      run_task(fetch("http://127.0.0.1:" + std::to_string(testing::refusing_port()) + "/"));
  EXPECT_NE(refused.error, "");
  EXPECT_EQ(refused.status, 0);
}

// Bytes that arrive just before the server pauses reach the reader during the pause.
TEST(HttpClient, PiecesBeforeAPauseArriveDuringIt) {
  // The provider's second call blocks for up to 20 seconds until the reader has taken "first"; if
  // the client held that piece back until more bytes came, the wait would run out and set
  // waited_in_vain before "second" is written.
  HttpServer http;
  std::promise<void> first_read;
  auto first = first_read.get_future().share();
  std::atomic<bool> waited_in_vain{false};
  http.server().Get("/paused", [&](const httplib::Request&, httplib::Response& res) {
    res.set_chunked_content_provider(
        "application/octet-stream", [&, step = 0](size_t, httplib::DataSink& sink) mutable {
          // step counts the provider's calls: 0 writes "first", 1 waits and then writes "second",
          // any later call ends the body.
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
      // Only the first piece sets the promise: seen is empty only before it, since each piece adds
      // at least "|", and a second set_value would throw.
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
  // The provider sends 64 KiB pieces for as long as sink.write succeeds, so the body never ends on
  // its own.
  http.server().Get("/endless", [](const httplib::Request&, httplib::Response& res) {
    res.set_chunked_content_provider("application/octet-stream",
                                     [](size_t, httplib::DataSink& sink) {
                                       const std::string piece(65536, 'z');
                                       return sink.write(piece.data(), piece.size());
                                     });
  });
  // Only one piece is read; the response is dropped when the coroutine returns, with the body
  // still being sent.
  auto first = run_task([&]() -> Task<std::size_t> {
    auto response = co_await http_get(http.url("/endless"));
    if (!response)
      co_return 0;
    auto chunk = co_await response->next_chunk();
    // An error or the end of the body gives 0, so the check below passes only if a real piece
    // came.
    co_return chunk&&* chunk ? (*chunk)->size() : 0;
  }());
  EXPECT_GT(first, 0u);
}

// A request still waiting when its runtime ends is ended with it, and its thread touches
// nothing of the runtime afterwards: it once freed the transfer, and with it the channel
// whose service had gone with the runtime's pool, after the pool was gone.
TEST(HttpClient, ARequestWaitingWhenTheRuntimeEndsEndsWithIt) {
  using namespace std::chrono_literals;
  struct Case {
    const char* waiting_for;
    std::string reply;
  };
  // With an empty reply the request waits for a head that never comes; the second sends a head and
  // 11 of the announced 100 bytes, so it waits in the body.
  const Case cases[] = {
      {"the head", ""},
      {"the body", "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nfirst bytes"},
  };
  for (const Case& c : cases) {
    // Made outside the inner block so it outlives the Runtime and can see the connection close
    // after the runtime is gone.
    RawServer silent(c.reply, /*hold=*/true);
    {
      Runtime runtime;
      runtime.spawn([url = silent.url() + "/"]() -> Task<void> {
        auto response = co_await http_get(url);
        while (response) {
          auto chunk = co_await response->next_chunk();
          if (!chunk || !*chunk)
            break;
        }
      });
      // The request must have reached the server before the block ends and destroys the Runtime,
      // so that the runtime ends while the request is waiting.
      ASSERT_TRUE(silent.wait_answered(1, 60s))
          << c.waiting_for << ": waited a minute for the request to reach the server";
    }
    EXPECT_TRUE(silent.wait_held_closed(60s))
        << c.waiting_for << ": waited a minute for the client to close its connection";
  }
}

TEST(RedirectRule, KeepsTheSchemeAndOverHttpTheHostAndPort) {
  struct Case {
    const char* from;
    const char* to;
    bool allowed;
  };
  const Case cases[] = {
      {"https://dist.example/releases/latest.json", "https://cdn.example/q.bin", true},
      {"https://dist.example/releases/q.bin", "/mirror/q.bin", true},
      {"https://dist.example/releases/q.bin", "other/q.bin", true},
      {"https://dist.example/releases/q.bin", "http://dist.example/releases/q.bin", false},
      {"https://dist.example/releases/q.bin", "ftp://dist.example/q.bin", false},
      {"https://dist.example/releases/q.bin", "file:///etc/passwd", false},
      {"http://127.0.0.1:8080/releases/q.bin", "http://127.0.0.1:8080/other/q.bin", true},
      {"http://127.0.0.1:8080/releases/q.bin", "/other/q.bin", true},
      {"http://127.0.0.1:8080/releases/q.bin", "http://127.0.0.1:8081/evil.sh", false},
      {"http://127.0.0.1:8080/releases/q.bin", "http://localhost:8080/q.bin", false},
      {"http://127.0.0.1:8080/releases/q.bin", "https://127.0.0.1:8080/q.bin", false},
      {"http://127.0.0.1/releases/q.bin", "http://127.0.0.1:80/q.bin", true},
      {"http://127.0.0.1:8080/releases/q.bin", "ftp://127.0.0.1:8080/q.bin", false},
      {"http://127.0.0.1:8080/releases/q.bin", "http://[::1", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(redirect_allowed(c.from, c.to), c.allowed) << c.from << " -> " << c.to;
}

TEST(HttpClient, RedirectsToAnotherPortOrSchemeAreRefused) {
  HttpServer http;
  HttpServer other;
  other.server().Get("/evil.sh", [](const httplib::Request&, httplib::Response& res) {
    res.set_content("#!/bin/sh", "text/plain");
  });
  http.server().Get("/file", [](const httplib::Request&, httplib::Response& res) {
    res.set_content("the file", "text/plain");
  });
  std::atomic<int> evil_requests{0};
  // Counts every request the other server gets, before routing, and returns Unhandled so routing
  // still goes on; a count of 0 at the end shows that no refused redirect was followed.
  other.server().set_pre_routing_handler([&](const httplib::Request&, httplib::Response&) {
    ++evil_requests;
    return httplib::Server::HandlerResponse::Unhandled;
  });
  // The part captured after /to/ picks the redirect: a relative path on the same server, the other
  // server's port, ftp, or https to the same host.
  http.server().Get(R"(/to/(.*))", [&](const httplib::Request& req, httplib::Response& res) {
    const std::string where = req.matches[1];
    if (where == "relative")
      res.set_redirect("/file");
    else if (where == "port")
      res.set_redirect(other.url("/evil.sh"));
    else if (where == "ftp")
      res.set_redirect("ftp://127.0.0.1/evil.sh");
    else
      res.set_redirect("https://127.0.0.1/evil.sh");
  });

  auto relative = run_task(fetch(http.url("/to/relative")));
  EXPECT_EQ(relative.error, "");
  EXPECT_EQ(joined(relative), "the file");

  for (const char* where : {"port", "ftp", "https"}) {
    auto refused = run_task(fetch(http.url(std::string("/to/") + where)));
    EXPECT_EQ(refused.status, 0) << where;
    EXPECT_TRUE(refused.error.starts_with("error sending request: refused the redirect to "))
        << where << ": " << refused.error;
  }
  EXPECT_EQ(evil_requests, 0);
}

// A body is whole only when something marks its end: the declared length reached, the zero-size
// last chunk, or a 204 that carries none. A body ended only by the connection closing is an error
// even when every byte came, since nothing told how long it was.
TEST(HttpClient, ABodyIsWholeOnlyWhenItsEndWasMarked) {
  struct Case {
    const char* name;
    std::string reply;
    std::string body; // what arrives before the end or the failure
    bool whole;
  };
  const std::string part(150000, 'p');
  const Case cases[] = {
      {"a declared length, reached", "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nwhole", "whole",
       true},
      {"the last chunk",
       "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nwhole\r\n0\r\n\r\n", "whole",
       true},
      {"no body at all", "HTTP/1.1 204 No Content\r\n\r\n", "", true},
      {"no length, closed half way", "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n" + part, part,
       false},
      {"no length over HTTP/1.0", "HTTP/1.0 200 OK\r\n\r\n" + part, part, false},
      {"chunks cut before the last",
       "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nwhole\r\n", "whole", false},
  };
  for (const Case& c : cases) {
    RawServer server(c.reply);
    auto fetched = run_task(fetch(server.url() + "/"));
    // "HTTP/1.x " is nine characters, so substr(9, 3) is the status code, as "204" in "HTTP/1.1
    // 204 No Content".
    EXPECT_EQ(fetched.status, c.reply.substr(9, 3) == "204" ? 204 : 200) << c.name;
    EXPECT_EQ(joined(fetched), c.body) << c.name;
    if (c.whole)
      EXPECT_EQ(fetched.error, "") << c.name;
    else
      EXPECT_TRUE(fetched.error.starts_with("error decoding response body: "))
          << c.name << ": " << fetched.error;
  }
}

TEST(HttpClient, EncodedBodiesAreRefused) {
  const std::string packed = testing::gzip_bytes(std::string(50000, 'a'));
  // The body is gzip in each case, yet all three are refused with status 0 and the header value in
  // the message, so the refusal rests on the Content-Encoding header alone; a list that contains
  // gzip is refused too, while identity below is read as plain.
  for (const char* encoding : {"gzip", "br", "deflate, gzip"}) {
    RawServer server("HTTP/1.1 200 OK\r\nContent-Encoding: " + std::string(encoding) +
                     "\r\nContent-Length: " + std::to_string(packed.size()) + "\r\n\r\n" + packed);
    auto fetched = run_task(fetch(server.url() + "/"));
    EXPECT_EQ(fetched.status, 0) << encoding;
    EXPECT_EQ(fetched.error, "error sending request: refused a body sent with the content "
                             "encoding " +
                                 std::string(encoding));
  }
  RawServer plain("HTTP/1.1 200 OK\r\nContent-Encoding: identity\r\nContent-Length: 2\r\n\r\nok");
  auto identity = run_task(fetch(plain.url() + "/"));
  EXPECT_EQ(identity.error, "");
  EXPECT_EQ(joined(identity), "ok");
}

// /declared sends 2000 bytes, which a limit of 2000 takes exactly and 1999 refuses; the endless
// chunked body must be stopped at its limit, and 1u << 20, that is 1048576 bytes, is written as 1
// MiB in the message.
TEST(HttpClient, ReadAllStopsAtItsLimit) {
  HttpServer http;
  http.server().Get("/declared", [](const httplib::Request&, httplib::Response& res) {
    res.set_content(std::string(2000, 'd'), "text/plain");
  });
  http.server().Get("/chunked", [](const httplib::Request&, httplib::Response& res) {
    res.set_chunked_content_provider("text/plain", [](size_t, httplib::DataSink& sink) {
      // Endless: the reader must stop by itself.
      const std::string piece(1000, 'c');
      return sink.write(piece.data(), piece.size());
    });
  });
  const auto read = [&](std::string path, std::size_t limit) {
    return run_task([&]() -> Task<std::string> {
      auto response = co_await http_get(http.url(path));
      if (!response)
        co_return response.error();
      auto body = co_await response->read_all(limit);
      co_return body ? "read " + std::to_string(body->size()) : body.error();
    }());
  };
  EXPECT_EQ(read("/declared", 2000), "read 2000");
  EXPECT_EQ(read("/declared", 1999),
            "error decoding response body: the body is larger than 1999 bytes");
  EXPECT_EQ(read("/chunked", 1u << 20),
            "error decoding response body: the body is larger than 1 MiB");
}

// Each test holds a ShortStallLimit for its whole run, under which the expected silence limit is
// 1.5 seconds.
class HttpStall : public ::testing::Test {
protected:
  testing::ShortStallLimit limit_;
};

TEST_F(HttpStall, AServerThatStopsSendingEndsInAnError) {
  // With no reply at all the error comes while sending the request; the second server sends 100000
  // of 300000 announced bytes and then holds, so the head and those bytes are reported before the
  // stall error on the body.
  RawServer silent("", /*hold=*/true);
  auto no_head = run_task(fetch(silent.url() + "/"));
  EXPECT_EQ(no_head.status, 0);
  EXPECT_EQ(no_head.error, "error sending request: the server sent nothing for 1.5 seconds");

  RawServer mid_body("HTTP/1.1 200 OK\r\nContent-Length: 300000\r\n\r\n" + std::string(100000, 'b'),
                     /*hold=*/true);
  auto stalled = run_task(fetch(mid_body.url() + "/"));
  EXPECT_EQ(stalled.status, 200);
  EXPECT_EQ(joined(stalled).size(), 100000u);
  EXPECT_EQ(stalled.error, "error decoding response body: the server sent nothing for 1.5 seconds");
}

TEST_F(HttpStall, ASlowTransferThatKeepsMovingIsNotCut) {
  // Eight pieces 0.5 s apart: four seconds in all, far beyond the limit, never a stall.
  testing::TestServer server;
  testing::TestServer::Reply slow;
  slow.body = "slowbody";
  // A piece size of 1 makes each of the eight bytes of "slowbody" its own piece, so every gap is
  // 0.5 seconds, under the 1.5-second limit, though the whole transfer runs past it.
  slow.piece_size = 1;
  slow.piece_pause = std::chrono::milliseconds(500);
  server.set("/slow", slow);
  auto fetched = run_task(fetch(server.url() + "/slow"));
  EXPECT_EQ(fetched.error, "");
  EXPECT_EQ(joined(fetched), "slowbody");
}

} // namespace
} // namespace quorvane::runtime
