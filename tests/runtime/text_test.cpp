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

// Each case reads the code point at byte 1, after a leading "x".
TEST(Utf8, CodePointsAndTheBytesTheyTake) {
  struct Case {
    std::string text;
    char32_t value;
    std::size_t length;
    bool invalid = false;
  };
  const Case cases[] = {
      {"xA", U'A', 1},
      {"x\xC3\xA9", U'\u00E9', 2},
      {"x\xE3\x80\x80y", U'\u3000', 3},
      {"x\xF0\x9F\x98\x80", U'\U0001F600', 4},
      {"x\xF4\x8F\xBF\xBF", U'\U0010FFFF', 4},
      {"x\xEF\xBF\xBD", U'\uFFFD', 3}, // a replacement character written as one
      {"x\xFF", U'\uFFFD', 1, true},
      {"x\xC0\xA0", U'\uFFFD', 1, true},  // an overlong space is no space
      {"x\xE2\x80z", U'\uFFFD', 2, true}, // one maximal invalid subpart
      {"x\xED\xA0\x80", U'\uFFFD', 1, true},
  };
  for (const Case& c : cases) {
    const CodePoint read = decode_code_point(c.text, 1);
    EXPECT_EQ(read.value, c.value) << c.text;
    EXPECT_EQ(read.length, c.length) << c.text;
    EXPECT_EQ(read.invalid, c.invalid) << c.text;
  }
}

TEST(LimitTexts, SecondsAndMebibytesAsTheErrorsNameThem) {
  EXPECT_EQ(seconds_text(std::chrono::minutes(1)), "60 seconds");
  EXPECT_EQ(seconds_text(std::chrono::milliseconds(1000)), "1 second");
  EXPECT_EQ(seconds_text(std::chrono::milliseconds(500)), "0.5 seconds");
  EXPECT_EQ(seconds_text(std::chrono::milliseconds(1250)), "1.25 seconds");
  constexpr std::uint64_t mib = 1 << 20;
  EXPECT_EQ(mebibytes_text(512 * mib), "512 MiB");
  EXPECT_EQ(mebibytes_text(512 * mib + 1), "513 MiB");
  EXPECT_EQ(mebibytes_text(512 * mib + 1, false), "512 MiB");
  EXPECT_EQ(mebibytes_text(0), "0 MiB");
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

// A path that is not UTF-8 goes to the page as text and comes back as the same bytes; every
// other text passes unchanged both ways.
TEST(PathText, BytesThatAreNotUtf8SurviveThePage) {
  const std::string e_mark = "\xEF\x9F\xA9"; // U+F7E9, standing for the byte E9
  struct Case {
    std::string bytes;
    std::string text;
  };
  const Case cases[] = {
      {"/v/plain name.mp4", "/v/plain name.mp4"},
      {"/v/caf\xC3\xA9.mp4", "/v/caf\xC3\xA9.mp4"},
      {"/v/holiday \xE9t\xE9 latin1.mp4", "/v/holiday " + e_mark + "t" + e_mark + " latin1.mp4"},
      // A code point that stands for a byte is itself written byte by byte in such a path.
      {"/v/\xE9" + e_mark, "/v/" + e_mark + "\xEF\x9F\xAF\xEF\x9E\x9F\xEF\x9E\xA9"},
      {"\xFF", "\xEF\x9F\xBF"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(path_to_page(c.bytes), c.text) << c.bytes;
    EXPECT_EQ(path_from_page(c.text), c.bytes) << c.bytes;
    EXPECT_TRUE(is_valid_utf8(c.text)) << c.bytes;
  }
  // Text the page made that reads as valid UTF-8 once decoded was never a marked path.
  EXPECT_EQ(path_from_page("\xEF\x9F\x83\xEF\x9E\xA9"), "\xEF\x9F\x83\xEF\x9E\xA9");
  EXPECT_EQ(path_from_page(e_mark), "\xE9");
}

} // namespace
} // namespace quorvane::runtime
