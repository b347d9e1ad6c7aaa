#include "runtime/http_client.hpp"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/experimental/concurrent_channel.hpp>
#include <curl/curl.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <charconv>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <string_view>
#include <thread>

#include "runtime/curl_global.hpp"
#include "runtime/redirect_rule.hpp"
#include "runtime/stall_limit.hpp"
#include "runtime/text.hpp"

namespace quorvane::runtime {

void init_curl_once() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

namespace {

struct Message {
  enum class Kind { head, chunk, end, error } kind = Kind::end;
  int status = 0;
  std::optional<std::uint64_t> length;
  std::string data; // a chunk's bytes, or the error description
};

using Channel = asio::experimental::concurrent_channel<void(boost::system::error_code, Message)>;

bool iequals_prefix(std::string_view line, std::string_view name) {
  if (line.size() < name.size())
    return false;
  for (std::size_t i = 0; i < name.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(line[i])) != name[i])
      return false;
  return true;
}

using Clock = std::chrono::steady_clock;

constexpr std::chrono::milliseconds connect_limit{30'000};
std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
    s.remove_prefix(1);
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back())))
    s.remove_suffix(1);
  return s;
}

} // namespace

// The reader's side owns the transfer, and its end joins the curl thread: the thread may
// use the channel, whose service lives in the reader's execution context, only while the
// reader is there. The curl thread never waits on the reader's executor, so the end cannot
// wait on itself when that executor is single-threaded.
struct HttpResponse::Transfer {
  explicit Transfer(asio::any_io_executor ex) : channel(ex, 1), multi(curl_multi_init()) {}
  ~Transfer() {
    abort();
    if (thread.joinable())
      thread.join();
    if (multi)
      curl_multi_cleanup(multi);
  }
  Transfer(const Transfer&) = delete;
  Transfer& operator=(const Transfer&) = delete;

  // Holds at most the one message in flight, so handing it over never blocks.
  Channel channel;
  std::thread thread;
  std::atomic<bool> aborted{false};
  int status = 0;
  std::optional<std::uint64_t> length;
  bool finished = false;

  // State of the curl thread only.
  CURL* curl = nullptr;
  bool head_sent = false;
  bool block_has_location = false;
  bool block_chunked = false;
  std::optional<std::uint64_t> block_length;
  std::string block_location;
  std::string block_encoding;
  char error_buffer[CURL_ERROR_SIZE] = {};
  // Why this client ended the transfer itself, when it did.
  std::string refusal;
  std::chrono::milliseconds stall = network_stall_limit();
  Clock::time_point last_motion = Clock::now();
  curl_off_t received = 0;

  // Hands a message to the reader and waits until it has taken it: the body never piles up in
  // memory faster than it is taken, and the bytes gathered after a chunk reach the reader
  // after it.
  bool send(Message message) {
    std::unique_lock lock(mutex);
    if (aborted)
      return false;
    in_flight = true;
    if (!channel.try_send(boost::system::error_code{}, std::move(message)))
      return false;
    room.wait(lock, [&] { return aborted || !in_flight; });
    return !aborted;
  }

  // Reader: the message sent last has arrived.
  void taken() {
    {
      std::lock_guard lock(mutex);
      in_flight = false;
    }
    room.notify_all();
  }

  // Body bytes the curl thread has read and the reader has not taken yet. What curl reads
  // from the socket comes in small pieces (often 16 KiB): a piece goes to a reader that
  // waits at once, and pieces gather while it is busy, so a slow reader gets fewer, larger
  // pieces instead of one thread hop per socket read, and never misses bytes that arrived
  // before a pause in the body.
  std::mutex mutex;
  std::condition_variable room;
  std::string gathered;
  bool reader_waiting = false;
  bool in_flight = false;
  // Made before the thread starts and cleaned up when it ends, under the mutex: the reader's
  // end wakes the thread's wait on the network through it.
  CURLM* multi = nullptr;

  // curl thread: adds body bytes, waiting while too many are gathered.
  bool add_body(const char* data, std::size_t size) {
    std::unique_lock lock(mutex);
    room.wait(lock, [&] { return aborted || gathered.size() < max_gathered; });
    if (aborted)
      return false;
    gathered.append(data, size);
    if (!reader_waiting)
      return true;
    reader_waiting = false;
    Message message{Message::Kind::chunk, 0, std::nullopt, {}};
    message.data.swap(gathered);
    lock.unlock();
    return send(std::move(message));
  }

  // Reader: the gathered bytes, or nothing after promising to wait on the channel.
  std::optional<std::string> take_gathered() {
    std::lock_guard lock(mutex);
    if (gathered.empty()) {
      reader_waiting = true;
      return std::nullopt;
    }
    std::string data;
    data.swap(gathered);
    room.notify_all();
    return data;
  }

  void abort() {
    {
      std::lock_guard lock(mutex);
      aborted = true;
      if (multi)
        curl_multi_wakeup(multi);
    }
    room.notify_all();
    channel.close();
  }

