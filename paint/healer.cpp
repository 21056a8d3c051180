// The grow step and the "Extend inwards" and "Dominant color" fills of the healer.
#include "paint/healer.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

// Widens a flagged region of the byte mask, or repaints it from neighbouring colours, using spare
// bits of the mask itself as scratch. Growing, where wanted, comes before a fill, because it also
// widens walk->bounds, the box in which the fills look for region pixels. Both fills set
// kHealWorking while they run and clear it before they return, so the next fill starts from
// unmarked bytes. The dominant count also keeps its tallies in file-wide tables, so two counts
// cannot overlap.
constexpr uint32_t kTransparentWord = 0xFFFF;

bool in_region(uint8_t b, uint8_t flag) { return (b & flag) == flag; }
// Tests the whole upper half, so 0x0000 is as transparent as kTransparentWord.
bool transparent(uint32_t w) { return w < 0x10000; }

// One sweep along a line of count bytes at the given step: every unflagged byte after a
// flagged one starts a run of n flagged bytes, judged on the bytes as they were before.
void grow_sweep(uint8_t* first, int64_t step, int32_t count, uint8_t flag, int32_t n) {
  bool previous = false;
  int32_t left = 0;
  uint8_t* p = first;
  for (int32_t i = 0; i < count; ++i, p += step) {
    const bool flagged = in_region(*p, flag);
    if (!flagged && previous) left = n;
    if (!flagged && left > 0) {
      *p |= flag;
      --left;
    } else if (flagged) {
      left = 0;
    }
    // Takes the value read before the write, so bytes flagged by this sweep start no runs: with n
    // = 2, 1 0 0 0 0 becomes 1 1 1 0 0.
    previous = flagged;
  }
}

// Calls pixel(x, y, byte) for every byte of the bounds.
template <typename Pixel>
void bounds_walk(const RegionWalk* walk, uint8_t* mask, Pixel&& pixel) {
  const Rect& b = walk->bounds;
  // healer_spread depends on this order: the pixels above and to the left have been visited, those
  // below and to the right have not.
  for (int32_t y = std::max(b.y1, 0); y < std::min(b.y2, walk->height); ++y)
    for (int32_t x = std::max(b.x1, 0); x < std::min(b.x2, walk->width); ++x)
      pixel(x, y, mask[int64_t(y) * walk->width + x]);
}

// Page nodes of the dominant-colour count: kept between calls, cleared on use.
struct PageNode {
  int32_t highest;
  uint32_t counts[256];
  uint8_t strengths[256];
};
PageNode* g_pages[256];
// Cleared for each count, so that a page kept from an earlier call is zeroed only when a colour
// first needs it.
bool g_page_used[256];
struct Bucket {
  uint32_t colour, count;
};
Bucket g_buckets[4096];

}  // namespace

void healer_grow(RegionWalk* walk, uint8_t* mask, const Rect* clip, uint8_t flag, int32_t n) {
  Rect box{walk->bounds.x1 - n, walk->bounds.y1 - n, walk->bounds.x2 + n, walk->bounds.y2 + n};
  if (clip) {
    box.x1 = std::max(box.x1, clip->x1);
    box.y1 = std::max(box.y1, clip->y1);
    box.x2 = std::min(box.x2, clip->x2);
    box.y2 = std::min(box.y2, clip->y2);
  }
  box.x1 = std::max(box.x1, 0);
  box.y1 = std::max(box.y1, 0);
  box.x2 = std::min(box.x2, walk->width);
  box.y2 = std::min(box.y2, walk->height);
  // A box under two pixels either way leaves both mask and bounds untouched.
  if (box.x2 - box.x1 < 2 || box.y2 - box.y1 < 2) return;
  walk->bounds = box;
  const int64_t w = walk->width;
  const int32_t cols = box.x2 - box.x1, rows = box.y2 - box.y1;
  for (int32_t y = box.y1; y < box.y2; ++y) {
    uint8_t* row = mask + y * w + box.x1;
    grow_sweep(row, 1, cols, flag, n);
    grow_sweep(row + cols - 1, -1, cols, flag, n);
  }
  // Runs over the rows' result, which fills the corners: with n = 1 a single pixel becomes 3 x 1,
  // then 3 x 3.
  for (int32_t x = box.x1; x < box.x2; ++x) {
    uint8_t* column = mask + box.y1 * w + x;
    grow_sweep(column + (rows - 1) * w, -w, rows, flag, n);
    grow_sweep(column, w, rows, flag, n);
  }
}

