// Reading the engine manifest and looking the archive up in the checksum list.
#include <gtest/gtest.h>

#include "setup/engine_manifest.hpp"

namespace quorvane::setup {
namespace {

// Each accepted body must give the linux-x64 archive path and the checksum list name; this test
// never compares the version string.
TEST(ReadManifest, AcceptedForms) {
  struct Case {
    const char* body;
    const char* archive;
    const char* checksums;
  };
  // In the array form the elements are taken by position as version, files and checksums, and a
  // files array holds only the archive. The fifth case puts an object files level inside an outer
  // array, so the two forms mix freely.
  const Case cases[] = {
      {R"({"version":"6.1","files":{"linux-x64":"a.zip"},"checksums":"sums.txt"})", "a.zip",
       "sums.txt"},
      // Any key order; extra keys and other platforms ignored at both levels.
      {R"({"checksums":"s","extra":{"version":[1,{"x":null}]},"files":{"win-x64":"w.zip",
          "linux-x64":"dir/l.zip","linux-arm64":5},"version":"7"})",
       "dir/l.zip", "s"},
      // Array forms, at either level.
      {R"(["6.1",["b.zip"],"c.txt"])", "b.zip", "c.txt"},
      {R"({"version":"1","files":["d.zip"],"checksums":"e"})", "d.zip", "e"},
      {R"(["1",{"linux-x64":"f.zip"},"g"])", "f.zip", "g"},
      // White space around the value.
      {" \n\t{\"version\":\"1\",\"files\":{\"linux-x64\":\"h\"},\"checksums\":\"i\"}\r\n ", "h",
       "i"},
  };
  for (const Case& c : cases) {
    auto manifest = read_manifest(c.body);
    // ASSERT_TRUE stops the whole test at the first rejected body, so later cases are not run; the
    // message carries the body and the reader's own error text.
    ASSERT_TRUE(manifest) << c.body << ": " << manifest.error();
    EXPECT_EQ(manifest->files.platform_archive, c.archive) << c.body;
    EXPECT_EQ(manifest->checksums, c.checksums) << c.body;
  }
}

// Each rejected body is matched by a substring of its error, so only the quoted part of the
// wording is pinned. The cases cover a missing or repeated key at either level, a wrong JSON type,
// arrays of the wrong length, data after the value, a cut-off or empty body, and a byte that is
// not valid UTF-8 inside a string.
TEST(ReadManifest, ReadingErrors) {
  struct Case {
    const char* body;
    const char* error; // a part of the error text
  };
  // linux-x64 counts as a required field of files, so a files object that names only other
  // platforms fails like a missing top-level key. A wrong array length reports the expected count:
  // 3 elements for the manifest, 1 for files.
  const Case cases[] = {
      {R"({"files":{"linux-x64":"a"},"checksums":"s"})", "missing field `version`"},
      {R"({"version":"1","checksums":"s"})", "missing field `files`"},
      {R"({"version":"1","files":{"linux-x64":"a"}})", "missing field `checksums`"},
      {R"({"version":"1","files":{"win-x64":"a"},"checksums":"s"})", "missing field `linux-x64`"},
      {R"({"version":"1","files":{"linux-x64":"a"},"checksums":null})",
       "invalid type: null, expected a string"},
      {R"({"version":2,"files":{"linux-x64":"a"},"checksums":"s"})",
       "invalid type: integer `2`, expected a string"},
      {R"({"version":"1","files":{"linux-x64":["a"]},"checksums":"s"})",
       "invalid type: sequence, expected a string"},
      {R"({"version":"1","version":"2","files":{"linux-x64":"a"},"checksums":"s"})",
       "duplicate field `version`"},
      {R"({"version":"1","files":{"linux-x64":"a","linux-x64":"b"},"checksums":"s"})",
       "duplicate field `linux-x64`"},
      {R"("text")", "invalid type: string \"text\", expected struct Manifest"},
      {R"(7)", "expected struct Manifest"},
      {R"(null)", "invalid type: null, expected struct Manifest"},
      {R"({"version":"1","files":"a.zip","checksums":"s"})", "expected struct ManifestFiles"},
      {R"({"version":"1","files":true,"checksums":"s"})",
       "invalid type: boolean `true`, expected struct ManifestFiles"},
      {R"(["1",["a"]])", "invalid length, expected struct Manifest with 3 elements"},
      {R"(["1",["a"],"s","extra"])", "invalid length, expected struct Manifest with 3 elements"},
      {R"(["1",[],"s"])", "invalid length, expected struct ManifestFiles with 1 element"},
      {R"(["1",["a","b"],"s"])", "invalid length, expected struct ManifestFiles with 1 element"},
      {R"({"version":"1","files":{"linux-x64":"a"},"checksums":"s"} x)", "parse error"},
      {R"({"version":"1","files":{"linux-x64":"a"},"checksums":"s"}{})", "parse error"},
      {R"({"version":"1","files":{"linux-x64":"a"})", "parse error"},
      {"", "parse error"},
      {"{\"version\":\"\xff\",\"files\":{\"linux-x64\":\"a\"},\"checksums\":\"s\"}", "UTF-8"},
  };
  for (const Case& c : cases) {
    auto manifest = read_manifest(c.body);
    // Failure is required first, because error() is only read once the result is known to hold an
    // error.
    ASSERT_FALSE(manifest) << c.body;
    EXPECT_NE(manifest.error().find(c.error), std::string::npos)
        << c.body << " gave: " << manifest.error();
  }
}

