/*
 * Checks and decodes UTF-8 through one rule, sequence_length, which the lossy decoder, the
 * validator and decode_code_point share, so a replacement spans the same bytes in each.
 * path_to_page and path_from_page build on decode_code_point to carry a path that is not UTF-8
 * through text, one marker code point per byte, and back again. The rest turns limits, sizes, exit
 * codes and HTTP statuses into the short phrases the error texts use.
 */
#include "runtime/text.hpp"

#include <fmt/format.h>

namespace quorvane::runtime {

namespace {

// Length of the valid UTF-8 sequence at `i`, or the length of the maximal invalid subpart
// (at least 1) negated.
int sequence_length(std::string_view s, std::size_t i) {
  auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  const unsigned char b0 = byte(i);
  if (b0 < 0x80)
    return 1;
  int need;
  unsigned char lo = 0x80, hi = 0xBF;
  // Two-byte sequences start at C2, because C0 and C1 could only encode values below 0x80.
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    need = 1;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    need = 2;
    // After E0 the second byte must be A0 or above, which rules out overlong forms. After ED it
    // must be 9F or below, which rules out the surrogates D800 to DFFF.
    if (b0 == 0xE0)
      lo = 0xA0;
    if (b0 == 0xED)
      hi = 0x9F;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    need = 3;
    // After F0 the second byte must be 90 or above, against overlong forms. After F4 it must be 8F
    // or below, so no value passes U+10FFFF.
    if (b0 == 0xF0)
      lo = 0x90;
    if (b0 == 0xF4)
      hi = 0x8F;
  } else {
    // A stray continuation byte, C0, C1, or any byte from F5 to FF is one invalid byte on its own.
    return -1;
  }
  for (int k = 1; k <= need; ++k) {
    // A sequence cut off by the end is one invalid subpart of the bytes present: E2 82 at the end
    // returns -2 and consumes both bytes.
    if (i + k >= s.size())
      return -k;
    const unsigned char b = byte(i + k);
    const unsigned char min = k == 1 ? lo : 0x80;
    const unsigned char max = k == 1 ? hi : 0xBF;
    // The offending byte is left out of the subpart: E2 28 returns -1, so 28 is read again on its
    // own as ASCII.
    if (b < min || b > max)
      return -k;
  }
  return need + 1;
}

} // namespace

std::string decode_utf8_lossy(std::string_view bytes) {
  std::string out;
  // The reservation fits valid input exactly. Each replaced subpart of one to three bytes becomes
  // the three bytes of U+FFFD.
  out.reserve(bytes.size());
  std::size_t i = 0;
  while (i < bytes.size()) {
    const int n = sequence_length(bytes, i);
    if (n > 0) {
      out.append(bytes.substr(i, static_cast<std::size_t>(n)));
      i += static_cast<std::size_t>(n);
    } else {
      out.append("\xEF\xBF\xBD");
      i += static_cast<std::size_t>(-n);
    }
  }
  return out;
}

// Empty input is valid, and the first invalid subpart ends the scan.
bool is_valid_utf8(std::string_view bytes) {
  for (std::size_t i = 0; i < bytes.size();) {
    const int n = sequence_length(bytes, i);
    if (n < 0)
      return false;
    i += static_cast<std::size_t>(n);
  }
  return true;
}

CodePoint decode_code_point(std::string_view text, std::size_t pos) {
  const int n = sequence_length(text, pos);
  // The length returned is that of the invalid subpart, so a caller stepping by it consumes the
  // same bytes decode_utf8_lossy replaces. text[pos] is read unchecked, so pos must be below the
  // size.
  if (n < 0)
    return {U'\uFFFD', static_cast<std::size_t>(-n), true};
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[pos + k]); };
  // A lead byte keeps 7 bits alone, else 5, 4 or 3; each continuation byte adds 6.
  char32_t value = byte(0);
  // 0x7F >> n keeps 5, 4 or 3 lead bits for n of 2, 3 or 4. For E2 82 AC, the lead gives 2, then
  // 0x82, then 0x20AC.
  if (n > 1)
    value &= 0x7Fu >> n;
  for (std::size_t k = 1; k < static_cast<std::size_t>(n); ++k)
    value = (value << 6) | (byte(k) & 0x3Fu);
  return {value, static_cast<std::size_t>(n)};
}

std::string seconds_text(std::chrono::milliseconds limit) {
  const auto ms = limit.count();
  std::string text = std::to_string(ms / 1000);
  if (ms % 1000 != 0) {
    // Adding 1000 pads the remainder to three digits before the leading 1 is cut off. 1050 ms
    // gives "050", trimmed to "05", so "1.05 seconds"; 1500 ms gives "1.5 seconds".
    std::string fraction = std::to_string(1000 + ms % 1000).substr(1);
    while (fraction.back() == '0')
      fraction.pop_back();
    text += "." + fraction;
  }
  // Only exactly 1000 ms is singular; 0 ms reads "0 seconds".
  return text + (ms == 1000 ? " second" : " seconds");
}

std::string mebibytes_text(std::uint64_t bytes, bool round_up) {
  constexpr std::uint64_t mib = std::uint64_t{1} << 20;
  // The bool adds 0 or 1: 1048577 bytes gives "2 MiB" when rounded up and "1 MiB" when rounded
  // down.
  return std::to_string(bytes / mib + (round_up && bytes % mib != 0)) + " MiB";
}

std::string format_exit_status(std::uint32_t code) {
  // With bit 31 set, {:#x} prints 0x and lower-case digits, so 0x80000001 gives "exit code:
  // 0x80000001". Other codes print in decimal.
  if (code & 0x80000000u)
    return fmt::format("exit code: {:#x}", code);
  return fmt::format("exit code: {}", code);
}

