// The frame-number ruler kind: creation, label layout, drawing, drags and wheel scrolling, the
// marked range.
#include "windows/xsheet/table/frame_ruler.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "display/draw_target.h"
#include "display/theme_fonts.h"
#include "foundation/charmap.h"
#include "foundation/key_map.h"
#include "foundation/number_text.h"
#include "gui/backing_store.h"
#include "gui/gadget_draw_frame.h"
#include "gui/gadget_services.h"
#include "gui/message_codes.h"
#include "gui/rect_ops.h"
#include "gui/styled_frame.h"
#include "gui/theme.h"
#include "gui/widget_support.h"
#include "gui/window_paint.h"
#include "windows/xsheet/table/xsheet_table.h"

namespace {

// Draws a strip of numbered slots, one frame each and spacing pixels long, scrolled by first_frame
// and first_offset. Drags, keys and the wheel work out a new position in the handler, which writes
// it to the shared RulerValue, notifies the owner and then lets follow_value take it over and
// scroll or repaint. Painting goes through frame_ruler_update, which fits the labels of a block of
// eight frames before it paints a slot of that block. The inner box comes from
// frame_ruler_relayout, so a ruler has to be activated or laid out before its positions mean
// anything.
constexpr uint32_t kActionScrollLeft = 0x1001, kActionScrollUp = 0x1002,
                   kActionScrollRight = 0x1003, kActionScrollDown = 0x1004;

RulerValue* value_of(FrameRuler* r) { return static_cast<RulerValue*>(r->gadget.value); }

bool along_x(const FrameRuler* r) { return (r->ruler_flags & kRulerAlongX) != 0; }

Rect inner_of(const FrameRuler* r) {
  const Rect& b = r->gadget.box.rect;
  return {b.x1 + r->gadget.hit_x0, b.y1 + r->gadget.hit_y0, b.x1 + r->gadget.hit_x1,
          b.y1 + r->gadget.hit_y1};
}

// The window coordinate along the axis where a frame's slot begins.
int64_t slot_start(const FrameRuler* r, uint32_t frame) {
  // Widening to 64 bits lets frames before the first one come out negative instead of wrapping.
  // With edge 100, spacing 20, first_frame 10 and first_offset 5, frame 12 begins at 100 + 40 - 5
  // = 135.
  const Rect in = inner_of(r);
  const int32_t edge = along_x(r) ? in.x1 : in.y1;
  return edge + (int64_t(frame) - r->first_frame) * r->spacing - r->first_offset;
}

// Fits label k (1 to 7) against its neighbours at distance gap; false when it does not fit.
bool fits(const FrameRuler* r, int k, int lower, int upper, int32_t gap) {
  // Entries 2 to 5 of a label box are its sides measured from the label's centre, so far minus
  // near is the distance two centres need. Two labels reaching from -10 to 11 need 21 pixels: too
  // many for a gap of 16, but fitting one of 36.
  const int near = along_x(r) ? 2 : 3, far = along_x(r) ? 4 : 5;
  const int32_t* me = r->label_box[k];
  const int32_t* lo = r->label_box[lower];
  const int32_t* hi = r->label_box[upper];
  return lo[far] - me[near] <= gap && me[far] - hi[near] <= gap;
}

// The table whose cursor row the ruler marks (the partner while that one is active), or none
// when no cursor is shown.
const XsheetTable* marked_table(const FrameRuler* r) {
  const XsheetTable* t = r->table;
  if (!t) return nullptr;
  if (t->partner && (t->partner->flags & kTableActive)) t = t->partner;
  return (t->flags & kTableCursorShown) ? t : nullptr;
}

// The window rectangle of a frame's slot, across the whole inner box.
Rect slot_rect(const FrameRuler* r, uint32_t frame) {
  const Rect in = inner_of(r);
  const int32_t s = int32_t(slot_start(r, frame));
  return along_x(r) ? Rect{s, in.y1, s + r->spacing, in.y2} : Rect{in.x1, s, in.x2, s + r->spacing};
}

void slot_paint(FrameRuler* r, const GadgetDrawFrame* f, uint32_t frame) {
  const Rect in = inner_of(r);
  const Rect slot = slot_rect(r, frame);
  Rect clipped = slot;
  // The slot is cut to the area being painted and then to the inner box, so that a partly scrolled
  // slot at either end does not run over the ruler's frame.
  if (rect_intersect(&f->area, &clipped) != STATUS_OK || rect_empty(clipped)) return;
  Rect inside = in;
  if (rect_intersect(&inside, &clipped) != STATUS_OK || rect_empty(clipped)) return;
  const uint32_t dialog = widget_look(&r->gadget) & THEME_LOOK_DIALOG;
  const bool marked = frame >= r->mark_first && frame <= r->mark_last;
  // Marked slots take the gadget's own look and the others a second colour; the table's cursor row
  // overrides both.
  uint32_t colour = marked ? widget_look(&r->gadget) : (0x20 | dialog);
  if (const XsheetTable* owner = marked_table(r); owner && owner->cursor_row == frame)
    colour = r->table->code_list | THEME_PLANE_SELECT;
  widget_fill(f, clipped, colour);
  // The subtraction is unsigned, so a frame before the block wraps to a huge k and is turned away
  // by the same test as one beyond it. Bit k of the mask decides whether the slot gets a label;
  // its background is already filled by then.
  const uint32_t k = frame - r->block_start;
  if (k > 8 || !(r->label_mask & (1u << k))) return;
  // A label_text callback is given this buffer without its size, so it may write at most 15
  // characters and the terminator.
  char text[16];
  if (r->label_text) r->label_text(r, frame, text);
  else uint_to_text(uint32_t(int64_t(frame) + r->number_offset), text);
  char encoded[64];
  if (charmap_encode(text, encoded, sizeof encoded, nullptr) != STATUS_OK) std::strcpy(encoded, text);
  Rect e = {0, 0, 0, 0};
  draw_set_font(r->text_code);
  if (text_extent(encoded, uint32_t(std::strlen(encoded)), &e) != STATUS_OK) return;
  // The text is centred by its extent, and the extent's own origin is taken off as well. In a slot
  // from 100 to 120, an extent from 1 to 11 is drawn at 110 - 5 - 1 = 104 and so covers 105 to
  // 115.
  const int32_t cx = (slot.x1 + slot.x2) / 2, cy = (slot.y1 + slot.y2) / 2;
  draw_set_colour(theme_role(r->text_code, 2));
  draw_text(encoded, uint32_t(std::strlen(encoded)), cx - (e.x2 - e.x1) / 2 - e.x1 - f->ox,
            cy - (e.y2 - e.y1) / 2 - e.y1 - f->oy);
}

// Takes the value record's first frame and offset. A move of at most half the frames in view
// moves the ruler's contents in the window and repaints only the band it uncovered; a longer
// one repaints the inner box.
void follow_value(FrameRuler* r) {
  RulerValue* v = value_of(r);
  if (!v || (v->first_frame == r->first_frame && v->offset == r->first_offset)) return;
  const int64_t L = r->spacing;
  // The scroll position in pixels, taken before the fields are overwritten. At spacing 20, going
  // from frame 10 offset 5 to frame 11 offset 0 is 205 to 220, so the contents shift by -15.
  const int64_t before = int64_t(r->first_frame) * L + r->first_offset;
  const uint32_t old_frame = r->first_frame;
  r->first_frame = v->first_frame;
  r->first_offset = v->offset;
  const int64_t moved = int64_t(r->first_frame) * L + r->first_offset - before;
  const Rect in = inner_of(r);
  WindowRecord* w = r->gadget.window;
  const int64_t length = along_x(r) ? in.x2 - in.x1 : in.y2 - in.y1;
  const int64_t frames = std::llabs(int64_t(r->first_frame) - int64_t(old_frame));
  const bool shown = w && (w->flags & WINDOW_OPEN) && (r->gadget.flags & GADGET_ACTIVE) &&
                     !(r->gadget.flags & GADGET_TOO_SMALL) && L > 0 && length > 0;
  // With 400 pixels in view at spacing 20, a move of 10 frames still scrolls and one of 11
  // repaints. The new position is already stored, so a ruler that is not shown now paints
  // correctly later.
  if (!shown || frames * 2 > length / L || std::llabs(moved) >= length) {
    frame_ruler_update(r, &in);
    return;
  }
  gadget_overlay_remove(&r->gadget);
  const int32_t d = int32_t(-moved);
  DrawStackEntry entry;
  draw_push(&entry, &w->target);
  draw_scroll_area(w, &in, along_x(r) ? d : 0, along_x(r) ? 0 : d);
  draw_pop();
  // The table's cursor row may have moved with the rows: its slot is marked again.
  if (const XsheetTable* owner = marked_table(r)) {
    Rect slot = slot_rect(r, owner->cursor_row);
    if (rect_intersect(&in, &slot) == STATUS_OK && !rect_empty(slot)) frame_ruler_update(r, &slot);
  }
}

// The record is filled before the notice so that the owner reads the new position from it. The
// ruler's own fields are left alone here, because follow_value compares them with the record to
// find how far to scroll; if the owner adjusts the record during the notice, the adjusted position
// is the one shown.
void value_message(FrameRuler* r, MessageRecord* m, uint32_t frame, int32_t offset) {
  RulerValue* v = value_of(r);
  if (!v) return;
  v->first_frame = frame;
  v->offset = offset;
  change_notice(m, &r->gadget);
  follow_value(r);
}

}  // namespace

