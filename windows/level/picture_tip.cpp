// The picture tip: its placement beside the pointer and its painter with the preview.
#include "windows/level/picture_tip.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "compositor/compositor_context.h"
#include "compositor/display_views.h"
#include "display/draw_target.h"
#include "display/theme_fonts.h"
#include "foundation/byte_order.h"
#include "gui/gadget_measure.h"
#include "gui/input_task.h"
#include "gui/message_codes.h"
#include "gui/theme.h"
#include "gui/window_paint.h"
#include "image/run_coded_image.h"
#include "image/palette_chunk.h"
#include "player/picture_io.h"
#include "raster/flatten.h"
#include "raster/halving.h"
#include "raster/level_colour.h"
#include "scene/attribute_chain.h"
#include "scene/object_store.h"
#include "scene/picture_swap.h"
#include "windows/level/item_list_rows.h"
#include "windows/level/picture_tip_steps.h"
#include "windows/level/thumbnail_compose.h"

namespace {

constexpr uint32_t kOpaqueWhite = 0xFFFFFFFFu;
// Marks a picture without a ground rather than a paintable colour: preview_fill clears to zero for
// it, and flatten_over has to test for it before treating the word as a colour.
constexpr uint32_t kTransparent = kPictureIoNoBackground;
constexpr uint8_t kLevelColourTag = 'P', kLevelColourSubtag = 100;
constexpr int32_t kCheckerCell = 4;

uint32_t help_code(const WindowRecord* w) { return THEME_HELP | (w->style & THEME_LOOK_DIALOG); }

ItemListBinding* binding_of_tip(WindowRecord* w) { return static_cast<ItemListBinding*>(w->overlay_data); }

// The caption's extent in the help look.
Rect caption_extent(WindowRecord* w, const char* text) {
  // The help font is chosen inside a pushed draw entry, so every push needs its pop before
  // returning.
  DrawStackEntry entry{};
  draw_push(&entry, &w->target);
  draw_set_font(help_code(w));
  Rect extent{};
  text_extent(text, uint32_t(std::strlen(text)), &extent);
  draw_pop();
  return extent;
}

// The picture is looked up by id on each call instead of being kept as a pointer, so a deleted
// item yields null. An id of 0, a missing slot and an item whose first record is not 'P' give null
// too.
AttributeRecord* picture_of(ItemListBinding* b) {
  ObjectSlot* slot = b->scene && b->tip_item ? object_slot_find(b->scene, uint32_t(b->tip_item)) : nullptr;
  AttributeRecord* head = slot ? object_head(slot) : nullptr;
  return head && head->tag == 'P' ? head : nullptr;
}

// The colour is read from bytes 4 to 6, so a record shorter than 7 bytes counts as absent and the
// caller moves on to its next source.
const uint8_t* level_colour_bytes(void* data) {
  return data && attribute_header(data)->size >= 7 ? static_cast<const uint8_t*>(data) : nullptr;
}

// Travels to preview_fill as an untyped pointer. It lives on preview_show's stack, so it must not
// be kept beyond that call.
struct PreviewFill {
  ItemListBinding* binding;
  AttributeRecord* item;
  PreviewHalving halving;
  bool thumbnail;  // a row's thumbnail: composed from the sublayers when the binding asks for it
  bool stepped;    // a tip's preview: big layers are decoded in steps (a white box until then)
};

// The background an ordinary tip's picture is rendered on; the transparent word means the
// checkerboard.
uint32_t ordinary_background(const ItemListBinding* b) {
  // The order matters: the no-background flag beats a fixed colour, and a fixed colour beats the
  // level colour.
  if (b->flags & kBindingNoBackground) return kTransparent;
  if (b->flags & kBindingFixedColour) return b->fixed_colour;
  return item_list_level_colour(b->column, b->xsheet, b->scene);
}

// What a pane tip's picture of the first kind group is flattened over.
uint32_t pane_background(const ItemListBinding* b) {
  if (b->flags & kBindingPaneTip) return kTransparent;
  if (b->flags & kBindingFixedColour) return b->fixed_colour;
  return item_list_level_colour(b->tip_column, b->xsheet, b->scene);
}

// Works in place. A background of 0 leaves the pixels as they are, alpha included.
void flatten_over(uint32_t* pixels, int32_t width, int32_t height, uint32_t background,
                  int32_t cell = kCheckerCell) {
  if (background == kTransparent) flatten_on_checker(pixels, width, height, cell, cell);
  else if (background != 0) flatten_on_colour(pixels, background, int64_t(width) * height);
}

// A preview rendered at twice the size (work) halved into pixels, light-correctly or plainly;
// nothing when it was rendered at its own size (work is pixels).
void preview_halve(uint32_t* work, uint32_t* pixels, int32_t width, int32_t height, bool doubled, bool light) {
  if (!doubled) return;
  // Width and height are the final size. For 10 x 6 the work holds 20 x 12 = 240 words; halving
  // the rows leaves 120, and halving the columns leaves the 60 that are copied. Rows go first
  // because the second step already takes the final width.
  const int64_t rendered = int64_t(width) * height * 4;
  if (light) {
    row_halve_opaque_gamma(work, rendered / 2);
    rows_halve_gamma(work, width, height);
  } else {
    row_halve_opaque(work, rendered / 2);
    rows_halve_opaque(work, width, height);
  }
  std::memcpy(pixels, work, size_t(width) * height * sizeof(uint32_t));
}

// Renders the picture (at twice the size and halved light-correctly when doubled); a picture that
// cannot be rendered leaves a white box.
uint32_t preview_fill(uint32_t* pixels, int32_t width, int32_t height, const void* data) {
  const auto* f = static_cast<const PreviewFill*>(data);
  ItemListBinding* b = f->binding;
  const int64_t count = int64_t(width) * height;
  const bool doubled = f->halving != kPreviewSingle;
  const int32_t scale = doubled ? 2 : 1;
  const int64_t rendered = count * scale * scale;
  // The white box is painted before anything can fail, so running out of memory for the work
  // buffer still shows white.
  std::fill(pixels, pixels + count, kOpaqueWhite);
  // At single size the work buffer is the caller's own pixels, which is why each free below
  // depends on doubled.
  uint32_t* work = doubled ? static_cast<uint32_t*>(std::malloc(size_t(rendered) * sizeof(uint32_t))) : pixels;
  if (!work) return 0;
  // A pane tip is rendered without a ground whatever its flags say; pane_tip_finish picks the
  // ground afterwards from the column's kind.
  const bool pane = b->flags & kBindingTipColumn;
  ColumnEntry* column = pane ? b->tip_column : b->column;
  const uint32_t background = pane ? kTransparent : ordinary_background(b);
  if (f->thumbnail && (b->flags & kBindingSublayers)) {
    // A picture without a block to draw shows the ground; one that cannot be composed, white.
    switch (thumbnail_compose(b, f->item, work, scale * width, scale * height, background)) {
      case ThumbnailCompose::kComposed: break;
      case ThumbnailCompose::kEmpty: fill_words(work, background, rendered); break;
      case ThumbnailCompose::kFailed: fill_words(work, kOpaqueWhite, rendered); break;
    }
    // The checkerboard's cells are two pixels as shown.
    flatten_over(work, scale * width, scale * height, background, 2 * scale);
    preview_halve(work, pixels, width, height, doubled, true);
    if (doubled) std::free(work);
    return 0;
  }
  PictureIoContext context{};
  picture_io_context_init(&context, column, b->xsheet, b->scene);
  context.destination = work;
  context.width = scale * width;
  context.height = scale * height;
  context.pixel_count = rendered;
  // Every sublayer, or the level's visible ones.
  const uint32_t sublayers = column && level_sublayer_byte(column) ? level_sublayer_byte(column) : 0xFF;
  context.layer_options = sublayers << 3;
  // Pixels the picture doesn't cover must start as the ground, or as zero for the later
  // flattening. At single size this overwrites the white box.
  std::fill(work, work + rendered, background == kTransparent ? 0u : background);
  if (f->stepped) tip_steps_attach(&context);
  const Status converted = picture_to_pixmap(&context, nullptr, f->item, nullptr, background, kPictureIoNoMask, nullptr);
  // Asked only after the conversion, since that is when layers can be left out. The incomplete
  // render is then discarded for the white box.
  if (converted == STATUS_OK && f->stepped && tip_steps_left_out()) {
    std::fill(pixels, pixels + count, kOpaqueWhite);
  } else if (converted == STATUS_OK) {
    if (pane) {
      pane_tip_finish(work, scale * width, scale * height, column_kind_of(column),
                      column ? level_tint(column) : 0xFFFFFFu, pane_background(b));
    } else if (background == kTransparent) {
      // The cell doubles with the render: 4 pixels at twice the size become 2 after halving, the
      // same as at single size.
      flatten_over(work, scale * width, scale * height, kTransparent, 2 * scale);
    }
    preview_halve(work, pixels, width, height, doubled,
                  f->halving == kPreviewHalveLight || !column || (column->flags & kLevelColumnFlag10));
  } else if (!doubled) {
    // When doubled, pixels still hold the white from the start; at single size the render has
    // written over it and white must be restored.
    std::fill(pixels, pixels + count, kOpaqueWhite);
  }
  picture_io_context_free(&context);
  if (doubled) std::free(work);
  return 0;
}

void preview_show(ItemListBinding* b, WindowRecord* w, AttributeRecord* item, int32_t x, int32_t y,
                  int32_t width, int32_t height, PreviewHalving halving, bool thumbnail, bool stepped) {
  // Keeps empty boxes away from preview_fill, whose buffer size and pixel counts are products of
  // these two.
  if (width < 1 || height < 1) return;
  const PreviewFill fill{b, item, halving, thumbnail, stepped};
  picture_display_fill(w, x, y, width, height, preview_fill, &fill);
}

}  // namespace

