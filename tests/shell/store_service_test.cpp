// The key-value store service as a page calls it: files in the application data folder,
// written pretty-printed a while after the last change, and flushed when the loop ends.
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <regex>
#include <thread>

#include "shell/services/store_file.hpp"
#include "shell/services/store_writes.hpp"
#include "support/fixtures.hpp"
#include "support/headless_app.hpp"

namespace quorvane {
namespace {

using namespace std::chrono_literals;
using testing::Json;

// The store's whole surface, of which the pages call only part and the program grants that.
struct HeadlessApp : testing::HeadlessApp {
  HeadlessApp()
      : testing::HeadlessApp({.more_grants = {"store|get_store", "store|has", "store|clear",
                                              "store|reset", "store|keys", "store|values",
                                              "store|entries", "store|length", "store|reload"}}) {}
};
namespace fs = std::filesystem;

fs::path data_dir(const HeadlessApp& app) {
  return app.work_dir() / "data" / "com.tindrel.quorvane";
}

void write_text(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

bool wait_for_file(const fs::path& path, std::chrono::milliseconds timeout = 1min) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!fs::exists(path)) {
    if (std::chrono::steady_clock::now() > deadline)
      return false;
    std::this_thread::sleep_for(5ms);
  }
  return true;
}

// Waits, at most a minute, until no automatic write is on its way: by then every write the
// changes so far asked for has been made. False when one is still pending.
bool writes_done(HeadlessApp& app) {
  const auto writes = shell::store_writes(app.app());
  const auto deadline = std::chrono::steady_clock::now() + 1min;
  while (writes->pending() > 0) {
    if (std::chrono::steady_clock::now() > deadline)
      return false;
    std::this_thread::sleep_for(5ms);
  }
  return true;
}

std::uint64_t load(HeadlessApp& app, const std::string& path, Json options = {{"autoSave", 100}}) {
  auto answer = app.call("plugin:store|load", Json{{"path", path}, {"options", options}});
  EXPECT_TRUE(answer.ok) << answer.value;
  return answer.ok ? answer.value.get<std::uint64_t>() : 0;
}

Json ok(HeadlessApp& app, const std::string& op, Json args) {
  auto answer = app.call("plugin:store|" + op, std::move(args));
  EXPECT_TRUE(answer.ok) << op << ": " << answer.value;
  return answer.value;
}

// The nine settings of the page, in the order it writes them.
const std::vector<std::pair<std::string, Json>> settings = {
    {"analyticsEnabled", true}, {"errorReportingEnabled", false}, {"onboardingCompleted", true},
    {"autoCheckUpdates", true}, {"lastUpdateCheck", 0},           {"skippedVersion", nullptr},
    {"locale", "uk"},           {"appearance", "system"},         {"rememberCompression", false}};

constexpr const char* settings_text = R"({
  "analyticsEnabled": true,
  "errorReportingEnabled": false,
  "onboardingCompleted": true,
  "autoCheckUpdates": true,
  "lastUpdateCheck": 0,
  "skippedVersion": null,
  "locale": "uk",
  "appearance": "system",
  "rememberCompression": false
})";

TEST(Store, AnAbsentFileReadsEmptyAndIsNotCreatedByReading) {
  HeadlessApp app;
  const auto rid = load(app, "settings.json");
  EXPECT_EQ(ok(app, "get", {{"rid", rid}, {"key", "locale"}}), Json::array({nullptr, false}));
  EXPECT_EQ(ok(app, "has", {{"rid", rid}, {"key", "locale"}}), false);
  EXPECT_EQ(ok(app, "length", {{"rid", rid}}), 0);
  EXPECT_EQ(ok(app, "delete", {{"rid", rid}, {"key", "locale"}}), false);
  ASSERT_TRUE(writes_done(app)) << "the store's automatic writes";
  EXPECT_FALSE(fs::exists(data_dir(app) / "settings.json"));
  app.app().exit_services();
  EXPECT_FALSE(fs::exists(data_dir(app) / "settings.json"));
}

