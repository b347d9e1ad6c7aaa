// The download address for the machine's own architecture, with its own architecture test.
#include <gtest/gtest.h>

#include <cstdlib>

#include "support/headless_app.hpp"
#include "updater/native_download.hpp"
#include "updater_fixture.hpp"

namespace quorvane::updater {
namespace {

using testing::HeadlessApp;
using testing::run_task;
using testing::TestServer;

// The folder flag decides first: when it is true the arm64 key wins whatever the identifier says,
// even an Intel one. Only when it is false does the identifier decide, and then "arm" anywhere in
// it, in any case, counts, so "FARM" and "Some aRm chip" give arm64 while "a r m", an empty string
// or an unset value give x64.
TEST(NativeDownloadKey, FolderThenProcessorIdentifier) {
  struct Case {
    bool folder;
    std::optional<std::string> identifier;
    bool arm;
  };
  // Both key sets run through the same cases, so the choice rests only on the inputs and each
  // expectation is simply that set's arm64 or x64 entry.
  for (const PlatformKeys& keys : {windows_release_keys, linux_release_keys}) {
    for (const Case& c : {
             Case{true, std::nullopt, true},
             Case{true, "Intel64 Family 6 Model 158 Stepping 10, GenuineIntel", true},
             Case{false, "ARMv8 (64-bit) Family 8 Model 1 Revision 201, Qualcomm", true},
             Case{false, "armv8", true}, Case{false, "Some aRm chip", true},
             Case{false, "FARM", true},
             Case{false, "Intel64 Family 6 Model 158 Stepping 10, GenuineIntel", false},
             Case{false, "AMD64 Family 25 Model 33, AuthenticAMD", false},
             Case{false, "a r m", false}, Case{false, "", false}, Case{false, std::nullopt, false},
             Case{false, "ARM\xff", false}, // not valid text: the variable does not count
         }) {
      // The flag and identifier are streamed because the loop gives a failing case no other label.
      EXPECT_EQ(native_download_key(c.folder, c.identifier, keys), c.arm ? keys.arm64 : keys.x64)
          << c.folder << " " << c.identifier.value_or("<unset>");
    }
  }
  // The system folder has no counterpart here.
  EXPECT_FALSE(arm64_system_folder_exists());
}

// Each test gets its own app and loopback server, and TearDown clears PROCESSOR_IDENTIFIER so an
// Arm value set in one test cannot change the architecture seen by the next.
class NativeDownloadUrl : public ::testing::Test {
protected:
  void TearDown() override { ::unsetenv("PROCESSOR_IDENTIFIER"); }
  HeadlessApp app;
  TestServer server;
};

// The manifest offers only linux-x64 and win-arm64, so an Intel identifier gets the x64 path
// joined to the base with one slash.
TEST_F(NativeDownloadUrl, AnswersTheBuildOfTheMachinesKeyWithoutFallBack) {
  testing::serve_manifest(server,
                          R"({"version":"1.3.0","date":"d",)"
                          R"("files":{"linux-x64":"x64/Quorvane.AppImage","win-arm64":"Q.exe"}})");
  ::setenv("PROCESSOR_IDENTIFIER", "Intel64 Family 6", 1);
  auto url = run_task(app.app(), get_native_download_url(testing::release_base_of(server)));
  ASSERT_TRUE(url) << url.error();
  EXPECT_EQ(*url, testing::release_base_of(server) + "/x64/Quorvane.AppImage");

  // Whatever the update check would offer, an Arm machine gets no x64 address here.
  ::setenv("PROCESSOR_IDENTIFIER", "ARMv8 (64-bit) Family 8", 1);
  url = run_task(app.app(), get_native_download_url(testing::release_base_of(server)));
  // The lookup is for linux-arm64 alone: the win-arm64 entry does not count, and the linux-x64
  // entry is not taken in its place.
  ASSERT_FALSE(url);
  EXPECT_EQ(url.error(), "No linux-arm64 build available");

  testing::serve_manifest(server,
                          R"({"version":"1.3.0","date":"d","files":{"linux-arm64":"a/b/c.bin"}})");
  // Once only linux-arm64 is served, the same identifier succeeds and the nested path is appended
  // unchanged.
  url = run_task(app.app(), get_native_download_url(testing::release_base_of(server)));
  ASSERT_TRUE(url) << url.error();
  EXPECT_EQ(*url, testing::release_base_of(server) + "/a/b/c.bin");

  ::unsetenv("PROCESSOR_IDENTIFIER");
  // With the variable unset, and no system folder here, the machine reads as x64, so the Arm-only
  // manifest gives the x64 error.
  url = run_task(app.app(), get_native_download_url(testing::release_base_of(server)));
  ASSERT_FALSE(url);
  EXPECT_EQ(url.error(), "No linux-x64 build available");
}

TEST_F(NativeDownloadUrl, FailsWithTheManifestsTexts) {
  server.set("/quorvane/releases/latest.json", testing::reply("", 404));
  auto url = run_task(app.app(), get_native_download_url(testing::release_base_of(server)));
  ASSERT_FALSE(url);
  EXPECT_EQ(url.error(), "Release manifest request failed: 404 Not Found");

  // A complete object followed by " []" is refused as a whole and is not read up to its first
  // value.
  testing::serve_manifest(server, R"({"version":"1.3.0","date":"d","files":{"linux-x64":"Q"}} [])");
  url = run_task(app.app(), get_native_download_url(testing::release_base_of(server)));
  ASSERT_FALSE(url);
  EXPECT_EQ(url.error(), "Failed to parse release manifest: error decoding response body");

  url = run_task(app.app(), get_native_download_url(testing::closed_release_base()));
  ASSERT_FALSE(url);
  // Only the prefix is fixed, since the rest is the client's own description of the failed
  // connection.
  EXPECT_TRUE(url.error().starts_with("Failed to fetch release manifest: ")) << url.error();
}

} // namespace
} // namespace quorvane::updater
