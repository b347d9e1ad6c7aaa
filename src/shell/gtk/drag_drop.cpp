#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <memory>

#include "runtime/paths.hpp"
#include "shell/drag_drop_tracker.hpp"
#include "shell/gtk/gtk_backend.hpp"

namespace quorvane::shell {

namespace {

// Drags of files from other programs belong to the shell: the handlers below run before the
// web view's own (the signals run their class handler last) and stop the emission, so WebKit
// never sees such a drag and can neither navigate to a dropped file nor hand it to the page.
// Drags that start inside the page itself stay WebKit's.
struct DropState {
  std::unique_ptr<DropTracker> tracker;
  GdkDragContext* context = nullptr; // referenced while followed
  guint pending_leave = 0;

  void follow(GdkDragContext* next) {
    if (context == next)
      return;
    if (context)
      g_object_unref(context);
    context = next ? GDK_DRAG_CONTEXT(g_object_ref(next)) : nullptr;
  }
  ~DropState() {
    if (pending_leave)
      g_source_remove(pending_leave);
    follow(nullptr);
  }
};

GdkAtom uri_list_atom() {
  return gdk_atom_intern_static_string("text/uri-list");
}

bool is_file_drag_from_outside(GdkDragContext* context) {
  if (gtk_drag_get_source_widget(context) != nullptr)
    return false;
  for (GList* target = gdk_drag_context_list_targets(context); target; target = target->next)
    if (GDK_POINTER_TO_ATOM(target->data) == uri_list_atom())
      return true;
  return false;
}

std::vector<std::string> local_paths(GtkSelectionData* data) {
  std::vector<std::string> paths;
  if (!data || gtk_selection_data_get_length(data) < 0)
    return paths;
  gchar** uris = gtk_selection_data_get_uris(data);
  if (!uris)
    return paths;
  for (gchar** uri = uris; *uri; ++uri) {
    // Only local files have a path; other addresses (a link dragged from a browser) are left out.
    if (gchar* file = g_filename_from_uri(*uri, nullptr, nullptr)) {
      // The bytes as they are: the page gets a path that is not UTF-8 in a form it sends back.
      paths.push_back(file);
      g_free(file);
    }
  }
  g_strfreev(uris);
  return paths;
}

gboolean on_drag_motion(GtkWidget* widget, GdkDragContext* context, gint x, gint y, guint time,
                        gpointer data) {
  auto* state = static_cast<DropState*>(data);
  if (!state->tracker->follows(context) && !is_file_drag_from_outside(context))
    return FALSE;
  state->follow(context);
  if (state->tracker->motion(context, x, y))
    gtk_drag_get_data(widget, context, uri_list_atom(), time);
  gdk_drag_status(context, GDK_ACTION_COPY, time);
  return TRUE;
}

void on_drag_data_received(GtkWidget* widget, GdkDragContext* context, gint, gint,
                           GtkSelectionData* data, guint, guint time, gpointer user_data) {
  auto* state = static_cast<DropState*>(user_data);
  if (!state->tracker->follows(context))
    return;
  g_signal_stop_emission_by_name(widget, "drag-data-received");
  if (state->tracker->paths_arrived(context, local_paths(data))) {
    gtk_drag_finish(context, TRUE, FALSE, time);
    state->follow(nullptr);
  }
}

struct PendingLeave {
  DropState* state;
  GdkDragContext* context;
};

// GTK sends drag-leave also just before drag-drop; the leave counts only if no drop follows in
// the same turn of the loop.
gboolean run_pending_leave(gpointer data) {
  auto* pending = static_cast<PendingLeave*>(data);
  DropState* state = pending->state;
  state->pending_leave = 0;
  if (state->tracker->follows(pending->context)) {
    state->tracker->left(pending->context);
    if (!state->tracker->follows(pending->context))
      state->follow(nullptr);
  }
  return G_SOURCE_REMOVE;
}

void on_drag_leave(GtkWidget* widget, GdkDragContext* context, guint, gpointer data) {
  auto* state = static_cast<DropState*>(data);
  if (!state->tracker->follows(context))
    return;
  g_signal_stop_emission_by_name(widget, "drag-leave");
  if (state->pending_leave)
    g_source_remove(state->pending_leave);
  state->pending_leave =
      g_idle_add_full(G_PRIORITY_DEFAULT_IDLE, run_pending_leave, new PendingLeave{state, context},
                      [](gpointer p) { delete static_cast<PendingLeave*>(p); });
}

gboolean on_drag_drop(GtkWidget*, GdkDragContext* context, gint x, gint y, guint time,
                      gpointer data) {
  auto* state = static_cast<DropState*>(data);
  if (!state->tracker->follows(context))
    return FALSE;
  if (state->tracker->dropped(context, x, y)) {
    gtk_drag_finish(context, TRUE, FALSE, time);
    state->follow(nullptr);
  }
  return TRUE;
}

} // namespace

void attach_drag_and_drop(GtkBackend& backend, GtkBackend::Window& window) {
  auto* state = new DropState;
  state->tracker =
      std::make_unique<DropTracker>([&backend, label = window.label](const OrderedJson& payload) {
        // Drops belong to the window they happen in, so only its page hears of them.
        backend.send_event(label, drag_drop_event, page_json(payload));
      });
  GtkWidget* view = GTK_WIDGET(window.view);
  g_object_set_data_full(G_OBJECT(view), "quorvane-drop-state", state,
                         [](gpointer p) { delete static_cast<DropState*>(p); });
  g_signal_connect(view, "drag-motion", G_CALLBACK(on_drag_motion), state);
  g_signal_connect(view, "drag-data-received", G_CALLBACK(on_drag_data_received), state);
  g_signal_connect(view, "drag-leave", G_CALLBACK(on_drag_leave), state);
  g_signal_connect(view, "drag-drop", G_CALLBACK(on_drag_drop), state);
}

} // namespace quorvane::shell
