// What phones and cameras record, through the real commands and the system's FFmpeg: HDR comes
// out as SDR with its colour, interlaced video without combing, and pixels that are not square
// at the picture's shape on screen, in the output, its poster and the editor's frames alike.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <regex>
#include <string>

#include "support/editor_fixtures.hpp"
#include "support/fixtures.hpp"
#include "support/headless_app.hpp"
#include "support/media_fixtures.hpp"

namespace quorvane::media {
namespace {

namespace fs = std::filesystem;
using testing::HeadlessApp;
using testing::Json;
using testing::RgbPicture;

// Compresses `input` at `width` into `name` beside it; answers the result record.
Json compress(HeadlessApp& app, const fs::path& input, std::uint32_t width, const char* name,
              Json extra = Json::object()) {
  Json settings = testing::compress_settings(input, app.work_dir() / name, false);
  settings["width"] = width;
  // The extra settings are merged last, so their keys replace the defaults and the width. Tests
  // pass crop, trim, crf, fps and audio settings this way.
  settings.update(extra);
  const auto answer = app.call("compress_video", Json{{"settings", settings}});
  EXPECT_TRUE(answer.ok) << answer.value;
  // A failed call has already failed the test through the expectation. An empty object lets the
  // callers' value(key, default) lookups fall back to their defaults rather than throw.
  return answer.ok ? answer.value : Json::object();
}

// An editor frame's picture, through a file of its own.
RgbPicture editor_frame(HeadlessApp& app, const fs::path& input, std::uint32_t width,
                        const char* name) {
  // The frame is taken 0.5 s into the source at the asked width, and the answer's value is a PNG
  // data URL string.
  const auto answer = app.call(
      "extract_frame_at", Json{{"path", input.string()}, {"timestamp", 0.5}, {"width", width}});
  EXPECT_TRUE(answer.ok) << answer.value;
  // On failure an empty picture comes back, and the caller's width and pixel checks then fail.
  if (!answer.ok)
    return {};
  const fs::path png = app.work_dir() / name;
  // Writing the decoded PNG bytes to a file lets the same decode_rgb used for videos read the
  // frame.
  testing::write_file(png, testing::png_bytes_of_data_url(answer.value.get<std::string>()));
  return testing::decode_rgb(png);
}

double relative_gap(double value, double reference) {
  return std::abs(value - reference) / reference;
}

TEST(CameraSources, HdrComesOutAsSdrWithTheColourOfTheSdrPicture) {
  HeadlessApp app({.register_system_ffmpeg = true});
  const auto reference_clip = testing::make_clip(
      app.work_dir() / "sdr.mp4", {.seconds = 1, .width = 320, .height = 180, .audio = false});
  // The output and the editor frame are judged against the frame at 0.5 s. The poster is judged
  // against the clip's first frame, which decode_rgb reads when given no time.
  const double reference = testing::mean_saturation(testing::decode_rgb(reference_clip, 0.5));
  const double reference_first = testing::mean_saturation(testing::decode_rgb(reference_clip));
  // The reference must be strongly coloured, or a washed-out result could still fall within 15 %
  // of it.
  ASSERT_GT(reference, 0.9);

  // These are the two HDR transfer functions, PQ and HLG, each run through the same checks.
  for (const std::string transfer : {"smpte2084", "arib-std-b67"}) {
    SCOPED_TRACE(transfer);
    const auto hdr = testing::make_hdr_clip(app.work_dir() / (transfer + ".mp4"), transfer);
    // Shown as it is coded, the picture is washed out: the fixture is the fault's.
    ASSERT_GT(relative_gap(testing::mean_saturation(testing::decode_rgb(hdr, 0.5)), reference),
              0.3);

    const std::string output = transfer + "-out.mp4";
    const Json result = compress(app, hdr, 320, output.c_str());
    const Json stream = testing::probe_streams(app.work_dir() / output).at(0);
    // The output must be tagged fully as BT.709 SDR in 8-bit 4:2:0, not only look like it.
    EXPECT_EQ(stream.value("color_transfer", ""), "bt709");
    EXPECT_EQ(stream.value("color_primaries", ""), "bt709");
    EXPECT_EQ(stream.value("color_space", ""), "bt709");
    EXPECT_EQ(stream.value("pix_fmt", ""), "yuv420p");

    const double made = testing::mean_saturation(testing::decode_rgb(app.work_dir() / output, 0.5));
    // Each of the output, the poster and the editor frame must land within 15 % of the SDR
    // saturation, against the more than 30 % gap checked above.
    EXPECT_LT(relative_gap(made, reference), 0.15) << made << " against " << reference;
    const double poster =
        testing::mean_saturation(testing::decode_rgb(result.value("posterPath", "")));
    EXPECT_LT(relative_gap(poster, reference_first), 0.15)
        << poster << " against " << reference_first;
    // An odd width, which tone-mapping cannot take, comes out even.
    const RgbPicture frame = editor_frame(app, hdr, 301, (transfer + ".png").c_str());
    EXPECT_EQ(frame.width, 300);
    const double frame_saturation = testing::mean_saturation(frame);
    EXPECT_LT(relative_gap(frame_saturation, reference), 0.15)
        << frame_saturation << " against " << reference;
  }
}

// The mean luma (16 to 235) of the first frame's `crop` ("w:h:x:y"), or of all of it.
double mean_luma(const fs::path& video, const std::string& crop = "") {
  // The crop must come before signalstats so that only the cropped area is measured. For example,
  // crop "88:88:6:6" gives
  // "crop=88:88:6:6,signalstats,metadata=mode=print:key=lavfi.signalstats.YAVG".
  const std::string filters = (crop.empty() ? "" : "crop=" + crop + ",") +
                              "signalstats,metadata=mode=print:key=" + "lavfi.signalstats.YAVG";
  // The shell folds FFmpeg's standard error, where the metadata filter prints, into the captured
  // log. -frames:v 1 limits the figure to the first frame.
  const std::string log = testing::run_program(
      "/bin/sh", {"-c", fmt::format("/usr/bin/ffmpeg -nostats -i '{}' -vf {} -frames:v 1 -f null - "
                                    "2>&1",
                                    video.string(), filters)});
  std::smatch match;
  // Only the first YAVG figure in the log is read; a log without one throws rather than answering
  // zero.
  if (!std::regex_search(log, match, std::regex(R"(YAVG=([0-9.]+))")))
    throw std::runtime_error("no luma figure for " + video.string());
  return std::stod(match[1]);
}

// One HDR variant of the white box clip. The name labels the test, the transfer picks PQ or HLG,
// and mastered is passed as the fixture's third argument.
struct Grading {
  const char* name;
  const char* transfer;
  bool mastered;
};

// Without this, gtest would print the parameter as raw bytes in failure messages.
void PrintTo(const Grading& grading, std::ostream* os) {
  *os << grading.name;
}

class HdrBrightness : public ::testing::TestWithParam<Grading> {};

// HDR's reference white is SDR's white: a box at 203 nits comes out white, and what lies
// below it as bright and as colourful as in the SDR original, with or without metadata.
TEST_P(HdrBrightness, ReferenceWhiteComesOutWhite) {
  const Grading& c = GetParam();
  HeadlessApp app({.register_system_ffmpeg = true});
  const auto original = testing::make_white_box_clip(app.work_dir() / "sdr.mp4", "bt709");
  const auto hdr = testing::make_white_box_clip(app.work_dir() / "hdr.mp4", c.transfer, c.mastered);
  // The box's inside: the edges take colour from the bars around it when chroma is shared.
  const int inset = 6;
  // The crop is a square of side white_box_side − 12, placed 6 pixels inside the box's corner, in
  // FFmpeg's "w:h:x:y" order.
  const std::string box = fmt::format("{0}:{0}:{1}:{2}", testing::white_box_side - 2 * inset,
                                      testing::white_box_x + inset, testing::white_box_y + inset);
  // A luma of 235 is the top of limited-range 8-bit video, so the SDR box is full white.
  ASSERT_NEAR(mean_luma(original, box), 235, 1) << "the original's box is white";

  // A low crf keeps the encoding loss small next to the 230 bound and the 3-level bound below.
  const Json result = compress(app, hdr, 320, "out.mp4", Json{{"crf", 18}});
  const fs::path output = app.work_dir() / "out.mp4";
  EXPECT_GE(mean_luma(output, box), 230);
  // The whole picture's mean luma within 3 of the original means the part below white is not
  // darkened or lifted by the tone mapping.
  EXPECT_NEAR(mean_luma(output), mean_luma(original), 3);
  const double saturation = testing::mean_saturation(testing::decode_rgb(original));
  EXPECT_LT(relative_gap(testing::mean_saturation(testing::decode_rgb(output)), saturation), 0.05);

  // The editor's frame shows the same picture: the box white in every channel.
  const RgbPicture frame = editor_frame(app, hdr, 320, "frame.png");
  // The loop below reads pixels at the source's box coordinates, so the frame must come back at
  // the asked width.
  ASSERT_EQ(frame.width, 320);
  double darkest_channel = 0;
  int count = 0;
  for (int y = testing::white_box_y + inset;
       y < testing::white_box_y + testing::white_box_side - inset; ++y)
    for (int x = testing::white_box_x + inset;
         x < testing::white_box_x + testing::white_box_side - inset; ++x, ++count) {
      // The pixels are packed RGB, 3 bytes each, row after row. For example, x = 10 and y = 2 in a
      // 320-wide frame start at byte (2·320 + 10)·3 = 1950.
      const auto* p =
          reinterpret_cast<const unsigned char*>(frame.pixels.data()) + (y * frame.width + x) * 3;
      // The smallest of R, G and B is summed, so a tinted box fails on its weakest channel even
      // when its brightness is high.
      darkest_channel += std::min({p[0], p[1], p[2]});
    }
  EXPECT_GE(darkest_channel / count, 240);
  EXPECT_TRUE(testing::is_png(result.value("posterPath", "")));
}

// The lambda names each instance after its case, so results read as
// Gradings/HdrBrightness.PqMastered and so on.
INSTANTIATE_TEST_SUITE_P(Gradings, HdrBrightness,
                         ::testing::Values(Grading{"Pq", "smpte2084", false},
                                           Grading{"PqMastered", "smpte2084", true},
                                           Grading{"Hlg", "arib-std-b67", false},
                                           Grading{"HlgMastered", "arib-std-b67", true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(CameraSources, LetterboxOfTenBitHdrVideoIsFound) {
  HeadlessApp app({.register_system_ffmpeg = true});
  const auto source = testing::make_hdr_clip(app.work_dir() / "bars.mp4", "smpte2084", 1, 240);
  const auto answer = app.call("detect_crop", Json{{"path", source.string()}});
  ASSERT_TRUE(answer.ok) << answer.value;
  // The whole object is compared, so a wrong or extra key fails. The expected box is the full 320
  // width, 176 rows high, starting 32 rows down.
  EXPECT_EQ(answer.value, (Json{{"w", 320}, {"h", 176}, {"x", 0}, {"y", 32}}));
}

struct FieldCounts {
  int tff = 0, bff = 0, progressive = 0;
};

// FFmpeg's interlace detection over every frame, each judged on its own.
FieldCounts idet(const fs::path& video) {
  // The idet filter prints its totals at the end. The regex takes the single-frame line, not the
  // multi-frame one, which judges frames against their neighbours.
  const std::string log = testing::run_program(
      "/bin/sh", {"-c", fmt::format("/usr/bin/ffmpeg -nostats -i '{}' -vf idet -f null - 2>&1",
                                    video.string())});
  std::smatch match;
  const std::regex line(R"(Single frame detection: TFF: *(\d+) BFF: *(\d+) Progressive: *(\d+))");
  if (!std::regex_search(log, match, line))
    throw std::runtime_error("no idet figures for " + video.string());
  return {std::stoi(match[1]), std::stoi(match[2]), std::stoi(match[3])};
}

TEST(CameraSources, InterlacedVideoComesOutWithoutCombingFramePerFrame) {
  HeadlessApp app({.register_system_ffmpeg = true});
  const auto source = testing::make_interlaced_clip(app.work_dir() / "1080i.mp4");
  const FieldCounts combed = idet(source);
  // The source must be combed, so that progressive frames in the output can only come from
  // deinterlacing.
  ASSERT_GE(combed.tff, 23) << "the fixture should be combed";

  compress(app, source, 1920, "out.mp4");
  const fs::path output = app.work_dir() / "out.mp4";
  const FieldCounts made = idet(output);
  // At least 22 frames must be judged progressive; the top-first and bottom-first counts are shown
  // on failure.
  EXPECT_GE(made.progressive, 22) << made.tff << " top first, " << made.bff << " bottom first";
  const Json stream = testing::probe_streams(output).at(0);
  // A stream with no field_order tag counts as progressive through the default.
  EXPECT_EQ(stream.value("field_order", "progressive"), "progressive");
  // One frame for each frame, not one for each field.
  EXPECT_EQ(stream.value("nb_frames", ""), "25");
  EXPECT_EQ(stream.value("r_frame_rate", ""), "25/1");
}

struct Shape {
  const char* name;
  // The stored size is width by height, with sar_num:sar_den as the width of one pixel against its
  // height, and display_width as the width the picture has on screen.
  int width, height, sar_num, sar_den, display_width;
};

void PrintTo(const Shape& shape, std::ostream* os) {
  *os << shape.name;
}

class NonSquarePixels : public ::testing::TestWithParam<Shape> {};

// The disc must stay round: its box as wide as tall, within two pixels and 3 %.
void expect_round(const RgbPicture& picture, const char* what) {
  const testing::PixelBox disc = testing::bright_box(picture);
  ASSERT_GT(disc.h, 0) << what;
  // The tolerance is the larger of 2 pixels and 3 % of the height. For example, a disc 200 high
  // may be 194 to 206 wide, while one 50 high may be off by only 2.
  EXPECT_LE(std::abs(disc.w - disc.h), std::max(2.0, 0.03 * disc.h))
      << what << ": the disc is " << disc.w << " x " << disc.h;
}

TEST_P(NonSquarePixels, ComeOutSquareAtTheShapeOnScreen) {
  const Shape& c = GetParam();
  HeadlessApp app({.register_system_ffmpeg = true});
  const auto source = testing::make_disc_clip(app.work_dir() / "source.mp4", c.width, c.height,
                                              c.sar_num, c.sar_den, c.display_width);
  // The display aspect is the stored aspect times the pixel aspect. For Pal4By3, 720·16 / (576·15)
  // = 4/3; for Ntsc16By9, 720·32 / (480·27) = 16/9.
  const double aspect = static_cast<double>(c.width) * c.sar_num / (c.height * c.sar_den);

  // The output is asked for at the on-screen width: 768 for PAL, 4/3 of its 576 rows, and 853 for
  // NTSC.
  const Json result = compress(app, source, c.display_width, "out.mp4");
  const Json stream = testing::probe_streams(app.work_dir() / "out.mp4").at(0);
  // A stream with no sample_aspect_ratio tag counts as square through the default.
  EXPECT_EQ(stream.value("sample_aspect_ratio", "1:1"), "1:1");
  const RgbPicture output = testing::decode_rgb(app.work_dir() / "out.mp4", 0.5);
  EXPECT_LT(relative_gap(static_cast<double>(output.width) / output.height, aspect), 0.01)
      << output.width << " x " << output.height;
  expect_round(output, "output");

  const RgbPicture poster = testing::decode_rgb(result.value("posterPath", ""));
  EXPECT_EQ(poster.width, output.width);
  EXPECT_EQ(poster.height, output.height);
  expect_round(poster, "poster");

  const RgbPicture frame = editor_frame(app, source, 320, "frame.png");
  EXPECT_EQ(frame.width, 320);
  // The height follows the display aspect: 320 / (4/3) = 240 for PAL and 320 / (16/9) = 180 for
  // NTSC.
  EXPECT_EQ(frame.height, static_cast<int>(std::lround(320 / aspect)));
  expect_round(frame, "editor frame");

  const auto strip =
      app.call("extract_thumbnails", Json{{"path", source.string()}, {"count", 2}, {"width", 160}});
  ASSERT_TRUE(strip.ok) << strip.value;
  // Only the first thumbnail of the strip is measured, from its PNG header.
  const auto size = testing::png_size(testing::png_bytes_of_data_url(strip.value.at(0)));
  EXPECT_EQ(size.width, 160u);
  // In the same way, the 160-wide thumbnails are 120 high for PAL and 90 high for NTSC.
  EXPECT_EQ(size.height, static_cast<std::uint32_t>(std::lround(160 / aspect)));
}

INSTANTIATE_TEST_SUITE_P(Sources, NonSquarePixels,
                         ::testing::Values(Shape{"Pal4By3", 720, 576, 16, 15, 768},
                                           Shape{"Ntsc16By9", 720, 480, 32, 27, 853}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(CameraSources, ACropDrawnSquareOnScreenComesOutSquare) {
  HeadlessApp app({.register_system_ffmpeg = true});
  const auto source = testing::make_disc_clip(app.work_dir() / "pal.mp4", 720, 576, 16, 15, 768);
  // 270 stored columns of 16:15 pixels are 288 on screen: the page's square around the disc.
  compress(app, source, 900, "out.mp4",
           Json{{"cropW", 270}, {"cropH", 288}, {"cropX", 224}, {"cropY", 144}});
  const RgbPicture output = testing::decode_rgb(app.work_dir() / "out.mp4", 0.5);
  // Although 900 was asked for, the output keeps the crop's 288 on-screen pixels in both
  // directions.
  EXPECT_EQ(output.width, 288);
  EXPECT_EQ(output.height, 288);
  expect_round(output, "cropped output");
}

TEST(CameraSources, StreamsThatStartLateAreMeasuredFromTheirStart) {
  HeadlessApp app({.register_system_ffmpeg = true});
  // The same late-starting clip is checked in two containers, MP4 and Matroska.
  for (const std::string name : {"late.mp4", "late.mkv"}) {
    SCOPED_TRACE(name);
    // Both streams start at 10 s, the audio a frame of its own before.
    const auto source = testing::make_clip(
        app.work_dir() / name,
        {.seconds = 4, .width = 64, .height = 48, .extra_args = {"-output_ts_offset", "10"}});
    // This confirms that the fixture's timestamps really start near 10 s, so the checks below test
    // the offset.
    ASSERT_NEAR(std::stod(testing::probe_streams(source).at(0).value("start_time", "0")), 10, 0.1);

    const auto probed = app.call("probe_video", Json{{"path", source.string()}});
    ASSERT_TRUE(probed.ok) << probed.value;
    // The duration counts from the streams' start: 4 s, not the 14 s of the last timestamp.
    EXPECT_NEAR(probed.value["duration"].get<double>(), 4, 0.1);

    const Json result = compress(app, source, 64, (name + "-out.mp4").c_str());
    // The default of −1 makes a missing endedEarlyAt fail, while 0 means the run reached the end.
    EXPECT_EQ(result.value("endedEarlyAt", -1.0), 0);
    EXPECT_NEAR(result.value("expectedDuration", 0.0), 4, 0.1);
    // A trim counts from the source's start, as the workspace shows it.
    const Json trimmed =
        compress(app, source, 64, (name + "-trim.mp4").c_str(), Json{{"trimStart", 1.0}});
    EXPECT_EQ(trimmed.value("endedEarlyAt", -1.0), 0);
    // Trimming 1 s from a 4 s clip should leave 3 s, counted from the 10 s start.
    EXPECT_NEAR(trimmed.value("expectedDuration", 0.0), 3, 0.1);
  }
}

TEST(CameraSources, AudioAbove48kHzComesOutAt48kHz) {
  HeadlessApp app({.register_system_ffmpeg = true});
  struct Case {
    const char* rate;
    const char* made;
  };
  // A rate above 48 kHz is brought down to 48 kHz, while 48 kHz and 44.1 kHz pass through
  // unchanged.
  for (const Case& c : {Case{"96000", "48000"}, Case{"48000", "48000"}, Case{"44100", "44100"}}) {
    SCOPED_TRACE(c.rate);
    const auto source = testing::make_clip(
        app.work_dir() / (std::string(c.rate) + ".mp4"),
        {.seconds = 1, .width = 64, .height = 48, .extra_args = {"-ar", c.rate}});
    const std::string output = std::string(c.rate) + "-out.mp4";
    compress(app, source, 64, output.c_str(), Json{{"keepAudio", true}});
    std::string made;
    // When several audio streams exist, the last one's rate is kept. With none, made stays empty
    // and the check below fails.
    for (const Json& stream : testing::probe_streams(app.work_dir() / output))
      if (stream.value("codec_type", "") == "audio") {
        EXPECT_EQ(stream.value("codec_name", ""), "aac");
        made = stream.value("sample_rate", "");
      }
    EXPECT_EQ(made, c.made);
  }
}

// The mean brightness of each frame, in order.
std::vector<int> frame_levels(const fs::path& video) {
  const std::string log = testing::run_program(
      "/bin/sh", {"-c", fmt::format("/usr/bin/ffmpeg -nostats -i '{}' -vf "
                                    "signalstats,metadata=mode=print:key=lavfi.signalstats.YAVG "
                                    "-f null - 2>&1",
                                    video.string())});
  std::vector<int> levels;
  // (\d+) stops at any decimal point, so each level is the integer part of that frame's mean.
  const std::regex value(R"(YAVG=(\d+))");
  for (auto it = std::sregex_iterator(log.begin(), log.end(), value); it != std::sregex_iterator();
       ++it)
    levels.push_back(std::stoi((*it)[1]));
  return levels;
}

TEST(CameraSources, AFastClipUnderTheFrameRateCapKeepsAnEvenPace) {
  HeadlessApp app({.register_system_ffmpeg = true});
  // Frame n of the 120 fps source has the brightness 16 + n: the output's frames tell which
  // source frames they are.
  const auto source = testing::make_clip(
      app.work_dir() / "fast.mp4",
      {.seconds = 1.8,
       .width = 64,
       .height = 64,
       .fps = 120,
       .audio = false,
       .video_source = "color",
       .extra_args = {"-vf", "format=yuv420p,geq=lum='16+N':cb=128:cr=128", "-qp", "0"}});
  // A trim of 1.234 s falls between source frames, since 1.234 × 120 = 148.08, so the pace must
  // hold from an uneven start too.
  for (const double trim : {0.0, 1.234}) {
    SCOPED_TRACE(trim);
    const std::string name = fmt::format("paced-{}.mp4", trim);
    // Capping 120 fps at 30 should keep every fourth source frame.
    compress(app, source, 64, name.c_str(), Json{{"maxFps", 30}, {"trimStart", trim}});
    const std::vector<int> levels = frame_levels(app.work_dir() / name);
    // Six frames give the five steps checked below.
    ASSERT_GE(levels.size(), 6u);
    // Four source frames to each output frame, from the first on.
    for (std::size_t i = 1; i < 6; ++i)
      EXPECT_NEAR(levels[i] - levels[i - 1], 4, 1) << "frame " << i;
  }
}

} // namespace
} // namespace quorvane::media
