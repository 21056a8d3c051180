// The neighbourhood tables and the in-place passes over byte masks.
#include "paint/mask_morphology.h"

#include <array>
#include <cstdlib>

namespace {

constexpr int popcount9(int v) {
  int n = 0;
  for (int i = 0; i < 9; ++i) n += (v >> i) & 1;
  return n;
}

// Whether the set neighbours of the index form exactly one group under 8-adjacency among the
// eight neighbour positions.
constexpr bool one_neighbour_group(int index) {
  constexpr int px[9] = {0, 1, 2, 0, 1, 2, 0, 1, 2}, py[9] = {0, 0, 0, 1, 1, 1, 2, 2, 2};
  int seen = 0, groups = 0;
  for (int start = 0; start < 9; ++start) {
    if (start == 4 || !((index >> start) & 1) || ((seen >> start) & 1)) continue;
    ++groups;
    int stack[9] = {}, top = 0;
    stack[top++] = start;
    seen |= 1 << start;
    while (top > 0) {
      const int c = stack[--top];
      for (int n = 0; n < 9; ++n) {
        if (n == 4 || !((index >> n) & 1) || ((seen >> n) & 1)) continue;
        if (std::abs(px[n] - px[c]) <= 1 && std::abs(py[n] - py[c]) <= 1) {
          seen |= 1 << n;
          stack[top++] = n;
        }
      }
    }
  }
  return groups == 1;
}

constexpr std::array<uint8_t, 512> build_table(int kind) {
  std::array<uint8_t, 512> t{};
  constexpr int kEnds[16] = {0x11, 0x12, 0x14, 0x18, 0x30, 0x50, 0x90, 0x110,
                             0x13, 0x16, 0x19, 0x34, 0x58, 0xD0, 0x130, 0x190};
  for (int i = 0; i < 512; ++i) {
    uint8_t verdict = 0;
    if (kind == 0) {
      verdict = popcount9(i) >= 5 ? 0x40 : 0;
    } else if (kind == 1) {
      if (i & 0x10) {
        const int neighbours = i & ~0x10;
        const bool open_side = (i & 0xAA) != 0xAA;
        verdict = popcount9(neighbours) >= 2 && one_neighbour_group(neighbours) && open_side ? 0x80 : 0x40;
      }
    } else {
      for (int e : kEnds)
        if (e == i) verdict = 0x40;
    }
    t[size_t(i)] = uint8_t(verdict | (i >> 3));
  }
  return t;
}


enum class Outside { kMajority, kSet };

// One pass in place. d = 1 visits rows top to bottom and each row left to right; d = -1 the
// reverse, with the neighbourhood turned by 180 degrees. Each pixel's flags come from the state
// at the start of the pass: visited bytes keep their own former flag in bit 1, unvisited ones in
// bit 6. decide(index, row, column, pixel byte offset) answers the byte to write.
template <typename Decide>
void sweep(uint8_t* mask, int32_t width, int32_t height, int d, Outside outside, Decide&& decide) {
  const int32_t r_first = d > 0 ? 0 : height - 1, c_first = d > 0 ? 0 : width - 1;
  auto outside_flag = [&](int dr, int dc) {
    if (outside == Outside::kSet) return 1;
    return dr != 0 && dc != 0 ? 1 : 0;
  };
  // The flag of the neighbour at (dr, dc) in pass order of pixel (r, c).
  auto flag = [&](int32_t r, int32_t c, int dr, int dc) -> int {
    const int32_t rr = r + dr * d, cc = c + dc * d;
    if (rr < 0 || rr >= height || cc < 0 || cc >= width) return outside_flag(dr, dc);
    const uint8_t b = mask[int64_t(rr) * width + cc];
    const bool visited = dr < 0 || (dr == 0 && dc < 0);
    return visited ? (b >> 1) & 1 : (b >> 6) & 1;
  };
  for (int32_t i = 0; i < height; ++i) {
    const int32_t r = r_first + i * d;
    for (int32_t j = 0; j < width; ++j) {
      const int32_t c = c_first + j * d;
      int index = 0, bit = 0;
      for (int dr = -1; dr <= 1; ++dr)
        for (int dc = -1; dc <= 1; ++dc) index |= flag(r, c, dr, dc) << bit++;
      uint8_t& b = mask[int64_t(r) * width + c];
      b = decide(index, i, j, r, c);
    }
  }
}

// One thinning pass; answers whether it deleted a pixel. With protect, a deletable pixel whose
// protection byte is not 0 is kept.
bool thin_pass(uint8_t* mask, int32_t width, int32_t height, int d, bool protect) {
  const int64_t plane = int64_t(width) * height;
  bool deleted_any = false;
  sweep(mask, width, height, d, Outside::kSet, [&](int index, int32_t i, int32_t j, int32_t r, int32_t c) {
    const uint8_t low = uint8_t(index >> 3);
    uint8_t verdict = kThinTable[size_t(index)] & 0xC0;
    if (verdict == 0x80) {
      const bool prev_col = j > 0 && (mask[int64_t(r) * width + c - d] & 0x80);
      const bool prev_row = i > 0 && (mask[int64_t(r - d) * width + c] & 0x80);
      if (i == 0 && j == 0) {
      } else if (i == 0) {
        if (prev_col) verdict = 0x40;
      } else if (j == 0) {
        if (prev_row) verdict = 0x40;
      } else if (prev_col && prev_row) {
        verdict = 0x40;
      } else if (prev_col) {
        verdict = kThinTable[size_t(index & ~0x28)] & 0xC0;
      } else if (prev_row) {
        verdict = kThinTable[size_t(index & ~0x82)] & 0xC0;
      }
      if (verdict == 0x80 && protect && mask[plane + int64_t(r) * width + c] != 0) verdict = 0x40;
    }
    if (verdict == 0x80) deleted_any = true;
    return uint8_t(verdict | low);
  });
  return deleted_any;
}

// Normalise: set pixels become 0xC0, all others 0. Answers whether any pixel is set.
bool normalise(uint8_t* mask, int64_t n) {
  bool any = false;
  for (int64_t i = 0; i < n; ++i) {
    mask[i] = (mask[i] & 0x40) ? 0xC0 : 0;
    any |= mask[i] != 0;
  }
  return any;
}

// Interior pixels (non-zero with four non-zero orthogonal neighbours) become 0x80, except
// protected ones with protect. Answers whether any interior pixel exists, protected ones too.
bool remove_interior(uint8_t* mask, int32_t width, int32_t height, bool protect) {
  const int64_t plane = int64_t(width) * height;
  bool found = false;
  for (int32_t y = 1; y < height - 1; ++y)
    for (int32_t x = 1; x < width - 1; ++x) {
      uint8_t* p = mask + int64_t(y) * width + x;
      if (*p && p[-1] && p[1] && p[-width] && p[width]) {
        found = true;
        if (!protect || p[plane] == 0) *p = 0x80;
      }
    }
  return found;
}

}  // namespace

