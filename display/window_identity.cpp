// Window identity properties (see window_identity.h).
#include "display/window_identity.h"

#include <unistd.h>

#include <cstring>

#include "display/x11_entries.h"

void window_identity_set(Display* display, Window window) {
  if (!display || !window) return;
  char host[256] = {};
  if (gethostname(host, sizeof host - 1) == 0 && host[0])
    x11_call(XChangeProperty)(display, window, XA_WM_CLIENT_MACHINE, XA_STRING, 8, PropModeReplace,
                              reinterpret_cast<unsigned char*>(host), int(std::strlen(host)));
  // Interned at each window (a connection of a later display gets atoms of its own server).
  const Atom pid_atom = x11_call(XInternAtom)(display, "_NET_WM_PID", False);
  if (!pid_atom) return;
  long pid = long(getpid());
  x11_call(XChangeProperty)(display, window, pid_atom, XA_CARDINAL, 32, PropModeReplace,
                            reinterpret_cast<unsigned char*>(&pid), 1);
}
