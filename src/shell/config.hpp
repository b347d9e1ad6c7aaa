#pragma once
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quorvane::shell {

struct Identity {
  std::string product_name;
  std::string version;
  std::string identifier;
  std::string description;
  std::string author;
  std::string package_name;
};

struct WindowConfig {
  std::string label;
  std::string page; ///< path in the page table, without the leading "/"
  std::string title;
  int width = 800;
  int height = 600;
  std::optional<int> min_width;
  std::optional<int> min_height;
  bool centered = false;
  bool resizable = true;
  bool decorations = true;
  bool transparent = false;
  bool visible = true;
  std::string title_bar_style = "Visible";
};

/// One embedded page file: its serving path (beginning with "/"), its Brotli-compressed bytes
/// and its size once decompressed.
struct PageFile {
  std::string_view path;
  std::span<const std::uint8_t> compressed;
  std::size_t size = 0;
};

/// What the pages may ask of the shell's services.
struct Permissions {
  /// Granted operations, each "service|operation" as the page names it after "plugin:".
  std::vector<std::string> granted;
  /// Address patterns the opener may open ("https://*"); '*' matches any text.
  std::vector<std::string> open_url_scope;
  /// Path patterns for opening paths and reading files ("**" allows every path).
  std::vector<std::string> open_path_scope;
  std::vector<std::string> read_file_scope;
  /// Window labels the permission set applies to.
  std::vector<std::string> windows;

  bool allows(std::string_view service, std::string_view operation) const;
};

struct AppConfig {
  Identity identity;
  std::vector<WindowConfig> windows;
  Permissions permissions;
  std::span<const PageFile> pages;
  /// The Content-Security-Policy the pages are served with (none when empty).
  std::string page_policy;
  /// Path in the page table of the PNG the windows show as their icon.
  std::string window_icon = "/quorvane-icon.png";
};

/// True when `text` matches `pattern`, where '*' stands for any run of characters.
bool wildcard_match(std::string_view pattern, std::string_view text);
/// True when any pattern of `scope` matches `text`.
bool in_scope(const std::vector<std::string>& scope, std::string_view text);

} // namespace quorvane::shell
