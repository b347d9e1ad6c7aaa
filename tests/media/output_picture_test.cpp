// What the finished file's picture holds, measured in a frame of the real output: the crop is
// never blown up past its own width, and the watermark sits where the editor's preview draws
// it (a share of the picture's width, 4 % margins of its width and height).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "support/fixtures.hpp"
#include "support/headless_app.hpp"
#include "support/media_fixtures.hpp"

namespace quorvane::media {
namespace {

namespace fs = std::filesystem;
using testing::HeadlessApp;
using testing::Json;

// The bounding box of the clearly red pixels of the frame at 0.5 s.
testing::PixelBox red_box(const fs::path& video) {
  return testing::box_of(testing::decode_rgb(video, 0.5),
                         [](int r, int g, int b) { return r > 150 && g < 80 && b < 80; });
}

struct Case {
  const char* name;
  int crop_w, crop_h; // 0: no crop
  int width;          // the width the page asks for
  int logo_w, logo_h;
  double scale;
  const char* position;
  int out_w, out_h; // the output picture
};

void PrintTo(const Case& c, std::ostream* os) {
  *os << c.name;
}

class OutputPicture : public ::testing::TestWithParam<Case> {};

TEST_P(OutputPicture, WatermarkBoxIsThePreviewsAndCropIsNeverUpscaled) {
  const Case& c = GetParam();
  HeadlessApp app({.register_system_ffmpeg = true});
  // A black 1280 x 720 source, so the red watermark is the only red in the frame.
  const auto input = testing::make_clip(
      app.work_dir() / "dark.mp4",
      {.seconds = 1, .width = 1280, .height = 720, .audio = false, .video_source = "color"});
  const auto logo = testing::make_png(app.work_dir() / "logo.png", c.logo_w, c.logo_h);
  const fs::path output = app.work_dir() / "out.mp4";
  Json settings{{"inputPath", input.string()},
                {"outputPath", output.string()},
                {"width", c.width},
                {"crf", 23},
                {"preset", "ultrafast"},
                {"keepAudio", false},
                {"audioBitrate", "128k"},
                {"maxFps", 0},
                {"watermarkPath", logo.string()},
                {"watermarkPosition", c.position},
                {"watermarkOpacity", 1},
                {"watermarkScale", c.scale}};
  if (c.crop_w > 0)
    settings.update(Json{{"cropW", c.crop_w}, {"cropH", c.crop_h}, {"cropX", 320}, {"cropY", 180}});
  const auto answer = app.call("compress_video", Json{{"settings", settings}});
  ASSERT_TRUE(answer.ok) << answer.value;

  const Json streams = testing::probe_streams(output);
  ASSERT_EQ(streams.size(), 1u);
  const int width = streams[0]["width"];
  const int height = streams[0]["height"];
  EXPECT_EQ(width, c.out_w);
  EXPECT_EQ(height, c.out_h);

  // The preview's geometry: the image's width a share of the picture's, its height following
  // the image, margins of 4 % of the picture's width and height.
  const std::string position = c.position;
  const double w = c.scale * width;
  const double h = w * c.logo_h / c.logo_w;
  const double x = position.ends_with("left") ? 0.04 * width : width - w - 0.04 * width;
  const double y = position.starts_with("top") ? 0.04 * height : height - h - 0.04 * height;
  const testing::PixelBox box = red_box(output);
  EXPECT_LE(std::abs(box.x - x), 2.0) << "x " << box.x << " against " << x;
  EXPECT_LE(std::abs(box.y - y), 2.0) << "y " << box.y << " against " << y;
  EXPECT_LE(std::abs(box.w - w), 2.0) << "width " << box.w << " against " << w;
  EXPECT_LE(std::abs(box.h - h), 2.0) << "height " << box.h << " against " << h;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, OutputPicture,
    ::testing::Values(
        // The Web preset's 900 on a 640 x 360 crop: the crop's own width.
        Case{"CroppedHalfBottomLeft", 640, 360, 900, 64, 64, 0.5, "bottom-left", 640, 360},
        Case{"CroppedFifthTopRight", 640, 360, 480, 64, 32, 0.2, "top-right", 480, 270},
        Case{"WholeHalfTopRight", 0, 0, 640, 64, 64, 0.5, "top-right", 640, 360},
        Case{"WholeFifthBottomLeft", 0, 0, 900, 64, 32, 0.2, "bottom-left", 900, 506}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace quorvane::media
