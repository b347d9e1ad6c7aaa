#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "runtime/result.hpp"
#include "runtime/runtime.hpp"

namespace quorvane::runtime {

/// True for a 2xx status, the answers that carry what was asked for.
constexpr bool is_success_status(int status) {
  return status >= 200 && status <= 299;
}

/// An answer whose head has arrived; its body is read piece by piece as the server sends it.
/// Dropping the answer aborts an unfinished transfer.
class HttpResponse {
public:
  struct Transfer;
  explicit HttpResponse(std::shared_ptr<Transfer> transfer);
  HttpResponse(HttpResponse&&) noexcept;
  HttpResponse& operator=(HttpResponse&&) noexcept;
  ~HttpResponse();

  int status() const;
  /// The body length the final response declares, if it declares one.
  std::optional<std::uint64_t> content_length() const;

  /// The next piece of the body, an empty optional at its end, or the client's description of
  /// why the body broke off.
  Task<Result<std::optional<std::string>>> next_chunk();

  /// The whole body; a body larger than `limit` bytes fails without being read further.
  Task<Result<std::string>> read_all(std::size_t limit);

  /// The limit for the small documents the program reads whole (manifests, checksum lists):
  /// they are a few hundred bytes, and nothing larger is read.
  static constexpr std::size_t document_limit = 1u << 20;

private:
  std::shared_ptr<Transfer> transfer_;
};

/// One GET with a fresh client: redirects followed up to 10 times, each keeping the scheme (and
/// over http the host and port); proxies from the environment; the system's TLS roots; no
/// content encoding. A connection must be made within 30 s, and the transfer ends once nothing
/// has arrived for 30 s, however slow it is otherwise. A body is whole only when its end was
/// marked (a declared length reached, the last chunk, or the stream's end in HTTP/2); one cut
/// by a closed connection ends in an error. Fails with the client's description when the
/// request cannot be sent or no head arrives.
Task<Result<HttpResponse>> http_get(std::string url);

} // namespace quorvane::runtime
