// Selection masks of the picture window: combining, inverting, floating, building and undo.
#include "capture/selection_masks.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "capture/canvas_buffers.h"
#include "capture/canvas_load.h"
#include "capture/picture_undo.h"
#include "capture/sublayers.h"
#include "paint/picture_mask.h"
#include "raster/square_table.h"
#include "scene/attribute_chain.h"
#include "scene/bitmask_storing.h"
#include "scene/scene_record.h"
#include "scene/undo_journal.h"

namespace {

// Keeps the picture window's byte masks, one byte per canvas pixel: the selection, the floating
// selection (piece_mask), its saved copy (piece_mask2) and the coverage mask. New shapes are
// prepared in the coverage mask, then merged by selection_operation or placed by
// floating_selection_place, which swap buffers instead of copying them back. Each mask travels
// with its capacity, and the two must change together. Undo steps are stored before the old
// content is lost, often as the XOR of old and new. Afterwards the bounds are taken anew, and a
// mask found empty is freed.
int64_t canvas_bytes(const PictureWindowState* s) {
  return s->canvas_width > 0 && s->canvas_height > 0 ? int64_t(s->canvas_width) * s->canvas_height : 0;
}

bool active(const PictureWindowState* s) { return (s->flags & kPictureFlagSelectionActive) != 0; }

void buttons_update(PictureWindowState* s) {
  // Hooks are optional, so each is tested before it is called.
  if (!s->selection_controls || !selection_hooks()->buttons_update) return;
  selection_hooks()->buttons_update(s, active(s) || s->piece_mask ? 1 : 0);
}

void mask_free(uint8_t** mask, int64_t* capacity) {
  std::free(*mask);
  *mask = nullptr;
  *capacity = 0;
}

// The bounds of the nonzero bytes; false when there are none.
bool nonzero_bounds(const uint8_t* mask, int32_t w, int32_t h, Rect* r) {
  // The right and bottom edges are exclusive: a single set byte at (3, 5) gives {3, 5, 4, 6}. With
  // no set byte, r is left unwritten.
  int32_t left = w, right = -1, top = -1, bottom = -1;
  for (int32_t y = 0; y < h; ++y) {
    const uint8_t* row = mask + int64_t(y) * w;
    int32_t first = -1, last = -1;
    for (int32_t x = 0; x < w; ++x)
      if (row[x]) {
        if (first < 0) first = x;
        last = x;
      }
    if (first < 0) continue;
    if (top < 0) top = y;
    bottom = y;
    left = std::min(left, first);
    right = std::max(right, last);
  }
  if (top < 0) return false;
  *r = {left, top, right + 1, bottom + 1};
  return true;
}

void activate(PictureWindowState* s) {
  // An already active selection keeps its phase and timer.
  if (active(s)) return;
  s->flags |= kPictureFlagSelectionActive;
  s->selection_phase = 0;
  if (!(s->flags2 & kPictureFlags2NoSelectionTimer)) {
    if (selection_hooks()->timer_restart) selection_hooks()->timer_restart(s);
    s->flags |= kPictureFlagSelectionTimer;
  }
}

// Bounds the selection; an empty one is freed and the selection is gone.
void bound_selection(PictureWindowState* s) {
  // The rectangle is written only when something is selected, so after an empty result it still
  // holds old values and must not be used without a mask.
  if (!s->selection_mask || !nonzero_bounds(s->selection_mask, s->canvas_width, s->canvas_height, &s->selection_rect)) {
    mask_free(&s->selection_mask, &s->selection_capacity);
    s->flags &= ~kPictureFlagSelectionActive;
  }
}

// The selection mask at the canvas size, made anew (recorded as created, cleared) when missing
// or too small; false when it cannot be had (the selection is then gone).
bool selection_ensure(PictureWindowState* s, bool* created) {
  const int64_t n = canvas_bytes(s);
  *created = false;
  // Existing contents are kept here, and created stays false, which tells callers that they must
  // record their own step.
  if (s->selection_mask && s->selection_capacity >= n) return true;
  if (!byte_mask_hold(&s->selection_mask, &s->selection_capacity, n)) {
    s->flags &= ~kPictureFlagSelectionActive;
    buttons_update(s);
    return false;
  }
  // The created step carries no data, as there was no earlier mask to keep.
  selection_undo_store(s, nullptr, kUndoSelectionCreated);
  std::memset(s->selection_mask, 0, size_t(n));
  *created = true;
  return true;
}

// Merges the coverage mask into the selection. The result is built in the coverage buffer while
// the selection buffer receives the XOR needed for undo, so no third buffer is needed.
void combine(PictureWindowState* s, int32_t code) {
  bool created = false;
  if (!selection_ensure(s, &created)) return;
  uint8_t* c = s->coverage_mask;
  if (!c) return;
  // Without an active selection the old bytes do not count, and any code acts as a plain set.
  if (!active(s)) code = kSelectionSet;
  const int64_t n = canvas_bytes(s);
  uint8_t* sel = s->selection_mask;
  for (int64_t i = 0; i < n; ++i) {
    const uint8_t old = sel[i], fresh = c[i];
    uint8_t r = fresh;
    if (code == kSelectionAdd) r = std::max(old, fresh);
    // Subtracting 100 from 200 gives min(155, 200) = 155.
    if (code == kSelectionSubtract) r = std::min<uint8_t>(uint8_t(255 - fresh), old);
    if (code == kSelectionIntersect) r = std::min(old, fresh);
    c[i] = r;
    // The XOR of old and new recovers either from the other: 200 ^ 155 = 83, and 83 ^ 155 = 200
    // again.
    sel[i] = old ^ r;
  }
  // A mask just created has its own step already, so a second one is not recorded.
  if (!created) selection_undo_store(s, sel, kUndoSelectionChanged);
  std::swap(s->selection_mask, s->coverage_mask);
  // The capacities follow their buffers through the swap. The coverage mask must hold at least n
  // bytes, which the loop above already relied on.
  const int64_t coverage = std::max(s->coverage_capacity, n);
  s->coverage_capacity = s->selection_capacity;
  s->selection_capacity = coverage;
}

void invert(PictureWindowState* s) {
  const int64_t n = canvas_bytes(s);
  bool created = false;
  // Tested before selection_ensure, which would make a missing mask present.
  const bool present = s->selection_mask && s->selection_capacity >= n;
  if (!selection_ensure(s, &created)) return;
  // Inverting twice restores the mask, so this step needs no data. A mask made just now has its
  // created step instead and goes from all 0 to all 255.
  if (present) selection_undo_store(s, nullptr, kUndoSelectionInverted);
  for (int64_t i = 0; i < n; ++i) s->selection_mask[i] = uint8_t(255 - s->selection_mask[i]);
}

void settle(PictureWindowState* s) {
  // The order matters: bound_selection clears the active flag for an empty mask, so activating
  // after it would leave an active selection without a mask. The buttons come last to show the
  // final state.
  activate(s);
  bound_selection(s);
  buttons_update(s);
}

void to_floating(PictureWindowState* s) {
  const int64_t n = canvas_bytes(s);
  if (!active(s)) {
    // With nothing selected, the operation drops the floating selection, after recording it.
    if (s->piece_mask) {
      selection_undo_store(s, s->piece_mask, kUndoFloatingChanged);
      mask_free(&s->piece_mask, &s->floating_capacity);
    }
    return;
  }
  if (!s->selection_mask || s->selection_capacity < n) return;
  // An existing floating mask is stored as data because it is about to be lost. Otherwise a step
  // without data is enough, as the selection itself moves over unchanged.
  if (s->piece_mask && s->floating_capacity >= n) {
    selection_undo_store(s, s->piece_mask, kUndoFloatingReplaced);
    mask_free(&s->piece_mask, &s->floating_capacity);
  } else {
    mask_free(&s->piece_mask, &s->floating_capacity);
    selection_undo_store(s, nullptr, kUndoFloatingFromSelection);
  }
  // The buffer changes owner rather than being copied. The selection pointer is cleared below so
  // that the two masks never share, and later free, the same memory.
  s->piece_mask = s->selection_mask;
  s->floating_capacity = s->selection_capacity;
  s->piece_rect = s->selection_rect;
  s->selection_mask = nullptr;
  s->selection_capacity = 0;
  s->flags &= ~kPictureFlagSelectionActive;
}

void bound_floating(PictureWindowState* s) {
  if (s->piece_mask && !nonzero_bounds(s->piece_mask, s->canvas_width, s->canvas_height, &s->piece_rect))
    mask_free(&s->piece_mask, &s->floating_capacity);
}

// The selection step key: the x-sheet's undo key (taken from the scene when it has none) plus 128.
uint32_t selection_key(PictureWindowState* s) {
  auto* xsheet = static_cast<XsheetRecord*>(s->xsheet);
  auto* scene = static_cast<SceneRecord*>(s->scene);
  // The key must be assigned before picture_selection_key is asked, which would otherwise answer
  // the shared key 1.
  if (xsheet && !xsheet->undo_key && scene) xsheet->undo_key = undo_key_next(scene);
  return picture_selection_key(s);
}

}  // namespace

