// The bounded wait for a new window's placement after its map.
#include "display/window_placement.h"

#include <poll.h>
#include <time.h>

#include <cstdint>

#include "display/x11_entries.h"

namespace {

constexpr int64_t kPlacementWaitMs = 100;

int64_t monotonic_ms() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return int64_t(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// Whether some client (the window manager) redirects the configuration of top-level windows.
bool placement_redirected(Display* display, Window root) {
  XWindowAttributes attributes{};
  return x11_call(XGetWindowAttributes)(display, root, &attributes) &&
         (attributes.all_event_masks & SubstructureRedirectMask);
}

// Takes the window's structure events that have arrived; true when one is a ConfigureNotify.
bool configure_arrived(Display* display, Window window) {
  bool configured = false;
  XEvent event;
  while (x11_call(XCheckWindowEvent)(display, window, StructureNotifyMask, &event)) {
    if (event.type == ConfigureNotify) configured = true;
  }
  return configured;
}

}  // namespace

void window_wait_placed(Display* display, Window root, Window window, int x, int y) {
  // The notifications of the map and of the move before it are not the answer to this move.
  x11_call(XSync)(display, False);
  configure_arrived(display, window);
  x11_call(XMoveWindow)(display, window, x, y);
  if (!placement_redirected(display, root)) return;
  const int64_t deadline = monotonic_ms() + kPlacementWaitMs;
  for (;;) {
    if (configure_arrived(display, window)) return;
    const int64_t left = deadline - monotonic_ms();
    if (left <= 0) return;
    pollfd connection{ConnectionNumber(display), POLLIN, 0};
    poll(&connection, 1, int(left));
  }
}
