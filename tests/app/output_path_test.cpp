/*
 * Checks output_path_for under Windows and POSIX path rules. A stem plus "-" plus the suffix plus
 * ".mp4" is placed in the input's folder. Inputs without a file stem must fail with one fixed
 * message.
 */
#include <gtest/gtest.h>

#include "app/output_path.hpp"

namespace quorvane::app {
namespace {

using runtime::PathStyle;

// expected is nullptr when the input is meant to fail rather than yield a path.
struct PathCase {
  const char* input;
  const char* expected; // nullptr: no file stem
};

// Every case uses the suffix "squeezed". A streamed failure message is evaluated only when its
// assertion fails, so answer.error() and *answer are read only when they exist.
void check(PathStyle style, std::initializer_list<PathCase> cases) {
  for (const auto& c : cases) {
    auto answer = output_path_for(c.input, "squeezed", style);
    if (c.expected) {
      ASSERT_TRUE(answer) << c.input << ": " << answer.error();
      EXPECT_EQ(*answer, c.expected) << c.input;
    } else {
      ASSERT_FALSE(answer) << c.input << " gave " << *answer;
      EXPECT_EQ(answer.error(), "Could not extract file stem from input path");
    }
  }
}

// Both separators are read, but the folder is rejoined with a backslash, as the "C:/Videos" case
// shows. A trailing separator is dropped, and a drive-relative "C:clip.mov" keeps its drive. Only
// the last dot starts the extension, and a leading-dot name keeps its whole name as the stem.
TEST(OutputPath, WindowsRules) {
  check(PathStyle::windows,
        {
            {R"(C:\Videos\clip.mov)", R"(C:\Videos\clip-squeezed.mp4)"},
            {R"(C:\Videos\my.clip.final.mov)", R"(C:\Videos\my.clip.final-squeezed.mp4)"},
            {R"(C:\Videos\noext)", R"(C:\Videos\noext-squeezed.mp4)"},
            {R"(C:\Videos\.hidden)", R"(C:\Videos\.hidden-squeezed.mp4)"},
            {"clip.mov", "clip-squeezed.mp4"},
            {"C:/Videos/clip.mov", R"(C:/Videos\clip-squeezed.mp4)"},
            {R"(C:\clip.mov)", R"(C:\clip-squeezed.mp4)"},
            {"C:clip.mov", "C:clip-squeezed.mp4"},
            {R"(C:\Videos\clip.mov\)", R"(C:\Videos\clip-squeezed.mp4)"},
            {R"(\\server\share\clip.mov)", R"(\\server\share\clip-squeezed.mp4)"},
            {"", nullptr},
            {R"(C:\)", nullptr},
            {"C:", nullptr},
            {R"(C:\Videos\..)", nullptr},
        });
}

// A backslash is no separator here, so a whole Windows path becomes one file name. "a//b.mov"
// collapses the doubled slash. ".", "/" and a trailing ".." have no stem.
TEST(OutputPath, PosixRules) {
  check(PathStyle::posix, {
                              {"/home/me/clip.mov", "/home/me/clip-squeezed.mp4"},
                              {"/home/me/clip.mov/", "/home/me/clip-squeezed.mp4"},
                              {"/clip.mov", "/clip-squeezed.mp4"},
                              {"a//b.mov", "a/b-squeezed.mp4"},
                              {"./clip.mov", "./clip-squeezed.mp4"},
                              {R"(C:\Videos\clip.mov)", R"(C:\Videos\clip-squeezed.mp4)"},
                              {"", nullptr},
                              {"/", nullptr},
                              {"/home/..", nullptr},
                              {".", nullptr},
                          });
}

// An empty suffix still gets its hyphen, and an input already ending in .mp4 has that extension
// replaced, not doubled.
TEST(OutputPath, SuffixIsUsedUnchanged) {
  EXPECT_EQ(output_path_for("/v/clip.mov", "", PathStyle::posix), "/v/clip-.mp4");
  EXPECT_EQ(output_path_for("/v/clip.mp4", "squeezed", PathStyle::posix), "/v/clip-squeezed.mp4");
}

// The name is capped at 255 bytes: the 246-byte stem plus "-squeezed.mp4" (13 bytes) would make
// 259, so the stem is cut by 4 to 242 bytes.
TEST(OutputPath, LongNamesGetADefaultTheFileSystemTakes) {
  // A 250-byte name: its default would be 259 bytes, which no save dialog takes.
  const std::string stem(246, 'v');
  EXPECT_EQ(output_path_for("/v/" + stem + ".mov", "squeezed", PathStyle::posix),
            "/v/" + std::string(242, 'v') + "-squeezed.mp4");
  // Shortened only in its name, whatever the folder's length.
  const std::string folder = "/" + std::string(300, 'f');
  EXPECT_EQ(output_path_for(folder + "/clip.mov", "squeezed", PathStyle::posix),
            folder + "/clip-squeezed.mp4");
}

} // namespace
} // namespace quorvane::app