TEST(Store, ABurstOfChangesIsOneFileWriteOfThePrettyPrintedKeysInOrder) {
  HeadlessApp app;
  const auto file = data_dir(app) / "settings.json";
  fs::create_directories(file.parent_path());
  // Every finished write replaces the file by a rename into the folder.
  const int watch = inotify_init1(IN_NONBLOCK);
  ASSERT_GE(watch, 0);
  ASSERT_GE(inotify_add_watch(watch, file.parent_path().c_str(), IN_MOVED_TO | IN_CLOSE_WRITE), 0);

  // A generous delay, so that the burst surely fits into it on a loaded machine.
  const auto rid = load(app, "settings.json", {{"autoSave", 1000}});
  for (int round = 0; round < 3; ++round)
    for (const auto& [key, value] : settings)
      EXPECT_TRUE(ok(app, "set", {{"rid", rid}, {"key", key}, {"value", value}}).is_null());
  EXPECT_FALSE(fs::exists(file)) << "written before the delay";
  ASSERT_TRUE(wait_for_file(file));
  ASSERT_TRUE(writes_done(app)) << "the writes the burst scheduled";

  int renames = 0;
  alignas(inotify_event) char buffer[4096];
  for (ssize_t n; (n = ::read(watch, buffer, sizeof buffer)) > 0;)
    for (char* p = buffer; p < buffer + n;) {
      auto* event = reinterpret_cast<inotify_event*>(p);
      if ((event->mask & IN_MOVED_TO) && event->len && std::string(event->name) == "settings.json")
        ++renames;
      p += sizeof(inotify_event) + event->len;
    }
  ::close(watch);
  EXPECT_EQ(renames, 1);
  EXPECT_EQ(testing::read_file(file), settings_text);
  EXPECT_EQ(testing::names_in(file.parent_path()), std::vector<std::string>{"settings.json"});
}

TEST(Store, ThePendingWriteIsFlushedWhenTheLoopEnds) {
  HeadlessApp app;
  const auto rid = load(app, "settings.json", {{"autoSave", 600000}});
  ok(app, "set", {{"rid", rid}, {"key", "locale"}, {"value", "fr"}});
  ok(app, "set",
     {{"rid", rid}, {"key", "savedCompression"}, {"value", {{"preset", "hq"}, {"crf", 18}}}});
  EXPECT_FALSE(fs::exists(data_dir(app) / "settings.json"));
  app.app().exit_services();
  EXPECT_EQ(testing::read_file(data_dir(app) / "settings.json"), R"({
  "locale": "fr",
  "savedCompression": {
    "crf": 18,
    "preset": "hq"
  }
})");
}

TEST(Store, ReadsTheFileKeepingItsOrderAndUpdatesInPlace) {
  HeadlessApp app;
  const auto file = data_dir(app) / "settings.json";
  write_text(file, R"({"zeta": 1, "alpha": {"b": [1, 2]}, "mid": "ü"})");
  const auto rid = load(app, "settings.json");
  EXPECT_EQ(ok(app, "get", {{"rid", rid}, {"key", "alpha"}}),
            Json::array({Json{{"b", {1, 2}}}, true}));
  EXPECT_EQ(ok(app, "keys", {{"rid", rid}}), Json({"zeta", "alpha", "mid"}));
  ok(app, "set", {{"rid", rid}, {"key", "zeta"}, {"value", 2}});
  EXPECT_EQ(ok(app, "delete", {{"rid", rid}, {"key", "alpha"}}), true);
  ok(app, "set", {{"rid", rid}, {"key", "alpha"}, {"value", false}});
  EXPECT_EQ(ok(app, "entries", {{"rid", rid}}),
            Json::array({Json::array({"zeta", 2}), Json::array({"mid", "ü"}),
                         Json::array({"alpha", false})}));
  EXPECT_TRUE(ok(app, "save", {{"rid", rid}}).is_null());
  EXPECT_EQ(testing::read_file(file),
            "{\n  \"zeta\": 2,\n  \"mid\": \"ü\",\n  \"alpha\": false\n}");

  ok(app, "clear", {{"rid", rid}});
  EXPECT_EQ(ok(app, "values", {{"rid", rid}}), Json::array());
}

