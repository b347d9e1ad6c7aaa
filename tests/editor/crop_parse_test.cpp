// Reading FFmpeg's crop-detection output: which lines count, which value wins, and how the
// winner's four fields are read.
#include <gtest/gtest.h>

#include <string>
#include <variant>

#include "media/crop_detect.hpp"

namespace quorvane::media {
namespace {

// Each copy ends with a newline, so repeat("a", 2) is "a\na\n".
std::string repeat(const std::string& line, int times) {
  std::string text;
  for (int i = 0; i < times; ++i)
    text += line + "\n";
  return text;
}

// As FFmpeg 5.1 prints it: the first crop line shares its line with a progress report that
// ended in a bare carriage return.
const std::string captured =
    "ffmpeg version 5.1.9-0+deb12u1 Copyright (c) 2000-2026 the FFmpeg developers\n"
    "Input #0, mov,mp4,m4a,3gp,3g2,mj2, from 'lb.mp4':\n"
    "  Duration: 00:00:02.00, start: 0.000000, bitrate: 96 kb/s\n"
    "Output #0, null, to 'pipe:':\n"
    "frame=    1 fps=0.0 q=-0.0 size=N/A time=00:00:00.04 bitrate=N/A speed=0.465x    \r"
    "[Parsed_cropdetect_0 @ 0x556f2e57c2c0] x1:0 x2:319 y1:32 y2:207 w:320 h:176 x:0 y:32 "
    "pts:1024 t:0.080000 crop=320:176:0:32\n"
    "[Parsed_cropdetect_0 @ 0x556f2e57c2c0] x1:0 x2:319 y1:32 y2:207 w:320 h:176 x:0 y:32 "
    "pts:1536 t:0.120000 crop=320:176:0:32\n"
    "[Parsed_cropdetect_0 @ 0x556f2e57c2c0] x1:0 x2:319 y1:0 y2:239 w:320 h:240 x:0 y:0 "
    "pts:2048 t:0.160000 crop=320:240:0:0\n"
    "frame=   50 fps=0.0 q=-0.0 Lsize=N/A time=00:00:02.00 bitrate=N/A speed=9.66x    \n"
    "video:23kB audio:0kB subtitle:0kB other streams:0kB global headers:0kB muxing overhead: "
    "unknown\n";

// answer holds either the rectangle expected from parse_crop_output or its expected error text.
struct Case {
  const char* name;
  std::string text;
  std::variant<CropRect, std::string> answer;
};

class CropParse : public ::testing::TestWithParam<Case> {};

TEST_P(CropParse, Answers) {
  const Case& c = GetParam();
  const auto result = parse_crop_output(c.text);
  if (const auto* rect = std::get_if<CropRect>(&c.answer)) {
    ASSERT_TRUE(result) << result.error();
    EXPECT_EQ(*result, *rect);
  } else {
    // result->w is read only when this assertion fails, that is when a rectangle came back where
    // an error was expected.
    ASSERT_FALSE(result) << "w " << result->w << " h " << result->h;
    EXPECT_EQ(result.error(), std::get<std::string>(c.answer));
  }
}

// Each case's name becomes its test name. In captured_output, 320:176:0:32 appears twice and
// 320:240:0:0 once, so the first wins even though it begins a line after a bare carriage return.
// In tie_goes_to_first_to_reach_it, both values end with two votes, and 2:2 wins because it
// reached two first. In later_majority_overtakes, 2:2 reaches two first, but 1:1 ends with three
// and wins. In carriage_return_without_feed_stays, the "\r" stays in the y field, which then fails
// to read. The plus and leading-zero cases show that each field reads as an unsigned 32-bit
// decimal, up to 4294967295.
INSTANTIATE_TEST_SUITE_P(
    Cases, CropParse,
    ::testing::Values(
        Case{"captured_output", captured, CropRect{320, 176, 0, 32}},
        Case{"most_frequent_wins",
             repeat("[Parsed_cropdetect_0 @ 0x1] crop=1920:816:0:132", 20) +
                 repeat("[Parsed_cropdetect_0 @ 0x1] crop=1920:800:0:140", 300),
             CropRect{1920, 800, 0, 140}},
        // Counting the second marker too would make 1:2:3:4 win three to two.
        Case{"only_first_marker_of_a_line",
             repeat("crop=10:20:30:40 crop=1:2:3:4", 2) + "crop=1:2:3:4\n",
             CropRect{10, 20, 30, 40}},
        Case{"space_ends_value", "crop=64:48:0:8 pts:1 t:0.1\n", CropRect{64, 48, 0, 8}},
        // A tab does not end the value: it is a different value that then fails to read.
        Case{"tab_kept_in_value", repeat("crop=8:8:0:0\tmore", 2) + "crop=8:8:0:0 more\n",
             std::string("Invalid crop y")},
        Case{"tab_value_counted_apart", "crop=8:8:0:0\tmore\n" + repeat("crop=8:8:0:0", 2),
             CropRect{8, 8, 0, 0}},
        Case{"two_and_four_colons_ignored",
             repeat("crop=1:2:3", 5) + repeat("crop=1:2:3:4:5", 5) + "crop=4:3:2:1\n",
             CropRect{4, 3, 2, 1}},
        Case{"no_qualifying_candidate", repeat("crop=1:2:3", 3) + "crop=\ncrop= 1:2:3:4\n",
             std::string("No crop detected")},
        Case{"no_marker_at_all", "clip.mp4: No such file or directory\n",
             std::string("No crop detected")},
        Case{"empty_output", "", std::string("No crop detected")},
        Case{"crlf_line_end_dropped", "crop=1:2:3:4\r\ncrop=1:2:3:4\r\n", CropRect{1, 2, 3, 4}},
        Case{"last_line_without_feed", "frame=1\ncrop=5:6:7:8", CropRect{5, 6, 7, 8}},
        Case{"carriage_return_without_feed_stays", "crop=5:6:7:8\r", std::string("Invalid crop y")},
        Case{"plus_sign_accepted", "crop=+16:+9:+0:+4294967295\n", CropRect{16, 9, 0, 4294967295u}},
        Case{"leading_zeros_accepted", "crop=0016:009:0:0\n", CropRect{16, 9, 0, 0}},
        Case{"minus_width", "crop=-16:100:0:0\n", std::string("Invalid crop width")},
        Case{"sign_alone", "crop=+:100:0:0\n", std::string("Invalid crop width")},
        Case{"bad_height", "crop=16:1e2:0:0\n", std::string("Invalid crop height")},
        Case{"x_overflows_u32", "crop=16:9:4294967296:0\n", std::string("Invalid crop x")},
        Case{"empty_y", "crop=16:9:0:\n", std::string("Invalid crop y")},
        // The first invalid field decides.
        Case{"first_bad_field_decides", "crop=16:-9:x:\n", std::string("Invalid crop height")},
        Case{"tie_goes_to_first_to_reach_it",
             "crop=1:1:0:0\ncrop=2:2:0:0\ncrop=2:2:0:0\ncrop=1:1:0:0\n", CropRect{2, 2, 0, 0}},
        Case{"later_majority_overtakes",
             "crop=2:2:0:0\ncrop=2:2:0:0\ncrop=1:1:0:0\ncrop=1:1:0:0\ncrop=1:1:0:0\n",
             CropRect{1, 1, 0, 0}}),
    [](const auto& info) { return std::string(info.param.name); });

// The source is limited to listed container formats and the file protocol, only the first 120
// seconds are scanned, and the output is discarded through the null muxer.
TEST(CropDetectArgs, ExactListAndFileFormForOptionLikePaths) {
  using Args = std::vector<std::string>;
  EXPECT_EQ(
      crop_detect_args("/v/clip one.mp4"),
      (Args{"-format_whitelist", "mov,matroska,avi,gif,mpegts", "-protocol_whitelist", "file", "-i",
            "/v/clip one.mp4", "-t", "120", "-vf", "cropdetect=24:16:0", "-f", "null", "-"}));
  // Index 5 is the value after "-i". A path starting with "-" gets "./" prefixed so it can't be
  // taken as an option.
  EXPECT_EQ(crop_detect_args("-clip.mp4")[5], "./-clip.mp4");
  EXPECT_EQ(crop_detect_args("-")[5], "./-");
  // A hyphen anywhere but at the start leaves the path unchanged.
  EXPECT_EQ(crop_detect_args("clip-1.mp4")[5], "clip-1.mp4");
}

// The fields serialise in the order w, h, x, y.
TEST(CropRectJson, KeysInOrder) {
  EXPECT_EQ(serialize_crop_rect({1920, 800, 0, 140}).dump(), R"({"w":1920,"h":800,"x":0,"y":140})");
}

} // namespace
} // namespace quorvane::media
