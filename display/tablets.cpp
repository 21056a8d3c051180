// Tablets (see tablets.h). The device search belongs to the input layer, which is not part of
// the program yet: the search finds no tablet and says so once.
#include "display/tablets.h"

#include "display/display_options.h"
#include "display/display_state.h"
#include "display/x11_entries.h"
#include "foundation/log.h"

void xinput_find(int retry) {
  if (retry && g_display.tablet_count) return;
  g_display.tablet_count = 0;
  g_display.tablet_class_count = 0;
  if (!g_display.main.display || (g_display_options.flags & DISPLAY_NOXINPUT)) return;
  if (!retry) log_remark("display: tablet search not available");
}

void tablets_close() {
  if (!(g_display_options.flags & DISPLAY_NOXINPUT) && g_xi_library.handle) {
    for (int i = 0; i < g_display.tablet_count; ++i)
      if (g_display.tablets[i].device)
        xi_call(XCloseDevice)(g_display.main.display, g_display.tablets[i].device);
  }
  for (int i = 0; i < g_display.tablet_count; ++i) g_display.tablets[i].device = nullptr;
  g_display.tablet_count = 0;
  g_display.tablet_class_count = 0;
}
