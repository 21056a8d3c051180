// STROKE: factors, filters, stamps, composition and merge, one step after the other over the
// run state's byte plane (first half coverage, second half factors).
#include "vector/stroke_command.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "paint/byte_mask.h"
#include "paint/span_fill.h"
#include "raster/bytemask_ops.h"
#include "raster/square_table.h"
#include "vector/command_args.h"
#include "vector/map_commands.h"
#include "vector/shader_map.h"
#include "vector/shader_program.h"
#include "vector/shader_random.h"
#include "vector/shader_run.h"

namespace {

// Holds one option per letter, in the order stroke_options lists them. That brace list is matched
// by position alone, so a letter moved or added here must move there too, or its value lands in a
// neighbour's field.
struct StrokeOptions {
  uint32_t k, i, r, u, f, z, e, q, n, b, g, o, s, p, t, a, d, x, h, m;
};

// K and A fall back to 255 and the other letters to 0, so with no options given the wobble,
// spread, edge, remap, inversion and overlay steps are all skipped.
StrokeOptions stroke_options(const ShaderProgram* program, const uint32_t* w) {
  auto opt = [&](char c, uint32_t fallback) { return shader_option(program, c, w, fallback); };
  return {opt('K', 255), opt('I', 0), opt('R', 0), opt('U', 0), opt('F', 0), opt('Z', 0),
          opt('E', 0),   opt('Q', 0), opt('N', 0), opt('B', 0), opt('G', 0), opt('O', 0),
          opt('S', 0),   opt('P', 0), opt('T', 0), opt('A', 255), opt('D', 0), opt('X', 0),
          opt('H', 0),   opt('M', 0)};
}

// A pixel carries its strength in the top byte, or, when that byte is zero, in bits 16 to 23:
// 0x80112233 and 0x00800312 both give 0x80. Empty (0) and transparent (0xFFFF) pixels give 0.
uint32_t strength_of(uint32_t p) { return p >> 24 ? p >> 24 : (p >> 16) & 0xFF; }

// The colour class STROKE tests translator conditions against.
uint32_t stroke_class(PaletteTagTable* const* tables, uint32_t c) {
  // The two special values must be caught before the table lookup, which would take 0xFFFF for
  // page 0xFF, entry 0xFF. Below 0x1000000 the second byte picks the table and the low byte the
  // tag, so 0x00800312 reads tables[3]->tag[0x12].
  if (c == 0) return 0;
  if (c == 0xFFFF) return kMapTransparent;
  if (c >= 0x1000000) return kMapColoured | kMapTrueColour;
  return tables[(c >> 8) & 0xFF]->tag[c & 0xFF];
}

// Places the selected cells' values into the factor plane, displaced by the wobble.
void place_factors(ShaderProgram* program, const StrokeOptions& o, const uint32_t* key,
                   uint8_t* factor) {
  const int32_t w = program->width, h = program->height;
  const MapCell* cells = shader_map_cells(program);
  std::vector<int32_t> wobble;
  if (o.r) {
    const int32_t n = int32_t((o.r + 7) >> 2);
    std::vector<int32_t> offsets(size_t(shader_disc_count(kDiscMaxRadius)) * 16);
    shader_disc_offsets(kDiscMaxRadius, offsets.data());
    // The list runs through n disc offsets and then back through them, so an index that wraps
    // round at the end meets the offset it started from and the displacement does not jump.
    for (int32_t j = 0; j < 2 * n; ++j) {
      const int32_t e = j < n ? j : 2 * n - 1 - j;
      const int32_t dx = (offsets[size_t(2 * e)] * int32_t(o.r)) >> 7;
      const int32_t dy = (offsets[size_t(2 * e + 1)] * int32_t(o.r)) >> 7;
      wobble.push_back(dy * w + dx);
    }
  }
  // The index moves in sixteenths of a list entry. With R 100 it stays below 800, so index >> 4 is
  // at most 49, while the list has 2 * (107 >> 2) = 52 entries.
  const uint32_t period = 8 * o.r;
  // Cells this close to an edge keep their own place. With R 100 the margin is 500 >> 7 = 3, so
  // rows and columns 0 to 3 on either side are not displaced.
  const int32_t margin = int32_t((5 * o.r) >> 7);
  uint32_t row_start = 0;
  for (int32_t y = 0; y < h; ++y) {
    const bool wobbled_row = o.r && y > margin && h - 1 - y > margin;
    uint32_t index = 0;
    if (wobbled_row) {
      // One number is drawn per wobbled row and one more per selected cell inside the side
      // margins, so the sequence depends on which cells the key selects. Skipping or adding a draw
      // changes the wobble of everything after it.
      row_start = (row_start + (shader_random_next() >> 19)) % period;
      index = row_start;
    }
    for (int32_t x = 0; x < w; ++x) {
      const int64_t i = int64_t(y) * w + x;
      const MapCell& c = cells[i];
      // A cell with no flag besides the border flag is passed over before the key is asked.
      if (!(c.flags & ~kMapBorder) || !shader_key_match(key, c.flags)) continue;
      uint32_t v = o.k;
      if (!v) {
        v = strength_of(c.colour);
        if (o.i) v = 255 - v;
      }
      int64_t at = i;
      if (wobbled_row && x > margin && w - 1 - x > margin) {
        index = (index + (shader_random_next() >> 19)) % period;
        at += wobble[index >> 4];
      }
      // Displaced cells can land on the same place, and the larger factor wins whatever the order.
      factor[at] = uint8_t(std::max<uint32_t>(factor[at], v));
    }
  }
}

// Spreads a copy of the factors by F and takes the result back just where a factor already stood,
// so no new stamp positions appear. copy is scratch of the same size and loses its content.
void spread_factors(uint8_t* factor, uint8_t* copy, const StrokeOptions& o, int32_t w, int32_t h) {
  const int64_t n = int64_t(w) * h;
  std::memcpy(copy, factor, size_t(n));
  bytemask_spread(copy, o.f, w, h);
  for (int64_t i = 0; i < n; ++i) {
    if (!factor[i]) continue;
    const uint32_t v = copy[i];
    // Z 1 takes the spread value as it is. Otherwise it is folded about the middle: 100 gives 200,
    // 127 and 128 both give 254, 200 gives 110, and 255 gives 0, which removes the stamp.
    factor[i] = uint8_t(o.z == 1 ? v : 2 * (v < 128 ? v : 255 - v));
  }
}

// Keeps the edges of plateaus: along rows the inner values of equal stretches go, along
// columns the value above a change is written back.
void plateau_edges(uint8_t* factor, uint8_t* copy, int32_t w, int32_t h) {
  // Both passes compare values in this untouched copy, so cells already cleared in factor do not
  // disturb later comparisons. The indexing needs a plane of at least 3 by 3, which stroke_command
  // sees to by dropping E for smaller ones.
  std::memcpy(copy, factor, size_t(int64_t(w) * h));
  for (int32_t y = 1; y < h - 1; ++y) {
    const uint8_t* row = copy + int64_t(y) * w;
    for (int32_t x = 1; x < w - 1; ++x) {
      const uint8_t v = row[x];
      if (v && v == row[x + 1]) {
        factor[int64_t(y) * w + x] = 0;
      } else if (v != row[x + 1] && x + 2 < w && row[x + 1] == row[x + 2]) {
        // Steps over the first cell of the next stretch so that it survives. With 0 in column 1, 5
        // in columns 2 to 5 and 0 in column 6, columns 3 and 4 are cleared and 2 and 5 stay.
        ++x;
      }
    }
  }
  for (int32_t x = w - 2; x >= 1; --x) {
    uint8_t d = copy[x];
    int32_t write = 1;
    // write trails read by one row. For a column with 0 in rows 0 and 1, 5 in rows 2 to 4 and 0 in
    // row 5, row 2 is written back when the pair at 2 and 3 is met, and row 4 when the 0 follows.
    for (int32_t read = 2; read < h; ++read, ++write) {
      const uint8_t v = copy[int64_t(read) * w + x];
      if (d && v != d) factor[int64_t(write) * w + x] = d;
      if (read + 1 < h && v == copy[int64_t(read + 1) * w + x]) {
        ++read;
        ++write;
        factor[int64_t(write) * w + x] = v;
        d = v;
      }
    }
  }
}

// Maps the nonzero values of a plane onto a new range through a table; zeros stay zero, so empty
// cells never gain a value. It serves the factors or the coverage, depending on Q.
void levels_remap(uint8_t* plane, int64_t n, const StrokeOptions& o) {
  uint32_t smallest = 255, largest = 0;
  for (int64_t i = 0; i < n; ++i) {
    if (plane[i]) smallest = std::min<uint32_t>(smallest, plane[i]);
    largest = std::max<uint32_t>(largest, plane[i]);
  }
  // B alone stretches up to 255, B with N gives both ends of the output, and N alone starts both
  // ranges at 1. O and G replace the measured input ends, except that O is not used with N alone
  // and G not without N.
  uint32_t in_low, in_high, out_low, out_high;
  if (!o.n) {
    in_low = o.o ? o.o : smallest, in_high = 255, out_low = o.b, out_high = 255;
  } else if (o.b) {
    in_low = o.o ? o.o : smallest, in_high = o.g ? o.g : largest, out_low = o.b, out_high = o.n;
  } else {
    in_low = 1, in_high = o.g ? o.g : largest, out_low = 1, out_high = o.n;
  }
  uint8_t table[256];
  table[0] = 0;
  for (uint32_t v = 1; v < in_low && v < 256; ++v) table[v] = uint8_t(out_low);
  // Steps are in 1/256 units, and the 255 makes up for the division rounding down. Mapping 1..255
  // onto 1..100 gives a step of 100, and 255 reaches 100; without it the step would be 99 and the
  // top would stop at 99. An input range without width gives step 0.
  const uint32_t step =
      in_high > in_low ? (((out_high - std::min(out_low, out_high)) << 8) | 255) / (in_high - in_low) : 0;
  uint32_t value = out_low << 8;
  for (uint32_t v = std::max<uint32_t>(in_low, 1); v < 256; ++v) {
    table[v] = uint8_t(std::min(value >> 8, out_high));
    value = std::min<uint32_t>(value + step, out_high << 8);
  }
  for (int64_t i = 0; i < n; ++i) {
    if (plane[i]) plane[i] = table[plane[i]];
  }
}

// Builds the region plane of masked stamps: 64 where the cell's colour passes the translator.
void region_plane(ShaderProgram* program, const ShaderNode* translator, uint32_t h_mode,
                  uint8_t* region) {
  const MapCell* cells = shader_map_cells(program);
  const int64_t n = program->pixel_count;
  if (!translator) {
    std::memset(region, kMaskSet, size_t(n));
    return;
  }
  TranslateMemo memo{};
  const bool odd = h_mode & 1;
  for (int64_t i = 0; i < n; ++i) {
    const uint32_t c = cells[i].colour;
    // The translator sees the colour without its strength: 0x80112233 becomes 0x00112233 and
    // 0x00800312 becomes 0x00000312.
    const uint32_t cleared = c >= 0x1000000 ? c & 0xFFFFFFu : c >= 0x10000 ? c & ~0xFF0000u : c;
    uint32_t out;
    const int outcome = shader_translate_memo(&memo, translator, program->compile_tables,
                                              program->sliders[kSliderPalettePage],
                                              stroke_class(program->compile_tables, c), cleared, &out);
    bool set = outcome == kTranslateChanged;
    if (outcome == kTranslateKept || outcome == kTranslateKeptEqual) {
      // A colour the translator leaves alone still counts when it carries a strength. Transparent
      // cells count for odd H.
      set = c >= 0x1000000 || (c >= 0x10000 && c != 0xFFFF) || (odd && c == 0xFFFF);
    }
    if (outcome == kTranslateTransparent) set = odd;
    region[i] = set ? kMaskSet : 0;
  }
}

void lay_stamps(uint8_t* coverage, const uint8_t* factor, const uint8_t* region, int32_t w,
                int32_t h, int32_t pen_w, int32_t pen_h, const StrokeOptions& o) {
  const Rect clip{0, 0, w, h};
  // P of 30 or more is dropped to 0 before it is combined with the scale flag, which is set while
  // T is 0.
  const int32_t flags = int32_t(o.p < 30 ? o.p : 0) | (o.t == 0 ? kSpanScaleValue : 0);
  const uint8_t value = uint8_t(o.a);
  for (int32_t y = h - 1; y >= 0; --y) {
    for (uint32_t k = 0; k <= o.d; ++k) {
      // The full pen goes first, then D growing sizes: a pen 20 wide with D 4 gives 20, 5, 10, 15
      // and 20. With D 0 only k 0 runs, so the division by D is never reached.
      const int32_t sw = k == 0 ? pen_w : int32_t(k) * pen_w / int32_t(o.d);
      const int32_t sh = k == 0 ? pen_h : int32_t(k) * pen_h / int32_t(o.d);
      if (region) {
        pen_row_stroke_masked(coverage, factor, region, clip, 0, y, w, w, sw, sh, value, flags);
      } else {
        pen_span_fill(coverage, factor, clip, 0, y, w, w, sw, sh, value, flags);
      }
    }
  }
}

// Turns the coverage into pixels at dest (the target, or the composition buffer).
void compose(ShaderProgram* program, const uint8_t* coverage, const ShaderNode* translator,
             uint32_t merge, uint32_t* dest) {
  const MapCell* cells = shader_map_cells(program);
  PaletteTagTable* const* tables = program->compile_tables;
  TranslateMemo memo{};
  for (int64_t i = 0; i < program->pixel_count; ++i) {
    const uint32_t c = coverage[i];
    if (!c) continue;
    // With M 1 ink replaces a pixel just where it is stronger. On the cleared overlay every
    // covered cell passes, and the comparison with the target is left to merge_into_target.
    if (merge == 1 && c <= strength_of(dest[i])) continue;
    if (!translator) {
      dest[i] = c << 24;
      continue;
    }
    const uint32_t m = cells[i].colour;
    const bool reference = m >= 0x10000 && m < 0x1000000 && m != 0xFFFF;
    // The coverage takes the place of the map colour's strength before translation: cell
    // 0x00800312 under coverage 0x40 is offered as 0x00400312. Other cells offer the coverage with
    // no colour bits.
    const uint32_t a = reference ? (m & ~0xFF0000u) | c << 16 : c << 16;
    const uint32_t cls = stroke_class(tables, m);
    uint32_t out;
    switch (shader_translate_memo(&memo, translator, tables, program->sliders[kSliderPalettePage],
                                  cls, a, &out)) {
      case kTranslateKept:
      case kTranslateKeptEqual:
        // A kept true colour takes the coverage as its top byte. For other coloured cells just the
        // second byte of the translator's answer is taken over, and an empty map cell leaves dest
        // alone.
        if (cls & kMapTrueColour) dest[i] = (m & 0xFFFFFFu) | c << 24;
        else if (cls & kMapTransparent) { if (merge == 0) dest[i] = 0xFFFF; }
        else if (m) dest[i] = ((out ^ a) & 0xFF00u) ? (a & ~0xFF00u) | (out & 0xFF00u) : a;
        break;
      case kTranslateTransparent:
        if (merge == 0) dest[i] = 0xFFFF;
        break;
      case kTranslateChanged: dest[i] = out < 0x10000 ? 0xFFFF : out; break;
      default: break;
    }
  }
}

// Gives p the strength s in whichever byte its form uses. Strength 0, or a p that has none to
// replace, becomes transparent.
uint32_t with_strength(uint32_t p, uint32_t s) {
  if (s == 0) return 0xFFFF;
  if (p >= 0x1000000) return (p & 0xFFFFFFu) | s << 24;
  if (p >= 0x10000 && p != 0xFFFF) return (p & ~0xFF0000u) | s << 16;
  return 0xFFFF;
}

void merge_into_target(ShaderProgram* program, const uint32_t* composed, uint8_t* mask,
                       const uint8_t* factor, const StrokeOptions& o) {
  const int32_t w = program->width, h = program->height;
  const int64_t n = program->pixel_count;
  if (o.h <= 2) {
    // H 1 lets only pixels with a strength form regions, while H 2 admits transparent ones too,
    // since 0xFFFF then meets the limit.
    const uint32_t limit = o.h == 1 ? 0x10000 : 0xFFFF;
    for (int64_t i = 0; i < n; ++i) mask[i] = composed[i] >= limit ? kMaskSet : 0;
    RegionWalk walk{};
    walk.mask = mask;
    walk.width = w;
    walk.height = h;
    // Walks start at cells that hold a factor and are still kMaskSet, so a cell whose mask a
    // former walk changed starts no second one. The loop below merges only cells marked 0xC0.
    for (int64_t i = n - 1; i >= 0; --i) {
      if (factor[i] && mask[i] == kMaskSet) {
        bytemask_region_walk(&walk, mask + i, int32_t(i % w), int32_t(i / w));
      }
    }
  } else {
    // For H from 3 up no region is walked, so every composed pixel takes part.
    std::memset(mask, 0xC0, size_t(n));
  }
  const uint8_t* table = square_table();
  uint32_t* target = program->target.buffer;
  for (int64_t i = 0; i < n; ++i) {
    const uint32_t p = composed[i];
    if (!p || mask[i] != 0xC0) continue;
    const uint32_t t = target[i];
    const int32_t s = int32_t(strength_of(t == 0xFFFF ? 0 : t)), c = int32_t(strength_of(p == 0xFFFF ? 0 : p));
    // s is the target's strength and c the composed one. M 2 and 3 touch only pixels that already
    // have strength, M 3 keeping the target's colour and weakening it; M 4 moves s towards 128 by
    // an amount that depends on c; other values let the stronger pixel win.
    switch (o.m) {
      case 0: target[i] = p; break;
      case 2:
        if (s > 0) target[i] = c ? with_strength(p, uint32_t(square_product(table, c, s))) : 0xFFFF;
        break;
      case 3:
        if (s > 0) target[i] = c == 255 ? 0xFFFF : with_strength(t, uint32_t(square_product(table, s, 255 - c)));
        break;
      case 4: {
        const int32_t moved = s + (128 - s >= 0 ? square_product(table, c, 128 - s)
                                                : -square_product(table, c, s - 128));
        target[i] = c ? with_strength(p, uint32_t(std::clamp(moved, 0, 255))) : 0xFFFF;
        break;
      }
      default:
        if (s < c) target[i] = p;
    }
  }
}

}  // namespace