// The nearest owner wins: column, then xsheet, then scene, and opaque white if none has a usable
// record. Bytes 0x12, 0x34, 0x56 give 0xFF123456; alpha is always full.
uint32_t item_list_level_colour(ColumnEntry* column, XsheetRecord* xsheet, SceneRecord* scene) {
  const uint8_t* c = column ? level_colour_bytes(level_attribute_find(column, kLevelColourTag, kLevelColourSubtag)) : nullptr;
  if (!c && xsheet) c = level_colour_bytes(xsheet_attribute_find(xsheet, kLevelColourTag, kLevelColourSubtag));
  if (!c && scene) c = level_colour_bytes(scene_attribute_find(scene, kLevelColourTag, kLevelColourSubtag));
  return c ? 0xFF000000u | uint32_t(c[4]) << 16 | uint32_t(c[5]) << 8 | c[6] : kOpaqueWhite;
}

// Turns the groundless render into the pane's look, in place. Only the first group uses the column
// colour and the background passed in; the other groups become white on black or black on white.
void pane_tip_finish(uint32_t* pixels, int32_t width, int32_t height, uint32_t kind,
                     uint32_t column_colour, uint32_t background) {
  const int64_t count = int64_t(width) * height;
  switch (kind) {
    case 4:
      raw_set_colour(pixels, kOpaqueBlack, count);
      [[fallthrough]];
    case 0: case 7: case 8: case 9: case 11: case 15: case 16:
    case 20: case 21: case 22: case 23: case 24:
      // The colour is passed inverted: 0xFF8000 becomes 0x007FFF, and the 0xFFFFFF used when there
      // is no column becomes 0.
      raw_channel_range(pixels, ~column_colour & 0xFFFFFF, 0, count);
      flatten_over(pixels, width, height, kind == 7 ? kOpaqueBlack : kind == 8 ? kOpaqueWhite : background);
      return;
    case 2: case 12: case 13:
      raw_set_colour(pixels, kOpaqueWhite, count);
      flatten_on_colour(pixels, kOpaqueBlack, count);
      return;
    default:
      raw_set_colour(pixels, kOpaqueBlack, count);
      flatten_on_colour(pixels, kOpaqueWhite, count);
  }
}