// What the user wrote is never replaced unseen: a file the store cannot read stays as it is
// until a change, and the first write keeps it aside under a name that says so, bytes and
// all. An empty file holds nothing to keep.
TEST(Store, AFileThatIsNotAJsonObjectIsKeptAsideBeforeTheFirstWrite) {
  for (const std::string& content : std::vector<std::string>{
           "not json {", "[1, 2, 3]", "\"text\"", "", "{\"a\": 1,",
           std::string(settings_text).substr(0, 120),
           // Deeper than any writer could follow without a bound.
           "{\"a\": " + std::string(60'000, '[') + std::string(60'000, ']') + "}"}) {
    HeadlessApp app;
    const auto file = data_dir(app) / "settings.json";
    write_text(file, content);
    const auto rid = load(app, "settings.json");
    EXPECT_EQ(ok(app, "get", {{"rid", rid}, {"key", "a"}}), Json::array({nullptr, false}))
        << content.substr(0, 20);
    const Json unreadable = ok(app, "unreadable", {{"rid", rid}});
    ok(app, "delete", {{"rid", rid}, {"key", "a"}});
    ok(app, "clear", {{"rid", rid}});
    ASSERT_TRUE(writes_done(app)) << "the store's automatic writes";
    app.app().exit_services();
    EXPECT_EQ(testing::read_file(file), content)
        << "overwritten without a change: " << content.substr(0, 20);

    ok(app, "set", {{"rid", rid}, {"key", "locale"}, {"value", "de"}});
    app.app().exit_services();
    EXPECT_EQ(testing::read_file(file), "{\n  \"locale\": \"de\"\n}") << content.substr(0, 20);
    if (content.empty()) {
      EXPECT_TRUE(unreadable.is_null());
      EXPECT_EQ(testing::names_in(file.parent_path()), std::vector<std::string>{"settings.json"});
      continue;
    }
    const std::string kept = unreadable.value("keptAs", "");
    EXPECT_TRUE(std::regex_match(kept, std::regex(R"(settings\.json\.unreadable-\d{8}-\d{6})")))
        << unreadable;
    EXPECT_EQ(testing::read_file(file.parent_path() / kept), content);
    EXPECT_EQ(testing::names_in(file.parent_path()),
              (std::vector<std::string>{"settings.json", kept}));
  }
}

// Something in place of the file that is no store to read: a link to a device that never
// ends, a FIFO that no one writes, a file larger than any store. The store opens at once without
// reading it, says it was unreadable, and the first save moves it aside (the link itself; its
// target is untouched) and writes a regular file that a later read finds.
TEST(Store, WhatCannotBeAStoreFileIsKeptAsideAndTheSaveWritesAFile) {
  struct Case {
    const char* name;
    std::function<void(const fs::path&)> place;
    std::function<bool(const fs::path&)> kept_intact;
  };
  const auto link_to = [](const char* device) {
    return Case{device, [device](const fs::path& file) { fs::create_symlink(device, file); },
                [device](const fs::path& kept) {
                  return fs::is_symlink(kept) && fs::read_symlink(kept) == device &&
                         fs::is_character_file(device);
                }};
  };
  const std::vector<Case> cases = {
      link_to("/dev/zero"),
      link_to("/dev/urandom"),
      {"FIFO", [](const fs::path& file) { ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0); },
       [](const fs::path& kept) { return fs::is_fifo(fs::symlink_status(kept)); }},
      // Sparse: larger than any store without filling the disk.
      {"larger than any store",
       [](const fs::path& file) {
         write_text(file, "{}");
         fs::resize_file(file, shell::store_file::read_limit + 1);
       },
       [](const fs::path& kept) {
         return fs::file_size(kept) == shell::store_file::read_limit + 1;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HeadlessApp app;
    const auto file = data_dir(app) / "settings.json";
    fs::create_directories(file.parent_path());
    c.place(file);
    const auto rid = load(app, "settings.json");
    EXPECT_EQ(ok(app, "length", {{"rid", rid}}), 0);
    const std::string kept = ok(app, "unreadable", {{"rid", rid}}).value("keptAs", "");
    EXPECT_TRUE(std::regex_match(kept, std::regex(R"(settings\.json\.unreadable-\d{8}-\d{6})")))
        << kept;

    ok(app, "set", {{"rid", rid}, {"key", "locale"}, {"value", "de"}});
    EXPECT_TRUE(ok(app, "save", {{"rid", rid}}).is_null());
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(file)));
    EXPECT_EQ(testing::read_file(file), "{\n  \"locale\": \"de\"\n}");
    EXPECT_TRUE(c.kept_intact(file.parent_path() / kept));
    EXPECT_EQ(testing::names_in(file.parent_path()),
              (std::vector<std::string>{"settings.json", kept}));

    // What the next start finds: the saved value, and nothing left to keep aside.
    EXPECT_TRUE(ok(app, "reload", {{"rid", rid}}).is_null());
    EXPECT_EQ(ok(app, "get", {{"rid", rid}, {"key", "locale"}}), Json::array({"de", true}));
    EXPECT_TRUE(ok(app, "unreadable", {{"rid", rid}}).is_null());
  }
}

