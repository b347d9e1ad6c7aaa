// The pure rules of the editor's frame tools: names, times, the frame run's arguments and
// the data URL form.
#include <gtest/gtest.h>

#include <unistd.h>

#include <fstream>

#include "media/editor_frames.hpp"
#include "support/editor_fixtures.hpp"
#include "support/headless_app.hpp"

namespace quorvane::media {
namespace {

// Three decimals, rounded by the double's stored binary value: 12.3456 gives 12.346, and whole
// numbers get .000.
TEST(EditorNames, FrameTimeHasThreeCorrectlyRoundedDecimals) {
  struct Case {
    double timestamp;
    const char* name;
  };
  for (const Case& c : {
           Case{12.3456, "frame_12.346.png"},
           Case{12.5, "frame_12.500.png"},
           Case{0, "frame_0.000.png"},
           Case{3, "frame_3.000.png"},
           // Exact binary halves go to the even digit.
           Case{0.0625, "frame_0.062.png"},
           Case{0.1875, "frame_0.188.png"},
           Case{4.0625, "frame_4.062.png"},
           // Stored just below the decimal half, so it rounds down.
           Case{1.0005, "frame_1.000.png"},
           Case{7199.9996, "frame_7200.000.png"},
       }) {
    // 7199.9996 carries through every digit to 7200.000.
    EXPECT_EQ(frame_file_name(c.timestamp), c.name) << c.timestamp;
  }
}

TEST(EditorNames, ThumbIndexHasFourDigits) {
  // Indices are padded with zeros to four digits, so names of up to 9999 sort in strip order.
  EXPECT_EQ(thumb_file_name(1), "thumb_0001.png");
  EXPECT_EQ(thumb_file_name(30), "thumb_0030.png");
  EXPECT_EQ(thumb_file_name(35), "thumb_0035.png");
}

TEST(EditorFolder, NamedAfterProcessUnderTheUsersTemporaryFolder) {
  testing::HeadlessApp app; // sets TMPDIR to the test's own folder
  const auto folder = editor_temp_dir();
  // editor_temp_dir gives either a path or an error; error() holds the reason when there is no
  // path.
  ASSERT_TRUE(folder) << folder.error();
  // The folder is a fixed prefix plus this process's id, directly under the user's temporary
  // folder, so two running programs get separate folders.
  EXPECT_EQ(*folder, app.user_temp_dir() / ("quorvane-thumbs-" + std::to_string(::getpid())));
}

TEST(ThumbnailCount, ClampedToTwoThroughThirty) {
  // 4294967295u is the largest 32-bit unsigned count and still clamps to 30.
  const std::pair<std::uint32_t, std::uint32_t> cases[] = {
      {0, 2}, {1, 2}, {2, 2}, {20, 20}, {30, 30}, {31, 30}, {100, 30}, {4294967295u, 30}};
  for (const auto& [requested, n] : cases)
    EXPECT_EQ(thumbnail_count(requested), n) << requested;
}

TEST(ThumbnailTimes, SpreadOverTheInsideOfTheDuration) {
  using Times = std::vector<std::string>;
  // Durations are in microseconds and times sit duration/(count+1) apart: 10 000 000 / 5 gives 2
  // second steps; 9 s with count 0 clamps to 2, giving 3 and 6; 12.345678 / 3 = 4.115226 prints
  // 4.115, and twice that prints 8.230.
  EXPECT_EQ(thumbnail_times(10'000'000, 4), (Times{"2.000", "4.000", "6.000", "8.000"}));
  EXPECT_EQ(thumbnail_times(9'000'000, 0), (Times{"3.000", "6.000"}));
  EXPECT_EQ(thumbnail_times(12'345'678, 2), (Times{"4.115", "8.230"}));
  // 100 clamps to 30, so the step is 10/31 s: the first is 0.3226 → 0.323, index 14 is 15 × 10/31
  // = 4.8387 → 4.839, the last 30 × 10/31 = 9.6774 → 9.677.
  const Times thirty = thumbnail_times(10'000'000, 100);
  ASSERT_EQ(thirty.size(), 30u);
  EXPECT_EQ(thirty.front(), "0.323");
  EXPECT_EQ(thirty[14], "4.839");
  EXPECT_EQ(thirty.back(), "9.677");
}

TEST(FrameRunArgs, ExactListWithFileFormForOptionLikePaths) {
  using Args = std::vector<std::string>;
  // In this list index 8 is the input path and 13 the output; a space in the path stays inside one
  // argument.
  EXPECT_EQ(frame_run_args("12.346", "/v/my clip.mp4", 320, "/tmp/q/frame_12.346.png"),
            (Args{"-y", "-ss", "12.346", "-format_whitelist", "mov,matroska,avi,gif,mpegts",
                  "-protocol_whitelist", "file", "-i", "/v/my clip.mp4", "-frames:v", "1", "-vf",
                  "scale=320:-1", "/tmp/q/frame_12.346.png"}));
  const Args relative = frame_run_args("1.000", "-clip.mp4", 0, "-tmp/q/thumb_0001.png");
  // A relative path starting with a dash gets ./ in front so ffmpeg reads it as a file, for the
  // input and the output alike.
  EXPECT_EQ(relative[8], "./-clip.mp4");
  // A width of 0 passes into the scale filter unchanged.
  EXPECT_EQ(relative[12], "scale=0:-1");
  EXPECT_EQ(relative[13], "./-tmp/q/thumb_0001.png");
  EXPECT_EQ(frame_run_args("1.000", "-", 1, "clip-1/a.png")[8], "./-");
  // A path with a dash only in its middle is left as it is.
  EXPECT_EQ(frame_run_args("1.000", "-", 1, "clip-1/a.png")[13], "clip-1/a.png");
}

class DataUrl : public ::testing::Test {
protected:
  // Each test gets its own temporary folder, removed with its contents by the destructor.
  std::filesystem::path dir = testing::make_temp_dir("quorvane-data-url");
  ~DataUrl() override { std::filesystem::remove_all(dir); }

