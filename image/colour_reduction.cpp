// Colour census, median-cut palette and palette mapping of the indexed image formats.
#include "image/colour_reduction.h"

#include <cstdlib>
#include <cstring>

#include "foundation/handle_memory.h"
#include "image/dither_rows.h"
#include "image/handler_image.h"
#include "image/palette_cube.h"
#include "image/palette_ramp.h"
#include "image/run_coded_image.h"
#include "image/run_rows.h"

namespace {

// Turns pictures into palette positions in three stages that share one ColourCensus: counting,
// choosing a palette, and mapping. Counting hashes colours into entries kept in blocks;
// census_palette then overwrites each entry's count with its palette position, which the mapping
// functions read back. A census therefore has to be reset before new pictures are counted after a
// palette was made. When there are too many colours, reduce_colours gives up the exact census for
// a ramp palette and an inverse colour cube.
constexpr uint32_t kCountCeiling = 0xFFFFFE;  // counts and totals stay below 2^24
constexpr uint32_t kRawLimit = 50000;
constexpr uint32_t kRunsLimit = 50;
constexpr uint32_t kVisibleThreshold = 0x01000000;

// Folds the upper channels into the low byte: 0x010203 gives 129 + 0 + 3 = 132 there, hence bucket
// 132.
uint32_t bucket_of(uint32_t c) { return ((c >> 9) + (c >> 18) + c) & 0xFF; }

// Expects a colour already masked with census->mask, the form in which entries are stored.
CensusEntry* entry_find(const ColourCensus* census, uint32_t colour) {
  for (CensusEntry* e = census->buckets[bucket_of(colour)]; e; e = e->next)
    if (e->colour == colour) return e;
  return nullptr;
}

// Walks the blocks and not the bucket chains, so a visitor may rewrite next links, as the median
// cut does. The order stays the same until blocks are added or recycled, which keeps palette order
// repeatable.
template <typename Visit>
void entries_each(ColourCensus* census, Visit&& visit) {
  for (CensusBlock* block = census->blocks; block; block = block->next)
    for (int32_t i = 0; i < block->used; ++i) visit(&block->entries[i]);
}

// A new entry for the colour, linked at the front of its bucket; null without memory.
CensusEntry* entry_new(ColourCensus* census, uint32_t colour, uint32_t count) {
  CensusBlock* block = census->blocks;
  // Only the front block can have free slots, so a full one means a new front block, taken from
  // the spare list before the heap is asked.
  if (!block || block->used == kCensusBlockEntries) {
    block = census->spare;
    if (block) {
      census->spare = block->next;
    } else {
      block = static_cast<CensusBlock*>(std::malloc(sizeof(CensusBlock)));
      if (!block) return nullptr;
    }
    // Fresh heap memory and recycled blocks both carry stale fields, so these two are set in
    // either case.
    block->used = 0;
    block->next = census->blocks;
    census->blocks = block;
  }
  CensusEntry* e = &block->entries[block->used++];
  const uint32_t b = bucket_of(colour);
  e->next = census->buckets[b];
  e->colour = colour;
  e->count = count;
  e->accumulated = 0;
  census->buckets[b] = e;
  ++census->distinct;
  return e;
}

// Adds amount to the word's colour: 0, 1000 or 41487 when a new colour would pass the limit.
Status count_word(ColourCensus* census, uint32_t word, uint32_t amount, uint32_t limit) {
  const uint32_t colour = word & census->mask;
  if (CensusEntry* e = entry_find(census, colour)) {
    e->count += amount;
    return STATUS_OK;
  }
  // The limit blocks new colours only; one already present keeps being counted. Colours from
  // earlier pictures use up the same limit.
  if (census->distinct >= limit) return STATUS_NONE;
  return entry_new(census, colour, amount) ? STATUS_OK : STATUS_NO_MEMORY;
}

// Weighted distance of two colours (red 4, green 3, blue 1), as the inverse cube measures it.
uint32_t colour_distance(uint32_t a, uint32_t b) {
  const int32_t dr = int32_t(a >> 16 & 0xFF) - int32_t(b >> 16 & 0xFF);
  const int32_t dg = int32_t(a >> 8 & 0xFF) - int32_t(b >> 8 & 0xFF);
  const int32_t db = int32_t(a & 0xFF) - int32_t(b & 0xFF);
  // Alpha is ignored. The largest result is 8 * 255 * 255 = 520200, well inside 32 bits.
  return uint32_t(4 * dr * dr + 3 * dg * dg + db * db);
}

// The palette position of a visible word; a colour that was not counted takes the position of
// the nearest counted colour (the fixed value when nothing was counted).
uint32_t position_of(ColourCensus* census, uint32_t word) {
  const uint32_t colour = word & census->mask;
  // Valid only after census_palette, when count holds a position and no longer a number of pixels.
  if (const CensusEntry* e = entry_find(census, colour)) return e->count;
  const CensusEntry* best = nullptr;
  uint32_t best_distance = UINT32_MAX;
  // A linear search over the whole census for each uncounted word. The strict comparison keeps the
  // first entry visited when distances tie.
  entries_each(census, [&](const CensusEntry* e) {
    const uint32_t d = colour_distance(e->colour, colour);
    if (d < best_distance) {
      best_distance = d;
      best = e;
    }
  });
  return best ? best->count : census->fixed;
}

uint32_t map_word(ColourCensus* census, uint32_t w) {
  // Words below the threshold count as transparent and share one fixed position; with a threshold
  // of 0 no word does.
  return w < census->threshold ? census->fixed : position_of(census, w);
}

// Counting stopped at the limit: the rest is only looked at for a transparent word.
template <typename Scan>
Status limit_reached(ColourCensus* census, bool transparent, Scan&& scan) {
  // The flag still matters after a failed count, because reduce_colours reserves a palette entry
  // by it. The scan is skipped when the answer is known or when a threshold of 0 rules
  // transparency out.
  if (!transparent && census->threshold != 0) transparent = scan();
  if (transparent) census->flags |= kCensusTransparent;
  return STATUS_NONE;
}

uint8_t channel(uint32_t colour, int shift) { return uint8_t(colour >> shift); }

// Splits box j (two or more entries) into itself and box n at the weighted median of the
// channel with the widest range.
void box_split(ColourCensus* census, int32_t j, int32_t n) {
  uint8_t lo[4] = {255, 255, 255, 255}, hi[4] = {0, 0, 0, 0};  // B, G, R, A
  for (CensusEntry* e = census->boxes[j]; e; e = e->next)
    for (int c = 0; c < 4; ++c) {
      const uint8_t v = channel(e->colour, 8 * c);
      if (v < lo[c]) lo[c] = v;
      if (v > hi[c]) hi[c] = v;
    }
  const int32_t range_b = hi[0] - lo[0], range_g = hi[1] - lo[1], range_r = hi[2] - lo[2],
                range_a = hi[3] - lo[3];
  int shift, range;
  // Ties go to green, then red, then blue: with ranges red 40, green 40, blue 10 the box is split
  // on green.
  if (range_r > range_g && range_r >= range_b) {
    shift = 16, range = range_r;
  } else if (range_g >= range_b) {
    shift = 8, range = range_g;
  } else {
    shift = 0, range = range_b;
  }
  // Alpha must be strictly wider. With the mask that census_init sets, it is 0 throughout and
  // never chosen.
  if (range_a > range) shift = 24;

  // A bucket sort on one byte, reusing the next links; each link is saved before it is
  // overwritten.
  CensusEntry* sorted[256] = {};
  int32_t entries = 0;
  for (CensusEntry* e = census->boxes[j]; e;) {
    CensusEntry* next = e->next;
    const uint8_t v = channel(e->colour, shift);
    e->next = sorted[v];
    sorted[v] = e;
    ++entries;
    e = next;
  }
  // Chain the entries in byte order and cut after the entry where the running sum passes half
  // the weight, or before the last entry.
  const uint32_t half = census->box_weights[j] >> 1;
  CensusEntry* first = nullptr;
  CensusEntry** tail = &first;
  for (CensusEntry* bucket : sorted)
    for (CensusEntry* e = bucket; e;) {
      CensusEntry* next = e->next;
      *tail = e;
      tail = &e->next;
      e = next;
    }
  *tail = nullptr;
  uint64_t sum = 0;
  int32_t index = 0;
  CensusEntry* cut = first;
  for (; cut; cut = cut->next, ++index) {
    sum += cut->count;
    // Counts 5, 1, 1, 1 have half weight 4, so the cut follows the first entry. Counts 1, 1, 6
    // never pass 4 in time, and the second test cuts after the second entry. Both halves thus keep
    // at least one entry, even if the box weight exceeds the sum of its counts, as the first box's
    // can when transparent pixels are in the total.
    if (sum > half || index + 2 >= entries) break;
  }
  CensusEntry* rest = cut->next;
  cut->next = nullptr;
  census->boxes[j] = first;
  census->boxes[n] = rest;
  for (int32_t k : {j, n}) {
    uint64_t weight = 0;
    int32_t members = 0;
    for (CensusEntry* e = census->boxes[k]; e; e = e->next) {
      weight += e->count;
      ++members;
    }
    // Weight 0 marks a box with a single colour: it is not picked for another split, and
    // box_colour returns its colour unaveraged.
    census->box_weights[k] = members == 1 ? 0 : uint32_t(weight);
  }
}

// The palette word of a box: its single colour, else the count-weighted mean of each byte.
uint32_t box_colour(const ColourCensus* census, int32_t j) {
  const CensusEntry* head = census->boxes[j];
  const uint32_t weight = census->box_weights[j];
  if (weight == 0) return head ? head->colour : 0;
  uint64_t sums[4] = {0, 0, 0, 0};
  for (const CensusEntry* e = head; e; e = e->next)
    for (int c = 0; c < 4; ++c) sums[c] += uint64_t(channel(e->colour, 8 * c)) * e->count;
  uint32_t colour = 0;
  for (int c = 0; c < 4; ++c) colour |= uint32_t(sums[c] / weight) << (8 * c);
  return colour & census->mask;
}

}  // namespace

