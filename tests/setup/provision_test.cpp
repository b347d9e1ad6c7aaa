// The provisioning sequence run for real: the headless application, a loopback server that
// the test controls, real ZIP archives and stand-in programs (shell scripts that answer
// "-version"), since these tests are about the sequence rather than the real engine.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <optional>
#include <set>

#include "setup/engine_state.hpp"
#include "setup/setup_flow.hpp"
#include "support/faulty_disks.hpp"
#include "support/fixtures.hpp"
#include "support/headless_app.hpp"
#include "support/run_task.hpp"
#include "support/test_server.hpp"
#include "support/zip_fixture.hpp"

namespace quorvane::setup {
namespace {

namespace fs = std::filesystem;
using testing::Json;
using testing::TestServer;
using testing::ZipMember;
using testing::ZipMethod;
using Reply = TestServer::Reply;
using Files = std::set<std::string>;

// Marker returned by engine_files() when the engine folder does not exist, so "no folder" can be
// told apart from "empty folder" (Files{}).
const Files absent{"<no engine folder>"};

Reply reply(std::string body, std::string content_type = "application/octet-stream") {
  Reply r;
  r.body = std::move(body);
  r.content_type = std::move(content_type);
  return r;
}

// Hashes by writing the bytes to a scratch file and calling file_digest on it; each call
// overwrites the scratch file.
std::string sha256_hex(const std::string& bytes, const fs::path& scratch) {
  testing::write_file(scratch, bytes);
  return testing::file_digest(scratch);
}

// Casting to unsigned char before toupper avoids undefined behaviour for negative char values.
std::string upper(std::string text) {
  for (char& c : text)
    c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

// Each test has a headless app, the main server, and other_, a second server used as a redirect
// target. base_ points the flow at the main server's /ffmpeg path, and a case may change it before
// run().
class Provision : public ::testing::Test {
public:
  // The flow downloads ffmpeg.zip into the engine folder under this data folder and installs the
  // programs there.
  fs::path data_dir() const { return app_.work_dir() / "data" / "com.tindrel.quorvane"; }
  fs::path engine() const { return data_dir() / "ffmpeg"; }
  fs::path scratch(const std::string& name) const { return app_.work_dir() / name; }

  /// The archive's bytes, written by the zip fixture.
  std::string archive(const std::vector<ZipMember>& members) {
    // Each call rewrites fixture.zip, so the bytes returned belong to the archive just built.
    testing::write_zip(scratch("fixture.zip"), members);
    return testing::read_file(scratch("fixture.zip"));
  }
  /// Both stand-ins; a filler member makes the archive span several chunks or mebibytes.
  std::string good_archive(std::size_t filler = 0, int ffmpeg_exit = 0, int ffprobe_exit = 0) {
    // ffmpeg is deflated and ffprobe is packed with xz. The filler is stored, so its random bytes
    // grow the archive by about their own size.
    std::vector<ZipMember> members{
        {"ffmpeg", testing::stand_in_program(ffmpeg_exit), ZipMethod::deflate},
        {"ffprobe", testing::stand_in_program(ffprobe_exit), ZipMethod::xz}};
    if (filler)
      members.push_back({"doc/filler.bin", testing::random_bytes(filler), ZipMethod::stored});
    return archive(members);
  }
  std::string digest(const std::string& bytes) { return sha256_hex(bytes, scratch("digest.tmp")); }

  /// Serves the manifest, a checksum list with the archive's digest, and the archive.
  void serve(const std::string& bytes, const std::string& value = "engine.zip",
             std::optional<std::string> list = std::nullopt) {
    // The manifest also names a win-x64 file, so the reader must pick linux-x64. value may contain
    // folders.
    server_.set("/ffmpeg/latest.json",
                reply(R"({"version":"6.1","files":{"win-x64":"other.zip","linux-x64":")" + value +
                          R"("},"checksums":"checksums.txt"})",
                      "application/json"));
    // The list names the archive by the text after its last '/', so "builds/6.1/engine.zip" gives
    // "engine.zip". For a plain name, rfind returns npos, npos + 1 wraps to 0, and the whole name
    // is kept.
    const std::string name = value.substr(value.rfind('/') + 1);
    // The unrelated first line makes the lookup pass over a line that does not match.
    const std::string sums = "0000  unrelated.zip\n" + digest(bytes) + "  " + name + "\n";
    // A given list replaces the computed one, so a case can serve a wrong or malformed list.
    server_.set("/ffmpeg/checksums.txt", reply(list.value_or(sums), "text/plain"));
    // In pieces, as a network delivers it: the tests count one event per piece.
    Reply archive = reply(bytes);
    archive.piece_size = 128 * 1024;
    archive.before_piece = after_the_pieces_before(archive.piece_size);
    server_.set("/ffmpeg/" + value, archive);
  }
  /// Holds each piece of an archive until the client has reported one step per piece sent,
  /// or has failed, so that the pieces reach it apart however busy the machine is.
  std::function<void(std::size_t)> after_the_pieces_before(std::size_t piece_size) {
    // Before each further piece, waits for one downloading or error event per piece already sent.
    // For example, after 262144 bytes with 128 KiB pieces, pieces is 2, so at least two such
    // events must have been seen.
    return [this, piece_size](std::size_t sent) {
      const std::size_t pieces = sent / piece_size;
      const bool reported = app_.shell().wait_for_events(
          [](const auto& e) {
            return e.name == "setup-progress" &&
                   (e.payload["type"] == "downloading" || e.payload["type"] == "error");
          },
          pieces, std::chrono::seconds(60));
      // A timeout only records a failed expectation; the lambda still returns.
      EXPECT_TRUE(reported) << "waited a minute for the client to report " << pieces << " pieces";
    };
  }
  void serve_archive(Reply reply) { server_.set("/ffmpeg/engine.zip", std::move(reply)); }

  /// Runs the setup commands' body against this test's server and waits for its end.
  Result<void> run() {
    // Events are cleared first, so progress() and steps() see only this run, even when a test runs
    // the flow twice.
    app_.shell().clear_events();
    const SetupEndpoints endpoints{base_};
    Result<void> result = testing::run_task(app_.app(), run_setup_flow(app_.app(), endpoints),
                                            std::chrono::seconds(60));
    // Events reach the pages through the event loop; wait for the last one to arrive.
    const std::string last = result ? "ready" : "error";
    EXPECT_TRUE(app_.shell().wait_for_event(
        [&](const auto& e) { return e.name == "setup-progress" && e.payload["type"] == last; },
        std::chrono::seconds(10)));
    return result;
  }

  std::vector<Json> progress() {
    std::vector<Json> payloads;
    for (const auto& event : app_.shell().events())
      if (event.name == "setup-progress")
        payloads.push_back(event.payload);
    return payloads;
  }
  std::vector<Json> downloads() {
    std::vector<Json> payloads;
    for (const Json& p : progress())
      if (p["type"] == "downloading")
        payloads.push_back(p);
    return payloads;
  }
  /// The event types in order, a run of "downloading" events shown once.
  std::vector<std::string> steps() {
    std::vector<std::string> types;
    for (const Json& p : progress()) {
      const std::string type = p["type"];
      // Only runs of "downloading" collapse. For example, initializing, checking, five downloading
      // events and extracting give four entries; repeated events of any other type are all kept.
      if (type != "downloading" || types.empty() || types.back() != type)
        types.push_back(type);
    }
    return types;
  }
  Files engine_files() {
    // symlink_status makes a dangling link at the engine path count as present rather than absent.
    if (!fs::exists(fs::symlink_status(engine())))
      return absent;
    Files names;
    for (const auto& entry : fs::directory_iterator(engine()))
      names.insert(entry.path().filename().string());
    return names;
  }
  /// One "error" event, last, carrying the run's text.
  void expect_one_error_event(const std::string& text) {
    const auto events = progress();
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back()["type"], "error");
    EXPECT_EQ(events.back()["message"], text);
    // Exactly one error event, so no step reports a failure twice.
    EXPECT_EQ(std::ranges::count_if(events, [](const Json& p) { return p["type"] == "error"; }), 1);
  }

  /// Ends test runs sooner than the program does, yet far above what a stand-in needs on a
  /// busy machine.
  void shorten_verify_limit() {
    // Registers a VerifyLimit of five seconds in the app's state, replacing the program's own
    // limit for this test.
    app_.app().manage(std::make_shared<VerifyLimit>(VerifyLimit{std::chrono::seconds(5)}));
  }
  /// True once the stand-in that wrote its process id to `pid_file` ran and has ended.
  static bool ran_and_ended(const fs::path& pid_file) {
    const std::string pid = testing::read_file(pid_file);
    // Only the pid file's first line is used. An empty file means the program never ran, so the
    // result is false; a missing /proc entry means it has ended.
    return !pid.empty() && !fs::exists("/proc/" + pid.substr(0, pid.find('\n')));
  }

  testing::HeadlessApp app_;
  TestServer server_;
  TestServer other_;
  // base_ reads server_.url(), so server_ must be declared before base_; members are built in
  // declaration order.
  std::string base_ = server_.url() + "/ffmpeg";
};

