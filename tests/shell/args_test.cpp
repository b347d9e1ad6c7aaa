#include <gtest/gtest.h>

#include "shell/args.hpp"

namespace quorvane::shell {
namespace {

Invocation call_with(Json args) {
  return Invocation{"extract_thumbnails", std::move(args), "main",
                    Responder([](bool, std::string) {})};
}

TEST(Args, UnsignedThirtyTwoBitIntegers) {
  struct Case {
    const char* json;
    std::optional<std::uint32_t> value;
  };
  const Case cases[] = {
      {"0", 0u},          {"20", 20u},  {"4294967295", 4294967295u},
      {"4294967296", {}}, {"-1", {}},   {"20.5", {}},
      {"20.0", {}},       {"1e3", {}},  {"\"20\"", {}},
      {"true", {}},       {"null", {}}, {"[20]", {}},
  };
  for (const auto& c : cases) {
    auto value = arg_u32(call_with(Json{{"count", Json::parse(c.json)}}), "count");
    if (c.value) {
      ASSERT_TRUE(value) << c.json << ": " << value.error();
      EXPECT_EQ(*value, *c.value);
    } else {
      ASSERT_FALSE(value) << c.json;
      EXPECT_NE(value.error().find("`count`"), std::string::npos) << value.error();
      EXPECT_NE(value.error().find("extract_thumbnails"), std::string::npos) << value.error();
    }
  }
}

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