  // curl thread: runs the transfer as curl_easy_perform would, but waits on the network in a
  // way the reader's end can cut short.
  CURLcode run(CURL* easy) {
    if (curl_multi_add_handle(multi, easy) != CURLM_OK)
      return CURLE_FAILED_INIT;
    CURLcode result = CURLE_ABORTED_BY_CALLBACK;
    for (;;) {
      int running = 0;
      if (curl_multi_perform(multi, &running) != CURLM_OK) {
        result = CURLE_FAILED_INIT;
        break;
      }
      if (running == 0) {
        int left = 0;
        while (CURLMsg* done = curl_multi_info_read(multi, &left))
          if (done->msg == CURLMSG_DONE)
            result = done->data.result;
        break;
      }
      if (aborted)
        break;
      // At most a second, as curl_easy_perform waits, so the progress check runs that often.
      curl_multi_poll(multi, nullptr, 0, 1000, nullptr);
    }
    curl_multi_remove_handle(multi, easy);
    return result;
  }

  // curl thread, at its end: the connection closes now, not when the reader lets go.
  void close_multi() {
    std::lock_guard lock(mutex);
    curl_multi_cleanup(multi);
    multi = nullptr;
  }

  static constexpr std::size_t max_gathered = 4u << 20;

  bool send_head() {
    long code = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &code);
    head_sent = true;
    return send({Message::Kind::head,
                 static_cast<int>(code),
                 block_chunked ? std::nullopt : block_length,
                 {}});
  }

  std::string describe(CURLcode code) const {
    if (!refusal.empty())
      return head_sent ? refusal : "error sending request: " + refusal;
    std::string text = error_buffer[0] ? error_buffer : curl_easy_strerror(code);
    return "error sending request: " + text;
  }

  // Whether the body's end was marked, so that a closed connection cannot pass for one: a
  // declared length (curl fails a body that falls short of it), the last chunk, or the
  // stream's own end in HTTP/2 and later.
  bool end_marked() const {
    long version = 0;
    curl_easy_getinfo(curl, CURLINFO_HTTP_VERSION, &version);
    if (version != CURL_HTTP_VERSION_1_0 && version != CURL_HTTP_VERSION_1_1)
      return true;
    if (block_chunked || block_length)
      return true;
    long code = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &code);
    return code == 204 || code == 304;
  }
};

namespace {

using Transfer = HttpResponse::Transfer;

size_t on_header(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  const std::string_view line(data, size * count);
  t->last_motion = Clock::now();
  if (iequals_prefix(line, "http/")) {
    t->block_has_location = false;
    t->block_chunked = false;
    t->block_length.reset();
    t->block_location.clear();
    t->block_encoding.clear();
  } else if (iequals_prefix(line, "location:")) {
    t->block_has_location = true;
    t->block_location = trim(line.substr(9));
  } else if (iequals_prefix(line, "content-encoding:")) {
    t->block_encoding = trim(line.substr(17));
  } else if (iequals_prefix(line, "content-length:")) {
    const auto value = trim(line.substr(15));
    std::uint64_t n = 0;
    auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), n);
    if (ec == std::errc{} && end == value.data() + value.size())
      t->block_length = n;
  } else if (iequals_prefix(line, "transfer-encoding:")) {
    std::string value(trim(line.substr(18)));
    std::ranges::transform(value, value.begin(), [](unsigned char c) { return std::tolower(c); });
    if (value.find("chunked") != std::string::npos)
      t->block_chunked = true;
  } else if (trim(line).empty()) {
    // End of one header block: the head is the first block curl does not skip or follow.
    long code = 0;
    curl_easy_getinfo(t->curl, CURLINFO_RESPONSE_CODE, &code);
    const bool informational = code >= 100 && code < 200;
    const bool followed = code >= 300 && code < 400 && code != 304 && t->block_has_location;
    if (followed) {
      const char* current = nullptr;
      curl_easy_getinfo(t->curl, CURLINFO_EFFECTIVE_URL, &current);
      if (!redirect_allowed(current ? current : "", t->block_location)) {
        t->refusal = "refused the redirect to " + t->block_location;
        return 0;
      }
    }
    // No encoding is asked for, and none is decoded: a small packed body must not unpack
    // into an unbounded one, and a declared length must be the length written.
    if (!informational && !followed && !t->block_encoding.empty()) {
      std::string encoding = t->block_encoding;
      std::ranges::transform(encoding, encoding.begin(),
                             [](unsigned char c) { return std::tolower(c); });
      if (encoding != "identity") {
        t->refusal = "refused a body sent with the content encoding " + t->block_encoding;
        return 0;
      }
    }
    if (!informational && !followed && !t->head_sent && !t->send_head())
      return 0;
  }
  return size * count;
}

