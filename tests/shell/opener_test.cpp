// The opener service as a page calls it, with a stand-in xdg-open first on PATH that records
// what it was asked to open.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <optional>

#include "shell/services/system_opener.hpp"
#include "support/headless_app.hpp"
#include "support/stand_in_opener.hpp"

namespace quorvane {
namespace {

using testing::HeadlessApp;
using testing::Json;

// Each test gets a fresh app and opener; opened() reads the runs recorded by opener_, which lies
// in the app's work folder.
class Opener : public ::testing::Test {
protected:
  /// The argument lists the stand-in was run with, once `count` runs have been recorded.
  std::vector<std::string> opened(std::size_t count) { return opener_.runs(count); }

  HeadlessApp app_;
  // Declared after app_ because members initialise in declaration order, and this initialiser
  // reads app_.work_dir().
  testing::StandInOpener opener_{app_.work_dir() / "bin"};
};

TEST_F(Opener, OpensTheGrantedSchemesWithTheDefaultProgram) {
  // Covers the four granted schemes, including a query with & that has to stay inside one
  // argument, and a loopback address with a port.
  const std::vector<std::string> urls = {"https://quorvane.tindrel.com/help?x=1&y=2",
                                         "http://127.0.0.1:8080/", "mailto:team@tindrel.com",
                                         "tel:+4912345"};
  for (const auto& url : urls) {
    // A `with` of null means the default program; a granted open answers with null.
    auto answer = app_.call("plugin:opener|open_url", Json{{"url", url}, {"with", nullptr}});
    ASSERT_TRUE(answer.ok) << url << ": " << answer.value;
    EXPECT_TRUE(answer.value.is_null());
  }
  // opened(4) waits until four runs are recorded, so the size check also shows that no address was
  // launched twice.
  auto lines = opened(urls.size());
  ASSERT_EQ(lines.size(), urls.size());
  // Detached runs may finish in any order; each got exactly the address, as one argument.
  for (const auto& url : urls)
    EXPECT_NE(std::find(lines.begin(), lines.end(), "[" + url + "]"), lines.end()) << url;
}

TEST_F(Opener, RefusesAddressesOutsideTheScopeNamingTheScheme) {
  struct Case {
    const char* url;
    const char* named;
  };
  for (const Case& c : {Case{"file:///etc/passwd", "the scheme \"file\""},
                        Case{"javascript:alert(1)", "the scheme \"javascript\""},
                        Case{"ftp://example.org/x", "the scheme \"ftp\""},
                        Case{"smb://server/share", "the scheme \"smb\""},
                        Case{"/home/user/videos", "an address without a scheme"},
                        Case{"", "an address without a scheme"}}) {
    auto answer = app_.call("plugin:opener|open_url", Json{{"url", c.url}, {"with", nullptr}});
    ASSERT_FALSE(answer.ok) << c.url;
    const std::string text = answer.value.get<std::string>();
    EXPECT_NE(text.find(c.named), std::string::npos) << text;
    EXPECT_NE(text.find("https://*"), std::string::npos) << text;
  }
  // A page may still open a local folder, by path.
  auto folder = app_.call("plugin:opener|open_path",
                          Json{{"path", app_.work_dir().string()}, {"with", nullptr}});
  ASSERT_TRUE(folder.ok) << folder.value;
  // Exactly one recorded run shows that none of the six refused addresses reached the opener.
  auto lines = opened(1);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0], "[" + app_.work_dir().string() + "]");
}

TEST_F(Opener, OpensAnyExistingPathAndReportsAMissingOne) {
  // The space in the name checks that the path reaches the opener as one argument.
  const auto file = app_.work_dir() / "clip squeezed.mp4";
  std::ofstream(file) << "x";
  // `with` is left out here, which the call accepts just like null.
  auto answer = app_.call("plugin:opener|open_path", Json{{"path", file.string()}});
  ASSERT_TRUE(answer.ok) << answer.value;

  auto missing =
      app_.call("plugin:opener|open_path", Json{{"path", (app_.work_dir() / "gone.mp4").string()}});
  // A missing path fails before any launch, and the answer carries the system's text for that
  // error.
  ASSERT_FALSE(missing.ok);
  EXPECT_NE(missing.value.get<std::string>().find("No such file or directory"), std::string::npos);

  auto lines = opened(1);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0], "[" + file.string() + "]");
}

