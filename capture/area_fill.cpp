// The area fill of the picture window.
#include "capture/area_fill.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "capture/canvas_buffers.h"
#include "capture/canvas_load.h"
#include "capture/sublayer_commit.h"
#include "capture/sublayers.h"
#include "image/run_coded_image.h"
#include "paint/byte_mask.h"
#include "paint/healer.h"
#include "paint/pen_modes.h"
#include "raster/bytemask_ops.h"
#include "raster/flat_band_launch.h"
#include "scene/attribute_chain.h"
#include "scene/picture_swap.h"

namespace {

constexpr uint32_t kClear = 0x0000FFFF;
// A mask byte changes its meaning during a pass. While the boundary is collected, nonzero means a
// line; after the inversion in fill_pass, 0x40 is open ground and 0 is a line.
constexpr uint8_t kFillable = 0x40;
constexpr uint8_t kExcluded = 2;
constexpr uint8_t kColourBoundary = 128;
constexpr uint8_t kClosureLine = 6;  // a pixel of a leak-closure line
constexpr uint32_t kRectWithoutPixels = 0x80000000u;

AreaFillHooks& hooks() { return *area_fill_hooks(); }

AttributeRecord* chunk_of(const SublayerEntry* row) {
  return row ? static_cast<AttributeRecord*>(const_cast<void*>(row->stored_data)) : nullptr;
}

// The coverage of a pixel: its alpha, or the strength of a palette reference.
uint32_t coverage_of(uint32_t p) {
  if (p >> 24) return p >> 24;
  return p == kClear ? 0 : p >> 16 & 0xFF;
}

// Grows the bytes equal to 0x40 by one pixel to their four neighbours.
void edge_pass(uint8_t* mask, uint8_t* scratch, int32_t w, int32_t h) {
  const int64_t n = int64_t(w) * h;
  // The neighbours are read from a copy, since growing in place would carry one byte along the
  // whole scan direction in a single pass.
  std::memcpy(scratch, mask, size_t(n));
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      const int64_t i = int64_t(y) * w + x;
      if (scratch[i] == kFillable) continue;
      if ((x > 0 && scratch[i - 1] == kFillable) || (x + 1 < w && scratch[i + 1] == kFillable) ||
          (y > 0 && scratch[i - w] == kFillable) || (y + 1 < h && scratch[i + w] == kFillable))
        mask[i] = kFillable;
    }
}

// One byte rule over the whole mask, in flat bands on the band pool for a large picture.
template <class Rule>
void mask_map(uint8_t* mask, int64_t n, Rule rule) {
  flat_bands_run(pixel_words_threads(n >> 2), n, [&](int64_t first, int64_t end) {
    for (int64_t i = first; i < end; ++i) mask[i] = rule(mask[i]);
  }, int64_t(1) << 14);
}

struct FillRun {
  PictureWindowState* s;
  int32_t w, h;
  int64_t n;
  uint8_t* mask;
  uint32_t* work;
  uint32_t fill_colour;
  int32_t patching, underflow, tolerance;
  bool colour_bounded = false;
  // Allocated and freed by picture_fill; null when there was nothing to keep or no memory, and
  // current_decode then decodes the chunk again.
  uint32_t* saved = nullptr;  // the current sublayer kept by a drag's first pass
};

// The current sublayer, raw, into the work picture.
void current_decode(FillRun& f, const SublayerEntry* row, bool second_pass) {
  AttributeRecord* chunk = row && row_is_sublayer(row) ? chunk_of(row) : nullptr;
  if (second_pass && f.saved) {
    std::memcpy(f.work, f.saved, size_t(f.n) * 4);
  } else if (chunk) {
    canvas_chunk_decode(f.s, chunk, nullptr, f.work, f.w, f.h);
    expand_runs(f.work, f.w, f.h);
  } else {
    fill_words(f.work, kClear, f.n);
  }
}