// ---- Failure classes: the text, the events and what the engine folder holds afterwards.

struct FailureCase {
  const char* name;
  std::function<void(Provision&)> arrange;
  std::function<std::string(Provision&)> error; ///< the exact text, or its start
  bool prefix;
  std::vector<std::string> steps;
  Files files;
};

class ProvisionFailure : public Provision, public ::testing::WithParamInterface<FailureCase> {};

const std::vector<std::string> before_download{"initializing", "checking", "error"};
const std::vector<std::string> after_download{"initializing", "checking", "downloading", "error"};
const std::vector<std::string> in_extraction{"initializing", "checking", "downloading",
                                             "extracting", "error"};
const std::vector<std::string> in_verification{"initializing", "checking",  "downloading",
                                               "extracting",   "verifying", "error"};

auto fixed(std::string text) {
  return [text](Provision&) { return text; };
}

std::vector<FailureCase> failure_cases() {
  auto serve_good = [](Provision& p) { p.serve(p.good_archive()); };
  // Returns an arrange step that serves a good archive, then replaces one path with a "no" body
  // and the given status.
  auto status = [serve_good](const char* path, int code) {
    return [serve_good, path, code](Provision& p) {
      serve_good(p);
      Reply r = reply("no");
      r.status = code;
      p.server_.set(path, r);
    };
  };
  // Failures before the engine folder is made leave it absent. Later failures leave it, usually
  // empty. Archive status errors and refused bodies end before any downloading event, yet the
  // folder has already been made. EmptyBody shows no downloading step at all, since no bytes
  // arrive.
  return {
      {"ManifestNotFound", status("/ffmpeg/latest.json", 404),
       fixed("Manifest request failed with status: 404 Not Found"), false, before_download, absent},
      {"ManifestServerError", status("/ffmpeg/latest.json", 500),
       fixed("Manifest request failed with status: 500 Internal Server Error"), false,
       before_download, absent},
      {"ChecksumsNotFound", status("/ffmpeg/checksums.txt", 404),
       fixed("Checksums request failed with status: 404 Not Found"), false, before_download,
       absent},
      {"ChecksumsServerError", status("/ffmpeg/checksums.txt", 500),
       fixed("Checksums request failed with status: 500 Internal Server Error"), false,
       before_download, absent},
      {"ArchiveNotFound", status("/ffmpeg/engine.zip", 404),
       fixed("Download failed with status: 404 Not Found"), false, before_download, Files{}},
      {"ArchiveServerError", status("/ffmpeg/engine.zip", 500),
       fixed("Download failed with status: 500 Internal Server Error"), false, before_download,
       Files{}},
      {"UnusualStatus", status("/ffmpeg/engine.zip", 599),
       fixed("Download failed with status: 599 <unknown status code>"), false, before_download,
       Files{}},
      {"NoServer",
       [](Provision& p) {
         // refusing_port gives a loopback port that refuses connections, so the manifest request
         // itself fails; only the start of the message is fixed.
         p.base_ = "http://127.0.0.1:" + std::to_string(testing::refusing_port()) + "/ffmpeg";
       },
       fixed("Failed to fetch manifest: error sending request: "), true, before_download, absent},
      {"ManifestNotJson",
       [serve_good](Provision& p) {
         serve_good(p);
         p.server_.set("/ffmpeg/latest.json", reply("<html>"));
       },
       fixed("Failed to parse manifest: error decoding response body: "), true, before_download,
       absent},
      {"ManifestWithoutChecksums",
       [serve_good](Provision& p) {
         serve_good(p);
         // A null checksums field is rejected by the same reader rule that read_manifest shows.
         p.server_.set(
             "/ffmpeg/latest.json",
             reply(R"({"version":"1","files":{"linux-x64":"engine.zip"},"checksums":null})"));
       },
       fixed("Failed to parse manifest: error decoding response body: invalid type: null, "
             "expected a string"),
       false, before_download, absent},
      {"ListWithoutTheArchive",
       [](Provision& p) {
         auto& f = p;
         // Neither line matches: one names another file, and the other writes the name with '*'.
         f.serve(f.good_archive(), "engine.zip", "abc  other.zip\ndef *engine.zip\n");
       },
       fixed("No checksum found for engine.zip"), false, before_download, absent},
      {"WrongDigest",
       [](Provision& p) {
         auto& f = p;
         // The download completes, then the digest of 64 zeros does not match. The expected text
         // rebuilds the archive, so this relies on good_archive giving identical bytes on each
         // call.
         f.serve(f.good_archive(), "engine.zip", std::string(64, '0') + "  engine.zip\n");
       },
       [](Provision& p) {
         auto& f = p;
         return "Checksum mismatch: expected " + std::string(64, '0') + ", got " +
                f.digest(f.good_archive());
       },
       false, after_download, Files{}},
      {"UpperCaseDigest",
       [](Provision& p) {
         auto& f = p;
         const std::string bytes = f.good_archive();
         // The lookup accepts an upper-case digest, but the comparison with the computed digest is
         // case-sensitive. The message shows the digest as listed and the computed one in lower
         // case.
         f.serve(bytes, "engine.zip", upper(f.digest(bytes)) + "  engine.zip\n");
       },
       [](Provision& p) {
         auto& f = p;
         const std::string d = f.digest(f.good_archive());
         return "Checksum mismatch: expected " + upper(d) + ", got " + d;
       },
       false, after_download, Files{}},
      {"TruncatedBody",
       [](Provision& p) {
         auto& f = p;
         const std::string bytes = f.good_archive(100000);
         f.serve(bytes);
         Reply r = reply(bytes.substr(0, 60000));
         // Only 60000 bytes are sent while the declared length is the full size, so the body ends
         // early.
         r.declared_length = bytes.size();
         f.serve_archive(r);
       },
       fixed("Download stream error: error decoding response body: "), true, after_download,
       Files{}},
      {"CutWithoutALength",
       [](Provision& p) {
         // Half the archive, then a clean close: without a length nothing marks the end.
         auto& f = p;
         const std::string bytes = f.good_archive(300000);
         f.serve(bytes);
         Reply cut = reply(bytes.substr(0, bytes.size() / 2));
         // unframed sends neither a length nor chunked framing; the close is the only end.
         cut.unframed = true;
         f.serve_archive(cut);
       },
       fixed("Download stream error: error decoding response body: the connection closed "
             "without the body's end being marked"),
       false, after_download, Files{}},
      {"RedirectToAnotherPort",
       [](Provision& p) {
         auto& f = p;
         f.serve(f.good_archive());
         f.other_.set("/ffmpeg/engine.zip", reply(f.good_archive()));
         Reply hop;
         hop.status = 302;
         hop.headers = {{"Location", f.other_.url() + "/ffmpeg/engine.zip"}};
         // A 302 to the other server's port is refused before any body is read. The folder is
         // made, but nothing is downloaded into it.
         f.serve_archive(hop);
       },
       [](Provision& p) {
         return "Download failed: error sending request: refused the redirect to " +
                p.other_.url() + "/ffmpeg/engine.zip";
       },
       false, before_download, Files{}},
      {"EncodedArchive",
       [](Provision& p) {
         auto& f = p;
         const std::string bytes = f.good_archive();
         f.serve(bytes);
         Reply gzipped = reply(testing::gzip_bytes(bytes));
         // A gzip Content-Encoding on the archive is refused outright, before any body is read.
         gzipped.headers = {{"Content-Encoding", "gzip"}};
         f.serve_archive(gzipped);
       },
       fixed("Download failed: error sending request: refused a body sent with the content "
             "encoding gzip"),
       false, before_download, Files{}},
      {"EncodedChecksumList",
       [](Provision& p) {
         // A small packed list that would unpack to far more than any list needs.
         auto& f = p;
         f.serve(f.good_archive());
         // 16 MiB of zeros gzips to a small body; the encoding is refused, so it is never
         // unpacked.
         Reply bomb = reply(testing::gzip_bytes(std::string(16u << 20, '0')), "text/plain");
         bomb.headers = {{"Content-Encoding", "gzip"}};
         f.server_.set("/ffmpeg/checksums.txt", bomb);
       },
       fixed("Failed to fetch checksums: error sending request: refused a body sent with the "
             "content encoding gzip"),
       false, before_download, absent},
      {"ChecksumListAboveItsLimit",
       [](Provision& p) {
         auto& f = p;
         f.serve(f.good_archive());
         Reply endless = reply(std::string((1u << 20) + 1, 'x'), "text/plain");
         endless.chunked = true;
         // 1 MiB + 1 byte sent chunked in 64 KiB pieces, with no declared length, so the 1 MiB
         // limit is only crossed while reading.
         endless.piece_size = 64 * 1024;
         f.server_.set("/ffmpeg/checksums.txt", endless);
       },
       fixed("Failed to read checksums body: error decoding response body: the body is larger "
             "than 1 MiB"),
       false, before_download, absent},
      {"ManifestAboveItsLimit",
       [](Provision& p) {
         auto& f = p;
         f.serve(f.good_archive());
         // 2 MiB of spaces is above the same 1 MiB body limit that applies to the checksum list.
         f.server_.set("/ffmpeg/latest.json", reply(std::string(2u << 20, ' ')));
       },
       fixed("Failed to parse manifest: error decoding response body: the body is larger than "
             "1 MiB"),
       false, before_download, absent},
      {"MemberDeclaresMoreThanTheLimit",
       [](Provision& p) {
         auto& f = p;
         // ffmpeg declares 3 << 30 bytes, which extraction rejects before writing anything.
         f.serve(f.archive({{"ffmpeg", testing::stand_in_program(0), ZipMethod::deflate, false,
                             false, std::uint32_t{3} << 30},
                            {"ffprobe", testing::stand_in_program(0)}}));
       },
       fixed("Failed to extract ffmpeg: it declares 3072 MiB, more than the limit of 512 MiB"),
       false, in_extraction, Files{}},
      {"MoreBytesOnTheWireThanDeclared",
       [](Provision& p) {
         // The client stops at the declared length, so the stored archive lacks its end.
         auto& f = p;
         const std::string bytes = f.good_archive(50000);
         f.serve(bytes);
         Reply r = reply(bytes);
         // With 4000 bytes fewer declared than sent, the client keeps only the declared part. The
         // digest of that shorter file does not match the list.
         r.declared_length = bytes.size() - 4000;
         f.serve_archive(r);
       },
       fixed("Checksum mismatch: expected "), true, after_download, Files{}},
      {"NotAZip", [](Provision& p) { p.serve(testing::random_bytes(5000)); },
       fixed("Failed to read zip archive: "), true, in_extraction, Files{}},
      {"EmptyBody",
       [](Provision& p) { p.serve(""); },
       fixed("Failed to read zip archive: "),
       true,
       {"initializing", "checking", "extracting", "error"},
       Files{}},
      {"BadCrc",
       [](Provision& p) {
         auto& f = p;
         // The fourth flag marks ffprobe's CRC as bad, on a zstd member.
         f.serve(f.archive({{"ffmpeg", testing::stand_in_program(0)},
                            {"ffprobe", testing::stand_in_program(0), ZipMethod::zstd, true}}));
       },
       fixed("Failed to extract ffprobe: "), true, in_extraction, Files{}},
      {"OnlyFfprobe",
       [](Provision& p) {
         auto& f = p;
         // ffmpeg is not found, although bin/ffprobe is present.
         f.serve(f.archive({{"bin/ffprobe", testing::stand_in_program(0)}}));
       },
       fixed("ffmpeg binary not found in zip archive"), false, in_extraction, Files{}},
      {"OnlyFfmpeg",
       [](Provision& p) {
         auto& f = p;
         f.serve(f.archive({{"bin/ffmpeg.exe", testing::stand_in_program(0)}}));
       },
       fixed("ffprobe binary not found in zip archive"), false, in_extraction, Files{}},
      {"Deflate64Member",
       [](Provision& p) {
         auto& f = p;
         // The deflate64 member is the first entry, so the error names entry 0.
         f.serve(f.archive({{"ffmpeg", testing::stand_in_program(0), ZipMethod::deflate64},
                            {"ffprobe", testing::stand_in_program(0)}}));
       },
       fixed("Failed to read zip entry 0: Unsupported ZIP compression method "
             "(deflation-64-bit)"),
       false, in_extraction, Files{}},
      {"FfmpegFailsItsTest",
       [](Provision& p) {
         auto& f = p;
         // ffmpeg exits with 1 on its check; the extracted files are left in place.
         f.serve(f.good_archive(0, 1, 0));
       },
       fixed("FFmpeg binary failed verification"), false, in_verification,
       Files{"ffmpeg", "ffprobe"}},
      {"FfprobeFailsItsTest",
       [](Provision& p) {
         auto& f = p;
         // ffprobe exits with 3; ffmpeg passed first, so ffprobe is the one named.
         f.serve(f.good_archive(0, 0, 3));
       },
       fixed("FFprobe binary failed verification"), false, in_verification,
       Files{"ffmpeg", "ffprobe"}},
      {"InstalledAndServedFfprobeNeverAnswer",
       [](Provision& p) {
         // The installed engine is replaced, and the new one hangs the same way.
         p.shorten_verify_limit();
         // The installed folder holds a good ffmpeg and an ffprobe that hangs. The served archive
         // hangs the same way, so both the first check and the check after install time out.
         fs::create_directories(p.engine());
         testing::write_program(p.engine() / "ffmpeg", testing::stand_in_program(0));
         testing::write_program(p.engine() / "ffprobe",
                                testing::hanging_program(p.scratch("installed.pid")));
         p.serve(p.archive({{"ffmpeg", testing::stand_in_program(0)},
                            {"ffprobe", testing::hanging_program(p.scratch("served.pid"))}}));
       },
       fixed("FFprobe binary failed verification"), false, in_verification,
       Files{"ffmpeg", "ffprobe"}},
      {"EngineFolderCannotBeCreated",
       [serve_good](Provision& p) {
         serve_good(p);
         // A file sits where the data folder should be, so the engine folder under it cannot be
         // made.
         testing::write_file(p.engine().parent_path(), "a file, not a folder");
       },
       fixed("Failed to create ffmpeg dir: Not a directory"), false, before_download, absent},
      {"DownloadFileCannotBeCreated",
       [serve_good](Provision& p) {
         serve_good(p);
         // A folder named ffmpeg.zip blocks creating the download file; it is left as found.
         fs::create_directories(p.engine() / "ffmpeg.zip");
       },
       fixed("Failed to create download file: Is a directory"), false, before_download,
       Files{"ffmpeg.zip"}},
      {"WriteFailsOnTheFlush",
       [](Provision& p) {
         auto& f = p;
         f.serve(f.good_archive());
         fs::create_directories(f.engine());
         // The download file is a link to /dev/full. A small archive fails when flushed, while the
         // 300000-byte filler below makes a chunk write fail first. Either way the folder ends up
         // empty.
         fs::create_symlink("/dev/full", f.engine() / "ffmpeg.zip");
       },
       fixed("Failed to flush download file: No space left on device"), false, after_download,
       Files{}},
      {"WriteFailsOnTheNextChunk",
       [](Provision& p) {
         auto& f = p;
         f.serve(f.good_archive(300000));
         fs::create_directories(f.engine());
         fs::create_symlink("/dev/full", f.engine() / "ffmpeg.zip");
       },
       fixed("Failed to write chunk: No space left on device"), false, after_download, Files{}},
      {"MoveFails",
       [](Provision& p) {
         auto& f = p;
         f.serve(f.archive({{"ffmpeg.exe", testing::stand_in_program(0)},
                            {"ffprobe.exe", testing::stand_in_program(0)}}));
         // A non-empty ffmpeg folder blocks moving ffmpeg.exe onto the ffmpeg path. The extracted
         // files and the zip are left behind.
         fs::create_directories(f.engine() / "ffmpeg" / "inside");
       },
       fixed("Failed to move ffmpeg binary: "), true, in_extraction,
       Files{"ffmpeg", "ffmpeg.exe", "ffprobe.exe", "ffmpeg.zip"}},
  };
}

