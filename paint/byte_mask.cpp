// Byte-mask fills, line search, region walk, enclosed regions, small-region marking, preview.
#include "paint/byte_mask.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "camera/cam_module.h"

// Marks, counts and labels 4-connected regions in a byte mask. bytemask_region_walk is the core:
// from a seed it sets the mark bit on the pixels it reaches and passes the runs above and below
// through a WalkQueue. The frame walk, which the enclosed-region search builds on, and the
// small-region marking start it from pixels that are still eligible. The mark bit is the state
// they share: a marked pixel stops a walk, so marks left in the mask act as walls. The assertion
// guarantees that the ring fits into the camera work area it may borrow.
static_assert(kCameraWorkAreaSize >= kRegionWalkRingBytes);

namespace {

// Borrowed, not freed here. A queue reads it once in its constructor, so a change takes effect
// with the next walk.
RegionWalkEntry* g_attached_ring = nullptr;
// One static ring serves every walk that has no other, so two such walks must not overlap in time.
RegionWalkEntry g_own_ring[kRegionWalkRingEntries];
bool g_fail_allocations = false;

// The walk queue: strictly first in, first out. The ring holds the oldest pending entries; once
// it is full, newer ones wait in the spill queue and move into the ring as it empties.
// The ring: one handed in by bytemask_walk_ring_attach, else the head of the camera module's
// work area while that module runs, else the walk's own.
RegionWalkEntry* walk_ring() {
  if (g_attached_ring) return g_attached_ring;
  if (CameraState* camera = camera_state()) return reinterpret_cast<RegionWalkEntry*>(camera->work_area);
  return g_own_ring;
}

// Entries wait in the spill only while the ring is full, because pop refills the ring at once. An
// empty ring therefore means that nothing is pending, and front() is valid whenever pending() is
// above zero.
class WalkQueue {
 public:
  WalkQueue() : ring_(walk_ring()) {}
  ~WalkQueue() { std::free(spill_); }
  WalkQueue(const WalkQueue&) = delete;
  WalkQueue& operator=(const WalkQueue&) = delete;

  int32_t pending() const { return ring_count_ + int32_t(spill_end_ - spill_head_); }
  const RegionWalkEntry& front() const { return ring_[read_]; }

  // False when the entry found no room (the spill queue could not grow).
  bool push(const RegionWalkEntry& e) {
    // Once anything waits in the spill, a new entry must queue behind it, or it would overtake
    // older ones.
    if (ring_count_ < kRegionWalkRingEntries && spill_head_ == spill_end_) {
      ring_[write_] = e;
      write_ = write_ == kRegionWalkRingEntries - 1 ? 0 : write_ + 1;
      ++ring_count_;
      return true;
    }
    if (spill_end_ == spill_capacity_ && !grow()) return false;
    spill_[spill_end_++] = e;
    return true;
  }

  void pop() {
    read_ = read_ == kRegionWalkRingEntries - 1 ? 0 : read_ + 1;
    --ring_count_;
    // With a full ring, write_ equals the slot just read, so the oldest spilled entry takes the
    // freed place. For example, popping slot 0 moves read_ to 1 and refills slot 0.
    if (spill_head_ < spill_end_) {
      ring_[write_] = spill_[spill_head_++];
      write_ = write_ == kRegionWalkRingEntries - 1 ? 0 : write_ + 1;
      ++ring_count_;
      // Resetting both ends of a drained spill lets its buffer be used again from the start.
      if (spill_head_ == spill_end_) spill_head_ = spill_end_ = 0;
    }
  }

 private:
  bool grow() {
    // push calls this only with spill_end_ at the capacity, so any consumed head gives room
    // without an allocation: of 4,096 entries with 100 consumed, 3,996 move down and 100 slots
    // come free.
    if (spill_head_ > 0) {  // reuse the room of entries already moved into the ring
      std::memmove(spill_, spill_ + spill_head_, size_t(spill_end_ - spill_head_) * sizeof(RegionWalkEntry));
      spill_end_ -= spill_head_;
      spill_head_ = 0;
      if (spill_end_ < spill_capacity_) return true;
    }
    if (g_fail_allocations) return false;
    const int64_t capacity = spill_capacity_ ? spill_capacity_ * 2 : 4096;
    auto* grown = static_cast<RegionWalkEntry*>(std::realloc(spill_, size_t(capacity) * sizeof(RegionWalkEntry)));
    // A failed realloc leaves the old block valid and spill_ still points to it, so the waiting
    // entries survive and the destructor can free them.
    if (!grown) return false;
    spill_ = grown;
    spill_capacity_ = capacity;
    return true;
  }

