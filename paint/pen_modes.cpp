// The pen-mode compositor: prepares colour, mask, rectangle and tables from the picture window's
// state, chooses the row kernel for the mode, colour source and mixing kind, and runs it in
// bands of rows. The neighbourhood modes and the fills run on the calling thread.
#include "paint/pen_modes.h"

#include <omp.h>

#include <algorithm>
#include <cstdio>

#include "display/view_colour.h"
#include "foundation/band_loop.h"
#include "foundation/log.h"
#include "foundation/loop_threads.h"
#include "paint/floating_piece.h"
#include "paint/neighbour_modes.h"
#include "paint/paint_rules.h"
#include "paint/pen_row_kernels.h"

namespace {

using namespace paint_rules;

constexpr int32_t kBandMaxSerialColumns = 64;  // rectangles this narrow stay on one thread
constexpr int32_t kRowsPerWorkUnit = 64;

// The prepared call: the block and what the kernels read.
struct Prepared {
  PictureWindowState* state;
  PenRowJob job;
  int32_t mode;
  const uint32_t* gradient;  // the chosen gradient table, or null
  bool pattern_wanted, pattern_present, light;
};

// Runs the kernel over the block, in bands when it is wide and tall enough. Answers 1 when a
// palette reference was written, 0 when not, -1 when the band records could not be had.
int32_t run_kernel(PenRowKernel kernel, const PenRowJob& job, int32_t stride) {
  const int32_t threads = job.cols > kBandMaxSerialColumns ? loop_thread_count(job.rows / kRowsPerWorkUnit) : 0;
  if (threads < 2) return kernel(job) ? 1 : 0;
  BandRecord* records = band_records_get(threads);
  if (!records) return -1;
  for (int32_t t = 0; t < threads; ++t) records[t].first_row = 0;
  row_bands_run(threads, job.rows, [&](int32_t first, int32_t end) {
    PenRowJob band = job;
    band.canvas += int64_t(first) * stride;
    if (band.mask) band.mask += int64_t(first) * stride;
    if (band.other) band.other += int64_t(first) * stride;
    band.rows = end - first;
    if (band.pattern) band.pattern_y = (job.pattern_y + first) % job.pattern_height;
    if (kernel(band)) records[omp_get_thread_num()].first_row = 1;
  });
  int32_t wrote = 0;
  for (int32_t t = 0; t < threads; ++t) wrote |= records[t].first_row;
  return wrote;
}

// Runs a rule with the column the mode's table picks: pattern, else gradient, else the plain
// colour.
int32_t run_rule(const Prepared& p, PenRule rule, uint32_t colour, bool gradient_allowed = true) {
  PenRowJob job = p.job;
  job.colour = colour;
  PenSource source = PenSource::kPlain;
  bool light = p.light;
  if (p.pattern_wanted) {
    if (!p.pattern_present) return 0;
    source = PenSource::kPattern;
  } else if (p.gradient && gradient_allowed) {
    source = PenSource::kGradient;
    job.gradient = p.gradient;
    // A direct colour with some RGB tints the table.
    if (colour >= 0x1000000 && (colour & 0xFFFFFF) != 0) {
      if ((colour & 0xFFFFFF) != p.state->tint_key) gradient_tint_build(p.state, p.gradient, colour);
      job.gradient = p.state->tinted_gradient;
    }
  } else {
    // The light-correct plain kernels serve direct colours only.
    light = light && colour >= 0x1000000;
  }
  return run_kernel(pen_row_kernel(rule, source, light), job, p.state->canvas_width);
}

Status result_of(int32_t wrote) { return wrote > 0 ? STATUS_NONE : STATUS_OK; }

// The colour of the pen: the fill colour, the transparent word, or the pen colour or its slot.
uint32_t pen_colour_for(const PictureWindowState* s, int32_t mode) {
  if (mode == kPenFill || mode == kPenRecolourFill) return s->fill_colour;
  if (mode == kPenClearSelection) return kTransparent;
  if (s->pen_colour != 0) return s->pen_colour;
  const int32_t slot = s->colour_slot_index;
  return slot >= 0 && slot < 5 ? s->colour_slots[slot] : 0;
}

// GAMMA's upkeep: rebuilds the curves whose control value changed. Answers whether the
// channel curves act (a direct colour with some channel other than 128).
bool gamma_curves_update(PictureWindowState* s, uint32_t c) {
  const int32_t va = c >= 0x1000000 ? alpha_of(c) : strength_of(c);
  if (va != s->curve_keys[0]) {
    quad_curve_table(s->curve_tables[0], 0, va, 256);
    s->curve_keys[0] = uint8_t(va);
    // No opacity may fall to 0.
    for (int32_t i = 0; i < 256 && s->curve_tables[0][i] == 0; ++i) s->curve_tables[0][i] = 1;
  }
  const int32_t channel[3] = {int32_t((c >> 16) & 0xFF), int32_t((c >> 8) & 0xFF), int32_t(c & 0xFF)};
  const bool per_channel = c >= 0x1000000 && (channel[0] != 128 || channel[1] != 128 || channel[2] != 128);
  if (!per_channel) return false;
  for (int32_t t = 1; t <= 3; ++t)
    if (channel[t - 1] != s->curve_keys[t]) {
      quad_curve_table(s->curve_tables[t], 0, channel[t - 1], 256);
      s->curve_keys[t] = uint8_t(channel[t - 1]);
    }
  return true;
}

}  // namespace

