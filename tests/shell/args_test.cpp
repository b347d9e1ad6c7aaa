/*
 * Checks the readers that turn an Invocation's JSON arguments into typed values. arg_u32, arg_f64,
 * arg_string and arg_options each return a result that is either the value or an error text. Those
 * texts are compared with argument_error's wording or with the bare reason json_u32 gives for the
 * same JSON. Every case builds its Invocation through call_with, so every error names the same
 * command. The last test checks wildcard_match, where a star may stand for any run of characters.
 */
#include <gtest/gtest.h>

#include "shell/args.hpp"

namespace quorvane::shell {
namespace {

// Wraps the arguments in an Invocation for command extract_thumbnails with "main" as its third
// field and a responder that drops its answer, since these tests read the parsed values directly.
Invocation call_with(Json args) {
  return Invocation{"extract_thumbnails", std::move(args), "main",
                    Responder([](bool, std::string) {})};
}

TEST(Args, UnsignedThirtyTwoBitIntegers) {
  struct Case {
    const char* json;
    std::optional<std::uint32_t> value;
    const char* reason = ""; // for a refused value: json_u32's error and the argument's reason
  };
  // The accepted rows test both ends of the range, 0 and 4294967295 (2^32 - 1). A float is refused
  // even when it holds a whole number, as 20.0 and 1e3 show, and the latter is reported as 1000.0.
  const Case cases[] = {
      {"0", 0u},
      {"20", 20u},
      {"4294967295", 4294967295u},
      {"4294967296", {}, "invalid value: integer `4294967296`, expected u32"},
      {"-1", {}, "invalid value: integer `-1`, expected u32"},
      {"20.5", {}, "invalid type: floating point `20.5`, expected u32"},
      {"20.0", {}, "invalid type: floating point `20.0`, expected u32"},
      {"1e3", {}, "invalid type: floating point `1000.0`, expected u32"},
      {"\"20\"", {}, "invalid type: string \"20\", expected u32"},
      {"true", {}, "invalid type: boolean `true`, expected u32"},
      {"[20]", {}, "invalid type: sequence, expected u32"},
  };
  for (const auto& c : cases) {
    const Json json = Json::parse(c.json);
    // The same JSON goes through arg_u32 under key count and through json_u32 directly, so the two
    // readers must agree on success and on the reason text.
    auto value = arg_u32(call_with(Json{{"count", json}}), "count");
    auto bare = json_u32(json);
    if (c.value) {
      ASSERT_TRUE(value) << c.json << ": " << value.error();
      EXPECT_EQ(*value, *c.value);
      ASSERT_TRUE(bare) << c.json;
      EXPECT_EQ(*bare, *c.value);
    } else {
      ASSERT_FALSE(value) << c.json;
      // A refusal from the argument reader is the bare reason wrapped by argument_error with the
      // command and key names.
      EXPECT_EQ(value.error(), argument_error("extract_thumbnails", "count", c.reason));
      ASSERT_FALSE(bare) << c.json;
      EXPECT_EQ(bare.error(), c.reason);
    }
  }
  // The argument refuses a null before reading a number; the bare reader names u32.
  auto null = arg_u32(call_with(Json{{"count", nullptr}}), "count");
  ASSERT_FALSE(null);
  EXPECT_NE(null.error().find("`count`"), std::string::npos) << null.error();
  EXPECT_NE(null.error().find("extract_thumbnails"), std::string::npos) << null.error();
  // For null, arg_u32 words its own error, so above only the key and command names are checked,
  // while json_u32 still gives a u32 reason.
  EXPECT_EQ(json_u32(Json()).error(), "invalid type: null, expected u32");
  // A value built in code holds a non-negative number as signed.
  EXPECT_EQ(json_u32(Json(std::int64_t{4294967295})), 4294967295u);
  // One past the largest u32 gets the same reason as the parsed 4294967296 row, so the signed path
  // checks the upper bound too.
  EXPECT_EQ(json_u32(Json(std::int64_t{4294967296})).error(),
            "invalid value: integer `4294967296`, expected u32");
}

// arg_f64 takes an integer as 3.0 but refuses a string. arg_string takes an empty string but
// refuses a number, a null and a missing key. Arguments that are an array rather than an object
// are refused with that as the reason.
TEST(Args, FloatsStringsAndMissingKeys) {
  EXPECT_EQ(arg_f64(call_with(Json{{"t", 3}}), "t"), 3.0);
  EXPECT_EQ(arg_f64(call_with(Json{{"t", 12.3456}}), "t"), 12.3456);
  EXPECT_FALSE(arg_f64(call_with(Json{{"t", "3"}}), "t"));
  EXPECT_EQ(arg_string(call_with(Json{{"path", ""}}), "path"), "");
  EXPECT_FALSE(arg_string(call_with(Json{{"path", 5}}), "path"));
  EXPECT_FALSE(arg_string(call_with(Json{{"path", nullptr}}), "path"));
  auto missing = arg_string(call_with(Json::object()), "path");
  ASSERT_FALSE(missing);
  EXPECT_NE(missing.error().find("`path`"), std::string::npos);
  auto raw = arg_string(call_with(Json::array({1, 2})), "path");
  ASSERT_FALSE(raw);
  EXPECT_NE(raw.error().find("not a JSON object"), std::string::npos);
}

TEST(Args, OptionalOptionsMap) {
  // Absent or null options read as none; only a map is taken.
  for (const char* args : {"{}", R"({"options":null})", "[1]", "null"}) {
    auto options = arg_options(call_with(Json::parse(args)));
    ASSERT_TRUE(options) << args << ": " << options.error();
    EXPECT_EQ(*options, nullptr) << args;
  }
  // When options hold a map, the result points at it, and dump shows the map unchanged.
  const Invocation with_map = call_with(Json::parse(R"({"options":{"autoSave":5}})"));
  auto map = arg_options(with_map);
  ASSERT_TRUE(map && *map);
  EXPECT_EQ((*map)->dump(), R"({"autoSave":5})");
  auto text = arg_options(call_with(Json{{"options", "x"}}));
  ASSERT_FALSE(text);
  EXPECT_EQ(text.error(), "invalid argument `options` for command `extract_thumbnails`: invalid "
                          "type: string \"x\", expected a map");
  // An empty array is refused rather than read as none, so only absence or null gives none.
  EXPECT_FALSE(arg_options(call_with(Json{{"options", Json::array()}})));
}

TEST(Wildcard, MatchesStarsAnywhere) {
  EXPECT_TRUE(wildcard_match("https://*", "https://example.com/a"));
  EXPECT_TRUE(wildcard_match("mailto:*", "mailto:"));
  EXPECT_FALSE(wildcard_match("https://*", "file:///etc/passwd"));
  EXPECT_FALSE(wildcard_match("http://*", "https://x"));
  EXPECT_TRUE(wildcard_match("**", "/any/path"));
  EXPECT_TRUE(wildcard_match("a*b*c", "aXXbYYc"));
  EXPECT_FALSE(wildcard_match("a*b*c", "aXXbYY"));
}

} // namespace
} // namespace quorvane::shell