  RegionWalkEntry* ring_;
  int32_t read_ = 0, write_ = 0, ring_count_ = 0;
  RegionWalkEntry* spill_ = nullptr;
  int64_t spill_head_ = 0, spill_end_ = 0, spill_capacity_ = 0;
};

// The push rule of one side (above or below) for the pixel being visited.
struct Arm {
  // True while the next eligible pixel would begin a new run. A push clears it and an ineligible
  // pixel sets it again, so neighbours set, set, clear, set give two entries, not three.
  bool armed = true;
};

}  // namespace

void bytemask_walk_ring_attach(void* work_area) { g_attached_ring = static_cast<RegionWalkEntry*>(work_area); }

void bytemask_walk_fail_allocations(bool fail) { g_fail_allocations = fail; }

void bytemask_fill(uint8_t* buffer, uint32_t value, int64_t length) {
  // The length test also keeps a negative length from turning into a huge size_t.
  if (length > 0) std::memset(buffer, int(value & 0xFF), size_t(length));
}

int32_t bytemask_line_search(const uint8_t* mask, Rect* seg, int32_t width, int32_t height) {
  int32_t x = seg->x1, y = seg->y1;
  auto inside = [&](int32_t px, int32_t py) { return px >= 0 && py >= 0 && px < width && py < height; };
  if (!inside(x, y)) return kLineSearchMiss;
  // Taken in 64 bits because the end point may lie far outside the mask, where a 32-bit difference
  // could overflow.
  const int64_t dx = int64_t(seg->x2) - x, dy = int64_t(seg->y2) - y;
  if (dx == 0 && dy == 0) return (mask[int64_t(y) * width + x] & 0x0F) ? 0 : kLineSearchMiss;
  const int64_t adx = dx < 0 ? -dx : dx, ady = dy < 0 ? -dy : dy;
  const bool along_x = adx >= ady;
  const int64_t major = along_x ? adx : ady, minor = along_x ? ady : adx;
  const int32_t sx = dx > 0 ? 1 : dx < 0 ? -1 : 0, sy = dy > 0 ? 1 : dy < 0 ? -1 : 0;
  // Starting at half the major distance centres the minor steps. For dx = 4, dy = 2 the error
  // starts at 2 and the visited points are (0,0), (1,1), (2,1), (3,2), (4,2) relative to the
  // start.
  int64_t error = major >> 1;
  for (int64_t i = 0; i <= major; ++i) {
    if (!inside(x, y)) return kLineSearchMiss;
    if (mask[int64_t(y) * width + x] != 0) {
      seg->x2 = x;
      seg->y2 = y;
      return int32_t(i);
    }
    error += minor;
    if (error >= major) {
      error -= major;
      x += sx;
      y += sy;
    } else if (along_x) {
      x += sx;
    } else {
      y += sy;
    }
  }
  return kLineSearchMiss;
}

