// Rectangle healing: every region the rectangle encloses (touching none of its sides that have
// mask beyond them) is a spot, filled from its surroundings either all at once or spot by spot.
#include <algorithm>

#include "paint/healer.h"

namespace {

constexpr uint8_t kKeep = kMaskSet | kHealExcluded | kMaskBoundary;
constexpr uint8_t kSpotFlag = kMaskMark | kHealSpot;

void fill(RegionWalk* walk, uint8_t* mask, int32_t kind) {
  if (kind == 2) healer_gradient(walk, mask, kSpotFlag);
  else if (kind == 1) healer_dominant(walk, mask, kSpotFlag);
  else healer_spread(walk, mask, kSpotFlag);
}

}  // namespace

void healer_rect(RegionWalk* walk, uint8_t* mask, const Rect& rect, int32_t kind, int32_t grow) {
  const int32_t width = walk->width, height = walk->height;
  const Rect r{std::max(rect.x1, 0), std::max(rect.y1, 0), std::min(rect.x2, width), std::min(rect.y2, height)};
  if (int64_t(r.x2) - r.x1 <= 2 || int64_t(r.y2) - r.y1 <= 2) {
    walk->count = 0;
    return;
  }
  bytemask_frame_walk(walk, mask, r);
  auto at = [&](int32_t x, int32_t y) -> uint8_t& { return mask[int64_t(y) * width + x]; };
  const bool all_at_once = kind == 3 || (grow > 0 && kind != 1);
  Rect b{r.x2, r.y2, r.x1, r.y1};
  int64_t count = 0;
  for (int32_t y = r.y1; y < r.y2; ++y) {
    for (int32_t x = r.x1; x < r.x2; ++x) {
      uint8_t& v = at(x, y);
      if (bytemask_eligible(v)) {
        v |= all_at_once ? kSpotFlag : kHealSpot;
        b = Rect{std::min(b.x1, x), std::min(b.y1, y), std::max(b.x2, x), std::max(b.y2, y)};
        ++count;
      } else {
        v &= kKeep;
      }
    }
    if (r.x2 < width) at(r.x2, y) |= kMaskBoundary;
  }
  if (!all_at_once && r.y2 < height)
    for (int32_t x = r.x1; x < r.x2; ++x) at(x, r.y2) |= kMaskBoundary;
  b.x2 += 1;
  b.y2 += 1;
  walk->bounds = b;
  walk->count = count;
  if (count == 0) return;
  if (all_at_once) {
    if (grow > 0) healer_grow(walk, mask, &r, kSpotFlag, grow);
    fill(walk, mask, kind);
    walk->count = count;
    return;
  }
  // Spot by spot: each walk marks one spot, its fill clears the spot marks.
  const Rect all = b;
  for (int32_t y = all.y1; y < all.y2; ++y)
    for (int32_t x = all.x1; x < all.x2; ++x) {
      if (!(at(x, y) & kHealSpot) || !bytemask_eligible(at(x, y))) continue;
      bytemask_region_walk(walk, &at(x, y), x, y);
      if (kind == 1 && grow > 0) healer_grow(walk, mask, &r, kSpotFlag, grow);
      fill(walk, mask, kind);
    }
  walk->bounds = all;
  walk->count = count;
}
