/*
 * Runs an httplib server on a loopback port in its own thread and answers each request from a
 * handler table keyed by the exact request path, logging every request before it is answered. The
 * constructor binds, starts the listening thread and waits until the accept loop runs; the
 * destructor stops the loop and joins the thread. Impl::handle turns a Reply into one of four
 * framings: chunked, unframed, a plain body with its length, or a length-declared provider that
 * may claim more or fewer bytes than it sends. The mutex guards the handler table and the log,
 * which tests change and read from their own thread while the server thread answers.
 */
#include "support/test_server.hpp"

// The Debian library is built with these; the header must see the same class layouts.
#define CPPHTTPLIB_OPENSSL_SUPPORT
#define CPPHTTPLIB_ZLIB_SUPPORT
#define CPPHTTPLIB_BROTLI_SUPPORT
#include <archive.h>
#include <archive_entry.h>
#include <httplib.h>

#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <chrono>
#include <stdexcept>

namespace quorvane::testing {

struct TestServer::Impl {
  httplib::Server server;
  // Mutable so that the const readers requests() and count() can lock it too.
  mutable std::mutex mutex;
  // The transparent comparator lets lookups take any string-like key without building a
  // std::string.
  std::map<std::string, Handler, std::less<>> handlers;
  // Every request is logged here, including those that get the 404.
  std::vector<Request> requests;

