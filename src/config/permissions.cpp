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

// Operations the pages may call. Anything not listed (showing, hiding, moving or resizing a
// window, changing its title or decorations, creating web views, writing, removing or
// renaming files) is refused by the shell.
std::vector<std::string> granted_operations() {
  std::vector<std::string> ops;
  grant(ops, "app",
        {"bundle_type", "identifier", "name", "version", "tauri_version", "register_listener",
         "remove_listener"});
  grant(ops, "analytics", {"track_event"});
  grant(ops, "dialog", {"ask", "confirm", "message", "open", "save"});
  grant(ops, "event", {"emit", "emit_to", "listen", "unlisten"});
  // The two access grants over the application's own folders are scopes, not operations.
  grant(ops, "fs",
        {"exists", "mkdir", "read_dir", "read_file", "read_text_file", "read_text_file_lines",
         "read_text_file_lines_next"});
  grant(ops, "image", {"new", "from_bytes", "from_path", "rgba", "size"});
  grant(ops, "menu",
        {"new",
         "append",
         "prepend",
         "insert",
         "remove",
         "remove_at",
         "items",
         "get",
         "popup",
         "create_default",
         "set_as_app_menu",
         "set_as_window_menu",
         "text",
         "set_text",
         "is_enabled",
         "set_enabled",
         "set_accelerator",
         "set_as_windows_menu_for_nsapp",
         "set_as_help_menu_for_nsapp",
         "is_checked",
         "set_checked",
         "set_icon"});
  grant(ops, "opener", {"open_path", "open_url", "reveal_item_in_dir"});
  grant(ops, "path",
        {"resolve_directory", "resolve", "normalize", "join", "dirname", "extname", "basename",
         "is_absolute"});
  grant(ops, "resources", {"close"});
  grant(ops, "store",
        {"load", "get_store", "get", "set", "has", "delete", "clear", "reset", "keys", "values",
         "entries", "length", "reload", "save", "unreadable"});
  grant(ops, "tray",
        {"new", "get_by_id", "remove_by_id", "set_icon", "set_menu", "set_tooltip", "set_title",
         "set_visible", "set_temp_dir_path", "set_icon_as_template",
         "set_show_menu_on_left_click"});
  grant(ops, "webview",
        {"get_all_webviews", "internal_toggle_devtools", "webview_position", "webview_size"});
  grant(ops, "window",
        {"title",
         "theme",
         "inner_size",
         "outer_size",
         "inner_position",
         "outer_position",
         "scale_factor",
         "current_monitor",
         "primary_monitor",
         "monitor_from_point",
         "available_monitors",
         "cursor_position",
         "is_fullscreen",
         "is_minimized",
         "is_maximized",
         "is_focused",
         "is_decorated",
         "is_resizable",
         "is_maximizable",
         "is_minimizable",
         "is_closable",
         "is_visible",
         "is_enabled",
         "is_always_on_top",
         "get_all_windows",
         "close",
         "set_close_guard",
         "minimize",
         "maximize",
         "unmaximize",
         "start_dragging",
         "set_theme",
         "toggle_maximize"});
  return ops;
}

} // namespace quorvane::config
