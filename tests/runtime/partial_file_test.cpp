/*
 * Checks that PartialFile writes into a uniquely named sibling of its target, replaces the target
 * only through commit(), and deletes any uncommitted sibling once its holder is replaced or once
 * remove_partial_files() runs.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <regex>

#include "runtime/partial_file.hpp"
#include "support/fixtures.hpp"
#include "support/headless_app.hpp"

namespace quorvane::runtime {
namespace {

namespace fs = std::filesystem;

TEST(PartialFile, WritesBesideTheTargetAndNamesItOnlyWhenWhole) {
  const fs::path dir = testing::make_temp_dir("quorvane-partial-");
  const fs::path target = dir / "clip-squeezed.mp4";
  testing::write_file(target, "the user's older file");
  auto first = PartialFile::create(target.string());
  auto second = PartialFile::create(target.string());
  ASSERT_TRUE(first && second);
  // The made name keeps the target's stem and extension, with ".partial-" and six lowercase
  // letters or digits between them.
  const std::regex name(R"(clip-squeezed\.partial-[a-z0-9]{6}\.mp4)");
  EXPECT_TRUE(std::regex_match(fs::path(first->path()).filename().string(), name)) << first->path();
  EXPECT_EQ(fs::path(first->path()).parent_path(), dir);
  EXPECT_NE(first->path(), second->path());
  // Making partial files does not touch the existing target; it changes only at commit.
  EXPECT_EQ(testing::read_file(target), "the user's older file");

  testing::write_file(first->path(), "whole");
  ASSERT_TRUE(first->commit());
  EXPECT_EQ(testing::read_file(target), "whole");
  const std::string dropped = second->path();
  // Assigning a failure to `second` drops the PartialFile it held, and that removes its file from
  // disk.
  second = fail("gone");
  EXPECT_FALSE(fs::exists(dropped));
  // After the commit and the drop, only the target is left: no partial name survives beside it.
  EXPECT_EQ(testing::names_in(dir), std::vector<std::string>{"clip-squeezed.mp4"});

  auto nowhere = PartialFile::create((dir / "missing" / "x.mp4").string());
  ASSERT_FALSE(nowhere);
  // The error is the system's text for a missing parent folder.
  EXPECT_EQ(nowhere.error(), "No such file or directory");
  fs::remove_all(dir);
}

// The program's end removes what its writers still hold.
TEST(PartialFile, TheProgramsEndRemovesWhatIsLeft) {
  const fs::path dir = testing::make_temp_dir("quorvane-partial-");
  auto held = PartialFile::create((dir / "a.png").string());
  ASSERT_TRUE(held);
  const std::string path = held->path();
  // While `held` still exists, the wait runs out after 20 ms and answers false.
  EXPECT_FALSE(wait_for_partial_files(std::chrono::milliseconds(20)));
  remove_partial_files();
  EXPECT_FALSE(fs::exists(path));
  // Once remove_partial_files() has run, nothing is pending, so even a zero wait answers true,
  // though `held` is still in scope.
  EXPECT_TRUE(wait_for_partial_files(std::chrono::milliseconds(0)));
  fs::remove_all(dir);
}

} // namespace
} // namespace quorvane::runtime
