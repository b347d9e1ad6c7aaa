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

TEST(Args, OptionalOptionsMap) {
  // Absent or null options read as none; only a map is taken.
  for (const char* args : {"{}", R"({"options":null})", "[1]", "null"}) {
    auto options = arg_options(call_with(Json::parse(args)));
    ASSERT_TRUE(options) << args << ": " << options.error();
    EXPECT_EQ(*options, nullptr) << args;
  }
  const Invocation with_map = call_with(Json::parse(R"({"options":{"autoSave":5}})"));
  auto map = arg_options(with_map);
  ASSERT_TRUE(map && *map);
  EXPECT_EQ((*map)->dump(), R"({"autoSave":5})");
  auto text = arg_options(call_with(Json{{"options", "x"}}));
  ASSERT_FALSE(text);
  EXPECT_EQ(text.error(), "invalid argument `options` for command `extract_thumbnails`: invalid "
                          "type: string \"x\", expected a map");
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