void healer_spread(RegionWalk* walk, uint8_t* mask, uint8_t flag) {
  const Rect& b = walk->bounds;
  const int64_t area = int64_t(std::max(b.x2 - b.x1, 1)) * std::max(b.y2 - b.y1, 1);
  // Caps the passes by area, about 2^29 pixel visits plus 20 passes: a 1000 x 1000 box gets 536 +
  // 20 = 556. The sides count as at least 1, so the division is never by zero.
  int64_t budget = 536870912 / area + 20;
  const int32_t w = walk->width, h = walk->height;
  uint32_t last = kTransparentWord;
  bool wrote = false;
  // A neighbour's colour: the target colour of a coloured region pixel (not one coloured in
  // this pass when it was visited before), the source colour of an unmarked outside pixel.
  auto colour_of = [&](int32_t x, int32_t y, bool visited_before, uint32_t* out) {
    if (x < 0 || y < 0 || x >= w || y >= h) return false;
    const int64_t i = int64_t(y) * w + x;
    const uint8_t m = mask[i];
    uint32_t c;
    if (m & kHealWorking) {
      // kHealSpot on a pixel above or left means it was coloured in this pass; using it would run
      // the colour along the scan instead of adding one layer. Below or right, the bit is left
      // from the previous pass, so the colour is usable.
      if (!in_region(m, flag) || (visited_before && (m & kHealSpot))) return false;
      c = walk->target_picture[i];
    } else {
      if (m & (kMaskMark | kHealExcluded)) return false;
      c = walk->source_picture[i];
    }
    if (transparent(c)) return false;
    *out = c;
    return true;
  };
  do {
    wrote = false;
    bounds_walk(walk, mask, [&](int32_t x, int32_t y, uint8_t& m) {
      if (!in_region(m, flag)) return;
      if (m & kHealWorking) {
        m &= uint8_t(~kHealSpot);
        return;
      }
      uint32_t a = 0, bl = 0, l = 0, r = 0;
      const bool ha = colour_of(x, y - 1, true, &a), hb = colour_of(x, y + 1, false, &bl);
      const bool hl = colour_of(x - 1, y, true, &l), hr = colour_of(x + 1, y, false, &r);
      uint32_t c;
      // Two agreeing neighbours win over a single one. The right neighbour needs no test of its
      // own, being the first fallback.
      if (hb && ha && bl == a) c = bl;
      else if (hl && ((ha && l == a) || (hb && l == bl))) c = l;
      else if (hr) c = r;
      else if (hl) c = l;
      else if (hb) c = bl;
      else if (ha) c = a;
      else return;
      walk->target_picture[int64_t(y) * w + x] = c;
      m |= kHealWorking | kHealSpot;
      last = c;
      wrote = true;
    });
  } while (wrote && --budget > 0);
  // wrote is still true only when the budget ran out, and the remainder then takes the last
  // colour; otherwise no colour could reach it and it becomes transparent.
  const uint32_t rest = wrote ? last : kTransparentWord;
  bounds_walk(walk, mask, [&](int32_t x, int32_t y, uint8_t& m) {
    if (in_region(m, flag)) {
      if (!(m & kHealWorking)) walk->target_picture[int64_t(y) * w + x] = rest;
      m &= uint8_t(~kHealSpot);
    }
    m &= uint8_t(~kHealWorking);
  });
}

void healer_dominant(RegionWalk* walk, uint8_t* mask, uint8_t flag) {
  std::memset(g_buckets, 0, sizeof g_buckets);
  std::memset(g_page_used, 0, sizeof g_page_used);
  bool seen_transparent = false;
  const int32_t w = walk->width, h = walk->height;
  auto count = [&](int32_t x, int32_t y) {
    if (x < 0 || y < 0 || x >= w || y >= h) return;
    const int64_t i = int64_t(y) * w + x;
    // kHealWorking marks a neighbour as counted, so one that touches several region pixels counts
    // once.
    if (mask[i] & (kMaskMark | kHealWorking | kHealExcluded)) return;
    mask[i] |= kHealWorking;
    const uint32_t c = walk->source_picture[i];
    if (transparent(c)) {
      seen_transparent = true;
    } else if (c >= 0x1000000) {
      // Joins the high four bits of the three low bytes: 0x80123456 goes to bucket 0x153. The
      // bucket keeps the last colour seen, so the result is a real picture colour, not an average.
      Bucket& b = g_buckets[((c & 0xF0F000) >> 12) | (c & 0xF0)];
      b.count += 2;
      b.colour = c;
    } else {
      const uint32_t page = (c >> 8) & 0xFF, index = c & 0xFF;
      if (!g_pages[page]) g_pages[page] = static_cast<PageNode*>(std::malloc(sizeof(PageNode)));
      PageNode* node = g_pages[page];
      if (!node) return;  // no memory: this colour is not counted
      if (!g_page_used[page]) {
        std::memset(node, 0, sizeof *node);
        g_page_used[page] = true;
      }
      node->counts[index] += 2;
      node->strengths[index] = uint8_t(c >> 16);
      node->highest = std::max(node->highest, int32_t(index));
    }
  };
  bounds_walk(walk, mask, [&](int32_t x, int32_t y, uint8_t m) {
    if (!in_region(m, flag)) return;
    count(x, y - 1);
    count(x, y + 1);
    count(x - 1, y);
    count(x + 1, y);
  });
  // Colours count in twos and transparency as a flat 1, so a single coloured neighbour beats any
  // number of transparent ones, and 0 means that nothing was counted.
  uint32_t best = kTransparentWord, best_count = seen_transparent ? 1 : 0;
  for (int32_t page = 255; page >= 0; --page) {
    if (!g_page_used[page]) continue;
    const PageNode* node = g_pages[page];
    for (int32_t i = node->highest; i >= 0; --i)
      if (node->counts[i] > best_count) {
        best_count = node->counts[i];
        best = uint32_t(node->strengths[i]) << 16 | uint32_t(page) << 8 | uint32_t(i);
      }
  }
  // Below 2 no palette colour was found; only then do the buckets compete.
  if (best_count < 2)
    for (int32_t i = 4095; i >= 0; --i)
      if (g_buckets[i].count > best_count) {
        best_count = g_buckets[i].count;
        best = g_buckets[i].colour;
      }
  if (best_count == 0) best = walk->default_colour;
  // The counted neighbours lie up to a pixel outside the bounds: their marks go too, or a later
  // fill would not take them as colours.
  RegionWalk around = *walk;
  around.bounds = Rect{walk->bounds.x1 - 1, walk->bounds.y1 - 1, walk->bounds.x2 + 1, walk->bounds.y2 + 1};
  bounds_walk(&around, mask, [&](int32_t x, int32_t y, uint8_t& m) {
    if (in_region(m, flag)) {
      walk->target_picture[int64_t(y) * w + x] = best;
      m &= uint8_t(~(kHealWorking | kHealSpot));
    } else {
      m &= uint8_t(~kHealWorking);
    }
  });
}
