// The JSON reader that notes repeated keys, which the record readers refuse or check.
#include <gtest/gtest.h>

#include "runtime/json_document.hpp"

namespace quorvane::runtime {
namespace {

using Json = nlohmann::json;

TEST(JsonDocument, RepeatedKeysAreNotedUnderThePointerOfTheirObject) {
  auto document = parse_json_document(R"({
    "a": [0, {"b": {"x": 1, "y": true, "x": [2], "x": 3}}],
    "m~n/o": {"k": "first", "k": "last"},
    "plain": {"k": 1, "l": 2}, "top": 1, "top": 2})");
  ASSERT_TRUE(document) << document.error();

  // The DOM keeps the last value; the note keeps the ones it replaced, in order.
  EXPECT_EQ(document->root.at(Json::json_pointer("/a/1/b/x")), 3);
  const RepeatedKeys& deep = document->repeated_in("/a/1/b");
  ASSERT_EQ(deep.size(), 1u);
  ASSERT_TRUE(deep.contains("x"));
  EXPECT_EQ(deep.at("x"), (std::vector<Json>{1, Json::array({2})}));

  // Keys in the pointer are escaped as JSON pointers are.
  EXPECT_TRUE(document->is_repeated("/m~0n~1o", "k"));
  EXPECT_EQ(document->repeated_in("/m~0n~1o").at("k"), std::vector<Json>{"first"});
  EXPECT_EQ(document->root.at(Json::json_pointer("/m~0n~1o/k")), "last");

  EXPECT_TRUE(document->is_repeated("", "top"));
  EXPECT_FALSE(document->is_repeated("", "a"));
  EXPECT_FALSE(document->is_repeated("/a/1/b", "y"));
  EXPECT_TRUE(document->repeated_in("/plain").empty());
  EXPECT_TRUE(document->repeated_in("/nowhere").empty());
  EXPECT_EQ(document->repeated.size(), 3u);
}

// Notes stop a few levels down, where no reader looks: a pointer spelled out for every level of
// a deep text would cost the square of its depth.
TEST(JsonDocument, RepeatsAreNotedOnlyNearTheRoot) {
  std::string text;
  for (int i = 0; i < 40000; ++i)
    text += R"({"k":0,"k":)";
  text += "0" + std::string(40000, '}');
  auto document = parse_json_document(text);
  ASSERT_TRUE(document) << document.error();
  ASSERT_EQ(document->repeated.size(), max_noted_depth + 1);
  std::string pointer;
  for (std::size_t depth = 0; depth <= max_noted_depth; ++depth) {
    EXPECT_TRUE(document->is_repeated(pointer, "k")) << pointer;
    pointer += "/k";
  }
  EXPECT_FALSE(document->is_repeated(pointer, "k")) << pointer;
}

TEST(JsonDocument, OnlyWhiteSpaceMayFollowTheValue) {
  auto spaced = parse_json_document(" \t\r\n[1, {\"a\": null}] \n");
  ASSERT_TRUE(spaced) << spaced.error();
  EXPECT_EQ(spaced->root, Json::parse(R"([1, {"a": null}])"));
  EXPECT_TRUE(spaced->repeated.empty());

  for (const char* text : {"{} x", "{}{}", "1 2", "", " ", "[1,"}) {
    auto document = parse_json_document(text);
    ASSERT_FALSE(document) << text;
    EXPECT_NE(document.error().find("parse error"), std::string::npos)
        << text << " gave: " << document.error();
  }
}

} // namespace
} // namespace quorvane::runtime
