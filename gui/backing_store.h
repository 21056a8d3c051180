// The off-screen backing store: six pixmap targets shared by all windows as a cache, so that
// gadgets that redraw often draw off-screen and copy the result to their window in one step. A
// window keeps the buffer it used last until another window needs one and this one is the least
// recently used; only areas below the area limit go off-screen.
#pragma once
#include <cstdint>

#include "display/draw_target.h"
#include "display/window_record.h"

constexpr int32_t BACKING_STORE_SLOTS = 6;

struct BackingStoreSlot {
  WindowRecord* window;   // none when free
  DrawTarget target;      // its drawable is none while no buffer is made
  uint32_t stamp;         // from a counter that grows at every use
};

// The area limit for a guiscale percentage: 25000 x (g / 100)², rounded up, at least 5000.
int32_t backing_store_limit_for(int32_t guiscale);
void backing_store_limit_set(int32_t guiscale);
int32_t backing_store_limit();

DrawTarget* backing_store_get(WindowRecord* window, int32_t w, int32_t h);
DrawTarget* backing_store_for_rect(WindowRecord* window, DrawStackEntry* entry, Rect* rect);
void backing_store_show(DrawTarget* window_target, const Rect* rect, int32_t x, int32_t y);
void backing_store_show_outside(DrawTarget* window_target, const Rect* rect, int32_t x, int32_t y,
                                WindowRecord* window);
void backing_store_show_at(DrawTarget* target, const Rect* rect, int32_t x, int32_t y,
                           WindowRecord* window);
void window_fill_rect(const Rect* rect, WindowRecord* window);
void backing_store_release(WindowRecord* window);
void backing_store_flush();
void backing_store_release_all();
void backing_store_reset();

// The slots, for inspection.
const BackingStoreSlot* backing_store_slots();
