// What FFprobe says about a source's picture, and the steps the compression's filter chain gains
// from it: deinterlacing, square pixels at the shape on screen, tone-mapping HDR to SDR.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "media/crop_detect.hpp"
#include "media/editor_frames.hpp"
#include "media/ffmpeg_args.hpp"
#include "media/probe.hpp"
#include "media/source_picture.hpp"

namespace quorvane::media {
namespace {

using Args = std::vector<std::string>;
using Fields = SourcePicture::Fields;
using Transfer = SourcePicture::Transfer;

// The picture of the one video stream in a probe's JSON text.
SourcePicture picture_of(const std::string& stream_keys) {
  // Wraps the given keys in a minimal FFprobe document: one video stream and an empty format
  // object.
  const auto output = read_ffprobe_output(R"({"streams": [{"codec_type": "video", )" + stream_keys +
                                          R"(}], "format": {}})");
  EXPECT_TRUE(output) << output.error();
  // When parsing fails, the failure is recorded and a default picture is returned, so the
  // remaining cases still run.
  if (!output)
    return {};
  return source_picture_from(output->streams.at(0));
}

// The sample aspect ratio is read only from a "num:den" string and is reduced, so 64:60 becomes
// 16:15. A 0 part, "N/A", a JSON number, a ratio as far out as 5:1, or a missing width and height
// all fall back to 1:1. A quarter turn swaps width and height and inverts the ratio, so 16:15
// becomes 15:16.
TEST(SourcePicture, ReadsTheShapeOfPixelsTurnedWithThePicture) {
  struct Case {
    const char* name;
    std::string keys;
    std::uint32_t width, height, sar_num, sar_den;
  };
  const std::string pal = R"("width": 720, "height": 576, )";
  for (const Case& c : {
           Case{"square", R"("width": 1920, "height": 1080, "sample_aspect_ratio": "1:1")", 1920,
                1080, 1, 1},
           Case{"PAL 4:3", pal + R"("sample_aspect_ratio": "16:15")", 720, 576, 16, 15},
           Case{"reduced", pal + R"("sample_aspect_ratio": "64:60")", 720, 576, 16, 15},
           Case{"NTSC 16:9", R"("width": 720, "height": 480, "sample_aspect_ratio": "32:27")", 720,
                480, 32, 27},
           Case{"not told", pal + R"("sample_aspect_ratio": "0:1")", 720, 576, 1, 1},
           Case{"unknown", pal + R"("sample_aspect_ratio": "N/A")", 720, 576, 1, 1},
           Case{"broken beyond 4:1", pal + R"("sample_aspect_ratio": "5:1")", 720, 576, 1, 1},
           Case{"no size", R"("sample_aspect_ratio": "16:15")", 0, 0, 1, 1},
           Case{"a number", pal + R"("sample_aspect_ratio": 1.2)", 720, 576, 1, 1},
           Case{"turned a quarter",
                pal + R"("sample_aspect_ratio": "16:15", "side_data_list": [{"rotation": -90}])",
                576, 720, 15, 16},
       }) {
    const SourcePicture p = picture_of(c.keys);
    EXPECT_EQ(p.width, c.width) << c.name;
    EXPECT_EQ(p.height, c.height) << c.name;
    EXPECT_EQ(p.sar_num, c.sar_num) << c.name;
    EXPECT_EQ(p.sar_den, c.sar_den) << c.name;
  }
}

// smpte2084 maps to pq and arib-std-b67 to hlg. Anything else, including a non-string value, is
// sdr. Primaries, matrix and range are kept only when they are known names; otherwise they fall
// back to bt2020, bt2020nc and tv. In the SDR case the primaries are bt709, but the matrix that
// was not given still falls back to bt2020nc.
TEST(SourcePicture, ReadsHdrCodingWithOnlyKnownNamesPassedOn) {
  struct Case {
    const char* name;
    std::string keys;
    Transfer transfer;
    std::string_view primaries, matrix, range;
  };
  for (const Case& c : {
           Case{"SDR", R"("color_transfer": "bt709", "color_primaries": "bt709")", Transfer::sdr,
                "bt709", "bt2020nc", "tv"},
           Case{"PQ", R"("color_transfer": "smpte2084", "color_primaries": "bt2020",
                         "color_space": "bt2020nc", "color_range": "tv")",
                Transfer::pq, "bt2020", "bt2020nc", "tv"},
           Case{"HLG in P3, full range", R"("color_transfer": "arib-std-b67",
                 "color_primaries": "smpte432", "color_space": "bt709", "color_range": "pc")",
                Transfer::hlg, "smpte432", "bt709", "pc"},
           // A filter graph is text: what FFprobe says is never copied into it.
           Case{"untold and hostile", R"("color_transfer": "smpte2084",
                 "color_primaries": "bt2020:t=linear", "color_space": "unknown")",
                Transfer::pq, "bt2020", "bt2020nc", "tv"},
           Case{"transfer as a number", R"("color_transfer": 16)", Transfer::sdr, "bt2020",
                "bt2020nc", "tv"},
       }) {
    const SourcePicture p = picture_of(c.keys);
    EXPECT_EQ(p.transfer, c.transfer) << c.name;
    EXPECT_EQ(p.primaries, c.primaries) << c.name;
    EXPECT_EQ(p.matrix, c.matrix) << c.name;
    EXPECT_EQ(p.range, c.range) << c.name;
  }
}

