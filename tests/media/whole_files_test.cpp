// Whether a written file is whole, judged by its own structure.
#include <gtest/gtest.h>

#include <filesystem>

#include "media/whole_files.hpp"
#include "support/fixtures.hpp"
#include "support/headless_app.hpp"
#include "support/media_fixtures.hpp"

namespace quorvane::media {
namespace {

namespace fs = std::filesystem;

// Each case is written to its own file under dir and judged by both whole_mp4 and whole_png, so a
// whole file of one kind must also be judged not whole by the other kind's check.
TEST(WholeFiles, CutOrUnfinishedFilesAreNotWhole) {
  const fs::path dir = testing::make_temp_dir("quorvane-whole-");
  const auto mp4 = testing::read_file(testing::make_clip(dir / "clip.mp4"));
  const auto png = testing::read_file(testing::make_png(dir / "frame.png", 32, 16));
  struct Case {
    std::string name;
    std::string bytes;
    bool mp4, png;
  };
  for (const Case& c : {
           // Losing the last 100 bytes and gaining three zero bytes after the end both make the
           // clip not whole: trailing bytes count against it as much as missing ones.
           Case{"whole.mp4", mp4, true, false},
           Case{"cut.mp4", mp4.substr(0, mp4.size() - 100), false, false},
           Case{"grown.mp4", mp4 + std::string(3, '\0'), false, false},
           Case{"empty", "", false, false},
           Case{"whole.png", png, false, true},
           Case{"cut.png", png.substr(0, png.size() - 1), false, false},
       }) {
    testing::write_file(dir / c.name, c.bytes);
    EXPECT_EQ(whole_mp4((dir / c.name).string()), c.mp4) << c.name;
    EXPECT_EQ(whole_png((dir / c.name).string()), c.png) << c.name;
  }
  // A path that was never written gives false rather than an error.
  EXPECT_FALSE(whole_mp4((dir / "missing.mp4").string()));
  fs::remove_all(dir);
}

} // namespace
} // namespace quorvane::media