TEST_P(ProvisionFailure, ReportsOneErrorAndLeavesTheFolderAsSpecified) {
  const FailureCase& c = GetParam();
  c.arrange(*this);
  auto result = run();
  ASSERT_FALSE(result);
  // The expected text is built only after the run, from the state the arrange step left.
  const std::string expected = c.error(*this);
  if (c.prefix)
    EXPECT_TRUE(result.error().starts_with(expected)) << result.error();
  else
    EXPECT_EQ(result.error(), expected);
  expect_one_error_event(result.error());
  EXPECT_EQ(steps(), c.steps);
  EXPECT_EQ(engine_files(), c.files);
  // No failure registers FfmpegState.
  EXPECT_FALSE(app_.app().state<FfmpegState>());
}

// The case's name becomes the test name, so each class shows up separately.
INSTANTIATE_TEST_SUITE_P(Classes, ProvisionFailure, ::testing::ValuesIn(failure_cases()),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- The download path.

TEST_F(Provision, DownloadPathInstallsRunnablePrograms) {
  // The 2'600'000-byte filler makes about 20 pieces of 128 KiB. downloaded and total are whole
  // MiB, truncated, so bytes.size() >> 20 gives 2.
  const std::string bytes = good_archive(2'600'000);
  serve(bytes);
  auto result = run();
  ASSERT_TRUE(result) << result.error();
  EXPECT_EQ(steps(), (std::vector<std::string>{"initializing", "checking", "downloading",
                                               "extracting", "verifying", "ready"}));
  const auto events = downloads();
  // Percent and downloaded never fall, and total stays constant at the archive's whole MiB.
  ASSERT_GT(events.size(), 3u);
  double last_percent = -1;
  std::uint64_t last_downloaded = 0;
  for (const Json& e : events) {
    EXPECT_GE(e["percent"].get<double>(), last_percent);
    EXPECT_GE(e["downloaded"].get<std::uint64_t>(), last_downloaded);
    EXPECT_EQ(e["total"], bytes.size() >> 20);
    last_percent = e["percent"];
    last_downloaded = e["downloaded"];
  }
  // The first event is sent before any MiB has arrived and below 100 percent.
  EXPECT_EQ(events.front()["downloaded"], 0);
  EXPECT_LT(events.front()["percent"].get<double>(), 100.0);
  EXPECT_EQ(last_percent, 100.0);
  EXPECT_EQ(last_downloaded, bytes.size() >> 20);

  EXPECT_EQ(engine_files(), (Files{"ffmpeg", "ffprobe"}));
  for (const char* name : {"ffmpeg", "ffprobe"}) {
    struct stat info {};
    ASSERT_EQ(::stat((engine() / name).c_str(), &info), 0);
    // Both installed programs have mode 0755.
    EXPECT_EQ(info.st_mode & 0777, 0755u) << name;
  }
  auto state = app_.app().state<FfmpegState>();
  ASSERT_TRUE(state);
  EXPECT_EQ(state->ffmpeg_path, engine() / "ffmpeg");
  EXPECT_EQ(state->ffprobe_path, engine() / "ffprobe");
  const auto requests = server_.requests();
  // Exactly three requests: manifest, list, archive, in that order, with no retries.
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(requests[0].path, "/ffmpeg/latest.json");
  EXPECT_EQ(requests[1].path, "/ffmpeg/checksums.txt");
  EXPECT_EQ(requests[2].path, "/ffmpeg/engine.zip");
}

// Under 1 MiB, so downloaded and total truncate to 0 while percent still climbs to 100.
TEST_F(Provision, SmallArchiveHasZeroMebibytesWhilePercentRises) {
  serve(good_archive(300000));
  ASSERT_TRUE(run());
  const auto events = downloads();
  ASSERT_GT(events.size(), 1u);
  for (const Json& e : events) {
    EXPECT_EQ(e["downloaded"], 0);
    EXPECT_EQ(e["total"], 0);
  }
  EXPECT_EQ(events.back()["percent"], 100.0);
  // The event text pins the JSON field order: type, percent, downloaded, total. initializing
  // carries only its type.
  EXPECT_EQ(app_.shell().events().front().text, R"({"type":"initializing"})");
  for (const auto& event : app_.shell().events())
    if (event.payload["type"] == "downloading") {
      EXPECT_TRUE(event.text.starts_with(R"({"type":"downloading","percent":)")) << event.text;
      EXPECT_NE(event.text.find(R"(,"downloaded":0,"total":0})"), std::string::npos);
    }
}

// Chunked with no declared length, so percent and total stay 0. downloaded still counts up, ending
// at 2'300'000 bytes >> 20, which is 2.
TEST_F(Provision, WithoutADeclaredLengthPercentAndTotalStayZero) {
  const std::string bytes = good_archive(2'300'000);
  serve(bytes);
  Reply chunked = reply(bytes);
  chunked.chunked = true;
  chunked.piece_size = 64 * 1024;
  chunked.before_piece = after_the_pieces_before(chunked.piece_size);
  serve_archive(chunked);
  ASSERT_TRUE(run());
  const auto events = downloads();
  ASSERT_GT(events.size(), 3u);
  for (const Json& e : events) {
    EXPECT_EQ(e["percent"], 0.0);
    EXPECT_EQ(e["total"], 0);
  }
  EXPECT_EQ(events.back()["downloaded"], bytes.size() >> 20);
}

// The room on the engine's disk is checked before the download and before each program is
// written, against the sizes the server and the archive declare.
TEST_F(Provision, TooLittleRoomIsReportedBeforeAnythingFillsTheDisk) {
  struct Case {
    const char* name;
    std::string archive;
    std::string error; // its start: the free room depends on the file system
    std::vector<std::string> steps;
  };
  // A 3'000'000-byte archive is reported as needing 3 MiB, so the need is rounded up. The second
  // case is an 8 MiB program on a 2 MiB disk; the small archive downloads, and the declared size
  // stops extraction.
  const Case cases[] = {
      {"archive", good_archive(3'000'000),
       "Not enough disk space to download the engine: it "
       "needs 3 MiB and ",
       before_download},
      {"program",
       archive(
           {{"ffmpeg", std::string(8u << 20, '\0')}, {"ffprobe", testing::stand_in_program(0)}}),
       "Not enough disk space to extract ffmpeg: it needs 8 MiB and ", in_extraction},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(engine());
    // ScratchDisk mounts a 2 MiB file system at the engine path; without it the case cannot run
    // and is skipped.
    testing::ScratchDisk disk(engine(), 2u << 20);
    if (!disk.mounted())
      GTEST_SKIP() << disk.reason();
    serve(c.archive);
    auto result = run();
    ASSERT_FALSE(result);
    EXPECT_TRUE(result.error().starts_with(c.error)) << result.error();
    EXPECT_NE(result.error().find(" MiB are free"), std::string::npos) << result.error();
    EXPECT_EQ(steps(), c.steps);
    // The folder exists on the small disk and is left empty.
    EXPECT_EQ(engine_files(), Files{});
  }
}

TEST_F(Provision, ArchivePathWithFoldersIsFetchedWholeAndLookedUpByName) {
  // The whole path with folders is requested, while the list is looked up by the last name alone.
  serve(good_archive(), "builds/6.1/engine.zip");
  auto result = run();
  ASSERT_TRUE(result) << result.error();
  const auto requests = server_.requests();
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(requests[2].path, "/ffmpeg/builds/6.1/engine.zip");
}

// ffmpeg.exe and ffprobe.exe are moved onto the plain names, and LICENSE is not written.
TEST_F(Provision, ExeNamesAreMovedOntoTheProgramPaths) {
  serve(archive({{"ffmpeg-6.1/bin/ffmpeg.exe", testing::stand_in_program(0)},
                 {"ffmpeg-6.1/bin/ffprobe.exe", testing::stand_in_program(0)},
                 {"ffmpeg-6.1/LICENSE", "text"}}));
  auto result = run();
  ASSERT_TRUE(result) << result.error();
  EXPECT_EQ(engine_files(), (Files{"ffmpeg", "ffprobe"}));
  EXPECT_EQ(testing::read_file(engine() / "ffmpeg"), testing::stand_in_program(0));
}

// ---- What is found in the engine folder before the run.

TEST_F(Provision, FastPathSendsNoRequest) {
  // The fast path applies when both programs are present and pass their checks: no request is
  // sent, and other files in the folder stay.
  fs::create_directories(engine());
  testing::write_program(engine() / "ffmpeg", testing::stand_in_program(0));
  testing::write_program(engine() / "ffprobe", testing::stand_in_program(0));
  testing::write_file(engine() / "notes.txt", "kept");
  auto result = run();
  ASSERT_TRUE(result) << result.error();
  EXPECT_EQ(steps(), (std::vector<std::string>{"initializing", "checking", "ready"}));
  EXPECT_TRUE(server_.requests().empty());
  EXPECT_EQ(engine_files(), (Files{"ffmpeg", "ffprobe", "notes.txt"}));
}

// A program that fails its test, by its exit code or by never answering, takes the whole
// engine folder with it; FFprobe is not tried after a failed FFmpeg.
TEST_F(Provision, BrokenEngineIsRemovedAndRebuilt) {
  struct Case {
    const char* name;
    std::function<std::string(const fs::path& marker)> ffmpeg;
    std::function<std::string(const fs::path& marker)> ffprobe;
    bool ffprobe_tried;
    bool hangs;
  };
  const auto exits = [](int code) {
    return [code](const fs::path& marker) { return testing::stand_in_program(code, marker); };
  };
  const auto hanging = [](const fs::path& marker) { return testing::hanging_program(marker); };
  const Case cases[] = {
      {"FFmpeg fails", exits(1), exits(0), false, false},
      {"FFmpeg never answers", hanging, exits(0), false, true},
      {"FFprobe never answers", exits(0), hanging, true, true},
  };
  // The shorter limit lets the cases that never answer end within seconds. One served archive is
  // used for all three cases.
  shorten_verify_limit();
  serve(good_archive());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(engine());
    fs::create_directories(engine());
    const fs::path ffmpeg_ran = scratch("old-ffmpeg-ran");
    const fs::path ffprobe_ran = scratch("old-ffprobe-ran");
    // Markers from the previous case are removed, so their existence tells only what this run
    // started.
    fs::remove(ffmpeg_ran);
    fs::remove(ffprobe_ran);
    testing::write_program(engine() / "ffmpeg", c.ffmpeg(ffmpeg_ran));
    testing::write_program(engine() / "ffprobe", c.ffprobe(ffprobe_ran));
    testing::write_file(engine() / "notes.txt", "removed with the folder");
    auto result = run();
    ASSERT_TRUE(result) << result.error();
    // ffprobe's marker exists only when ffprobe was run, that is, when ffmpeg passed its check.
    EXPECT_EQ(fs::exists(ffprobe_ran), c.ffprobe_tried);
    if (c.hangs) {
      // The program that timed out must have been started and must no longer be running.
      EXPECT_TRUE(ran_and_ended(c.ffprobe_tried ? ffprobe_ran : ffmpeg_ran))
          << "the program that never answered still runs";
    }
    EXPECT_EQ(steps(), (std::vector<std::string>{"initializing", "checking", "downloading",
                                                 "extracting", "verifying", "ready"}));
    // notes.txt went with the old folder; only the new programs remain.
    EXPECT_EQ(engine_files(), (Files{"ffmpeg", "ffprobe"}));
    EXPECT_EQ(testing::read_file(engine() / "ffmpeg"), testing::stand_in_program(0));
    EXPECT_EQ(testing::read_file(engine() / "ffprobe"), testing::stand_in_program(0));
  }
}

