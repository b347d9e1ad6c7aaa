// Reading FFprobe's JSON and turning it into what the pages see about a file.
#include <gtest/gtest.h>

#include <limits>

#include "media/ffprobe_records.hpp"
#include "media/probe.hpp"

namespace quorvane::media {
namespace {

// Typical probe output: the first stream repeats "default" inside disposition and the second gives
// "0/0" as its rate, and neither keeps the text from being read, since only a field repeated among
// a record's own fields is refused.
const char* const typical = R"({
  "streams": [
    {"index": 0, "codec_name": "h264", "codec_type": "video", "width": 1920, "height": 1080,
     "r_frame_rate": "30000/1001", "display_aspect_ratio": "16:9",
     "disposition": {"default": 1, "default": 1}, "tags": {"language": "und"}},
    {"index": 1, "codec_name": "aac", "codec_type": "audio", "r_frame_rate": "0/0"}
  ],
  "format": {"filename": "clip.mp4", "duration": "12.500000", "bit_rate": "1234567",
             "tags": {"major_brand": "isom"}}
})";

TEST(FfprobeRecords, ReadsTypicalOutput) {
  auto output = read_ffprobe_output(typical);
  ASSERT_TRUE(output) << output.error();
  ASSERT_EQ(output->streams.size(), 2u);
  EXPECT_EQ(output->streams[0].codec_type, "video");
  EXPECT_EQ(output->streams[0].width, 1920u);
  EXPECT_EQ(output->streams[0].r_frame_rate, "30000/1001");
  // A key the stream does not carry reads as nullopt, not as zero, so the audio stream has no
  // width.
  EXPECT_EQ(output->streams[1].width, std::nullopt);
  EXPECT_EQ(output->format.duration, "12.500000");

  // The values below trace as: bit_rate "1234567" becomes 1234 kbps by dividing by 1000 and
  // dropping the remainder, "30000/1001" becomes 29.97, "12.500000" becomes 12.5, hasAudio comes
  // from the aac stream, fileName is the last part of the path, and fileSize is the 4096 passed
  // here.
  auto info = video_info_from(*output, "/videos/clip.mp4", 4096);
  ASSERT_TRUE(info) << info.error();
  // The whole serialized text is compared, so this pins the key names, their order, and that the
  // numbers are written as numbers.
  EXPECT_EQ(serialize_video_info(*info).dump(),
            R"({"width":1920,"height":1080,"duration":12.5,"codec":"h264","fps":29.97,)"
            R"("bitrate":1234,"hasAudio":true,"fileSize":4096,"aspectRatio":"16:9",)"
            R"("filePath":"/videos/clip.mp4","fileName":"clip.mp4"})");
}

// Records may also come as arrays of their fields in a fixed order, and one list may mix the array
// form with objects, as the second stream does.
TEST(FfprobeRecords, ArrayFormsAndNullOptionals) {
  // In the stream array the second place is codec_name and the third and fourth are width and
  // height, and in the format array the second place is bit_rate; a null in any place reads as
  // absent.
  auto output = read_ffprobe_output(
      R"([[["video", null, 640, null, "25", null], {"codec_type": "audio", "width": null}],
          [null, "64000"]])");
  ASSERT_TRUE(output) << output.error();
  EXPECT_EQ(output->streams[0].codec_name, std::nullopt);
  EXPECT_EQ(output->streams[0].width, 640u);
  EXPECT_EQ(output->streams[0].height, std::nullopt);
  EXPECT_EQ(output->format.bit_rate, "64000");
  // The format-only record wraps a single field, so its array form is a one-element array holding
  // the format array, whose first place is duration.
  auto only = read_format_only(R"([["3.5", null]])");
  ASSERT_TRUE(only) << only.error();
  EXPECT_EQ(only->format.duration, "3.5");
  // An empty format object is accepted, with each of its fields absent.
  auto empty_format = read_format_only(R"({"format": {}})");
  ASSERT_TRUE(empty_format) << empty_format.error();
  EXPECT_EQ(empty_format->format.duration, std::nullopt);
}

