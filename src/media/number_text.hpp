#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quorvane::media {

/// Exactly `decimals` digits after the point, rounded from the float's exact binary value
/// (an exact tie goes to the even digit), never with an exponent.
std::string format_fixed(double value, int decimals);

/// The shortest text that reads back as the same float, never with an exponent and without a
/// trailing ".0" for whole values.
std::string format_shortest(double value);

/// The whole text as a decimal floating-point number: an optional sign, digits with an
/// optional point and exponent, or "inf", "infinity", "nan" in any case. No white space.
std::optional<double> parse_f64(std::string_view text);

/// An optional '+' and then only the digits 0 to 9, with no overflow.
std::optional<std::uint64_t> parse_u64(std::string_view text);

/// An optional '+' or '-' and then only the digits 0 to 9, with no overflow.
std::optional<std::int64_t> parse_i64(std::string_view text);

/// A float cut to a whole number, saturating at the ends of the range; not-a-number gives 0.
std::int64_t saturating_i64(double value);

} // namespace quorvane::media
