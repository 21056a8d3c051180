// Backing-store slots: choosing, growing and reusing off-screen buffers, and copying them out.
#include "gui/backing_store.h"

#include "gui/message_codes.h"
#include "gui/rect_ops.h"

namespace {

BackingStoreSlot g_slots[BACKING_STORE_SLOTS];
// Grows at each successful backing_store_get, so the smallest stamp marks the slot unused for
// longest.
uint32_t g_stamp_counter;
int32_t g_limit = 25000;

void buffer_free(BackingStoreSlot* slot) {
  if (slot->target.drawable) pixmap_target_destroy(&slot->target);
  slot->target = DrawTarget{};
}

// Cuts the link from both sides, so the window cannot reach a slot that later goes to another
// window.
void slot_free(BackingStoreSlot* slot) {
  buffer_free(slot);
  if (slot->window) slot->window->backing_slot = nullptr;
  slot->window = nullptr;
}

// Takes a slot without a window first. Otherwise the one with the lowest stamp is evicted, its
// pixmap destroyed and its window unlinked; with equal stamps the later slot loses.
BackingStoreSlot* slot_choose() {
  for (BackingStoreSlot& slot : g_slots)
    if (!slot.window) return &slot;
  BackingStoreSlot* oldest = &g_slots[0];
  for (BackingStoreSlot& slot : g_slots)
    if (slot.stamp <= oldest->stamp) oldest = &slot;
  slot_free(oldest);
  return oldest;
}

// Copies the parts of rect outside the window's overlay (all of it without one).
void copy_outside(DrawTarget* destination, const Rect* rect, int32_t dx, int32_t dy,
                  WindowRecord* window) {
  auto copy = [&](const Rect& part) {
    // dx and dy lead from source to destination, so they are subtracted to find where a
    // destination part comes from.
    Rect source = {part.x1 - dx, part.y1 - dy, part.x2 - dx, part.y2 - dy};
    draw_copy_area(destination, &source, part.x1, part.y1);
  };
  if (!window || !(window->flags & WINDOW_OVERLAY)) {
    copy(*rect);
    return;
  }
  // Cutting one rectangle out of another leaves at most four pieces.
  Rect parts[4];
  int32_t n = rect_subtract(&window->overlay_rect, rect, parts);
  for (int32_t i = 0; i < n; ++i) copy(parts[i]);
}

}  // namespace

int32_t backing_store_limit_for(int32_t g) {
  if (g == 100) return 25000;
  // Each multiplication rounds up on its own. 150 gives 37500 and then 56250; 40 gives 10000 and
  // then 4000, which the floor lifts to 5000.
  int32_t limit = (g * ((g * 25000 + 99) / 100) + 99) / 100;
  return limit < 5000 ? 5000 : limit;
}

void backing_store_limit_set(int32_t guiscale) { g_limit = backing_store_limit_for(guiscale); }
int32_t backing_store_limit() { return g_limit; }

// Answers a target at least w by h, possibly larger, or null when the size is empty or no pixmap
// could be made. The window's present buffer is reused if both sides fit; otherwise it is
// destroyed and remade in the same slot.
DrawTarget* backing_store_get(WindowRecord* window, int32_t w, int32_t h) {
  auto* slot = static_cast<BackingStoreSlot*>(window->backing_slot);
  if (slot) {
    // Read before slot_free below, which resets the target and with it the old size.
    int32_t width = slot->target.width, height = slot->target.height;
    if (w <= width && h <= height) {
      slot->stamp = ++g_stamp_counter;
      return &slot->target;
    }
    slot_free(slot);
    // Keeps the old larger side if the area stays below the limit, so that alternating shapes
    // settle on one buffer. A 200 x 50 buffer asked for 150 x 80 becomes 200 x 80, as 16000 is
    // under 25000.
    if (w < width) {
      if (int64_t(h) * width < g_limit) w = width;
    } else if (h < height) {
      if (int64_t(w) * height < g_limit) h = height;
    }
  } else {
    slot = slot_choose();
  }
  if (w <= 0 || h <= 0) return nullptr;
  if (pixmap_target_create(w, h, &slot->target, window) != STATUS_OK) {
    // The slot has no window yet at this point, so after a failure it simply counts as free again.
    buffer_free(slot);
    return nullptr;
  }
  slot->window = window;
  window->backing_slot = slot;
  slot->stamp = ++g_stamp_counter;
  return &slot->target;
}

// Both outcomes push a draw target, so the caller must follow with exactly one backing_store_show
// or backing_store_show_outside, passing on the answer. Off-screen, rect is moved to the buffer's
// origin and the window's target is answered, so the caller must keep the original rectangle for
// the copy; null means drawing goes straight to the window.
DrawTarget* backing_store_for_rect(WindowRecord* window, DrawStackEntry* entry, Rect* rect) {
  int32_t w = rect->x2 - rect->x1, h = rect->y2 - rect->y1;
  if (int64_t(w) * h < g_limit) {
    if (DrawTarget* buffer = backing_store_get(window, w, h)) {
      draw_push(entry, buffer);
      *rect = {0, 0, w, h};
      return &window->target;
    }
  }
  draw_push(entry, &window->target);
  return nullptr;
}

// rect is in window coordinates, and x, y is where the buffer's origin lies in the window. A null
// target skips the copy, since the drawing is already there, but the pop is still due.
void backing_store_show(DrawTarget* window_target, const Rect* rect, int32_t x, int32_t y) {
  if (window_target) copy_outside(window_target, rect, x, y, nullptr);
  draw_pop();
}

void backing_store_show_outside(DrawTarget* window_target, const Rect* rect, int32_t x, int32_t y,
                                WindowRecord* window) {
  if (window_target) copy_outside(window_target, rect, x, y, window);
  draw_pop();
}

// Here rect is the source and x, y its new corner, and nothing is popped. {10, 10, 30, 20} shown
// at 100, 50 goes to {100, 50, 120, 60} with offsets 90 and 40.
void backing_store_show_at(DrawTarget* target, const Rect* rect, int32_t x, int32_t y,
                           WindowRecord* window) {
  Rect at = {x, y, x + rect->x2 - rect->x1, y + rect->y2 - rect->y1};
  copy_outside(target, &at, x - rect->x1, y - rect->y1, window);
}

void window_fill_rect(const Rect* rect, WindowRecord* window) {
  if (!window || !(window->flags & WINDOW_OVERLAY)) {
    rect_fill_clipped(nullptr, rect);
    return;
  }
  rect_fill_around(rect, &window->overlay_rect);
}

void backing_store_release(WindowRecord* window) {
  auto* slot = static_cast<BackingStoreSlot*>(window->backing_slot);
  if (slot) slot_free(slot);
  window->backing_slot = nullptr;
}

void backing_store_flush() {
  for (BackingStoreSlot& slot : g_slots) slot_free(&slot);
}

// Destroys the pixmaps but leaves windows and stamps in their slots, whereas backing_store_flush
// also unlinks the windows.
void backing_store_release_all() {
  for (BackingStoreSlot& slot : g_slots) buffer_free(&slot);
}

// Forgets the slots without destroying pixmaps or touching the windows' backing_slot pointers; to
// give buffers back, use backing_store_flush.
void backing_store_reset() {
  for (BackingStoreSlot& slot : g_slots) {
    slot.window = nullptr;
    slot.target = DrawTarget{};
    slot.stamp = 0;
  }
}

const BackingStoreSlot* backing_store_slots() { return g_slots; }
