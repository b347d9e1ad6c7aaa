// The JSON reader for text from outside the program, which stops at a depth limit.
#include <gtest/gtest.h>

#include <string>

#include "runtime/bounded_json.hpp"

namespace quorvane::runtime {
namespace {

using Json = nlohmann::json;
using OrderedJson = nlohmann::ordered_json;

std::string nested(std::size_t depth) {
  return std::string(depth, '[') + std::string(depth, ']');
}

std::string nested_objects(std::size_t depth) {
  std::string text;
  for (std::size_t i = 0; i < depth; ++i)
    text += R"({"k":)";
  text += "1";
  text += std::string(depth, '}');
  return text;
}

TEST(BoundedJson, ReadsWhatThePlainParserReads) {
  for (const char* text : {R"({"b": [1, -2, 3.5, "x\u00e9", true, null], "a": {}, "b": 0})",
                           " [ ] ", "\"\\ud83d\\ude00\"", "18446744073709551615", "{}"}) {
    auto parsed = parse_bounded_json<Json>(text);
    ASSERT_TRUE(parsed) << text << ": " << parsed.error();
    EXPECT_EQ(*parsed, Json::parse(text)) << text;
    auto ordered = parse_bounded_json<OrderedJson>(text);
    ASSERT_TRUE(ordered) << text << ": " << ordered.error();
    EXPECT_EQ(ordered->dump(), OrderedJson::parse(text).dump()) << text;
  }
}

TEST(BoundedJson, RefusesWhatThePlainParserRefuses) {
  // Among them a lone surrogate escape, which JavaScript writes but no UTF-8 text can hold.
  for (const char* text :
       {"", " ", "{} x", "[1,", "{\"a\" 1}", "\"a\\ud800b\"", "\"\\udc00\"", "\"\xff\"", "nul"}) {
    auto parsed = parse_bounded_json<Json>(text);
    ASSERT_FALSE(parsed) << text;
    EXPECT_NE(parsed.error().find("parse error"), std::string::npos)
        << text << " gave: " << parsed.error();
  }
}

TEST(BoundedJson, StopsAtTheDepthLimit) {
  struct Case {
    std::string text;
    bool readable;
  };
  const Case cases[] = {
      {nested(json_depth_limit), true},
      {nested(json_depth_limit + 1), false},
      {nested_objects(json_depth_limit), true},
      {nested_objects(json_depth_limit + 1), false},
      {R"({"a":)" + nested(json_depth_limit - 1) + "}", true},
      {R"({"a":)" + nested(json_depth_limit) + "}", false},
      // Deep beyond any stack: refused without building it, and so without recursion.
      {nested(200'000), false},
      {nested_objects(100'000), false},
      // Cut off before it closes: the depth is still what is refused.
      {std::string(100'000, '['), false},
      // Brackets inside strings are not nesting.
      {"[\"" + std::string(1'000, '[') + "\"]", true},
  };
  for (const Case& c : cases) {
    auto parsed = parse_bounded_json<OrderedJson>(c.text);
    EXPECT_EQ(bool(parsed), c.readable) << c.text.substr(0, 40) << "... of " << c.text.size();
    if (!c.readable && !parsed) {
      EXPECT_EQ(parsed.error(),
                "the JSON text nests deeper than " + std::to_string(json_depth_limit) + " levels");
    }
  }
  auto shallow = parse_bounded_json<Json>(nested(3), 2);
  ASSERT_FALSE(shallow);
  EXPECT_EQ(shallow.error(), "the JSON text nests deeper than 2 levels");
  EXPECT_TRUE(parse_bounded_json<Json>(nested(2), 2));
}

} // namespace
} // namespace quorvane::runtime
