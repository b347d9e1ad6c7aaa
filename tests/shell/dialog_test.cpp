// The dialog service as a page calls it; the headless shell stands in for the user.
#include <gtest/gtest.h>

#include "support/headless_app.hpp"

namespace quorvane {
namespace {

using testing::HeadlessApp;
using testing::Json;

// One filter as a page sends it: a display name and a list of extensions, which the first test
// expects to reach the shown dialog in the same order.
const Json video_filter = {{"name", "Video Files"},
                           {"extensions", {"mp4", "mov", "avi", "mkv", "webm", "gif"}}};

// set_dialog_answer fixes what the headless shell answers for the next dialog, and dialogs_shown
// records the options each dialog was shown with. The test therefore checks both the answer handed
// back and what the user would have seen.
TEST(Dialog, OpenPassesTheOptionsAndAnswersTheChoice) {
  HeadlessApp app;
  app.shell().set_dialog_answer({"/v/a.mp4", "/v/b.mov"});
  auto answer = app.call(
      "plugin:dialog|open",
      Json{{"options",
            {{"multiple", true}, {"title", "Select video files"}, {"filters", {video_filter}}}}});
  ASSERT_TRUE(answer.ok) << answer.value;
  EXPECT_EQ(answer.value, Json({"/v/a.mp4", "/v/b.mov"}));

  auto shown = app.shell().dialogs_shown();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_FALSE(shown[0].save);
  EXPECT_TRUE(shown[0].multiple);
  EXPECT_FALSE(shown[0].directory);
  EXPECT_EQ(shown[0].title, "Select video files");
  ASSERT_EQ(shown[0].filters.size(), 1u);
  EXPECT_EQ(shown[0].filters[0].name, "Video Files");
  EXPECT_EQ(shown[0].filters[0].extensions,
            (std::vector<std::string>{"mp4", "mov", "avi", "mkv", "webm", "gif"}));
}

TEST(Dialog, ACancelledDialogAnswersNull) {
  HeadlessApp app;
  // A null answer stands for the user cancelling, and both open and save hand it back as the JSON
  // text null with ok still true, not as an error.
  app.shell().set_dialog_answer(nullptr);
  for (const char* op : {"plugin:dialog|open", "plugin:dialog|save"}) {
    auto answer = app.call(op, Json{{"options", {{"title", "Pick"}}}});
    ASSERT_TRUE(answer.ok) << op << ": " << answer.value;
    EXPECT_EQ(answer.text, "null") << op;
  }
}

TEST(Dialog, SaveChoosesOneFileAtTheDefaultPath) {
  HeadlessApp app;
  app.shell().set_dialog_answer("/v/clip-squeezed.mp4");
  // The page sends multiple as true, yet a save dialog is recorded with multiple false, while
  // defaultPath arrives as default_path.
  auto answer = app.call("plugin:dialog|save",
                         Json{{"options",
                               {{"title", "Save compressed video"},
                                {"defaultPath", "/v/clip-squeezed.mp4"},
                                {"multiple", true},
                                {"filters", {{{"name", "MP4 Video"}, {"extensions", {"mp4"}}}}}}}});
  ASSERT_TRUE(answer.ok) << answer.value;
  EXPECT_EQ(answer.value, "/v/clip-squeezed.mp4");
  auto shown = app.shell().dialogs_shown();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_TRUE(shown[0].save);
  EXPECT_FALSE(shown[0].multiple);
  EXPECT_EQ(shown[0].default_path, "/v/clip-squeezed.mp4");
  EXPECT_EQ(shown[0].filters.at(0).extensions, std::vector<std::string>{"mp4"});
}

TEST(Dialog, FolderAndPlainDefaults) {
  HeadlessApp app;
  app.shell().set_dialog_answer("/v/out");
  ASSERT_TRUE(
      app.call("plugin:dialog|open", Json{{"options", {{"directory", true}, {"title", "Out"}}}})
          .ok);
  // Options left out, or null, mean a plain single-file open dialog.
  ASSERT_TRUE(app.call("plugin:dialog|open", Json::object()).ok);
  ASSERT_TRUE(app.call("plugin:dialog|open", Json{{"options", nullptr}}).ok);
  // Three dialogs were recorded, in call order: the folder dialog first, then the two with no
  // options.
  auto shown = app.shell().dialogs_shown();
  ASSERT_EQ(shown.size(), 3u);
  EXPECT_TRUE(shown[0].directory);
  for (std::size_t i : {1u, 2u}) {
    EXPECT_FALSE(shown[i].directory);
    EXPECT_FALSE(shown[i].multiple);
    EXPECT_TRUE(shown[i].title.empty());
    EXPECT_TRUE(shown[i].filters.empty());
  }
}

TEST(Dialog, MalformedOptionsAreRefusedBeforeAnyDialogShows) {
  HeadlessApp app;
  struct Case {
    Json options;
    const char* named;
  };
  // Each case pairs bad options with the key path the error must mention: options that are not an
  // object, a wrongly typed field, a filter without extensions, or extensions holding a number.
  // The last two are named only down to options.filters.
  const std::vector<Case> cases = {
      {Json("title"), "`options`"},
      {Json{{"multiple", "yes"}}, "`options.multiple`"},
      {Json{{"title", 3}}, "`options.title`"},
      {Json{{"defaultPath", false}}, "`options.defaultPath`"},
      {Json{{"filters", "mp4"}}, "`options.filters`"},
      {Json{{"filters", {{{"name", "Video"}}}}}, "`options.filters`"},
      {Json{{"filters", {{{"name", "Video"}, {"extensions", {"mp4", 4}}}}}}, "`options.filters`"},
  };
  for (const auto& c : cases) {
    auto answer = app.call("plugin:dialog|open", Json{{"options", c.options}});
    ASSERT_FALSE(answer.ok) << c.options;
    EXPECT_NE(answer.value.get<std::string>().find(c.named), std::string::npos) << answer.value;
  }
  // No case reached a dialog, so each refusal happens while the options are read.
  EXPECT_TRUE(app.shell().dialogs_shown().empty());
}

// The message-style operations ask, confirm and message are refused with a not allowed error
// instead of showing anything.
TEST(Dialog, MessageDialogsAreNotOffered) {
  HeadlessApp app;
  for (const char* op : {"plugin:dialog|ask", "plugin:dialog|confirm", "plugin:dialog|message"}) {
    auto answer = app.call(op, Json{{"message", "Sure?"}});
    ASSERT_FALSE(answer.ok) << op;
    EXPECT_NE(answer.value.get<std::string>().find("not allowed"), std::string::npos);
  }
}

} // namespace
} // namespace quorvane
