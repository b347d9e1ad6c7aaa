// The permission set: the shell answers only the operations it grants, to the two windows
// it covers, and refuses everything else with an error that names the operation. It grants
// what the pages call, and nothing more.
#include <gtest/gtest.h>

#include <regex>
#include <set>

#include "support/fixtures.hpp"
#include "support/headless_app.hpp"

namespace quorvane {
namespace {

using testing::HeadlessApp;
using testing::Json;

std::string refusal(const std::string& command, const std::string& window) {
  return command + " not allowed: the permission set of window \"" + window +
         "\" does not grant it";
}

TEST(Permissions, OperationsOutsideTheSetAreRefusedByName) {
  HeadlessApp app;
  const auto file = app.work_dir() / "written.txt";
  for (const std::string command :
       {// Changing files, making a folder among them.
        "plugin:fs|write_file", "plugin:fs|write_text_file", "plugin:fs|remove", "plugin:fs|rename",
        "plugin:fs|copy_file", "plugin:fs|truncate", "plugin:fs|create", "plugin:fs|mkdir",
        // Showing, hiding, moving, resizing, retitling or redecorating a window.
        "plugin:window|show", "plugin:window|hide", "plugin:window|set_size",
        "plugin:window|set_position", "plugin:window|set_title", "plugin:window|set_decorations",
        "plugin:window|set_fullscreen", "plugin:window|create", "plugin:window|destroy",
        // Operations of granted services that no page calls.
        "plugin:store|load_all", "plugin:opener|open_with", "plugin:dialog|pick",
        "plugin:event|emit_all", "plugin:app|set_theme", "plugin:app|name", "plugin:event|unlisten",
        "plugin:dialog|ask", "plugin:opener|reveal_item_in_dir", "plugin:store|keys",
        "plugin:window|title", "plugin:window|is_visible"}) {
    for (const std::string window : {"main", "splashscreen"}) {
      auto answer = app.call(command,
                             Json{{"path", file.string()},
                                  {"data", "x"},
                                  {"label", "main"},
                                  {"value", {{"width", 10}, {"height", 10}}}},
                             window);
      ASSERT_FALSE(answer.ok) << command;
      EXPECT_EQ(answer.value, refusal(command, window));
    }
  }
  EXPECT_FALSE(std::filesystem::exists(file));
  // Refused requests leave the windows alone.
  EXPECT_FALSE(app.shell().window("main")->visible);
  EXPECT_TRUE(app.shell().window("splashscreen")->visible);
}

TEST(Permissions, AWindowOutsideTheSetMayCallNoService) {
  HeadlessApp app;
  for (const std::string command : {"plugin:app|version", "plugin:store|load",
                                    "plugin:event|listen", "plugin:window|set_theme"}) {
    auto answer = app.call(command, Json{{"path", "s.json"}, {"event", "x"}}, "intruder");
    ASSERT_FALSE(answer.ok) << command;
    EXPECT_EQ(answer.value, refusal(command, "intruder"));
  }
}

TEST(Permissions, GrantedOperationsAnswer) {
  HeadlessApp app;
  struct Case {
    const char* command;
    Json args;
  };
  for (const std::string window : {"main", "splashscreen"}) {
    for (const Case& c : {
             Case{"plugin:app|version", Json::object()},
             Case{"plugin:event|listen", {{"event", "setup-progress"}}},
             Case{"plugin:fs|exists", {{"path", "/"}}},
             Case{"plugin:store|load", {{"path", "settings.json"}}},
             Case{"plugin:window|is_maximized", {{"label", "main"}}},
             Case{"plugin:window|set_theme", {{"label", "main"}, {"value", nullptr}}},
         }) {
      auto answer = app.call(c.command, c.args, window);
      EXPECT_TRUE(answer.ok) << c.command << " from " << window << ": " << answer.value;
    }
  }
}

// Every "plugin:service|operation" that the pages' sources and the shell's page bridge name.
std::set<std::string> operations_the_pages_call() {
  const std::regex call(R"(plugin:([a-z_]+\|[a-z_]+))");
  std::set<std::string> found;
  const auto scan = [&](const std::string& text) {
    for (std::sregex_iterator it(text.begin(), text.end(), call), end; it != end; ++it)
      found.insert((*it)[1]);
  };
  const std::filesystem::path ui = std::filesystem::path(QUORVANE_SOURCE_DIR) / "ui";
  for (const auto& folder : {ui / "src", ui / "public"}) {
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
      const auto name = entry.path().filename().string();
      const auto extension = entry.path().extension();
      const bool source = extension == ".ts" || extension == ".js" || extension == ".svelte" ||
                          extension == ".html";
      // The page tests name the operations their stand-in bridge answers.
      const bool test = name.find(".test.") != std::string::npos || name == "test-setup.ts";
      if (entry.is_regular_file() && source && !test)
        scan(testing::read_file(entry.path()));
    }
  }
  scan(shell::bridge_script("main"));
  return found;
}

TEST(Permissions, TheSetIsWhatThePagesCall) {
  HeadlessApp app;
  const auto& granted = app.app().config().permissions.granted;
  const std::set<std::string> set(granted.begin(), granted.end());
  EXPECT_EQ(set.size(), granted.size()) << "an operation is granted twice";
  const auto called = operations_the_pages_call();
  // Both ways: a call the set refuses fails in the page; a grant nobody calls is a door left open.
  for (const auto& operation : called)
    EXPECT_TRUE(set.contains(operation)) << "a page calls " << operation << ", which is refused";
  for (const auto& operation : set)
    EXPECT_TRUE(called.contains(operation)) << operation << " is granted, but no page calls it";
}

TEST(Permissions, EveryGrantedOperationPassesTheCheck) {
  HeadlessApp app;
  const auto granted = app.app().config().permissions.granted;
  for (const auto& operation : granted) {
    // A window that does not exist, so that no granted window operation acts on a real one.
    auto answer = app.call("plugin:" + operation, Json{{"label", "nowhere"}}, "main");
    if (!answer.ok) {
      EXPECT_EQ(answer.value.get<std::string>().find("not allowed"), std::string::npos)
          << operation << ": " << answer.value;
    }
  }
  EXPECT_TRUE(app.shell().window("main"));
  EXPECT_TRUE(app.shell().window("splashscreen"));
}

TEST(Permissions, SetThemeTakesLightDarkOrTheSystem) {
  HeadlessApp app;
  for (const auto& [value, recorded] : std::vector<std::pair<Json, std::optional<std::string>>>{
           {"dark", "dark"}, {"light", "light"}, {nullptr, std::nullopt}}) {
    auto answer = app.call("plugin:window|set_theme", Json{{"label", "main"}, {"value", value}});
    ASSERT_TRUE(answer.ok) << answer.value;
    EXPECT_EQ(app.shell().window("main")->theme, recorded) << value;
  }
  for (const Json& bad : {Json("blue"), Json(1), Json::object()}) {
    auto answer = app.call("plugin:window|set_theme", Json{{"label", "main"}, {"value", bad}});
    ASSERT_FALSE(answer.ok) << bad;
    EXPECT_TRUE(answer.value.get<std::string>().starts_with(
        "invalid argument `value` for command `plugin:window|set_theme`"))
        << answer.value;
  }
  EXPECT_FALSE(app.shell().window("main")->theme.has_value());
}

} // namespace
} // namespace quorvane
