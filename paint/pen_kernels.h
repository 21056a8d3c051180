// Stamp kernels: each combines one pen footprint (or a procedural texture driven by it) into the
// coverage mask, the plane of one byte per canvas pixel in which a stroke gathers before the pen
// mode applies it. Also the pen shape and pen mode keyword table, the kernels' shared random
// stream and stroke-direction tracker, and the pen preview.
#pragma once
#include <cstdint>

#include "paint/pen_footprint.h"

// The kernels' module state; main thread only.
struct PenKernelState {
  uint32_t seed;        // shared 21-bit random stream of the kernels
  uint32_t saved_seed;  // second stream, swapped in by the span fills
  int32_t prev_cx, prev_cy;  // centre of the previous stamp of a direction-aware shape
  int32_t dir_x, dir_y;      // smoothed direction in 1/32 pixel; dir_x 4095: none yet
  uint32_t dab_countdown;    // 1/32 pixel still to travel before the next dab
};
constexpr int32_t kPenNoDirection = 4095;

// The one kernel state of the program (zero at start, never reset by the engine).
PenKernelState& pen_kernel_state();

// A stamp kernel: the window of the footprint that lies inside the clip (w by h, both at least
// 1) over the mask bytes under it, the value byte, and the unclipped top-left of the stamp.
using pen_stamp_kernel = void (*)(const uint8_t* stamp, uint8_t* mask, int32_t w, int32_t h,
                                int32_t stamp_stride, int32_t mask_stride, uint8_t value,
                                int32_t x, int32_t y);

// The kernel of each of the 30 shapes; pen_stamp_kernel_for also takes 30 and 31 (maximum).
extern const pen_stamp_kernel pen_stamp_table[kPenShapeCount];
pen_stamp_kernel pen_stamp_kernel_for(int32_t shape);

// Keyword records: the pen shapes (letter 'P'), then the pen modes (letter 'Q'), then a record
// with letter 0.
struct PenKeyword {
  char letter;
  uint8_t number;
  const char* name;
};
extern const PenKeyword pen_keyword_table[];

// Direction tables: the eight neighbours, and headings by 45 degrees from +y through +x.
extern const int8_t pen_neighbour_dx[8], pen_neighbour_dy[8];
extern const int8_t pen_heading_dx[8], pen_heading_dy[8];

// (x * 1493 + 1789597) mod 2^21.
inline uint32_t pen_random_step(uint32_t x) { return (x * 1493u + 1789597u) & 0x1FFFFFu; }
// A seed that depends only on the stamp position.
inline uint32_t pen_position_seed(int32_t x, int32_t y) {
  return ((pen_random_step(uint32_t(x)) >> 5) * uint32_t(y)) & 0x1FFFFFu;
}
// About half the square root of n (0 for n = 1).
uint32_t pen_rough_root(uint32_t n);
// Length of a direction with the rough root and one Newton step; c is the start bias.
int32_t pen_direction_length(int32_t dx, int32_t dy, int32_t c);

void pen_kernel_max(const uint8_t*, uint8_t*, int32_t, int32_t, int32_t, int32_t, uint8_t, int32_t, int32_t);
void pen_kernel_add(const uint8_t*, uint8_t*, int32_t, int32_t, int32_t, int32_t, uint8_t, int32_t, int32_t);
void pen_kernel_spray(const uint8_t*, uint8_t*, int32_t, int32_t, int32_t, int32_t, uint8_t, int32_t, int32_t);
void pen_kernel_shade(const uint8_t*, uint8_t*, int32_t, int32_t, int32_t, int32_t, uint8_t, int32_t, int32_t);
void pen_kernel_gradient(const uint8_t*, uint8_t*, int32_t, int32_t, int32_t, int32_t, uint8_t, int32_t, int32_t);
void pen_kernel_fur(const uint8_t*, uint8_t*, int32_t, int32_t, int32_t, int32_t, uint8_t, int32_t, int32_t);
void pen_kernel_chalk(const uint8_t*, uint8_t*, int32_t, int32_t, int32_t, int32_t, uint8_t, int32_t, int32_t);
void pen_kernel_hard_chalk(const uint8_t*, uint8_t*, int32_t, int32_t, int32_t, int32_t, uint8_t, int32_t, int32_t);
void pen_kernel_drybrush(const uint8_t*, uint8_t*, int32_t, int32_t, int32_t, int32_t, uint8_t, int32_t, int32_t);
void pen_kernel_spots(const uint8_t*, uint8_t*, int32_t, int32_t, int32_t, int32_t, uint8_t, int32_t, int32_t);
void pen_kernel_smoke(const uint8_t*, uint8_t*, int32_t, int32_t, int32_t, int32_t, uint8_t, int32_t, int32_t);
void pen_kernel_hachures(const uint8_t*, uint8_t*, int32_t, int32_t, int32_t, int32_t, uint8_t, int32_t, int32_t);
void pen_kernel_grass(const uint8_t*, uint8_t*, int32_t, int32_t, int32_t, int32_t, uint8_t, int32_t, int32_t);
void pen_kernel_branch(const uint8_t*, uint8_t*, int32_t, int32_t, int32_t, int32_t, uint8_t, int32_t, int32_t);
void pen_kernel_leaves(const uint8_t*, uint8_t*, int32_t, int32_t, int32_t, int32_t, uint8_t, int32_t, int32_t);
void pen_kernel_knotty(const uint8_t*, uint8_t*, int32_t, int32_t, int32_t, int32_t, uint8_t, int32_t, int32_t);
void pen_kernel_fractured(const uint8_t*, uint8_t*, int32_t, int32_t, int32_t, int32_t, uint8_t, int32_t, int32_t);
void pen_kernel_trunk(const uint8_t*, uint8_t*, int32_t, int32_t, int32_t, int32_t, uint8_t, int32_t, int32_t);
void pen_kernel_stripes(const uint8_t*, uint8_t*, int32_t, int32_t, int32_t, int32_t, uint8_t, int32_t, int32_t);
void pen_kernel_litter(const uint8_t*, uint8_t*, int32_t, int32_t, int32_t, int32_t, uint8_t, int32_t, int32_t);
void pen_kernel_splash(const uint8_t*, uint8_t*, int32_t, int32_t, int32_t, int32_t, uint8_t, int32_t, int32_t);
void pen_kernel_sponge(const uint8_t*, uint8_t*, int32_t, int32_t, int32_t, int32_t, uint8_t, int32_t, int32_t);
void pen_kernel_plaster(const uint8_t*, uint8_t*, int32_t, int32_t, int32_t, int32_t, uint8_t, int32_t, int32_t);

// Draws the sample a pen shape shows: the shape's kernel with fixed seeds over a stamp of
// w by h centred in a wider mask; the kernel state is left as it was found.
void pen_preview_draw(const uint8_t* stamp, uint8_t* mask, int32_t w, int32_t h,
                      int32_t stamp_stride, int32_t mask_stride, int32_t shape);
