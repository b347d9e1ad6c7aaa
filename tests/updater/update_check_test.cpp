// The update check: which installer a machine gets, and the answer that never fails.
#include <gtest/gtest.h>

#include "support/headless_app.hpp"
#include "support/raw_server.hpp"
#include "updater/release_file.hpp"
#include "updater/update_address.hpp"
#include "updater/update_check.hpp"
#include "updater_fixture.hpp"

namespace quorvane::updater {
namespace {

using testing::HeadlessApp;
using testing::run_task;
using testing::TestServer;

// This is the answer for every failure: no update, the build's own version, and every other field
// empty. It is compared as serialized text, so the field order is checked too.
const char* const no_update =
    R"({"updateAvailable":false,"currentVersion":"1.2.1","latestVersion":"","downloadUrl":"",)"
    R"("releaseNotes":"","releaseDate":""})";

// The arm64 entry is taken only when the architecture string is exactly "arm64", and the x64 entry
// is the fallback when it is missing. Any other architecture, "ARM64" included, looks only at x64,
// so an Arm-only manifest yields nothing, and so does a manifest with neither key.
TEST(SelectReleaseFile, ArmTakesItsOwnBuildElseX64) {
  struct Case {
    std::map<std::string, std::string> files;
    const char* arch;
    std::optional<std::string> file;
  };
  for (const PlatformKeys& keys : {linux_release_keys, windows_release_keys}) {
    const std::string x64(keys.x64), arm(keys.arm64);
    for (const Case& c : {
             Case{{{x64, "x.bin"}, {arm, "a.bin"}}, "arm64", "a.bin"},
             Case{{{x64, "x.bin"}}, "arm64", "x.bin"},
             Case{{{x64, "x.bin"}, {arm, "a.bin"}}, "x86_64", "x.bin"},
             Case{{{arm, "a.bin"}}, "x86_64", std::nullopt},
             Case{{{arm, "a.bin"}}, "ARM64", std::nullopt}, // only the exact answer counts
             Case{{{"other", "o.bin"}}, "arm64", std::nullopt},
         }) {
      const ReleaseManifest manifest{"1.3.0", "d", c.files, ""};
      EXPECT_EQ(select_release_file_for(manifest, c.arch, keys), c.file) << x64 << " " << c.arch;
    }
  }
  // The key set used by the forms without a key-set argument is the Linux pair.
  EXPECT_EQ(release_keys.x64, "linux-x64");
  EXPECT_EQ(release_keys.arm64, "linux-arm64");
}

TEST(CheckForUpdates, AnswersTheManifestInKeyOrder) {
  HeadlessApp app;
  TestServer server;
  // This machine's own key, so that the expected address holds on either architecture.
  const ReleaseManifest probe{"", "", {{"linux-x64", "x"}, {"linux-arm64", "a"}}, ""};
  // The probe has both keys with different files, so the file picked shows which key this machine
  // uses, and the served manifest lists only that key.
  const std::string own_key = select_release_file(probe) == "a" ? "linux-arm64" : "linux-x64";
  // The keys are out of order, there is an extra field, and the notes hold escaped quotes.
  // "1.10.0" counts as newer than "1.2.1", so versions are compared by their numeric parts and not
  // as text. The space in the file name is kept unchanged in the address.
  testing::serve_manifest(server, R"({"date":"2024-05-01","extra":[1,2],"version":"1.10.0",)"
                                  R"("files":{")" +
                                      own_key +
                                      R"(":"sub/Quorvane 1.10.0.AppImage",)"
                                      R"("win-x64":"Q.exe"},"changelog":"Faster \"squeeze\""})");
  const UpdateInfo info = run_task(app.app(), check_for_updates(testing::release_base_of(server)));
  EXPECT_EQ(serialize_update_info(info).dump(),
            R"({"updateAvailable":true,"currentVersion":"1.2.1","latestVersion":"1.10.0",)"
            R"("downloadUrl":")" +
                testing::release_base_of(server) +
                R"(/sub/Quorvane 1.10.0.AppImage","releaseNotes":"Faster \"squeeze\"",)"
                R"("releaseDate":"2024-05-01"})");
}

// Availability comes only from the version comparison and the address only from the file lookup.
// The equal version 1.2.1 gives no update but still an address, and the missing notes read as
// empty.
TEST(CheckForUpdates, AddressAndAvailabilityAreIndependent) {
  HeadlessApp app;
  TestServer server;
  // Not newer, yet the address is filled.
  testing::serve_manifest(server, R"(["1.2.1","2024-01-01",{"linux-x64":"Q.AppImage"}])");
  UpdateInfo info = run_task(app.app(), check_for_updates(testing::release_base_of(server)));
  EXPECT_FALSE(info.update_available);
  EXPECT_EQ(info.latest_version, "1.2.1");
  EXPECT_EQ(info.download_url, testing::release_base_of(server) + "/Q.AppImage");
  EXPECT_EQ(info.release_notes, "");

  // Newer, but no installer for this platform.
  testing::serve_manifest(server, R"(["2.0.0","2025-01-01",{"win-x64":"Q.exe"},"Big"])");
  // 2.0.0 is newer but only win-x64 exists, so an update is offered with an empty address while
  // the notes and date are still filled.
  info = run_task(app.app(), check_for_updates(testing::release_base_of(server)));
  EXPECT_TRUE(info.update_available);
  EXPECT_EQ(info.download_url, "");
  EXPECT_EQ(info.release_notes, "Big");
  EXPECT_EQ(info.release_date, "2025-01-01");
}

