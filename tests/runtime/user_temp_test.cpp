/*
 * Checks user_temp_dir, private_folder and create_fresh_file. The fixture points TMPDIR at a fresh
 * folder and clears XDG_RUNTIME_DIR, so the expected private folder is "quorvane-<euid>" inside
 * that shared folder. The tests require that folder to be made with mode 0700 and reused, and
 * refused with a fixed message when someone else could have planted it. An absolute, private
 * XDG_RUNTIME_DIR is used instead. create_fresh_file must replace a link at its name rather than
 * write through it.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

#include "runtime/files.hpp"
#include "runtime/user_temp.hpp"
#include "support/fixtures.hpp"
#include "support/headless_app.hpp"

namespace quorvane::runtime {
namespace {

namespace fs = std::filesystem;

// A uid no account on the machine uses: the "other user" who got to the shared folder first.
constexpr uid_t other_user = 65534;

class UserTemp : public ::testing::Test {
protected:
  // In-class member initialisers run before this body, so `shared` already names a made folder
  // here.
  UserTemp() {
    ::setenv("TMPDIR", shared.c_str(), 1);
    ::unsetenv("XDG_RUNTIME_DIR");
  }
  // Both variables are cleared so no later test inherits them, and the shared folder goes with
  // everything made under it.
  ~UserTemp() override {
    ::unsetenv("TMPDIR");
    ::unsetenv("XDG_RUNTIME_DIR");
    fs::remove_all(shared);
  }

  // lstat does not follow a link, so the mode is the entry's own. Masking with 07777 keeps the
  // permission and special bits, so a folder's 040700 reads as 0700.
  mode_t mode_of(const fs::path& path) const {
    struct stat info {};
    EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
    return info.st_mode & 07777;
  }

  const fs::path shared = testing::make_temp_dir("quorvane-shared-tmp");
  // Declared after `shared`, which it is built from; members initialise in declaration order.
  const fs::path own = shared / ("quorvane-" + std::to_string(::geteuid()));
};

TEST_F(UserTemp, MadePrivateUnderTheSharedFolderAndKept) {
  // A strict umask must still leave a folder the program can write into.
  const mode_t umask_before = ::umask(0277);
  // With umask 0277 a plain mkdir of 0777 would give 0500, yet 0700 is expected, so the folder's
  // mode must not depend on the umask.
  auto made = user_temp_dir();
  ::umask(umask_before);
  ASSERT_TRUE(made) << made.error();
  EXPECT_EQ(*made, own);
  EXPECT_EQ(mode_of(own), 0700u);
  testing::write_file(own / "kept.txt", "x");
  // A second call finds and keeps the existing folder and its contents.
  auto again = user_temp_dir();
  ASSERT_TRUE(again) << again.error();
  EXPECT_EQ(testing::read_file(own / "kept.txt"), "x");

  // Asked not to make it, a missing folder is answered without being made.
  fs::remove_all(own);
  auto looked = user_temp_dir(false);
  ASSERT_TRUE(looked) << looked.error();
  EXPECT_EQ(*looked, own);
  // symlink_status is used so that even a dangling link at the name would count as present.
  EXPECT_FALSE(fs::exists(fs::symlink_status(own)));
}

// What another user may have left at the folder's name before the program ran.
TEST_F(UserTemp, RefusesANameSomeoneElseCouldHavePlanted) {
  const fs::path elsewhere = testing::make_temp_dir("quorvane-elsewhere");
  struct Case {
    const char* what;
    std::function<void()> plant;
    const char* reason;
    bool other_owner = false; ///< needs the right to give a file away
  };
  const Case cases[] = {
      {"an open folder",
       [&] {
         fs::create_directory(own);
         ::chmod(own.c_str(), 0777);
       },
       "other users can reach it, mode 0777"},
      {"an open folder of another user",
       [&] {
         fs::create_directory(own);
         ::chmod(own.c_str(), 0777);
         // Giving a file to another uid needs root, so these cases are skipped for other users.
         ASSERT_EQ(::chown(own.c_str(), other_user, other_user), 0);
       },
       "it belongs to another user", true},
      {"a private folder of another user",
       [&] {
         fs::create_directory(own);
         ::chmod(own.c_str(), 0700);
         ASSERT_EQ(::chown(own.c_str(), other_user, other_user), 0);
       },
       "it belongs to another user", true},
      {"a link to a folder", [&] { fs::create_directory_symlink(elsewhere, own); }, "it is a link"},
      {"a file", [&] { testing::write_file(own, "x"); }, "it is not a folder"},
  };
  for (const Case& c : cases) {
    if (c.other_owner && ::geteuid() != 0)
      continue;
    c.plant();
    // Every case must refuse with the same message, whether or not making the folder was asked
    // for.
    for (const bool make : {true, false}) {
      auto refused = user_temp_dir(make);
      ASSERT_FALSE(refused) << c.what;
      EXPECT_EQ(refused.error(), "Failed to create temp dir: " + own.string() +
                                     " is not this user's own (" + c.reason +
                                     "); remove it, or set TMPDIR to a folder of your own.")
          << c.what;
    }
    // `elsewhere` stays empty, so the planted link was never followed and written through.
    EXPECT_TRUE(fs::is_empty(elsewhere)) << c.what;
    // Each case plants on a clean name.
    fs::remove_all(own);
  }
  fs::remove_all(elsewhere);
}

TEST_F(UserTemp, TheSessionsRuntimeFolderWhenItIsPrivate) {
  const fs::path runtime_dir = shared / "run";
  fs::create_directory(runtime_dir);
  ::chmod(runtime_dir.c_str(), 0700);
  ::setenv("XDG_RUNTIME_DIR", runtime_dir.c_str(), 1);
  auto base = user_temp_dir();
  ASSERT_TRUE(base) << base.error();
  // A private absolute runtime folder is answered as it is, and no folder is made under TMPDIR.
  EXPECT_EQ(*base, runtime_dir);
  EXPECT_FALSE(fs::exists(own));

  ::chmod(runtime_dir.c_str(), 0755);
  auto open = user_temp_dir();
  // Once other users can reach the runtime folder, the call fails instead of falling back to
  // TMPDIR.
  ASSERT_FALSE(open);
  EXPECT_NE(open.error().find("reach it, mode 0755)"), std::string::npos) << open.error();

  // A relative value is no runtime folder at all.
  ::setenv("XDG_RUNTIME_DIR", "run", 1);
  auto relative = user_temp_dir();
  ASSERT_TRUE(relative) << relative.error();
  // A relative value is ignored, and the per-user folder under TMPDIR is answered.
  EXPECT_EQ(*relative, own);
}

TEST_F(UserTemp, ScratchFolderInsideIsNeverALink) {
  auto base = user_temp_dir();
  ASSERT_TRUE(base) << base.error();
  auto made = private_folder(*base, "quorvane-updates");
  ASSERT_TRUE(made) << made.error();
  EXPECT_EQ(*made, own / "quorvane-updates");
  EXPECT_TRUE(fs::is_directory(fs::symlink_status(*made)));
  // Asking again for an existing private folder succeeds.
  EXPECT_TRUE(private_folder(*base, "quorvane-updates"));

  fs::remove(*made);
  const fs::path elsewhere = testing::make_temp_dir("quorvane-elsewhere");
  // The folder is replaced by a link to somewhere else, which must be refused.
  fs::create_directory_symlink(elsewhere, *made);
  auto linked = private_folder(*base, "quorvane-updates");
  ASSERT_FALSE(linked);
  EXPECT_NE(linked.error().find("(it is a link)"), std::string::npos) << linked.error();
  fs::remove_all(elsewhere);
}

TEST(FreshFile, TakesTheNameFromALinkWithoutFollowingIt) {
  const fs::path dir = testing::make_temp_dir("quorvane-fresh");
  const fs::path victim = dir / "victim-document.txt";
  testing::write_file(victim, "the user's words");
  const fs::path name = dir / "frame_1.000.png";
  // `name` is a link to the user's file, so anything that followed it would overwrite that file.
  fs::create_symlink(victim, name);

  auto fd = create_fresh_file(name.string());
  ASSERT_TRUE(fd) << fd.error();
  ASSERT_EQ(write_all(*fd, "png"), 0);
  ::close(*fd);
  // The link is replaced by a regular file of its own, and the target it pointed to keeps its
  // text.
  EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(name)));
  EXPECT_EQ(testing::read_file(name), "png");
  EXPECT_EQ(testing::read_file(victim), "the user's words");

  // An earlier file of that name is replaced, a folder is not.
  auto again = create_fresh_file(name.string());
  ASSERT_TRUE(again) << again.error();
  ::close(*again);
  // Creating the file again truncates the earlier one to empty.
  EXPECT_EQ(testing::read_file(name), "");
  fs::create_directory(dir / "folder");
  auto folder = create_fresh_file((dir / "folder").string());
  ASSERT_FALSE(folder);
  // A folder is not replaced, and the error is the system's own text.
  EXPECT_EQ(folder.error(), "Is a directory");
  fs::remove_all(dir);
}

} // namespace
} // namespace quorvane::runtime