// Only the forward slash splits a path: a backslash stays in the name, a trailing slash gives an
// empty name, and an empty path gives an empty name.
TEST(ArchiveFileName, TakesTheTextAfterTheLastSlash) {
  EXPECT_EQ(archive_file_name("ffmpeg.zip"), "ffmpeg.zip");
  EXPECT_EQ(archive_file_name("6.1/linux/ffmpeg.zip"), "ffmpeg.zip");
  EXPECT_EQ(archive_file_name("builds/"), "");
  EXPECT_EQ(archive_file_name("dir\\ffmpeg.zip"), "dir\\ffmpeg.zip");
  EXPECT_EQ(archive_file_name(""), "");
}

// A found line yields its digest; nullopt means no line matched. An empty string is still a match,
// only with an empty digest.
TEST(ChecksumForArchive, LineRules) {
  struct Case {
    std::string list;
    std::optional<std::string> digest;
  };
  const std::string name = "ffmpeg.zip";
  // Digest and name are split by any run of white space, and trailing white space or CRLF is
  // trimmed. The name must match exactly in case, and extra words after it reject the line.
  // sha256sum's binary marker '*' stays part of the name, so it does not match. When two lines
  // name the archive, the first one wins.
  const Case cases[] = {
      {"abc123  ffmpeg.zip\n", "abc123"},
      {"abc123\tffmpeg.zip", "abc123"},
      {"abc123 ffmpeg.zip   \r\n", "abc123"},
      {"ABC  ffmpeg.zip\n", "ABC"},
      {"other  x.zip\nabc  ffmpeg.zip\ndef  ffmpeg.zip\n", "abc"},
      {"abc *ffmpeg.zip\n", std::nullopt},
      {"abc  ffmpeg.zip extra\n", std::nullopt},
      {"abc  FFMPEG.zip\n", std::nullopt},
      {"ffmpeg.zip\n", std::nullopt},
      {"", std::nullopt},
      // A line that begins with white space has an empty digest.
      {" ffmpeg.zip\n", ""},
      // Unicode white space: a no-break space ends the digest, an ideographic space trims.
      {"abc\u00a0ffmpeg.zip\u3000\n", "abc"},
      {"abc\u2028 ffmpeg.zip", "abc"},
      // A bare carriage return is no line ending.
      {"abc  x.zip\rdef  ffmpeg.zip\n", std::nullopt},
      {"abc  x.zip\ndef  ffmpeg.zip", "def"},
      {"\n\n abc\nd  ffmpeg.zip\n\n", "d"},
      // Not white space: a replacement character stays part of the digest.
      {"ab\ufffdc  ffmpeg.zip", "ab\ufffdc"},
  };
  // EXPECT_EQ rather than ASSERT lets every case run and report, even after one fails.
  for (const Case& c : cases)
    EXPECT_EQ(checksum_for_archive(c.list, name), c.digest) << "list: " << c.list;
}

} // namespace
} // namespace quorvane::setup
