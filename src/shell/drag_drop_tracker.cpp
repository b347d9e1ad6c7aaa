/*
 * Follows one drag at a time, keyed by its pointer, and turns platform signals into page payloads.
 * motion records the position and starts a new drag when the pointer changes. "enter" waits for
 * the paths. dropped either sends "drop" or marks it waiting until paths_arrived. left sends
 * "leave" only after "enter". A drop or leave resets, so the pointer is no longer followed.
 */
#include "shell/drag_drop_tracker.hpp"

namespace quorvane::shell {

OrderedJson DropTracker::position() const {
  return {{"x", x_}, {"y", y_}};
}

void DropTracker::reset() {
  drag_ = nullptr;
  paths_.reset();
  entered_ = false;
  drop_waiting_ = false;
}

bool DropTracker::motion(const void* drag, double x, double y) {
  x_ = x;
  y_ = y;
  if (drag != drag_) {
    // A new drag; one that ended without a leave or a drop is forgotten.
    reset();
    drag_ = drag;
    return true;
  }
  // "over" goes out only after "enter" and not while a drop waits for paths.
  if (entered_ && !drop_waiting_)
    send_({{"type", "over"}, {"position", position()}});
  return false;
}

bool DropTracker::paths_arrived(const void* drag, std::vector<std::string> paths) {
  // A second arrival for the same drag is ignored; an empty path list still counts as arrived.
  if (!follows(drag) || paths_)
    return false;
  paths_ = std::move(paths);
  if (!entered_) {
    entered_ = true;
    send_({{"type", "enter"}, {"paths", *paths_}, {"position", position()}});
  }
  if (!drop_waiting_)
    return false;
  send_({{"type", "drop"}, {"paths", *paths_}, {"position", position()}});
  reset();
  return true;
}

void DropTracker::left(const void* drag) {
  // While a drop waits for its paths a leave is ignored, so the drop can still finish.
  if (!follows(drag) || drop_waiting_)
    return;
  const bool entered = entered_;
  reset();
  if (entered)
    send_({{"type", "leave"}});
}

bool DropTracker::dropped(const void* drag, double x, double y) {
  // A drag not followed has nothing to wait for, so the platform may finish it.
  if (!follows(drag))
    return true;
  x_ = x;
  y_ = y;
  // Dropped before the paths came: paths_arrived sends the drop later.
  if (!paths_) {
    drop_waiting_ = true;
    return false;
  }
  send_({{"type", "drop"}, {"paths", *paths_}, {"position", position()}});
  reset();
  return true;
}

} // namespace quorvane::shell
