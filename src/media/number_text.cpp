/*
 * Converts between doubles or 64-bit integers and their decimal text without locale or exponent
 * surprises. The formatters wrap std::to_chars in fixed notation and give an empty string when it
 * fails. parse_f64 handles the sign itself, lets std::from_chars read the rest, and falls back to
 * out_of_range_value when the number overflows or underflows a double. parse_i64 strips its sign
 * and builds on parse_u64's overflow-checked digit loop.
 */
#include "media/number_text.hpp"

#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>

namespace quorvane::media {

std::string format_fixed(double value, int decimals) {
  // Large enough for the widest fixed form of a double (309 integer digits) and the decimals.
  char buffer[400];
  // The buffer is sized so this does not fail; an empty string is the result if it ever does.
  const auto [end, ec] =
      std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
  if (ec != std::errc())
    return {};
  return std::string(buffer, end);
}

std::string format_shortest(double value) {
  char buffer[400];
  const auto [end, ec] =
      std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
  if (ec != std::errc())
    return {};
  return std::string(buffer, end);
}

namespace {

bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

// from_chars refuses a number too large or too small for a double; such a text still is a
// number, which reads as infinity or zero.
double out_of_range_value(std::string_view text, bool negative) {
  // Only reached after from_chars matched the whole text, so the text is a well-formed decimal
  // number and the loops need no validation.
  std::size_t i = 0;
  long long magnitude = 0; // decimal position of the first significant digit
  bool seen_digit = false;
  bool after_point = false;
  // Traced: "123.4e400" gives magnitude 3 and exponent 400, so 403 > 0 reads as infinity.
  // "0.0001e-400" drops by one for each zero after the point, giving magnitude -3 and exponent
  // -400, so it reads as zero.
  for (; i < text.size() && (is_digit(text[i]) || text[i] == '.'); ++i) {
    if (text[i] == '.') {
      after_point = true;
    } else if (!seen_digit && text[i] != '0') {
      seen_digit = true;
    } else if (!seen_digit && after_point) {
      --magnitude;
    }
    if (seen_digit && !after_point)
      ++magnitude;
  }
  long long exponent = 0;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    bool exponent_negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
      exponent_negative = text[i++] == '-';
    for (; i < text.size(); ++i)
      exponent = std::min<long long>(exponent * 10 + (text[i] - '0'), 1'000'000'000);
    if (exponent_negative)
      exponent = -exponent;
  }
  const double result = magnitude + exponent > 0 ? std::numeric_limits<double>::infinity() : 0.0;
  return negative ? -result : result;
}

} // namespace

std::optional<double> parse_f64(std::string_view text) {
  bool negative = false;
  std::string_view body = text;
  if (!body.empty() && (body.front() == '+' || body.front() == '-')) {
    negative = body.front() == '-';
    body.remove_prefix(1);
  }
  // from_chars takes a '-' itself but no '+'; a second sign never belongs to a number.
  if (body.empty() || body.front() == '+' || body.front() == '-')
    return std::nullopt;
  double value = 0;
  const auto [end, ec] =
      std::from_chars(body.data(), body.data() + body.size(), value, std::chars_format::general);
  // Checked before the range error because from_chars still reports where an out-of-range match
  // ended; trailing text must reject first.
  if (end != body.data() + body.size())
    return std::nullopt;
  if (ec == std::errc::result_out_of_range)
    return out_of_range_value(body, negative);
  if (ec != std::errc())
    return std::nullopt;
  // The sign is applied after parsing, so "-0" gives negative zero.
  return negative ? -value : value;
}

std::optional<std::uint64_t> parse_u64(std::string_view text) {
  if (!text.empty() && text.front() == '+')
    text.remove_prefix(1);
  if (text.empty())
    return std::nullopt;
  std::uint64_t value = 0;
  for (char c : text) {
    if (!is_digit(c))
      return std::nullopt;
    const auto digit = static_cast<std::uint64_t>(c - '0');
    // Division avoids overflow in the check itself: at value 1844674407370955161, the digit 5
    // passes and reaches the maximum, while the digit 6 fails.
    if (value > (std::numeric_limits<std::uint64_t>::max() - digit) / 10)
      return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

std::optional<std::int64_t> parse_i64(std::string_view text) {
  bool negative = false;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  // Rejects "-+5", which parse_u64 would otherwise read as a '+' and 5.
  if (text.empty() || text.front() == '+' || text.front() == '-')
    return std::nullopt;
  const auto magnitude = parse_u64(text);
  if (!magnitude)
    return std::nullopt;
  constexpr auto max = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
  if (negative) {
    if (*magnitude > max + 1)
      return std::nullopt;
    // 9223372036854775808 has no positive int64 form, so its negation is returned directly instead
    // of overflowing.
    return *magnitude == max + 1 ? std::numeric_limits<std::int64_t>::min()
                                 : -static_cast<std::int64_t>(*magnitude);
  }
  if (*magnitude > max)
    return std::nullopt;
  return static_cast<std::int64_t>(*magnitude);
}

std::int64_t saturating_i64(double value) {
  if (std::isnan(value))
    return 0;
  // 2^63 is exactly representable; every double below it converts without overflow.
  if (value >= 9223372036854775808.0)
    return std::numeric_limits<std::int64_t>::max();
  if (value <= -9223372036854775808.0)
    return std::numeric_limits<std::int64_t>::min();
  // The cast truncates toward zero: 2.9 gives 2, -2.9 gives -2.
  return static_cast<std::int64_t>(value);
}

} // namespace quorvane::media
