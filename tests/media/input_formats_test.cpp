// Only real video files are read: a file that names other files (a playlist, a list to join)
// is refused at the probe and everywhere else, whatever its name says, while every kind of
// video file a user brings is still read.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "media/input_formats.hpp"
#include "support/fixtures.hpp"
#include "support/headless_app.hpp"
#include "support/media_fixtures.hpp"

namespace quorvane::media {
namespace {

namespace fs = std::filesystem;
using testing::HeadlessApp;
using testing::Json;

// Each clip is made with make_clip, probed, then asked for a frame, so refusing lists must not
// refuse any of these containers, including an MPEG-TS stream and a fragmented MP4 that are both
// named .mp4.
TEST(VideoInputs, EveryKindOfVideoFileIsStillRead) {
  HeadlessApp app({.register_system_ffmpeg = true});
  struct Case {
    const char* name;
    std::vector<std::string> extra_args;
  };
  for (const Case& c : {
           Case{"clip.mp4", {}},
           Case{"clip.mov", {}},
           Case{"clip.mkv", {}},
           Case{"clip.webm", {}},
           Case{"clip.avi", {}},
           Case{"clip.gif", {}},
           // What cameras write, and sometimes name as an MP4.
           Case{"camera-ts.mp4", {"-f", "mpegts"}},
           Case{"fragmented.mp4", {"-movflags", "frag_keyframe+empty_moov"}},
       }) {
    SCOPED_TRACE(c.name);
    const auto clip = testing::make_clip(
        app.work_dir() / c.name,
        {.seconds = 1, .width = 64, .height = 48, .audio = false, .extra_args = c.extra_args});
    // The probe must report the width given to make_clip, 64.
    const auto probed = app.call("probe_video", Json{{"path", clip.string()}});
    ASSERT_TRUE(probed.ok) << probed.value;
    EXPECT_EQ(probed.value["width"], 64);
    const auto frame = app.call("extract_frame_at",
                                Json{{"path", clip.string()}, {"timestamp", 0}, {"width", 32}});
    EXPECT_TRUE(frame.ok) << frame.value;
  }
}

// A real clip is placed under private so that each list names a file that exists; every call that
// opens a path must refuse the list, whether it names the clip by a relative or an absolute path.
TEST(VideoInputs, AListOfOtherFilesNamedLikeAVideoIsRefusedEverywhere) {
  HeadlessApp app({.register_system_ffmpeg = true});
  const fs::path dir = app.work_dir();
  fs::create_directories(dir / "private");
  const auto secret =
      testing::make_clip(dir / "private" / "secret.ts", {.seconds = 3, .width = 64, .height = 48});
  // A real input for the watermark check, so only the watermark is at fault there.
  const auto logo = testing::make_clip(dir / "real.mp4", {.seconds = 1, .audio = false});

  struct Case {
    const char* name;
    std::string text;
  };
  // An HLS playlist and an ffconcat list, each written under a video file name.
  for (const Case& c : {
           Case{"holiday.mp4", "#EXTM3U\n#EXT-X-TARGETDURATION:3\n#EXTINF:3,\nprivate/secret.ts\n"
                               "#EXT-X-ENDLIST\n"},
           Case{"absolute.mp4", "#EXTM3U\n#EXT-X-TARGETDURATION:3\n#EXTINF:3,\n" + secret.string() +
                                    "\n#EXT-X-ENDLIST\n"},
           Case{"joined.mkv", "ffconcat version 1.0\nfile 'private/secret.ts'\n"},
       }) {
    SCOPED_TRACE(c.name);
    const fs::path list = dir / c.name;
    testing::write_file(list, c.text);

    // The probe refuses with a message saying the file is a playlist or a list of other files.
    const auto probed = app.call("probe_video", Json{{"path", list.string()}});
    ASSERT_FALSE(probed.ok) << probed.value;
    EXPECT_NE(probed.value.get<std::string>().find("playlist or a list of other files"),
              std::string::npos)
        << probed.value;

    // Compression is refused with the same message, and the output file must not exist afterwards,
    // so nothing is written before the refusal.
    const fs::path output = dir / "out.mp4";
    const auto compressed = app.call(
        "compress_video", Json{{"settings", testing::compress_settings(list, output, false)}});
    ASSERT_FALSE(compressed.ok) << compressed.value;
    EXPECT_NE(compressed.value.get<std::string>().find("playlist or a list of other files"),
              std::string::npos)
        << compressed.value;
    EXPECT_FALSE(fs::exists(output));

    // Frame extraction, thumbnails and crop detection must each refuse the list as well.
    EXPECT_FALSE(app.call("extract_frame_at",
                          Json{{"path", list.string()}, {"timestamp", 0.5}, {"width", 32}})
                     .ok);
    EXPECT_FALSE(
        app.call("extract_thumbnails", Json{{"path", list.string()}, {"count", 2}, {"width", 32}})
            .ok);
    EXPECT_FALSE(app.call("detect_crop", Json{{"path", list.string()}}).ok);

    // Nor does a watermark image that is such a list get through.
    testing::write_file(dir / "logo.png", c.text);
    // The same list, written as logo.png, is given as the watermark of a real clip; compression
    // must refuse it and again leave no output.
    Json marked = testing::compress_settings(logo, output, false);
    marked["watermarkPath"] = (dir / "logo.png").string();
    const auto watermarked = app.call("compress_video", Json{{"settings", marked}});
    ASSERT_FALSE(watermarked.ok) << watermarked.value;
    EXPECT_NE(watermarked.value.get<std::string>().find("playlist or a list of other files"),
              std::string::npos)
        << watermarked.value;
    EXPECT_FALSE(fs::exists(output));
  }
}

// refused_input turns ffmpeg's error lines into a message: a whitelist refusal naming the hls
// format reads as a playlist, a container refusing another format names the first of its own
// names, mov, a refused concat protocol reads as an address rather than a file, and any other
// error or no text gives nullopt.
TEST(VideoInputs, RefusalsAreToldFromTheToolsLines) {
  struct Case {
    const char* err;
    std::optional<std::string> told;
  };
  for (const Case& c : {
           Case{"[hls @ 0x55bcf4870800] Format not on whitelist 'mov,matroska'\n"
                "holiday.mp4: Invalid argument\n",
                "The file is a playlist or a list of other files (hls), not a video; Quorvane "
                "does not open the files it names."},
           Case{"[mov,mp4,m4a,3gp,3g2,mj2 @ 0x1] Format not on whitelist 'png_pipe'\n",
                "The file is not in a format Quorvane reads (mov)."},
           Case{"[concat @ 0x1] Protocol 'concat' not on whitelist 'file'!\n",
                "The path names a concat address, not a file; Quorvane reads only files on the "
                "disk."},
           Case{"clip.mp4: Invalid data found when processing input\n", std::nullopt},
           Case{"", std::nullopt},
       })
    EXPECT_EQ(refused_input(c.err), c.told) << c.err;
}

} // namespace
} // namespace quorvane::media
