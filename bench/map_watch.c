// Prints one line per top-level window that becomes viewable on the display:
// "<CLOCK_MONOTONIC ms> <width>x<height>". Under a display without a window manager a
// top-level window is viewable from its MapNotify on. Prints "ready" once it listens.
#include <X11/Xlib.h>

#include <stdio.h>
#include <time.h>

static double now_ms(void) {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return (double)ts.tv_sec * 1e3 + (double)ts.tv_nsec / 1e6;
}

// A window can be gone by the time it is asked about; that is not an error here.
static int ignore_error(Display* display, XErrorEvent* error) {
  (void)display;
  (void)error;
  return 0;
}

int main(void) {
  XSetErrorHandler(ignore_error);
  Display* display = XOpenDisplay(NULL);
  if (!display) {
    fprintf(stderr, "map_watch: cannot open the display\n");
    return 1;
  }
  Window root = DefaultRootWindow(display);
  XSelectInput(display, root, SubstructureNotifyMask);
  XSync(display, False);
  printf("ready\n");
  fflush(stdout);
  for (;;) {
    XEvent event;
    XNextEvent(display, &event);
    if (event.type != MapNotify || event.xmap.event != root)
      continue;
    const double at = now_ms();
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display, event.xmap.window, &attributes))
      continue;
    if (attributes.map_state != IsViewable)
      continue;
    printf("%.1f %dx%d\n", at, attributes.width, attributes.height);
    fflush(stdout);
  }
}
