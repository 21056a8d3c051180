// The user-attention request (see user_attention.h).
#include "display/user_attention.h"

#include "display/display_state.h"
#include "display/engine_hooks.h"
#include "display/window_record.h"
#include "display/x11_entries.h"

void request_attention() {
  Display* display = g_display.main.display;
  if (!display) return;
  WindowRecord* main = nullptr;
  // No break at the first match: the last open window in the list that has an X window wins.
  for (WindowRecord* w = g_display_hooks.window_list_head(1); w; w = w->next)
    if ((w->flags & WINDOW_OPEN) && w->platform.x_window) main = w;
  if (!main) return;
  XWMHints hints{};
  // XSetWMHints replaces the whole property, so the icon and mask go in again; the urgency flag
  // alone would drop them.
  hints.flags = XUrgencyHint;
  if (g_display.icon) {
    hints.flags |= IconPixmapHint;
    hints.icon_pixmap = g_display.icon;
    if (g_display.icon_mask) {
      hints.flags |= IconMaskHint;
      hints.icon_mask = g_display.icon_mask;
    }
  }
  x11_call(XSetWMHints)(display, main->platform.x_window, &hints);
  x11_call(XFlush)(display);
}