// A release whose file for this machine the download would refuse is offered without an
// address, as one without a file; the address offered is always one the download takes.
TEST(CheckForUpdates, OffersOnlyAnAddressTheDownloadTakes) {
  HeadlessApp app;
  TestServer server;
  const std::string base = testing::release_base_of(server);
  // Paths with "..", a "./" segment, percent-encoded dots or slashes, or a backslash get no
  // address; a path with a space or a query string is offered unchanged after the base and a
  // slash.
  for (const auto& [file, offered] : std::initializer_list<std::pair<std::string, bool>>{
           {"../../../ffmpeg/latest.json", false},
           {"sub/../../x.sh", false},
           {"./Q.sh", false},
           {"%2e%2e/%2e%2e/ffmpeg/latest.json", false},
           {"sub%2f..%2fx.sh", false},
           {"..\\x.sh", false},
           {"sub/Q 1.3.0.sh", true},
           {"Q.sh?channel=beta", true},
       }) {
    // The same file sits under both keys, so the result does not depend on this machine's
    // architecture.
    const nlohmann::json manifest = {{"version", "1.3.0"},
                                     {"date", "d"},
                                     {"files", {{"linux-x64", file}, {"linux-arm64", file}}}};
    testing::serve_manifest(server, manifest.dump());
    const UpdateInfo info = run_task(app.app(), check_for_updates(base));
    // A refused file still leaves the update available; only the address is emptied.
    EXPECT_TRUE(info.update_available) << file;
    EXPECT_EQ(info.download_url, offered ? base + "/" + file : "") << file;
    if (offered) {
      EXPECT_TRUE(check_update_address(info.download_url, base)) << file;
    }
  }
}

// Each reply is a failure: an error status, trailing text, missing files, a null changelog, a
// short array, or a broken-off body. None of them lets the 9.0.0 they carry reach the answer.
TEST(CheckForUpdates, EveryFailureAnswersNoUpdate) {
  HeadlessApp app;
  TestServer server;
  const std::string good = R"({"version":"9.0.0","date":"d","files":{"linux-x64":"Q"}})";
  for (const TestServer::Reply& reply : {
           testing::reply(good, 404),
           testing::reply(good, 500),
           testing::reply(good + "\n}"),
           testing::reply(R"({"version":"9.0.0","date":"d"})"),
           testing::reply(R"({"version":"9.0.0","date":"d","files":{},"changelog":null})"),
           testing::reply(R"(["9.0.0","d"])"),
           testing::broken_off(good),
       }) {
    server.set("/quorvane/releases/latest.json", reply);
    const UpdateInfo info =
        run_task(app.app(), check_for_updates(testing::release_base_of(server)));
    EXPECT_EQ(serialize_update_info(info).dump(), no_update) << reply.body;
  }
  // A base with nothing listening also ends in the no-update answer.
  const UpdateInfo down = run_task(app.app(), check_for_updates(testing::closed_release_base()));
  EXPECT_EQ(serialize_update_info(down).dump(), no_update);
}

// A server that stops sending ends the check in the failed answer, so the next check can run.
TEST(CheckForUpdates, AStalledServerAnswersNoUpdate) {
  HeadlessApp app;
  testing::ShortStallLimit limit;
  // The first reply sends nothing, and the second sends headers announcing 500 bytes followed by
  // only a few of them.
  for (const std::string& reply :
       {std::string(), std::string("HTTP/1.1 200 OK\r\nContent-Length: 500\r\n\r\n{\"ver")}) {
    testing::RawServer silent(reply, /*hold=*/true);
    const UpdateInfo info =
        run_task(app.app(), check_for_updates(silent.url() + "/quorvane/releases"));
    EXPECT_EQ(serialize_update_info(info).dump(), no_update) << reply;
  }
}

TEST(CheckForUpdates, TheCommandAlwaysAnswersAnUpdateInfo) {
  HeadlessApp app;
  // Whatever the build's server answers (or none), the answer has the record's shape.
  auto answer = app.call("check_for_updates");
  ASSERT_TRUE(answer.ok) << answer.value;
  EXPECT_EQ(answer.value["currentVersion"], "1.2.1");
  // The key order is read from the raw answer text, since the parsed value would not keep it.
  EXPECT_EQ(testing::key_order(answer.text),
            (std::vector<std::string>{"updateAvailable", "currentVersion", "latestVersion",
                                      "downloadUrl", "releaseNotes", "releaseDate"}));
}

} // namespace
} // namespace quorvane::updater
