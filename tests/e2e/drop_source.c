/* A drag source in a process of its own, driven by XTest: it drags local files onto a point
 * of the screen and either drops them there or drags them back out and lets go elsewhere.
 * Usage: drop_source drop|leave X Y FILE...  Exits 0 once GTK has ended the drag.
 * It also types, as a user at the keyboard would: drop_source type X Y TEXT types TEXT into
 * what lies under the point and presses Return; drop_source escape X Y presses Escape. */
#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <X11/XKBlib.h>
#include <X11/extensions/XTest.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static gchar **uris;
static gboolean ended = FALSE;

static void on_data_get(GtkWidget *widget, GdkDragContext *context, GtkSelectionData *data,
                        guint info, guint time, gpointer user_data) {
  (void)widget, (void)context, (void)info, (void)time, (void)user_data;
  gtk_selection_data_set_uris(data, uris);
}

static void on_drag_end(GtkWidget *widget, GdkDragContext *context, gpointer user_data) {
  (void)widget, (void)context, (void)user_data;
  ended = TRUE;
}

static void pump(int ms) {
  const gint64 until = g_get_monotonic_time() + (gint64)ms * 1000;
  while (g_get_monotonic_time() < until) {
    while (gtk_events_pending())
      gtk_main_iteration_do(FALSE);
    g_usleep(2000);
  }
}

static void move_to(Display *display, int x, int y) {
  XTestFakeMotionEvent(display, -1, x, y, CurrentTime);
  XFlush(display);
  pump(25);
}

static void glide(Display *display, int x0, int y0, int x1, int y1, int steps) {
  for (int i = 1; i <= steps; ++i)
    move_to(display, x0 + (x1 - x0) * i / steps, y0 + (y1 - y0) * i / steps);
}

static void press(Display *display, KeySym sym, gboolean shift) {
  const KeyCode shift_code = XKeysymToKeycode(display, XK_Shift_L);
  const KeyCode code = XKeysymToKeycode(display, sym);
  if (shift)
    XTestFakeKeyEvent(display, shift_code, True, CurrentTime);
  XTestFakeKeyEvent(display, code, True, CurrentTime);
  XTestFakeKeyEvent(display, code, False, CurrentTime);
  if (shift)
    XTestFakeKeyEvent(display, shift_code, False, CurrentTime);
  XFlush(display);
  g_usleep(15000);
}

static int keyboard(int argc, char **argv) {
  Display *display = XOpenDisplay(NULL);
  if (!display)
    return 2;
  XTestFakeMotionEvent(display, -1, atoi(argv[2]), atoi(argv[3]), CurrentTime);
  XFlush(display);
  g_usleep(300000);
  if (strcmp(argv[1], "escape") == 0) {
    press(display, XK_Escape, FALSE);
  } else {
    for (const char *c = argc > 4 ? argv[4] : ""; *c; ++c) {
      char name[2] = {*c, 0};
      KeySym sym = *c == ' ' ? XK_space : *c == '/' ? XK_slash : *c == '.' ? XK_period
                 : *c == '-' ? XK_minus : *c == '_' ? XK_underscore : XStringToKeysym(name);
      const KeyCode code = XKeysymToKeycode(display, sym);
      const gboolean shift = XkbKeycodeToKeysym(display, code, 0, 0) != sym;
      press(display, sym, shift);
      // A leading "/" opens the file chooser's location entry, which swallows keys that
      // arrive before it is up.
      if (c == argv[4])
        g_usleep(400000);
    }
    g_usleep(300000);
    press(display, XK_Return, FALSE);
  }
  XCloseDisplay(display);
  return 0;
}

int main(int argc, char **argv) {
  if (argc >= 4 && (strcmp(argv[1], "type") == 0 || strcmp(argv[1], "escape") == 0))
    return keyboard(argc, argv);
  gtk_init(&argc, &argv);
  if (argc < 5) {
    fprintf(stderr, "usage: %s drop|leave X Y FILE...\n", argv[0]);
    return 2;
  }
  const gboolean drop = strcmp(argv[1], "drop") == 0;
  const int tx = atoi(argv[2]), ty = atoi(argv[3]);
  uris = g_new0(gchar *, argc - 3);
  for (int i = 4; i < argc; ++i)
    uris[i - 4] = g_filename_to_uri(argv[i], NULL, NULL);

  GtkWidget *window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 60, 60);
  gtk_window_move(GTK_WINDOW(window), 0, 0);
  GtkWidget *box = gtk_event_box_new();
  gtk_container_add(GTK_CONTAINER(window), box);
  GtkTargetEntry target = {"text/uri-list", 0, 0};
  gtk_drag_source_set(box, GDK_BUTTON1_MASK, &target, 1, GDK_ACTION_COPY);
  g_signal_connect(box, "drag-data-get", G_CALLBACK(on_data_get), NULL);
  g_signal_connect(box, "drag-end", G_CALLBACK(on_drag_end), NULL);
  gtk_widget_show_all(window);
  pump(400);

  Display *display = GDK_WINDOW_XDISPLAY(gtk_widget_get_window(window));
  int sx = 0, sy = 0;
  gdk_window_get_origin(gtk_widget_get_window(box), &sx, &sy);
  sx += 30;
  sy += 30;
  move_to(display, sx, sy);
  XTestFakeButtonEvent(display, 1, True, CurrentTime);
  XFlush(display);
  pump(100);
  glide(display, sx, sy, tx, ty, 30);
  glide(display, tx, ty, tx + 20, ty + 10, 10);
  if (!drop)
    glide(display, tx + 20, ty + 10, sx, sy, 30);
  pump(200);
  XTestFakeButtonEvent(display, 1, False, CurrentTime);
  XFlush(display);
  for (int i = 0; i < 250 && !ended; ++i)
    pump(20);
  puts(ended ? "ended" : "the drag did not end");
  return ended ? 0 : 1;
}