// One pass; true when a region was found and committed.
bool fill_pass(FillRun& f, bool click, bool second_pass, int32_t sx, int32_t sy, const Rect& drag) {
  PictureWindowState* s = f.s;
  const int32_t w = f.w, h = f.h;
  const int64_t seed = int64_t(sy) * w + sx;
  SublayerEntry* row = sublayer_row_at(s, s->sublayer_index);
  if (row && s->sublayer_index > 0 && row_is_sublayer(row) && !(row->kind & kSublayerOn)) return false;
  // A drag keeps this slot's colour as its seed colour; a click replaces it below with the pixel
  // under the seed.
  uint32_t seed_colour = s->colour_slots[4];
  uint8_t* mask = f.mask;
  bool reused = false;
  // A kept mask serves a click only if the seed lies on its open ground, and a drag only if the
  // bounded flag is off.
  if (s->flags & kPictureFlagFillMaskValid) {
    if ((click && !(mask[seed] & kFillable)) || (!click && (s->flags & kPictureFlagFillBounded)))
      s->flags &= ~kPictureFlagFillMaskValid;
  }
  const uint8_t values[3] = {uint8_t(f.patching), uint8_t(f.underflow), uint8_t(f.tolerance)};
  if ((s->flags & kPictureFlagFillMaskValid) && std::memcmp(values, s->fill_mask_values, 3) == 0) {
    const uint8_t keep = (s->flags & kPictureFlagFillOwnColours) ? 0x46 : kFillable;
    mask_map(mask, f.n, [keep](uint8_t b) { return uint8_t(b & keep); });
    current_decode(f, row, second_pass);
    if (click) seed_colour = f.work[seed];
    reused = true;
  }
  if (!reused) {
    // An open leak closure has drawn its lines into the mask: they bound the fill like lines on
    // the sublayers below.
    if (s->flags & kPictureFlagFillOwnColours) {
      mask_map(mask, f.n, [](uint8_t b) { return b == kClosureLine ? kClosureLine : uint8_t(0); });
    } else {
      mask_map(mask, f.n, [](uint8_t) { return uint8_t(0); });
    }
    s->flags &= ~kPictureFlagFillBounded;
    std::memcpy(s->fill_mask_values, values, 3);
    // The visible sublayers below the selected one bound the fill.
    bool below = false;
    int32_t index = 0;
    for (SublayerEntry* e = s->sublayers; e; e = e->next, ++index) {
      if (index == s->sublayer_index) {
        below = true;
        continue;
      }
      if (!below || !row_is_sublayer(e) || !(e->kind & kSublayerOn) || !chunk_of(e)) continue;
      canvas_chunk_decode(s, chunk_of(e), nullptr, f.work, w, h);
      // A click samples each lower sublayer under the seed and remembers a colour only when half
      // its coverage exceeds the tolerance. With tolerance 20 an opaque pixel (255 >> 1 = 127) is
      // remembered, while coverage 40 gives 20 and falls back to kClear, so that coverage bounds
      // the fill. A drag's first pass uses what earlier clicks remembered.
      uint32_t& remembered = s->seed_colours[row_layer(e)];
      if (click) {
        const uint32_t l = runs_pixel_at(f.work, sx, sy, w);
        remembered = uint32_t(f.tolerance) < (coverage_of(l) >> 1) ? l : kClear;
      }
      if (remembered == kClear) {
        runs_coverage_mask(f.work, mask, uint32_t(f.tolerance), w, h);
      } else {
        runs_colour_mask(f.work, mask, remembered, uint32_t(f.tolerance), kColourBoundary, w, h);
        f.colour_bounded = true;
      }
      s->flags |= kPictureFlagFillBounded;
    }
    // Has to follow the loop, which used the work picture as scratch for the lower sublayers.
    current_decode(f, row, second_pass);
  }
  // The previous fill's provisional step is taken back before the new one is committed. Dropping
  // the flag at once keeps a drag's second pass from undoing a further step.
  if (s->flags & kPictureFlagProvisionalEdit) {
    if (picture_undo_step(s, 1) & kUndoRectCleared) s->flags |= kRectWithoutPixels;
    s->flags &= ~kPictureFlagProvisionalEdit;
  }
  if (click) {
    seed_colour = f.work[seed];
    // Filling a pixel with the colour it already has would change nothing, unless a pattern or
    // lines from other sublayers shape the result.
    if (seed_colour == f.fill_colour && !s->fill_pattern_on && !(s->flags & kPictureFlagFillBounded)) return false;
  }
  if (!reused) {
    // On clear ground the selected sublayer's own lines join the boundary by coverage, so that gap
    // closing and underflow act on them too.
    if ((f.patching || f.underflow) && seed_colour == kClear) {
      runs_coverage_mask(f.work, mask, uint32_t(f.tolerance), w, h);
      s->flags |= kPictureFlagFillBounded;
    }
    if ((s->flags & kPictureFlagFillBounded) && (f.patching > 0 || f.underflow > 1)) {
      int32_t passes = f.underflow - 1;
      // Patching lowers the soften threshold and adds growth passes. Patching 40 with underflow 2
      // gives 255 - 30 = 225 and 2 + 2 = 4 passes; each side of a gap grows by 4 pixels, so a
      // straight gap of up to 8 closes.
      if (f.patching > 0) {
        bytemask_soften(mask, uint32_t(255 - (3 * f.patching >> 2)), w, h);
        passes = std::max(1, f.underflow + (f.patching >> 4));
      }
      // For the growth 0x40 temporarily stands for the lines, so edge_pass thickens the boundary
      // and not the open ground. Without scratch memory the lines stay as they are.
      mask_map(mask, f.n, [](uint8_t b) { return b ? kFillable : uint8_t(0); });
      if (click) mask[seed] = 0;
      if (passes > 0) {
        auto* scratch = static_cast<uint8_t*>(std::malloc(size_t(f.n)));
        if (scratch) {
          for (int32_t k = 0; k < passes; ++k) edge_pass(mask, scratch, w, h);
          std::free(scratch);
        }
      }
      // Only 0 and 0x40 are left here, so the exclusive-or swaps lines and open ground.
      mask_map(mask, f.n, [](uint8_t b) { return uint8_t(b ^ kFillable); });
    } else {
      if (click) mask[seed] = 0;
      mask_map(mask, f.n, [](uint8_t b) { return b ? uint8_t(0) : kFillable; });
    }
  }
  // The exclusions come after the inversion; a mark of 2 laid earlier would be read as a line and
  // thickened with the rest.
  if (!(s->flags & kPictureFlagFillOwnColours)) runs_colour_mask(f.work, mask, seed_colour, uint32_t(f.tolerance), kExcluded, w, h);
  if ((s->flags & kPictureFlagSelectionActive) && s->selection_mask)
    bytemask_fill_where_zero(s->selection_mask, mask, kExcluded, f.n);

  RegionWalk walk{};
  walk.mask = mask;
  walk.width = w;
  walk.height = h;
  uint32_t* heal = nullptr;
  if (!s->fill_healer) {
    if (click) {
      // The seed is forced open, since growth or an exclusion may have covered it and the walk
      // starts there.
      mask[seed] = kFillable;
      bytemask_region_walk(&walk, mask + seed, sx, sy);
    } else {
      // A drag fills the fillable pixels inside the dragged box, and none outside it.
      bytemask_rect_region(&walk, mask, drag);
    }
  } else {
    heal = pixel_map_hold(&s->heal_map, f.n);
    if (!heal) return false;
    // The healers write into a copy, so their source stays unchanged while they read from it.
    std::memcpy(heal, f.work, size_t(f.n) * 4);
    walk.source_picture = f.work;
    walk.target_picture = heal;
    if (click) {
      // A box more than 5 pixels wide and high that found nothing is not widened into a walk from
      // its centre; only the seed pixel is then committed, with its own colour.
      const bool skip = second_pass && drag.x2 - drag.x1 > 5 && drag.y2 - drag.y1 > 5;
      if (!skip) {
        mask[seed] = kFillable;
        bytemask_region_walk(&walk, mask + seed, sx, sy);
      }
      if (walk.count == 0) {
        mask[seed] = 0xC0;
        heal[seed] = f.work[seed];
        walk.bounds = {sx, sy, sx + 1, sy + 1};
        walk.count = 1;
      } else {
        if (f.underflow) bytemask_spread(mask, uint32_t(f.underflow), w, h);
        if (s->healer_method == 1)
          healer_dominant(&walk, mask, kMaskMark);
        else if (s->healer_method == 2)
          healer_gradient(&walk, mask, kMaskMark);
        else
          healer_spread(&walk, mask, kMaskMark);
      }
    } else {
      healer_rect(&walk, mask, drag, s->healer_method, f.underflow);
    }
  }
  s->flags &= ~(kPictureFlagListSyncPending | kPictureFlagFillOwnColours);
  if (hooks().poll_start) hooks().poll_start(s);
  if (walk.count <= 0) return false;

  s->flags |= kPictureFlagPendingEdit | kPictureFlagProvisionalEdit;
  Rect bounds = walk.bounds;
  bytemask_mark_rect(mask, w, h, &bounds, f.underflow != 0);
  s->pending_rect = bounds;
  s->fill_repeat_segment = s->fill_segment;
  s->fill_size_width = w;
  s->fill_size_height = h;
  if (hooks().repeat_enable) hooks().repeat_enable(s);
  // picture_compose takes its pen mode, colour and copy source from the window state, so the
  // fill's values are lent to it and the user's own are put back right after.
  const int32_t pen_mode = s->pen_mode;
  const uint32_t fill_colour = s->fill_colour;
  const uint8_t copy_on = s->fill_copy_on;
  uint32_t* copy_source = s->fill_copy_source;
  s->pen_mode = s->pending_pen_mode;
  s->fill_colour = f.fill_colour;
  if (heal) {
    s->fill_copy_on = 1;
    s->fill_copy_source = heal;
  }
  picture_compose(s, &s->pending_rect, kCommitInPlace);
  s->pen_mode = pen_mode;
  s->fill_colour = fill_colour;
  s->fill_copy_on = copy_on;
  s->fill_copy_source = copy_source;
  s->flags |= kPictureFlagProvisionalEdit | kPictureFlagFillMaskValid;
  return true;
}

}  // namespace

