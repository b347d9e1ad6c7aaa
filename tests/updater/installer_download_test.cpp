// Installer download: the address check, streamed download with progress events, the file
// name rule, every error text, and the hand-over to the system's opener.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <optional>

#include "shell/services/system_opener.hpp"
#include "support/faulty_disks.hpp"
#include "support/headless_app.hpp"
#include "support/raw_server.hpp"
#include "updater/installer_download.hpp"
#include "updater/release_manifest.hpp"
#include "updater/update_address.hpp"
#include "updater_fixture.hpp"

namespace quorvane::updater {
namespace {

namespace fs = std::filesystem;
using testing::HeadlessApp;
using testing::Json;
using testing::read_file;
using testing::run_task;
using testing::StandInOpener;
using testing::TestServer;

// Each accepted address lies below base + "/"; in each rejected one the part after the base would
// leave the folder, or the scheme, host or port differs.
TEST(UpdateAddress, OnlyPathsInsideTheReleaseFolder) {
  const std::string base = "http://127.0.0.1:8080/quorvane/releases";
  // Names made only of dots are accepted unless a segment is exactly "." or "..", and a query or
  // fragment is never read as part of the path.
  for (const std::string& url : {
           base + "/Q.exe",
           base + "/sub/Q.exe",
           base + "/Q..exe",
           base + "/...",
           base + "/",
           base + "/sub/",
           base + "/Q.exe?channel=beta",
           base + "/Q.exe?next=/../x#/../y", // a query or fragment is no path
           base + "/Q%20Setup.exe",
       })
    EXPECT_TRUE(check_update_address(url, base)) << url;

  // Percent-encoded dots, slashes and backslashes, literal backslashes and an embedded NUL are all
  // refused.
  for (const std::string& url : {
           // The empty string and the bare base, with no slash after it, are outside too.
           std::string(),
           base,
           base + "x.exe",
           base + "?/Q.exe",
           std::string("http://127.0.0.1:8080/elsewhere/Q.exe"),
           std::string("http://127.0.0.1:8081/quorvane/releases/Q.exe"),
           std::string("https://127.0.0.1:8080/quorvane/releases/Q.exe"),
           std::string("http://evil.example/quorvane/releases/Q.exe"),
           base + "/../Q.exe",
           base + "/sub/../../Q.exe",
           base + "/./Q.exe",
           base + "/..",
           base + "/.",
           base + "/../Q.exe?x=1",
           base + "/%2e%2e/Q.exe",
           base + "/%2E%2E/Q.exe",
           base + "/.%2e/Q.exe",
           base + "/%2e/Q.exe",
           base + "/sub%2fQ.exe",
           base + "/sub%2F..%2FQ.exe",
           base + "/..%5cQ.exe",
           base + "/sub%5Cx",
           base + "/sub\\..\\Q.exe",
           base + std::string("/Q.exe\0/../x", 12),
       }) {
    auto checked = check_update_address(url, base);
    ASSERT_FALSE(checked) << url;
    // The error repeats the address exactly as given.
    EXPECT_EQ(checked.error(), "Update address is outside the release folder: " + url);
  }
}

// https is accepted for any host, plain http only for loopback: any 127.x.y.z, localhost or [::1],
// with or without a port.
TEST(UpdateAddress, PlainHttpOnlyForLoopback) {
  for (const char* base : {
           "https://dist.example.com/quorvane/releases",
           "https://dist.example.com:8443/quorvane/releases",
           "http://127.0.0.1/quorvane/releases",
           "http://127.0.0.1:27800/quorvane/releases",
           "http://127.1.2.3:1/quorvane/releases",
           "http://localhost:8080/quorvane/releases",
           "http://localhost/quorvane/releases",
           "http://[::1]:8080/quorvane/releases",
           "http://[::1]/quorvane/releases",
       }) {
    EXPECT_TRUE(is_trusted_release_base(base)) << base;
    EXPECT_TRUE(check_update_address(std::string(base) + "/Q.exe", base)) << base;
  }
  // Look-alike hosts, out-of-range or short addresses, an empty port, a port with letters and
  // other schemes are all refused.
  for (const char* base : {
           "http://dist.example.com/quorvane/releases",
           "http://127.0.0.1.evil.example/quorvane/releases",
           "http://127.0.0.1@evil.example/quorvane/releases",
           "http://localhost.evil.example/quorvane/releases",
           "http://128.0.0.1/quorvane/releases",
           "http://127.0.0.256/quorvane/releases",
           "http://127.0.0/quorvane/releases",
           "http://127.0.0.1.1/quorvane/releases",
           "http://[::2]/quorvane/releases",
           "http://localhost:/quorvane/releases",
           "http://localhost:80a/quorvane/releases",
           "ftp://127.0.0.1/quorvane/releases",
           "https://",
           "",
       }) {
    EXPECT_FALSE(is_trusted_release_base(base)) << base;
    auto checked = check_update_address(std::string(base) + "/Q.exe", base);
    ASSERT_FALSE(checked) << base;
    // For an untrusted base, this error takes precedence over the folder check and names the base,
    // not the address.
    EXPECT_EQ(checked.error(), std::string("Release server is not reached over https: ") + base);
  }
}

// The last path segment is kept, query and fragment included; the name falls back to
// "Quorvane-update" for an empty segment, "." or "..", or any backslash or colon in the segment.
TEST(InstallerFileName, LastSegmentOrFallBack) {
  const std::string base = "https://dist.example.com/quorvane/releases/";
  struct Case {
    std::string url;
    const char* name;
  };
  for (const Case& c : {
           Case{base + "Quorvane-1.3.0.AppImage", "Quorvane-1.3.0.AppImage"},
           Case{base + "sub/Setup.exe", "Setup.exe"},
           Case{base + "Setup.exe?channel=beta", "Setup.exe?channel=beta"},
           Case{base + "Setup.exe#top", "Setup.exe#top"},
           Case{base + "Q%20Setup.exe", "Q%20Setup.exe"},
           Case{base + "...", "..."},
           Case{base, "Quorvane-update"},
           Case{base + ".", "Quorvane-update"},
           Case{base + "..", "Quorvane-update"},
           Case{base + "a\\b.exe", "Quorvane-update"},
           Case{base + "c:b.exe", "Quorvane-update"},
           Case{base + "Setup.exe?at=10:00", "Quorvane-update"},
       })
    EXPECT_EQ(installer_file_name(c.url), c.name) << c.url;
}

// Bytes that do not repeat in short cycles.
std::string installer_bytes(std::size_t size) {
  // A linear congruential sequence from a fixed seed, so every run and every call of the same size
  // produces the same bytes.
  std::string bytes(size, '\0');
  std::uint32_t state = 12345;
  for (char& byte : bytes) {
    state = state * 1664525u + 1013904223u;
    // The top 8 bits of the state are taken.
    byte = static_cast<char>(state >> 24);
  }
  return bytes;
}

class DownloadUpdate : public ::testing::Test {
protected:
  // The destructor body runs before the members are destroyed, so the server is still alive here.
  ~DownloadUpdate() override { testing::await_first_answer(server); }

