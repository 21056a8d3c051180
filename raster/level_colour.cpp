// Level colour and alpha operations: one small pixel rule each, handed to the stored-row walk;
// table-driven steps build their 256-entry tables on the call's own stack.
#include "raster/level_colour.h"

#include "image/run_coded_image.h"
#include "raster/flat_band_launch.h"
#include "raster/pixel_rules.h"
#include "raster/stored_row_walk.h"

using namespace tamlo::rules;

namespace {

using Table = uint8_t[256];

// Changes colour and alpha one word at a time, each result depending on that word and the call's
// settings alone. The runs_ functions pass a rule to the stored-row walk, through map_colours when
// words of alpha 0 must stay as they are; the raw_ functions loop over plain pixels. Rules refer
// to tables and settings on the caller's stack, so these must outlive the walk. A stored-row rule
// that brings alpha down to 0 answers kPixelTransparent, never a colour with alpha 0.
bool is_colour(uint32_t p) { return alpha_of(p) != 0; }

// Runs rule over every direct colour; other words stay.
template <class F>
void map_colours(uint32_t* picture, int32_t width, int32_t height, F rule) {
  runs_map_pixels(picture, width, height, [&](uint32_t p) { return is_colour(p) ? rule(p) : p; });
}

// Every word's alpha through the table; a result of 0 makes the word transparent.
void map_alpha_table(uint32_t* picture, int32_t width, int32_t height, const Table t) {
  // An array parameter is a pointer, so the capture copies the pointer and not the 256 entries;
  // the caller's table must last until the walk returns.
  runs_map_pixels(picture, width, height, [t](uint32_t p) {
    const uint32_t a = t[alpha_of(p)];
    return a == 0 ? kPixelTransparent : with_alpha(p, a);
  });
}

// t[x] = min(255, x * (gain + 1)).
void gain_table(Table t, uint32_t gain) {
  for (uint32_t x = 0; x < 256; ++x) {
    // A gain of 1 doubles: 100 gives 200, and 128 gives 256, held at 255. A gain of 0 leaves every
    // level as it is.
    const uint32_t v = x * ((gain & 0xFF) + 1);
    t[x] = uint8_t(v > 255 ? 255 : v);
  }
}

// A ramp from zero at `start`: t[start + j] = step * j / 256 while step * j fits 16 bits, then
// 255; 0 at and below start.
void ramp_table(Table t, uint32_t start, uint64_t step) {
  for (uint32_t a = 0; a < 256; ++a) {
    if (a <= start) {
      t[a] = 0;
      continue;
    }
    // The step counts 256ths of a level. With start 16 and step 1024 each alpha above 16 adds 4:
    // 79 gives 63 * 1024 >> 8 = 252, and 80 reaches 65536 and becomes 255.
    const uint64_t v = step * (a - start);
    t[a] = uint8_t(v > 0xFFFF ? 255 : v >> 8);
  }
}

// Hue of a colour on the 1536-step circle, with its largest and smallest channel; false for a
// grey.
bool hue_of(int r, int g, int b, int* hue, int* most, int* least) {
  // The comparisons pick one of six sectors of 256 steps by which channel is largest and which
  // smallest. Each divisor is largest minus smallest, which the branch conditions keep above 0.
  // For (200, 100, 50) the hue is 256 * 50 / 150 = 85, with 200 and 50 as the extremes.
  if (r > g) {
    if (g >= b) {
      *most = r, *least = b, *hue = 256 * (g - b) / (r - b);
    } else if (r <= b) {
      *most = b, *least = g, *hue = 1024 + 256 * (r - g) / (b - g);
    } else {
      *most = r, *least = g, *hue = 1280 + 256 * (r - b) / (r - g);
    }
    return true;
  }
  if (g <= b) {
    // Here r <= g <= b already holds, so b == r means all three are equal; returning now also
    // avoids a division by zero.
    if (b == r) return false;
    *most = b, *least = r, *hue = 768 + 256 * (b - g) / (b - r);
  } else if (r >= b) {
    *most = g, *least = b, *hue = 256 + 256 * (g - r) / (g - b);
  } else {
    *most = g, *least = r, *hue = 512 + 256 * (b - r) / (g - r);
  }
  return true;
}

// The inverse of hue_of: the top bits of the hue choose the sector, the rest place the middle
// channel between least and most. Both directions truncate, so a round trip can lose a level: hue
// 85 with extremes 200 and 50 gives 50 + 150 * 85 / 256 = 99 where the colour had 100.
uint32_t colour_of_hue(uint32_t alpha, int hue, int most, int least) {
  const int d = most - least;
  switch (hue >> 8) {
    case 0: return pack(alpha, most, least + d * hue / 256, least);
    case 1: return pack(alpha, least + d * (511 - hue) / 256, most, least);
    case 2: return pack(alpha, least, most, least + d * (hue - 512) / 256);
    case 3: return pack(alpha, least, least + d * (1023 - hue) / 256, most);
    case 4: return pack(alpha, least + d * (hue - 1024) / 256, least, most);
    default: return pack(alpha, most, least, least + d * (1535 - hue) / 256);
  }
}

// The new hue for a shift and cut point: hues below `below` or in [band_first, band_end) take
// the cut hue, every other hue is shifted round the circle.
struct HueMove {
  int shift;
  bool cut;
  int cut_hue, below, band_first, band_end;