void census_init(ColourCensus* census) {
  // For a new record only: on a used one this would drop the block lists without freeing them.
  std::memset(census, 0, sizeof *census);
  census->mask = 0xFFFFFF;
}

void census_reset(ColourCensus* census) {
  while (CensusBlock* block = census->blocks) {
    census->blocks = block->next;
    // Blocks move to the spare list for the next count instead of going back to the heap. The
    // mask, threshold and fixed position survive a reset.
    block->next = census->spare;
    census->spare = block;
  }
  std::memset(census->buckets, 0, sizeof census->buckets);
  census->flags = 0;
  census->shift = 0;
  census->total = 0;
  census->distinct = 0;
}

void census_free(ColourCensus* census) {
  // The reset gathers the blocks in use on the spare list, so one loop frees them all.
  census_reset(census);
  while (CensusBlock* block = census->spare) {
    census->spare = block->next;
    std::free(block);
  }
}

Status census_add_raw_part(const uint32_t* pixels, ColourCensus* census, uint32_t limit, int64_t n,
                           int64_t count, CensusRawPart* part) {
  if (n <= 0) return STATUS_OK;
  census->last_pixels = uint32_t(n);
  // Compares with what remains instead of adding first, which could overflow. With n = 1000 and
  // count = 400, successive calls cover 0 to 399, 400 to 799 and 800 to 999.
  const int64_t end = count < n - part->done ? part->done + count : n;
  for (int64_t i = part->done; i < end; ++i) {
    const uint32_t w = pixels[i];
    if (w < census->threshold) {
      part->transparent = true;
      continue;
    }
    const Status status = count_word(census, w, 1, limit);
    if (status == STATUS_NO_MEMORY) return status;
    if (status == STATUS_NONE)
      return limit_reached(census, part->transparent, [&] {
        // Looks through the rest of the whole picture, not just this part, since no later call
        // will continue the count.
        for (int64_t k = i + 1; k < n; ++k)
          if (pixels[k] < census->threshold) return true;
        return false;
      });
  }
  part->done = end;
  // Progress and the transparency seen so far stay in part, so the caller passes the same record
  // and n again. Only the final call normalises, which adds the picture to the total once.
  if (end < n) return STATUS_CONTINUE;
  if (part->transparent) census->flags |= kCensusTransparent;
  census_normalise(census);
  return STATUS_OK;
}