namespace {
// Any status not listed gets an empty view, which format_http_status tests for.
std::string_view reason_phrase(int status) {
  switch (status) {
  case 100:
    return "Continue";
  case 101:
    return "Switching Protocols";
  case 102:
    return "Processing";
  case 200:
    return "OK";
  case 201:
    return "Created";
  case 202:
    return "Accepted";
  case 203:
    return "Non Authoritative Information";
  case 204:
    return "No Content";
  case 205:
    return "Reset Content";
  case 206:
    return "Partial Content";
  case 207:
    return "Multi-Status";
  case 208:
    return "Already Reported";
  case 226:
    return "IM Used";
  case 300:
    return "Multiple Choices";
  case 301:
    return "Moved Permanently";
  case 302:
    return "Found";
  case 303:
    return "See Other";
  case 304:
    return "Not Modified";
  case 305:
    return "Use Proxy";
  case 307:
    return "Temporary Redirect";
  case 308:
    return "Permanent Redirect";
  case 400:
    return "Bad Request";
  case 401:
    return "Unauthorized";
  case 402:
    return "Payment Required";
  case 403:
    return "Forbidden";
  case 404:
    return "Not Found";
  case 405:
    return "Method Not Allowed";
  case 406:
    return "Not Acceptable";
  case 407:
    return "Proxy Authentication Required";
  case 408:
    return "Request Timeout";
  case 409:
    return "Conflict";
  case 410:
    return "Gone";
  case 411:
    return "Length Required";
  case 412:
    return "Precondition Failed";
  case 413:
    return "Payload Too Large";
  case 414:
    return "URI Too Long";
  case 415:
    return "Unsupported Media Type";
  case 416:
    return "Range Not Satisfiable";
  case 417:
    return "Expectation Failed";
  case 418:
    return "I'm a teapot";
  case 421:
    return "Misdirected Request";
  case 422:
    return "Unprocessable Entity";
  case 423:
    return "Locked";
  case 424:
    return "Failed Dependency";
  case 426:
    return "Upgrade Required";
  case 428:
    return "Precondition Required";
  case 429:
    return "Too Many Requests";
  case 431:
    return "Request Header Fields Too Large";
  case 451:
    return "Unavailable For Legal Reasons";
  case 500:
    return "Internal Server Error";
  case 501:
    return "Not Implemented";
  case 502:
    return "Bad Gateway";
  case 503:
    return "Service Unavailable";
  case 504:
    return "Gateway Timeout";
  case 505:
    return "HTTP Version Not Supported";
  case 506:
    return "Variant Also Negotiates";
  case 507:
    return "Insufficient Storage";
  case 508:
    return "Loop Detected";
  case 510:
    return "Not Extended";
  case 511:
    return "Network Authentication Required";
  default:
    return {};
  }
}
} // namespace

std::string format_http_status(int status) {
  const std::string_view phrase = reason_phrase(status);
  if (phrase.empty())
    return fmt::format("{} <unknown status code>", status);
  return fmt::format("{} {}", status, phrase);
}

namespace {

// Code points that stand for one byte each in a path that is not UTF-8.
constexpr char32_t byte_mark_base = 0xF700;
// Only U+F780 to U+F7FF count, one per byte from 80 to FF. Bytes below 80 are ASCII and always
// valid, so they never get a marker.
constexpr bool stands_for_byte(char32_t value) {
  return value >= byte_mark_base + 0x80 && value <= byte_mark_base + 0xFF;
}

// These values lie between U+0800 and U+FFFF, so they take the three-byte form: byte FF gives
// U+F7FF, written EF 9F BF.
void append_byte_mark(std::string& into, unsigned char byte) {
  const char32_t value = byte_mark_base + byte;
  into += static_cast<char>(0xE0 | (value >> 12));
  into += static_cast<char>(0x80 | ((value >> 6) & 0x3F));
  into += static_cast<char>(0x80 | (value & 0x3F));
}

} // namespace

std::string path_to_page(std::string_view bytes) {
  // A valid path passes through unchanged, even when it already contains marker code points.
  if (is_valid_utf8(bytes))
    return std::string(bytes);
  std::string text;
  for (std::size_t pos = 0; pos < bytes.size();) {
    const CodePoint point = decode_code_point(bytes, pos);
    const std::string_view taken = bytes.substr(pos, point.length);
    // A real marker code point in a path that is not UTF-8 is spelled out byte by byte too, so
    // each marker path_from_page finds stands for exactly one byte of the path.
    if (point.invalid || stands_for_byte(point.value))
      for (const char byte : taken)
        append_byte_mark(text, static_cast<unsigned char>(byte));
    else
      text += taken;
    pos += point.length;
  }
  return text;
}

std::string path_from_page(std::string_view text) {
  std::string bytes;
  bool marked = false;
  for (std::size_t pos = 0; pos < text.size();) {
    const CodePoint point = decode_code_point(text, pos);
    if (stands_for_byte(point.value)) {
      bytes += static_cast<char>(point.value - byte_mark_base);
      marked = true;
    } else {
      bytes += text.substr(pos, point.length);
    }
    pos += point.length;
  }
  // With no marker, or when the decoded bytes are valid UTF-8, path_to_page would have passed such
  // a path through as it was. The text therefore did not come from marking and is returned as
  // given.
  if (!marked || is_valid_utf8(bytes))
    return std::string(text);
  return bytes;
}

} // namespace quorvane::runtime
