#include "shell/gtk/gtk_backend.hpp"

#include <glib-unix.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fmt/format.h>

#include "shell/page_message.hpp"
#include "shell/pages.hpp"

namespace quorvane::shell {

namespace {

constexpr const char* scheme = "quorvane";
constexpr const char* origin = "quorvane://localhost/";

bool automation_requested() {
  const char* value = std::getenv("QUORVANE_AUTOMATION");
  return value && std::strcmp(value, "1") == 0;
}

struct PostedTask {
  std::function<void()> fn;
};

gboolean run_posted(gpointer data) {
  static_cast<PostedTask*>(data)->fn();
  return G_SOURCE_REMOVE;
}

void drop_posted(gpointer data) {
  delete static_cast<PostedTask*>(data);
}

// Local storage and caches live in the application data folder, beside the settings file, so
// they survive restarts and nothing lands in a folder named after the executable.
WebKitWebContext* new_web_context(const App& app) {
  auto data_dir = app.app_data_dir();
  if (!data_dir)
    return webkit_web_context_new();
  const std::filesystem::path base = *data_dir / "webview";
  WebKitWebsiteDataManager* manager =
      webkit_website_data_manager_new("base-data-directory", (base / "data").c_str(),
                                      "base-cache-directory", (base / "cache").c_str(), nullptr);
  WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(manager);
  g_object_unref(manager);
  return context;
}

void serve_request(WebKitURISchemeRequest* request, gpointer data) {
  auto* app = static_cast<App*>(data);
  const char* path = webkit_uri_scheme_request_get_path(request);
  auto page = serve_page(app->config().pages, path ? path : "");
  GInputStream* stream = nullptr;
  WebKitURISchemeResponse* response = nullptr;
  if (page) {
    GBytes* bytes = g_bytes_new(page->bytes.data(), page->bytes.size());
    stream = g_memory_input_stream_new_from_bytes(bytes);
    response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(page->bytes.size()));
    webkit_uri_scheme_response_set_content_type(response, page->content_type.c_str());
    webkit_uri_scheme_response_set_status(response, 200, "OK");
    if (const std::string& policy = app->config().page_policy; !policy.empty()) {
      SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
      soup_message_headers_append(headers, "Content-Security-Policy", policy.c_str());
      webkit_uri_scheme_response_set_http_headers(response, headers); // takes the headers
    }
    g_bytes_unref(bytes);
  } else {
    static constexpr char body[] = "Not Found";
    stream = g_memory_input_stream_new_from_data(body, sizeof body - 1, nullptr);
    response = webkit_uri_scheme_response_new(stream, sizeof body - 1);
    webkit_uri_scheme_response_set_content_type(response, "text/plain; charset=utf-8");
    webkit_uri_scheme_response_set_status(response, 404, "Not Found");
  }
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
}

void on_script_message(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data) {
  auto* window = static_cast<GtkBackend::Window*>(data);
  JSCValue* value = webkit_javascript_result_get_js_value(result);
  if (!jsc_value_is_string(value))
    return;
  char* text = jsc_value_to_string(value);
  window->backend->on_page_message(*window, text);
  g_free(text);
}

gboolean on_button_press(GtkWidget*, GdkEventButton* event, gpointer data) {
  auto* window = static_cast<GtkBackend::Window*>(data);
  window->press_button = event->button;
  window->press_x = event->x_root;
  window->press_y = event->y_root;
  window->press_time = event->time;
  return FALSE;
}

// A move asked for after its button came up would follow the pointer with no button held.
gboolean on_button_release(GtkWidget*, GdkEventButton* event, gpointer data) {
  auto* window = static_cast<GtkBackend::Window*>(data);
  if (event->button == window->press_button)
    window->press_button = 0;
  return FALSE;
}

void on_destroy(GtkWidget*, gpointer data) {
  auto* window = static_cast<GtkBackend::Window*>(data);
  window->backend->on_window_destroyed(*window);
}

// The user asks to close the window: its page's own button or the window manager's.
gboolean on_delete(GtkWidget*, GdkEvent*, gpointer data) {
  auto* window = static_cast<GtkBackend::Window*>(data);
  return window->backend->on_close_requested(*window) ? TRUE : FALSE;
}

// SIGTERM, SIGINT and SIGHUP, taken on the loop: they end the program as the last window's
// close does, without asking.
gboolean on_ending_signal(gpointer data) {
  static_cast<GtkBackend*>(data)->end_loop();
  return G_SOURCE_CONTINUE;
}

// Pages stay on the embedded origin: other navigations and new windows are refused.
gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                          WebKitPolicyDecisionType type, gpointer) {
  if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
    auto* navigation = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
    WebKitNavigationAction* action =
        webkit_navigation_policy_decision_get_navigation_action(navigation);
    WebKitURIRequest* request = webkit_navigation_action_get_request(action);
    const char* uri = webkit_uri_request_get_uri(request);
    if (!uri || !g_str_has_prefix(uri, origin)) {
      webkit_policy_decision_ignore(decision);
      return TRUE;
    }
  }
  return FALSE;
}