  Result<std::string> download(const std::string& url) {
    // The release base is the test server's own, not the build's.
    return run_task(app.app(), download_update(app.app(), url, testing::release_base_of(server)));
  }
  std::string at(const std::string& name) const {
    return testing::release_base_of(server) + "/" + name;
  }
  fs::path updates() const { return app.user_temp_dir() / "quorvane-updates"; }
  /// Waits until the page has heard of `bytes` downloaded: events reach it through the loop,
  /// after the download has answered.
  void wait_for_progress(std::uint64_t bytes) {
    EXPECT_TRUE(app.shell().wait_for_event(
        [bytes](const auto& e) {
          return e.name == "download-update-progress" &&
                 e.payload["downloadedBytes"].template get<std::uint64_t>() >= bytes;
        },
        std::chrono::seconds(60)))
        << "waited a minute for the page to hear of " << bytes << " bytes";
  }
  /// `reply` with each piece held until the client has reported the bytes before it, so that
  /// the pieces reach it apart however busy the machine is.
  TestServer::Reply paced(TestServer::Reply reply) {
    // The fixed pause is dropped: pacing comes only from the hook.
    reply.piece_pause = {};
    // The hook runs on the server thread before each piece after the first: with 100000-byte
    // pieces, the second piece waits until the page has heard of 100000 bytes.
    reply.before_piece = [this](std::size_t sent) { wait_for_progress(sent); };
    return reply;
  }
  std::vector<shell::HeadlessBackend::Event> progress() {
    std::vector<shell::HeadlessBackend::Event> events;
    for (auto& event : app.shell().events())
      if (event.name == "download-update-progress")
        events.push_back(event);
    return events;
  }