// Initialises a ruler in the caller's memory and returns the same pointer. The value and the
// window may be null; without a window the text extent counts as zero. The inner box is not set
// here but by frame_ruler_relayout.
FrameRuler* frame_ruler_create(FrameRuler* r, RulerValue* value, WindowRecord* window) {
  const uint32_t style = window ? window->style : 0;
  const uint32_t dialog = style & THEME_LOOK_DIALOG;
  gadget_init(&r->gadget);
  r->gadget.value = value;
  r->gadget.window = window;
  r->gadget.owner = r;
  r->gadget.handler = frame_ruler_handler;
  r->gadget.flags = 0x182;
  r->gadget.word = style;
  r->gadget.box.colour = style;
  r->gadget.box.theme_code = 0x440 | dialog;
  r->text_code = 0x440 | dialog;
  r->label_text = nullptr;
  r->table = nullptr;
  r->first_frame = 0;
  r->number_offset = 0;
  r->lead = 0;
  r->first_offset = 0;
  r->drag_last = 0;
  r->mark_first = 0;
  // Together with mark_first 0 this marks every frame until frame_ruler_mark narrows the range.
  r->mark_last = 0xFFFFFFFFu;
  r->label_mask = 0;
  r->block_start = 0;
  std::memset(r->label_box, 0, sizeof r->label_box);
  r->frame = theme_frame(r->gadget.box.theme_code);
  r->frame_scaled = theme_frame_scaled(r->gadget.box.theme_code);
  r->ruler_flags = kRulerAlongX;
  Rect e = {0, 0, 0, 0};
  if (window) {
    DrawStackEntry entry;
    draw_push(&entry, &window->target);
    draw_set_font(r->text_code);
    if (text_extent("  ", 2, &e) != STATUS_OK) e = {0, 0, 0, 0};
    draw_pop();
  }
  // A starting value from the width of two blanks: 8 pixels of text and a frame of 2 give 8 + 4 +
  // 2 = 14. A ruler attached to a table has it replaced by the table's row height.
  r->spacing = (e.x2 - e.x1) + 2 * r->frame + 2;
  r->gadget.box.min_width = (e.x2 - e.x1) + 4 * r->frame + 8;
  r->gadget.box.min_height = (e.y2 - e.y1) + 4 * r->frame_scaled + 8;
  return r;
}

