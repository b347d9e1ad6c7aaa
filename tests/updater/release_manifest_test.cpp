// The release manifest: its reading rules on text, and fetching it from a loopback server.
#include <gtest/gtest.h>

#include "support/headless_app.hpp"
#include "updater/release_manifest.hpp"
#include "updater_fixture.hpp"

namespace quorvane::updater {
namespace {

using testing::HeadlessApp;
using testing::run_task;
using testing::TestServer;

// The release base is the build's dist_url with "/quorvane/releases" appended and no trailing
// slash, and "1.2.1" is the current version that the update check reports.
TEST(ReleaseManifest, ReleaseBaseAndVersionComeFromTheBuild) {
  EXPECT_EQ(release_base(), std::string(config::dist_url) + "/quorvane/releases");
  EXPECT_EQ(app_version, "1.2.1");
}

// Two shapes are read. One is an object whose keys may come in any order. The other is an array
// holding version, date, files and an optional changelog, in that order. Whitespace around either
// shape is allowed, and a missing changelog reads as an empty string.
TEST(ReleaseManifest, AcceptedForms) {
  struct Case {
    const char* text;
    ReleaseManifest expected;
  };
  // The two expectations differ only in the changelog, so each case also shows whether the notes
  // were picked up.
  const ReleaseManifest full{"1.3.0", "2024-05-01", {{"linux-x64", "Q.AppImage"}}, "Notes"};
  const ReleaseManifest no_notes{"1.3.0", "2024-05-01", {{"linux-x64", "Q.AppImage"}}, ""};
  for (const Case& c : {
           Case{R"({"version":"1.3.0","date":"2024-05-01","files":{"linux-x64":"Q.AppImage"},
                   "changelog":"Notes"})",
                full},
           Case{R"({"changelog":"Notes","files":{"linux-x64":"Q.AppImage"},"date":"2024-05-01",
                   "version":"1.3.0"})",
                full},
           // Other keys, of any kind and nesting, and repeated, are ignored.
           Case{R"({"extra":{"version":null,"a":[1,{"b":null}]},"version":"1.3.0","x":null,
                   "date":"2024-05-01","files":{"linux-x64":"Q.AppImage"},"x":2,
                   "changelog":"Notes","n":-1.5e300,"t":true})",
                full},
           Case{R"({"version":"1.3.0","date":"2024-05-01","files":{"linux-x64":"Q.AppImage"}})",
                no_notes},
           Case{R"(["1.3.0","2024-05-01",{"linux-x64":"Q.AppImage"}])", no_notes},
           Case{R"(["1.3.0","2024-05-01",{"linux-x64":"Q.AppImage"},"Notes"])", full},
           Case{" \t\r\n[\"1.3.0\",\"2024-05-01\",{\"linux-x64\":\"Q.AppImage\"}] \n\t\r ",
                no_notes},
           // A key repeated inside `files` keeps its later value.
           Case{R"({"version":"1.3.0","date":"2024-05-01",
                   "files":{"linux-x64":"old.AppImage","linux-x64":"Q.AppImage"}})",
                no_notes},
           Case{R"({"version":"","date":"","files":{},"changelog":""})", {"", "", {}, ""}},
       }) {
    // On failure the error text is streamed together with the input, so the failing case can be
    // found in the loop.
    auto manifest = read_release_manifest(c.text);
    ASSERT_TRUE(manifest) << c.text << ": " << manifest.error();
    EXPECT_EQ(manifest->version, c.expected.version) << c.text;
    EXPECT_EQ(manifest->date, c.expected.date) << c.text;
    EXPECT_EQ(manifest->files, c.expected.files) << c.text;
    EXPECT_EQ(manifest->changelog, c.expected.changelog) << c.text;
  }
}

// The keys in files are not limited to the known platform keys: all three pairs are kept, so the
// map has size 3 and "mac" is still present.
TEST(ReleaseManifest, OtherPlatformsInFilesAreKept) {
  auto manifest = read_release_manifest(
      R"({"version":"1","date":"d","files":{"win-x64":"a.exe","mac":"b.dmg","linux-arm64":"c"}})");
  ASSERT_TRUE(manifest) << manifest.error();
  EXPECT_EQ(manifest->files.size(), 3u);
  EXPECT_EQ(manifest->files.at("mac"), "b.dmg");
}