// Each text must be refused, word for word where a message is given: strings are not taken for
// numbers or numbers for strings, widths must fit an unsigned 32-bit value, codec_type, streams
// and format are required, and a field given twice in a record is refused.
TEST(FfprobeRecords, Refusals) {
  struct Case {
    const char* name;
    const char* text;
    const char* error; // the whole text, or "" when any description will do
  };
  for (const Case& c : {
           Case{"bit rate as number", R"({"streams": [], "format": {"bit_rate": 128000}})",
                "invalid type: integer `128000`, expected a string"},
           Case{"duration as number", R"({"streams": [], "format": {"duration": 12.5}})",
                "invalid type: floating point `12.5`, expected a string"},
           Case{"stream without type",
                R"({"streams": [{"codec_type": "video"}, {"codec_name": "h264"}], "format": {}})",
                "missing field `codec_type`"},
           Case{"type null", R"({"streams": [{"codec_type": null}], "format": {}})",
                "invalid type: null, expected a string"},
           Case{"repeated stream key",
                R"({"streams": [{"codec_type": "video", "width": 2, "width": 2}], "format": {}})",
                "duplicate field `width`"},
           Case{"repeated top key", R"({"streams": [], "format": {}, "streams": []})",
                "duplicate field `streams`"},
           Case{"repeated format key",
                R"({"streams": [], "format": {"duration": "1", "duration": "2"}})",
                "duplicate field `duration`"},
           Case{"negative width", R"({"streams": [{"codec_type": "video", "width": -1}],
                "format": {}})",
                "invalid value: integer `-1`, expected u32"},
           Case{"width too large", R"({"streams": [{"codec_type": "video", "width": 4294967296}],
                "format": {}})",
                "invalid value: integer `4294967296`, expected u32"},
           Case{"width as float", R"({"streams": [{"codec_type": "video", "width": 640.0}],
                "format": {}})",
                "invalid type: floating point `640.0`, expected u32"},
           Case{"missing streams", R"({"format": {}})", "missing field `streams`"},
           Case{"missing format", R"({"streams": []})", "missing field `format`"},
           Case{"streams null", R"({"streams": null, "format": {}})",
                "invalid type: null, expected a sequence"},
           Case{"format null", R"({"streams": [], "format": null})",
                "invalid type: null, expected struct FfprobeFormat"},
           Case{"top level text", R"("streams")",
                R"(invalid type: string "streams", expected struct FfprobeOutput)"},
           Case{"short array", R"([[]])",
                "invalid length 1, expected struct FfprobeOutput with 2 elements"},
           Case{"long stream array", R"([[["video", null, null, null, null, null, null]], {}])",
                "invalid length 7, expected struct FfprobeStream with 6 elements"},
           Case{"short format array", R"({"streams": [], "format": ["1"]})",
                "invalid length 1, expected struct FfprobeFormat with 2 elements"},
           Case{"trailing value", R"({"streams": [], "format": {}} {})", ""},
           Case{"not JSON", "N/A", ""},
           Case{"empty", "", ""},
       }) {
    auto output = read_ffprobe_output(c.text);
    ASSERT_FALSE(output) << c.name;
    if (*c.error)
      EXPECT_EQ(output.error(), c.error) << c.name;
    else
      EXPECT_FALSE(output.error().empty()) << c.name;
  }
  // The format-only record has one field, so a two-element array is refused with a length error
  // that names that record.
  auto only = read_format_only(R"([[null, null], 1])");
  ASSERT_FALSE(only);
  EXPECT_EQ(only.error(), "invalid length 2, expected struct FormatOnly with 1 element");
  // A repeated field is refused in the format-only record just as in the full one.
  auto repeated = read_format_only(R"({"format": {"bit_rate": "1", "bit_rate": "1"}})");
  ASSERT_FALSE(repeated);
  EXPECT_EQ(repeated.error(), "duplicate field `bit_rate`");
}

// Keys no record names do not refuse the text, whatever they hold: null, nested arrays and
// objects, an unknown key given twice at the stream's own level, and keys repeated inside tags or
// side data all pass.
TEST(FfprobeRecords, UnknownKeysAreSkippedWhateverTheyHold) {
  auto output = read_ffprobe_output(R"({
    "programs": [], "streams": [{"codec_type": "video", "side_data_list": [{"a": 1, "a": 2}],
    "extra": null, "tags": {"k": "v", "k": "w"}, "unknown": "x", "unknown": 5}],
    "format": {"nb_streams": 1, "probe_score": 100}, "chapters": {"x": [1, 2]}})");
  ASSERT_TRUE(output) << output.error();
  EXPECT_EQ(output->streams.size(), 1u);
}

