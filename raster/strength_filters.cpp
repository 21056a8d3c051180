// Filters steered by a strength picture: the blur and feathering rules of the shared line
// filters with weights from the strength picture; a family (mapped or directed) is the pair of
// weight sources its row and column passes read.
#include "raster/strength_filters.h"

#include <omp.h>

#include "raster/filter_entries.h"
#include "raster/line_filters.h"
#include "raster/square_root_table.h"

using namespace tamlo::filters;

namespace {

// Blurs or feathers one picture with weights steered by a second one, in a row pass and a column
// pass. A family type fixes at compile time which weight source each pass reads, and a light type
// fixes how a blur mixes. The cores build 512 bytes of weight tables, row half first, and run both
// passes; the run-coded and counted forms wrap a core through a function pointer. The single
// passes and band bodies build no tables, so their callers have to supply them.
struct Mapped {
  using Rows = MappedWeights;
  using Columns = MappedWeights;
};
// The two passes use different source types here, so a row source must not end up in a column
// pass; Mapped has one type for both.
struct Directed {
  using Rows = DirectedRowWeights;
  using Columns = DirectedColumnWeights;
};

SquaredLight squared() { return SquaredLight{sqrt_table()}; }

template <class Family, class Light>
void blur_core(uint32_t* p, const uint32_t* s, int32_t width, int32_t height, int64_t aspect, uint32_t hint,
               int32_t level, Light light) {
  if (width < 2 || height < 2) return;
  // The hint is settled before any table is built. A result of 1 ends the call without filtering,
  // and other results go on to blur_picture.
  hint = raw_hint(p, width, height, hint);
  if (hint == 1) return;
  // The row source gets the first 256 bytes and the column source the second 256. Both are given
  // addresses inside this local array, so they must not outlive the call.
  uint8_t tables[512];
  weight_tables(tables, width, height, aspect, level);
  blur_picture(p, s, width, height, hint, light, typename Family::Rows{tables}, typename Family::Columns{tables + 256});
}

// Takes no hint and accepts a side of 1 pixel, where blur_core asks for at least 2 both ways. The
// stricter entry is raw_feather_entry.
template <class Family>
void feather_core(uint32_t* p, const uint32_t* s, int32_t width, int32_t height, int64_t aspect, int32_t level) {
  if (width < 1 || height < 1) return;
  uint8_t tables[512];
  weight_tables(tables, width, height, aspect, level);
  filter_picture(p, s, width, height, FeatherRule{}, typename Family::Rows{tables},
                 typename Family::Columns{tables + 256});
}

template <class Family>
void raw_feather_entry(uint32_t* p, const uint32_t* s, int32_t width, int32_t height, int64_t aspect, uint32_t hint,
                       int32_t level) {
  // The visibility test comes last, so it runs on pictures of at least 2 x 2. The hint serves this
  // test alone and is not passed on to feather_core.
  if (width <= 1 || height <= 1 || !raw_has_visible(p, width, height, hint)) return;
  feather_core<Family>(p, s, width, height, aspect, level);
}

// The run-coded and counted forms of a core taking (picture, strength, w, h, aspect, hint, level).
using Core = void (*)(uint32_t*, const uint32_t*, int32_t, int32_t, int64_t, uint32_t, int32_t);

void runs_form(Core core, uint32_t* p, const uint32_t* s, int32_t width, int32_t height, int64_t aspect,
               uint32_t hint, int32_t level) {
  // The core gets the hint h supplied by runs_filter, not the caller's. runs_filter is given the
  // picture alone; the strength picture goes to the core as it came, so it must already be in the
  // form the core reads.
  runs_filter(p, width, height, hint, true, [&](uint32_t h) { core(p, s, width, height, aspect, h, level); });
}

int32_t counted_form(Core core, uint32_t* p, const uint32_t* s, int32_t width, int32_t height, int64_t aspect,
                     uint32_t hint, int32_t level) {
  // The callback takes no argument, so the core gets the caller's hint unchanged, unlike in
  // runs_form. The returned number comes straight from runs_filter_counted.
  return runs_filter_counted(p, width, height, true, [&] { core(p, s, width, height, aspect, hint, level); });
}

// The feathering cores reached through the hinted shape of Core: raw entry rules apply.
template <class Family>
void feather_hinted(uint32_t* p, const uint32_t* s, int32_t width, int32_t height, int64_t aspect, uint32_t hint,
                    int32_t level) {
  // feather_core has no hint parameter and does not fit Core; this wrapper does.
  raw_feather_entry<Family>(p, s, width, height, aspect, hint, level);
}

// Meant for the threads of an OpenMP parallel region, called with the same b: in a team of 4 the
// calls pass shares 0 to 3 of 4, and outside a region a single call passes 0 of 1. The hint goes
// on as stored, with no size test or raw_hint step here, so a caller who needs those does them
// before the region.
template <class Family, class Light>
void blur_band_core(const MappedBand* b, Light light) {
  blur_band_of(b->picture, b->strength, b->width, b->height, b->hint, light, typename Family::Rows{b->tables},
               typename Family::Columns{b->tables + 256}, omp_get_thread_num(), omp_get_num_threads());
}

// Divides the work as blur_band_core does, but does not read the band's hint and makes no
// visibility test.
template <class Family>
void feather_band_core(const MappedBand* b) {
  filter_band(b->picture, b->strength, b->width, b->height, FeatherRule{}, typename Family::Rows{b->tables},
              typename Family::Columns{b->tables + 256}, omp_get_thread_num(), omp_get_num_threads());
}

}  // namespace