SelectionHooks* selection_hooks() {
  // The static object starts zeroed, so hooks are null until someone fills them.
  static SelectionHooks hooks{};
  return &hooks;
}

uint8_t* selection_undo_record(PictureWindowState* s, int32_t width, int32_t height, uint32_t kind, uint32_t length,
                               uint32_t* swap) {
  // The selected row itself is used here, unlike picture_step_value, which looks back for the
  // nearest row with data.
  const SublayerEntry* row = sublayer_row_at(s, s->sublayer_index);
  const uint32_t values[5] = {row ? sublayer_position_code(s, row) : 0, 0, 0, uint32_t(width), uint32_t(height)};
  return picture_step_record(s, selection_key(s), values, kind, length, swap);
}

void selection_undo_store(PictureWindowState* s, const uint8_t* mask, uint32_t kind) {
  const int64_t n = canvas_bytes(s);
  uint32_t swap = 0;
  if (!mask) {
    selection_undo_record(s, s->canvas_width, s->canvas_height, kind, 0, &swap);
    s->flags &= ~kPictureFlagProvisionalEdit;
    return;
  }
  // The first call has no output and only measures. A negative answer means the mask is stored
  // raw, at n bytes; otherwise the second call writes the coded form into an area of the measured
  // length.
  const int64_t coded = byte_run_encode(mask, n, nullptr);
  const int64_t length = coded < 0 ? n : coded;
  uint8_t* data =
      length <= 0xFFFFFFFF ? selection_undo_record(s, s->canvas_width, s->canvas_height, kind, uint32_t(length), &swap)
                           : nullptr;
  if (data) {
    if (coded < 0)
      std::memcpy(data, mask, size_t(n));
    else
      byte_run_encode(mask, n, data);
    picture_step_finish(data, swap);
  }
  // The provisional edit flag is cleared on every path, recorded or not. A caller that needs it
  // must save it first, as floating_selection_place does.
  s->flags &= ~kPictureFlagProvisionalEdit;
}