size_t on_body(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  if (!t->head_sent && !t->send_head())
    return CURL_WRITEFUNC_ERROR;
  const bool added = t->add_body(data, size * count);
  // Time spent waiting for the reader is not the server's stall.
  t->last_motion = Clock::now();
  return added ? size * count : CURL_WRITEFUNC_ERROR;
}

// Called about once a second while nothing moves: ends a transfer that has received nothing
// for the stall limit, whether it waits for a connection, the head or the body.
int on_progress(void* user, curl_off_t, curl_off_t now_received, curl_off_t, curl_off_t) {
  auto* t = static_cast<Transfer*>(user);
  const auto now = Clock::now();
  if (now_received != t->received) {
    t->received = now_received;
    t->last_motion = now;
  }
  if (t->aborted)
    return 1;
  if (now - t->last_motion < t->stall)
    return 0;
  t->refusal = "the server sent nothing for " + seconds_text(t->stall);
  return 1;
}

void perform(Transfer* t, std::string url) {
  CURL* curl = t->multi ? curl_easy_init() : nullptr;
  if (!curl) {
    t->send({Message::Kind::error, 0, std::nullopt, "error building the HTTP client"});
    return;
  }
  t->curl = curl;
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 10L);
  // Each hop is also checked against where the request started, in on_header.
  curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, url.starts_with("https:") ? "https" : "http");
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(connect_limit.count()));
  curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, on_progress);
  curl_easy_setopt(curl, CURLOPT_XFERINFODATA, t);
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, t->error_buffer);
  curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, on_header);
  curl_easy_setopt(curl, CURLOPT_HEADERDATA, t);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, on_body);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, t);
  const CURLcode code = t->run(curl);
  if (!t->aborted) {
    if (code == CURLE_OK) {
      if (!t->head_sent)
        t->send_head();
      if (t->end_marked())
        t->send({Message::Kind::end, 0, std::nullopt, {}});
      else
        t->send({Message::Kind::error, 0, std::nullopt,
                 "the connection closed without the body's end being marked"});
    } else {
      t->send({Message::Kind::error, 0, std::nullopt, t->describe(code)});
    }
  }
  curl_easy_cleanup(curl);
  t->close_multi();
}

} // namespace

HttpResponse::HttpResponse(std::shared_ptr<Transfer> transfer) : transfer_(std::move(transfer)) {}
HttpResponse::HttpResponse(HttpResponse&&) noexcept = default;
HttpResponse& HttpResponse::operator=(HttpResponse&&) noexcept = default;

HttpResponse::~HttpResponse() = default;

int HttpResponse::status() const {
  return transfer_->status;
}
std::optional<std::uint64_t> HttpResponse::content_length() const {
  return transfer_->length;
}

Task<Result<std::optional<std::string>>> HttpResponse::next_chunk() {
  if (transfer_->finished)
    co_return std::optional<std::string>{};
  if (auto gathered = transfer_->take_gathered())
    co_return std::optional<std::string>(std::move(*gathered));
  auto [ec, message] =
      co_await transfer_->channel.async_receive(asio::as_tuple(asio::use_awaitable));
  transfer_->taken();
  if (ec)
    co_return fail("error decoding response body: " + ec.message());
  switch (message.kind) {
  case Message::Kind::chunk:
    co_return std::optional<std::string>(std::move(message.data));
  case Message::Kind::end:
    transfer_->finished = true;
    co_return std::optional<std::string>{};
  case Message::Kind::error:
    transfer_->finished = true;
    co_return fail("error decoding response body: " + message.data);
  case Message::Kind::head:
    break;
  }
  co_return fail("error decoding response body: unexpected message");
}

Task<Result<std::string>> HttpResponse::read_all(std::size_t limit) {
  const auto too_large = [limit] {
    const std::string size =
        limit % (1u << 20) == 0 ? mebibytes_text(limit) : std::to_string(limit) + " bytes";
    return fail("error decoding response body: the body is larger than " + size);
  };
  if (transfer_->length && *transfer_->length > limit)
    co_return too_large();
  std::string body;
  for (;;) {
    auto chunk = co_await next_chunk();
    if (!chunk)
      co_return fail(chunk.error());
    if (!*chunk)
      co_return body;
    if ((*chunk)->size() > limit - body.size())
      co_return too_large();
    body += **chunk;
  }
}

Task<Result<HttpResponse>> http_get(std::string url) {
  init_curl_once();
  auto transfer = std::make_shared<Transfer>(co_await asio::this_coro::executor);
  transfer->thread = std::thread(perform, transfer.get(), std::move(url));
  HttpResponse response(transfer);
  auto [ec, message] =
      co_await transfer->channel.async_receive(asio::as_tuple(asio::use_awaitable));
  transfer->taken();
  if (ec)
    co_return fail("error sending request: " + ec.message());
  if (message.kind == Message::Kind::error) {
    transfer->finished = true;
    co_return fail(std::move(message.data));
  }
  transfer->status = message.status;
  transfer->length = message.length;
  co_return response;
}

} // namespace quorvane::runtime
