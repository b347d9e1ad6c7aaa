/*
 * Checks what pages may do. allows looks for an exact "service|operation" entry, wildcard_match is
 * a glob where only '*' is special, and in_scope accepts text that any pattern matches.
 */
#include "shell/config.hpp"

#include <algorithm>

namespace quorvane::shell {

bool Permissions::allows(std::string_view service, std::string_view operation) const {
  return std::ranges::any_of(granted, [&](const std::string& entry) {
    // The size test plus prefix, '|' and suffix amount to equality with service + "|" + operation
    // without building it: "fs|read" has size 7 = 2 + 1 + 4.
    return entry.size() == service.size() + 1 + operation.size() && entry.starts_with(service) &&
           entry[service.size()] == '|' && std::string_view(entry).ends_with(operation);
  });
}

bool wildcard_match(std::string_view pattern, std::string_view text) {
  // Iterative glob with backtracking to the last star.
  std::size_t p = 0, t = 0, star = std::string_view::npos, mark = 0;
  // After a mismatch the last star takes one more character: "a*c" against "abbc" retries at text
  // positions 2 and 3 before 'c' matches. "**" acts as one '*'.
  while (t < text.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      mark = t;
    } else if (p < pattern.size() && pattern[p] == text[t]) {
      ++p;
      ++t;
    } else if (star != std::string_view::npos) {
      p = star + 1;
      t = ++mark;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*')
    ++p;
  return p == pattern.size();
}

bool in_scope(const std::vector<std::string>& scope, std::string_view text) {
  return std::ranges::any_of(
      scope, [&](const std::string& pattern) { return wildcard_match(pattern, text); });
}

} // namespace quorvane::shell
