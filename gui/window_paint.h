// Repainting windows: background boxes, the resize grip, the gadget pass and the overlay a
// window paints on top of its gadgets (tips, rubber bands).
#pragma once
#include <cstdint>

#include "display/window_record.h"

struct GadgetRecord;

void window_clear(WindowRecord* window, const Rect* rect);
void window_draw_gadgets(WindowRecord* window, const Rect* rect);
void window_redraw_rect(WindowRecord* window, const Rect* rect);
int window_overlay_set(WindowRecord* window, const Rect* rect);
void window_overlay_remove(WindowRecord* window);
int window_overlay_refresh(WindowRecord* window, const Rect* rect);
void gadget_overlay_remove(GadgetRecord* gadget);
int gadget_overlay_test(GadgetRecord* gadget);