// Each queue entry is a pixel somewhere in a run. The walk follows its row to the right, then to
// the left, marking as it goes. An ineligible seed gives count 0.
Status bytemask_region_walk(RegionWalk* walk, uint8_t* seed, int32_t x, int32_t y) {
  const int32_t width = walk->width, height = walk->height;
  walk->bounds = Rect{x, y, x + 1, y};
  walk->count = 0;
  walk->queue_peak = 1;
  WalkQueue queue;
  // The result can be ignored: the first entry always fits the empty ring.
  queue.push(RegionWalkEntry{seed, x, y});
  bool lost = false;
  int64_t count = 0;
  Rect b = walk->bounds;
  int32_t peak = 1;

  while (queue.pending() > 0) {
    // Copied because pop may refill the slot, while the left pass below still needs the entry.
    const RegionWalkEntry e = queue.front();
    // Several neighbours can queue the same run; whichever entry comes later finds its pixel
    // already marked and is dropped.
    if (!bytemask_eligible(*e.pixel)) {
      queue.pop();
      continue;
    }
    b.y1 = std::min(b.y1, e.y);
    b.y2 = std::max(b.y2, e.y);
    // On the first or last row the offset is 0, so the side test looks at the visited pixel
    // itself. That pixel has just been marked and is not eligible, so nothing is pushed and no
    // byte outside the mask is read. Marking must stay ahead of the side tests.
    const int64_t up = e.y > 0 ? -int64_t(width) : 0, down = e.y < height - 1 ? int64_t(width) : 0;
    // Marks one pixel and pushes the runs above and below it that are not pushed yet.
    auto visit = [&](uint8_t* p, int32_t px, Arm& above, Arm& below) {
      ++count;
      *p |= kMaskMark;
      auto side = [&](uint8_t* q, int32_t qy, Arm& arm) {
        const bool eligible = bytemask_eligible(*q);
        if (arm.armed && eligible) {
          // After a failed push the arm stays armed, so the next pixel of that run tries again.
          if (queue.push(RegionWalkEntry{q, px, qy})) {
            peak = std::max(peak, queue.pending());
            arm.armed = false;
          } else {
            lost = true;
          }
        } else if (!arm.armed && !eligible) {
          arm.armed = true;
        }
      };
      side(p + up, e.y - 1, above);
      side(p + down, e.y + 1, below);
    };
    Arm above, below;
    int32_t px = e.x;
    uint8_t* p = e.pixel;
    while (px < width && bytemask_eligible(*p)) {
      visit(p, px, above, below);
      ++px;
      ++p;
    }
    b.x2 = std::max(b.x2, px);
    queue.pop();
    // An entry is the first pixel seen of its run, not its left end, so the rest lies to the left.
    // The test on e.x keeps the walk from stepping into the end of the previous row.
    if (e.x > 0 && bytemask_eligible(e.pixel[-1])) {
      // Fresh arms may queue a run that spans e.x a second time; the eligibility test at the front
      // of the queue discards the repeat.
      Arm left_above, left_below;
      px = e.x - 1;
      p = e.pixel - 1;
      while (px >= 0 && bytemask_eligible(*p)) {
        visit(p, px, left_above, left_below);
        --px;
        --p;
      }
      b.x1 = std::min(b.x1, px + 1);
    }
  }
  // Up to here y2 was the last row itself, while x2 was already exclusive.
  b.y2 += 1;
  walk->bounds = b;
  walk->count = count;
  walk->queue_peak = peak;
  return lost ? STATUS_NO_MEMORY : STATUS_OK;
}

// The marked frame is a wall that keeps the walks inside. Afterwards a pixel inside that is still
// eligible reaches no open side. Each walk overwrites the bounds and count in walk, so they
// describe only the last one.
Status bytemask_frame_walk(RegionWalk* walk, uint8_t* mask, const Rect& r) {
  const int32_t width = walk->width, height = walk->height;
  const int32_t left = r.x1, top = r.y1, right = r.x2, bottom = r.y2;
  auto at = [&](int32_t px, int32_t py) -> uint8_t& { return mask[int64_t(py) * width + px]; };
  const bool has_top = top > 0, has_left = left > 0, has_right = right < width, has_bottom = bottom < height;
  // A side on the mask edge gets no frame. For {2, 2, 6, 6} in a 10 by 10 mask the frame is rows 1
  // and 6 and columns 1 and 6, corners included.
  const int32_t frame_x1 = has_left ? left - 1 : left, frame_x2 = has_right ? right + 1 : right;
  if (has_top)
    for (int32_t px = frame_x1; px < frame_x2; ++px) at(px, top - 1) |= kMaskMark;
  if (has_bottom)
    for (int32_t px = frame_x1; px < frame_x2; ++px) at(px, bottom) |= kMaskMark;
  for (int32_t py = top; py < bottom; ++py) {
    if (has_left) at(left - 1, py) |= kMaskMark;
    if (has_right) at(right, py) |= kMaskMark;
  }

  Status status = STATUS_OK;
  auto walk_from = [&](int32_t px, int32_t py) {
    if (bytemask_eligible(at(px, py)) && bytemask_region_walk(walk, &at(px, py), px, py) != STATUS_OK)
      status = STATUS_NO_MEMORY;
  };
  if (has_top)
    for (int32_t px = left; px < right; ++px) walk_from(px, top);
  if (has_left)
    for (int32_t py = top; py < bottom; ++py) walk_from(left, py);
  if (has_right)
    for (int32_t py = top; py < bottom; ++py) walk_from(right - 1, py);
  if (has_bottom)
    for (int32_t px = left; px < right; ++px) walk_from(px, bottom - 1);
  return status;
}

