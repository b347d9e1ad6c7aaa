/*
 * Compares version strings by reducing each one to a major, minor and patch triple of unsigned
 * 64-bit numbers, then comparing the triples lexicographically with std::array's operator<.
 */
#include "updater/versions.hpp"

#include <array>
#include <charconv>
#include <cstdint>
#include <optional>

namespace quorvane::updater {

namespace {

// The digit loop runs before from_chars, so spaces, letters, "-" and a second "+" reject the
// piece; from_chars can then fail only on more than 64 bits of value.
std::optional<std::uint64_t> read_number(std::string_view piece) {
  if (piece.starts_with('+'))
    piece.remove_prefix(1);
  if (piece.empty())
    return std::nullopt;
  for (char c : piece)
    if (c < '0' || c > '9')
      return std::nullopt;
  std::uint64_t value = 0;
  auto [end, ec] = std::from_chars(piece.data(), piece.data() + piece.size(), value);
  if (ec != std::errc{} || end != piece.data() + piece.size())
    return std::nullopt; // too large
  return value;
}

// Pieces that don't read are skipped, not zeroed, so later ones move up: "1.x.2.3" gives {1,2,3},
// while "1.2.3-rc" gives {1,2,0}.
std::array<std::uint64_t, 3> version_triple(std::string_view text) {
  std::array<std::uint64_t, 3> triple{};
  std::size_t kept = 0;
  for (;;) {
    const std::size_t dot = text.find('.');
    // After three numbers are kept, the remaining pieces are still walked but ignored.
    if (kept < triple.size())
      if (auto number = read_number(text.substr(0, dot)))
        triple[kept++] = *number;
    if (dot == std::string_view::npos)
      break;
    text.remove_prefix(dot + 1);
  }
  return triple;
}

} // namespace

bool version_less_than(std::string_view a, std::string_view b) {
  return version_triple(a) < version_triple(b);
}

} // namespace quorvane::updater