// A write that cannot happen is an error of the explicit save, and stays pending.
TEST(Store, AFolderInPlaceOfTheFileFailsTheSave) {
  HeadlessApp app;
  const auto rid = load(app, "settings.json");
  ok(app, "set", {{"rid", rid}, {"key", "locale"}, {"value", "de"}});
  fs::create_directories(data_dir(app) / "settings.json");
  auto answer = app.call("plugin:store|save", Json{{"rid", rid}});
  ASSERT_FALSE(answer.ok);
  EXPECT_EQ(answer.value,
            "plugin:store|save failed: " + (data_dir(app) / "settings.json").string() +
                ": a folder is in its place");
  EXPECT_TRUE(fs::is_empty(data_dir(app) / "settings.json"));
  fs::remove(data_dir(app) / "settings.json");
  app.app().exit_services();
  EXPECT_EQ(testing::read_file(data_dir(app) / "settings.json"), "{\n  \"locale\": \"de\"\n}");
}

TEST(Store, PathsStayInsideTheApplicationDataFolder) {
  HeadlessApp app;
  const auto outside = app.work_dir() / "outside.json";
  for (const std::string& path :
       {outside.string(), std::string("../outside.json"), std::string("a/../../outside.json"),
        std::string("a/../settings.json"), std::string(".."), std::string("."), std::string(""),
        std::string("sub/"), std::string("/etc/passwd")}) {
    auto answer =
        app.call("plugin:store|load", Json{{"path", path}, {"options", {{"autoSave", 100}}}});
    ASSERT_FALSE(answer.ok) << path;
    EXPECT_TRUE(answer.value.get<std::string>().starts_with(
        "invalid argument `path` for command `plugin:store|load`"))
        << answer.value;
  }
  EXPECT_FALSE(fs::exists(outside));

  // Folders below the data folder are fine and made on the first write.
  const auto rid = load(app, "sub/dir/./state.json");
  ok(app, "set", {{"rid", rid}, {"key", "k"}, {"value", "v"}});
  EXPECT_TRUE(wait_for_file(data_dir(app) / "sub" / "dir" / "state.json"));
}

