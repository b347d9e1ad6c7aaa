#include <string>
#include <vector>

#include "config/app_config.hpp"

namespace quorvane::config {

namespace {
void grant(std::vector<std::string>& out, std::string_view service,
           std::initializer_list<std::string_view> operations) {
  for (auto op : operations)
    out.push_back(std::string(service) + "|" + std::string(op));
}
} // namespace

// The operations the pages call, and no more: anything else a page asks (showing, hiding,
// moving or resizing a window, changing its title or decorations, writing, removing or
// renaming files) is refused by the shell.
std::vector<std::string> granted_operations() {
  std::vector<std::string> ops;
  grant(ops, "analytics", {"track_event"});
  grant(ops, "app", {"version"});
  grant(ops, "dialog", {"open", "save"});
  // The page's bridge ends a subscription on its own side, so it never asks to unlisten.
  grant(ops, "event", {"listen"});
  // What may be read is the read-file scope's to say.
  grant(ops, "fs", {"exists", "read_file"});
  grant(ops, "opener", {"open_path", "open_url"});
  grant(ops, "store", {"load", "get", "set", "delete", "save", "unreadable"});
  grant(ops, "window",
        {"minimize", "maximize", "unmaximize", "toggle_maximize", "is_maximized", "close",
         "start_dragging", "set_theme", "set_close_guard"});
  return ops;
}

} // namespace quorvane::config