// Only the active flag goes; updates and relayouts then return without painting, while the value,
// table and window pointers stay as they are.
void frame_ruler_detach(FrameRuler* r) { r->gadget.flags &= ~GADGET_ACTIVE; }

void frame_ruler_release(FrameRuler* r) { gadget_forget(&r->gadget); }

// Fills box with the text's origin (0 and 1) and its sides relative to its centre (2 to 5). A
// width of 21 gives -10 and 11, so odd widths lose no pixel. An empty label, or one that cannot be
// measured, leaves all zeros and takes no room in the fitting.
void frame_ruler_measure_label(FrameRuler* r, int32_t* box, uint32_t frame) {
  char text[16];
  if (r->label_text) r->label_text(r, frame, text);
  else uint_to_text(uint32_t(int64_t(frame) + r->number_offset), text);
  char* encoded = static_cast<char*>(scratch_buffer());
  if (!encoded || charmap_encode(text, encoded, 8192, nullptr) != STATUS_OK) encoded = text;
  std::memset(box, 0, 6 * sizeof(int32_t));
  if (!*encoded) return;
  Rect e = {0, 0, 0, 0};
  DrawStackEntry entry;
  // Without a window the text is measured on whatever target is current.
  const bool pushed = r->gadget.window != nullptr;
  if (pushed) draw_push(&entry, &r->gadget.window->target);
  draw_set_font(r->text_code);
  const Status s = text_extent(encoded, uint32_t(std::strlen(encoded)), &e);
  if (pushed) draw_pop();
  if (s != STATUS_OK) return;
  const int32_t w = e.x2 - e.x1 + 1, h = e.y2 - e.y1 + 1;
  box[0] = e.x1;
  box[1] = e.y1;
  box[2] = -(w >> 1);
  box[3] = -(h >> 1);
  box[4] = w - (w >> 1);
  box[5] = h - (h >> 1);
}

