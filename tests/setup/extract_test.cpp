// Unpacking the two programs from real ZIP archives.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "setup/extract.hpp"
#include "support/fixtures.hpp"
#include "support/headless_app.hpp"
#include "support/zip_fixture.hpp"

namespace quorvane::setup {
namespace {

namespace fs = std::filesystem;
using testing::ZipMember;
using testing::ZipMethod;

// Each test gets its own temporary folder with an out folder inside for the programs. The archive
// is always engine.zip in that folder, and TearDown removes everything.
class Extract : public ::testing::Test {
protected:
  void SetUp() override {
    dir_ = testing::make_temp_dir("quorvane-extract");
    out_ = dir_ / "out";
    fs::create_directories(out_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Writes the members with the test's zip writer, then extracts into out_. A second call
  // overwrites the archive, which lets the loops reuse the same fixture.
  Result<ExtractedPaths> extract(const std::vector<ZipMember>& members) {
    testing::write_zip(archive(), members);
    return extract_ffmpeg_binaries(archive(), out_);
  }
  fs::path archive() const { return dir_ / "engine.zip"; }
  // Lists only the names directly inside out_. The failure tests use it to prove that nothing was
  // left behind.
  std::set<std::string> written() const {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(out_))
      names.insert(entry.path().filename().string());
    return names;
  }

  fs::path dir_;
  fs::path out_;
};

// Every method in the list must give back the exact bytes of both programs. The result pair is
// (ffmpeg path, ffprobe path), each under out_ with the entry's own file name.
TEST_F(Extract, DecodesEveryMethodTheReaderSupports) {
  // Data that compresses, and a tail that does not, so each decoder does real work.
  const std::string ffmpeg_data = std::string(200000, 'f') + testing::random_bytes(70000, 3);
  const std::string ffprobe_data = testing::random_bytes(50000, 4) + std::string(90000, 'p');
  for (ZipMethod method : {ZipMethod::stored, ZipMethod::deflate, ZipMethod::bzip2, ZipMethod::lzma,
                           ZipMethod::xz, ZipMethod::zstd}) {
    // SCOPED_TRACE tags each failure with the enum's number, so the output shows which method
    // broke.
    SCOPED_TRACE(static_cast<int>(method));
    auto paths = extract({{"ffmpeg", ffmpeg_data, method}, {"ffprobe", ffprobe_data, method}});
    ASSERT_TRUE(paths) << paths.error();
    EXPECT_EQ(paths->first, out_ / "ffmpeg");
    EXPECT_EQ(paths->second, out_ / "ffprobe");
    EXPECT_EQ(testing::read_file(out_ / "ffmpeg"), ffmpeg_data);
    EXPECT_EQ(testing::read_file(out_ / "ffprobe"), ffprobe_data);
  }
}

// Archives from libarchive's writer read the same as those from the test writer. They begin with a
// directory entry "bin/", and only stored and deflate are tried.
TEST_F(Extract, ReadsArchivesFromLibarchivesOwnWriter) {
  const std::string data = std::string(100000, 'x') + testing::random_bytes(1000);
  for (ZipMethod method : {ZipMethod::stored, ZipMethod::deflate}) {
    testing::write_zip_libarchive(
        archive(),
        {{"bin/", "", method}, {"bin/ffmpeg", data, method}, {"bin/ffprobe", data + "p", method}});
    auto paths = extract_ffmpeg_binaries(archive(), out_);
    ASSERT_TRUE(paths) << paths.error();
    EXPECT_EQ(testing::read_file(paths->first), data);
    EXPECT_EQ(testing::read_file(paths->second), data + "p");
  }
}

// An entry is taken when the text after its last '/' or '\\' is exactly ffmpeg or ffprobe, with or
// without a lower-case ".exe". Here, unlike archive_file_name, a backslash does split the path.
// The file keeps the matched name, ".exe" included.
TEST_F(Extract, TakesEntriesByLastComponentAnywhere) {
  auto paths = extract({{"ffmpeg-6.1/", ""},
                        {"ffmpeg-6.1/README.txt", "readme"},
                        {"ffmpeg-6.1/bin/ffmpeg.exe", "mpeg", ZipMethod::deflate},
                        {"ffmpeg-6.1\\bin\\ffprobe.exe", "probe", ZipMethod::stored},
                        {"ffmpeg-6.1/bin/FFmpeg", "wrong case"},
                        {"ffmpeg-6.1/bin/ffplay.exe", "play"},
                        {"ffmpeg-6.1/bin/..", "dots"}});
  ASSERT_TRUE(paths) << paths.error();
  EXPECT_EQ(paths->first, out_ / "ffmpeg.exe");
  EXPECT_EQ(paths->second, out_ / "ffprobe.exe");
  // Only the two matched entries reach disk. README, ffplay, the wrongly cased FFmpeg and the ".."
  // entry are not written.
  EXPECT_EQ(written(), (std::set<std::string>{"ffmpeg.exe", "ffprobe.exe"}));
  EXPECT_EQ(testing::read_file(out_ / "ffprobe.exe"), "probe");
}

// The directory entry "ffmpeg/" has an empty last component, so it is not taken as the program;
// the files inside it still are.
TEST_F(Extract, FolderNamedLikeAProgramIsSkipped) {
  auto paths = extract({{"ffmpeg/", ""}, {"ffmpeg/ffmpeg", "m"}, {"ffmpeg/ffprobe", "p"}});
  ASSERT_TRUE(paths) << paths.error();
  EXPECT_EQ(written(), (std::set<std::string>{"ffmpeg", "ffprobe"}));
  EXPECT_EQ(testing::read_file(out_ / "ffmpeg"), "m");
}

// When two entries match the same name, the later one's bytes replace the earlier one's.
TEST_F(Extract, LaterEntryOfTheSameNameWins) {
  auto paths = extract({{"a/ffmpeg", "first"}, {"ffprobe", "p"}, {"b/ffmpeg", "second"}});
  ASSERT_TRUE(paths) << paths.error();
  EXPECT_EQ(testing::read_file(out_ / "ffmpeg"), "second");
}

// ffmpeg is reported before ffprobe, so the message names ffmpeg when both are missing or only
// wrongly cased names exist.
TEST_F(Extract, MissingPrograms) {
  struct Case {
    std::vector<ZipMember> members;
    const char* error;
  };
  const Case cases[] = {
      {{{"ffprobe", "p"}}, "ffmpeg binary not found in zip archive"},
      {{{"ffmpeg", "m"}}, "ffprobe binary not found in zip archive"},
      {{{"README", "r"}}, "ffmpeg binary not found in zip archive"},
      {{}, "ffmpeg binary not found in zip archive"},
      {{{"ffmpeg.EXE", "m"}, {"FFPROBE", "p"}}, "ffmpeg binary not found in zip archive"},
  };
  for (const Case& c : cases) {
    // The out folder is emptied before each case, so written() sees only what this case left.
    fs::remove_all(out_);
    fs::create_directories(out_);
    auto paths = extract(c.members);
    ASSERT_FALSE(paths);
    EXPECT_EQ(paths.error(), c.error);
    // When only one program was found, it was already written, and the failure for the other
    // removes it.
    EXPECT_EQ(written(), std::set<std::string>{}) << "the one program found is removed";
  }
}

// A CRC mismatch can only be known after all of a member's data is read and written. The error
// names the program and mentions CRC, and both the ffmpeg already written and the partial ffprobe
// must be gone.
TEST_F(Extract, BadCrcFailsAfterTheDataAndRemovesWhatWasWritten) {
  const std::string data = testing::random_bytes(300000, 9);
  for (ZipMethod method : {ZipMethod::stored, ZipMethod::deflate, ZipMethod::xz}) {
    SCOPED_TRACE(static_cast<int>(method));
    fs::remove_all(out_);
    fs::create_directories(out_);
    auto paths = extract({{"ffmpeg", "m"}, {"ffprobe", data, method, /*bad_crc=*/true}});
    ASSERT_FALSE(paths);
    EXPECT_TRUE(paths.error().starts_with("Failed to extract ffprobe: ")) << paths.error();
    EXPECT_NE(paths.error().find("CRC"), std::string::npos) << paths.error();
    EXPECT_EQ(written(), std::set<std::string>{});
  }
}

TEST_F(Extract, EntriesTheReaderCannotOpen) {
  // Deflate64 is not decoded here; an encrypted member needs a password that is never given.
  // Either fails as the entry is opened, taken or not; earlier files go.
  struct Case {
    ZipMember member;
    const char* error;
  };
  // Entry numbers count from zero, so the middle member is entry 1. The README case shows the
  // error comes even for an entry whose name would not be taken.
  const Case cases[] = {
      {{"ffprobe", "p", ZipMethod::deflate64},
       "Failed to read zip entry 1: Unsupported ZIP compression method (deflation-64-bit)"},
      {{"README", "r", ZipMethod::deflate64},
       "Failed to read zip entry 1: Unsupported ZIP compression method (deflation-64-bit)"},
      {{"ffprobe", "p", ZipMethod::stored, false, /*encrypted=*/true},
       "Failed to read zip entry 1: Passphrase required for this entry"},
  };
  for (const Case& c : cases) {
    fs::remove_all(out_);
    fs::create_directories(out_);
    // The member under test sits between a good ffmpeg and a good ffprobe, so each failure follows
    // one file already written.
    auto paths = extract({{"ffmpeg", "m"}, c.member, {"ffprobe", "p"}});
    ASSERT_FALSE(paths);
    EXPECT_EQ(paths.error(), c.error);
    EXPECT_EQ(written(), std::set<std::string>{});
  }
}

// A member is written no further than it declares, nor beyond the absolute limit, whatever
// its data unpacks to.
TEST_F(Extract, MembersStopAtTheirDeclaredSizeAndTheLimit) {
  const std::string zeros(1u << 20, '\0');
  struct Case {
    const char* name;
    ZipMember member;
    std::string error;
  };
  // Declared sizes are reported in whole MiB, rounded up: 3 << 30 bytes gives 3072 MiB, and (512
  // << 20) + 1 bytes gives 513 MiB. In the last three cases a member declares 4096 bytes but holds
  // 1 MiB of zeros; deflate, xz and stored must all fail. Only their prefix is pinned.
  const Case cases[] = {
      {"above the limit",
       {"ffmpeg", "m", ZipMethod::deflate, false, false, std::uint32_t{3} << 30},
       "Failed to extract ffmpeg: it declares 3072 MiB, more than the limit of 512 MiB"},
      {"just above the limit",
       {"ffmpeg", "m", ZipMethod::deflate, false, false, (std::uint32_t{512} << 20) + 1},
       "Failed to extract ffmpeg: it declares 513 MiB, more than the limit of 512 MiB"},
      {"deflate unpacking past its size",
       {"ffmpeg", zeros, ZipMethod::deflate, false, false, 4096},
       "Failed to extract ffmpeg: "},
      {"xz unpacking past its size",
       {"ffmpeg", zeros, ZipMethod::xz, false, false, 4096},
       "Failed to extract ffmpeg: "},
      {"stored data past its size",
       {"ffmpeg", zeros, ZipMethod::stored, false, false, 4096},
       "Failed to extract ffmpeg: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(out_);
    fs::create_directories(out_);
    // ffprobe is given as well, so the failure can only come from the first member.
    auto paths = extract({c.member, {"ffprobe", "p"}});
    ASSERT_FALSE(paths);
    EXPECT_TRUE(paths.error().starts_with(c.error)) << paths.error();
    EXPECT_EQ(written(), std::set<std::string>{});
  }
}

// A missing archive, a file that is not a ZIP (text or empty), and a missing output folder each
// have their own text. The last case shows that extraction does not create the output folder, and
// its error names the program being created.
TEST_F(Extract, FileErrors) {
  auto missing = extract_ffmpeg_binaries(dir_ / "absent.zip", out_);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), "Failed to open zip: No such file or directory");

