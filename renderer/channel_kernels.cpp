// Colour-effect kernels on Pixel16 runs. Hue works on a circle of six sectors of 65536 steps,
// keeping each pixel's largest and smallest colour word; saturation scales the distance of each
// word from the luma.
#include "renderer/channel_kernels.h"

#include <algorithm>

namespace {

constexpr int64_t kCircle = 0x60000;

// Hue of a non-grey pixel on the circle of 0x60000 steps.
int64_t hue_of(int64_t r, int64_t g, int64_t b, int64_t range) {
  int64_t base, numerator;
  // The order of the three words picks the sector, and the numerator is the middle word's distance
  // from the sector's start. On ties it may equal the range: pure green gets 0x10000 + 0x10000 =
  // 0x20000. In the last sector b exceeds g, so the result stays below the full circle.
  if (r > g) {
    if (g >= b) base = 0x00000, numerator = g - b;
    else if (r > b) base = 0x50000, numerator = r - b;
    else base = 0x40000, numerator = r - g;
  } else {
    if (g > b && r < b) base = 0x20000, numerator = b - r;
    else if (g > b) base = 0x10000, numerator = g - r;
    else base = 0x30000, numerator = b - g;
  }
  // The range must not be 0; the caller returns early for grey pixels.
  return base + static_cast<int64_t>((static_cast<uint64_t>(numerator) << 16) / static_cast<uint64_t>(range));
}

// The hue a pixel of hue h0 takes under rotation `turn` (6a steps) and limit b.
int64_t shifted_hue(int64_t h0, int64_t turn, int64_t b) {
  int64_t h = h0 + turn;
  // A low b puts the limit b steps before the end of the circle. Hues whose turn does not carry
  // them onto or past it are set to the limit. With b = 0x1000 and turn 0x30000 the limit is
  // 0x5F000: hue 0x10000 goes to 0x5F000, while 0x40000 passes it and wraps to 0x10000.
  if (b >= 1 && b <= 0x7FFF) {
    const int64_t limit = kCircle - b;
    const int64_t below = ((limit - 1 - h0) % kCircle + kCircle) % kCircle;
    if (below >= turn) h = limit;
  } else if (b >= 0x8000) {
    // A high b stops the hues that would reach or cross the limit and lets the others turn freely.
    // With b = 0x8000 and turn 0x30000 the limit is 0x58000: hue 0x30000 stops there, and 0x10000
    // moves to 0x40000.
    const int64_t limit = 0x50000 + b;
    if (h0 >= std::max<int64_t>(limit - turn, 0) && h0 < limit) h = limit;
  }
  // One subtraction is enough, because the hue is below the circle and the turn is at most 6 x
  // 65535, also below it.
  return h >= kCircle ? h - kCircle : h;
}

int64_t ramp(int64_t min, int64_t range, int64_t x) { return min + ((range * x + 0x8000) >> 16); }

void rebuild(Pixel16& p, int64_t h, int64_t max, int64_t min, int64_t range) {
  int64_t r, g, b;
  // Two words take the extremes and the third ramps between them. Odd sectors ramp downward from
  // their last step, which keeps x within 0 to 0xFFFF. Full yellow has hue 0x10000 and comes back
  // with r = 65534, so even a turn of 0 can change a word by one.
  switch (h >> 16) {
    case 0: r = max, g = ramp(min, range, h), b = min; break;
    case 1: r = ramp(min, range, 0x1FFFF - h), g = max, b = min; break;
    case 2: r = min, g = max, b = ramp(min, range, h - 0x20000); break;
    case 3: r = min, g = ramp(min, range, 0x3FFFF - h), b = max; break;
    case 4: r = ramp(min, range, h - 0x40000), g = min, b = max; break;
    default: r = max, g = min, b = ramp(min, range, 0x5FFFF - h); break;
  }
  p.r = static_cast<uint16_t>(r);
  p.g = static_cast<uint16_t>(g);
  p.b = static_cast<uint16_t>(b);
}

template <typename Rule>
void visible_pixels(Pixel16* run, int64_t n, Rule rule) {
  for (int64_t i = 0; i < n; ++i)
    if (run[i].a != 0) rule(run[i]);
}

}  // namespace