AreaFillHooks* area_fill_hooks() {
  static AreaFillHooks h{};
  return &h;
}

uint32_t fill_colour_of(const PictureWindowState* s) {
  // The mask limits the choice to slots 0 to 3, so slot 4, the seed colour of a drag, is never
  // picked here.
  return s->pen_colour ? s->pen_colour : s->colour_slots[s->colour_slot_index & 3];
}

// Prepares the buffers, sorts the segment into click or drag and runs one pass, or two when a drag
// finds nothing. A fill that finds no region still returns STATUS_OK.
Status picture_fill(PictureWindowState* s) {
  const int32_t w = s->canvas_width, h = s->canvas_height;
  if (w <= 0 || h <= 0) return STATUS_OK;
  const int64_t n = int64_t(w) * h;
  s->pending_pen_mode = s->fill_recolour ? kPenRecolourFill : kPenFill;
  uint32_t* work = pixel_map_hold(&s->work_map, n);
  if (!work) return STATUS_NO_MEMORY;
  bool fresh = false;
  // The gradient healer gets a second mask-sized area behind the mask.
  const int64_t bytes = s->fill_healer && s->healer_method == 2 ? 2 * n : n;
  if (!byte_mask_hold(&s->coverage_mask, &s->coverage_capacity, bytes, &fresh)) return STATUS_NO_MEMORY;
  // A new buffer no longer holds the bytes that these flags describe.
  if (fresh) s->flags &= ~(kPictureFlagFillMaskValid | kPictureFlagFillOwnColours);
  const Rect g = s->fill_segment;
  // A box of at most 2 pixels in either direction counts as a click, so a 2 by 40 stroke does too.
  // The seed is the middle of the segment, clamped because the pointer may have left the canvas.
  const bool click = g.x2 <= g.x1 + 2 || g.y2 <= g.y1 + 2;
  const int32_t sx = std::clamp((g.x1 + g.x2) >> 1, 0, w - 1), sy = std::clamp((g.y1 + g.y2) >> 1, 0, h - 1);
  FillRun f{s, w, h, n, s->coverage_mask, work, 0, s->fill_patching, s->fill_underflow, s->fill_tolerance};
  if (s->fill_healer) f.patching = f.underflow = 0;
  f.fill_colour = fill_colour_of(s);
  const Rect drag{std::max(g.x1, 0), std::max(g.y1, 0), std::min(g.x2, w), std::min(g.y2, h)};
  bool found = fill_pass(f, click, false, sx, sy, drag);
  if (!found && !click) {
    const SublayerEntry* row = sublayer_row_at(s, s->sublayer_index);
    if (row && row_is_sublayer(row) && chunk_of(row)) {
      f.saved = static_cast<uint32_t*>(std::malloc(size_t(n) * 4));
      if (f.saved) {
        canvas_chunk_decode(s, chunk_of(row), nullptr, f.saved, w, h);
        expand_runs(f.saved, w, h);
      }
    }
    found = fill_pass(f, true, true, sx, sy, drag);
  }
  // Lines found by coverage alone do not stop the next drag from reusing the mask; a remembered
  // colour does.
  if (!f.colour_bounded) s->flags &= ~kPictureFlagFillBounded;
  std::free(f.saved);
  if (hooks().press_tracking_stop) hooks().press_tracking_stop(s);
  return STATUS_OK;
}