// With ffprobe missing, nothing is checked: the archive is downloaded at once, ffmpeg is replaced
// and notes.txt stays.
TEST_F(Provision, OnlyFfmpegPresentDownloadsAtOnceAndRemovesNothing) {
  fs::create_directories(engine());
  testing::write_program(engine() / "ffmpeg", "#!/bin/sh\nexit 0\n# old\n");
  testing::write_file(engine() / "notes.txt", "kept");
  serve(good_archive());
  auto result = run();
  ASSERT_TRUE(result) << result.error();
  EXPECT_EQ(engine_files(), (Files{"ffmpeg", "ffprobe", "notes.txt"}));
  EXPECT_EQ(testing::read_file(engine() / "ffmpeg"), testing::stand_in_program(0));
}

// A check that fails after install leaves both files. The next run must fail the fast path and
// download again, so the archive is requested twice in all.
TEST_F(Provision, FailedTestAfterInstallIsRebuiltByTheNextRun) {
  serve(good_archive(0, 1, 0));
  ASSERT_FALSE(run());
  EXPECT_EQ(engine_files(), (Files{"ffmpeg", "ffprobe"}));

  serve(good_archive());
  auto again = run();
  ASSERT_TRUE(again) << again.error();
  EXPECT_EQ(steps(), (std::vector<std::string>{"initializing", "checking", "downloading",
                                               "extracting", "verifying", "ready"}));
  EXPECT_EQ(server_.count("/ffmpeg/engine.zip"), 2u);
  EXPECT_EQ(testing::read_file(engine() / "ffmpeg"), testing::stand_in_program(0));
}

