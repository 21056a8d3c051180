// Window identity properties (see window_identity.h).
#include "display/window_identity.h"

#include <unistd.h>

#include <cstring>

#include "display/x11_entries.h"

namespace {

// The atom of _NET_WM_PID on the display it was interned on.
Display* g_pid_display = nullptr;
Atom g_pid_atom = None;

}  // namespace

void window_identity_set(Display* display, Window window) {
  if (!display || !window) return;
  char host[256] = {};
  if (gethostname(host, sizeof host - 1) == 0 && host[0])
    x11_call(XChangeProperty)(display, window, XA_WM_CLIENT_MACHINE, XA_STRING, 8, PropModeReplace,
                              reinterpret_cast<unsigned char*>(host), int(std::strlen(host)));
  if (g_pid_display != display || !g_pid_atom) {
    g_pid_atom = x11_call(XInternAtom)(display, "_NET_WM_PID", False);
    g_pid_display = display;
  }
  if (!g_pid_atom) return;
  long pid = long(getpid());
  x11_call(XChangeProperty)(display, window, g_pid_atom, XA_CARDINAL, 32, PropModeReplace,
                            reinterpret_cast<unsigned char*>(&pid), 1);
}