// Each text here is refused. The cases cover empty or blank input, a top-level null, string or
// number, any text after the value, even a comma or a second object, extra bytes before the
// object, a missing required key, and a repeated top-level key, changelog included. They also
// cover null or non-text where text is required, a non-text value in files even when a later
// duplicate is text, an unclosed object, and invalid bytes inside a string.
TEST(ReleaseManifest, RefusedForms) {
  // The array shape takes exactly three or four elements, and its fourth may not be null, unlike
  // an absent fourth.
  for (const char* text : {
           "",
           " ",
           "null",
           R"("1.3.0")",
           "42",
           R"({"version":"1.3.0","date":"d","files":{}} x)",
           R"({"version":"1.3.0","date":"d","files":{}}{})",
           R"({"version":"1.3.0","date":"d","files":{}},)",
           "\xEF\xBB\xBF{\"version\":\"1.3.0\",\"date\":\"d\",\"files\":{}}",
           R"({"date":"d","files":{}})",
           R"({"version":"1.3.0","files":{}})",
           R"({"version":"1.3.0","date":"d"})",
           R"({"version":"1.3.0","version":"1.4.0","date":"d","files":{}})",
           R"({"version":"1.3.0","date":"d","files":{},"files":{}})",
           R"({"version":"1.3.0","date":"d","files":{},"changelog":"a","changelog":"b"})",
           R"({"version":null,"date":"d","files":{}})",
           R"({"version":"1.3.0","date":null,"files":{}})",
           R"({"version":"1.3.0","date":"d","files":null})",
           R"({"version":"1.3.0","date":"d","files":{},"changelog":null})",
           // The later value of a repeated key in files wins, but the earlier must be text too.
           R"({"version":"1","date":"d","files":{"linux-x64":7,"linux-x64":"a"}})",
           R"({"version":1.3,"date":"d","files":{}})",
           R"({"version":"1.3.0","date":"d","files":{"linux-x64":null}})",
           R"({"version":"1.3.0","date":"d","files":{"linux-x64":7}})",
           R"({"version":"1.3.0","date":"d","files":{"linux-x64":{"a":"b"}}})",
           R"({"version":"1.3.0","date":"d","files":{"linux-x64":["a"]}})",
           R"({"version":"1.3.0","date":"d","files":["a"]})",
           R"({"version":"1.3.0","date":"d","files":"a"})",
           R"({"version":["1.3.0"],"date":"d","files":{}})",
           R"([])",
           R"(["1.3.0","d"])",
           R"(["1.3.0","d",{},"notes","more"])",
           R"(["1.3.0","d",{},null])",
           R"(["1.3.0","d",null])",
           R"(["1.3.0","d",[]])",
           R"([null,"d",{}])",
           R"({"version":"1.3.0","date":"d","files":{})",
           "{\"version\":\"1.3.\xff\",\"date\":\"d\",\"files\":{}}",
       })
    EXPECT_FALSE(read_release_manifest(text)) << text;
}

// The fetch asks for latest.json directly under the base it is given, so a base ending in
// /quorvane/releases produces the path checked below.
TEST(FetchReleaseManifest, ReadsTheManifestUnderTheReleaseBase) {
  HeadlessApp app;
  TestServer server;
  testing::serve_manifest(server, R"({"version":"1.3.0","date":"2024-05-01",
                            "files":{"linux-x64":"sub/Q.AppImage"},"changelog":"Notes"})");
  auto manifest = run_task(app.app(), fetch_release_manifest(testing::release_base_of(server)));
  ASSERT_TRUE(manifest) << manifest.error();
  EXPECT_EQ(manifest->version, "1.3.0");
  EXPECT_EQ(manifest->files.at("linux-x64"), "sub/Q.AppImage");
  // Exactly one request is made: the fetch sends no retry and no second request.
  ASSERT_EQ(server.requests().size(), 1u);
  EXPECT_EQ(server.requests()[0].path, "/quorvane/releases/latest.json");

  // Nothing is kept between calls.
  testing::serve_manifest(server, R"({"version":"1.4.0","date":"d","files":{}})");
  // The second call fetches again, so the request count reaches two and the new version appears;
  // no earlier result is reused.
  manifest = run_task(app.app(), fetch_release_manifest(testing::release_base_of(server)));
  ASSERT_TRUE(manifest) << manifest.error();
  EXPECT_EQ(manifest->version, "1.4.0");
  EXPECT_EQ(server.requests().size(), 2u);
}