// Gives callers of the passes and band bodies the tables that the cores build for themselves. The
// array must hold 512 bytes: row weights first, column weights from byte 256.
void strength_weight_tables(uint8_t* tables, int32_t width, int32_t height, int64_t aspect, int32_t level) {
  weight_tables(tables, width, height, aspect, level);
}

// Cores

void blur_mapped(uint32_t* p, const uint32_t* s, int32_t w, int32_t h, int64_t aspect, uint32_t hint, int32_t level) {
  blur_core<Mapped>(p, s, w, h, aspect, hint, level, PlainLight{});
}
void blur_mapped_gamma(uint32_t* p, const uint32_t* s, int32_t w, int32_t h, int64_t aspect, uint32_t hint,
                       int32_t level) {
  // squared() is evaluated before blur_core tests the size, so even a picture too small to blur
  // gets the square-root table built if this is its first use.
  blur_core<Mapped>(p, s, w, h, aspect, hint, level, squared());
}
void feather_mapped(uint32_t* p, const uint32_t* s, int32_t w, int32_t h, int64_t aspect, int32_t level) {
  feather_core<Mapped>(p, s, w, h, aspect, level);
}
void blur_directed(uint32_t* p, const uint32_t* s, int32_t w, int32_t h, int64_t aspect, uint32_t hint,
                   int32_t level) {
  blur_core<Directed>(p, s, w, h, aspect, hint, level, PlainLight{});
}
void blur_directed_gamma(uint32_t* p, const uint32_t* s, int32_t w, int32_t h, int64_t aspect, uint32_t hint,
                         int32_t level) {
  blur_core<Directed>(p, s, w, h, aspect, hint, level, squared());
}
void feather_directed(uint32_t* p, const uint32_t* s, int32_t w, int32_t h, int64_t aspect, int32_t level) {
  feather_core<Directed>(p, s, w, h, aspect, level);
}

// Unlike feather_mapped, returns early for a side of 1 or when raw_has_visible finds nothing to
// filter.
void raw_feather_mapped(uint32_t* p, const uint32_t* s, int32_t w, int32_t h, int64_t aspect, uint32_t hint,
                        int32_t level) {
  raw_feather_entry<Mapped>(p, s, w, h, aspect, hint, level);
}
void raw_feather_directed(uint32_t* p, const uint32_t* s, int32_t w, int32_t h, int64_t aspect, uint32_t hint,
                          int32_t level) {
  raw_feather_entry<Directed>(p, s, w, h, aspect, hint, level);
}

// Run-coded forms