Status census_add_raw(const uint32_t* pixels, ColourCensus* census, uint32_t limit, int64_t n) {
  CensusRawPart part{0, false};
  return census_add_raw_part(pixels, census, limit, n, n, &part);
}

Status census_add_runs(const uint32_t* image, ColourCensus* census, uint32_t limit,
                       int32_t width, int32_t rows) {
  if (width <= 0 || rows <= 0) return STATUS_OK;
  census->last_pixels = uint32_t(int64_t(width) * rows);
  bool transparent = false;
  Status status = STATUS_OK;
  // Counts one stored row `times` times.
  auto count_row = [&](const uint32_t* row, uint32_t times) {
    int32_t x = 0;
    while (x < width) {
      uint32_t w = row[x], amount = 1;
      int32_t step = 1;
      if (word_is_count(w)) {
        // A count word w stands for w + 1 equal pixels, and the colour follows it: 3 then a colour
        // covers four pixels, and the next word is read four places on. A row therefore keeps its
        // full width in memory.
        amount = w + 1;
        step = int32_t(w) + 1;
        w = row[x + 1];
      }
      x += step;
      if (w < census->threshold) {
        transparent = true;
        continue;
      }
      // A run of 4 in a row repeated twice more adds 4 for the row itself and 4 * 2 = 8 for the
      // repeats.
      status = count_word(census, w, amount * times, limit);
      if (status != STATUS_OK) return false;
    }
    return true;
  };
  const uint32_t* above = nullptr;
  run_rows_walk(
      image, width, rows,
      [&](const uint32_t* row) {
        if (status != STATUS_OK) return false;
        // Remembered because a repeat refers to the last stored row, which must be counted again k
        // times.
        above = row;
        return count_row(row, 1);
      },
      [&](const uint32_t*, int32_t k) {
        if (status == STATUS_OK) count_row(above, uint32_t(k));
      });
  if (status == STATUS_NO_MEMORY) return status;
  // Walks the picture again from the top; a transparent word met once is enough, so the walk ends
  // after that row.
  if (status == STATUS_NONE)
    return limit_reached(census, transparent, [&] {
      bool seen = false;
      run_rows_walk(
          image, width, rows,
          [&](const uint32_t* row) {
            for (int32_t x = 0; x < width;) {
              uint32_t w = row[x];
              int32_t step = 1;
              if (word_is_count(w)) {
                step = int32_t(w) + 1;
                w = row[x + 1];
              }
              if (w < census->threshold) seen = true;
              x += step;
            }
            return !seen;
          },
          [](const uint32_t*, int32_t) {});
      return seen;
    });
  if (transparent) census->flags |= kCensusTransparent;
  census_normalise(census);
  return STATUS_OK;
}

