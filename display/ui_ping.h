// The observer's ping. A test driver that watches the program through its window map
// (gui/ui_map.h) sends, after its input, a ClientMessage of the type TAMLO_UI_PING with a number
// in its first word to one of the program's windows. The X server queues it behind that input,
// and the translation reads client messages only when no input is left, so once the program has
// read the ping it has read the input too; the map shows the number when the program is idle
// again. Until the map listens no atom is interned and no event is taken for a ping.
#pragma once
#include <cstdint>

#include "display/x11_types.h"

// Interns the ping's atom on the connection (once for each connection).
void ui_ping_listen(Display* display);
// True when the event is a ping; its number is then kept.
bool ui_ping_take(const XEvent& event);
// The number of the last ping read, 0 before the first.
uint32_t ui_ping_last();