// The turn, the stream's index and the flags of pictures that are no video (a cover, still
// images, thumbnails) come from what FFprobe writes beside the record's fields; what they
// cannot be read from counts as no turn, no index and a video, never as a failed probe.
TEST(FfprobeRecords, TurnIndexAndPictures) {
  // Each case gives the keys spliced into one video stream, the rotation they should yield,
  // whether the stream counts as a picture, and the index it should yield.
  struct Case {
    const char* extra;
    std::optional<double> rotation;
    bool picture = false; // not the video
    std::optional<std::uint32_t> index = std::nullopt;
  };
  for (const Case& c : {
           // Rotation comes from the first side data entry that has a numeric one, whatever its
           // side_data_type, and side data wins over the rotate tag, 180 over 90; a string
           // rotation, a non-numeric tag, or side data and tags of the wrong shape give no
           // rotation.
           Case{R"("side_data_list": [{"side_data_type": "Display Matrix", "rotation": -90}])",
                -90},
           Case{R"("side_data_list": [{"side_data_type": "CPB properties"}, {"rotation": 90}])",
                90},
           Case{R"("tags": {"rotate": "270"})", 270}, // FFprobe before version 5
           Case{R"("side_data_list": [{"rotation": 180}], "tags": {"rotate": "90"})", 180},
           Case{R"("side_data_list": [{"rotation": "90"}], "tags": {"rotate": "x"})", std::nullopt},
           Case{R"("side_data_list": {"rotation": 90}, "tags": [])", std::nullopt},
           Case{R"("disposition": {"attached_pic": 1})", std::nullopt, true},
           Case{R"("disposition": {"still_image": 1})", std::nullopt, true},
           Case{R"("disposition": {"timed_thumbnails": 1, "default": 1})", std::nullopt, true},
           Case{R"("disposition": {"attached_pic": 0, "default": 1})", std::nullopt},
           Case{R"("disposition": {"attached_pic": "1"})", std::nullopt},
           Case{R"("disposition": null)", std::nullopt},
           Case{R"("index": 3)", std::nullopt, false, 3},
           Case{R"("index": -1)", std::nullopt},
           Case{R"("index": "3")", std::nullopt},
           Case{R"("index": 2.5)", std::nullopt},
       }) {
    // The cases' keys are placed after codec_type in the only stream, so every case reads as a
    // video stream apart from what it adds.
    const std::string text =
        std::string(R"({"streams": [{"codec_type": "video", )") + c.extra + R"(}], "format": {}})";
    auto output = read_ffprobe_output(text);
    ASSERT_TRUE(output) << c.extra << ": " << output.error();
    EXPECT_EQ(output->streams[0].rotation, c.rotation) << c.extra;
    // Setting attached_pic, still_image or timed_thumbnails to the number 1 makes
    // main_video_stream pass over the stream and return nullptr here; a value of 0, the string
    // "1", or a null disposition leave it the video.
    EXPECT_EQ(main_video_stream(*output) == nullptr, c.picture) << c.extra;
    // Only a non-negative integer gives an index: -1, "3" and 2.5 leave it absent, and none of
    // these fail the read.
    EXPECT_EQ(output->streams[0].index, c.index) << c.extra;
  }
}

// Size and ratio are swapped when the turn lies near an odd multiple of 90 degrees: 89.5 and 450
// swap, 88 and 45 do not, and a NaN or infinite turn counts as no turn.
TEST(ProbeRules, QuarterTurnsSwapTheSize) {
  struct Case {
    std::optional<double> rotation;
    bool swapped;
  };
  for (const Case& c :
       {Case{90, true}, Case{-90, true}, Case{270, true}, Case{-270, true}, Case{450, true},
        Case{89.5, true}, Case{0, false}, Case{180, false}, Case{-180, false}, Case{360, false},
        Case{45, false}, Case{88, false}, Case{std::nullopt, false},
        Case{std::numeric_limits<double>::quiet_NaN(), false},
        Case{std::numeric_limits<double>::infinity(), false}}) {
    FfprobeOutput output;
    FfprobeStream video;
    video.codec_type = "video";
    video.width = 1280;
    video.height = 720;
    video.display_aspect_ratio = "16:9";
    video.rotation = c.rotation;
    output.streams = {video};
    // A file size of zero is allowed, since only the size and ratio are checked here.
    auto info = video_info_from(output, "phone.mp4", 0);
    ASSERT_TRUE(info) << info.error();
    // Used only to label failures, because the failure message cannot print an optional directly.
    const double degrees = c.rotation.value_or(0);
    EXPECT_EQ(info->width, c.swapped ? 720u : 1280u) << degrees;
    EXPECT_EQ(info->height, c.swapped ? 1280u : 720u) << degrees;
    EXPECT_EQ(info->aspect_ratio, c.swapped ? "9:16" : "16:9") << degrees;
  }
  // turned_ratio swaps the two sides of a W:H text, turning 640:267 into 267:640, and leaves text
  // without that shape as it is.
  EXPECT_EQ(turned_ratio("N/A"), "N/A");
  EXPECT_EQ(turned_ratio("640:267"), "267:640");
}