// The second run takes the fast path and leaves the registered state as it was: the same object,
// and no second archive request.
TEST_F(Provision, SecondSuccessfulRunKeepsTheFirstState) {
  serve(good_archive());
  ASSERT_TRUE(run());
  auto first = app_.app().state<FfmpegState>();
  ASSERT_TRUE(first);
  ASSERT_TRUE(run());
  EXPECT_EQ(steps(), (std::vector<std::string>{"initializing", "checking", "ready"}));
  EXPECT_EQ(app_.app().state<FfmpegState>(), first);
  EXPECT_EQ(server_.count("/ffmpeg/engine.zip"), 1u);
}

// ---- The commands themselves, with the build's server address.

class Env {
public:
  // Saves the variable's value, if set, and unsets it for the test. The destructor restores it
  // only if it was set, so an unset variable stays unset.
  explicit Env(const char* name) : name_(name) {
    if (const char* value = std::getenv(name))
      saved_ = value;
    ::unsetenv(name);
  }
  ~Env() {
    if (saved_)
      ::setenv(name_, saved_->c_str(), 1);
  }

private:
  // Stores the pointer only, so the name must outlive the object; string literals do.
  const char* name_;
  std::optional<std::string> saved_;
};

// With both XDG_DATA_HOME and HOME unset, the data folder cannot be resolved. Each command then
// answers with exactly the error event's text after initializing and checking.
TEST_F(Provision, CommandsFailWithTheErrorEventsTextAndRetryStartsAfresh) {
  const std::string text =
      "Failed to resolve app data dir: unknown path: neither XDG_DATA_HOME nor HOME is set";
  Env xdg("XDG_DATA_HOME");
  Env home("HOME");
  for (const char* command : {"run_setup", "retry_setup"}) {
    app_.shell().clear_events();
    auto answer = app_.call(command);
    ASSERT_FALSE(answer.ok) << command;
    EXPECT_EQ(answer.value, text);
    EXPECT_EQ(steps(), before_download) << command;
    expect_one_error_event(text);
  }
  // Neither command registers state when the data folder is unknown.
  EXPECT_FALSE(app_.app().state<FfmpegState>());
}