TEST(Store, OneFileIsOneStoreWhicheverWayItIsNamed) {
  HeadlessApp app;
  const auto first = load(app, "settings.json");
  const auto second = load(app, "./settings.json");
  EXPECT_EQ(first, second);
  EXPECT_EQ(ok(app, "get_store", {{"path", "settings.json"}}), first);
  EXPECT_TRUE(ok(app, "get_store", {{"path", "other.json"}}).is_null());
  EXPECT_NE(load(app, "other.json"), first);
}

TEST(Store, ReloadTakesTheFileAsItIsNow) {
  HeadlessApp app;
  const auto file = data_dir(app) / "settings.json";
  write_text(file, R"({"locale": "es"})");
  const auto rid = load(app, "settings.json", {{"autoSave", false}});
  write_text(file, R"({"locale": "ja", "appearance": "dark"})");
  EXPECT_TRUE(ok(app, "reload", {{"rid", rid}}).is_null());
  EXPECT_EQ(ok(app, "get", {{"rid", rid}, {"key", "locale"}}), Json::array({"ja", true}));
  EXPECT_EQ(ok(app, "length", {{"rid", rid}}), 2);

  // Without automatic saving only an explicit save writes.
  ok(app, "set", {{"rid", rid}, {"key", "locale"}, {"value", "it"}});
  ASSERT_TRUE(writes_done(app)) << "the store's automatic writes";
  EXPECT_EQ(testing::read_file(file), R"({"locale": "ja", "appearance": "dark"})");
}

TEST(Store, BadCallsAreRefusedWithTheirReason) {
  HeadlessApp app;
  const auto rid = load(app, "settings.json");
  struct Case {
    const char* op;
    Json args;
    const char* starts;
  };
  for (const Case& c : {
           Case{"get",
                {{"rid", rid + 41}, {"key", "a"}},
                "plugin:store|get failed: no store is open with the resource id"},
           Case{"get", {{"key", "a"}}, "invalid argument `rid` for command `plugin:store|get`"},
           Case{"get",
                {{"rid", "one"}, {"key", "a"}},
                "invalid argument `rid` for command `plugin:store|get`"},
           Case{"set",
                {{"rid", rid}, {"key", "a"}},
                "invalid argument `value` for command `plugin:store|set`"},
           Case{"set",
                {{"rid", rid}, {"value", 1}},
                "invalid argument `key` for command `plugin:store|set`"},
           Case{"load",
                {{"path", "s.json"}, {"options", {{"autoSave", -5}}}},
                "invalid argument `options` for command `plugin:store|load`"},
           Case{"load",
                {{"path", "s.json"}, {"options", {{"autoSave", "soon"}}}},
                "invalid argument `options` for command `plugin:store|load`"},
           Case{"load", {{"path", 7}}, "invalid argument `path` for command `plugin:store|load`"},
           Case{"unknown_op", {{"rid", rid}}, "plugin:store|unknown_op not allowed"},
       }) {
    auto answer = app.call(std::string("plugin:store|") + c.op, c.args);
    ASSERT_FALSE(answer.ok) << c.op << " " << c.args;
    EXPECT_TRUE(answer.value.get<std::string>().starts_with(c.starts)) << answer.value;
  }
  // A stored null is a value that exists.
  ok(app, "set", {{"rid", rid}, {"key", "skippedVersion"}, {"value", nullptr}});
  EXPECT_EQ(ok(app, "get", {{"rid", rid}, {"key", "skippedVersion"}}),
            Json::array({nullptr, true}));
}

TEST(Store, AFolderInPlaceOfTheFileFailsToLoad) {
  HeadlessApp app;
  fs::create_directories(data_dir(app) / "settings.json");
  auto answer = app.call("plugin:store|load", Json{{"path", "settings.json"}});
  ASSERT_FALSE(answer.ok);
  EXPECT_TRUE(answer.value.get<std::string>().starts_with("plugin:store|load failed: "))
      << answer.value;
}

} // namespace
} // namespace quorvane