// Measures the labels of frames n to n + 8 and picks the densest even pattern that fits: every
// 8th, 4th, 2nd or single frame. A step is taken for the whole block or not at all. With labels 21
// wide and spacing 10, the 4th frame has 36 pixels and fits, the 2nd and 6th have 16 and do not,
// so the mask stays 0x111.
void frame_ruler_fit_labels(FrameRuler* r, uint32_t n) {
  // Going forward by one block, the old ninth label is the new first one. It is copied before the
  // loop below overwrites it.
  const bool carry = (r->ruler_flags & kRulerBoxesValid) && r->block_start + 8 == n;
  if (carry) std::memcpy(r->label_box[0], r->label_box[8], sizeof r->label_box[0]);
  else frame_ruler_measure_label(r, r->label_box[0], n);
  for (uint32_t k = 1; k <= 8; ++k) frame_ruler_measure_label(r, r->label_box[k], n + k);
  r->block_start = n;
  r->ruler_flags |= kRulerBoxesValid;
  // The first label of the block and of the next are set without a test; the finer steps are
  // fitted between them.
  r->label_mask = 0x101;
  const int32_t L = r->spacing;
  if (!fits(r, 4, 0, 8, 4 * L - 4)) return;
  r->label_mask |= 0x10;
  if (!fits(r, 6, 4, 8, 2 * L - 4) || !fits(r, 2, 0, 4, 2 * L - 4)) return;
  r->label_mask |= 0x44;
  if (!fits(r, 7, 6, 8, L - 4) || !fits(r, 5, 4, 6, L - 4) || !fits(r, 3, 2, 4, L - 4) ||
      !fits(r, 1, 0, 2, L - 4))
    return;
  r->label_mask |= 0xAA;
}

// The ruler's frame, with the edge strips its flags ask for on boxed looks.
void ruler_frame_draw(const GadgetDrawFrame* f, void* data) {
  auto* r = static_cast<FrameRuler*>(data);
  const uint32_t look = widget_look(&r->gadget);
  const Rect in = inner_of(r);
  // The strips run from the gadget's edge to the inner box, so the one on the starting side also
  // covers the lead. They are filled before the frame is drawn.
  if ((theme_style(look) & STYLE_BASE_MASK) == 7) {
    const Rect& b = r->gadget.box.rect;
    if (r->ruler_flags & kRulerEdgeLeft) widget_fill(f, {b.x1, b.y1, in.x1, b.y2}, r->gadget.box.colour);
    if (r->ruler_flags & kRulerEdgeTop) widget_fill(f, {b.x1, b.y1, b.x2, in.y1}, r->gadget.box.colour);
    if (r->ruler_flags & kRulerEdgeRight) widget_fill(f, {in.x2, b.y1, b.x2, b.y2}, r->gadget.box.colour);
    if (r->ruler_flags & kRulerEdgeBottom) widget_fill(f, {b.x1, in.y2, b.x2, b.y2}, r->gadget.box.colour);
  }
  Rect out = widget_shift(f, r->gadget.box.rect);
  Rect inner = widget_shift(f, in);
  frame_draw_styled(&out, &inner, look, theme_style(look), look);
}