void selection_operation(PictureWindowState* s, int32_t code) {
  if (canvas_bytes(s) == 0) return;
  switch (code) {
    case kSelectionSet:
    case kSelectionAdd:
    case kSelectionSubtract:
    case kSelectionIntersect:
      combine(s, code);
      // The mask can be missing if no memory was had; settling then would start the selection
      // timer for nothing.
      if (s->selection_mask) settle(s);
      return;
    case kSelectionInvert:
      invert(s);
      if (s->selection_mask) settle(s);
      return;
    case kSelectionTake:
      // Adopts whatever mask is already in place: it becomes active, or is freed if empty.
      settle(s);
      return;
    case kSelectionClear:
      if (s->selection_mask) {
        // An inactive mask is freed without a step.
        if (active(s)) selection_undo_store(s, s->selection_mask, kUndoSelectionChanged);
        mask_free(&s->selection_mask, &s->selection_capacity);
      }
      s->flags &= ~kPictureFlagSelectionActive;
      buttons_update(s);
      return;
    case kSelectionToFloating:
      to_floating(s);
      buttons_update(s);
      return;
    case kSelectionDropFloating:
      if (s->piece_mask) {
        selection_undo_store(s, s->piece_mask, kUndoFloatingChanged);
        mask_free(&s->piece_mask, &s->floating_capacity);
      }
      buttons_update(s);
      return;
    case kSelectionBoundFloating:
      bound_floating(s);
      return;
    default:
      return;
  }
}