Status bytemask_enclosed_regions(RegionWalk* walk, uint8_t* mask, const Rect& rect) {
  const int32_t width = walk->width, height = walk->height;
  const int32_t left = std::max(rect.x1, 0), top = std::max(rect.y1, 0);
  const int32_t right = std::min(rect.x2, width), bottom = std::min(rect.y2, height);
  if (int64_t(right) - left <= 2 || int64_t(bottom) - top <= 2) {
    walk->count = 0;
    return STATUS_OK;
  }
  auto at = [&](int32_t px, int32_t py) -> uint8_t& { return mask[int64_t(py) * width + px]; };
  const bool has_right = right < width, has_bottom = bottom < height;
  // The status is passed on because an incomplete walk can leave open pixels eligible, which the
  // loop below counts as enclosed.
  Status status = bytemask_frame_walk(walk, mask, Rect{left, top, right, bottom});

  // Starts inverted so that the first pixel sets all four sides. With no pixel found it stays
  // meaningless, so test count before using the bounds.
  Rect b{right, bottom, left, top};
  int64_t count = 0;
  for (int32_t py = top; py < bottom; ++py) {
    for (int32_t px = left; px < right; ++px) {
      uint8_t& v = at(px, py);
      if (bytemask_eligible(v)) {
        v |= kMaskMark;
        b.x1 = std::min(b.x1, px);
        b.y1 = std::min(b.y1, py);
        b.x2 = std::max(b.x2, px);
        b.y2 = std::max(b.y2, py);
        ++count;
      } else {
        // Walked pixels lose their mark here, 0xC0 becoming 0x40, so only enclosed ones end up
        // marked inside. The frame outside keeps its marks.
        v &= kMaskSet | kMaskBoundary;
      }
    }
    if (has_right) at(right, py) |= kMaskBoundary;
  }
  if (has_bottom)
    for (int32_t px = left; px < right; ++px) at(px, bottom) |= kMaskBoundary;
  b.x2 += 1;
  b.y2 += 1;
  walk->bounds = b;
  walk->count = count;
  return status;
}

// No walk and no frame: pixels count whether connected or not, and those already marked are
// skipped.
void bytemask_rect_region(RegionWalk* walk, uint8_t* mask, const Rect& rect) {
  const int32_t width = walk->width, height = walk->height;
  const int32_t left = std::max(rect.x1, 0), top = std::max(rect.y1, 0);
  const int32_t right = std::min(rect.x2, width), bottom = std::min(rect.y2, height);
  walk->count = 0;
  if (int64_t(right) - left <= 2 || int64_t(bottom) - top <= 2) return;
  Rect b{right, bottom, left, top};
  int64_t count = 0;
  for (int32_t py = top; py < bottom; ++py) {
    uint8_t* row = mask + int64_t(py) * width;
    for (int32_t px = left; px < right; ++px) {
      if (!bytemask_eligible(row[px])) continue;
      row[px] |= kMaskMark;
      b.x1 = std::min(b.x1, px);
      b.y1 = std::min(b.y1, py);
      b.x2 = std::max(b.x2, px + 1);
      b.y2 = std::max(b.y2, py + 1);
      ++count;
    }
  }
  walk->bounds = b;
  walk->count = count;
}

Status bytemask_mark_small_regions(RegionWalk* walk) {
  const int32_t width = walk->width, height = walk->height;
  Status result = STATUS_OK;
  bool lost = false;
  for (int32_t py = height - 1; py >= 0; --py) {
    for (int32_t px = width - 1; px >= 0; --px) {
      uint8_t* p = walk->mask + int64_t(py) * width + px;
      if (!bytemask_eligible(*p)) continue;
      if (bytemask_region_walk(walk, p, px, py) != STATUS_OK) lost = true;
      // A region of exactly the threshold is small: with 50, an area of 50 gets 0xC1 and 51 gets
      // 0xC2.
      const bool large = walk->count > walk->area_threshold;
      if (!large) result = STATUS_NONE;
      const uint8_t label = large ? 0xC2 : 0xC1;
      // Bounding boxes of regions may overlap, but earlier regions already carry a label, so the
      // exact test for 0xC0 leaves them alone.
      for (int32_t ry = walk->bounds.y1; ry < walk->bounds.y2; ++ry) {
        uint8_t* row = walk->mask + int64_t(ry) * width;
        for (int32_t rx = walk->bounds.x1; rx < walk->bounds.x2; ++rx)
          if (row[rx] == 0xC0) row[rx] = label;
      }
    }
  }
  return lost ? STATUS_NO_MEMORY : result;
}

void bytemask_preview(const uint8_t* mask, uint32_t* words, int64_t length) {
  for (int64_t i = 0; i < length; ++i) {
    const uint8_t b = mask[i];
    // The mark bit has no effect, so after the small-region marking 0xC2 shows black and 0xC1
    // grey.
    if (b & kMaskSet) words[i] = (b & kMaskBoundary) ? 0xFF000000u : 0xFF606060u;
    else words[i] = (b & kMaskBoundary) ? 0xFFFF8080u : 0xFFFFFFFFu;
  }
}