// The shown order follows the second letter of field_order. Any value other than the four
// two-letter orders is treated as progressive.
TEST(SourcePicture, FieldOrderOnScreenAndSampleDepth) {
  // "tb" is coded top first and shown bottom first.
  for (const auto& [order, fields] :
       std::vector<std::pair<std::string, Fields>>{{"tt", Fields::top_first},
                                                   {"bt", Fields::top_first},
                                                   {"bb", Fields::bottom_first},
                                                   {"tb", Fields::bottom_first},
                                                   {"progressive", Fields::progressive},
                                                   {"unknown", Fields::progressive}})
    EXPECT_EQ(picture_of(R"("field_order": ")" + order + "\"").fields, fields) << order;

  // Only formats with more than 8 bits per sample (10 or 12) count as deep. yuvj420p and nv12 are
  // 8-bit.
  for (const auto& [format, deep] :
       std::vector<std::pair<std::string, bool>>{{"yuv420p", false},
                                                 {"yuvj420p", false},
                                                 {"nv12", false},
                                                 {"yuv420p10le", true},
                                                 {"p010le", true},
                                                 {"yuv422p12be", true}})
    EXPECT_EQ(picture_of(R"("pix_fmt": ")" + format + "\"").deep, deep) << format;
}

// Baseline settings that differ only in width. In the chain cases a width of 0 means "the
// picture's own width on screen".
CompressSettings settings(std::uint32_t width) {
  CompressSettings s;
  s.input_path = "in.mp4";
  s.output_path = "out.mp4";
  s.width = width;
  s.crf = 23;
  s.preset = "slow";
  s.audio_bitrate = "128k";
  return s;
}

std::string chain_of(const Args& args) {
  for (std::size_t i = 0; i + 1 < args.size(); ++i)
    if (args[i] == "-vf" || args[i] == "-filter_complex")
      return args[i + 1];
  return "<none>";
}

SourcePicture shaped(std::uint32_t width, std::uint32_t height, std::uint32_t num,
                     std::uint32_t den) {
  SourcePicture p;
  p.width = width;
  p.height = height;
  p.sar_num = num;
  p.sar_den = den;
  return p;
}

// The expected PQ tone-map text: linearize the source coding, convert to float RGB, apply mobius
// tone mapping, then return to bt709 tv-range yuv420p. The HLG case differs only in tin, rin and
// peak (4.926).
const std::string tone_map_pq =
    "zscale=tin=smpte2084:pin=bt2020:min=bt2020nc:rin=tv:t=linear:p=bt709:npl=203,"
    "format=gbrpf32le,tonemap=tonemap=mobius:param=0.95:peak=49.26:desat=0,zscale=tin=linear:"
    "pin=bt709:t=bt709:m=bt709:r=tv,format=yuv420p";

