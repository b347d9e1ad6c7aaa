/*
 * Decides whether a redirect may be followed. Both addresses are parsed with libcurl's URL
 * interface into scheme, host and port, and those are compared. origin_of owns each CURLU handle
 * through UrlFree. part copies each piece out and frees libcurl's string. Any failure to parse or
 * to read a piece refuses the redirect.
 */
#include "runtime/redirect_rule.hpp"

#include <curl/curl.h>

#include <memory>
#include <optional>
#include <string>

namespace quorvane::runtime {

namespace {

struct UrlFree {
  void operator()(CURLU* url) const { curl_url_cleanup(url); }
};

struct Origin {
  std::string scheme;
  std::string host;
  std::string port;
};

std::optional<std::string> part(CURLU* url, CURLUPart which, unsigned flags = 0) {
  char* text = nullptr;
  if (curl_url_get(url, which, &text, flags) != CURLUE_OK)
    return std::nullopt;
  std::string out(text);
  curl_free(text);
  return out;
}

// The origin of `address`, read relative to `base` when one is given.
std::optional<Origin> origin_of(std::string_view address, std::string_view base = {}) {
  std::unique_ptr<CURLU, UrlFree> url(curl_url());
  if (!url)
    return std::nullopt;
  // With the base set first, libcurl resolves a relative address against it, so a Location such as
  // /next takes the base's scheme, host and port.
  if (!base.empty() &&
      curl_url_set(url.get(), CURLUPART_URL, std::string(base).c_str(), 0) != CURLUE_OK)
    return std::nullopt;
  if (curl_url_set(url.get(), CURLUPART_URL, std::string(address).c_str(), 0) != CURLUE_OK)
    return std::nullopt;
  auto scheme = part(url.get(), CURLUPART_SCHEME);
  auto host = part(url.get(), CURLUPART_HOST);
  // CURLU_DEFAULT_PORT fills in the scheme's port when none is written, so an http address without
  // a port and one ending in :80 compare equal.
  auto port = part(url.get(), CURLUPART_PORT, CURLU_DEFAULT_PORT);
  if (!scheme || !host || !port)
    return std::nullopt;
  return Origin{std::move(*scheme), std::move(*host), std::move(*port)};
}

} // namespace

bool redirect_allowed(std::string_view from, std::string_view to) {
  const auto source = origin_of(from);
  const auto target = origin_of(to, from);
  if (!source || !target || source->scheme != target->scheme)
    return false;
  // Any https target passes, whatever its host. Over http the host and port must stay the same.
  // Every other scheme is refused, even when both sides match.
  if (source->scheme == "https")
    return true;
  return source->scheme == "http" && source->host == target->host && source->port == target->port;
}

} // namespace quorvane::runtime
