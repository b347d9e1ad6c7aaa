#pragma once
#include <string_view>

namespace quorvane::runtime {

/// Whether a request to `from` may follow a redirect to `to` (read relative to `from`, as a
/// Location header is): the scheme stays the same and is
/// http or https, and over plain http the host and port stay too, so that a redirect never
/// leaves an encrypted connection and never carries a loopback request to another service.
bool redirect_allowed(std::string_view from, std::string_view to);

} // namespace quorvane::runtime