  explicit HueMove(uint32_t setting) {
    shift = 6 * int(setting & 0xFF);
    const int k = int((setting >> 8) & 0xFF);
    cut = k != 0;
    cut_hue = below = band_first = band_end = 0;
    if (!cut) return;
    if (k <= 127) {
      // Low cut settings hold hues back at the cut hue unless the shift carries them to it or past
      // it. Setting bytes 100 and 100 give shift 600, cut hue 1436 and below 836: hue 500 becomes
      // 1436, while 900 moves on to 1500. The band does the same for hues already at or above the
      // cut hue, whose target lies one turn further on.
      cut_hue = 1536 - k;
      below = shift >= cut_hue ? 0 : cut_hue - shift;
      band_first = cut_hue;
      band_end = 3072 - k - shift;
    } else {
      // High cut settings work the other way: hues below the cut hue that the shift would carry to
      // it or past it stop there. With k 200 and shift 600 the cut hue is 1480 and the band 880 to
      // 1479, so hue 1000 becomes 1480 and hue 500 moves to 1100.
      cut_hue = 1280 + k;
      band_first = shift >= cut_hue ? 0 : cut_hue - shift;
      band_end = cut_hue;
    }
  }

  int operator()(int hue) const {
    if (cut && (hue < below || (hue >= band_first && hue < band_end))) return cut_hue;
    const int moved = hue + shift;
    // The shift is at most 6 * 255 = 1530 and a hue at most 1535, so taking off one turn is
    // enough.
    return moved >= 1536 ? moved - 1536 : moved;
  }
};

// Mixes byte x towards byte t, keeping w/256 of the difference (rounded towards minus infinity).
int mix_towards(int x, int t, int w) { return t + (((x - t) * w) >> 8); }

// The tinted opacity mix of one word: alpha and colour bytes towards the tint.
uint32_t tint_mix(uint32_t p, uint32_t tint, int w, bool transparent_at_zero) {
  const int a = mix_towards(int(alpha_of(p)), int(alpha_of(tint)), w);
  // Stored rows ask for the transparent word here; raw pixels keep their mixed colour bytes beside
  // a zero alpha.
  if (a == 0 && transparent_at_zero) return kPixelTransparent;
  return pack(uint32_t(a), mix_towards(red_of(p), red_of(tint), w), mix_towards(green_of(p), green_of(tint), w),
              mix_towards(blue_of(p), blue_of(tint), w));
}

}  // namespace

void runs_invert_alpha(uint32_t* picture, int32_t width, int32_t height, uint32_t palette_flag) {
  runs_map_pixels(picture, width, height, [palette_flag](uint32_t p) {
    const uint32_t a = alpha_of(p);
    // Without the flag transparent words stay transparent while opaque ones become so, which means
    // a second call does not restore the picture.
    if (a == 0) return palette_flag ? 0xFF000000u : p;
    if (a == 255) return kPixelTransparent;
    return with_alpha(p, 255 - a);
  });
}

void runs_invert_channels(uint32_t* picture, uint32_t flags, int32_t width, int32_t height) {
  // Exclusive or with 0xFF turns x into 255 - x, and the mask never touches alpha. Flags 5 select
  // red and blue: (10, 20, 30) becomes (245, 20, 225).
  const uint32_t mask = ((flags & 4) ? 0xFF0000u : 0) | ((flags & 2) ? 0xFF00u : 0) | ((flags & 1) ? 0xFFu : 0);
  if (mask == 0) return;
  map_colours(picture, width, height, [mask](uint32_t p) { return p ^ mask; });
}

void runs_hue_shift(uint32_t* picture, uint32_t hue, int32_t width, int32_t height) {
  const HueMove move(hue);
  map_colours(picture, width, height, [&move](uint32_t p) {
    int h, most, least;
    // A grey has no hue to move and is returned as it came.
    if (!hue_of(red_of(p), green_of(p), blue_of(p), &h, &most, &least)) return p;
    return colour_of_hue(alpha_of(p), move(h), most, least);
  });
}