// The frame is drawn strip by strip, each frame slot through an off-screen buffer of its own,
// clipped to the slot, and copied into place.
void frame_ruler_update(FrameRuler* r, const Rect* rect) {
  if (!(r->gadget.flags & GADGET_ACTIVE) || !r->gadget.window) return;
  // The frame gives the clipped area (and paints a ruler without room); the ruler itself is
  // drawn strip by strip and slot by slot.
  GadgetDrawFrame f;
  if (!gadget_draw_begin_direct(&r->gadget, &r->gadget.box.rect, rect, &f)) return;
  gadget_draw_end(&f);
  const Rect in = inner_of(r);
  gadget_ring_draw(&r->gadget, in, &f.area, ruler_frame_draw, r);
  if (r->spacing > 0) {
    Rect area = in;
    if (rect_intersect(&f.area, &area) == STATUS_OK && !rect_empty(area)) {
      const int32_t edge = along_x(r) ? in.x1 : in.y1;
      // Pixels are counted from the start of the first frame's slot, and the end is exclusive.
      // With first_frame 10, spacing 20, first_offset 5 and an area 50 pixels long from the edge,
      // they run from 5 to 55, which gives frames 10 to 10 + 54 / 20 = 12.
      const int32_t from = (along_x(r) ? area.x1 : area.y1) - edge + r->first_offset;
      const int32_t to = (along_x(r) ? area.x2 : area.y2) - edge + r->first_offset;
      const uint32_t f0 = r->first_frame + uint32_t(std::max(0, from) / r->spacing);
      const uint32_t f1 = r->first_frame + uint32_t(std::max(0, to - 1) / r->spacing);
      for (uint32_t frame = f0; frame <= f1; ++frame) {
        // Blocks begin at multiples of eight whatever the scroll position, so the labels stay on
        // the same frames while the ruler scrolls.
        const uint32_t block = frame & ~7u;
        if (!(r->ruler_flags & kRulerBoxesValid) || block != r->block_start) frame_ruler_fit_labels(r, block);
        const Rect slot = slot_rect(r, frame);
        GadgetDrawFrame sf;
        if (gadget_draw_begin(&r->gadget, &slot, &area, &sf)) {
          slot_paint(r, &sf, frame);
          gadget_draw_end(&sf);
        }
        // When f1 is the highest frame number the loop condition cannot fail, and the counter
        // would wrap to 0.
        if (frame == 0xFFFFFFFFu) break;
      }
    }
  }
}

Status frame_ruler_relayout(FrameRuler* r) {
  if (!(r->gadget.flags & GADGET_ACTIVE)) return STATUS_OK;
  const int32_t w = r->gadget.box.rect.x2 - r->gadget.box.rect.x1;
  const int32_t h = r->gadget.box.rect.y2 - r->gadget.box.rect.y1;
  // The lead pushes the first slot past the table's header, along the ruler's axis only.
  r->gadget.hit_x0 = r->frame + (along_x(r) ? r->lead : 0);
  r->gadget.hit_y0 = r->frame_scaled + (along_x(r) ? 0 : r->lead);
  r->gadget.hit_x1 = w - r->frame;
  r->gadget.hit_y1 = h - r->frame_scaled;
  if (r->gadget.hit_x1 <= r->gadget.hit_x0 || r->gadget.hit_y1 <= r->gadget.hit_y0)
    r->gadget.flags |= GADGET_TOO_SMALL;
  else r->gadget.flags &= ~GADGET_TOO_SMALL;
  // The position is copied directly rather than through follow_value, since the whole ruler is
  // repainted below.
  if (RulerValue* v = value_of(r)) {
    r->first_frame = v->first_frame;
    r->first_offset = v->offset;
  }
  // The label mask was fitted to the spacing before this layout, which the caller may just have
  // changed; clearing the flag makes the next painted slot fit it again.
  r->ruler_flags &= ~kRulerBoxesValid;
  frame_ruler_update(r, nullptr);
  return STATUS_OK;
}

