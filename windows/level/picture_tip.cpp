// The picture tip: its placement beside the pointer and its painter with the preview.
#include "windows/level/picture_tip.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "compositor/display_views.h"
#include "display/draw_target.h"
#include "display/theme_fonts.h"
#include "foundation/byte_order.h"
#include "gui/gadget_measure.h"
#include "gui/input_task.h"
#include "gui/message_codes.h"
#include "gui/theme.h"
#include "gui/window_paint.h"
#include "player/picture_io.h"
#include "raster/halving.h"
#include "scene/attribute_chain.h"
#include "scene/object_store.h"
#include "scene/picture_swap.h"
#include "windows/level/item_list_rows.h"
#include "windows/level/level_window.h"

namespace {

constexpr uint32_t kOpaqueWhite = 0xFFFFFFFFu;

uint32_t help_code(const WindowRecord* w) { return THEME_HELP | (w->style & THEME_LOOK_DIALOG); }

LevelWindow* level_of_tip(WindowRecord* w) { return reinterpret_cast<LevelWindow*>(w); }

// The caption's extent in the help look.
Rect caption_extent(LevelWindow* l) {
  DrawStackEntry entry{};
  draw_push(&entry, &l->window.target);
  draw_set_font(help_code(&l->window));
  Rect extent{};
  text_extent(l->tip_text, uint32_t(std::strlen(l->tip_text)), &extent);
  draw_pop();
  return extent;
}

AttributeRecord* picture_of(LevelWindow* l) {
  ObjectSlot* slot = l->scene && l->tip_item ? object_slot_find(l->scene, uint32_t(l->tip_item)) : nullptr;
  AttributeRecord* head = slot ? object_head(slot) : nullptr;
  return head && head->tag == 'P' ? head : nullptr;
}

struct PreviewFill {
  LevelWindow* level;
  AttributeRecord* item;
};

// Renders the picture at twice the preview's size over white and halves it light-correctly;
// a picture that cannot be rendered leaves a white box.
uint32_t preview_fill(uint32_t* pixels, int32_t width, int32_t height, const void* data) {
  const auto* f = static_cast<const PreviewFill*>(data);
  const int64_t count = int64_t(width) * height;
  std::fill(pixels, pixels + count, kOpaqueWhite);
  auto* twice = static_cast<uint32_t*>(std::malloc(size_t(count) * 4 * sizeof(uint32_t)));
  if (!twice) return 0;
  PictureIoContext context{};
  picture_io_context_init(&context, f->level->column, f->level->xsheet, f->level->scene);
  context.destination = twice;
  context.width = 2 * width;
  context.height = 2 * height;
  context.pixel_count = 4 * count;
  std::fill(twice, twice + 4 * count, kOpaqueWhite);
  if (picture_to_pixmap(&context, nullptr, f->item, nullptr, kOpaqueWhite, kPictureIoNoMask, nullptr) ==
      STATUS_OK) {
    row_halve_opaque_gamma(twice, 2 * count);
    rows_halve_gamma(twice, width, height);
    std::memcpy(pixels, twice, size_t(count) * sizeof(uint32_t));
  }
  picture_io_context_free(&context);
  std::free(twice);
  return 0;
}

}  // namespace

Rect picture_tip_rect(int32_t wt, int32_t ht, int32_t x, int32_t y, int32_t caption_w,
                      int32_t caption_h, int32_t frame, int32_t scaled_frame, uint32_t aspect) {
  int32_t b = wt / 4 + 10, d = gui_scale(b);
  if (ht / 4 + 10 < d) {
    d = ht / 4 + 10;
    b = gui_unscale(d);
  }
  if (b < caption_w) {
    b = caption_w;
    d = gui_scale(caption_w);
  }
  if (aspect > 0x7FFF) d = int32_t(int64_t(d) * (65536 - aspect) / aspect);
  else if (aspect > 0) b = int32_t(int64_t(b) * aspect / (65536 - aspect));
  const int32_t width = std::max({b, caption_w, 2}) + 2 * frame;
  const int32_t height = caption_h + 2 * scaled_frame + std::max(d, 2);
  int32_t left = x + width / 16 + 10, top;
  if (left + width > wt) left = x + width / 16 + 10 - width - width / 8 - 20;
  if (left >= 0) {
    top = std::max(0, std::min(y - height / 2, ht - height));
  } else {
    left = 0;
    top = y + height / 16 + 10;
    if (top + height > ht) {
      top = y + height / 16 + 10 - height - height / 8 - 20;
      if (top < 0) top = std::max(0, ht - height);
    }
  }
  return Rect{left, top, left + width, top + height};
}

bool picture_tip_show(LevelWindow* l, uint32_t id, int32_t x, int32_t y) {
  item_tip_text(l->scene, id, 0, l->tip_text, sizeof l->tip_text);
  ObjectSlot* slot = l->scene ? object_slot_find(l->scene, id) : nullptr;
  if (!l->tip_text[0] || !slot || object_head(slot)->tag != 'P') return false;
  AttributeRecord* head = object_head(slot);
  auto* header = static_cast<uint8_t*>(attribute_find(head->next, 'H', 0, nullptr));
  l->tip_item = int32_t(id);
  l->tip_aspect = header && attribute_header(header)->size >= 6 ? (uint32_t(header[4]) << 8) | header[5] : 0;
  WindowRecord* w = &l->window;
  const uint32_t h = help_code(w);
  const Rect extent = caption_extent(l);
  const Rect rect = picture_tip_rect(w->target.width, w->target.height, x, y, extent.x2 - extent.x1,
                                     extent.y2 - extent.y1, theme_frame(h), theme_frame_scaled(h),
                                     l->tip_aspect);
  w->flags &= ~WINDOW_OVERLAY_SELF;
  w->overlay_data = l->tip_text;
  w->overlay_text[0] = 0;
  w->overlay_painter = picture_tip_draw;
  window_overlay_set(w, &rect);
  tip_shown_set(1);
  return true;
}

int picture_tip_draw(WindowRecord* w) {
  LevelWindow* l = level_of_tip(w);
  AttributeRecord* item = picture_of(l);
  if (!item) {
    l->tip_item = 0;
    return 0;
  }
  if (!(w->flags & WINDOW_OVERLAY)) return 0;
  tip_paint_text(w);
  const uint32_t h = help_code(w);
  const int32_t f = theme_frame(h), s = theme_frame_scaled(h);
  const Rect extent = caption_extent(l);
  const Rect& r = w->overlay_rect;
  const int32_t top = r.y1 + s + (extent.y2 - extent.y1);
  const int32_t inner = r.x2 - r.x1 - 2 * f, height = r.y2 - s - top;
  int32_t width = inner;
  if (l->tip_aspect > 0 && l->tip_aspect < 65536)
    width = std::clamp(int32_t(int64_t(height) * l->tip_aspect / (65536 - l->tip_aspect)), 2, inner);
  if (height < 1) return 0;
  const PreviewFill fill{l, item};
  picture_display_fill(w, r.x1 + f + (inner - width) / 2, top, width, height, preview_fill, &fill);
  return 0;
}
