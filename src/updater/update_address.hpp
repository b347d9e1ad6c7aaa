#pragma once
#include <string_view>

#include "runtime/result.hpp"

namespace quorvane::updater {

/// Whether installers may be fetched from this release base: https, or plain http only to a
/// loopback host (127.x.x.x, localhost, [::1]), since the downloaded file is then opened.
bool is_trusted_release_base(std::string_view release_base);

/// Refuses, before any request, an installer address that does not begin with the release
/// base and "/", whose path holds a "." or ".." segment, a backslash or a percent-encoded
/// dot or separator (the server could resolve it outside the release folder), or whose base
/// is not trusted.
Result<void> check_update_address(std::string_view url, std::string_view release_base);

} // namespace quorvane::updater