void census_normalise(ColourCensus* census) {
  census->flags |= kCensusNormalised;
  const uint64_t pixels = census->last_pixels;
  // While everything fits, the counts stay exact in count and accumulated is unused.
  if (census->shift == 0 && census->total + pixels <= kCountCeiling) {
    census->total += uint32_t(pixels);
    return;
  }
  uint64_t estimate = census->total + (pixels >> census->shift);
  // Halves the scale until the total fits: 16,000,000 + 2,000,000 passes the ceiling, so the
  // estimate becomes 9,000,000 with shift 1. Older accumulated counts are halved as well, to stay
  // on the same scale.
  while (estimate > kCountCeiling) {
    estimate >>= 1;
    ++census->shift;
    entries_each(census, [](CensusEntry* e) { e->accumulated = (e->accumulated + 1) >> 1; });
  }
  // Rounds up, so that a colour seen once keeps a weight of 1: at shift 3, (1 + 7) >> 3 = 1.
  const uint64_t round = (uint64_t(1) << census->shift) - 1;
  uint64_t total = 0;
  entries_each(census, [&](CensusEntry* e) {
    e->accumulated += uint32_t((e->count + round) >> census->shift);
    // Moved into accumulated, so the next picture starts from 0 and is not added twice.
    e->count = 0;
    total += e->accumulated;
  });
  census->total = uint32_t(total);
}

