// The drag-and-drop sequencing shared by the desktop backend: platform drag signals in, page
// payloads out.
#include <gtest/gtest.h>

#include "shell/drag_drop_tracker.hpp"

namespace quorvane {
namespace {

using shell::DropTracker;
using shell::OrderedJson;

class Drops : public ::testing::Test {
protected:
  std::vector<std::string> sent;
  DropTracker tracker{[this](const OrderedJson& payload) { sent.push_back(payload.dump()); }};
  int drag_a = 0, drag_b = 0;
};

TEST_F(Drops, EnterOverDrop) {
  EXPECT_TRUE(tracker.motion(&drag_a, 10, 20));
  EXPECT_FALSE(tracker.paths_arrived(&drag_a, {"/v/a.mp4", "/v/b c.mov"}));
  EXPECT_FALSE(tracker.motion(&drag_a, 11, 21));
  EXPECT_TRUE(tracker.dropped(&drag_a, 12, 22));
  EXPECT_EQ(
      sent,
      (std::vector<std::string>{
          R"({"type":"enter","paths":["/v/a.mp4","/v/b c.mov"],"position":{"x":10.0,"y":20.0}})",
          R"({"type":"over","position":{"x":11.0,"y":21.0}})",
          R"({"type":"drop","paths":["/v/a.mp4","/v/b c.mov"],"position":{"x":12.0,"y":22.0}})"}));
  EXPECT_FALSE(tracker.follows(&drag_a));
}

TEST_F(Drops, ADropBeforeThePathsWaitsForThem) {
  tracker.motion(&drag_a, 1, 2);
  EXPECT_FALSE(tracker.dropped(&drag_a, 3, 4));
  // GTK's leave comes with every drop; it must not end a drop that waits.
  tracker.left(&drag_a);
  EXPECT_TRUE(sent.empty());
  EXPECT_TRUE(tracker.paths_arrived(&drag_a, {"/v/a.mp4"}));
  EXPECT_EQ(sent, (std::vector<std::string>{
                      R"({"type":"enter","paths":["/v/a.mp4"],"position":{"x":3.0,"y":4.0}})",
                      R"({"type":"drop","paths":["/v/a.mp4"],"position":{"x":3.0,"y":4.0}})"}));
}

TEST_F(Drops, LeavingEndsTheDragOnlyOnceEntered) {
  tracker.motion(&drag_a, 1, 1);
  tracker.left(&drag_a); // the paths never came: the page heard nothing, so nothing to undo
  EXPECT_TRUE(sent.empty());

  tracker.motion(&drag_a, 1, 1);
  tracker.paths_arrived(&drag_a, {"/v/a.mp4"});
  tracker.left(&drag_a);
  tracker.left(&drag_a);
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[1], R"({"type":"leave"})");
}

TEST_F(Drops, ALeaveAfterTheDropSendsNothing) {
  tracker.motion(&drag_a, 1, 1);
  tracker.paths_arrived(&drag_a, {});
  tracker.dropped(&drag_a, 1, 1);
  tracker.left(&drag_a);
  EXPECT_EQ(sent, (std::vector<std::string>{
                      R"({"type":"enter","paths":[],"position":{"x":1.0,"y":1.0}})",
                      R"({"type":"drop","paths":[],"position":{"x":1.0,"y":1.0}})"}));
}

TEST_F(Drops, OtherDragsAndRepeatedAnswersAreIgnored) {
  tracker.motion(&drag_a, 1, 1);
  EXPECT_FALSE(tracker.paths_arrived(&drag_b, {"/x.mp4"}));
  tracker.left(&drag_b);
  EXPECT_TRUE(tracker.dropped(&drag_b, 1, 1)); // not followed: nothing waits for it
  EXPECT_TRUE(sent.empty());
  tracker.paths_arrived(&drag_a, {"/a.mp4"});
  tracker.paths_arrived(&drag_a, {"/other.mp4"});
  // A new drag replaces one that vanished without a leave.
  EXPECT_TRUE(tracker.motion(&drag_b, 5, 5));
  tracker.paths_arrived(&drag_b, {"/b.mp4"});
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_NE(sent[0].find("/a.mp4"), std::string::npos);
  EXPECT_NE(sent[1].find("/b.mp4"), std::string::npos);
}

} // namespace
} // namespace quorvane
