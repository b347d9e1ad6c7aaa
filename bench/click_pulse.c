// Clicks the primary button at one point of the display, once per line read from standard
// input, through XTest, as a user's mouse would. After each click it prints the wall-clock
// time (ms since the epoch, CLOCK_REALTIME) at which the press went to the server, so the
// page's own Date.now() at the event tells how long the click took to arrive.
//   click_pulse X Y
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <stdio.h>
#include <stdlib.h>
#include <time.h>

static double wall_ms(void) {
  struct timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  return (double)ts.tv_sec * 1e3 + (double)ts.tv_nsec / 1e6;
}

int main(int argc, char** argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: %s X Y\n", argv[0]);
    return 2;
  }
  Display* display = XOpenDisplay(NULL);
  if (!display) {
    fprintf(stderr, "click_pulse: cannot open the display\n");
    return 1;
  }
  const int x = atoi(argv[1]), y = atoi(argv[2]);
  printf("ready\n");
  fflush(stdout);
  char line[64];
  while (fgets(line, sizeof line, stdin)) {
    // Other input may have moved the pointer since the last click.
    XTestFakeMotionEvent(display, -1, x, y, CurrentTime);
    XTestFakeButtonEvent(display, 1, True, CurrentTime);
    XFlush(display);
    const double sent = wall_ms();
    XTestFakeButtonEvent(display, 1, False, CurrentTime);
    XSync(display, False);
    printf("%.1f\n", sent);
    fflush(stdout);
  }
  XCloseDisplay(display);
  return 0;
}
