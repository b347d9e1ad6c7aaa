#include <gtest/gtest.h>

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
  for (const auto& c : cases) {
    EXPECT_EQ(path_file_name(c.path, c.style), c.name) << c.path;
    EXPECT_EQ(path_parent(c.path, c.style), c.parent) << c.path;
  }
}

TEST(PathRules, StemAndJoin) {
  EXPECT_EQ(name_stem("clip.final.mov"), "clip.final");
  EXPECT_EQ(name_stem(".hidden"), ".hidden");
  EXPECT_EQ(name_stem("noext"), "noext");
  EXPECT_EQ(name_stem("trailing."), "trailing");
  EXPECT_EQ(path_join("", "a.mp4", PathStyle::posix), "a.mp4");
  EXPECT_EQ(path_join("/", "a.mp4", PathStyle::posix), "/a.mp4");
  EXPECT_EQ(path_join("/v", "a.mp4", PathStyle::posix), "/v/a.mp4");
  EXPECT_EQ(path_join("C:", "a.mp4", PathStyle::windows), "C:a.mp4");
  EXPECT_EQ(path_join("C:/v", "a.mp4", PathStyle::windows), R"(C:/v\a.mp4)");
  EXPECT_EQ(path_join(R"(C:\)", "a.mp4", PathStyle::windows), R"(C:\a.mp4)");
  // A drive followed by dot parts names its current folder, not the bare drive.
  EXPECT_EQ(path_join("C:.", "x", PathStyle::windows), R"(C:.\x)");
  EXPECT_EQ(path_join("C:./.", "x", PathStyle::windows), R"(C:./.\x)");
  EXPECT_EQ(path_join("C:..", "x", PathStyle::windows), R"(C:..\x)");
}

} // namespace
} // namespace quorvane::runtime
