/*
 * Decides whether an installer address may be downloaded. The release base must be https, or plain
 * http to a loopback host and optional numeric port. The address must be that base plus "/". Its
 * path may not hold dot segments, backslashes or percent-encoded dots and separators, and the
 * whole address may not hold NUL. The query and fragment are otherwise not inspected.
 */
#include "updater/update_address.hpp"

#include <algorithm>
#include <cctype>
#include <string>

namespace quorvane::updater {

namespace {

bool all_digits(std::string_view text, std::size_t max_length) {
  // The length bound lets stoi below take at most three digits; an empty part fails.
  return !text.empty() && text.size() <= max_length &&
         std::ranges::all_of(text, [](unsigned char c) { return std::isdigit(c); });
}

bool is_loopback_ipv4(std::string_view host) {
  int parts = 0;
  for (;;) {
    const std::size_t dot = host.find('.');
    const std::string_view part = host.substr(0, dot);
    if (!all_digits(part, 3) || std::stoi(std::string(part)) > 255)
      return false;
    // The first part must be the text "127" itself, so "0127" or "127x" is refused.
    if (parts == 0 && part != "127")
      return false;
    ++parts;
    if (dot == std::string_view::npos)
      break;
    host.remove_prefix(dot + 1);
  }
  return parts == 4;
}

bool is_loopback_authority(std::string_view authority) {
  std::string_view host = authority;
  std::string_view port;
  bool has_port = false;
  // A bracketed host keeps its brackets for the "[::1]" comparison; after "]" only nothing or
  // ":port" is accepted.
  if (authority.starts_with('[')) {
    const std::size_t close = authority.find(']');
    if (close == std::string_view::npos)
      return false;
    host = authority.substr(0, close + 1);
    const std::string_view rest = authority.substr(close + 1);
    if (!rest.empty()) {
      if (!rest.starts_with(':'))
        return false;
      has_port = true;
      port = rest.substr(1);
    }
  } else if (const std::size_t colon = authority.find(':'); colon != std::string_view::npos) {
    host = authority.substr(0, colon);
    port = authority.substr(colon + 1);
    has_port = true;
  }
  // Only the count of digits is checked, so "99999" passes as a port.
  if (has_port && !all_digits(port, 5))
    return false;
  return host == "localhost" || host == "[::1]" || is_loopback_ipv4(host);
}

bool has_encoded_dot_or_separator(std::string_view path) {
  // The bound makes sure two characters follow "%", so a trailing "%2" is not inspected;
  // lower-casing lets "%2E" match as "2e".
  for (std::size_t i = 0; i + 2 < path.size(); ++i) {
    if (path[i] != '%')
      continue;
    std::string code{path.substr(i + 1, 2)};
    std::ranges::transform(code, code.begin(), [](unsigned char c) { return std::tolower(c); });
    if (code == "2e" || code == "2f" || code == "5c")
      return true;
  }
  return false;
}

// "a/../b" finds "..", "a..b" does not, and the empty segments of "a//b" are not dot segments.
bool has_dot_segment(std::string_view path) {
  for (;;) {
    const std::size_t slash = path.find('/');
    const std::string_view segment = path.substr(0, slash);
    if (segment == "." || segment == "..")
      return true;
    if (slash == std::string_view::npos)
      return false;
    path.remove_prefix(slash + 1);
  }
}

} // namespace

bool is_trusted_release_base(std::string_view release_base) {
  if (release_base.starts_with("https://"))
    return release_base.size() > 8;
  if (!release_base.starts_with("http://"))
    return false;
  const std::string_view rest = release_base.substr(7);
  return is_loopback_authority(rest.substr(0, rest.find('/')));
}

Result<void> check_update_address(std::string_view url, std::string_view release_base) {
  if (!is_trusted_release_base(release_base))
    return fail("Release server is not reached over https: " + std::string(release_base));
  const std::string prefix = std::string(release_base) + "/";
  const auto refuse = [&] {
    return fail("Update address is outside the release folder: " + std::string(url));
  };
  // A NUL anywhere in the address is refused, the query included.
  if (!url.starts_with(prefix) || url.find('\0') != std::string_view::npos)
    return refuse();
  const std::string_view rest = url.substr(prefix.size());
  // For "<base>/a/setup.exe?x=../y" the path is "a/setup.exe", so the ".." in the query does not
  // count.
  const std::string_view path = rest.substr(0, rest.find_first_of("?#"));
  if (has_dot_segment(path) || has_encoded_dot_or_separator(path) ||
      path.find('\\') != std::string_view::npos)
    return refuse();
  return {};
}

} // namespace quorvane::updater
