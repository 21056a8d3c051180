// The observer's ping (see ui_ping.h).
#include "display/ui_ping.h"

#include "display/x11_entries.h"

namespace {

Display* g_listening;
Atom g_ping_atom;
uint32_t g_last_ping;

}  // namespace

void ui_ping_listen(Display* display) {
  if (!display || display == g_listening) return;
  // An atom number holds only on the server that issued it, so a different connection interns
  // again and replaces the old atom.
  g_ping_atom = x11_call(XInternAtom)(display, "TAMLO_UI_PING", False);
  g_listening = display;
}

bool ui_ping_take(const XEvent& event) {
  if (!g_ping_atom || event.type != ClientMessage || event.xclient.message_type != g_ping_atom)
    return false;
  // Format-32 client data arrives as longs; the low 32 bits are kept.
  g_last_ping = uint32_t(event.xclient.data.l[0]);
  return true;
}

uint32_t ui_ping_last() { return g_last_ping; }