void pen_curves_reset(PictureWindowState* state) {
  for (int32_t t = 0; t < 4; ++t) {
    for (int32_t i = 0; i < 256; ++i) state->curve_tables[t][i] = uint8_t(i);
    state->curve_keys[t] = 128;
  }
}

void gradient_tint_build(PictureWindowState* state, const uint32_t* table, uint32_t colour) {
  state->tint_key = colour & 0xFFFFFF;
  uint32_t* out = state->tinted_gradient;
  out[0] = kTransparent;
  for (int32_t i = 1; i < 256; ++i) {
    const uint32_t e = table[i];
    if ((e >> 24) == 0) {
      out[i] = e;
      continue;
    }
    uint32_t word = e & 0xFF000000u;
    for (int32_t shift = 0; shift <= 16; shift += 8) {
      const int32_t x = int32_t((e >> shift) & 0xFF) + int32_t((colour >> shift) & 0xFF) - 128;
      word |= uint32_t(std::clamp(x, 0, 255)) << shift;
    }
    out[i] = word;
  }
}

Status pen_mode_apply(PictureWindowState* state, uint32_t* canvas, const Rect* rect) {
  if (!state || !canvas || state->canvas_width <= 0 || state->canvas_height <= 0) return STATUS_OK;
  PictureWindowState& s = *state;
  int32_t mode = s.pen_mode;
  uint32_t c = pen_colour_for(&s, mode);

  // The mask, and the selection that limits it.
  const uint8_t* mask = s.coverage_mask;
  const uint8_t* limit = nullptr;
  if (mode == kPenWriteSelection || mode == kPenClearSelection) {
    mask = s.selection_mask ? s.selection_mask : s.piece_mask;
    mode = kPenWrite;
  } else if (s.flags & kPictureFlagSelectionActive) {
    limit = s.selection_mask;
  }
  if (!mask) return STATUS_OK;

  // The rectangle, clipped to the canvas; a clone keeps its source on the canvas.
  const int32_t width = s.canvas_width, height = s.canvas_height;
  Rect r = rect ? *rect : Rect{0, 0, width, height};
  r.x1 = std::max(r.x1, 0);
  r.y1 = std::max(r.y1, 0);
  r.x2 = std::min(r.x2, width);
  r.y2 = std::min(r.y2, height);
  if (mode == kPenClone && !s.pattern_on) {
    if (r.x1 + s.clone_dx < 0) r.x1 = -s.clone_dx;
    if (r.y1 + s.clone_dy < 0) r.y1 = -s.clone_dy;
    if (r.x2 + s.clone_dx > width) r.x2 = width - s.clone_dx;
    if (r.y2 + s.clone_dy > height) r.y2 = height - s.clone_dy;
  }
  if (r.x2 <= r.x1 || r.y2 <= r.y1) return STATUS_OK;

  const uint32_t* gradient = s.gradient_on ? s.gradient_tables[s.gradient_choice ? 1 : 0] : nullptr;
  if (mode == kPenEraser && c > 0xFFFF) c = uint32_t(255 - opacity_of(c));
  if (c == 0) return STATUS_OK;
  if (mode == kPenRecolourFill && c <= 0xFFFE) mode = kPenFill;
  if (mode == kPenFill) return region_fill(&s, canvas, r, c);
  if (mode == kPenRecolourFill) return region_recolour_fill(&s, canvas, r, c);

  const int64_t first = int64_t(r.y1) * width + r.x1;
  const int32_t cols = r.x2 - r.x1, rows = r.y2 - r.y1, skip = width - cols;
  if (limit && mode != kPenSmudge) {
    uint8_t* m = s.coverage_mask + first;
    const uint8_t* l = limit + first;
    for (int32_t j = 0; j < rows; ++j, m += width, l += width)
      for (int32_t i = 0; i < cols; ++i) m[i] = std::min(m[i], l[i]);
  }

  Prepared p{};
  p.state = &s;
  p.mode = mode;
  p.gradient = gradient;
  p.light = s.light_correct != 0;
  p.job = PenRowJob{};
  p.job.canvas = canvas + first;
  p.job.mask = mask + first;
  p.job.colour = c;
  p.job.cols = cols;
  p.job.rows = rows;
  p.job.skip = skip;
  p.job.second = s.colour_slots[4];
  p.pattern_wanted = s.pattern_on != 0;
  if (s.pattern) {
    const int32_t pw = int32_t(s.pattern[1] & 0xFFFF), ph = int32_t(s.pattern[1] >> 16);
    if (pw > 0 && ph > 0) {
      p.pattern_present = true;
      p.job.pattern = s.pattern + 2;
      p.job.pattern_width = pw;
      p.job.pattern_height = ph;
      const int64_t px = int64_t(r.x1) + s.clone_dx + s.shift_x, py = int64_t(r.y1) + s.clone_dy + s.shift_y;
      p.job.pattern_x = int32_t(((px % pw) + pw) % pw);
      p.job.pattern_y = int32_t(((py % ph) + ph) % ph);
    }
  }

  const bool palette = is_palette(c);
  switch (mode) {
    case kPenOver: return result_of(run_rule(p, PenRule::kOver, c));
    case kPenBehind: return result_of(run_rule(p, PenRule::kBehind, c));
    case kPenRecolor: return result_of(run_rule(p, PenRule::kRecolor, c));
    case kPenRemap:
      p.pattern_wanted = false;
      if (palette) return result_of(run_rule(p, PenRule::kRemap, c, false));
      return result_of(run_rule(p, PenRule::kRecolor, c, false));
    case kPenEraser:
      p.pattern_wanted = false;
      return result_of(run_rule(p, PenRule::kOver, c, false));
    case kPenChromaKey:
      p.pattern_wanted = false;
      if (c > 0xFFFF) return result_of(run_rule(p, PenRule::kChromaKey, c, false));
      // The second colour paints behind (or erases) in place of the empty pen colour.
      return result_of(run_rule(p, PenRule::kBehind, s.colour_slots[4], false));
    case kPenCutAlpha:
    case kPenHardCut:
      p.pattern_wanted = false;
      return result_of(run_rule(p, mode == kPenCutAlpha ? PenRule::kCutAlpha : PenRule::kHardCut, c, false));
    case kPenGamma:
      p.pattern_wanted = false;
      p.job.per_channel = gamma_curves_update(&s, c);
      p.job.curves = &s.curve_tables[0][0];
      return result_of(run_rule(p, PenRule::kGamma, c, false));
    case kPenOverlay:
      p.light = false;
      if (!p.pattern_wanted && !p.gradient && c < 0x10000) return STATUS_OK;
      return result_of(run_rule(p, PenRule::kOverlay, c));
    case kPenHue:
      if (!p.pattern_wanted && !p.gradient && is_empty(c)) return STATUS_OK;
      if (!p.pattern_wanted && !p.gradient && c <= 0x1000000) p.light = false;
      return result_of(run_rule(p, PenRule::kHue, c));
    case kPenSharpness:
    case kPenThickness: {
      const NeighbourJob n{canvas + first, s.coverage_mask + first, cols, rows, width};
      const int32_t v = alpha_of(c) != 0 ? alpha_of(c) : strength_of(c);
      if (mode == kPenSharpness) sharpness_apply(n, v);
      else thickness_apply(n, v);
      return STATUS_OK;
    }
    case kPenSmudge: {
      if (!s.smudge_picture) return STATUS_OK;
      p.pattern_wanted = false;
      p.job.mask = limit ? limit + first : nullptr;
      p.job.other = s.smudge_picture + first;
      p.job.exchange = s.tool == 4;
      return result_of(run_kernel(pen_row_kernel(PenRule::kSmudge, PenSource::kPlain, p.light), p.job, width));
    }
    case kPenClone:
      if (p.pattern_wanted) return result_of(run_rule(p, PenRule::kWrite, c));
      return clone_apply(NeighbourJob{canvas + first, s.coverage_mask + first, cols, rows, width}, c, s.clone_dx,
                         s.clone_dy, p.light)
                 ? STATUS_NONE
                 : STATUS_OK;
    case kPenMask:
      p.pattern_wanted = false;
      return result_of(run_rule(p, PenRule::kRecolor, c, !(c >= 0x1000000)));
    default: return result_of(run_rule(p, PenRule::kWrite, c));
  }
}

Status pen_mode_apply_rect(PictureWindowState* state, uint32_t* canvas, const Rect* rect) {
  if (state && canvas && state->canvas_width > 0 && state->canvas_height > 0) {
    if (state->pen_mode == kPenFloatingPiece) return floating_piece_mode(state, canvas);
    if (state->pen_mode == kPenDeform) return deformation_mode(state, canvas);
  }
  return pen_mode_apply(state, canvas, rect);
}