WebKitWebView* on_create_automation_view(WebKitAutomationSession*, gpointer data) {
  return static_cast<GtkBackend*>(data)->automation_view();
}

void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
  auto* backend = static_cast<GtkBackend*>(data);
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, backend->app().config().identity.product_name.c_str());
  webkit_application_info_set_version(info, 1, 2, 1);
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  g_signal_connect(session, "create-web-view", G_CALLBACK(on_create_automation_view), backend);
}

GdkPixbuf* decode_icon(const AppConfig& config) {
  auto page = serve_page(config.pages, config.window_icon);
  if (!page)
    return nullptr;
  GdkPixbuf* pixbuf = nullptr;
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
  if (gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(page->bytes.data()),
                              page->bytes.size(), nullptr) &&
      gdk_pixbuf_loader_close(loader, nullptr)) {
    if ((pixbuf = gdk_pixbuf_loader_get_pixbuf(loader)))
      g_object_ref(pixbuf);
  } else {
    gdk_pixbuf_loader_close(loader, nullptr);
  }
  g_object_unref(loader);
  return pixbuf;
}

} // namespace

// The environment is set while the program has one thread.
GtkBackend::GtkBackend() {
  apply_process_policy();
}

GtkBackend::~GtkBackend() {
  if (icon_)
    g_object_unref(icon_);
}

GdkPixbuf* GtkBackend::window_icon() {
  // Decoded once: each window would otherwise unpack and decode the same image.
  if (!icon_read_) {
    icon_read_ = true;
    icon_ = decode_icon(app_->config());
  }
  return icon_;
}

Result<void> GtkBackend::init(App& app) {
  app_ = &app;
  if (!gtk_init_check(nullptr, nullptr))
    return fail("failed to initialise GTK: no display");
  automation_ = automation_requested();
  context_ = new_web_context(app);
  webkit_web_context_register_uri_scheme(context_, scheme, serve_request, app_, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context_);
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme);
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme);
  apply_context_policy(context_);
  if (automation_) {
    webkit_web_context_set_automation_allowed(context_, TRUE);
    g_signal_connect(context_, "automation-started", G_CALLBACK(on_automation_started), this);
  }
  return {};
}

void GtkBackend::run(std::function<void()> on_ready) {
  for (const int signal : {SIGTERM, SIGINT, SIGHUP})
    g_unix_signal_add(signal, on_ending_signal, this);
  post(std::move(on_ready));
  gtk_main();
  ended_ = true;
}

void GtkBackend::end_loop() {
  // Gone from the screen at once, while the jobs stop and clean up after the loop.
  for (const auto& [label, window] : windows_)
    gtk_widget_hide(window->widget);
  gdk_display_flush(gdk_display_get_default());
  gtk_main_quit();
}

bool GtkBackend::on_close_requested(Window& window) {
  if (!app_->close_guarded(window.label))
    return false;
  eval(window, event_script("shell:close-requested", "null"));
  return true;
}