// A rate is a plain number or N/D with a positive D, rounded to two decimals: 30000/1001 is
// 29.97003 and gives 29.97, and 24000/1001 is 23.976 and gives 23.98; three parts, a zero or
// negative denominator, non-numeric text, or no text gives 0.
TEST(ProbeRules, FrameRate) {
  struct Case {
    std::optional<std::string> rate;
    double fps;
  };
  for (const Case& c :
       {Case{"30000/1001", 29.97}, Case{"24000/1001", 23.98}, Case{"25/1", 25}, Case{"25", 25},
        Case{"29.97", 29.97}, Case{"0/0", 0}, Case{"1/2/3", 0}, Case{"30/0", 0}, Case{"30/-1", 0},
        Case{"N/A", 0}, Case{"x/1", 0}, Case{"1/x", 0}, Case{"", 0}, Case{std::nullopt, 0},
        Case{"1/8", 0.13}, // 12.5 rounds away from zero
        Case{"-1/8", -0.13}, Case{"60000/1001", 59.94}})
    EXPECT_DOUBLE_EQ(frame_rate_from(c.rate), c.fps) << c.rate.value_or("<absent>");
}

// Frames that come unevenly are shown at the rate they average, not at the rate their
// timestamps are counted at; the time base gives the ticks the output keeps them in.
TEST(ProbeRules, ShownFrameRateAndTimeScale) {
  struct Rates {
    std::optional<std::string> nominal, average;
    double shown;
  };
  // The average is shown when it is positive and below the nominal rate, so 300/11 gives 27.27
  // against 60 and 127/12 gives 10.58 against 100; an average of 0/0, no average, or one above the
  // nominal (50 against 25) keeps the nominal rate, and a nominal 0/0 gives way to the average,
  // 24.
  for (const Rates& c : {Rates{"60/1", "300/11", 27.27}, Rates{"100/1", "127/12", 10.58},
                         Rates{"30000/1001", "30000/1001", 29.97}, Rates{"25/1", "0/0", 25},
                         Rates{"25/1", std::nullopt, 25}, Rates{"25/1", "50/1", 25},
                         Rates{"0/0", "24/1", 24}, Rates{"0/0", "0/0", 0}}) {
    FfprobeStream video;
    video.r_frame_rate = c.nominal;
    video.avg_frame_rate = c.average;
    EXPECT_DOUBLE_EQ(shown_frame_rate(video), c.shown)
        << c.nominal.value_or("<absent>") << " " << c.average.value_or("<absent>");
  }
  struct Base {
    std::optional<std::string> text;
    std::uint32_t scale;
  };
  // The time scale is the denominator of an N/D time base with a non-zero numerator, so 1001/30000
  // gives 30000; a zero part, a denominator of 4294967295, text without a slash, N/A, or no text
  // gives 0.
  for (const Base& c : {Base{"1/15360", 15360}, Base{"1/600", 600}, Base{"1001/30000", 30000},
                        Base{"1/0", 0}, Base{"0/1", 0}, Base{"1/4294967295", 0}, Base{"600", 0},
                        Base{"N/A", 0}, Base{std::nullopt, 0}})
    EXPECT_EQ(time_scale_from(c.text), c.scale) << c.text.value_or("<absent>");
}

// A bit rate is plain decimal digits with an optional leading plus, in bits per second, divided by
// 1000 with the remainder dropped: 1234567 gives 1234 and 999 gives 0. The largest 64-bit value
// gives 18446744073709551, one more overflows to 0, and spaces, a point, a minus or a lone plus
// give 0.
TEST(ProbeRules, BitRate) {
  struct Case {
    std::optional<std::string> text;
    std::uint64_t kbps;
  };
  for (const Case& c :
       {Case{"128000", 128}, Case{"1234567", 1234}, Case{"999", 0}, Case{"+5000", 5},
        Case{"18446744073709551615", 18446744073709551u}, Case{"18446744073709551616", 0},
        Case{"N/A", 0}, Case{"", 0}, Case{"-1000", 0}, Case{"+", 0}, Case{"128 000", 0},
        Case{"1000.0", 0}, Case{" 1000", 0}, Case{std::nullopt, 0}})
    EXPECT_EQ(bitrate_kbps_from(c.text), c.kbps) << c.text.value_or("<absent>");
}

