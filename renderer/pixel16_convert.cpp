// Expansion of 32-bit pixels into Pixel16 and the linear-light conversions of Pixel16 runs.
#include "renderer/pixel16_convert.h"

#include <cstring>

#include "renderer/parallel_parts.h"

namespace {

// Every colour word of a visible pixel becomes rule(word).
template <typename Rule>
void colour_words(Pixel16* run, int64_t n, Rule rule) {
  for (int64_t i = 0; i < n; ++i) {
    Pixel16& p = run[i];
    // Transparent pixels keep their colour words unconverted, in both directions.
    if (p.a == 0) continue;
    p.r = rule(p.r);
    p.g = rule(p.g);
    p.b = rule(p.b);
  }
}

// The rounding term cannot overflow the word: 65535 squared plus 131070 is 2^32 - 1, which shifts
// down to 65535.
uint16_t square_word(uint16_t v) { return static_cast<uint16_t>(square_rounded(v)); }

// Multiplies the colour words of a partly transparent pixel by (a + 1) / 65536.
void premultiply(Pixel16* run, int64_t n) {
  for (int64_t i = 0; i < n; ++i) {
    Pixel16& p = run[i];
    // An opaque pixel would be multiplied by 65536 / 65536, so skipping it changes nothing. A
    // transparent one keeps its colour words instead of having them cleared.
    if (p.a == 0 || p.a == 65535) continue;
    // Alpha 32767 gives k = 32768, so a word of 40000 becomes 20000.
    const uint64_t k = uint64_t{p.a} + 1;
    p.r = static_cast<uint16_t>((k * p.r) >> 16);
    p.g = static_cast<uint16_t>((k * p.g) >> 16);
    p.b = static_cast<uint16_t>((k * p.b) >> 16);
  }
}

}  // namespace

void pixel32_to_pixel16(const uint32_t* in, Pixel16* out, int64_t n) {
  const unsigned char* bytes = reinterpret_cast<const unsigned char*>(in);
  // Output pixel i covers input pixels 2i and 2i + 1. Going backwards, those have already been
  // read; going forwards in place, writing pixel 0 would destroy input pixel 1.
  for (int64_t i = n - 1; i >= 0; --i) {
    // Read the whole source pixel before writing: the output pixel covers it when in place.
    unsigned char bgra[4];
    std::memcpy(bgra, bytes + 4 * i, 4);
    // 257 spreads a byte over the full 16-bit range: 255 becomes 65535 and 128 becomes 32896.
    out[i] = {static_cast<uint16_t>(bgra[3] * 257), static_cast<uint16_t>(bgra[2] * 257),
              static_cast<uint16_t>(bgra[1] * 257), static_cast<uint16_t>(bgra[0] * 257)};
  }
}

void pixel16_to_linear_premultiplied(Pixel16* run, int64_t n) {
  // Squaring comes first; after the multiplication it would square the alpha share as well.
  colour_words(run, n, square_word);
  premultiply(run, n);
}

void pixel16_to_linear_inverted_premultiplied(Pixel16* run, int64_t n) {
  // Uses the floored square, so 0 becomes 65535 and 65535 becomes 1.
  colour_words(run, n, [](uint16_t v) { return static_cast<uint16_t>(65535 - square_floor(v)); });
  premultiply(run, n);
}

void to_linear_part(const PixelRun* record, int32_t thread, int32_t threads) {
  const Slice s = slice_of(record->n, thread, threads);
  colour_words(record->pixels + s.first, s.count, square_word);
}

void from_linear_part(const PixelRun* record, int32_t thread, int32_t threads) {
  const Slice s = slice_of(record->n, thread, threads);
  const uint8_t* table = sqrt_table();
  // A 16-bit word cannot index past either 65536-entry plane of the table.
  colour_words(record->pixels + s.first, s.count, [table](uint16_t l) { return root16(table, l); });
}

void to_linear_premultiplied_part(const PixelRun* record, int32_t thread, int32_t threads) {
  const Slice s = slice_of(record->n, thread, threads);
  if (s.count > 0) pixel16_to_linear_premultiplied(record->pixels + s.first, s.count);
}

void to_linear_inverted_part(const PixelRun* record, int32_t thread, int32_t threads) {
  const Slice s = slice_of(record->n, thread, threads);
  if (s.count > 0) pixel16_to_linear_inverted_premultiplied(record->pixels + s.first, s.count);
}

namespace {

// Each part derives its own slice from the record, so the slices do not overlap and need no
// locking. The record lives on this stack frame, so parts may use it only until parts_run returns.
void run_split(Pixel16* run, int64_t n, void (*part)(const PixelRun*, int32_t, int32_t)) {
  if (n < 1) return;
  const PixelRun record{run, n};
  const int32_t threads = renderer_threads(n >> 12);
  if (threads < 2) {
    // Thread 0 of 1 gets the slice from 0 to n, the whole run.
    part(&record, 0, 1);
    return;
  }
  parts_run(threads, part, &record);
}

}  // namespace

void pixel16_to_squared(Pixel16* run, int64_t n) { run_split(run, n, to_linear_part); }
void pixel16_from_squared(Pixel16* run, int64_t n) { run_split(run, n, from_linear_part); }
void pixel16_to_linear_premultiplied_run(Pixel16* run, int64_t n) { run_split(run, n, to_linear_premultiplied_part); }
void pixel16_to_linear_inverted_run(Pixel16* run, int64_t n) { run_split(run, n, to_linear_inverted_part); }

// The factor is in 1/65536: 32768 turns alpha 50001 into 25000. Factors up to 65536 keep the
// result within 16 bits. The colour words stay as they are.
void alpha_scale_part(const AlphaScale* record, int32_t thread, int32_t threads) {
  const Slice s = slice_of(record->n, thread, threads);
  Pixel16* run = record->pixels + s.first;
  for (int64_t i = 0; i < s.count; ++i)
    if (run[i].a != 0) run[i].a = static_cast<uint16_t>((run[i].a * record->factor) >> 16);
}
