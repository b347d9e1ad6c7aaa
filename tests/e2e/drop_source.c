/* A drag source in a process of its own, driven by XTest: it drags local files onto a point
 * of the screen and either drops them there or drags them back out and lets go elsewhere.
 * Usage: drop_source drop|leave X Y FILE...  Exits 0 once GTK has ended the drag.
 * It also types, as a user at the keyboard would: drop_source type X Y TEXT types TEXT into
 * what lies under the point and presses Return; drop_source escape X Y presses Escape;
 * drop_source path X Y TEXT first opens a file dialog's location field with Ctrl+L.
 * Pointer work on windows: drop_source drag X0 Y0 X1 Y1 presses the primary button at one
 * point, moves to the other and lets go; drop_source click X Y clicks there, drop_source
 * tap X Y clicks as a touchpad tap does (released after 10 ms), drop_source double X Y
 * double-clicks there, drop_source right X Y right-clicks and drop_source move X0 Y0 X1 Y1
 * moves the pointer from one point to the other with no button held.
 * drop_source hold X Y MS holds Return down for MS milliseconds with the key repeating
 * every 2 ms.
 * drop_source wm stands in for the maximise part of a window manager (the test display has
 * none): it answers _NET_WM_STATE requests until it is killed. drop_source close WINDOW asks
 * the top-level window with that X id to close, as a window manager does for Alt+F4. */