// Works in two phases. Without commit, the floating selection is drawn at its offset into the
// coverage mask and the pending rectangle is updated. With commit, that coverage mask becomes the
// floating selection, so the call without commit has to come first.
void floating_selection_place(PictureWindowState* s, int32_t commit) {
  const int32_t w = s->canvas_width, h = s->canvas_height;
  const int64_t n = canvas_bytes(s);
  const bool mode16 = s->pattern_tool_mode == 16;
  const int32_t dx = s->piece_x + (mode16 ? s->picture_offset_x : 0);
  const int32_t dy = s->piece_y + (mode16 ? s->picture_offset_y : 0);
  if (commit) {
    if (!s->piece_mask || !s->coverage_mask || s->floating_capacity < n) return;
    s->piece_x = dx;
    s->piece_y = dy;
    // The old mask is turned into its difference from the new one in place; after the swap this
    // buffer is only scratch space.
    for (int64_t i = 0; i < n; ++i) s->piece_mask[i] ^= s->coverage_mask[i];
    if (s->current_item_id) {
      // Storing the step clears the provisional edit flag, so for a window with a current item it
      // is put back afterwards.
      const uint32_t provisional = s->flags & kPictureFlagProvisionalEdit;
      selection_undo_store(s, s->piece_mask, kUndoFloatingMoved);
      s->flags |= provisional;
    } else {
      selection_undo_store(s, s->piece_mask, kUndoFloatingChanged);
    }
    std::swap(s->piece_mask, s->coverage_mask);
    const int64_t coverage = std::max(s->coverage_capacity, n);
    s->coverage_capacity = s->floating_capacity;
    s->floating_capacity = coverage;
    bound_floating(s);
    canvas_ensure(s);
    return;
  }
  if (!s->piece_mask || n == 0) return;
  const uint8_t* source = s->piece_mask;
  Rect bounds = s->piece_rect;
  // During a provisional edit the saved copy is the source, so repeated moves start from the
  // original shape rather than from the last placement.
  if (s->flags & kPictureFlagProvisionalEdit) {
    if (!s->piece_mask2) return;
    source = s->piece_mask2;
    bounds = s->piece_rect2;
  }
  if (s->pattern_tool_mode != 16 && s->pattern_tool_mode != 17) return;
  if (!byte_mask_hold(&s->coverage_mask, &s->coverage_capacity, n)) return;
  uint8_t* c = s->coverage_mask;
  std::memset(c, 0, size_t(n));
  const uint8_t* sel = active(s) ? s->selection_mask : nullptr;
  const uint8_t* sq = square_table();
  if (const uint32_t* map = s->deformation_map) {
    Rect area = sel ? s->selection_rect : Rect{0, 0, w, h};
    area = {std::max(area.x1, 0), std::max(area.y1, 0), std::min(area.x2, w), std::min(area.y2, h)};
    for (int32_t y = area.y1; y < area.y2; ++y)
      for (int32_t x = area.x1; x < area.x2; ++x) {
        const int64_t i = int64_t(y) * w + x;
        // Each map word holds the source x in its low half and y in its high half, both biased by
        // 0x4000. Word 0x4005400A with dx 3 and dy 0 reads source pixel (7, 5).
        const int64_t sx = int64_t(map[i] & 0xFFFF) - 0x4000 - dx, sy = int64_t(map[i] >> 16) - 0x4000 - dy;
        // Sources outside the canvas leave the byte at 0.
        if (sx < 0 || sy < 0 || sx >= w || sy >= h) continue;
        const uint8_t v = source[sy * w + sx];
        if (!v) continue;
        if (!sel)
          c[i] = v;
        else if (sel[i])
          c[i] = uint8_t(square_product(sq, v, sel[i]));
      }
  } else {
    // Clipping the target also keeps the reads inside the mask: a source spanning x 5 to 15 moved
    // by -8 fills x 0 to 6 and reads from x 8 on.
    const int32_t x1 = std::max(bounds.x1 + dx, 0), x2 = std::min(bounds.x2 + dx, w);
    const int32_t y1 = std::max(bounds.y1 + dy, 0), y2 = std::min(bounds.y2 + dy, h);
    for (int32_t y = y1; y < y2; ++y)
      for (int32_t x = x1; x < x2; ++x) {
        const int64_t i = int64_t(y) * w + x;
        const uint8_t v = source[int64_t(y - dy) * w + (x - dx)];
        if (!sel)
          c[i] = v;
        else if (v && sel[i])
          c[i] = uint8_t(square_product(sq, v, sel[i]));
      }
  }
  Rect placed;
  // If nothing was placed, one pixel at the pending rectangle's corner stands in, so the union
  // below stays well formed.
  if (!nonzero_bounds(c, w, h, &placed))
    placed = {s->pending_rect.x1, s->pending_rect.y1, s->pending_rect.x1 + 1, s->pending_rect.y1 + 1};
  // The pending rectangle covers both the source's bounds and the placed area.
  s->pending_rect = {std::min(placed.x1, bounds.x1), std::min(placed.y1, bounds.y1), std::max(placed.x2, bounds.x2),
                     std::max(placed.y2, bounds.y2)};
}

