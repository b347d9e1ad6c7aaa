#include <gtest/gtest.h>

#include "runtime/text.hpp"

namespace quorvane::runtime {
namespace {

TEST(Utf8, InvalidSequencesBecomeReplacementCharacters) {
  struct Case {
    std::string in;
    std::string out;
  };
  const std::string r = "\xEF\xBF\xBD";
  const Case cases[] = {
      {"plain", "plain"},
      {"caf\xC3\xA9", "caf\xC3\xA9"},
      {"a\xFF"
       "b",
       "a" + r + "b"},
      {"\xC3", r},     // truncated two-byte sequence
      {"\xE2\x82", r}, // truncated three-byte sequence: one maximal subpart
      {"\xE2\x82"
       "A",
       r + "A"},
      {"\xED\xA0\x80", r + r + r}, // surrogates are invalid byte by byte
      {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
      {"\xF4\x90\x80\x80", r + r + r + r}, // above U+10FFFF
      {"\xC0\xAF", r + r},                 // overlong
  };
  for (const auto& c : cases) {
    EXPECT_EQ(decode_utf8_lossy(c.in), c.out);
    EXPECT_EQ(is_valid_utf8(c.in), c.in == c.out);
  }
}

TEST(ExitStatus, DecimalOrHexWithHighBit) {
  EXPECT_EQ(format_exit_status(0), "exit code: 0");
  EXPECT_EQ(format_exit_status(1), "exit code: 1");
  EXPECT_EQ(format_exit_status(234), "exit code: 234");
  EXPECT_EQ(format_exit_status(0x7fffffff), "exit code: 2147483647");
  EXPECT_EQ(format_exit_status(0xC0000005), "exit code: 0xc0000005");
}

TEST(HttpStatus, NumberAndReasonPhrase) {
  EXPECT_EQ(format_http_status(200), "200 OK");
  EXPECT_EQ(format_http_status(404), "404 Not Found");
  EXPECT_EQ(format_http_status(500), "500 Internal Server Error");
  EXPECT_EQ(format_http_status(418), "418 I'm a teapot");
  EXPECT_EQ(format_http_status(599), "599 <unknown status code>");
  EXPECT_EQ(format_http_status(299), "299 <unknown status code>");
}

} // namespace
} // namespace quorvane::runtime