TEST_F(Opener, RefusesANamedProgramAndBadArguments) {
  // Naming a program is refused even for a granted https address, and the error names the `with`
  // argument.
  auto with = app_.call("plugin:opener|open_url",
                        Json{{"url", "https://example.org"}, {"with", "/bin/sh"}});
  ASSERT_FALSE(with.ok);
  EXPECT_NE(with.value.get<std::string>().find("`with`"), std::string::npos);

  // Without any arguments, the error names the missing `url`.
  auto missing = app_.call("plugin:opener|open_url", Json::object());
  ASSERT_FALSE(missing.ok);
  EXPECT_NE(missing.value.get<std::string>().find("`url`"), std::string::npos);

  auto reveal = app_.call("plugin:opener|reveal_item_in_dir", Json{{"path", "/tmp"}});
  EXPECT_FALSE(reveal.ok);

  // None of the refused calls ran the opener: the one allowed call is the only run.
  ASSERT_TRUE(app_.call("plugin:opener|open_url", Json{{"url", "https://example.org"}}).ok);
  // Compares the whole list, so a stray run from any refused call would fail it.
  EXPECT_EQ(opened(1), std::vector<std::string>{"[https://example.org]"});
}

// What the opener answers reaches the page: a missing opener or one that reports a failure
// fails the call with why; one still running after the wait has opened the target.
TEST_F(Opener, SaysWhyWhenTheOpenerCannotOpen) {
  const auto file = app_.work_dir() / "clip squeezed.mp4";
  std::ofstream(file) << "x";
  struct Case {
    const char* name;
    std::optional<std::string> then; ///< the stand-in's behaviour; none: no opener on PATH
    std::chrono::milliseconds wait;
    std::optional<std::string> why;
  };
  using namespace std::chrono_literals;
  // Exit status 3 and 4 have their own reasons and other statuses a general one; "kill -9 $$"
  // kills the opener's own shell; the last case keeps running past a 300 ms wait and still counts
  // as opened.
  const Case cases[] = {
      {"opened", "exit 0", 60s, std::nullopt},
      {"no program for the type", "exit 3", 60s,
       "no program is set up to open it (xdg-open exit status 3)"},
      {"the program failed", "exit 4", 60s,
       "the program set up to open it failed (xdg-open exit status 4)"},
      {"an undocumented status", "exit 7", 60s, "xdg-open ended with exit status 7"},
      {"killed", "kill -9 $$", 60s, "xdg-open was ended by signal 9, SIGKILL"},
      {"no opener", std::nullopt, 60s,
       "xdg-open was not found on PATH (it comes with the xdg-utils package)"},
      {"runs the program in the foreground", testing::StandInOpener::keeps_running, 300ms,
       std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Sets how long each call waits on the opener; it must be set before the calls of this case.
    shell::opener_wait(app_.app())->set(c.wait);
    // Each case gets its own folder, named after the case, so the runs it records are its own.
    testing::StandInOpener stand_in(app_.work_dir() / c.name, c.then);
    const auto path = app_.call("plugin:opener|open_path", Json{{"path", file.string()}});
    const auto url = app_.call("plugin:opener|open_url", Json{{"url", "https://example.org/a"}});
    if (c.why) {
      EXPECT_FALSE(path.ok);
      // Path and URL failures share the form "Failed to open <target>: <reason>" with the same
      // reason.
      EXPECT_EQ(path.value, "Failed to open " + file.string() + ": " + *c.why);
      EXPECT_FALSE(url.ok);
      EXPECT_EQ(url.value, "Failed to open https://example.org/a: " + *c.why);
    } else {
      EXPECT_TRUE(path.ok) << path.value;
      EXPECT_TRUE(url.ok) << url.value;
    }
    // When an opener exists, it ran once for the path and once for the URL, whether or not the
    // call succeeded.
    if (c.then) {
      EXPECT_EQ(stand_in.runs(2).size(), 2u);
    }
  }
}

TEST(OpenerLaunch, CommandPerPlatform) {
  // cmd's start takes its first quoted argument as a window title, so the empty string keeps the
  // spaced path from being taken as the title.
  const shell::OpenerLaunch windows = shell::opener_launch(
      shell::LaunchPlatform::windows, R"(C:\Temp\quorvane-updates\Setup 1.exe)");
  EXPECT_EQ(windows.program, "cmd");
  EXPECT_EQ(windows.args, (std::vector<std::string>{"/C", "start", "",
                                                    R"(C:\Temp\quorvane-updates\Setup 1.exe)"}));

  const shell::OpenerLaunch posix =
      shell::opener_launch(shell::LaunchPlatform::posix, "/tmp/quorvane-updates/Setup 1.AppImage");
  EXPECT_EQ(posix.program, "xdg-open");
  EXPECT_EQ(posix.args, std::vector<std::string>{"/tmp/quorvane-updates/Setup 1.AppImage"});
  // This build uses the posix branch, so the xdg-open tests above cover the path in use.
  EXPECT_EQ(shell::launch_platform, shell::LaunchPlatform::posix);
}

} // namespace
} // namespace quorvane
