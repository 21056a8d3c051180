// Colour reduction for the indexed image formats: a census counts the colours of one or many
// pictures, a palette of at most 256 entries is made from it (the colours themselves when they
// fit, else a median cut), and pictures are mapped to palette positions, plainly or with error
// diffusion. A picture with too many colours falls back to the generic ramp palette and the
// inverse colour cube. Palette positions are written as 0x80000000 + position, so that mapped
// run-coded pictures stay walkable.
#pragma once
#include <cstdint>

#include "foundation/status.h"

struct HandlerImage;

constexpr int32_t kCensusBlockEntries = 200;
constexpr uint32_t kPalettePositionBase = 0x80000000;

// Census flags.
constexpr uint32_t kCensusTransparent = 0x1;  // a transparent pixel was seen
constexpr uint32_t kCensusNormalised = 0x2;
constexpr uint32_t kCensusGeneric = 0x4;      // the generic fallback palette was used

// reduce_colours flags.
constexpr uint32_t kReduceDither = 0x1;
constexpr uint32_t kReduceCounted = 0x2;        // the census is filled already
constexpr uint32_t kReducePaletteGiven = 0x4;   // the palette is given

struct CensusEntry {
  CensusEntry* next;      // next entry of its bucket (or of its box while a palette is made)
  uint32_t colour;        // masked colour
  uint32_t count;         // count of the running add; after census_palette the palette position
  uint32_t accumulated;   // count carried over the halvings
};

struct CensusBlock {
  CensusBlock* next;
  int32_t used;
  CensusEntry entries[kCensusBlockEntries];
};

struct ColourCensus {
  int32_t shift;         // how many times all counts were halved
  uint32_t flags;
  uint32_t total;
  uint32_t last_pixels;  // pixels of the last add
  uint32_t distinct;
  uint32_t threshold;    // words below it are transparent, not counted
  uint32_t fixed;        // the word written for transparent pixels
  uint32_t mask;         // applied to every counted word
  CensusEntry* buckets[256];
  CensusEntry* boxes[256];
  uint32_t box_weights[256];
  CensusBlock* blocks;   // current blocks, newest first
  CensusBlock* spare;
};

void census_init(ColourCensus* census);
// Keeps the blocks for the next picture (and threshold, fixed value and mask).
void census_reset(ColourCensus* census);
void census_free(ColourCensus* census);
// Counts n raw words: 0, 1000 (no memory) or 41487 (more than limit distinct colours).
Status census_add_raw(const uint32_t* pixels, ColourCensus* census, uint32_t limit, int64_t n);
// The same a part at a time: counts up to `count` more of the n words from part->done on (part
// zeroed before the first call) and answers 102 while words remain, else as census_add_raw.
struct CensusRawPart {
  int64_t done;
  bool transparent;  // a transparent word was met
};
Status census_add_raw_part(const uint32_t* pixels, ColourCensus* census, uint32_t limit, int64_t n,
                           int64_t count, CensusRawPart* part);
// Counts a run-coded picture: 0, 1000 or 41487.
Status census_add_runs(const uint32_t* image, ColourCensus* census, uint32_t limit,
                       int32_t width, int32_t rows);
// Ends a complete add: keeps every count below 2^24.
void census_normalise(ColourCensus* census);
// Makes the palette (0x00RRGGBB words) for positions base, base + 1, ...; answers its size.
int32_t census_palette(ColourCensus* census, uint32_t* palette, uint32_t base, int32_t limit);
// Words below the threshold become the fixed value, others their entry's palette position; a
// colour that was not counted takes the position of the nearest counted colour.
void census_map_raw(uint32_t* pixels, ColourCensus* census, int64_t n);
void census_map_runs(uint32_t* image, ColourCensus* census, int32_t width, int32_t rows);
// Error-diffused mapping of raw rows; palette is indexed by position - base, cube is the
// position cube of that palette.
void census_map_dithered(uint32_t* pixels, const uint32_t* palette, uint32_t base,
                         const uint8_t* cube, ColourCensus* census, int32_t width, int32_t rows);
// Builds the position cube of the palette in bytes 4096-8191 of the scratch buffer and answers
// it.
uint8_t* scratch_cube_build(const uint32_t* palette, int32_t count);
// Reduces the picture (or, without one, only makes the palette from a filled census); answers
// the palette entries written, transparent entry included, 0 when memory ran out.
int32_t reduce_colours(HandlerImage* image, ColourCensus* census, uint32_t* palette,
                       int32_t limit, uint32_t flags);
