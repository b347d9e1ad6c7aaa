/*
 * Parses a path text into an optional drive or UNC prefix, a run of root separators and the byte
 * ranges of its components, without touching the file system; the path functions slice the
 * original text at those offsets, so what they answer keeps the separators as written.
 */
#include "runtime/path_rules.hpp"

#include <cctype>
#include <vector>

namespace quorvane::runtime {

namespace {

// Half-open byte range of one component in the parsed text.
struct Component {
  std::size_t begin;
  std::size_t end;
};

struct Parsed {
  std::size_t prefix_end = 0; // drive or UNC prefix
  std::size_t root_end = 0;   // prefix plus root separator
  bool drive_only = false;    // a drive prefix with nothing after it but components
  std::vector<Component> components;
};

bool is_separator(char c, PathStyle style) {
  return c == '/' || (style == PathStyle::windows && c == '\\');
}

// For "C:\a\.\b" in windows style the prefix ends at 2, the root at 3, and the components are "a"
// and "b".
Parsed parse(std::string_view path, PathStyle style) {
  Parsed p;
  std::size_t i = 0;
  if (style == PathStyle::windows) {
    if (path.size() >= 2 && std::isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':') {
      i = 2;
      p.drive_only = true;
    } else if (path.size() >= 2 && is_separator(path[0], style) && is_separator(path[1], style)) {
      // \\server\share
      std::size_t j = 2;
      // Takes the server name, steps over one separator, then takes the share name; separators
      // after the share are left to the root step below.
      for (int part = 0; part < 2; ++part) {
        while (j < path.size() && !is_separator(path[j], style))
          ++j;
        if (part == 0 && j < path.size())
          ++j;
      }
      i = j;
    }
  }
  p.prefix_end = i;
  if (i < path.size() && is_separator(path[i], style)) {
    while (i < path.size() && is_separator(path[i], style))
      ++i;
    p.drive_only = false;
  }
  p.root_end = i;
  // A prefix alone counts as rooted, so "C:." keeps no "." component.
  const bool rooted = p.root_end > p.prefix_end || p.prefix_end > 0;
  while (i < path.size()) {
    std::size_t start = i;
    while (i < path.size() && !is_separator(path[i], style))
      ++i;
    const std::string_view part = path.substr(start, i - start);
    const bool first = p.components.empty();
    // "." is dropped everywhere but at the start of a relative path.
    if (!part.empty() && !(part == "." && (!first || rooted)))
      p.components.push_back({start, i});
    while (i < path.size() && is_separator(path[i], style))
      ++i;
  }
  return p;
}

} // namespace

std::optional<std::string> path_file_name(std::string_view path, PathStyle style) {
  const Parsed p = parse(path, style);
  if (p.components.empty())
    return std::nullopt;
  const auto& last = p.components.back();
  const std::string_view name = path.substr(last.begin, last.end - last.begin);
  // Only the first component of a relative path can be ".", so "." or "./" has no file name.
  if (name == "." || name == "..")
    return std::nullopt;
  return std::string(name);
}

std::optional<std::string> path_parent(std::string_view path, PathStyle style) {
  const Parsed p = parse(path, style);
  if (p.components.empty())
    return std::nullopt;
  if (p.components.size() >= 2) {
    const auto& before = p.components[p.components.size() - 2];
    // "a//b/" gives "a": the parent ends where the second-to-last component ends, so the
    // separators between the two are left out.
    return std::string(path.substr(0, before.end));
  }
  // With one component, "/x" gives "/" and a bare "x" gives "".
  return std::string(path.substr(0, p.root_end));
}

std::string fit_name(std::string_view stem, std::string_view suffix) {
  if (stem.size() + suffix.size() > name_limit_bytes) {
    std::size_t keep = suffix.size() < name_limit_bytes ? name_limit_bytes - suffix.size() : 0;
    // Back to the first byte of a character: continuation bytes are 10xxxxxx.
    while (keep > 0 && (static_cast<unsigned char>(stem[keep]) & 0xC0) == 0x80)
      --keep;
    // stem[keep] above stays in range because the sum passed the limit, so keep is below the
    // stem's size; with a 10-byte suffix, at most 245 stem bytes remain.
    stem = stem.substr(0, keep);
  }
  std::string name(stem);
  name += suffix;
  return name;
}

std::string name_stem(std::string_view name) {
  const auto dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0)
    return std::string(name);
  return std::string(name.substr(0, dot));
}

std::string path_join(std::string_view base, std::string_view name, PathStyle style) {
  if (base.empty())
    return std::string(name);
  if (is_separator(base.back(), style))
    return std::string(base) + std::string(name);
  if (style == PathStyle::windows) {
    // Only a drive with nothing after it joins without a separator: "C:." is a folder.
    const Parsed p = parse(base, style);
    // "C:" with "x" gives "C:x", while "C:dir" with "x" gives "C:dir\x".
    if (p.drive_only && p.prefix_end == base.size())
      return std::string(base) + std::string(name);
    return std::string(base) + "\\" + std::string(name);
  }
  return std::string(base) + "/" + std::string(name);
}

} // namespace quorvane::runtime