bool GtkBackend::post(std::function<void()> task) {
  if (ended_)
    return false;
  posted_.push(std::move(task));
  return true;
}

GtkBackend::Window* GtkBackend::find(std::string_view label) {
  auto it = windows_.find(label);
  return it == windows_.end() ? nullptr : it->second.get();
}

WebKitWebView* GtkBackend::automation_view() {
  Window* window = find("main");
  if (!window && !windows_.empty())
    window = windows_.begin()->second.get();
  if (!window)
    return nullptr;
  ensure_view(*window);
  return window->view;
}

Result<void> GtkBackend::create_window(const WindowConfig& config) {
  if (find(config.label))
    return fail(fmt::format("a window labelled \"{}\" already exists", config.label));
  auto window = std::make_unique<Window>();
  window->label = config.label;
  window->backend = this;

  GtkWidget* widget = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  GtkWindow* gtk_window = GTK_WINDOW(widget);
  gtk_window_set_title(gtk_window, config.title.c_str());
  gtk_window_set_default_size(gtk_window, config.width, config.height);
  if (config.min_width || config.min_height) {
    GdkGeometry hints{};
    hints.min_width = config.min_width.value_or(0);
    hints.min_height = config.min_height.value_or(0);
    gtk_window_set_geometry_hints(gtk_window, nullptr, &hints, GDK_HINT_MIN_SIZE);
  }
  if (config.centered)
    gtk_window_set_position(gtk_window, GTK_WIN_POS_CENTER);
  gtk_window_set_resizable(gtk_window, config.resizable);
  gtk_window_set_decorated(gtk_window, config.decorations);
  if (config.transparent) {
    if (GdkVisual* visual = gdk_screen_get_rgba_visual(gtk_widget_get_screen(widget)))
      gtk_widget_set_visual(widget, visual);
    gtk_widget_set_app_paintable(widget, TRUE);
  }
  window->widget = widget;
  g_signal_connect(widget, "destroy", G_CALLBACK(on_destroy), window.get());
  g_signal_connect(widget, "delete-event", G_CALLBACK(on_delete), window.get());

  Window* raw = window.get();
  windows_.emplace(config.label, std::move(window));
  app_->window_created(config.label);
  if (config.visible) {
    attach_view(*raw, config);
    gtk_widget_show(raw->widget);
    // The map request goes out now, ahead of the hidden windows' views and of the icon,
    // whose pixels would otherwise travel to the display first.
    gdk_display_flush(gtk_widget_get_display(raw->widget));
    // And ahead of the first load, which sets up WebKit's display connection for the web
    // process (loading the GL driver, some 60 ms) before it returns; the page paints no
    // sooner for a load started earlier, since that set-up comes first either way.
    load_page(*raw, config);
    set_icon(*raw);
    return {};
  }
  // A hidden window's view and page are built right after the visible windows are on
  // screen: building them first kept the splash off the screen for the time they take,
  // and the hidden page still loads long before its window is shown.
  raw->pending_view = config;
  const std::string label = config.label;
  g_idle_add_full(G_PRIORITY_DEFAULT_IDLE, run_posted, new PostedTask{[this, label] {
                    if (Window* found = find(label))
                      ensure_view(*found);
                  }},
                  drop_posted);
  return {};
}

void GtkBackend::ensure_view(Window& window) {
  if (window.view || !window.pending_view)
    return;
  const WindowConfig config = std::move(*window.pending_view);
  window.pending_view.reset();
  attach_view(window, config);
  load_page(window, config);
  set_icon(window);
  gtk_widget_realize(window.widget);
}

void GtkBackend::set_icon(Window& window) {
  if (GdkPixbuf* icon = window_icon())
    gtk_window_set_icon(GTK_WINDOW(window.widget), icon);
}