bool floating_selection_save(PictureWindowState* s) {
  const int64_t n = canvas_bytes(s);
  // Having nothing to save counts as success; false means only that memory was lacking.
  if (!s->piece_mask || n == 0 || s->floating_capacity < n) return true;
  if (!byte_mask_hold(&s->piece_mask2, &s->floating_saved_capacity, n)) return false;
  std::memcpy(s->piece_mask2, s->piece_mask, size_t(n));
  s->piece_rect2 = s->piece_rect;
  return true;
}

// Places the floating selection and reports whether that changed anything. The result is compared
// with the current floating mask, so a move that ends where it began answers 0 and records no
// step.
uint32_t floating_selection_step(PictureWindowState* s, int32_t commit) {
  const int64_t n = canvas_bytes(s);
  const uint8_t* source = (s->flags & kPictureFlagProvisionalEdit) ? s->piece_mask2 : s->piece_mask;
  if (!s->piece_mask || !source || n == 0 || s->floating_capacity < n) return 0;
  if (s->pattern_tool_mode != 16 && s->pattern_tool_mode != 17) return 0;
  floating_selection_place(s, 0);
  // The coverage mask holds the placed selection now, no fill region to reuse.
  s->flags &= ~kPictureFlagFillMaskValid;
  if (!s->coverage_mask || s->coverage_capacity < n || std::memcmp(s->coverage_mask, s->piece_mask, size_t(n)) == 0)
    return 0;
  // The commit takes over the coverage mask just filled, so nothing may write to that mask in
  // between.
  if (commit) floating_selection_place(s, 1);
  return kFloatingStepChanged;
}

