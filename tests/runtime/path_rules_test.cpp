/*
 * Table checks of the path helpers. They take the path style as an argument, so Windows and POSIX
 * rules are both checked on any host. name_stem and path_join are checked too. fit_name is
 * expected to shorten a stem so that stem plus suffix stay within 255 bytes, never cutting a UTF-8
 * character.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "runtime/path_rules.hpp"

namespace quorvane::runtime {
namespace {

TEST(PathRules, FileNameAndParent) {
  struct Case {
    PathStyle style;
    const char* path;
    std::optional<std::string> name;
    std::optional<std::string> parent;
  };
  const auto W = PathStyle::windows;
  const auto P = PathStyle::posix;
  // A trailing separator is ignored, so "C:\v\sub\" names "sub". A root has neither name nor
  // parent. ".." has no name, and "/v/." names "v". Under POSIX a backslash is an ordinary
  // character. A bare name has an empty parent.
  const Case cases[] = {
      {W, R"(C:\v\clip.mp4)", "clip.mp4", R"(C:\v)"},
      {W, R"(C:\v\sub\)", "sub", R"(C:\v)"},
      {W, R"(C:\)", std::nullopt, std::nullopt},
      {W, R"(C:\clip.mp4)", "clip.mp4", R"(C:\)"},
      {W, "C:/a/b.mp4", "b.mp4", "C:/a"},
      {W, R"(C:\v\..)", std::nullopt, R"(C:\v)"},
      {W, "out.mp4", "out.mp4", ""},
      {W, "", std::nullopt, std::nullopt},
      {P, "/v/clip.mp4", "clip.mp4", "/v"},
      {P, R"(/v/a\b.mp4)", R"(a\b.mp4)", "/v"},
      {P, "/", std::nullopt, std::nullopt},
      {P, "/v/.", "v", "/"},
      {P, "out.mp4", "out.mp4", ""},
  };
  // Both helpers run on every case, and the path is printed beside a failure.
  for (const auto& c : cases) {
    EXPECT_EQ(path_file_name(c.path, c.style), c.name) << c.path;
    EXPECT_EQ(path_parent(c.path, c.style), c.parent) << c.path;
  }
}

TEST(PathRules, StemAndJoin) {
  EXPECT_EQ(name_stem("clip.final.mov"), "clip.final");
  // A leading dot alone is not an extension, and a trailing dot is removed as an empty one.
  EXPECT_EQ(name_stem(".hidden"), ".hidden");
  EXPECT_EQ(name_stem("noext"), "noext");
  EXPECT_EQ(name_stem("trailing."), "trailing");
  EXPECT_EQ(path_join("", "a.mp4", PathStyle::posix), "a.mp4");
  EXPECT_EQ(path_join("/", "a.mp4", PathStyle::posix), "/a.mp4");
  EXPECT_EQ(path_join("/v", "a.mp4", PathStyle::posix), "/v/a.mp4");
  // A bare drive joins with no separator, keeping it drive-relative. The Windows separator added
  // is a backslash even after a forward-slash path, and a root's own backslash is not doubled.
  EXPECT_EQ(path_join("C:", "a.mp4", PathStyle::windows), "C:a.mp4");
  EXPECT_EQ(path_join("C:/v", "a.mp4", PathStyle::windows), R"(C:/v\a.mp4)");
  EXPECT_EQ(path_join(R"(C:\)", "a.mp4", PathStyle::windows), R"(C:\a.mp4)");
  // A drive followed by dot parts names its current folder, not the bare drive.
  EXPECT_EQ(path_join("C:.", "x", PathStyle::windows), R"(C:.\x)");
  EXPECT_EQ(path_join("C:./.", "x", PathStyle::windows), R"(C:./.\x)");
  EXPECT_EQ(path_join("C:..", "x", PathStyle::windows), R"(C:..\x)");
}

TEST(PathRules, MadeNamesKeepTheirSuffixWithinTheNameLimit) {
  // Worked limits: "-poster.png" is 11 bytes, so a 244-byte stem fits exactly (255) and 245 is cut
  // to 244. ".partial-k3x9qa.mp4" is 19 bytes, so 250 'a's are cut to 236.
  const std::string ascii(250, 'a');
  // "日" is three bytes: 84 of them are 252 bytes.
  std::string japanese;
  for (int i = 0; i < 84; ++i)
    japanese += "\u65e5";
  struct Case {
    const char* name;
    std::string stem;
    std::string suffix;
    std::string expected;
  };
  for (const Case& c : {
           Case{"short", "clip", "-poster.png", "clip-poster.png"},
           Case{"exactly the limit", std::string(244, 'a'), "-poster.png",
                std::string(244, 'a') + "-poster.png"},
           Case{"one byte over", std::string(245, 'a'), "-poster.png",
                std::string(244, 'a') + "-poster.png"},
           Case{"long ascii", ascii, ".partial-k3x9qa.mp4",
                std::string(236, 'a') + ".partial-k3x9qa.mp4"},
           // 255 - 11 = 244 bytes of room: 81 whole characters, never a part of the 82nd.
           Case{"long japanese", japanese, "-poster.png",
                japanese.substr(0, 81 * 3) + "-poster.png"},
           Case{"a suffix past the limit", "clip", std::string(300, 's'), std::string(300, 's')},
       }) {
    // When the suffix alone is past the limit, the stem is dropped whole and the suffix is kept
    // uncut.
    const std::string fitted = fit_name(c.stem, c.suffix);
    EXPECT_EQ(fitted, c.expected) << c.name;
    // The bound is 255 bytes unless the suffix by itself is longer.
    EXPECT_LE(fitted.size(), std::max<std::size_t>(255, c.suffix.size())) << c.name;
  }
}

} // namespace
} // namespace quorvane::runtime