void GtkBackend::attach_view(Window& window, const WindowConfig& config) {
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  auto add_script = [content](const std::string& source) {
    WebKitUserScript* script =
        webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(content, script);
    webkit_user_script_unref(script);
  };
  add_script(bridge_script(config.label));
  for (const std::string& source : app_->page_scripts())
    add_script(source);
  webkit_user_content_manager_register_script_message_handler(content, "quorvane");
  g_signal_connect(content, "script-message-received::quorvane", G_CALLBACK(on_script_message),
                   &window);

  // All windows share one web process: the splash page is tiny, and a second process
  // would cost its memory for the whole session.
  WebKitWebView* related = nullptr;
  for (const auto& [label, other] : windows_)
    if (other->view) {
      related = other->view;
      break;
    }
  // The settings go in at construction: changing the rendering policy of a live view
  // stalls its page.
  WebKitSettings* settings = webkit_settings_new();
  webkit_settings_set_enable_developer_extras(settings, FALSE);
  webkit_settings_set_enable_back_forward_navigation_gestures(settings, FALSE);
  apply_view_policy(settings);
  const gboolean automated = automation_ ? TRUE : FALSE;
  auto* view = WEBKIT_WEB_VIEW(
      // A related view takes its context and automation flag from the first view.
      related ? g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", related, "user-content-manager",
                             content, "settings", settings, nullptr)
              : g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context_, "user-content-manager",
                             content, "settings", settings, "is-controlled-by-automation",
                             automated, nullptr));
  g_object_unref(settings);
  g_object_unref(content);
  window.view = view;

  if (config.transparent) {
    const GdkRGBA clear{0, 0, 0, 0};
    webkit_web_view_set_background_color(view, &clear);
  }

  g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), nullptr);
  g_signal_connect(view, "button-press-event", G_CALLBACK(on_button_press), &window);
  g_signal_connect(view, "button-release-event", G_CALLBACK(on_button_release), &window);
  gtk_container_add(GTK_CONTAINER(window.widget), GTK_WIDGET(view));
  attach_drag_and_drop(*this, window);
  gtk_widget_show(GTK_WIDGET(view));
}

void GtkBackend::load_page(Window& window, const WindowConfig& config) {
  webkit_web_view_load_uri(window.view, (std::string(origin) + config.page).c_str());
}

void GtkBackend::on_window_destroyed(Window& window) {
  const std::string label = window.label;
  app_->window_destroyed(label);
  // The Window record is freed after GTK has finished with the destroy signal.
  auto it = windows_.find(label);
  if (it != windows_.end()) {
    auto owned = std::make_shared<std::unique_ptr<Window>>(std::move(it->second));
    windows_.erase(it);
    g_idle_add_full(
        G_PRIORITY_LOW, [](gpointer) { return G_SOURCE_REMOVE; },
        new std::shared_ptr<std::unique_ptr<Window>>(owned),
        [](gpointer data) { delete static_cast<std::shared_ptr<std::unique_ptr<Window>>*>(data); });
  }
  if (windows_.empty())
    gtk_main_quit();
}

Result<void> GtkBackend::close_window(std::string_view label) {
  if (Window* window = find(label))
    gtk_widget_destroy(window->widget);
  return {};
}

Result<void> GtkBackend::show_window(std::string_view label) {
  if (Window* window = find(label)) {
    ensure_view(*window);
    gtk_widget_show(window->widget);
    gtk_window_present(GTK_WINDOW(window->widget));
  }
  return {};
}

Result<void> GtkBackend::set_decorations(std::string_view label, bool decorated) {
  if (Window* window = find(label))
    gtk_window_set_decorated(GTK_WINDOW(window->widget), decorated);
  return {};
}

namespace {
void evaluate(WebKitWebView* view, const std::string& script) {
  webkit_web_view_evaluate_javascript(view, script.c_str(), static_cast<gssize>(script.size()),
                                      nullptr, nullptr, nullptr, nullptr, nullptr);
}
} // namespace