// Two prefixes are used. A non-success status gives "Release manifest request failed: " followed
// by the code and its reason, and an unknown code such as 599 reads "<unknown status code>". Every
// body the reader refuses gives the fixed decode text. The 404 and 503 replies carry a valid
// manifest, which shows that the status is checked before the body is used.
TEST(FetchReleaseManifest, ErrorTexts) {
  HeadlessApp app;
  TestServer server;
  const std::string manifest = R"({"version":"1.3.0","date":"d","files":{}})";
  struct Case {
    TestServer::Reply reply;
    std::string error;
  };
  for (const Case& c : {
           Case{testing::reply(manifest, 404), "Release manifest request failed: 404 Not Found"},
           Case{testing::reply(manifest, 503),
                "Release manifest request failed: 503 Service Unavailable"},
           Case{testing::reply(manifest, 599),
                "Release manifest request failed: 599 <unknown status code>"},
           Case{testing::reply(manifest + " trailing"),
                "Failed to parse release manifest: error decoding response body"},
           Case{testing::reply(""),
                "Failed to parse release manifest: error decoding response body"},
           Case{testing::reply(R"({"version":"1.3.0","date":"d","files":{},"changelog":null})"),
                "Failed to parse release manifest: error decoding response body"},
       }) {
    // Each case replaces the reply at the same path, so a single server serves the whole loop.
    server.set("/quorvane/releases/latest.json", c.reply);
    auto fetched = run_task(app.app(), fetch_release_manifest(testing::release_base_of(server)));
    ASSERT_FALSE(fetched) << c.error;
    EXPECT_EQ(fetched.error(), c.error);
  }

  // A body that breaks off carries the client's description after the same text.
  server.set("/quorvane/releases/latest.json", testing::broken_off(manifest));
  auto broken = run_task(app.app(), fetch_release_manifest(testing::release_base_of(server)));
  ASSERT_FALSE(broken);
  EXPECT_TRUE(broken.error().starts_with("Failed to parse release manifest: ")) << broken.error();
  // Comparing lengths proves that a description follows the prefix without fixing the client's
  // wording.
  EXPECT_GT(broken.error().size(), std::string("Failed to parse release manifest: ").size());

  // A base with nothing listening fails before any reply, under the fetch prefix rather than the
  // parse prefix.
  auto down = run_task(app.app(), fetch_release_manifest(testing::closed_release_base()));
  ASSERT_FALSE(down);
  EXPECT_TRUE(down.error().starts_with("Failed to fetch release manifest: ")) << down.error();
  EXPECT_GT(down.error().size(), std::string("Failed to fetch release manifest: ").size());
}

// With no declared length the body is read until the connection ends, and the 50,000 characters of
// notes arriving intact show that every piece is joined.
TEST(FetchReleaseManifest, ABodyWithoutALengthIsRead) {
  HeadlessApp app;
  TestServer server;
  // Long enough to arrive in several pieces.
  const std::string notes(50000, 'n');
  const std::string text =
      R"({"version":"1.3.0","date":"d","files":{},"changelog":")" + notes + "\"}";
  server.set("/quorvane/releases/latest.json", testing::without_length(text));
  auto manifest = run_task(app.app(), fetch_release_manifest(testing::release_base_of(server)));
  ASSERT_TRUE(manifest) << manifest.error();
  EXPECT_EQ(manifest->changelog, notes);
}

// Manifests made to exhaust memory or time are refused, each with the usual texts.
TEST(FetchReleaseManifest, BoundlessManifestsAreRefused) {
  HeadlessApp app;
  TestServer server;
  const std::string valid = R"({"version":"1.3.0","date":"d","files":{}})";
  // Every level repeats its key: 40,000 levels in about half a mebibyte.
  std::string nested;
  // Each level is the 11 characters {"k":0,"k": and so repeats the key k; 40,000 levels, the
  // innermost 0 and 40,000 closing braces make 480,001 characters.
  for (int i = 0; i < 40000; ++i)
    nested += R"({"k":0,"k":)";
  nested += "0" + std::string(40000, '}');
  // Staying below 1 << 20, which is 1,048,576, means this case is refused by the reader and not by
  // the size limit.
  ASSERT_LT(nested.size(), 1u << 20);
  // The valid manifest is followed by 2u << 20, or 2,097,152, spaces, twice the limit. One reply
  // declares its length and the other does not, and both get the same refusal, so the limit holds
  // either way.
  TestServer::Reply large = testing::reply(valid + std::string(2u << 20, ' '));
  TestServer::Reply endless = testing::without_length(valid + std::string(2u << 20, ' '));
  struct Case {
    const char* name;
    TestServer::Reply reply;
    std::string error;
  };
  // A gzip body fails at the fetch stage, under the sending-request text, whereas an oversized
  // body fails at the parse stage with the size in its message.
  const Case cases[] = {
      {"encoded", testing::gzip_encoded(valid),
       "Failed to fetch release manifest: error sending request: refused a body sent with the "
       "content encoding gzip"},
      {"declared above the limit", large,
       "Failed to parse release manifest: error decoding response body: the body is larger than "
       "1 MiB"},
      {"unannounced above the limit", endless,
       "Failed to parse release manifest: error decoding response body: the body is larger than "
       "1 MiB"},
      {"nested repeated keys", testing::reply(nested),
       "Failed to parse release manifest: error decoding response body"},
  };
  for (const Case& c : cases) {
    // The reply is replaced for each case, and the case's name labels any failure.
    server.set("/quorvane/releases/latest.json", c.reply);
    auto fetched = run_task(app.app(), fetch_release_manifest(testing::release_base_of(server)));
    ASSERT_FALSE(fetched) << c.name;
    EXPECT_EQ(fetched.error(), c.error) << c.name;
  }
}

} // namespace
} // namespace quorvane::updater
