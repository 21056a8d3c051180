// The pen shape table (kernel and keyword of each shape), the pen mode keywords, the direction
// tables and the kernels' shared state and arithmetic helpers.
#include "paint/pen_kernels.h"

// Supplies the lookup tables and integer helpers the pen kernels share. A shape number picks its
// stamp kernel by position, and a separate table pairs keywords with shape and mode numbers.
// Kernel state lives in one instance handed out by reference, so a change made through it is seen
// by later callers.
const int8_t pen_neighbour_dx[8] = {1, 1, 1, -1, -1, -1, 0, 0};
const int8_t pen_neighbour_dy[8] = {1, -1, 0, 1, -1, 0, 1, -1};
// Consecutive entries lie 45 degrees apart, so one index step modulo 8 is an eighth turn and
// adding 4 reverses the heading.
const int8_t pen_heading_dx[8] = {0, 1, 1, 1, 0, -1, -1, -1};
const int8_t pen_heading_dy[8] = {1, 1, 0, -1, -1, -1, 0, 1};

const pen_stamp_kernel pen_stamp_table[kPenShapeCount] = {
    pen_kernel_max,       pen_kernel_max,       pen_kernel_max,       pen_kernel_max,
    pen_kernel_add,       pen_kernel_add,       pen_kernel_spray,     pen_kernel_shade,
    pen_kernel_gradient,  pen_kernel_drybrush,  pen_kernel_chalk,     pen_kernel_fur,
    pen_kernel_chalk,     pen_kernel_hachures,  pen_kernel_spots,     pen_kernel_spots,
    pen_kernel_smoke,     pen_kernel_grass,     pen_kernel_branch,    pen_kernel_leaves,
    pen_kernel_knotty,    pen_kernel_fractured, pen_kernel_trunk,     pen_kernel_stripes,
    pen_kernel_litter,    pen_kernel_splash,    pen_kernel_sponge,    pen_kernel_plaster,
    pen_kernel_hard_chalk, pen_kernel_max};

const PenKeyword pen_keyword_table[] = {
    {'P', 0, "SQARE"},      {'P', 1, "ROUND"},     {'P', 2, "SMOOTH"},    {'P', 3, "FUZZY"},
    {'P', 4, "SOFT"},       {'P', 5, "PENCIL"},    {'P', 6, "AIRBRUSH"},  {'P', 7, "SHADE"},
    {'P', 8, "GRADIENT"},   {'P', 9, "DRYBRUSH"},  {'P', 10, "SOFTCHALK"}, {'P', 11, "FUR"},
    {'P', 12, "CHALK"},     {'P', 13, "HACHURES"}, {'P', 14, "SPOTS"},    {'P', 15, "BLOBS"},
    {'P', 16, "SMOKE"},     {'P', 17, "GRASS"},    {'P', 18, "BRANCH"},   {'P', 19, "LEAVES"},
    {'P', 20, "KNOTTY"},    {'P', 21, "FRACTURED"}, {'P', 22, "TRUNK"},   {'P', 23, "STRIPES"},
    {'P', 24, "LITTER"},    {'P', 25, "SPLASH"},   {'P', 26, "SPONGE"},   {'P', 27, "PLASTER"},
    {'P', 28, "HARDCHALK"}, {'P', 29, "CONICAL"},
    {'Q', 0, "WRITE"},      {'Q', 1, "OVER"},      {'Q', 2, "BEHIND"},    {'Q', 3, "RECOLOR"},
    {'Q', 4, "REMAP"},      {'Q', 5, "ERASER"},    {'Q', 6, "CHROMAKEY"}, {'Q', 7, "CUTALPHA"},
    {'Q', 8, "HARDCUT"},    {'Q', 9, "GAMMA"},     {'Q', 10, "OVERLAY"},  {'Q', 10, "LIGHTNESS"},
    {'Q', 11, "HUE"},       {'Q', 12, "SHARPNESS"}, {'Q', 13, "THICKNESS"}, {'Q', 14, "SMUDGE"},
    {'Q', 15, "CLONE"},     {'Q', 22, "MASK"},
    {0, 0, ""}};

PenKernelState& pen_kernel_state() {
  static PenKernelState state{};
  return state;
}

pen_stamp_kernel pen_stamp_kernel_for(int32_t shape) {
  const int32_t index = shape & 31;
  return index < kPenShapeCount ? pen_stamp_table[index] : pen_kernel_max;
}

// Shifts n right once per base-4 digit, giving roughly half the root up to the root itself: 100
// has four digits and yields 6. Both 0 and 1 yield 0.
uint32_t pen_rough_root(uint32_t n) {
  uint32_t a = n, b = n;
  do {
    a >>= 2;
    b >>= 1;
  } while (a != 0);
  return b;
}

int32_t pen_direction_length(int32_t dx, int32_t dy, int32_t c) {
  const uint32_t q = uint32_t(dx * dx + dy * dy);
  const uint32_t root = pen_rough_root(q);
  // One Newton step refines the enlarged rough root. For (30, 40) with c = 1, q is 2500, root 39
  // and e 59, so the result is (59 + 42) / 2 = 50. When q is below 2 the root is 0, and c alone
  // must keep the divisor nonzero.
  const uint32_t e = root + (root >> 1) + uint32_t(c);
  return int32_t((e + q / e) >> 1);
}