  void handle(const httplib::Request& req, httplib::Response& res) {
    // The query is not part of the key: matching and logging use req.path only.
    Request request{req.method, req.path, req.body, {}};
    for (const auto& [name, value] : req.headers)
      request.headers.emplace(name, value);
    Handler handler;
    {
      // Only the lookup and the log happen under the lock. The handler runs after it is released,
      // so a slow handler or a before_piece wait never blocks set(), remove() or requests() on the
      // test's thread.
      std::lock_guard lock(mutex);
      requests.push_back(request);
      if (auto it = handlers.find(req.path); it != handlers.end())
        handler = it->second;
    }
    // An empty std::function means no handler is set for this path.
    if (!handler) {
      res.status = 404;
      res.set_content("not found", "text/plain");
      return;
    }
    Reply reply = handler(request);
    res.status = reply.status;
    for (const auto& [name, value] : reply.headers)
      res.set_header(name, value);
    // Shared because httplib may copy the provider lambdas; every copy then reads the same body
    // instead of duplicating it.
    auto body = std::make_shared<std::string>(std::move(reply.body));
    // A piece_size of 0 makes the whole body one piece: a 300000-byte body with piece_size 0 goes
    // out in a single write of 300000 bytes.
    const std::size_t piece = reply.piece_size ? reply.piece_size : body->size();
    // The body in pieces, with the reply's pause after each one.
    auto pieces = [body, piece, pause = reply.piece_pause, endless = reply.endless,
                   before = reply.before_piece,
                   sent = std::size_t{0}](std::size_t, httplib::DataSink& sink) mutable {
      // For an endless reply, reaching the end rewinds to the start, so the same body repeats
      // until the client stops taking it.
      if (sent >= body->size() && endless)
        sent = 0;
      if (sent >= body->size()) {
        sink.done();
        return true;
      }
      // `sent` counts the bytes already written, so the hook sees 100000 before the second of
      // three 100000-byte pieces and 200000 before the third; it is never called before the first.
      if (sent > 0 && before)
        before(sent);
      // With a 300000-byte body and 100000-byte pieces, the writes are 100000, 100000 and 100000,
      // and the next call reaches done().
      const std::size_t n = std::min(piece, body->size() - sent);
      // A client that went ends the reply.
      if (!sink.write(body->data() + sent, n))
        return false;
      sent += n;
      // The pause follows each piece, including the last one.
      std::this_thread::sleep_for(pause);
      return true;
    };
    if (reply.chunked) {
      // httplib adds the chunk framing and the final zero-length chunk once done() is called.
      res.set_chunked_content_provider(reply.content_type, std::move(pieces));
      return;
    }
    if (reply.unframed) {
      // Without a length, the end of the body is marked only by the connection closing.
      res.set_content_provider(reply.content_type, std::move(pieces));
      return;
    }
    // An empty body goes out with its length, 0, which a provider would leave out.
    if ((!reply.declared_length && reply.piece_size == 0) ||
        (body->empty() && !reply.declared_length)) {
      // This branch covers bodies sent with their real length and no pacing, and every empty body
      // without a declared length.
      res.set_content(*body, reply.content_type);
      return;
    }
    // The declared length is the Content-Length header; without one it is the body's real size.
    const std::uint64_t declared = reply.declared_length.value_or(body->size());
    res.set_content_provider(
        declared, reply.content_type,
        [body, piece, declared, pause = reply.piece_pause,
         before = reply.before_piece](std::size_t offset, std::size_t, httplib::DataSink& sink) {
          // Reached when the declared length is larger than the body: returning false makes
          // httplib abandon the reply, so the client sees a body cut short.
          if (offset >= body->size())
            return false; // declared more than there is: close the connection early
          if (offset > 0 && before)
            before(offset);
          // Past the declared size the rest still goes out in this same write.
          std::size_t n = std::min(piece, body->size() - offset);
          // With a 10-byte body, a declared length of 6 and pieces of 4: offset 0 writes 4; at
          // offset 4, 4 + 4 reaches 6, so n becomes 6 and all 10 bytes are sent.
          if (offset + n >= declared)
            n = body->size() - offset;
          sink.write(body->data() + offset, n);
          std::this_thread::sleep_for(pause);
          return true;
        });
  }
};

TestServer::TestServer() : impl_(std::make_unique<Impl>()) {
  // Captures `this`; copying is deleted, so the pointer stays valid as long as the server object
  // lives.
  auto handler = [this](const httplib::Request& req, httplib::Response& res) {
    impl_->handle(req, res);
  };
  // The regex ".*" matches every path, so all GET and POST requests reach handle(); other methods
  // are not routed.
  impl_->server.Get(".*", handler);
  impl_->server.Post(".*", handler);
  // Idle keep-alive connections close after one second, so they do not hold the server for long.
  impl_->server.set_keep_alive_timeout(1);
  // The port is bound here, before the thread starts, so url() is usable as soon as construction
  // returns.
  port_ = impl_->server.bind_to_any_port("127.0.0.1");
  if (port_ <= 0)
    throw std::runtime_error("test server: cannot bind a loopback port");
  // The socket already listens: connections made before the thread accepts just queue.
  thread_ = std::thread([this] { impl_->server.listen_after_bind(); });
  // A stop before the loop runs would be lost and the join would wait forever.
  while (!impl_->server.is_running())
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

TestServer::~TestServer() {
  // listen_after_bind() blocks until stop(), so the join would never return without this call.
  impl_->server.stop();
  if (thread_.joinable())
    thread_.join();
}

std::string TestServer::url() const {
  return "http://127.0.0.1:" + std::to_string(port_);
}

void TestServer::set(const std::string& path, Reply reply) {
  // The reply is captured once and copied into every answer, so a reply with an endless flag or a
  // hook behaves the same on each request.
  set_handler(path, [reply = std::move(reply)](const Request&) { return reply; });
}

void TestServer::set_handler(const std::string& path, Handler handler) {
  std::lock_guard lock(impl_->mutex);
  impl_->handlers[path] = std::move(handler);
}

void TestServer::remove(const std::string& path) {
  std::lock_guard lock(impl_->mutex);
  impl_->handlers.erase(path);
}

std::vector<TestServer::Request> TestServer::requests() const {
  std::lock_guard lock(impl_->mutex);
  // The log is returned by value, so the caller's copy is unaffected by requests that arrive
  // later.
  return impl_->requests;
}

std::size_t TestServer::count(std::string_view path) const {
  std::lock_guard lock(impl_->mutex);
  // Matches the request path exactly, so a path requested with a query is counted under the path
  // without it.
  return static_cast<std::size_t>(
      std::ranges::count_if(impl_->requests, [&](const Request& r) { return r.path == path; }));
}

std::string gzip_bytes(std::string_view data) {
  std::string out;
  // The raw format with a single entry writes only the gzip-filtered bytes, with no archive
  // framing around them.
  archive* a = archive_write_new();
  archive_write_set_format_raw(a);
  archive_write_add_filter_gzip(a);
  // A last block of one byte keeps libarchive from padding the output to a full block.
  archive_write_set_bytes_in_last_block(a, 1);
  archive_write_open(
      a, &out, nullptr,
      [](archive*, void* user, const void* buffer, size_t size) -> la_ssize_t {
        static_cast<std::string*>(user)->append(static_cast<const char*>(buffer), size);
        return static_cast<la_ssize_t>(size);
      },
      nullptr);
  archive_entry* entry = archive_entry_new();
  archive_entry_set_pathname(entry, "data");
  archive_entry_set_filetype(entry, AE_IFREG);
  archive_entry_set_size(entry, static_cast<la_int64_t>(data.size()));
  archive_write_header(a, entry);
  archive_write_data(a, data.data(), data.size());
  archive_entry_free(entry);
  archive_write_close(a);
  archive_write_free(a);
  return out;
}

int refusing_port() {
  // Computed once per process; the socket is never closed, so the port stays bound for the rest of
  // the run.
  static const int port = [] {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    // The port field stays 0 from the value-initialisation, so the kernel chooses a free port,
    // which getsockname then reports.
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
      throw std::runtime_error("cannot bind a loopback port");
    }
    // sin_port is in network byte order.
    return static_cast<int>(ntohs(address.sin_port));
  }();
  return port;
}

} // namespace quorvane::testing