// A given W:H ratio is used unless it is absent, N/A, empty, or has a zero side; otherwise width
// and height are reduced by their common divisor, 1280x534 by 2 into 640:267, equal sides reduce
// to 1:1 even at the largest 32-bit size, and a zero width or height gives N/A.
TEST(ProbeRules, AspectRatio) {
  struct Case {
    std::optional<std::string> given;
    std::uint32_t width, height;
    const char* ratio;
  };
  for (const Case& c :
       {Case{"16:9", 1920, 1080, "16:9"}, Case{"4:3", 1920, 1080, "4:3"},
        Case{"0:1", 1920, 1080, "16:9"}, Case{"N/A", 1280, 534, "640:267"},
        Case{"", 160, 120, "4:3"}, Case{std::nullopt, 1080, 1920, "9:16"},
        Case{std::nullopt, 0, 1080, "N/A"}, Case{std::nullopt, 1920, 0, "N/A"},
        Case{"0:1", 0, 0, "N/A"}, Case{std::nullopt, 4294967295u, 4294967295u, "1:1"}})
    EXPECT_EQ(aspect_ratio_from(c.given, c.width, c.height), c.ratio)
        << c.given.value_or("<absent>") << " " << c.width << "x" << c.height;
}

// Builds a stream with only the type, codec and size set, leaving the rest as a
// default-constructed stream has them.
FfprobeStream stream(std::string type, std::optional<std::string> codec = std::nullopt,
                     std::optional<std::uint32_t> width = std::nullopt,
                     std::optional<std::uint32_t> height = std::nullopt) {
  FfprobeStream s;
  s.codec_type = std::move(type);
  s.codec_name = std::move(codec);
  s.width = width;
  s.height = height;
  return s;
}

// The first stream whose type is video is used, so 320x240 wins over the later vp9 stream; a
// missing codec reads as unknown, an N/A duration and missing rates read as 0, and the audio
// stream sets has_audio.
TEST(ProbeRules, VideoStreamAndDefaults) {
  FfprobeOutput audio_first;
  audio_first.streams = {stream("audio", "aac"), stream("video", std::nullopt, 320, 240),
                         stream("video", "vp9", 10, 10)};
  audio_first.format.duration = "N/A";
  auto info = video_info_from(audio_first, "dir/sub/", 0);
  ASSERT_TRUE(info) << info.error();
  EXPECT_EQ(info->width, 320u);
  EXPECT_EQ(info->codec, "unknown");
  EXPECT_TRUE(info->has_audio);
  EXPECT_EQ(info->duration, 0.0);
  EXPECT_EQ(info->fps, 0.0);
  EXPECT_EQ(info->bitrate, 0u);
  EXPECT_EQ(info->aspect_ratio, "4:3");
  EXPECT_EQ(info->file_path, "dir/sub/");
  // With a trailing separator, the file name is the last named directory, sub.
  EXPECT_EQ(info->file_name, "sub");

  FfprobeOutput no_video;
  // The type must be exactly video: neither Video nor data counts, and the last video stream is a
  // cover picture, so none is left.
  no_video.streams = {stream("audio"), stream("Video"), stream("data"), stream("video")};
  no_video.streams.back().attached_pic = true; // a cover picture alone is no video
  auto refused = video_info_from(no_video, "a.mp3", 0);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "No video stream found");

  FfprobeOutput silent;
  silent.streams = {stream("video")};
  // A root, a path ending in .., or an empty path gives an empty file name, the backslashed path
  // is kept whole as the name, and file_path stays as given.
  for (const auto& [path, name] :
       std::vector<std::pair<std::string, std::string>>{{"/", ""},
                                                        {"/v/..", ""},
                                                        {"", ""},
                                                        {"clip.mov", "clip.mov"},
                                                        {"/v/a b.mkv", "a b.mkv"},
                                                        {"C:\\v\\clip.mp4", "C:\\v\\clip.mp4"}}) {
    auto named = video_info_from(silent, path, 0);
    ASSERT_TRUE(named);
    // Without an audio stream has_audio is false, and without width and height the ratio is N/A.
    EXPECT_FALSE(named->has_audio);
    EXPECT_EQ(named->aspect_ratio, "N/A");
    EXPECT_EQ(named->file_name, name) << path;
    EXPECT_EQ(named->file_path, path);
  }
}

} // namespace
} // namespace quorvane::media