int32_t census_palette(ColourCensus* census, uint32_t* palette, uint32_t base, int32_t limit) {
  if (limit > 256) limit = 256;
  if (limit < 1) limit = 1;
  // Once a shift is in use, the weights live in accumulated and count is 0 after normalising.
  if (census->shift != 0) entries_each(census, [](CensusEntry* e) { e->count = e->accumulated; });
  // Few enough colours are taken over exactly. The weight is saved in box_weights before count is
  // replaced by the position; an empty census returns 0.
  if (census->distinct <= uint32_t(limit)) {
    int32_t k = 0;
    entries_each(census, [&](CensusEntry* e) {
      palette[k] = e->colour;
      census->box_weights[k] = e->count;
      e->count = base + uint32_t(k);
      ++k;
    });
    return int32_t(census->distinct);
  }
  // Median cut.
  std::memset(census->buckets, 0, sizeof census->buckets);
  std::memset(census->boxes, 0, sizeof census->boxes);
  CensusEntry** tail = &census->boxes[0];
  // Strings all entries into one list for the first box. This takes over the links of the bucket
  // chains, which is why the buckets were cleared.
  entries_each(census, [&](CensusEntry* e) {
    *tail = e;
    tail = &e->next;
  });
  *tail = nullptr;
  census->box_weights[0] = census->total;
  int32_t boxes = 1;
  while (boxes < limit) {
    int32_t widest = 0;
    for (int32_t j = 1; j < boxes; ++j)
      if (census->box_weights[j] > census->box_weights[widest]) widest = j;
    // Only single-colour boxes are left, and box_split needs at least two entries.
    if (census->box_weights[widest] == 0) break;
    box_split(census, widest, boxes);
    ++boxes;
  }
  for (int32_t j = 0; j < boxes; ++j) {
    palette[j] = box_colour(census, j);
    for (CensusEntry* e = census->boxes[j]; e;) {
      CensusEntry* next = e->next;
      // Every member of a box gets the box's position, and relinking it into its bucket makes
      // entry_find work again for the mapping.
      e->count = base + uint32_t(j);
      const uint32_t b = bucket_of(e->colour);
      e->next = census->buckets[b];
      census->buckets[b] = e;
      e = next;
    }
  }
  return boxes;
}

void census_map_raw(uint32_t* pixels, ColourCensus* census, int64_t n) {
  for (int64_t i = 0; i < n; ++i) pixels[i] = map_word(census, pixels[i]);
}

void census_map_runs(uint32_t* image, ColourCensus* census, int32_t width, int32_t rows) {
  // Only pixel words are replaced, so the picture stays run-coded and a run is looked up once.
  run_pixels_rewrite(image, width, rows, [&](uint32_t w) { return map_word(census, w); });
}

void census_map_dithered(uint32_t* pixels, const uint32_t* palette, uint32_t base,
                         const uint8_t* cube, ColourCensus* census, int32_t width, int32_t rows) {
  // When no fully transparent pixel was counted, palette entry 0 is a real colour: partly
  // transparent pixels then keep their colour instead of being dithered into it.
  const bool alpha_dither = census->flags & kCensusTransparent;
  dither_rows(pixels, width, rows, census->threshold, census->fixed, alpha_dither,
              [&](const int32_t wanted[3], int32_t error[3]) {
                const uint32_t colour = (uint32_t(wanted[0]) << 16 | uint32_t(wanted[1]) << 8 |
                                         uint32_t(wanted[2])) &
                                        census->mask;
                const CensusEntry* e = entry_find(census, colour);
                // A counted colour has its position in the entry; one shifted by the carried error
                // usually has not and goes through the cube.
                const uint32_t position = e ? e->count : base + cube[wanted_cell(wanted)];
                // Positions start at base, so palette must point at the entry for base, behind a
                // reserved transparent one.
                const uint32_t got = palette[position - base];
                // About three quarters of the quantisation error go to the right neighbour.
                for (int c = 0; c < 3; ++c) {
                  const int32_t g = int32_t(got >> (16 - 8 * c) & 0xFF);
                  // Chosen minus wanted, each reduced by a quarter: 200 for a wanted 100 gives 150
                  // - 75 = 75.
                  error[c] = (g - g / 4) - (wanted[c] - wanted[c] / 4);
                }
                return position;
              });
}