// The order of steps is fixed: deinterlacing, then crop, then scale, then setsar, then tone
// mapping. A step appears only when the picture asks for it.
TEST(FfmpegArgsForSources, StepsOnlyWhereThePictureNeedsThem) {
  SourcePicture pq;
  pq.transfer = Transfer::pq;
  SourcePicture hlg_full;
  hlg_full.transfer = Transfer::hlg;
  hlg_full.range = "pc";
  SourcePicture top_first;
  top_first.fields = Fields::top_first;
  SourcePicture bottom_first;
  bottom_first.fields = Fields::bottom_first;
  // 720 stored columns at 16:15 show as 768 wide on screen. So a width of 720 scales the height to
  // 576 × 720 / 768 = 540.
  const SourcePicture pal = shaped(720, 576, 16, 15);
  const SourcePicture ntsc_wide = shaped(720, 480, 32, 27);
  SourcePicture everything = shaped(720, 576, 16, 15);
  everything.fields = Fields::top_first;
  everything.transfer = Transfer::pq;

  struct Case {
    const char* name;
    SourcePicture picture;
    std::uint32_t width;
    std::uint32_t crop_w, crop_h; // at 224, 144
    std::string chain;
  };
  for (const Case& c : {
           // With a crop (the "top first" case), the 720 asked for is capped at the crop's 100
           // columns, so the scale is 100:-2.
           Case{"common", {}, 720, 0, 0, "scale=720:-2"},
           Case{"PQ", pq, 720, 0, 0, "scale=720:-2," + tone_map_pq},
           Case{"HLG full range", hlg_full, 720, 0, 0,
                "scale=720:-2,zscale=tin=arib-std-b67:pin=bt2020:min=bt2020nc:rin=pc:t=linear:"
                "p=bt709:npl=203,format=gbrpf32le,tonemap=tonemap=mobius:param=0.95:peak=4.926:"
                "desat=0,zscale=tin=linear:pin=bt709:t=bt709:m=bt709:r=tv,format=yuv420p"},
           Case{"top first", top_first, 720, 100, 80,
                "bwdif=mode=send_frame:parity=tff,crop=100:80:224:144,scale=100:-2"},
           Case{"bottom first", bottom_first, 720, 0, 0,
                "bwdif=mode=send_frame:parity=bff,scale=720:-2"},
           Case{"PAL on screen", pal, 768, 0, 0, "scale=768:576,setsar=1"},
           Case{"PAL at 720", pal, 720, 0, 0, "scale=720:540,setsar=1"},
           Case{"PAL at its own width", pal, 0, 0, 0, "scale=768:576,setsar=1"},
           Case{"NTSC 16:9, odd on screen", ntsc_wide, 853, 0, 0, "scale=852:480,setsar=1"},
           // A square on screen is 270 stored columns; a wider width stops at its 288.
           Case{"PAL square crop", pal, 900, 270, 288,
                "crop=270:288:224:144,scale=288:288,setsar=1"},
           Case{"all at once", everything, 720, 0, 0,
                "bwdif=mode=send_frame:parity=tff,scale=720:540,setsar=1," + tone_map_pq},
       }) {
    // A crop_w of 0 means no crop. The offsets are always 224 and 144.
    CompressSettings s = settings(c.width);
    if (c.crop_w != 0)
      s.crop_w = c.crop_w, s.crop_h = c.crop_h, s.crop_x = 224, s.crop_y = 144;
    EXPECT_EQ(chain_of(build_ffmpeg_args(s, 10'000'000, c.picture).args), c.chain) << c.name;
  }
}

// A square, progressive, 8-bit SDR source adds no step, so each builder's arguments equal those of
// its overload without a picture.
TEST(FfmpegArgsForSources, ACommonSourceGetsTodaysLists) {
  const SourcePicture common = picture_of(
      R"("width": 1920, "height": 1080, "pix_fmt": "yuv420p", "sample_aspect_ratio": "1:1",
         "field_order": "progressive", "color_range": "tv", "color_space": "bt709",
         "color_transfer": "bt709", "color_primaries": "bt709")");
  CompressSettings s = settings(720);
  s.watermark_path = "logo.png";
  EXPECT_EQ(build_ffmpeg_args(s, 10'000'000, common).args, build_ffmpeg_args(s, 10'000'000).args);
  EXPECT_EQ(frame_run_args("1.000", "in.mp4", 320, "f.png", common),
            frame_run_args("1.000", "in.mp4", 320, "f.png"));
  EXPECT_EQ(crop_detect_args("in.mp4", common), crop_detect_args("in.mp4"));
}