void runs_blur_mapped(uint32_t* p, const uint32_t* s, int32_t w, int32_t h, int64_t aspect, uint32_t hint,
                      int32_t level) {
  runs_form(blur_mapped, p, s, w, h, aspect, hint, level);
}
void runs_blur_mapped_gamma(uint32_t* p, const uint32_t* s, int32_t w, int32_t h, int64_t aspect, uint32_t hint,
                            int32_t level) {
  runs_form(blur_mapped_gamma, p, s, w, h, aspect, hint, level);
}
void runs_feather_mapped(uint32_t* p, const uint32_t* s, int32_t w, int32_t h, int64_t aspect, uint32_t hint,
                         int32_t level) {
  runs_form(feather_hinted<Mapped>, p, s, w, h, aspect, hint, level);
}
void runs_blur_directed(uint32_t* p, const uint32_t* s, int32_t w, int32_t h, int64_t aspect, uint32_t hint,
                        int32_t level) {
  runs_form(blur_directed, p, s, w, h, aspect, hint, level);
}
void runs_blur_directed_gamma(uint32_t* p, const uint32_t* s, int32_t w, int32_t h, int64_t aspect, uint32_t hint,
                              int32_t level) {
  runs_form(blur_directed_gamma, p, s, w, h, aspect, hint, level);
}
void runs_feather_directed(uint32_t* p, const uint32_t* s, int32_t w, int32_t h, int64_t aspect, uint32_t hint,
                           int32_t level) {
  runs_form(feather_hinted<Directed>, p, s, w, h, aspect, hint, level);
}

int32_t runs_blur_mapped_counted(uint32_t* p, const uint32_t* s, int32_t w, int32_t h, int64_t aspect,
                                 uint32_t hint, int32_t level) {
  return counted_form(blur_mapped, p, s, w, h, aspect, hint, level);
}
int32_t runs_blur_mapped_gamma_counted(uint32_t* p, const uint32_t* s, int32_t w, int32_t h, int64_t aspect,
                                       uint32_t hint, int32_t level) {
  return counted_form(blur_mapped_gamma, p, s, w, h, aspect, hint, level);
}
int32_t runs_feather_mapped_counted(uint32_t* p, const uint32_t* s, int32_t w, int32_t h, int64_t aspect,
                                    uint32_t hint, int32_t level) {
  // An early return inside feather_hinted ends the core alone; the result still comes from
  // runs_filter_counted.
  return counted_form(feather_hinted<Mapped>, p, s, w, h, aspect, hint, level);
}
int32_t runs_blur_directed_counted(uint32_t* p, const uint32_t* s, int32_t w, int32_t h, int64_t aspect,
                                   uint32_t hint, int32_t level) {
  return counted_form(blur_directed, p, s, w, h, aspect, hint, level);
}
int32_t runs_blur_directed_gamma_counted(uint32_t* p, const uint32_t* s, int32_t w, int32_t h, int64_t aspect,
                                         uint32_t hint, int32_t level) {
  return counted_form(blur_directed_gamma, p, s, w, h, aspect, hint, level);
}
int32_t runs_feather_directed_counted(uint32_t* p, const uint32_t* s, int32_t w, int32_t h, int64_t aspect,
                                      uint32_t hint, int32_t level) {
  return counted_form(feather_hinted<Directed>, p, s, w, h, aspect, hint, level);
}

// Passes