uint8_t* scratch_cube_build(const uint32_t* palette, int32_t count) {
  // The cube lies in the shared scratch buffer, so it is valid only until that buffer is used
  // again, and it is not to be freed.
  uint8_t* cube = static_cast<uint8_t*>(scratch_buffer()) + kPaletteCubeCells;
  build_inverse_colour_cube(cube, reinterpret_cast<const uint8_t*>(palette), nullptr, count);
  return cube;
}

int32_t reduce_colours(HandlerImage* image, ColourCensus* census, uint32_t* palette,
                       int32_t limit, uint32_t flags) {
  // Without a picture only the palette is made, from a census counted beforehand.
  if (!image) flags |= kReduceCounted;
  if (limit > 256) limit = 256;
  // At least two, so that one colour remains when an entry is reserved for transparency.
  if (limit < 2) limit = 2;
  const bool runs = image && (image->flags & 0x8);
  if (image) {
    census->fixed = kPalettePositionBase;
    census->threshold = kVisibleThreshold;
  }
  Status counted = STATUS_OK;
  if (!(flags & kReduceCounted)) {
    if (runs)
      counted = census_add_runs(image->source, census, kRunsLimit, image->width, image->height);
    else if (image->pixel_count > 0)
      counted = census_add_raw(image->source, census, kRawLimit, image->pixel_count);
  } else if (census->distinct >= kRawLimit) {
    // A census this full may have refused colours, so its entries cannot be relied on to cover the
    // pictures.
    counted = STATUS_NONE;
  }
  // Counting does not change the picture, so on this failure both picture and palette are still as
  // they were.
  if (counted == STATUS_NO_MEMORY) return 0;
  const bool transparent = census->flags & kCensusTransparent;
  int32_t entries = limit;
  uint32_t base = kPalettePositionBase;
  if (transparent) {
    // Entry 0 becomes transparent, which is the fixed position given to words below the threshold.
    // Colours follow from base + 1, so a limit of 256 leaves 255 of them.
    palette[0] = 0x00FFFFFF;
    ++palette;
    --entries;
    ++base;
  }
  const int32_t w = image ? image->width : 0, h = image ? image->height : 0;
  if (counted == STATUS_OK) {
    // When the palette is given, the entries must already hold positions from an earlier
    // census_palette call, as the mapping reads them from count.
    if (!(flags & kReducePaletteGiven)) entries = census_palette(census, palette, base, entries);
    if (image) {
      if (flags & kReduceDither) {
        const uint8_t* cube = scratch_cube_build(palette, entries);
        // Dithering carries error from pixel to pixel and needs plain pixels, so the expansion
        // comes first; without dithering it comes last, and runs are mapped as units.
        if (runs) expand_runs(image->source, w, h);
        census_map_dithered(image->source, palette, base, cube, census, w, h);
      } else if (runs) {
        census_map_runs(image->source, census, w, h);
        expand_runs(image->source, w, h);
      } else {
        census_map_raw(image->source, census, image->pixel_count);
      }
    }
  } else {
    if (!(flags & kReducePaletteGiven)) {
      std::memset(palette, 0, size_t(entries) * 4);
      palette_ramp_fill(reinterpret_cast<uint8_t*>(palette), entries);
    }
    const uint8_t* cube = scratch_cube_build(palette, entries);
    // Marks that positions now come from the cube; the counts in the entries are not positions
    // here.
    census->flags |= kCensusGeneric;
    if (image) {
      if (flags & kReduceDither) {
        if (runs) expand_runs(image->source, w, h);
        raw_map_to_cube_dithered(image->source, palette, cube, base, census->threshold,
                                 census->fixed, w, h, transparent);
      } else if (runs) {
        runs_map_to_cube(image->source, cube, base, census->threshold, census->fixed, w, h);
        expand_runs(image->source, w, h);
      } else {
        raw_map_to_cube(image->source, cube, base, census->threshold, census->fixed,
                        image->pixel_count);
      }
    }
  }
  // Adds the reserved entry back, as the caller's palette begins with it.
  return transparent ? entries + 1 : entries;
}