  std::string file_with(const std::string& bytes) {
    // Every call rewrites the same file.png, truncating earlier bytes.
    const auto path = dir / "file.png";
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
    return path.string();
  }
};

TEST_F(DataUrl, StandardPaddedBase64OfTheWholeFile) {
  // The test vectors of RFC 4648.
  const std::pair<const char*, const char*> cases[] = {{"", ""},
                                                       {"f", "Zg=="},
                                                       {"fo", "Zm8="},
                                                       {"foo", "Zm9v"},
                                                       {"foob", "Zm9vYg=="},
                                                       {"fooba", "Zm9vYmE="},
                                                       {"foobar", "Zm9vYmFy"},
                                                       {"\xfb\xff", "+/8="}};
  // Empty bytes give the bare prefix; the other cases show = padding for one or two leftover
  // bytes.
  for (const auto& [bytes, text] : cases) {
    const auto url = png_file_to_data_url(file_with(bytes));
    ASSERT_TRUE(url) << url.error();
    EXPECT_EQ(*url, std::string("data:image/png;base64,") + text) << bytes;
  }
}

TEST_F(DataUrl, LargeFileEncodesInOnePieceWithoutLineBreaks) {
  // 7 MiB plus one byte, so the last group of three is short and gets padding.
  std::string bytes(7 * 1024 * 1024 + 1, '\0');
  for (std::size_t i = 0; i < bytes.size(); ++i)
    bytes[i] = static_cast<char>(i * 7 % 251);
  const auto url = png_file_to_data_url(file_with(bytes));
  ASSERT_TRUE(url) << url.error();
  EXPECT_EQ(url->find('\n'), std::string::npos);
  // 22 is the length of the data:image/png;base64, prefix and each 3 bytes become 4 characters,
  // rounded up: 7 340 033 bytes give 2 446 678 groups, 9 786 712 characters, 9 786 734 in all.
  EXPECT_EQ(url->size(), 22 + 4 * ((bytes.size() + 2) / 3));
  // Decoding gives back the original bytes exactly.
  EXPECT_EQ(testing::png_bytes_of_data_url(*url), bytes);
}

TEST_F(DataUrl, UnreadableFileNamesPathAndCause) {
  const std::string missing = (dir / "missing.png").string();
  // The error names the path and the system's reason.
  EXPECT_EQ(png_file_to_data_url(missing).error(),
            "Failed to read " + missing + ": No such file or directory");
  EXPECT_EQ(png_file_to_data_url(dir.string()).error(),
            "Failed to read " + dir.string() + ": Is a directory");
}

} // namespace
} // namespace quorvane::media