TEST_F(Provision, FastPathThroughTheCommandPausesAndRegistersTheState) {
  fs::create_directories(engine());
  testing::write_program(engine() / "ffmpeg", testing::stand_in_program(0));
  testing::write_program(engine() / "ffprobe", testing::stand_in_program(0));
  using Clock = std::chrono::steady_clock;
  const auto seen = [&](const char* type) {
    EXPECT_TRUE(app_.shell().wait_for_event(
        [&](const auto& e) { return e.name == "setup-progress" && e.payload["type"] == type; },
        std::chrono::seconds(30)))
        << type;
    return Clock::now();
  };
  // invoke returns at once with a future, so the events can be timed while the command runs.
  auto answer = app_.shell().invoke("run_setup", Json::object());
  const auto initializing = seen("initializing");
  const auto checking = seen("checking");
  const auto ready = seen("ready");
  auto result = answer.get();
  const auto answered = Clock::now();
  ASSERT_TRUE(result.ok) << result.value;
  // A successful setup command answers with null.
  EXPECT_TRUE(result.value.is_null());
  EXPECT_EQ(steps(), (std::vector<std::string>{"initializing", "checking", "ready"}));
  // The pauses are behaviour, not speed: only their lower bounds are checked.
  EXPECT_GE(checking - initializing, std::chrono::milliseconds(450));
  // A pause also follows "ready" before the command answers.
  EXPECT_GE(answered - ready, std::chrono::milliseconds(450));
  auto state = app_.app().state<FfmpegState>();
  ASSERT_TRUE(state);
  EXPECT_EQ(state->ffprobe_path, engine() / "ffprobe");
}

} // namespace
} // namespace quorvane::setup