// Repaints only the slots between the old and new position of each end that moved: going from
// 10..20 to 10..25 touches frames 20 to 25. Both ends are stored first because slot_paint reads
// them. A last frame before the first is raised to it, so the range always holds at least one
// frame.
void frame_ruler_mark(FrameRuler* r, uint32_t first, uint32_t last) {
  if (last < first) last = first;
  const uint32_t old_first = r->mark_first, old_last = r->mark_last;
  r->mark_first = first;
  r->mark_last = last;
  auto repaint = [r](uint32_t a, uint32_t b) {
    if (a > b) std::swap(a, b);
    const Rect in = inner_of(r);
    // The end of the default range lies far beyond 32 bits in pixels, so it is cut to the inner
    // box before it is narrowed.
    const int64_t s = slot_start(r, a), e = slot_start(r, b) + int64_t(r->spacing);
    Rect band = in;
    if (along_x(r)) {
      band.x1 = int32_t(std::max<int64_t>(in.x1, s));
      band.x2 = int32_t(std::min<int64_t>(in.x2, e));
    } else {
      band.y1 = int32_t(std::max<int64_t>(in.y1, s));
      band.y2 = int32_t(std::min<int64_t>(in.y2, e));
    }
    if (!rect_empty(band)) frame_ruler_update(r, &band);
  };
  if (first != old_first) repaint(std::min(first, old_first), std::max(first, old_first));
  if (last != old_last) repaint(std::min(last, old_last), std::max(last, old_last));
}

int frame_ruler_handler(MessageRecord* m, GadgetRecord* g) {
  // The cast relies on the gadget being the first member of FrameRuler.
  auto* r = reinterpret_cast<FrameRuler*>(g);
  switch (m->code) {
    case MSG_DRAW: {
      Rect clip;
      std::memcpy(&clip, m->payload, sizeof clip);
      frame_ruler_update(r, &clip);
      break;
    }
    case MSG_GRAB:
      r->drag_last = along_x(r) ? m->x : m->y;
      break;
    case MSG_MOTION: {
      if (!(g->flags & GADGET_GRAB) || (r->ruler_flags & kRulerNoRoom) || r->spacing <= 0) break;
      const int32_t at = along_x(r) ? m->x : m->y;
      const int32_t d = at - r->drag_last;
      // Stored before the limits below are tested, so movement past frame 0 is not saved up and
      // dragging back takes effect at once.
      r->drag_last = at;
      const int32_t L = r->spacing;
      uint32_t frame = r->first_frame;
      int32_t offset = r->first_offset;
      if (d < 0) {
        // A drag towards the start brings in later frames. At spacing 20, frame 10 offset 5, d =
        // -18 gives o = 23, hence frame 11 offset 3.
        const int32_t o = offset - d;
        frame += uint32_t(o / L);
        offset = o % L;
      } else if (d > 0) {
        if (frame == 0 && offset == 0) break;
        // The division may leave a negative offset, which borrows one more frame. From frame 10
        // offset 5, d = 50 gives k = 2 and o = -5, corrected to k = 3 and o = 15: frame 7 offset
        // 15. Going back further than frame 0 stops at frame 0 offset 0.
        int32_t k = d / L;
        int32_t o = offset - d + k * L;
        if (o < 0) {
          k += 1;
          o += L;
        }
        if (uint32_t(k) > frame) {
          frame = 0;
          o = 0;
        } else {
          frame -= uint32_t(k);
        }
        offset = o;
      } else {
        break;
      }
      value_message(r, m, frame, offset);
      break;
    }
    case MSG_KEY: {
      KeyPayload* k = key_payload(m);
      KeyInput input{k->key_code, k->character, k->count, m->flags};
      const uint32_t action = keymap_lookup(input, 0x1000);
      const bool wheel = k->key_code == kKeyWheel;
      // The wheel's count gives only the number of frames; the direction comes from the looked-up
      // action. Other keys move one frame.
      const uint32_t steps = wheel ? uint32_t(k->count < 0 ? -int32_t(k->count) : k->count) : 1;
      const bool towards_start = action == kActionScrollLeft || action == kActionScrollUp;
      const bool towards_end = action == kActionScrollRight || action == kActionScrollDown;
      if (!towards_start && !towards_end) break;
      uint32_t frame = r->first_frame;
      // Keys and the wheel run in opposite directions.
      const bool back = wheel ? towards_start : towards_end;
      if (back) frame = steps > frame ? 0 : frame - steps;
      else frame += steps;
      // At frame 0, or with a wheel count of 0, nothing has moved and the owner hears nothing.
      // Otherwise the pixel offset is kept, so the step is a whole number of slots.
      if (frame == r->first_frame) break;
      value_message(r, m, frame, r->first_offset);
      break;
    }
    case MSG_ACTIVATE:
      frame_ruler_relayout(r);
      break;
    case MSG_VALUE:
      follow_value(r);
      break;
    default:
      break;
  }
  return 0;
}
