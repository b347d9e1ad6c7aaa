/*
 * Describes the application for the shell: its identity, two windows and what the pages may do.
 * The main window starts hidden and decorated; the setup hook removes its decorations and
 * close_splashscreen shows it. The splash starts visible, frameless and transparent. The window
 * labels here are the ones the hooks and commands look up.
 */
#include "config/app_config.hpp"

#include "config/build_settings.hpp"
#include "shell/pages.hpp"

namespace quorvane::config {

namespace {

shell::WindowConfig main_window() {
  shell::WindowConfig w;
  w.label = "main";
  w.page = "index.html";
  w.title = product_name;
  w.width = 900;
  w.height = 710;
  // Width 900 may shrink to 782, but min_height equals height, so the main window can only grow
  // taller than 710.
  w.min_width = 782;
  w.min_height = 710;
  w.centered = true;
  w.resizable = true;
  w.decorations = true; // removed by the setup hook; the page draws its own title bar
  w.transparent = false;
  w.visible = false; // shown by close_splashscreen
  w.title_bar_style = "Overlay";
  return w;
}

shell::WindowConfig splash_window() {
  shell::WindowConfig w;
  w.label = "splashscreen";
  w.page = "splashscreen.html";
  w.title = product_name;
  w.width = 300;
  w.height = 340;
  w.centered = true;
  w.resizable = false;
  w.decorations = false;
  w.transparent = true;
  w.visible = true;
  return w;
}

} // namespace

shell::AppConfig make_app_config(std::span<const shell::PageFile> pages) {
  shell::AppConfig config;
  config.identity = {.product_name = product_name,
                     .version = std::string(app_version),
                     .identifier = identifier,
                     .description = "A cross-platform video compression app",
                     .author = "Tindrel",
                     .package_name = "quorvane"};
  config.windows = {main_window(), splash_window()};
  config.permissions.granted = granted_operations();
  config.permissions.open_url_scope = {"mailto:*", "tel:*", "http://*", "https://*"};
  config.permissions.open_path_scope = {"**"};
  config.permissions.read_file_scope = {"**"};
  // Both labels must match those used by close_splashscreen and on_window_closed.
  config.permissions.windows = {"main", "splashscreen"};
  config.pages = pages;
  // The page's error reporter is the one thing that may reach out.
  config.page_policy = shell::page_policy(error_report_url);
  return config;
}

} // namespace quorvane::config