void blur_rows_mapped(uint32_t* first, const uint32_t* s, int32_t width, int32_t rows, const uint8_t* table) {
  // A pass covers one direction with one 256-byte table; a row pass takes the first half of what
  // strength_weight_tables writes.
  filter_rows(first, s, width, rows, BlurRule<PlainLight>{}, MappedWeights{table});
}
void blur_columns_mapped(uint32_t* first, const uint32_t* s, int32_t columns, int32_t length, int64_t stride,
                         const uint8_t* table) {
  // A column pass takes the second half, tables + 256. Both halves are plain byte pointers, so the
  // compiler does not notice a mix-up. The column count is separate from the stride, so it need
  // not be the full picture width.
  filter_columns(first, s, columns, length, stride, BlurRule<PlainLight>{}, MappedWeights{table});
}
void blur_rows_alpha_mapped(uint32_t* first, const uint32_t* s, int32_t width, int32_t rows, const uint8_t* table,
                            uint32_t colour) {
  // BlurAlphaRule is given a colour instead of a light rule, so the alpha passes have no gamma
  // form.
  filter_rows(first, s, width, rows, BlurAlphaRule{colour}, MappedWeights{table});
}
void blur_columns_alpha_mapped(uint32_t* first, const uint32_t* s, int32_t columns, int32_t length, int64_t stride,
                               const uint8_t* table, uint32_t colour) {
  filter_columns(first, s, columns, length, stride, BlurAlphaRule{colour}, MappedWeights{table});
}
void blur_rows_gamma_mapped(uint32_t* first, const uint32_t* s, int32_t width, int32_t rows, const uint8_t* table) {
  filter_rows(first, s, width, rows, BlurRule<SquaredLight>{squared()}, MappedWeights{table});
}
void blur_columns_gamma_mapped(uint32_t* first, const uint32_t* s, int32_t columns, int32_t length, int64_t stride,
                               const uint8_t* table) {
  // Belongs with blur_rows_gamma_mapped: after a plain row pass, the two directions would be mixed
  // in different light.
  filter_columns(first, s, columns, length, stride, BlurRule<SquaredLight>{squared()}, MappedWeights{table});
}
void feather_rows_mapped(uint32_t* first, const uint32_t* s, int32_t width, int32_t rows, const uint8_t* table) {
  filter_rows(first, s, width, rows, FeatherRule{}, MappedWeights{table});
}
void feather_columns_mapped(uint32_t* first, const uint32_t* s, int32_t columns, int32_t length, int64_t stride,
                            const uint8_t* table) {
  filter_columns(first, s, columns, length, stride, FeatherRule{}, MappedWeights{table});
}
void blur_rows_directed(uint32_t* first, const uint32_t* s, int32_t width, int32_t rows, const uint8_t* table) {
  filter_rows(first, s, width, rows, BlurRule<PlainLight>{}, DirectedRowWeights{table});
}
void blur_columns_directed(uint32_t* first, const uint32_t* s, int32_t columns, int32_t length, int64_t stride,
                           const uint8_t* table) {
  filter_columns(first, s, columns, length, stride, BlurRule<PlainLight>{}, DirectedColumnWeights{table});
}
void blur_rows_alpha_directed(uint32_t* first, const uint32_t* s, int32_t width, int32_t rows, const uint8_t* table,
                              uint32_t colour) {
  filter_rows(first, s, width, rows, BlurAlphaRule{colour}, DirectedRowWeights{table});
}
void blur_columns_alpha_directed(uint32_t* first, const uint32_t* s, int32_t columns, int32_t length,
                                 int64_t stride, const uint8_t* table, uint32_t colour) {
  filter_columns(first, s, columns, length, stride, BlurAlphaRule{colour}, DirectedColumnWeights{table});
}
void blur_rows_gamma_directed(uint32_t* first, const uint32_t* s, int32_t width, int32_t rows,
                              const uint8_t* table) {
  filter_rows(first, s, width, rows, BlurRule<SquaredLight>{squared()}, DirectedRowWeights{table});
}
void blur_columns_gamma_directed(uint32_t* first, const uint32_t* s, int32_t columns, int32_t length,
                                 int64_t stride, const uint8_t* table) {
  filter_columns(first, s, columns, length, stride, BlurRule<SquaredLight>{squared()}, DirectedColumnWeights{table});
}
void feather_rows_directed(uint32_t* first, const uint32_t* s, int32_t width, int32_t rows, const uint8_t* table) {
  filter_rows(first, s, width, rows, FeatherRule{}, DirectedRowWeights{table});
}
void feather_columns_directed(uint32_t* first, const uint32_t* s, int32_t columns, int32_t length, int64_t stride,
                              const uint8_t* table) {
  // Uses the same rule and column source as feather_core<Directed>, but has no size test of its
  // own.
  filter_columns(first, s, columns, length, stride, FeatherRule{}, DirectedColumnWeights{table});
}

// Band bodies

void blur_mapped_band(const MappedBand* b) { blur_band_core<Mapped>(b, PlainLight{}); }
// The threads call squared() themselves. The static table inside sqrt_table() is initialised once
// by the language rules, and threads arriving meanwhile wait for it.
void blur_mapped_gamma_band(const MappedBand* b) { blur_band_core<Mapped>(b, squared()); }
void feather_mapped_band(const MappedBand* b) { feather_band_core<Mapped>(b); }
void blur_directed_band(const MappedBand* b) { blur_band_core<Directed>(b, PlainLight{}); }
void blur_directed_gamma_band(const MappedBand* b) { blur_band_core<Directed>(b, squared()); }
// b->tables must be filled before the threads start, since the band bodies read the weights and do
// not build them.
void feather_directed_band(const MappedBand* b) { feather_band_core<Directed>(b); }