const std::array<uint8_t, 512> kMajorityTable = build_table(0);
const std::array<uint8_t, 512> kThinTable = build_table(1);
const std::array<uint8_t, 512> kEndPointTable = build_table(2);

void bytemask_majority_pass(uint8_t* mask, int32_t width, int32_t height) {
  sweep(mask, width, height, 1, Outside::kMajority,
        [](int index, int32_t, int32_t, int32_t, int32_t) { return kMajorityTable[size_t(index)]; });
}

void bytemask_majority(uint8_t* mask, int32_t width, int32_t height) {
  if (width >= 2 && height >= 2) bytemask_majority_pass(mask, width, height);
}

void bytemask_thin(uint8_t* mask, int32_t width, int32_t height, int32_t passes) {
  if (width < 2 || height < 2) return;
  int64_t budget = passes == 0 ? 1 : std::abs(int64_t(passes));
  int d = passes < 0 ? -1 : 1;
  while (thin_pass(mask, width, height, d, false) && --budget > 0) d = -d;
}

void bytemask_thin_protected(uint8_t* mask, int32_t width, int32_t height, int32_t passes) {
  if (width < 2 || height < 2) return;
  int64_t budget = passes;
  for (;;) {
    if (!thin_pass(mask, width, height, 1, true) || budget <= 1) return;
    const bool deleted = thin_pass(mask, width, height, -1, true);
    budget -= 2;
    if (!deleted || budget <= 0) return;
  }
}

void bytemask_outline(uint8_t* mask, int32_t width, int32_t height) {
  if (width <= 2 || height <= 2) return;
  const int64_t n = int64_t(width) * height;
  if (!normalise(mask, n) || !remove_interior(mask, width, height, true)) return;
  thin_pass(mask, width, height, 1, false);
  if (!normalise(mask, n)) return;
  remove_interior(mask, width, height, false);
}

void bytemask_end_points(uint8_t* mask, int32_t width, int32_t height) {
  if (width < 2 || height < 2) return;
  sweep(mask, width, height, 1, Outside::kSet,
        [](int index, int32_t, int32_t, int32_t, int32_t) { return kEndPointTable[size_t(index)]; });
}
