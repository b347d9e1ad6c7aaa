#pragma once
#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "runtime/result.hpp"

namespace quorvane::runtime {

/// One POST with a fresh client and a whole-request time limit; proxies from the environment,
/// no redirects (a redirected POST would turn into a GET). Blocks the calling thread. Answers
/// the status, or the client's description of why no answer arrived. `headers` are
/// "Name: value" lines and never appear in a failure text. `abandon`, when set, is asked
/// while the request runs (about once a second while nothing moves); true ends it early.
Result<int> http_post_blocking(const std::string& url, const std::string& body,
                               const std::vector<std::string>& headers,
                               const std::function<bool()>& abandon,
                               std::chrono::milliseconds timeout);

} // namespace quorvane::runtime
