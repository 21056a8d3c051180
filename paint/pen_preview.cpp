// The pen preview: a sample of a shape drawn with fixed seeds, smeared sideways for the shapes
// whose single stamp says little, without disturbing the kernels' stream or direction.
#include "paint/pen_kernels.h"

namespace {

enum Shape : int32_t {
  kAirbrush = 6, kShade = 7, kGradient = 8, kDrybrush = 9, kSoftChalk = 10, kFur = 11, kChalk = 12,
  kHachures = 13, kSpots = 14, kBlobs = 15, kSmoke = 16, kGrass = 17, kBranch = 18, kLeaves = 19,
  kKnotty = 20, kFractured = 21, kTrunk = 22, kStripes = 23, kLitter = 24, kSplash = 25,
  kSponge = 26, kPlaster = 27, kHardChalk = 28
};

constexpr uint32_t kTextureSeed = 1538536;
constexpr uint32_t kBranchSeed = 1681954;

struct PreviewPlan {
  int32_t count = 1, step = 0, value = 255;
  int32_t mask_shift = 0;  // bytes the mask start moves left
};

// The smear: as many stamps one pixel apart as the mask leaves room for, else six in place.
void smear(PreviewPlan& plan, int32_t mask_stride, int32_t stamp_stride) {
  const int32_t room = mask_stride - stamp_stride;
  if (room >= 8) plan = {8, 1, plan.value, 4};
  else if (room >= 6) plan = {6, 1, plan.value, 3};
  else if (room >= 4) plan = {4, 1, plan.value, 2};
  else plan = {6, 0, plan.value, 0};
}

}  // namespace

void pen_preview_draw(const uint8_t* stamp, uint8_t* mask, int32_t w, int32_t h, int32_t stamp_stride,
                      int32_t mask_stride, int32_t shape) {
  PenKernelState& st = pen_kernel_state();
  const PenKernelState saved = st;
  st.seed = 100;
  mask += (mask_stride - stamp_stride) >> 1;
  PreviewPlan plan;
  auto direction = [&](int32_t dx, int32_t dy, int32_t cx, int32_t cy) {
    st.dir_x = dx;
    st.dir_y = dy;
    st.prev_cx = cx;
    st.prev_cy = cy;
  };
  switch (shape & 31) {
    case kAirbrush: plan.count = 8; break;
    case kGradient:
    case kSponge:
    case kPlaster:
      direction(0, 32, (w >> 1) + 1, h >> 1);
      st.dab_countdown = 0;
      break;
    case kDrybrush:
    case kSplash:
      st.seed = kTextureSeed;
      smear(plan, mask_stride, stamp_stride);
      break;
    case kSoftChalk:
    case kChalk:
    case kLitter:
    case kHardChalk:
      plan.value = 160;
      st.seed = kTextureSeed;
      smear(plan, mask_stride, stamp_stride);
      break;
    case kShade:
    case kFur:
    case kLeaves:
    case kKnotty:
    case kFractured:
    case kTrunk:
    case kStripes: smear(plan, mask_stride, stamp_stride); break;
    case kHachures:
      smear(plan, mask_stride, stamp_stride);
      st.seed = kTextureSeed;
      plan.count *= 4;
      plan.step = 2;
      break;
    case kBranch:
      smear(plan, mask_stride, stamp_stride);
      st.seed = kBranchSeed;
      direction(32, 0, (w >> 1) + (plan.step == 0 ? 1 : 0), (h >> 1) + 1);
      break;
    case kSpots:
      st.seed = 300;
      plan.count = 5;
      break;
    case kBlobs:
    case kGrass: plan.count = 5; break;
    case kSmoke:
      st.seed = 200;
      plan.count = 8;
      break;
    default: break;
  }
  // Stamps are placed from this offset in the mask row; the long hatching smear would run off
  // the row's end and wrap into the rows below, so stamps that do not fit the row are left out.
  const int32_t start = ((mask_stride - stamp_stride) >> 1) - plan.mask_shift;
  mask -= plan.mask_shift;
  const pen_stamp_kernel kernel = pen_stamp_kernel_for(shape);
  for (int32_t k = 0; k < plan.count; ++k) {
    const int32_t offset = start + k * plan.step;
    if (offset < 0 || offset + w > mask_stride) continue;
    kernel(stamp, mask + k * plan.step, w, h, stamp_stride, mask_stride, uint8_t(plan.value), 1 + k * plan.step, 1);
  }
  st.seed = saved.seed;
  st.prev_cx = saved.prev_cx;
  st.prev_cy = saved.prev_cy;
  st.dir_x = saved.dir_x;
  st.dir_y = saved.dir_y;
}
