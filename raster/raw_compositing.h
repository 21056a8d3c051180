// Raw two-picture compositing: two raw pictures of n pixel words combined word by word into the
// first. Over, subtract, difference and light-correct over; the behind family (second picture
// under the first, scaled by an opacity level); over and behind onto an opaque partner; and an
// alpha-only union. Launchers spread jobs of 8,192 words and more over threads in flat bands;
// n <= 0, or a level whose low byte is 0, does nothing.
#pragma once
#include <cstdint>

// What a launcher hands to its band body.
struct RawBlendBand {
  uint32_t* first;
  const uint32_t* second;
  int64_t count;
  int32_t level;  // the behind operations' opacity byte
};

void raw_over(uint32_t* first, const uint32_t* second, int64_t n);
void raw_subtract(uint32_t* first, const uint32_t* second, int64_t n);
void raw_difference(uint32_t* first, const uint32_t* second, int64_t n);
void raw_over_gamma(uint32_t* first, const uint32_t* second, int64_t n);
void raw_behind(uint32_t* first, const uint32_t* second, int32_t level, int64_t n);
void raw_behind_gamma(uint32_t* first, const uint32_t* second, int32_t level, int64_t n);
void raw_behind_opaque(uint32_t* first, const uint32_t* second, int64_t n);
void raw_behind_opaque_gamma(uint32_t* first, const uint32_t* second, int64_t n);
void raw_over_opaque(uint32_t* first, const uint32_t* second, int64_t n);
void raw_over_opaque_gamma(uint32_t* first, const uint32_t* second, int64_t n);
void raw_alpha_union(uint32_t* first, const uint32_t* second, int64_t n);

// Band bodies: each takes the calling thread's flat band of the record's words.
void raw_over_band(const RawBlendBand* band);
void raw_subtract_band(const RawBlendBand* band);
void raw_difference_band(const RawBlendBand* band);
void raw_over_gamma_band(const RawBlendBand* band);
void raw_behind_band(const RawBlendBand* band);
void raw_behind_gamma_band(const RawBlendBand* band);
void raw_behind_opaque_band(const RawBlendBand* band);
void raw_behind_opaque_gamma_band(const RawBlendBand* band);
void raw_over_opaque_band(const RawBlendBand* band);
void raw_over_opaque_gamma_band(const RawBlendBand* band);
void raw_alpha_union_band(const RawBlendBand* band);

// Leaf rows (the serial forms); n must be 1 or more (difference_row does nothing for n <= 0).
void alpha_over_row(uint32_t* first, const uint32_t* second, int64_t n);
void subtract_row(uint32_t* first, const uint32_t* second, int64_t n);
void difference_row(uint32_t* first, const uint32_t* second, int64_t n);
void gamma_over_row(uint32_t* first, const uint32_t* second, int64_t n);
void behind_row(uint32_t* first, const uint32_t* second, int32_t level, int64_t n);
void gamma_behind_row(uint32_t* first, const uint32_t* second, int32_t level, int64_t n);
void gamma_behind_opaque_row(uint32_t* first, const uint32_t* second, int64_t n);
void gamma_over_opaque_row(uint32_t* first, const uint32_t* second, int64_t n);