  HeadlessApp app;
  TestServer server;
  StandInOpener opener{app.work_dir() / "bin"};
};

// 300000 bytes in three paced 100000-byte pieces, so each piece produces at least one event of its
// own.
TEST_F(DownloadUpdate, StreamsWithProgressAndOpensTheInstaller) {
  const std::string body = installer_bytes(300000);
  TestServer::Reply pieces = testing::reply(body);
  pieces.piece_size = 100000;
  server.set("/quorvane/releases/Quorvane-1.3.0.AppImage", paced(pieces));
  auto path = download(at("Quorvane-1.3.0.AppImage"));
  ASSERT_TRUE(path) << path.error();
  const fs::path installer = updates() / "Quorvane-1.3.0.AppImage";
  EXPECT_EQ(*path, installer.string());
  EXPECT_EQ(read_file(installer), body);

  wait_for_progress(body.size());
  const auto events = progress();
  ASSERT_GE(events.size(), 3u) << "each piece is told of";
  // The order of the payload's keys is checked against the text the page receives.
  EXPECT_EQ(testing::key_order(events[0].text),
            (std::vector<std::string>{"percent", "downloadedBytes", "totalBytes"}));
  std::uint64_t previous = 0;
  for (const auto& event : events) {
    const auto downloaded = event.payload["downloadedBytes"].get<std::uint64_t>();
    // downloadedBytes rises strictly from one event to the next.
    EXPECT_GT(downloaded, previous);
    previous = downloaded;
    EXPECT_EQ(event.payload["totalBytes"], body.size());
    // At 100000 of 300000 bytes, the percent is 100000 / 300000 * 100, about 33.33.
    EXPECT_DOUBLE_EQ(event.payload["percent"].get<double>(),
                     static_cast<double>(downloaded) / static_cast<double>(body.size()) * 100.0);
  }
  EXPECT_EQ(previous, body.size());
  EXPECT_EQ(events.back().payload["percent"], 100.0);

  EXPECT_EQ(opener.runs(), std::vector<std::string>{"[" + installer.string() + "]"});
}

// Chunked, with no length: 100000 bytes in 20000-byte pieces, five paced pieces and so at least
// five events.
TEST_F(DownloadUpdate, WithoutALengthPercentAndTotalStayZero) {
  const std::string body = installer_bytes(100000);
  TestServer::Reply chunked = testing::reply(body);
  chunked.chunked = true;
  chunked.piece_size = 20000;
  server.set("/quorvane/releases/Q.bin", paced(chunked));
  auto path = download(at("Q.bin"));
  ASSERT_TRUE(path) << path.error();
  EXPECT_EQ(read_file(*path), body);
  wait_for_progress(body.size());
  const auto events = progress();
  ASSERT_GE(events.size(), 5u) << "each piece is told of";
  std::uint64_t previous = 0;
  for (const auto& event : events) {
    // The first 14 characters are exactly {"percent":0.0, so the zero is checked as the page
    // receives it, written as a floating-point value.
    EXPECT_EQ(event.text.substr(0, 14), R"({"percent":0.0)") << event.text;
    EXPECT_EQ(event.payload["totalBytes"], 0);
    EXPECT_GT(event.payload["downloadedBytes"].get<std::uint64_t>(), previous);
    previous = event.payload["downloadedBytes"].get<std::uint64_t>();
  }
  EXPECT_EQ(previous, body.size());
}

// What a hostile or broken release server can answer instead of the installer: none of it is
// saved under the installer's name and opened.
TEST_F(DownloadUpdate, OnlyAWholeInstallerFromTheReleaseServerIsOpened) {
  // A second server on another port, standing in for a host the redirect should not reach.
  TestServer other;
  other.set("/evil.sh", testing::reply("#!/bin/sh\necho owned\n"));
  const std::string body = installer_bytes(300000);
  const auto redirect = [](std::string to) {
    TestServer::Reply hop = testing::reply("", 302);
    hop.headers = {{"Location", std::move(to)}};
    return hop;
  };
  // Half of the body, ended only by closing the connection, so nothing on the wire tells it apart
  // from a whole body.
  TestServer::Reply cut = testing::reply(body.substr(0, 150000));
  cut.unframed = true;
  struct Case {
    const char* name;
    TestServer::Reply reply;
    std::string error;
  };
  const Case cases[] = {
      {"a redirect to another port", redirect(other.url() + "/evil.sh"),
       "Download failed: error sending request: refused the redirect to " + other.url() +
           "/evil.sh"},
      {"a redirect to ftp", redirect("ftp://127.0.0.1/evil.sh"),
       "Download failed: error sending request: refused the redirect to ftp://127.0.0.1/evil.sh"},
      {"a body cut without a length", cut,
       "Download stream error: error decoding response body: the connection closed without the "
       "body's end being marked"},
      {"an encoded body", testing::gzip_encoded(body),
       "Download failed: error sending request: refused a body sent with the content encoding "
       "gzip"},
  };
  // Each case replaces the reply at the same path.
  for (const Case& c : cases) {
    server.set("/quorvane/releases/Q.bin", c.reply);
    auto answer = download(at("Q.bin"));
    ASSERT_FALSE(answer) << c.name;
    EXPECT_EQ(answer.error(), c.error) << c.name;
  }
  // No redirect was followed: the other server never saw a request.
  EXPECT_EQ(other.count("/evil.sh"), 0u);
  EXPECT_EQ(opener.runs(0), std::vector<std::string>{});
  // Called here because `other` is a local, destroyed before the fixture's destructor runs.
  testing::await_first_answer(other);
}

// The test server sends an empty body with Content-Length: 0.
TEST_F(DownloadUpdate, EmptyBodyGivesAnEmptyFileAndNoEvent) {
  server.set("/quorvane/releases/Empty.bin", testing::reply(""));
  auto path = download(at("Empty.bin"));
  ASSERT_TRUE(path) << path.error();
  EXPECT_TRUE(progress().empty());
  EXPECT_TRUE(fs::is_regular_file(*path));
  EXPECT_EQ(fs::file_size(*path), 0u);
  EXPECT_EQ(opener.runs(), std::vector<std::string>{"[" + *path + "]"});
}

// A download that does not end whole leaves nothing: no partial file, and an installer of
// that name downloaded whole before stays as it was. Only whole installers reach the opener.
TEST_F(DownloadUpdate, AFailedDownloadLeavesNothingBehind) {
  // A whole download made first, which every failing case below must leave untouched.
  const std::string earlier = installer_bytes(5000);
  server.set("/quorvane/releases/Q.bin", testing::reply(earlier));
  ASSERT_TRUE(download(at("Q.bin")));

  testing::ShortStallLimit limit;
  // 1u << 20 is 1048576 bytes, the "1 MiB" in the endless case's error.
  installer_cap(app.app())->set(1u << 20);
  // 16384 bytes is 0x4000, the chunk size written in the raw chunked reply below.
  const std::string piece = installer_bytes(16384);
  TestServer::Reply endless = testing::reply(piece);
  endless.chunked = true;
  endless.endless = true;
  struct Case {
    const char* name;
    std::function<std::string()> serve; ///< answers the release base to download from
    std::string error;                  ///< the failure's beginning
  };
  // Each raw case builds a new RawServer here; the lambdas capture it by reference, so each
  // emplace replaces the last.
  std::optional<testing::RawServer> raw;
  const auto raw_reply = [&](std::string bytes, bool hold) {
    return [&raw, bytes, hold] {
      raw.emplace(bytes, hold);
      return raw->url() + "/quorvane/releases";
    };
  };
  const auto served = [&](TestServer::Reply reply) {
    return [this, reply] {
      server.set("/quorvane/releases/Q.bin", reply);
      return testing::release_base_of(server);
    };
  };
  const Case cases[] = {
      {"cut short of its length", served(testing::broken_off(installer_bytes(50000))),
       "Download stream error: "},
      {"chunked without its last chunk",
       raw_reply("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n4000\r\n" + piece + "\r\n",
                 false),
       "Download stream error: "},
      {"stalled",
       raw_reply("HTTP/1.1 200 OK\r\nContent-Length: 300000\r\n\r\n" + installer_bytes(100000),
                 true),
       "Download stream error: error decoding response body: the server sent nothing for 1.5 "
       "seconds"},
      {"endless and chunked", served(endless),
       "Download failed: the server sent more than the limit of 1 MiB"},
  };
  // Each case serves from its own base, so the download runs with that base in place of the
  // fixture's.
  for (const Case& c : cases) {
    const std::string base = c.serve();
    auto answer = run_task(app.app(), download_update(app.app(), base + "/Q.bin", base));
    ASSERT_FALSE(answer) << c.name;
    EXPECT_TRUE(answer.error().starts_with(c.error)) << c.name << ": " << answer.error();
    // The folder still holds only the earlier file, with its earlier bytes.
    EXPECT_EQ(testing::names_in(updates()), std::vector<std::string>{"Q.bin"}) << c.name;
    EXPECT_EQ(read_file(updates() / "Q.bin"), earlier) << c.name;
  }
  // Only the first, whole download reached the opener.
  EXPECT_EQ(opener.runs().size(), 1u);
}

// A declared length is weighed before the file is made: above the cap, or above the room on
// the disk, nothing is written at all.
TEST_F(DownloadUpdate, ALengthTooLargeIsRefusedBeforeAnythingIsWritten) {
  // 500 << 30 is 536870912000 bytes, reported as 512000 MiB; the body itself is just 1000 bytes.
  TestServer::Reply huge = testing::reply(installer_bytes(1000));
  huge.declared_length = std::uint64_t{500} << 30;
  server.set("/quorvane/releases/Huge.bin", huge);
  auto refused = download(at("Huge.bin"));
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(),
            "Download failed: the server announces 512000 MiB, more than the limit of 2048 MiB");
  EXPECT_TRUE(fs::is_empty(updates()));
  EXPECT_TRUE(progress().empty());