Rect picture_tip_rect(int32_t wt, int32_t ht, int32_t x, int32_t y, int32_t caption_w,
                      int32_t caption_h, int32_t frame, int32_t scaled_frame, uint32_t aspect) {
  // b is the picture's width and d its height, starting as a square of a quarter of the window
  // plus 10. With a scale of 1, a 1920 x 1080 window gives 490, cut to 280 by the height.
  int32_t b = wt / 4 + 10, d = gui_scale(b);
  if (ht / 4 + 10 < d) {
    d = ht / 4 + 10;
    b = gui_unscale(d);
  }
  if (b < caption_w) {
    b = caption_w;
    d = gui_scale(caption_w);
  }
  // Aspect is the width's share of width plus height, in 65536ths. 43690 (two thirds) cuts a
  // height of 280 to 140; 16384 (a quarter) cuts a width of 280 to 93. 0 means unknown and keeps
  // the square.
  if (aspect > 0x7FFF) d = int32_t(int64_t(d) * (65536 - aspect) / aspect);
  else if (aspect > 0) b = int32_t(int64_t(b) * aspect / (65536 - aspect));
  const int32_t width = std::max({b, caption_w, 2}) + 2 * frame;
  const int32_t height = caption_h + 2 * scaled_frame + std::max(d, 2);
  // A tip 320 wide starts 30 right of the pointer. If it would cross the right edge it moves to x
  // - 350, so its right side ends 30 left of the pointer.
  int32_t left = x + width / 16 + 10, top;
  if (left + width > wt) left = x + width / 16 + 10 - width - width / 8 - 20;
  if (left >= 0) {
    top = std::max(0, std::min(y - height / 2, ht - height));
  } else {
    // Neither side has room, so the tip goes to the left edge and below the pointer, then above
    // it, and as a last resort against the window's bottom.
    left = 0;
    top = y + height / 16 + 10;
    if (top + height > ht) {
      top = y + height / 16 + 10 - height - height / 8 - 20;
      if (top < 0) top = std::max(0, ht - height);
    }
  }
  return Rect{left, top, left + width, top + height};
}