// Builds the fill region in the coverage mask, either from the colours of stored sublayers or,
// with the interlace option, from alternate rows. Sublayers are decoded into the work map, which
// therefore loses its earlier picture.
Status fill_mask_prepare(PictureWindowState* s, uint32_t options, const SelectSettings& settings) {
  const int32_t w = s->canvas_width, h = s->canvas_height;
  const int64_t n = canvas_bytes(s);
  if (n == 0) return STATUS_OK;
  bool fresh = false;
  uint32_t* work = pixel_map_hold(&s->work_map, n);
  if (!work || !byte_mask_hold(&s->coverage_mask, &s->coverage_capacity, n, &fresh)) return STATUS_NO_MEMORY;
  if (fresh) s->flags &= ~kPictureFlagFillMaskValid;
  uint8_t* mask = s->coverage_mask;
  std::memset(mask, 0, size_t(n));
  uint32_t colour = 0;
  if (options & kSelectByColour) {
    const int32_t source = settings.colour_source;
    // Sources 1 to 5 name slots 0 to 4 directly; any other value uses the window's current slot,
    // masked to 0 to 3.
    colour = source >= 1 && source <= 5 ? s->colour_slots[source - 1] : s->colour_slots[s->colour_slot_index & 3];
  }
  int32_t rx = 0, ry = 0;
  const int32_t u = settings.unfocus;
  // The radius is 1.75 times the setting, in integers: 4 gives 4 + 2 + 1 = 7.
  const int32_t r = u + (u >> 1) + (u >> 2);
  if (r) {
    // The clamp keeps both a and 65536 - a above 0, as each serves as a divisor.
    const int64_t a = std::clamp(s->picture_aspect, 1, 65535);
    const int64_t q = std::max<int64_t>(1, (int64_t(w) * (65536 - a)) / a);
    rx = r;
    // Scales the vertical radius to the aspect, rounding to nearest. With a = 32768, a 200 by 100
    // canvas and r = 7, q is 200 and ry = (700 + 100) / 200 = 4.
    ry = int32_t((int64_t(r) * h + q / 2) / q);
    // The vertical radius is capped at twice r, and the horizontal one is then derived from the
    // cap. On a 100 by 400 canvas with a = 32768 and r = 7, ry falls from 28 to 14 and rx becomes
    // 4.
    if (ry > 2 * r) {
      ry = 2 * r;
      const int64_t q2 = std::max<int64_t>(1, (a * h) / (65536 - a));
      rx = int32_t((int64_t(w) * 2 * r + q2 / 2) / q2);
    }
  }
  const int32_t stamp = settings.hard_edge ? 1 : 3;
  const int32_t match = int32_t(options >> kSelectMatchShift) & 3;
  Rect area{0, 0, w, h};
  // In combine modes 2 and 3 work is limited to the active selection's rectangle, cut to the
  // canvas.
  if (active(s) && s->selection_mask && (s->combine_mode == 2 || s->combine_mode == 3))
    area = {std::max(s->selection_rect.x1, 0), std::max(s->selection_rect.y1, 0), std::min(s->selection_rect.x2, w),
            std::min(s->selection_rect.y2, h)};
  // The mask was cleared above, so an empty area yields an empty region, not an error.
  if (area.x1 >= area.x2 || area.y1 >= area.y2) return STATUS_OK;
  if (!(options & kSelectInterlace)) {
    int32_t index = 0;
    for (SublayerEntry* e = s->sublayers; e; e = e->next, ++index) {
      // The index counts every row of the list, skipped ones included, so that it matches
      // sublayer_index.
      if ((options & kSelectSelectedOnly) && index != s->sublayer_index) continue;
      if (!row_is_sublayer(e) || !(e->kind & kSublayerOn) || !e->stored_data) continue;
      auto* chunk = static_cast<AttributeRecord*>(const_cast<void*>(e->stored_data));
      if (chunk->tag != 'F') continue;
      canvas_chunk_decode(s, chunk, nullptr, work, w, h);
      // The mask is not cleared between sublayers; they all go into the same one.
      picture_mask_build(work, mask, area, w, h, rx, ry, stamp, colour, match);
    }
    // Only the area counts: what the stamps put outside it goes.
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 0; x < w; ++x)
        if (y < area.y1 || y >= area.y2 || x < area.x1 || x >= area.x2) mask[int64_t(y) * w + x] = 0;
    // Only the area is inverted, so bytes outside it stay 0. If no sublayer qualified, the whole
    // area becomes selected.
    if (options & kSelectInvert)
      for (int32_t y = area.y1; y < area.y2; ++y)
        for (int32_t x = area.x1; x < area.x2; ++x) mask[int64_t(y) * w + x] = uint8_t(255 - mask[int64_t(y) * w + x]);
    return STATUS_OK;
  }
  // Rows are counted from the top of the canvas, not of the area: even rows are filled, or odd
  // ones when inverted.
  const int32_t parity = (options & kSelectInvert) ? 1 : 0;
  for (int32_t y = area.y1; y < area.y2; ++y)
    if ((y & 1) == parity) std::memset(mask + int64_t(y) * w + area.x1, 255, size_t(area.x2 - area.x1));
  return STATUS_OK;
}

