// The names the program gives files it writes: long source names still come out with their
// poster, and a poster already there is replaced only with the video the user chose to replace.
#include <gtest/gtest.h>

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

// Compresses `input` to `output`; answers the result record.
Json compress(HeadlessApp& app, const fs::path& input, const fs::path& output) {
  const auto answer = app.call(
      "compress_video", Json{{"settings", testing::compress_settings(input, output, false)}});
  EXPECT_TRUE(answer.ok) << answer.value;
  return answer.ok ? answer.value : Json::object();
}

TEST(OutputNames, LongSourceNamesComeOutWithTheirPoster) {
  std::string japanese;
  for (int i = 0; i < 78; ++i)
    japanese += "\u52d5"; // three bytes each: 234
  struct Case {
    const char* name;
    std::string stem;
  };
  for (const Case& c : {
           Case{"236-byte stem", std::string(236, 'a')},
           Case{"78 Japanese characters", japanese},
           // Its default output name would be 259 bytes without shortening.
           Case{"250-byte name", std::string(246, 'b')},
       }) {
    SCOPED_TRACE(c.name);
    HeadlessApp app({.register_system_ffmpeg = true});
    const fs::path input =
        testing::make_clip(app.work_dir() / "clip.mp4", {.seconds = 1, .width = 64, .height = 48});
    fs::rename(input, app.work_dir() / (c.stem + ".mp4"));
    const fs::path source = app.work_dir() / (c.stem + ".mp4");

    const auto offered =
        app.call("get_output_path", Json{{"inputPath", source.string()}, {"suffix", "squeezed"}});
    ASSERT_TRUE(offered.ok) << offered.value;
    const fs::path output = offered.value.get<std::string>();
    EXPECT_LE(output.filename().string().size(), 255u);
    EXPECT_TRUE(output.filename().string().ends_with("-squeezed.mp4"));

    const Json result = compress(app, source, output);
    EXPECT_EQ(result.value("posterError", "?"), "");
    const fs::path poster = result.value("posterPath", "");
    ASSERT_FALSE(poster.empty());
    EXPECT_TRUE(testing::is_png(poster));
    EXPECT_LE(poster.filename().string().size(), 255u);
    EXPECT_TRUE(poster.filename().string().ends_with("-poster.png"));
    // No partial file left over beside them.
    for (const std::string& name : testing::names_in(app.work_dir()))
      EXPECT_EQ(name.find(".partial-"), std::string::npos) << name;
  }
}

TEST(OutputNames, APosterIsReplacedOnlyWithTheVideoItBelongsTo) {
  HeadlessApp app({.register_system_ffmpeg = true});
  const fs::path dir = app.work_dir();
  const fs::path input =
      testing::make_clip(dir / "clip.mp4", {.seconds = 1, .width = 64, .height = 48});

  // A new video beside a picture of that name that the user keeps: the poster takes a free
  // name, a dangling link counting as taken.
  testing::write_file(dir / "new-poster.png", "the user's own picture");
  fs::create_symlink(dir / "gone.png", dir / "new-poster-2.png");
  const Json fresh = compress(app, input, dir / "new.mp4");
  EXPECT_EQ(fresh.value("posterPath", ""), (dir / "new-poster-3.png").string());
  EXPECT_TRUE(testing::is_png(dir / "new-poster-3.png"));
  EXPECT_EQ(testing::read_file(dir / "new-poster.png"), "the user's own picture");
  EXPECT_TRUE(fs::is_symlink(dir / "new-poster-2.png"));
  EXPECT_FALSE(fs::exists(dir / "gone.png"));

  // A video the user chose to replace takes its poster's name with it.
  testing::write_file(dir / "old.mp4", "the video the user replaces");
  testing::write_file(dir / "old-poster.png", "its old poster");
  const Json replaced = compress(app, input, dir / "old.mp4");
  EXPECT_EQ(replaced.value("posterPath", ""), (dir / "old-poster.png").string());
  EXPECT_TRUE(testing::is_png(dir / "old-poster.png"));
}

} // namespace
} // namespace quorvane::media
