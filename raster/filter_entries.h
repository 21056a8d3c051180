// The entry guards shared by the blur and feathering forms: the uniform hint found when the
// caller did not give it, and the run-coded forms that expand, filter and code again.
#pragma once

#include <cstdint>

#include "image/run_coded_image.h"

namespace tamlo::filters {

// The hint of a raw picture: the given one, else the uniform-colour test's answer.
inline uint32_t raw_hint(const uint32_t* p, int32_t width, int32_t height, uint32_t hint) {
  return hint != 0 ? hint : raw_uniform_colour(p, int64_t(width) * height);
}

// True when the raw picture has a visible pixel by its hint (1: none; 0: scanned for).
inline bool raw_has_visible(const uint32_t* p, int32_t width, int32_t height, uint32_t hint) {
  return hint != 1 && raw_hint(p, width, height, hint) != 1;
}

// A run-coded form: nothing for an empty size without a hint or for a picture with no visible
// pixel (it stays run-coded); else expanded, filtered (pictures of two rows and columns or
// more) by filter(hint), and coded again when `recode` is set.
template <class Filter>
void runs_filter(uint32_t* p, int32_t width, int32_t height, uint32_t hint, bool recode, Filter&& filter) {
  if (hint == 0) {
    if (width <= 0 || height <= 0) return;
    hint = runs_uniform_colour(p, width, height);
  }
  if (hint == 1) return;
  expand_runs(p, width, height);
  if (width > 1 && height > 1) filter(hint);
  if (recode) compress_runs(p, width, height);
}

// A counted form: always expanded and coded again; filtered when `wanted` and the picture has
// two rows and columns or more. Answers the stored-row count.
template <class Filter>
int32_t runs_filter_counted(uint32_t* p, int32_t width, int32_t height, bool wanted, Filter&& filter) {
  expand_runs(p, width, height);
  if (wanted && width > 1 && height > 1) filter();
  return compress_runs_counted(p, width, height);
}

}  // namespace tamlo::filters