  // A small filesystem of 2 MiB mounted at the updates folder; where it cannot be mounted, the
  // rest of the test is skipped.
  testing::ScratchDisk disk(updates(), 2u << 20);
  if (!disk.mounted())
    GTEST_SKIP() << disk.reason();
  // 3 MiB, more than the disk holds, declared through an exact length.
  const std::string body = installer_bytes(3u << 20);
  server.set("/quorvane/releases/Q.bin", testing::reply(body));
  auto no_room = download(at("Q.bin"));
  ASSERT_FALSE(no_room);
  EXPECT_TRUE(no_room.error().starts_with(
      "Not enough disk space to download the update: it needs 3 MiB and "))
      << no_room.error();
  EXPECT_TRUE(fs::is_empty(updates()));

  // Without a length the disk fills up first; what was written goes.
  TestServer::Reply unsized = testing::reply(body);
  // Chunked, so no length is known in advance and writing goes on until the disk is full.
  unsized.chunked = true;
  unsized.piece_size = 256 * 1024;
  server.set("/quorvane/releases/Q.bin", unsized);
  auto full = download(at("Q.bin"));
  ASSERT_FALSE(full);
  EXPECT_TRUE(full.error().ends_with(": No space left on device")) << full.error();
  EXPECT_TRUE(fs::is_empty(updates()));
  EXPECT_TRUE(opener.runs(0).empty());
}

TEST_F(DownloadUpdate, ErrorStatusCreatesNothing) {
  // Missing.bin is never set, so the test server answers it with 404.
  server.set("/quorvane/releases/Gone.bin", testing::reply("gone", 410));
  for (const auto& [name, error] : {
           std::pair{"Missing.bin", "Download failed: HTTP 404 Not Found"},
           std::pair{"Gone.bin", "Download failed: HTTP 410 Gone"},
       }) {
    auto answer = download(at(name));
    ASSERT_FALSE(answer) << name;
    EXPECT_EQ(answer.error(), error);
  }
  // An error status leaves not even the updates folder.
  EXPECT_FALSE(fs::exists(updates()));
  EXPECT_TRUE(progress().empty());
}

TEST_F(DownloadUpdate, AddressesOutsideTheReleaseFolderAreRefusedBeforeAnyRequest) {
  server.set("/quorvane/releases/Q.bin", testing::reply("x"));
  server.set("/elsewhere/Q.bin", testing::reply("x"));
  // Each address is refused before any request is sent, including the one with no slash after the
  // base.
  for (const std::string& url : {
           server.url() + "/elsewhere/Q.bin",
           testing::release_base_of(server) + "Q.bin",
           testing::release_base_of(server) + "/../../elsewhere/Q.bin",
           testing::release_base_of(server) + "/sub/../Q.bin",
           testing::release_base_of(server) + "/%2e%2e/%2e%2e/elsewhere/Q.bin",
           testing::release_base_of(server) + "/..%2F..%2Felsewhere%2FQ.bin",
       }) {
    auto answer = download(url);
    ASSERT_FALSE(answer) << url;
    EXPECT_EQ(answer.error(), "Update address is outside the release folder: " + url);
  }
  // The command checks against the build's release base.
  auto command =
      app.call("download_update", Json{{"url", testing::release_base_of(server) + "/Q.bin"}});
  // The command uses the build's base, so the refusal is checked only when that base differs from
  // the test server's.
  if (testing::release_base_of(server) != release_base()) {
    ASSERT_FALSE(command.ok);
    EXPECT_EQ(command.value, "Update address is outside the release folder: " +
                                 testing::release_base_of(server) + "/Q.bin");
  }
  // No request of any kind reached the server.
  EXPECT_TRUE(server.requests().empty());
  EXPECT_FALSE(fs::exists(updates()));
  EXPECT_TRUE(opener.runs(0).empty());
}

TEST_F(DownloadUpdate, CommandNeedsItsUrlArgument) {
  auto answer = app.call("download_update", Json::object());
  ASSERT_FALSE(answer.ok);
  const std::string text = answer.value.get<std::string>();
  EXPECT_NE(text.find("`url`"), std::string::npos) << text;
  EXPECT_NE(text.find("download_update"), std::string::npos) << text;
}

TEST_F(DownloadUpdate, ServerDown) {
  // A base whose server does not answer; the failure is about the connection, not an HTTP status.
  const std::string base = testing::closed_release_base();
  auto answer = run_task(app.app(), download_update(app.app(), base + "/Q.bin", base));
  ASSERT_FALSE(answer);
  EXPECT_TRUE(answer.error().starts_with("Download failed: ")) << answer.error();
  EXPECT_FALSE(answer.error().starts_with("Download failed: HTTP ")) << answer.error();
  EXPECT_FALSE(fs::exists(updates()));
}

TEST_F(DownloadUpdate, FileNamesFromTheAddress) {
  // A path ending in "/" has an empty last segment, so the file gets the fallback name.
  server.set("/quorvane/releases/sub/", testing::reply("fallback"));
  server.set("/quorvane/releases/Q.bin", testing::reply("query"));
  auto fallback = download(at("sub/"));
  ASSERT_TRUE(fallback) << fallback.error();
  EXPECT_EQ(*fallback, (updates() / "Quorvane-update").string());
  EXPECT_EQ(read_file(*fallback), "fallback");

  // POSIX file names may hold a "?": the query stays part of the name.
  auto query = download(at("Q.bin?channel=beta"));
  ASSERT_TRUE(query) << query.error();
  EXPECT_EQ(*query, (updates() / "Q.bin?channel=beta").string());
  EXPECT_EQ(read_file(*query), "query");
  // The server matches paths without the query, so the request is counted under the plain path.
  EXPECT_EQ(server.count("/quorvane/releases/Q.bin"), 1u);
}

TEST_F(DownloadUpdate, ASecondDownloadOverwritesTheFirst) {
  server.set("/quorvane/releases/Q.bin", testing::reply(installer_bytes(40000)));
  ASSERT_TRUE(download(at("Q.bin")));
  server.set("/quorvane/releases/Q.bin", testing::reply("short"));
  auto second = download(at("Q.bin"));
  ASSERT_TRUE(second) << second.error();
  EXPECT_EQ(read_file(*second), "short");
  EXPECT_EQ(opener.runs(2).size(), 2u);
}

TEST_F(DownloadUpdate, FolderAndFileErrors) {
  server.set("/quorvane/releases/Q.bin", testing::reply("x"));
  fs::create_directories(app.user_temp_dir());
  // Mode 0700, so the folder belongs to this user alone and the owner check passes, leaving the
  // file as the only problem.
  fs::permissions(app.user_temp_dir(), fs::perms::owner_all);
  testing::write_file(updates(), "a file where the folder belongs");
  auto folder = download(at("Q.bin"));
  ASSERT_FALSE(folder);
  EXPECT_TRUE(folder.error().starts_with("Failed to create temp dir: ")) << folder.error();

  fs::remove(updates());
  // A folder at the installer's name makes the file's creation fail.
  fs::create_directories(updates() / "Q.bin");
  auto file = download(at("Q.bin"));
  ASSERT_FALSE(file);
  EXPECT_EQ(file.error(), "Failed to create file: Is a directory");
}

// What another user of the machine could have left in the shared temporary folder, and a link
// at the installer's own name.
TEST_F(DownloadUpdate, PlantedLinksNeverTakeTheInstaller) {
  const fs::path victim = app.work_dir() / "victim.txt";
  testing::write_file(victim, "the user's words");
  const fs::path shared = app.work_dir() / "tmp" / "quorvane-updates";
  // A shared folder open to all users, holding a link at the installer's name that points to the
  // user's file.
  fs::create_directories(shared);
  fs::permissions(shared, fs::perms::all);
  fs::create_symlink(victim, shared / "Q.bin");
  // Run as root, the folder is given to another owner, so it is not this user's own.
  if (::geteuid() == 0) {
    ASSERT_EQ(::lchown(shared.c_str(), 65534, 65534), 0);
  }

  server.set("/quorvane/releases/Q.bin", testing::reply("installer"));
  auto first = download(at("Q.bin"));
  ASSERT_TRUE(first) << first.error();
  EXPECT_EQ(*first, (updates() / "Q.bin").string());
  EXPECT_EQ(read_file(*first), "installer");
  EXPECT_EQ(read_file(victim), "the user's words");

  fs::remove(updates() / "Q.bin");
  // A link planted inside this user's own updates folder.
  fs::create_symlink(victim, updates() / "Q.bin");
  auto second = download(at("Q.bin"));
  ASSERT_TRUE(second) << second.error();
  // The link is replaced by a regular file, not followed.
  EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(*second)));
  EXPECT_EQ(read_file(*second), "installer");
  EXPECT_EQ(read_file(victim), "the user's words");
  EXPECT_EQ(opener.runs(2).size(), 2u);
}