void runs_saturation(uint32_t* picture, uint32_t saturation, int32_t width, int32_t height) {
  const int v = int(saturation & 0xFF);
  if (v == 128) return;
  // The distance from luma is scaled by factor / 256: 64 gives 129, about half, and 255 gives 511,
  // about double. With luma 100 and setting 64, a channel of 200 becomes 100 + (100 * 129 >> 8) =
  // 150. Higher settings can leave the byte range, hence the clamp.
  const int factor = 2 * v + 1;
  map_colours(picture, width, height, [v, factor](uint32_t p) {
    const int l = luma_of(p);
    // A factor of 1 would not give a pure grey: the shift rounds negative differences down to -1,
    // leaving channels below luma one level too dark.
    if (v == 0) return pack(alpha_of(p), l, l, l);
    return map_channels(p, p, alpha_of(p), [l, factor](int x, int) { return clamp_byte(l + (((x - l) * factor) >> 8)); });
  });
}

namespace {
// Per channel: the table of the channel range rule for a cut and a lift colour.
void channel_range_tables(Table* tables, uint32_t cut, uint32_t lift) {
  for (int c = 0; c < 3; ++c) {
    const int shift = 16 - 8 * c;
    const int k = int((cut >> shift) & 0xFF), e = int((lift >> shift) & 0xFF);
    // The cut lowers the top of the range and the lift raises its bottom. For k 51 and e 102, f is
    // 255 - 51 - 102 + 20 = 122, so 0 maps to 102, 127 to 163 and 255 to 224. The sum e + f never
    // exceeds 255, so the entries fit a byte.
    const int f = 255 - k - e + k * e / 255;
    for (int x = 0; x < 256; ++x) tables[c][x] = uint8_t((k == 0 && e == 0) ? x : e + ((x + 1) * f >> 8));
  }
}
}  // namespace

void runs_channel_range(uint32_t* picture, uint32_t cut, uint32_t lift, int32_t width, int32_t height) {
  if ((cut & 0xFFFFFF) == 0 && (lift & 0xFFFFFF) == 0) return;
  Table tables[3];
  channel_range_tables(tables, cut, lift);
  map_colours(picture, width, height, [&tables](uint32_t p) {
    return pack(alpha_of(p), tables[0][red_of(p)], tables[1][green_of(p)], tables[2][blue_of(p)]);
  });
}

void raw_channel_range(uint32_t* pixels, uint32_t cut, uint32_t lift, int64_t count) {
  if ((cut & 0xFFFFFF) == 0 && (lift & 0xFFFFFF) == 0) return;
  Table tables[3];
  channel_range_tables(tables, cut, lift);
  for (int64_t i = 0; i < count; ++i) {
    const uint32_t p = pixels[i];
    if (is_colour(p)) pixels[i] = pack(alpha_of(p), tables[0][red_of(p)], tables[1][green_of(p)], tables[2][blue_of(p)]);
  }
}

void runs_gain(uint32_t* picture, uint32_t gain, int32_t width, int32_t height) {
  if ((gain & 0xFF) == 0) return;
  Table t;
  gain_table(t, gain);
  map_colours(picture, width, height,
              [&t](uint32_t p) { return pack(alpha_of(p), t[red_of(p)], t[green_of(p)], t[blue_of(p)]); });
}

void runs_channel_to_alpha(uint32_t* picture, uint32_t sources, int32_t width, int32_t height) {
  if ((sources & 15) == 0) return;
  // The passes in their order (luma, red, green, blue), fused: a pixel made transparent by one
  // pass is not visited by the next.
  map_colours(picture, width, height, [sources](uint32_t p) {
    uint32_t a = alpha_of(p);
    const int levels[4] = {luma_of(p), red_of(p), green_of(p), blue_of(p)};
    const uint32_t flags[4] = {8, 4, 2, 1};
    for (int i = 0; i < 4; ++i) {
      if (!(sources & flags[i])) continue;
      const int x = levels[i];
      if (x == 0) return kPixelTransparent;
      if (x == 255) continue;
      // Levels come from the original pixel, while alpha carries over from pass to pass. Alpha 255
      // with luma 127 and red 63, both selected, goes to 128 * 255 >> 8 = 127 and then 64 * 127 >>
      // 8 = 31.
      a = (uint32_t(x) + 1) * a >> 8;
      if (a == 0) return kPixelTransparent;
    }
    return with_alpha(p, a);
  });
}

void runs_set_colour(uint32_t* picture, uint32_t colour, int32_t width, int32_t height) {
  // The alpha byte of colour has no effect, since each pixel's own alpha replaces it.
  map_colours(picture, width, height, [colour](uint32_t p) { return with_alpha(colour, alpha_of(p)); });
}

void raw_set_colour(uint32_t* pixels, uint32_t colour, int64_t count) {
  for (int64_t i = 0; i < count; ++i)
    if (is_colour(pixels[i])) pixels[i] = with_alpha(colour, alpha_of(pixels[i]));
}