#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <X11/XKBlib.h>
#include <X11/Xatom.h>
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
  } else if (strcmp(argv[1], "hold") == 0) {
    // A quick repeat, so the repeated presses come while the first one's work still runs.
    unsigned delay = 0, interval = 0;
    XkbGetAutoRepeatRate(display, XkbUseCoreKbd, &delay, &interval);
    XkbSetAutoRepeatRate(display, XkbUseCoreKbd, 5, 2);
    const KeyCode code = XKeysymToKeycode(display, XK_Return);
    XTestFakeKeyEvent(display, code, True, CurrentTime);
    XFlush(display);
    g_usleep((gulong)(argc > 4 ? atoi(argv[4]) : 1000) * 1000);
    XTestFakeKeyEvent(display, code, False, CurrentTime);
    XkbSetAutoRepeatRate(display, XkbUseCoreKbd, delay, interval);
    XFlush(display);
  } else {
    if (strcmp(argv[1], "path") == 0) {
      const KeyCode control = XKeysymToKeycode(display, XK_Control_L);
      XTestFakeKeyEvent(display, control, True, CurrentTime);
      press(display, XK_l, FALSE);
      XTestFakeKeyEvent(display, control, False, CurrentTime);
      XFlush(display);
      g_usleep(300000);
    }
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

static int pointer(int argc, char **argv) {
  Display *display = XOpenDisplay(NULL);
  if (!display)
    return 2;
  const int x = atoi(argv[2]), y = atoi(argv[3]);
  move_to(display, x, y);
  g_usleep(200000);
  if (strcmp(argv[1], "right") == 0) {
    XTestFakeButtonEvent(display, 3, True, CurrentTime);
    XTestFakeButtonEvent(display, 3, False, CurrentTime);
    XFlush(display);
  } else if (strcmp(argv[1], "click") == 0) {
    XTestFakeButtonEvent(display, 1, True, CurrentTime);
    XFlush(display);
    g_usleep(50000);
    XTestFakeButtonEvent(display, 1, False, CurrentTime);
    XFlush(display);
  } else if (strcmp(argv[1], "tap") == 0) {
    XTestFakeButtonEvent(display, 1, True, CurrentTime);
    XFlush(display);
    g_usleep(10000);
    XTestFakeButtonEvent(display, 1, False, CurrentTime);
    XFlush(display);
  } else if (strcmp(argv[1], "move") == 0) {
    if (argc < 6)
      return 2;
    glide(display, x, y, atoi(argv[4]), atoi(argv[5]), 30);
  } else if (strcmp(argv[1], "double") == 0) {
    for (int i = 0; i < 2; ++i) {
      XTestFakeButtonEvent(display, 1, True, CurrentTime);
      XFlush(display);
      g_usleep(90000);
      XTestFakeButtonEvent(display, 1, False, CurrentTime);
      XFlush(display);
      g_usleep(90000);
    }
  } else {
    if (argc < 6)
      return 2;
    XTestFakeButtonEvent(display, 1, True, CurrentTime);
    XFlush(display);
    // The page asks for the move only after its own round trip to the shell.
    g_usleep(400000);
    glide(display, x, y, atoi(argv[4]), atoi(argv[5]), 30);
    g_usleep(200000);
    XTestFakeButtonEvent(display, 1, False, CurrentTime);
    XFlush(display);
  }
  g_usleep(300000);
  XCloseDisplay(display);
  return 0;
}

/* Maximises to the whole screen and restores the earlier geometry, as a window manager
 * does, and reports the state in _NET_WM_STATE, where GTK reads it. */
static int window_manager(void) {
  Display *display = XOpenDisplay(NULL);
  if (!display)
    return 2;
  const Window root = DefaultRootWindow(display);
  const Atom state = XInternAtom(display, "_NET_WM_STATE", False);
  const Atom maximized[2] = {XInternAtom(display, "_NET_WM_STATE_MAXIMIZED_VERT", False),
                             XInternAtom(display, "_NET_WM_STATE_MAXIMIZED_HORZ", False)};
  XSelectInput(display, root, SubstructureNotifyMask);
  Window held = None;
  int saved[4] = {0, 0, 0, 0};
  setvbuf(stdout, NULL, _IONBF, 0);
  puts("ready");
  for (;;) {
    XEvent event;
    XNextEvent(display, &event);
    if (event.type != ClientMessage || event.xclient.message_type != state)
      continue;
    const Atom first = (Atom)event.xclient.data.l[1];
    if (first != maximized[0] && first != maximized[1])
      continue;
    const Window window = event.xclient.window;
    const long action = event.xclient.data.l[0]; /* 0 remove, 1 add, 2 toggle */
    const gboolean is_max = held == window;
    const gboolean want = action == 1 || (action == 2 && !is_max);
    if (want && !is_max) {
      XWindowAttributes attributes;
      Window child;
      XGetWindowAttributes(display, window, &attributes);
      XTranslateCoordinates(display, window, root, 0, 0, &saved[0], &saved[1], &child);
      saved[2] = attributes.width;
      saved[3] = attributes.height;
      held = window;
      XMoveResizeWindow(display, window, 0, 0, (unsigned)DisplayWidth(display, 0),
                        (unsigned)DisplayHeight(display, 0));
      XChangeProperty(display, window, state, XA_ATOM, 32, PropModeReplace,
                      (const unsigned char*)maximized, 2);
    } else if (!want && is_max) {
      held = None;
      XMoveResizeWindow(display, window, saved[0], saved[1], (unsigned)saved[2],
                        (unsigned)saved[3]);
      XChangeProperty(display, window, state, XA_ATOM, 32, PropModeReplace, NULL, 0);
    }
    XFlush(display);
  }
}

/* The WM_DELETE_WINDOW message of the ICCCM, which a window manager sends on Alt+F4 or its
 * close button. */
static int close_window(const char *id) {
  Display *display = XOpenDisplay(NULL);
  if (!display)
    return 2;
  XEvent event;
  memset(&event, 0, sizeof event);
  event.xclient.type = ClientMessage;
  event.xclient.window = (Window)strtoul(id, NULL, 0);
  event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = (long)XInternAtom(display, "WM_DELETE_WINDOW", False);
  event.xclient.data.l[1] = CurrentTime;
  XSendEvent(display, event.xclient.window, False, NoEventMask, &event);
  XSync(display, False);
  XCloseDisplay(display);
  return 0;
}

int main(int argc, char **argv) {
  if (argc >= 2 && strcmp(argv[1], "wm") == 0)
    return window_manager();
  if (argc >= 3 && strcmp(argv[1], "close") == 0)
    return close_window(argv[2]);
  if (argc >= 4 && (strcmp(argv[1], "drag") == 0 || strcmp(argv[1], "click") == 0 ||
                    strcmp(argv[1], "tap") == 0 || strcmp(argv[1], "move") == 0 ||
                    strcmp(argv[1], "double") == 0 || strcmp(argv[1], "right") == 0)) {
    gtk_init(&argc, &argv);
    return pointer(argc, argv);
  }
  if (argc >= 4 && (strcmp(argv[1], "type") == 0 || strcmp(argv[1], "escape") == 0 ||
                    strcmp(argv[1], "path") == 0 || strcmp(argv[1], "hold") == 0))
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
