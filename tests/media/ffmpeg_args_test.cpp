// The FFmpeg command line of a compression job and the number texts it is written with.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>

#include "media/ffmpeg_args.hpp"
#include "media/number_text.hpp"

namespace quorvane::media {
namespace {

using Args = std::vector<std::string>;

// Errors only: the job reads FFmpeg's last error line to tell the user what went wrong.
const Args closing = {"-movflags", "+faststart", "-progress",     "pipe:1",
                      "-v",        "error",      "-stats_period", "0.1"};

// Settings for a run with no trim, crop, frame cap or watermark; the tests below copy it and set
// only the fields they study.
CompressSettings plain() {
  CompressSettings s;
  s.input_path = "in.mp4";
  s.output_path = "out.mp4";
  s.width = 720;
  s.crf = 28;
  s.preset = "slow";
  s.keep_audio = true;
  s.audio_bitrate = "128k";
  return s;
}

// The value that follows `option`, or "<none>".
std::string after(const Args& args, const std::string& option) {
  for (std::size_t i = 0; i + 1 < args.size(); ++i)
    if (args[i] == option)
      return args[i + 1];
  return "<none>";
}

TEST(FfmpegArgs, WorkedExample) {
  CompressSettings s = plain();
  s.keep_audio = false;
  s.max_fps = 30;
  s.trim_start = 2.5;
  s.trim_end = 12;
  const FfmpegArgs built = build_ffmpeg_args(s, 60'000'000);
  const Args expected = {"-y",
                         "-ss",
                         "2.500",
                         "-format_whitelist",
                         "mov,matroska,avi,gif,mpegts",
                         "-protocol_whitelist",
                         "file",
                         "-i",
                         "in.mp4",
                         "-t",
                         "9.500",
                         "-c:v",
                         "libx264",
                         "-crf",
                         "28",
                         "-preset",
                         "slow",
                         "-pix_fmt",
                         "yuv420p",
                         "-vf",
                         "setpts='if(eq(N,0),min(PTS,0),PTS)'," + frame_cap_filter(30) +
                             ",scale=720:-2",
                         "-r",
                         "30",
                         "-fps_mode",
                         "vfr",
                         "-enc_time_base:v",
                         "-1",
                         "-an",
                         "-movflags",
                         "+faststart",
                         "-progress",
                         "pipe:1",
                         "-v",
                         "error",
                         "-stats_period",
                         "0.1",
                         "out.mp4"};
  EXPECT_EQ(built.args, expected);
  EXPECT_EQ(built.args.size(), 37u);
  EXPECT_EQ(built.effective_duration_us, 9'500'000);
}

TEST(FfmpegArgs, PlainRunWithAudio) {
  // No trim, so the effective duration is the source's 42 s; kept audio adds aac in two channels
  // at the page's bitrate, placed before the shared closing options and the output path.
  const FfmpegArgs built = build_ffmpeg_args(plain(), 42'000'000);
  Args expected = {"-y",
                   "-format_whitelist",
                   "mov,matroska,avi,gif,mpegts",
                   "-protocol_whitelist",
                   "file",
                   "-i",
                   "in.mp4",
                   "-c:v",
                   "libx264",
                   "-crf",
                   "28",
                   "-preset",
                   "slow",
                   "-pix_fmt",
                   "yuv420p",
                   "-vf",
                   "scale=720:-2",
                   "-fps_mode",
                   "vfr",
                   "-enc_time_base:v",
                   "-1",
                   "-c:a",
                   "aac",
                   "-ac",
                   "2",
                   "-b:a",
                   "128k"};
  expected.insert(expected.end(), closing.begin(), closing.end());
  expected.push_back("out.mp4");
  EXPECT_EQ(built.args, expected);
  EXPECT_EQ(built.effective_duration_us, 42'000'000);
}

TEST(FfmpegArgs, LongestAndShortestLists) {
  CompressSettings longest = plain();
  longest.trim_start = 1;
  longest.trim_end = 5;
  longest.watermark_path = "logo.png";
  longest.max_fps = 24;
  longest.crop_w = 100;
  longest.crop_h = 80;
  // With a time scale of 600 as the fifth argument, the last-frame options are added as well.
  const FfmpegArgs built = build_ffmpeg_args(longest, 10'000'000, {}, 0, 600);
  EXPECT_EQ(built.args.size(), 52u);
  // The limit follows the last input, the watermark's.
  const Args expected_head = {"-y",
                              "-ss",
                              "1.000",
                              "-format_whitelist",
                              "mov,matroska,avi,gif,mpegts",
                              "-protocol_whitelist",
                              "file",
                              "-i",
                              "in.mp4",
                              "-format_whitelist",
                              "png_pipe,apng,jpeg_pipe,webp_pipe",
                              "-protocol_whitelist",
                              "file",
                              "-i",
                              "logo.png",
                              "-t",
                              "4.000"};
  EXPECT_EQ(Args(built.args.begin(), built.args.begin() + expected_head.size()), expected_head);
  // Crop 100x80 with width 720 scales to 100, the crop's width; the watermark graph takes scale
  // 0.15, opacity 0.8 and the bottom-right place, the defaults seen in
  // WatermarkScaleOpacityAndPositions.
  EXPECT_EQ(after(built.args, "-filter_complex"),
            "[0:v]setpts='if(eq(N,0),min(PTS,0),PTS)'," + frame_cap_filter(24) +
                ",crop=100:80:0:0,scale=100:-2[base];"
                "[1:v][base]scale2ref=w='max(1,iw*0.15)':h='max(1,ow*main_h/main_w)'[mark][ref];"
                "[mark]format=rgba,colorchannelmixer=aa=0.8[wm];"
                "[ref][wm]overlay=W-w-W*0.04:H-h-H*0.04");

  CompressSettings shortest = plain();
  shortest.keep_audio = false;
  shortest.audio_bitrate = "not used";
  const FfmpegArgs small = build_ffmpeg_args(shortest, 0);
  // 31 is WorkedExample's 37 less its -ss, -t and -r pairs; the bitrate is not written once audio
  // is dropped, and "0.1" second from last shows the closing options still end the list before the
  // output path.
  EXPECT_EQ(small.args.size(), 31u);
  EXPECT_EQ(after(small.args, "-b:a"), "<none>");
  EXPECT_EQ(small.args[small.args.size() - 2], "0.1");
}

TEST(FfmpegArgs, TheCapDropsFramesWhateverRateTheFileStates) {
  CompressSettings capped = plain();
  capped.max_fps = 30;
  const Args args = build_ffmpeg_args(capped, 42'000'000).args;
  EXPECT_EQ(after(args, "-vf"), frame_cap_filter(30) + ",scale=720:-2");
  EXPECT_EQ(after(args, "-r"), "30");
  EXPECT_EQ(frame_cap_filter(24), "select='if(isnan(prev_selected_t),1,gt("
                                  "floor((t-start_t)*24+0.001),"
                                  "floor((prev_selected_t-start_t)*24+0.001)))'");
  // Without a cap every frame is kept, at its own time.
  const Args free = build_ffmpeg_args(plain(), 42'000'000).args;
  EXPECT_EQ(after(free, "-vf"), "scale=720:-2");
  EXPECT_EQ(after(free, "-r"), "<none>");
  // vfr and a time base of -1 stay even without a cap, so only the select step and -r depend on
  // max_fps.
  EXPECT_EQ(after(free, "-fps_mode"), "vfr");
  EXPECT_EQ(after(free, "-enc_time_base:v"), "-1");
}

// The frames are timed in the source's own ticks, and the last one lasts until the span's
// end unless the source ends further before it than the job accepts as whole.
TEST(FfmpegArgs, TheLastFrameLastsToTheSpansEnd) {
  // end is the span's end in source ticks and tolerance the accepted shortfall in ticks. For
  // "whole", 3.69 s at 15360 ticks per second gives 56678 and the 0.5 s tolerance 7680; "trim past
  // the end" stops at the source, 3.69 - 1 = 2.69 s or 1614 ticks at 600.
  struct Case {
    const char* name;
    double trim_start, trim_end;
    std::int64_t duration_us;
    std::uint32_t time_scale;
    const char* end; // in ticks; null when no last-frame step is written
    const char* tolerance;
  };
  for (const Case& c : {
           Case{"whole", 0, 0, 3'690'000, 15360, "56678", "7680"},
           Case{"long: 5 %", 0, 0, 60'000'000, 1000, "60000", "3000"},
           Case{"trimmed", 1, 2.5, 3'690'000, 100, "150", "50"},
           Case{"trim past the end", 1, 9, 3'690'000, 600, "1614", "300"},
           Case{"length unknown", 0, 0, 0, 600, nullptr, nullptr},
           Case{"ticks unknown", 0, 0, 3'690'000, 0, nullptr, nullptr},
           Case{"nothing kept", 5, 0, 3'690'000, 600, nullptr, nullptr},
       }) {
    CompressSettings s = plain();
    s.trim_start = c.trim_start;
    s.trim_end = c.trim_end;
    // The fifth argument is the source's ticks per second, with 0 for unknown.
    const Args args = build_ffmpeg_args(s, c.duration_us, {}, 0, c.time_scale).args;
    // A known time scale becomes the encoder's time base 1:scale; 0 falls back to -1.
    EXPECT_EQ(after(args, "-enc_time_base:v"),
              c.time_scale == 0 ? "-1" : "1:" + std::to_string(c.time_scale))
        << c.name;
    // No last-frame step when the length or the ticks are unknown, or when the trim start lies
    // past the source so nothing is kept.
    if (!c.end) {
      EXPECT_EQ(after(args, "-video_track_timescale"), "<none>") << c.name;
      EXPECT_EQ(after(args, "-bsf:v"), "<none>") << c.name;
      continue;
    }
    EXPECT_EQ(after(args, "-video_track_timescale"), std::to_string(c.time_scale)) << c.name;
    const std::string left = std::string(c.end) + "-PTS";
    // The setts step only touches the packet with no next PTS: its duration becomes end - PTS when
    // that is longer than its own duration yet within the tolerance, and otherwise stays. In
    // "whole", a last frame at PTS 56000 with DURATION 512 has 678 ticks left and gets 678.
    EXPECT_EQ(after(args, "-bsf:v"), "setts=pts=PTS:dts=DTS:duration='if(eq(NEXT_PTS,NOPTS)*gt(" +
                                         left + ",DURATION)*lte(" + left + "," + c.tolerance +
                                         ")," + left + ",DURATION)'")
        << c.name;
  }
  // The tolerance is 0.5 s for a 3.69 s span and 5 % for 60 s, matching the tick values in the
  // table above.
  EXPECT_EQ(end_tolerance_us(3'690'000), 500'000);
  EXPECT_EQ(end_tolerance_us(60'000'000), 3'000'000);
}

TEST(FfmpegArgs, OnlyAudioAbove48kHzIsResampled) {
  // The fourth argument is the source's audio sample rate; 0 and rates of 48 kHz or less leave the
  // list unchanged.
  const Args plain_list = build_ffmpeg_args(plain(), 42'000'000).args;
  for (std::uint32_t rate : {0u, 8'000u, 44'100u, 48'000u})
    EXPECT_EQ(build_ffmpeg_args(plain(), 42'000'000, {}, rate).args, plain_list) << rate;

  Args resampled = plain_list;
  const auto bitrate = std::find(resampled.begin(), resampled.end(), "128k");
  // Above 48 kHz, -ar 48000 goes straight after the bitrate and nowhere else.
  resampled.insert(bitrate + 1, {"-ar", "48000"});
  for (std::uint32_t rate : {48'001u, 96'000u, 192'000u})
    EXPECT_EQ(build_ffmpeg_args(plain(), 42'000'000, {}, rate).args, resampled) << rate;

  CompressSettings silent = plain();
  silent.keep_audio = false;
  // With audio dropped no audio option is written, so the rate has no effect.
  EXPECT_EQ(build_ffmpeg_args(silent, 42'000'000, {}, 96'000).args,
            build_ffmpeg_args(silent, 42'000'000).args);
}

// One trim setting with the source length, the -ss and -t texts expected, and the effective
// duration in microseconds.
struct TrimCase {
  const char* name;
  double trim_start;
  double trim_end;
  std::int64_t duration_us;
  const char* ss; // "<none>" when absent
  const char* t;
  std::int64_t effective_us;
};

void PrintTo(const TrimCase& c, std::ostream* os) {
  *os << c.name;
}

class FfmpegArgsTrim : public ::testing::TestWithParam<TrimCase> {};

TEST_P(FfmpegArgsTrim, WritesStartLimitAndEffectiveDuration) {
  const TrimCase& c = GetParam();
  CompressSettings s = plain();
  s.trim_start = c.trim_start;
  s.trim_end = c.trim_end;
  const FfmpegArgs built = build_ffmpeg_args(s, c.duration_us);
  EXPECT_EQ(after(built.args, "-ss"), c.ss);
  EXPECT_EQ(after(built.args, "-t"), c.t);
  EXPECT_EQ(built.effective_duration_us, c.effective_us);
}

// StartOnly: 60 - 5 = 55 s. An end at or past the source writes no -t, as does an unknown length,
// whose effective duration is then the end itself. A start after the end, or past the source,
// keeps 0 µs. FractionCutOff: 1 - 0.1234567 = 0.8765433 s, written as 0.877 but kept as 876'543
// µs. Huge saturates at the largest int64.
INSTANTIATE_TEST_SUITE_P(
    Cases, FfmpegArgsTrim,
    ::testing::Values(
        TrimCase{"None", 0, 0, 60'000'000, "<none>", "<none>", 60'000'000},
        TrimCase{"EndOnly", 0, 10, 60'000'000, "<none>", "10.000", 10'000'000},
        TrimCase{"StartOnly", 5, 0, 60'000'000, "5.000", "55.000", 55'000'000},
        TrimCase{"EndPastSource", 0, 70, 60'000'000, "<none>", "<none>", 70'000'000},
        TrimCase{"EndAtSource", 0, 60, 60'000'000, "<none>", "<none>", 60'000'000},
        TrimCase{"NoDurationFound", 0, 10, 0, "<none>", "<none>", 10'000'000},
        TrimCase{"StartAfterEnd", 20, 10, 60'000'000, "20.000", "<none>", 0},
        TrimCase{"NegativeStartIgnored", -3, 10, 60'000'000, "<none>", "13.000", 13'000'000},
        TrimCase{"StartPastSource", 70, 0, 60'000'000, "70.000", "<none>", 0},
        TrimCase{"FractionCutOff", 0.1234567, 0, 1'000'000, "0.123", "0.877", 876'543},
        TrimCase{"Huge", 0, 1e300, 0, "<none>", "<none>",
                 std::numeric_limits<std::int64_t>::max()}),
    [](const auto& info) { return std::string(info.param.name); });

// A crop is written only when both crop_w and crop_h are nonzero; crop_x and crop_y alone do
// nothing. The scale width is the smaller of width and the crop width, a width of 0 taking the
// crop width, then rounded down to even with 2 as the least: a 641 crop at width 1280 gives 640,
// 301 gives 300. The height -2 lets FFmpeg keep the aspect ratio at an even height.
TEST(FfmpegArgs, FilterChain) {
  struct Case {
    std::uint32_t crop_w, crop_h, crop_x, crop_y, width;
    const char* vf;
  };
  for (const Case& c :
       {Case{0, 0, 5, 5, 720, "scale=720:-2"}, Case{1280, 0, 0, 0, 720, "scale=720:-2"},
        Case{0, 536, 0, 0, 720, "scale=720:-2"},
        Case{1280, 536, 0, 92, 720, "crop=1280:536:0:92,scale=720:-2"},
        Case{1, 1, 0, 0, 0, "crop=1:1:0:0,scale=2:-2"},
        // The crop is the picture from then on: a wider width never blows it up.
        Case{640, 360, 100, 100, 900, "crop=640:360:100:100,scale=640:-2"},
        Case{641, 360, 0, 0, 1280, "crop=641:360:0:0,scale=640:-2"},
        Case{640, 360, 0, 0, 0, "crop=640:360:0:0,scale=640:-2"},
        Case{640, 360, 0, 0, 480, "crop=640:360:0:0,scale=480:-2"},
        Case{640, 0, 0, 0, 900, "scale=900:-2"},
        // The encoder refuses odd sizes: an odd width is rounded down to even.
        Case{0, 0, 0, 0, 499, "scale=498:-2"}, Case{0, 0, 0, 0, 853, "scale=852:-2"},
        Case{0, 0, 0, 0, 1, "scale=2:-2"}, Case{0, 0, 0, 0, 4294967295, "scale=4294967294:-2"},
        Case{301, 200, 1, 1, 301, "crop=301:200:1:1,scale=300:-2"}}) {
    CompressSettings s = plain();
    s.crop_w = c.crop_w;
    s.crop_h = c.crop_h;
    s.crop_x = c.crop_x;
    s.crop_y = c.crop_y;
    s.width = c.width;
    EXPECT_EQ(after(build_ffmpeg_args(s, 0).args, "-vf"), c.vf);
  }
}

TEST(FfmpegArgs, WatermarkScaleOpacityAndPositions) {
  struct Case {
    double scale, opacity;
    const char* position;
    const char* graph;
  };
  // With a watermark the chain moves into -filter_complex and no -vf is written; the main video is
  // labelled base before scale2ref sizes the mark against it.
  const std::string base = "[0:v]scale=720:-2[base];[1:v][base]";
  // A scale or opacity of 0 or below takes 0.15 and 0.8; larger values pass through, opacity 2
  // included, and scale is written in shortest form, so 0.1 + 0.2 shows its full digits.
  for (const Case& c : {
           Case{0, 0, "",
                "scale2ref=w='max(1,iw*0.15)':h='max(1,ow*main_h/main_w)'[mark][ref];"
                "[mark]format=rgba,colorchannelmixer=aa=0.8[wm];"
                "[ref][wm]overlay=W-w-W*0.04:H-h-H*0.04"},
           Case{0.5, 1, "top-left",
                "scale2ref=w='max(1,iw*0.5)':h='max(1,ow*main_h/main_w)'[mark][ref];"
                "[mark]format=rgba,colorchannelmixer=aa=1[wm];[ref][wm]overlay=W*0.04:H*0.04"},
           Case{-1, -0.5, "center",
                "scale2ref=w='max(1,iw*0.15)':h='max(1,ow*main_h/main_w)'[mark][ref];"
                "[mark]format=rgba,colorchannelmixer=aa=0.8[wm];"
                "[ref][wm]overlay=(W-w)/2:(H-h)/2"},
           Case{0.1 + 0.2, 2, "bottom-center",
                "scale2ref=w='max(1,iw*0.30000000000000004)':h='max(1,ow*main_h/main_w)'"
                "[mark][ref];[mark]format=rgba,colorchannelmixer=aa=2[wm];"
                "[ref][wm]overlay=(W-w)/2:H-h-H*0.04"},
       }) {
    CompressSettings s = plain();
    s.watermark_path = "logo.png";
    s.watermark_scale = c.scale;
    s.watermark_opacity = c.opacity;
    s.watermark_position = c.position;
    const FfmpegArgs built = build_ffmpeg_args(s, 0);
    EXPECT_EQ(after(built.args, "-filter_complex"), base + c.graph);
    EXPECT_EQ(after(built.args, "-vf"), "<none>");
  }
  struct Position {
    const char* name;
    const char* overlay;
  };
  // Margins are 4 % of the frame's width or height. The nine names match exactly: a different
  // case, a trailing space, an unknown name or empty text places the mark bottom right.
  for (const Position& p :
       {Position{"top-left", "W*0.04:H*0.04"}, Position{"top-center", "(W-w)/2:H*0.04"},
        Position{"top-right", "W-w-W*0.04:H*0.04"}, Position{"center-left", "W*0.04:(H-h)/2"},
        Position{"center", "(W-w)/2:(H-h)/2"}, Position{"center-right", "W-w-W*0.04:(H-h)/2"},
        Position{"bottom-left", "W*0.04:H-h-H*0.04"},
        Position{"bottom-center", "(W-w)/2:H-h-H*0.04"},
        Position{"bottom-right", "W-w-W*0.04:H-h-H*0.04"},
        Position{"Top-Left", "W-w-W*0.04:H-h-H*0.04"}, Position{"middle", "W-w-W*0.04:H-h-H*0.04"},
        Position{"top-left ", "W-w-W*0.04:H-h-H*0.04"}, Position{"", "W-w-W*0.04:H-h-H*0.04"}})
    EXPECT_EQ(overlay_position(p.name), p.overlay) << '"' << p.name << '"';
}

// A cap of 0 writes no -r; otherwise the cap, the input, preset and bitrate texts, and a crf of 0
// go into the list as given, the largest u32 included.
TEST(FfmpegArgs, FrameRateCapAndTextsPassedUnchanged) {
  CompressSettings s = plain();
  s.max_fps = 0;
  EXPECT_EQ(after(build_ffmpeg_args(s, 0).args, "-r"), "<none>");
  s.max_fps = 4294967295u;
  s.input_path = "";
  s.preset = "medium";
  s.audio_bitrate = "";
  s.crf = 0;
  const Args args = build_ffmpeg_args(s, 0).args;
  EXPECT_EQ(after(args, "-r"), "4294967295");
  EXPECT_EQ(after(args, "-i"), "");
  EXPECT_EQ(after(args, "-preset"), "medium");
  EXPECT_EQ(after(args, "-b:a"), "");
  EXPECT_EQ(after(args, "-crf"), "0");
}

// FFmpeg reads an argument that begins with '-' as an option, and "name:" before the first
// '/' as an address ("file:" then names another path); such a path must still name its file,
// and nothing else of the list may change.
TEST(FfmpegArgs, PathsThatLookLikeOptionsOrAddressesStayFiles) {
  struct Case {
    const char* output;
    const char* argument;
  };
  // ffmpeg_file_arg prefixes "./" to a path that starts with '-' or has a ':' before any '/'; "day
  // 1/a:b.mp4" and "/v/file:x.mp4" have their colon after a slash and stay as they are, and an
  // empty path stays empty.
  for (const Case& c :
       {Case{"-out.mp4", "./-out.mp4"}, Case{"-", "./-"}, Case{"-dir/out.mp4", "./-dir/out.mp4"},
        Case{"out.mp4", "out.mp4"}, Case{"/v/-out.mp4", "/v/-out.mp4"},
        Case{"./-x.mp4", "./-x.mp4"}, Case{"", ""}, Case{"file:/tmp/p.mp4", "./file:/tmp/p.mp4"},
        Case{"a:b.mp4", "./a:b.mp4"}, Case{"day 1/a:b.mp4", "day 1/a:b.mp4"},
        Case{"/v/file:x.mp4", "/v/file:x.mp4"}}) {
    CompressSettings s = plain();
    s.output_path = c.output;
    EXPECT_EQ(build_ffmpeg_args(s, 0).args.back(), c.argument) << c.output;
    EXPECT_EQ(ffmpeg_file_arg(c.output), c.argument);
  }
  // The same rule covers both -i inputs, the main file and the watermark.
  CompressSettings s = plain();
  s.input_path = "file:/dev/stdin";
  s.watermark_path = "-mark.png";
  const Args args = build_ffmpeg_args(s, 0).args;
  Args inputs;
  for (std::size_t i = 0; i + 1 < args.size(); ++i)
    if (args[i] == "-i")
      inputs.push_back(args[i + 1]);
  EXPECT_EQ(inputs, (Args{"./file:/dev/stdin", "./-mark.png"}));
}

TEST(NumberText, ThreeDecimalsRoundTheExactValue) {
  struct Case {
    double value;
    const char* text;
  };
  // The texts keep every integer digit, 1e21 included, and values below half a thousandth become
  // 0.000.
  for (const Case& c : {Case{5, "5.000"}, Case{12.3456, "12.346"}, Case{2.5, "2.500"},
                        Case{0, "0.000"}, Case{9.5, "9.500"},
                        // exact ties go to the even digit
                        Case{0.0625, "0.062"}, Case{0.1875, "0.188"}, Case{2.0625, "2.062"},
                        Case{1.0078125, "1.008"},
                        // not ties: the binary value lies above or below the half
                        Case{0.0005, "0.001"}, Case{1.0005, "1.000"}, Case{2.0005, "2.001"},
                        Case{1e21, "1000000000000000000000.000"}, Case{1e-9, "0.000"}})
    EXPECT_EQ(format_fixed(c.value, 3), c.text) << c.value;
  // With one decimal, 2.25 is an exact tie and goes to the even 2.2.
  EXPECT_EQ(format_fixed(2.25, 1), "2.2");
  EXPECT_EQ(format_fixed(2.35, 1), "2.4"); // 2.35 is stored as 2.35000000000000008882
}

TEST(NumberText, ShortestTextHasNoExponentAndNoTrailingZero) {
  struct Case {
    double value;
    const char* text;
  };
  // 1e21 is written with all its zeros and 1.5e-7 with its leading ones; 0.1 + 0.2 keeps the
  // digits that tell it from 0.3, the same text the watermark graph shows.
  for (const Case& c :
       {Case{0.15, "0.15"}, Case{0.8, "0.8"}, Case{1.0, "1"}, Case{2, "2"}, Case{0.5, "0.5"},
        Case{1e21, "1000000000000000000000"}, Case{1.5e-7, "0.00000015"},
        Case{0.1 + 0.2, "0.30000000000000004"}, Case{123456.789, "123456.789"}})
    EXPECT_EQ(format_shortest(c.value), c.text) << c.value;
}

TEST(NumberText, ParsesDecimalTextsWhole) {
  struct Case {
    const char* text;
    std::optional<double> value;
  };
  const auto inf = std::numeric_limits<double>::infinity();
  // parse_f64 takes only the whole text: an optional sign, a leading or trailing dot, an exponent
  // and "inf" are fine, but spaces, hex, a comma, a lone sign or dot, and "N/A" give nullopt.
  // Out-of-range exponents are not failures: 1e400 gives infinity and 1e-400 zero.
  for (const Case& c :
       {Case{"12.5", 12.5},       Case{"12.500000", 12.5},    Case{"25", 25.0},
        Case{"+1.5", 1.5},        Case{"-2", -2.0},           Case{".5", 0.5},
        Case{"5.", 5.0},          Case{"1e3", 1000.0},        Case{"1E-2", 0.01},
        Case{"inf", inf},         Case{"1e400", inf},         Case{"-1e400", -inf},
        Case{"1e-400", 0.0},      Case{"N/A", std::nullopt},  Case{"", std::nullopt},
        Case{"+", std::nullopt},  Case{"+-1", std::nullopt},  Case{" 1", std::nullopt},
        Case{"1 ", std::nullopt}, Case{"0x10", std::nullopt}, Case{"1,5", std::nullopt},
        Case{".", std::nullopt}})
    EXPECT_EQ(parse_f64(c.text), c.value) << '"' << c.text << '"';
}

TEST(NumberText, ParsesIntegersWithoutOverflow) {
  // parse_u64 takes the full 64-bit range with an optional +, and refuses one past it, any minus
  // sign or fraction.
  EXPECT_EQ(parse_u64("18446744073709551615"), std::numeric_limits<std::uint64_t>::max());
  EXPECT_EQ(parse_u64("18446744073709551616"), std::nullopt);
  EXPECT_EQ(parse_u64("+128000"), 128000u);
  for (const char* bad : {"", "+", "-1", "1.0", " 1", "1 ", "N/A", "++1"})
    EXPECT_EQ(parse_u64(bad), std::nullopt) << bad;
  // parse_i64 reaches both ends of the signed range; one past the top gives nullopt.
  EXPECT_EQ(parse_i64("-9223372036854775808"), std::numeric_limits<std::int64_t>::min());
  EXPECT_EQ(parse_i64("9223372036854775807"), std::numeric_limits<std::int64_t>::max());
  EXPECT_EQ(parse_i64("9223372036854775808"), std::nullopt);
  EXPECT_EQ(parse_i64("+42"), 42);
  EXPECT_EQ(parse_i64("-42"), -42);
  for (const char* bad : {"", "-", "+", "N/A", "--1", "+-1", "4.2"})
    EXPECT_EQ(parse_i64(bad), std::nullopt) << bad;
  // saturating_i64 maps NaN to 0, clamps values past either end of the range, and truncates toward
  // zero, so -2.9 becomes -2.
  EXPECT_EQ(saturating_i64(std::nan("")), 0);
  EXPECT_EQ(saturating_i64(1e30), std::numeric_limits<std::int64_t>::max());
  EXPECT_EQ(saturating_i64(-1e30), std::numeric_limits<std::int64_t>::min());
  EXPECT_EQ(saturating_i64(-2.9), -2);
}

} // namespace
} // namespace quorvane::media
