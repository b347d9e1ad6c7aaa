/*
 * Sends one POST through libcurl and blocks until it ends, answering the status or curl's error
 * text. Easy frees the handle and header list on every return path, and all options are set before
 * the single perform call.
 */
#include "runtime/http_post.hpp"

#include <curl/curl.h>

#include "runtime/curl_global.hpp"

namespace quorvane::runtime {

namespace {

// libcurl counts any return other than size * count as a write failure, so the whole piece is
// acknowledged and dropped.
size_t discard(char*, size_t size, size_t count, void*) {
  return size * count;
}

struct Easy {
  CURL* handle = curl_easy_init();
  curl_slist* headers = nullptr;
  ~Easy() {
    curl_slist_free_all(headers);
    if (handle)
      curl_easy_cleanup(handle);
  }
};

} // namespace

Result<int> http_post_blocking(const std::string& url, const std::string& body,
                               const std::vector<std::string>& headers,
                               const std::function<bool()>& abandon,
                               std::chrono::milliseconds timeout) {
  init_curl_once();
  Easy easy;
  if (!easy.handle)
    return fail("could not create an HTTP client");
  for (const auto& header : headers)
    easy.headers = curl_slist_append(easy.headers, header.c_str());
  // Zeroed, so an empty first byte after a failure means curl gave no detail and
  // curl_easy_strerror is used instead.
  char error_buffer[CURL_ERROR_SIZE] = {};
  CURL* curl = easy.handle;
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_POST, 1L);
  // curl reads from body during perform without copying it; the explicit size also lets the body
  // hold zero bytes.
  curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.data());
  curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, easy.headers);
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(timeout.count()));
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error_buffer);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, discard);
  if (abandon) {
    // A capture-free lambda converts to the plain function pointer curl needs; a nonzero return
    // aborts the transfer.
    curl_xferinfo_callback ask = [](void* data, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
      return (*static_cast<const std::function<bool()>*>(data))() ? 1 : 0;
    };
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, ask);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &abandon);
    // curl only calls the progress callback while NOPROGRESS is 0.
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
  }
  const CURLcode code = curl_easy_perform(curl);
  if (code != CURLE_OK)
    return fail(error_buffer[0] ? error_buffer : curl_easy_strerror(code));
  long status = 0;
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
  return static_cast<int>(status);
}

} // namespace quorvane::runtime