void pixel16_hue_shift(Pixel16* run, uint32_t a, uint32_t b, int64_t n) {
  const int64_t turn = 6 * int64_t{a & 0xFFFF};
  const int64_t limit_word = b & 0xFFFF;
  visible_pixels(run, n, [&](Pixel16& p) {
    const int64_t max = std::max({p.r, p.g, p.b}), min = std::min({p.r, p.g, p.b});
    const int64_t range = max - min;
    if (range == 0) return;
    rebuild(p, shifted_hue(hue_of(p.r, p.g, p.b, range), turn, limit_word), max, min, range);
  });
}

void pixel16_saturation(Pixel16* run, uint32_t s, int64_t n) {
  // Taking off the high byte maps 0x8080 to exactly 0x8000, where the last branch adds nothing;
  // 0xFFFF becomes 0xFF00, a gain just under 2.
  const int64_t level = int64_t{s & 0xFFFF} - ((s & 0xFFFF) >> 8);
  visible_pixels(run, n, [level](Pixel16& p) {
    // Luma is taken once, before the loop overwrites the words it depends on. Levels up to 0x7FFF
    // land between luma and the old word, so the last branch alone needs the clamp.
    const int64_t y = pixel16_luma(p);
    uint16_t* words[3] = {&p.r, &p.g, &p.b};
    for (uint16_t* w : words) {
      const int64_t v = *w;
      if (level == 0) *w = static_cast<uint16_t>(y);
      else if (level <= 0x7FFF) *w = static_cast<uint16_t>(y + (((v - y) * level) >> 15));
      else *w = static_cast<uint16_t>(std::clamp<int64_t>(v + (((v - y) * (level - 0x8000)) >> 15), 0, 65535));
    }
  });
}

void pixel16_channel_lift(Pixel16* run, uint32_t red, uint32_t green, uint32_t blue, int64_t n) {
  const uint64_t lifts[3] = {red & 0xFFFFu, green & 0xFFFFu, blue & 0xFFFFu};
  visible_pixels(run, n, [&lifts](Pixel16& p) {
    uint16_t* words[3] = {&p.r, &p.g, &p.b};
    // Adds a fraction of the headroom, so the sum cannot pass 65535: word 15535 with lift 32768
    // gains 25000 and becomes 40535.
    for (int c = 0; c < 3; ++c)
      if (lifts[c] != 0) *words[c] = static_cast<uint16_t>(*words[c] + (((65535u - *words[c]) * lifts[c]) >> 16));
  });
}

void pixel16_channel_gain(Pixel16* run, uint32_t red, uint32_t green, uint32_t blue, int64_t n) {
  const uint64_t gains[3] = {red & 0xFFFFu, green & 0xFFFFu, blue & 0xFFFFu};
  visible_pixels(run, n, [&gains](Pixel16& p) {
    uint16_t* words[3] = {&p.r, &p.g, &p.b};
    // Gain 65535 is skipped because the shift by 16 would lower every nonzero word by one.
    for (int c = 0; c < 3; ++c)
      if (gains[c] != 65535) *words[c] = static_cast<uint16_t>((*words[c] * gains[c]) >> 16);
  });
}

void pixel16_channel_invert(Pixel16* run, uint32_t flags, int64_t n) {
  if ((flags & 7) == 0) return;
  visible_pixels(run, n, [flags](Pixel16& p) {
    if (flags & 4) p.r = static_cast<uint16_t>(65535 - p.r);
    if (flags & 2) p.g = static_cast<uint16_t>(65535 - p.g);
    if (flags & 1) p.b = static_cast<uint16_t>(65535 - p.b);
  });
}

void pixel16_channel_to_alpha(Pixel16* run, uint32_t flags, int64_t n) {
  // One pass per selected factor, luma first, so several flags multiply.
  const uint32_t order[4] = {8, 4, 2, 1};
  for (uint32_t flag : order) {
    if (!(flags & flag)) continue;
    visible_pixels(run, n, [flag](Pixel16& p) {
      const int64_t c = flag == 8 ? pixel16_luma(p) : flag == 4 ? p.r : flag == 2 ? p.g : p.b;
      // Full value is skipped since the halved product would turn alpha 65535 into 65533. Colour
      // words are not changed, so later passes read the same factors.
      if (c == 0) p.a = 0;
      else if (c != 65535) p.a = static_cast<uint16_t>(((c >> 1) * p.a) >> 15);
    });
  }
}
