#pragma once
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "shell/invocation.hpp"

namespace quorvane::shell {

/// The page event that carries a window's drag-and-drop of files.
inline constexpr const char* drag_drop_event = "shell:drag-drop";

/// Turns one window's platform drag signals into the page's drag-and-drop payloads:
/// {"type":"enter","paths",...,"position"}, {"type":"over","position"},
/// {"type":"drop","paths",...,"position"} and {"type":"leave"}. A platform names each drag by
/// an opaque pointer and may learn the dragged paths only some time after the first motion.
class DropTracker {
public:
  using Send = std::function<void(const OrderedJson& payload)>;
  explicit DropTracker(Send send) : send_(std::move(send)) {}

  /// The pointer moved over the window. True when the platform should now ask for the
  /// dragged paths (the first motion of a drag).
  bool motion(const void* drag, double x, double y);
  /// The paths of `drag` arrived. True when a drop was waiting for them and the platform
  /// should now finish it.
  bool paths_arrived(const void* drag, std::vector<std::string> paths);
  /// The drag left the window without a drop.
  void left(const void* drag);
  /// The files were dropped. True when the drop is complete; false when it waits for the paths.
  bool dropped(const void* drag, double x, double y);

  /// Whether `drag` is the drag being followed.
  bool follows(const void* drag) const { return drag != nullptr && drag == drag_; }

private:
  OrderedJson position() const;
  void reset();

  Send send_;
  const void* drag_ = nullptr;
  std::optional<std::vector<std::string>> paths_;
  bool entered_ = false;
  bool drop_waiting_ = false;
  double x_ = 0, y_ = 0;
};

} // namespace quorvane::shell