// Runs the steps in a fixed order over one plane of two halves. The coverage half is scratch for
// the factor filters, then holds the stamps, and at last serves as the merge mask, so each use
// must be finished before the next begins.
Status stroke_command(ShaderProgram* program, ShaderNode* group) {
  const CommandArgs args = command_args(group);
  if (!program->map.buffer) {
    program->error_text = "map missing";
    return STATUS_DENIED;
  }
  if (!command_level(args.words, 0)) {
    program->error_text = "target level missing";
    return STATUS_DAMAGED;
  }
  StrokeOptions o = stroke_options(program, args.words);
  const int32_t w = program->width, h = program->height;
  const int64_t n = program->pixel_count;
  if (shader_level_load(program, args.words[0], kLoadTarget | kLoadExpanded | kLoadPalettes)) {
    return STATUS_NO_MEMORY;
  }
  uint8_t* plane = shader_byte_plane(program);
  if (!plane) return STATUS_NO_MEMORY;
  uint8_t* coverage = plane;
  uint8_t* factor = plane + n;
  std::memset(factor, 0, size_t(n));
  if (w < 3 || h < 3) o.e = 0;

  const uint32_t saved = shader_random_state();
  place_factors(program, o, args.key, factor);
  // With U the random state returns to what it was before the wobble, so later draws do not depend
  // on how many this stroke made.
  if (o.u) shader_random_set(saved);
  if (o.f) spread_factors(factor, coverage, o, w, h);
  if (o.e) plateau_edges(factor, coverage, w, h);
  const bool remap = o.n || o.b;
  if (remap && o.q) levels_remap(factor, n, o);

  // The pen grows faster than S: 16 gives 16 + 8 = 24, and 100 gives 100 + 312 = 412.
  const int32_t pen_w = int32_t(o.s + ((o.s * o.s) >> 5));
  int32_t pen_h = pen_w;
  if (program->aspect > 0 && program->aspect < 65536) {
    // The height follows the aspect, rounded to nearest. Aspect 32768 makes q equal to the width,
    // so a 24 wide pen on a 200 by 100 picture is 12 high. An aspect outside 1 to 65535 leaves
    // both sides equal.
    const int64_t q = (int64_t(65536 - program->aspect) * w) / program->aspect;
    if (q > 0) pen_h = int32_t((int64_t(pen_w) * h * 2 + q) / (2 * q));
  }
  uint32_t region_mode = o.h;
  // M 2 to 4 need a separate composition to combine with the target, so they force the overlay
  // even without H. The mode ends up as 99, which uses neither a stamp region nor a region walk.
  if (region_mode == 0 && o.m >= 2 && o.m <= 4) region_mode = 100;
  if (region_mode > 99) region_mode = 99;
  o.h = region_mode;
  uint8_t* region = nullptr;
  if (region_mode) {
    // The overlay is about to be overwritten, so its slot and its runs flag must no longer vouch
    // for the earlier content.
    program->overlay_slot = kShaderNoSlot;
    program->overlay.requested = n;
    if (!pixmap_reserve(&program->overlay)) return STATUS_NO_MEMORY;
    program->run_flags &= ~kShaderOverlayRuns;
  }
  std::memset(coverage, 0, size_t(n));
  if (region_mode >= 3 && region_mode <= 98) {
    // The region borrows the overlay's memory as bytes. It is needed until the stamps are laid,
    // and the overlay may be cleared for the composed pixels only after that.
    region = reinterpret_cast<uint8_t*>(program->overlay.buffer);
    region_plane(program, args.translator, region_mode, region);
  }
  lay_stamps(coverage, factor, region, w, h, pen_w, pen_h, o);
  if (o.x) {
    for (int64_t i = 0; i < n; ++i) coverage[i] = uint8_t(255 - coverage[i]);
  }
  // Without Q the remap shapes the coverage as it will be composed, inverted or not.
  if (remap && !o.q) levels_remap(coverage, n, o);
  if (!region_mode) {
    compose(program, coverage, args.translator, o.m, program->target.buffer);
    return STATUS_OK;
  }
  uint32_t* composed = program->overlay.buffer;
  std::memset(composed, 0, size_t(n) * 4);
  compose(program, coverage, args.translator, o.m, composed);
  merge_into_target(program, composed, coverage, factor, o);
  return STATUS_OK;
}