  for (const std::string& bytes : {std::string("this is not a zip archive"), std::string()}) {
    testing::write_file(archive(), bytes);
    auto corrupt = extract_ffmpeg_binaries(archive(), out_);
    ASSERT_FALSE(corrupt);
    EXPECT_TRUE(corrupt.error().starts_with("Failed to read zip archive: ")) << corrupt.error();
  }

  testing::write_zip(archive(), {{"ffmpeg", "m"}, {"ffprobe", "p"}});
  auto no_folder = extract_ffmpeg_binaries(archive(), dir_ / "absent");
  ASSERT_FALSE(no_folder);
  EXPECT_EQ(no_folder.error(), "Failed to create ffmpeg: No such file or directory");
}

// A symlink at the target path is replaced by a regular file rather than written through, so the
// file it pointed to keeps "keep".
TEST_F(Extract, ReplacesALinkInsteadOfWritingThroughIt) {
  const fs::path elsewhere = dir_ / "elsewhere";
  testing::write_file(elsewhere, "keep");
  fs::create_symlink(elsewhere, out_ / "ffmpeg");
  auto paths = extract({{"ffmpeg", "new"}, {"ffprobe", "p"}});
  ASSERT_TRUE(paths) << paths.error();
  EXPECT_EQ(testing::read_file(elsewhere), "keep");
  EXPECT_FALSE(fs::is_symlink(out_ / "ffmpeg"));
  EXPECT_EQ(testing::read_file(out_ / "ffmpeg"), "new");
}

} // namespace
} // namespace quorvane::setup