namespace {

// The rectangle moved by the offsets and cut by the clip; false when nothing is left.
bool rect_place(const Rect* clip, Rect rect, int32_t dx, int32_t dy, Rect* out) {
  // The clip applies before the move, so it is given in unmoved coordinates: x 0 to 10 cut by 4 to
  // 20 and moved by 100 gives 104 to 110.
  if (clip) {
    rect = {std::max(rect.x1, clip->x1), std::max(rect.y1, clip->y1), std::min(rect.x2, clip->x2),
            std::min(rect.y2, clip->y2)};
    if (rect.x1 >= rect.x2 || rect.y1 >= rect.y2) return false;
  }
  *out = {rect.x1 + dx, rect.y1 + dy, rect.x2 + dx, rect.y2 + dy};
  // Without a clip this is the only test for an empty rectangle.
  return out->x1 < out->x2 && out->y1 < out->y2;
}

}  // namespace

// The moved rectangle is not checked against the mask's size, so the caller must make sure it
// fits.
void bytemask_rect_clear(uint8_t* mask, const Rect* clip, Rect rect, int32_t stride, int32_t dx, int32_t dy) {
  Rect r;
  if (!rect_place(clip, rect, dx, dy, &r)) return;
  for (int32_t y = r.y1; y < r.y2; ++y) std::memset(mask + int64_t(y) * stride + r.x1, 0, size_t(r.x2 - r.x1));
}

// Blends a rectangle toward a colour. Strength 255 or more replaces the pixels, and 0 or less does
// nothing.
void canvas_rect_blend(uint32_t* canvas, const Rect* clip, Rect rect, uint32_t colour, int32_t strength,
                       int32_t stride, int32_t dx, int32_t dy) {
  Rect r;
  if (strength <= 0 || !rect_place(clip, rect, dx, dy, &r)) return;
  const uint8_t* sq = square_table();
  const int32_t keep = 255 - std::min(strength, 255);
  for (int32_t y = r.y1; y < r.y2; ++y) {
    uint32_t* row = canvas + int64_t(y) * stride;
    for (int32_t x = r.x1; x < r.x2; ++x) {
      if (keep == 0) {
        row[x] = colour;
        continue;
      }
      const uint32_t old = row[x];
      // A colour with zero alpha fades the old pixel: its colour bytes stay and only its alpha is
      // reduced.
      if (colour >= 0x01000000) {
        uint32_t out = 0;
        for (int shift = 0; shift < 32; shift += 8) {
          const int32_t c = int32_t(colour >> shift & 0xFF), d = int32_t(old >> shift & 0xFF) - c;
          // The product is taken of the difference's magnitude and its sign put back after, so
          // bytes move toward the colour from either side.
          const int32_t moved = d >= 0 ? square_product(sq, keep, d) : -square_product(sq, keep, -d);
          out |= uint32_t(c + moved) << shift;
        }
        row[x] = out;
      } else {
        row[x] = (old & 0x00FFFFFF) | uint32_t(square_product(sq, keep, int32_t(old >> 24))) << 24;
      }
    }
  }
}