bool picture_tip_show(ItemListBinding* b, WindowRecord* w, uint32_t id, int32_t x, int32_t y) {
  ObjectSlot* slot = b->scene ? object_slot_find(b->scene, id) : nullptr;
  // Refusals come before any write, so a false return leaves the binding and the window's overlay
  // unchanged.
  if (!b->tip_text[0] || !slot || object_head(slot)->tag != 'P') return false;
  AttributeRecord* head = object_head(slot);
  auto* header = static_cast<uint8_t*>(attribute_find(head->next, 'H', 0, nullptr));
  // An id already set is kept, and picture_tip_draw finds its picture through this field.
  if (b->tip_item == 0) b->tip_item = int32_t(id);
  tip_steps_follow(b, w);
  // The aspect is a big-endian word in bytes 4 and 5; a missing or shorter header gives 0.
  b->tip_aspect = header && attribute_header(header)->size >= 6 ? (uint32_t(header[4]) << 8) | header[5] : 0;
  const uint32_t h = help_code(w);
  const Rect extent = caption_extent(w, b->tip_text);
  const Rect rect = picture_tip_rect(w->target.width, w->target.height, x, y, extent.x2 - extent.x1,
                                     extent.y2 - extent.y1, theme_frame(h), theme_frame_scaled(h),
                                     b->tip_aspect);
  w->flags &= ~WINDOW_OVERLAY_SELF;
  w->overlay_data = b;  // the caption is the binding's first field
  w->overlay_text[0] = 0;
  // The binding and painter are in place before the overlay is set, because the painter reads its
  // binding from overlay_data.
  w->overlay_painter = picture_tip_draw;
  window_overlay_set(w, &rect);
  tip_shown_set(1);
  return true;
}

int picture_tip_draw(WindowRecord* w) {
  ItemListBinding* b = binding_of_tip(w);
  AttributeRecord* item = picture_of(b);
  if (!item) {
    // The item has gone, so the id is cleared and the next picture_tip_show can take a new one.
    b->tip_item = 0;
    return 0;
  }
  if (!(w->flags & WINDOW_OVERLAY)) return 0;
  tip_paint_text(w);
  const uint32_t h = help_code(w);
  const int32_t f = theme_frame(h), s = theme_frame_scaled(h);
  const Rect extent = caption_extent(w, b->tip_text);
  const Rect& r = w->overlay_rect;
  // Uses the same frame and caption measures as picture_tip_rect, so the picture gets exactly the
  // space reserved for it; the two must change together.
  const int32_t top = r.y1 + s + (extent.y2 - extent.y1);
  const int32_t inner = r.x2 - r.x1 - 2 * f, height = r.y2 - s - top;
  int32_t width = inner;
  // Inverts the share: a height of 140 at 43690 gives 279. A long caption can make the tip wider
  // than its picture, which is then centred. picture_tip_rect reserves at least 2 pixels inside
  // the frame, the lower bound used here.
  if (b->tip_aspect > 0 && b->tip_aspect < 65536)
    width = std::clamp(int32_t(int64_t(height) * b->tip_aspect / (65536 - b->tip_aspect)), 2, inner);
  if (height < 1) return 0;
  preview_show(b, w, item, r.x1 + f + (inner - width) / 2, top, width, height, kPreviewHalveByColumn, false, true);
  return 0;
}

// Not stepped, so big layers are decoded at once instead of leaving a white box for now.
void item_picture_show(ItemListBinding* b, WindowRecord* w, AttributeRecord* item, int32_t x,
                       int32_t y, int32_t width, int32_t height, PreviewHalving halving) {
  preview_show(b, w, item, x, y, width, height, halving, false, false);
}

// Composes from the sublayers only if the binding has kBindingSublayers; otherwise it renders just
// as item_picture_show does.
void item_thumbnail_show(ItemListBinding* b, WindowRecord* w, AttributeRecord* item, int32_t x,
                         int32_t y, int32_t width, int32_t height, PreviewHalving halving) {
  preview_show(b, w, item, x, y, width, height, halving, true, false);
}