TEST_F(DownloadUpdate, ATemporaryFolderOthersCanReachIsRefused) {
  fs::create_directories(updates());
  // Mode 0777 on the user's temp folder, which the error message names.
  fs::permissions(app.user_temp_dir(), fs::perms::all);
  server.set("/quorvane/releases/Q.bin", testing::reply("installer"));
  auto refused = download(at("Q.bin"));
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "Failed to create temp dir: " + app.user_temp_dir().string() +
                                 " is not this user's own (other users can reach it, mode "
                                 "0777); remove it, or set TMPDIR to a folder of your own.");
  // The folder created before stays empty.
  EXPECT_TRUE(fs::is_empty(updates()));
  EXPECT_TRUE(opener.runs(0).empty());
}

// The opener is heard: a whole installer it could not start is kept, and the failure says why
// and where the installer is. One that keeps running has started it.
TEST_F(DownloadUpdate, AnInstallerTheOpenerCannotStartIsKeptAndNamed) {
  const std::string body = installer_bytes(20000);
  server.set("/quorvane/releases/Q.bin", testing::reply(body));
  const fs::path installer = updates() / "Q.bin";
  const std::string kept = ". The installer is kept at " + installer.string();
  struct Case {
    const char* name;
    std::optional<std::string> then; ///< the stand-in's behaviour; none: no opener on PATH
    std::chrono::milliseconds wait;
    std::optional<std::string> error;
  };
  using namespace std::chrono_literals;
  // Exit 3 and exit 4 get different reasons; every failing case names where the kept installer is.
  const Case cases[] = {
      {"no program for the type", "exit 3", 60s,
       "Failed to open installer: no program is set up to open it (xdg-open exit status 3)" + kept},
      {"the program failed", "exit 4", 60s,
       "Failed to open installer: the program set up to open it failed (xdg-open exit status 4)" +
           kept},
      {"no opener", std::nullopt, 60s,
       "Failed to open installer: xdg-open was not found on PATH (it comes with the xdg-utils "
       "package)" +
           kept},
      {"an opener that keeps running", StandInOpener::keeps_running, 300ms, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // How long the opener is waited on: the opener that keeps running counts as having started
    // once 300 ms have passed.
    shell::opener_wait(app.app())->set(c.wait);
    StandInOpener stand_in(app.work_dir() / c.name, c.then);
    auto answer = download(at("Q.bin"));
    if (c.error) {
      ASSERT_FALSE(answer);
      EXPECT_EQ(answer.error(), *c.error);
    } else {
      ASSERT_TRUE(answer) << answer.error();
    }
    // The installer is kept whether or not the opener started it.
    EXPECT_EQ(read_file(installer), body);
    if (c.then) {
      EXPECT_EQ(stand_in.runs(), std::vector<std::string>{"[" + installer.string() + "]"});
    }
  }
}

TEST_F(DownloadUpdate, OpenInstallerPassesThePathAsOneArgument) {
  // Spaces and single quotes would split or break the path if it passed through a shell.
  const fs::path path = app.work_dir() / "with space 'and quote'.bin";
  testing::write_file(path, "x");
  ASSERT_TRUE(open_installer(path, std::chrono::seconds(60)));
  EXPECT_EQ(opener.runs(), std::vector<std::string>{"[" + path.string() + "]"});
}

} // namespace
} // namespace quorvane::updater
