// Reading the messages a page posts: a call, or an error to answer it with where its id is
// known.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "shell/page_message.hpp"

namespace quorvane::shell {
namespace {

// A call reads into its numeric id, its command name and its args object.
TEST(PageMessage, ACallIsItsIdCommandAndArguments) {
  auto call = read_page_message(R"({"id":7,"cmd":"probe_video","args":{"path":"/v/a.mp4"}})");
  ASSERT_TRUE(call) << call.error().error;
  EXPECT_EQ(call->id, 7u);
  EXPECT_EQ(call->command, "probe_video");
  EXPECT_EQ(call->args, Json({{"path", "/v/a.mp4"}}));

  // Member order does not matter, and missing args become an empty object.
  auto bare = read_page_message(R"({"cmd":"get_app_version","id":8})");
  ASSERT_TRUE(bare) << bare.error().error;
  EXPECT_EQ(bare->id, 8u);
  EXPECT_EQ(bare->args, Json::object());
}

TEST(PageMessage, AMessageThatIsNoCallIsAnsweredWhereItsIdIsKnown) {
  // 200,000 brackets each way, more than the parser's nesting limit.
  const std::string deep = std::string(200'000, '[') + std::string(200'000, ']');
  struct Case {
    std::string text;
    std::optional<std::uint64_t> id;
    std::string error_start;
  };
  // The id comes back only when the text opens as the bridge writes it, with a first "id" member
  // that is an integer between 0 and 2^64-1. A negative or too large id, an id after cmd, cut-off
  // or malformed text, and too deep nesting all leave the id unknown. A parsed message whose id is
  // no integer, or that is no object, has no id.
  const Case cases[] = {
      // A lone surrogate as JavaScript escapes it.
      {R"({"id":3,"cmd":"probe_video","args":{"path":"a\ud800b"}})", 3,
       "the call could not be read: [json.exception.parse_error.101]"},
      {R"({"id":4,"cmd":"x","args":{"v":)" + deep + "}}", 4,
       "the call could not be read: the JSON text nests deeper than"},
      {R"({"id":5})", 5, "the call names no command"},
      {R"({"id":6,"cmd":12})", 6, "the call names no command"},
      // Whatever the bridge could not have written has no id to answer.
      {R"({"id":-1,"cmd":"x","args":{"v":"\ud800"}})", std::nullopt, "the call could not"},
      {R"({"id":18446744073709551616,"cmd":"x","args":"\ud800"})", std::nullopt,
       "the call could not"},
      {R"({"cmd":"x","id":9,"args":"\ud800"})", std::nullopt, "the call could not"},
      {R"({"id":10)", std::nullopt, "the call could not"},
      {R"({"id":11x,"cmd":"x"})", std::nullopt, "the call could not"},
      {"", std::nullopt, "the call could not"},
      {deep, std::nullopt, "the call could not"},
      {R"({"id":"12","cmd":"x"})", std::nullopt, "the call has no id"},
      {R"({"id":1.5,"cmd":"x"})", std::nullopt, "the call has no id"},
      {R"([1, 2])", std::nullopt, "the call has no id"},
  };
  for (const Case& c : cases) {
    auto message = read_page_message(c.text);
    // Only the first 60 characters are printed, so the failure output for the deep texts stays
    // short.
    ASSERT_FALSE(message) << c.text.substr(0, 60);
    EXPECT_EQ(message.error().id, c.id) << c.text.substr(0, 60);
    // starts_with, because the parser's detail follows the fixed prefix.
    EXPECT_TRUE(message.error().error.starts_with(c.error_start))
        << c.text.substr(0, 60) << " gave: " << message.error().error;
  }
}

} // namespace
} // namespace quorvane::shell
