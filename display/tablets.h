// XInput tablets: the search for tablet devices (at display start and again, at most every ten
// seconds, while none are known), the pressure of the pen under use and the current tablet,
// and the closing of the open devices at display end.
#pragma once
#include <cstdint>

#include "display/x11_types.h"

// Finds the tablets; a retry does nothing while tablets are known or within ten seconds of the
// last search.
void xinput_find(int retry);
// Closes every open tablet device (unless tablets are switched off) and forgets them.
void tablets_close();
// The pressure of the pen, 1 to 1000, or the default when no tablet reads above its threshold.
uint16_t tablet_pressure(Display* display, uint16_t default_pressure);
// The current tablet number, 1-based; 0 none.
int32_t tablet_current();
// A proximity-in event of a known tablet makes it the current one; answers whether it was one.
bool tablet_proximity_event(const XEvent* event);
// Forgets the current tablet (engine start).
void tablet_current_clear();

// A pen source that stands in for the XInput tablets (the test server has none): answers
// whether its pen is down, with the pressure (1 to 1000) and the tablet number (1-based) it
// reports. Installed, it is asked instead of the devices; null removes it.
using TabletSource = bool (*)(uint16_t* pressure, int32_t* tablet);
void tablet_source_install(TabletSource source);