void GtkBackend::eval(Window& window, const std::string& script) {
  // A window whose view is not built yet has no page to reach.
  if (!window.view)
    return;
  // What one batch of posted tasks sends a page (answers, events) goes in one evaluation: the
  // page then handles a burst of answers in one task, between input events, not one each.
  if (posted_.running()) {
    if (!scripts_.empty() && scripts_.back().first == window.label)
      scripts_.back().second += script;
    else
      scripts_.emplace_back(window.label, script);
    return;
  }
  evaluate(window.view, script);
}

void GtkBackend::flush_scripts() {
  for (const auto& [label, script] : std::exchange(scripts_, {}))
    if (Window* window = find(label); window && window->view)
      evaluate(window->view, script);
}

void GtkBackend::send_event(std::string_view label, std::string_view event,
                            const std::string& payload_json) {
  if (Window* window = find(label))
    eval(*window, event_script(event, payload_json));
}

void GtkBackend::on_page_message(Window& window, const std::string& text) {
  auto message = read_page_message(text);
  const std::optional<std::uint64_t> id = message ? std::optional(message->id) : message.error().id;
  // With no id there is no call to answer.
  if (!id)
    return;
  const std::string label = window.label;
  Responder responder([this, id = *id, label](bool ok, std::string json_text) {
    // Answers may come from any thread; the page is only touched on the loop thread.
    post([this, id, label, ok, json_text = std::move(json_text)] {
      if (Window* target = find(label))
        eval(*target, settle_script(id, ok, json_text));
    });
  });
  if (!message)
    return responder.reject(message.error().error);
  app_->dispatch(
      Invocation{std::move(message->command), std::move(message->args), label, responder});
}

Result<Json> GtkBackend::window_control(std::string_view label, std::string_view operation) {
  Window* window = find(label);
  if (!window)
    return fail(fmt::format("window \"{}\" not found", label));
  GtkWindow* gtk_window = GTK_WINDOW(window->widget);
  if (operation == "minimize")
    gtk_window_iconify(gtk_window);
  else if (operation == "maximize")
    gtk_window_maximize(gtk_window);
  else if (operation == "unmaximize")
    gtk_window_unmaximize(gtk_window);
  else if (operation == "toggle_maximize") {
    if (gtk_window_is_maximized(gtk_window))
      gtk_window_unmaximize(gtk_window);
    else
      gtk_window_maximize(gtk_window);
  } else if (operation == "is_maximized") {
    return Json(static_cast<bool>(gtk_window_is_maximized(gtk_window)));
  } else if (operation == "close") {
    gtk_window_close(gtk_window);
  } else if (operation == "start_dragging") {
    if (window->press_button == 0)
      return fail("no mouse button is held to drag the window with");
    gtk_window_begin_move_drag(gtk_window, static_cast<gint>(window->press_button),
                               static_cast<gint>(window->press_x),
                               static_cast<gint>(window->press_y), window->press_time);
  } else {
    return fail(fmt::format("plugin:window|{} is not supported by this shell", operation));
  }
  return Json(nullptr);
}

Result<void> GtkBackend::set_theme(std::string_view label, std::optional<std::string> theme) {
  if (!find(label))
    return fail(fmt::format("window \"{}\" not found", label));
  // GTK 3 has one theme preference for the whole application, and the web views take their
  // colour scheme from it.
  GtkSettings* settings = gtk_settings_get_default();
  if (!theme) {
    // Dropping the application's own value hands the preference back to the desktop, so
    // that later changes of the system setting are followed too.
    gtk_settings_reset_property(settings, "gtk-application-prefer-dark-theme");
    return {};
  }
  g_object_set(settings, "gtk-application-prefer-dark-theme", *theme == "dark" ? TRUE : FALSE,
               nullptr);
  return {};
}

void GtkBackend::show_dialog(std::string_view label, const DialogOptions& options,
                             std::function<void(Result<Json>)> done) {
  Window* window = find(label);
  if (!window) {
    done(fail(fmt::format("window \"{}\" not found", label)));
    return;
  }
  run_file_dialog(*window, options, std::move(done));
}

} // namespace quorvane::shell