// Frames follow the output's picture. A 320-wide PAL poster is 768 × 576 on screen scaled to 320 ×
// 240. A 160-wide NTSC 16:9 frame is about 853 × 480 on screen, giving 160 × 90.
TEST(EditorArgsForSources, FramesShowTheOutputsPictureAndDetectionCountsEightBits) {
  SourcePicture hdr_interlaced;
  hdr_interlaced.transfer = Transfer::pq;
  hdr_interlaced.fields = Fields::top_first;
  SourcePicture hdr_pal = shaped(720, 576, 16, 15);
  hdr_pal.transfer = Transfer::pq;
  struct Case {
    const char* name;
    SourcePicture picture;
    std::uint32_t width;
    std::string filter;
  };
  for (const Case& c : {
           Case{"PAL poster", shaped(720, 576, 16, 15), 320, "scale=320:240,setsar=1"},
           Case{"NTSC 16:9 strip frame", shaped(720, 480, 32, 27), 160, "scale=160:90,setsar=1"},
           Case{"PAL at its own width", shaped(720, 576, 16, 15), 0, "scale=768:576,setsar=1"},
           // Tone-mapping takes even sides only.
           Case{"HDR interlaced", hdr_interlaced, 321,
                "bwdif=mode=send_frame:parity=tff,scale=320:-2," + tone_map_pq},
           Case{"HDR PAL", hdr_pal, 321, "scale=320:240,setsar=1," + tone_map_pq},
       }) {
    const Args args = frame_run_args("1.000", "in.mp4", c.width, "f.png", c.picture);
    EXPECT_EQ(chain_of(args), c.filter) << c.name;
  }

  // Black is 64 in 10 bits, above the limit of 24 that counts 8-bit levels.
  SourcePicture deep_hdr;
  deep_hdr.deep = true;
  deep_hdr.transfer = Transfer::hlg;
  // Crop detection gets neither deinterlacing nor tone mapping. It converts to yuv420p before
  // cropdetect so the threshold of 24 applies to 8-bit levels, and "-t 120" ends the run after 120
  // s.
  EXPECT_EQ(
      crop_detect_args("in.mp4", deep_hdr),
      (Args{"-format_whitelist", "mov,matroska,avi,gif,mpegts", "-protocol_whitelist", "file", "-i",
            "in.mp4", "-t", "120", "-vf", "format=yuv420p,cropdetect=24:16:0", "-f", "null", "-"}));
}

// When tone mapping is applied, the output carries bt709 tags for primaries, transfer and
// colorspace. The watermark is a second input with its own image-only format whitelist. The graph
// opens with the tone-mapped video as [base], so the watermark is laid on a picture that is
// already SDR.
TEST(FfmpegArgsForSources, ToneMappedOutputIsTaggedBt709AndTheWatermarkGoesOnTop) {
  SourcePicture pq;
  pq.transfer = Transfer::pq;
  CompressSettings s = settings(720);
  s.watermark_path = "logo.png";
  const Args args = build_ffmpeg_args(s, 10'000'000, pq).args;
  const Args expected_head = {"-y",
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
                              "-c:v",
                              "libx264",
                              "-crf",
                              "23",
                              "-preset",
                              "slow",
                              "-pix_fmt",
                              "yuv420p",
                              "-color_primaries",
                              "bt709",
                              "-color_trc",
                              "bt709",
                              "-colorspace",
                              "bt709",
                              "-filter_complex"};
  // This guard keeps begin() + size from passing the end in the slice below.
  ASSERT_GT(args.size(), expected_head.size());
  EXPECT_EQ(Args(args.begin(), args.begin() + expected_head.size()), expected_head);
  // rfind(..., 0) == 0 is a starts-with test: the graph must open with the base chain.
  EXPECT_EQ(chain_of(args).rfind("[0:v]scale=720:-2," + tone_map_pq + "[base];", 0), 0u)
      << chain_of(args);
}

} // namespace
} // namespace quorvane::media