void runs_alpha_gain(uint32_t* picture, uint32_t gain, int32_t width, int32_t height) {
  if ((gain & 0xFF) == 0) return;
  Table t;
  gain_table(t, gain);
  // No test for a zero result is needed: the table never lowers a level, so a nonzero alpha stays
  // nonzero.
  runs_map_pixels(picture, width, height, [&t](uint32_t p) { return is_colour(p) ? with_alpha(p, t[alpha_of(p)]) : p; });
}

void runs_alpha_curve(uint32_t* picture, uint32_t amount, int32_t width, int32_t height) {
  const uint32_t u = amount & 0xFF;
  if (u == 0) return;
  Table t;
  // The divisor is at least 1 because u is at most 255. An amount of 128 starts the ramp at 16
  // with step 2^24 / 128^2 = 1024, so alpha 80 and above become opaque.
  ramp_table(t, u / 8, (uint32_t(1) << 24) / ((256 - u) * (256 - u)));
  map_alpha_table(picture, width, height, t);
}

void runs_alpha_levels(uint32_t* picture, uint32_t high, uint32_t low, int32_t width, int32_t height) {
  const uint32_t h = high & 0xFF, l = low & 0xFF;
  // The ramp's start e runs from 0 when high is 255 up to low itself when high is 0. High 127 and
  // low 127 give e 64 and step 65536 / 64 = 1024: alpha 64 becomes 0, 100 becomes 144 and 128
  // becomes 255. As e never exceeds l, the step's divisor is at least 1.
  const uint32_t e = ((255 - h) * l + 255) / 256;
  // This pair gives start 0 and step 256, which maps each alpha to itself.
  if (e == 0 && l == 255) return;
  Table t;
  if (e < 255) {
    ramp_table(t, e, 65536 / (l - e + 1));
  } else {
    // Reached only with high 0 and low 255, where every pixel turns transparent.
    for (uint8_t& v : t) v = 0;
  }
  map_alpha_table(picture, width, height, t);
}

void runs_alpha_threshold(uint32_t* picture, uint32_t threshold, int32_t width, int32_t height) {
  const uint32_t limit = threshold & 0xFF;
  runs_map_pixels(picture, width, height,
                  [limit](uint32_t p) { return alpha_of(p) > limit ? with_alpha(p, 255) : kPixelTransparent; });
}

void runs_opacity(uint32_t* picture, uint32_t tint, uint32_t opacity, int32_t width, int32_t height) {
  if (width <= 0 || height <= 0) return;
  const uint32_t o = opacity & 0xFF;
  // The tint's alpha decides what opacity means. With a transparent tint it scales the picture's
  // own alpha, so 255 changes nothing and 0 clears; otherwise it is the tint's share, so 0 changes
  // nothing and 255 gives the flat tint.
  if (alpha_of(tint) == 0) {
    if (o == 255) return;
    if (o == 0) {
      runs_put_uniform(picture, kPixelTransparent, width, height);
      return;
    }
    runs_map_pixels(picture, width, height, [o](uint32_t p) {
      const uint32_t a = (o + 1) * alpha_of(p) >> 8;
      return a == 0 ? kPixelTransparent : with_alpha(p, a);
    });
    return;
  }
  if (o == 0) return;
  if (o == 255) {
    runs_put_uniform(picture, tint, width, height);
    return;
  }
  // The share the picture keeps, in 256ths. Opacity 64 keeps 192, so a channel of 55 under a tint
  // of 255 becomes 255 + (-200 * 192 >> 8) = 105. Transparent pixels are mixed too and take on
  // part of the tint.
  const int w = int(256 - o);
  runs_map_pixels(picture, width, height, [tint, w](uint32_t p) { return tint_mix(p, tint, w, true); });
}

void raw_opacity(uint32_t* pixels, uint32_t tint, uint32_t opacity, int64_t n) {
  if (n < 1) return;
  const uint32_t o = opacity & 0xFF;
  const bool tinted = alpha_of(tint) != 0;
  // The two settings that leave the pixels alone return here; the opposite extremes become a plain
  // fill below.
  if (tinted ? o == 0 : o == 255) return;
  if (o == (tinted ? 255u : 0u)) {
    const uint32_t fill = tinted ? tint : kPixelTransparent;
    pixel_bands_run(n, [=](int64_t first, int64_t end) { fill_words(pixels + first, fill, end - first); });
    return;
  }
  const int w = int(256 - o);
  // Each pixel is computed from itself alone, so where the bands are split cannot change the
  // result.
  pixel_bands_run(n, [=](int64_t first, int64_t end) {
    for (int64_t i = first; i < end; ++i) {
      const uint32_t p = pixels[i];
      pixels[i] = tinted ? tint_mix(p, tint, w, false) : with_alpha(p, (o + 1) * alpha_of(p) >> 8);
    }
  });
}
