// Capture frame processing.
#include "capture/capture_frame.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>

#include "capture/capture_state.h"
#include "capture/capture_services.h"
#include "foundation/band_loop.h"
#include "foundation/loop_threads.h"
#include "image/image_descriptor.h"
#include "paint/byte_mask.h"
#include "paint/picture_window_state.h"
#include "raster/bitmask_drawing.h"
#include "raster/chroma_key.h"
#include "raster/pixel_conversions.h"
#include "raster/square_root_table.h"

namespace {

constexpr uint32_t kTransparent = 0x0000FFFF;
constexpr uint32_t kChannelsColour = 0x7;  // blue, green, red
constexpr uint32_t kChannelsGrey = 0x4;    // red

inline uint32_t pack(uint32_t a, uint32_t r, uint32_t g, uint32_t b) {
  return a == 0 ? kTransparent : (a << 24) | (r << 16) | (g << 8) | b;
}

// The rows of the frame and where they lie in the picture.
struct FrameRows {
  uint32_t* pixels;  // the first processed pixel of row 0
  int64_t stride;
  int32_t width, height;
  int32_t x, y;  // picture position of the first processed pixel
};

// Applies a picture-size bitmask to rows [first, end) of the frame: level 0 clears the alpha,
// 255 paints the colour. Parts of the frame outside the picture are left alone.
void mask_rows(const Bitmask* mask, const FrameRows& f, int32_t picture_width, int32_t picture_height,
               int32_t first, int32_t end, uint32_t colour, int32_t level) {
  if (!mask->buffer || mask->row_stride <= 0) return;
  const int32_t mask_height = int32_t(std::min<int64_t>(picture_height, mask->size / mask->row_stride));
  const int32_t mask_width = std::min(picture_width, mask->row_stride * 8);
  Rect r{std::max(f.x, 0), std::max(f.y + first, 0), std::min(f.x + f.width, mask_width),
         std::min(f.y + end, mask_height)};
  if (r.x2 <= r.x1 || r.y2 <= r.y1) return;
  uint32_t* at = f.pixels + int64_t(r.y1 - f.y) * f.stride + (r.x1 - f.x);
  bitmask_apply_alpha(mask, at, &r, colour, level, int32_t(f.stride));
}

// One step of the sharpening rule on the chosen bytes of a pixel: the running value s of each
// byte moves a quarter of the way to it, then the byte is pushed away from s through the table.
// kChannels names the bytes at compile time for the two sets the capture uses; 0 takes them from
// channels.
template <uint32_t kChannels>
inline uint32_t filter_pixel(uint32_t w, int32_t* s, uint32_t channels, const int32_t* f) {
  const uint32_t set = kChannels ? kChannels : channels;
  for (int ch = 0; ch < 3; ++ch) {
    if (!(set & (1u << ch))) continue;
    const int shift = 8 * ch;
    const int32_t v = int32_t((w >> shift) & 0xFF);
    s[ch] = (3 * s[ch] + v) >> 2;
    w = (w & ~(0xFFu << shift)) | (uint32_t(std::clamp(v + f[s[ch] - v], 0, 255)) << shift);
  }
  return w;
}

inline void filter_start(uint32_t w, int32_t* s) {
  for (int ch = 0; ch < 3; ++ch) s[ch] = int32_t((w >> (8 * ch)) & 0xFF);
}

// Lines that are filtered side by side: line k starts at first + k * across, its n pixels lie
// `along` apart. Up to kChunk lines go forward and back together: a chunk of columns is read row
// by row, and the running values of several rows keep the processor busy side by side.
template <int kChunk, uint32_t kChannels>
void filter_lockstep(uint32_t* first, int32_t count, int64_t across, int32_t n, int64_t along, uint32_t channels,
                     const int32_t* filter) {
  if (n < 2) return;
  const int32_t* f = filter + 255;
  int32_t s[kChunk][3];
  for (int32_t l0 = 0; l0 < count; l0 += kChunk) {
    const int32_t m = std::min(kChunk, count - l0);
    uint32_t* line = first + l0 * across;
    for (int32_t k = 0; k < m; ++k) filter_start(line[k * across], s[k]);
    for (int32_t i = 1; i < n; ++i) {
      uint32_t* p = line + i * along;
      for (int32_t k = 0; k < m; ++k) p[k * across] = filter_pixel<kChannels>(p[k * across], s[k], channels, f);
    }
    for (int32_t k = 0; k < m; ++k) filter_start(line[(n - 1) * along + k * across], s[k]);
    for (int32_t i = n - 2; i >= 0; --i) {
      uint32_t* p = line + i * along;
      for (int32_t k = 0; k < m; ++k) p[k * across] = filter_pixel<kChannels>(p[k * across], s[k], channels, f);
    }
  }
}

template <int kChunk>
void filter_lines(uint32_t* first, int32_t count, int64_t across, int32_t n, int64_t along, uint32_t channels,
                  const int32_t* filter) {
  if (channels == kChannelsColour) filter_lockstep<kChunk, kChannelsColour>(first, count, across, n, along, 0, filter);
  else if (channels == kChannelsGrey) filter_lockstep<kChunk, kChannelsGrey>(first, count, across, n, along, 0, filter);
  else filter_lockstep<kChunk, 0>(first, count, across, n, along, channels, filter);
}

// Paper subtraction of one row: dark paper takes the paper's strength away, white paper adds
// the paper's darkness.
void paper_row(uint32_t* row, const uint32_t* paper, int32_t n, const uint8_t* p, bool white, bool colour) {
  const uint32_t shifts = colour ? kChannelsColour : kChannelsGrey;
  for (int32_t i = 0; i < n; ++i) {
    uint32_t w = row[i];
    const uint32_t q = paper[i];
    for (int ch = 0; ch < 3; ++ch) {
      if (!(shifts & (1u << ch))) continue;
      const int shift = 8 * ch;
      const int32_t c = int32_t((w >> shift) & 0xFF), pc = int32_t((q >> shift) & 0xFF);
      const int32_t out = white ? std::min(255, c + p[255 - pc]) : std::max(0, c - p[pc]);
      w = (w & ~(0xFFu << shift)) | (uint32_t(out) << shift);
    }
    row[i] = w;
  }
}

// The tables of one row of grey capture (the grey in the R byte).
void grey_row(uint32_t* row, int32_t n, const CaptureTables& t, bool with_alpha) {
  for (int32_t i = 0; i < n; ++i) {
    const uint32_t v = (row[i] >> 16) & 0xFF;
    row[i] = pack(with_alpha ? t.alpha[v] : 255, t.red[v], t.green[v], t.blue[v]);
  }
}

// Grey capture shown in linear light: the alpha of the table bent towards linear coverage.
void grey_linear_row(uint32_t* row, int32_t n, const CaptureTables& t, bool white, int32_t transparency) {
  const int32_t tt = (transparency * transparency) >> 8;
  for (int32_t i = 0; i < n; ++i) {
    const uint32_t v = (row[i] >> 16) & 0xFF;
    const int32_t a = t.alpha[v];
    int32_t out;
    if (white) {
      out = a == 0 ? 0 : a == 255 ? 255 : a + ((((255 - (((256 - a) * (255 - a)) >> 8) - a) * tt) >> 8));
    } else {
      out = a <= 15 ? 0 : a == 255 ? 255 : (a * (a + 1)) >> 8;
    }
    row[i] = pack(uint32_t(out), t.red[v], t.green[v], t.blue[v]);
  }
}

void two_level_row(uint32_t* row, int32_t n, uint32_t dark, uint32_t light) {
  for (int32_t i = 0; i < n; ++i) row[i] = (row[i] & 0xFF0000) ? light : dark;
}

void colour_opaque_row(uint32_t* row, int32_t n, const CaptureTables& t) {
  for (int32_t i = 0; i < n; ++i) {
    const uint32_t w = row[i];
    row[i] = pack(255, t.red[(w >> 16) & 0xFF], t.green[(w >> 8) & 0xFF], t.blue[w & 0xFF]);
  }
}

struct Channels {
  int32_t a, r, g, b;
};
inline Channels lookup(uint32_t w, const CaptureTables* t) {
  return {t->alpha[w >> 24], t->red[(w >> 16) & 0xFF], t->green[(w >> 8) & 0xFF], t->blue[w & 0xFF]};
}

// Division by an opacity m (1 to 255) as a multiplication: (n * kReciprocal[m]) >> 32 equals
// n / m for every n below 2^24, which covers every numerator of the kernels (at most 65535 * 256).
constexpr std::array<uint64_t, 256> kReciprocal = [] {
  std::array<uint64_t, 256> r{};
  for (uint64_t m = 1; m < 256; ++m) r[m] = ((uint64_t(1) << 32) + m - 1) / m;
  return r;
}();
inline int32_t divide(int32_t n, uint64_t reciprocal) { return int32_t((uint64_t(n) * reciprocal) >> 32); }
// min(x, 255) for x from 0 to 256, without a branch.
inline uint32_t at_most_255(int32_t x) { return uint32_t(x - (x >> 8)); }

// The colour-to-alpha rule: the tables' alpha (from the luminance in the alpha byte) raised to
// what the channels need (opacity(c)); each channel is then scaled by channel(c, reciprocal of
// the opacity). A
// full opacity keeps the channels, an alpha of 0 gives the transparent word.
template <class Opacity, class Channel>
void colour_to_alpha(uint32_t* pixels, int64_t n, const CaptureTables* tables, Opacity opacity, Channel channel) {
  // Camera noise makes every test here a coin toss: all of it is computed and selected.
  for (int64_t i = 0; i < n; ++i) {
    const Channels c = lookup(pixels[i], tables);
    const int32_t m = opacity(c);
    const uint64_t d = kReciprocal[m];
    const uint32_t scaled = uint32_t(m) << 24 | channel(c.r, d) << 16 | channel(c.g, d) << 8 | channel(c.b, d);
    const uint32_t opaque = 0xFF000000u | uint32_t(c.r) << 16 | uint32_t(c.g) << 8 | uint32_t(c.b);
    const uint32_t out = m == 255 ? opaque : scaled;
    pixels[i] = c.a == 0 ? kTransparent : out;
  }
}

}  // namespace

uint32_t capture_client_flags(const PictureWindowState* state) {
  if (state->capture_client) return state->capture_client->flags;
  return state->capture->parameters.values[kCapColourMode] ? kVdigiColour : 0;
}

void capture_filter_rows(uint32_t* pixels, int32_t width, int32_t rows, int64_t stride, uint32_t channels,
                         const int32_t* filter) {
  filter_lines<8>(pixels, rows, stride, width, 1, channels, filter);
}

void capture_filter_columns(uint32_t* pixels, int32_t columns, int32_t height, int64_t stride, uint32_t channels,
                            const int32_t* filter) {
  filter_lines<64>(pixels, columns, 1, height, stride, channels, filter);
}

void capture_filter_frame(uint32_t* pixels, int32_t width, int32_t height, int64_t stride, uint32_t channels,
                          const int32_t* filter) {
  const int32_t threads = loop_thread_count(std::min(width, height) >> 6);
  row_bands_run(threads, height, [&](int32_t first, int32_t end) {
    capture_filter_rows(pixels + first * stride, width, end - first, stride, channels, filter);
  });
  flat_bands_run(
      threads, width,
      [&](int64_t first, int64_t end) {
        capture_filter_columns(pixels + first, int32_t(end - first), height, stride, channels, filter);
      },
      16);
}

void color_to_alpha_black(uint32_t* pixels, int64_t n, const CaptureTables* tables) {
  colour_to_alpha(
      pixels, n, tables, [](const Channels& c) { return std::max({c.a, c.r, c.g, c.b}); },
      [](int32_t v, uint64_t d) { return at_most_255(divide(v * 256, d)); });
}

void color_to_alpha_white(uint32_t* pixels, int64_t n, const CaptureTables* tables) {
  colour_to_alpha(
      pixels, n, tables, [](const Channels& c) { return std::max({c.a, 255 - c.r, 255 - c.g, 255 - c.b}); },
      [](int32_t v, uint64_t d) { return 255 - at_most_255(divide((255 - v) * 256, d)); });
}

void color_to_alpha_black_linear(uint32_t* pixels, int64_t n, const CaptureTables* tables) {
  const uint8_t* root = sqrt_table();
  colour_to_alpha(
      pixels, n, tables, [](const Channels& c) { return std::max({c.a * 256, c.r * c.r, c.g * c.g, c.b * c.b}) >> 8; },
      [root](int32_t v, uint64_t d) {
        return uint32_t(root[std::min(divide(v * v * 256, d), 65280)]);
      });
}

void color_to_alpha_white_linear(uint32_t* pixels, int64_t n, const CaptureTables* tables) {
  const uint8_t* root = sqrt_table();
  auto dark = [](int32_t v) { return 65535 - v * v; };
  colour_to_alpha(
      pixels, n, tables,
      [dark](const Channels& c) { return std::max({c.a * 256, dark(c.r), dark(c.g), dark(c.b)}) >> 8; },
      [root, dark](int32_t v, uint64_t d) {
        const int32_t q = divide(dark(v) * 256, d);
        const uint32_t lit = root[65535 - std::min(q, 65535)];
        return q > 65279 ? 0 : lit;
      });
}

void capture_frame_process(PictureWindowState* state, uint32_t* pixels, const Rect* region, int32_t margin,
                           int32_t mode) {
  CaptureState* cs = state->capture;
  const int64_t stride = int64_t(region->x2) - region->x1;
  const int32_t w = int32_t(stride - margin), h = region->y2 - region->y1;
  if (w <= 0 || h <= 0 || margin < 0) return;
  const FrameRows f{pixels + margin, stride, w, h, region->x1 + margin, region->y1};
  const int32_t pw = state->picture_width, ph = state->picture_height;
  const int32_t* v = cs->parameters.values;
  const bool pressed = mode == kCaptureLivePreview && (state->flags & kPictureFlagInputStates) == kPictureFlagPointerPressed;

  // 1. Raw preview: only the clip mask and the shape in progress, as opaque white.
  if (state->flags & kPictureFlagRawPreview) {
    if (cs->rotation != kRotationTestRecognition) mask_rows(&cs->clip_mask, f, pw, ph, 0, h, 0xFFFFFFFF, 255);
    if (pressed) {
      capture_mask_shape_build(state, &cs->shape_mask);
      mask_rows(&cs->shape_mask, f, pw, ph, 0, h, 0xFFFFFFFF, 255);
    }
    return;
  }

  const uint32_t client = capture_client_flags(state);
  const bool colour = client & kVdigiColour, two_level = client & kVdigiTwoLevel;
  const bool white = v[kCapWhitePaper] != 0;
  const bool keys = chroma_keys_active(cs->chroma);
  const int32_t transparency = v[kCapTransparency];
  const CaptureTables& t = cs->tables;

  // 2. Sharpening.
  if (v[kCapFilter] != 0 && !two_level) {
    capture_filter_frame(f.pixels, w, h, stride, colour ? kChannelsColour : kChannelsGrey, t.filter);
  }

  // 6 (prepared). The shape in progress: cut out, or kept to limit the chroma keys.
  bool shape_cut = false, shape_limits = false;
  if (pressed && (state->flags & kPictureFlagCropOverField) != kPictureFlagCropOverField) {
    capture_mask_shape_build(state, &cs->shape_mask);
    if (!cs->chroma_limit_to_mask || !keys) shape_cut = true;
    else shape_limits = true;
  }

  // 3 to 6: paper, tables, clip mask and shape cut, row by row in bands.
  const bool paper = cs->paper.buffer && cs->paper_width > 0;
  uint32_t dark = 0, light = 0;
  if (two_level) {
    uint32_t a0 = 255, a1 = 255;
    if (!keys && transparency != 0) {
      a0 = white ? t.alpha[0] : t.alpha[255];
      a1 = white ? t.alpha[255] : t.alpha[0];
    }
    dark = pack(a0, t.red[0], t.green[0], t.blue[0]);
    light = pack(a1, t.red[255], t.green[255], t.blue[255]);
  }
  const bool linear = display_mode_linear(cs->display_mode);
  const bool opaque = keys || transparency == 0;
  const int32_t pixel_threads = loop_thread_count(int32_t(std::min<int64_t>((int64_t(w) * h) >> 12, INT32_MAX)));
  row_bands_run(pixel_threads, h, [&](int32_t first, int32_t end) {
    for (int32_t j = first; j < end; ++j) {
      uint32_t* row = f.pixels + j * stride;
      if (paper) {
        const int32_t py = f.y + j, x0 = std::max(f.x, 0), x1 = std::min(f.x + w, cs->paper_width);
        if (py >= 0 && py < cs->paper_height && x1 > x0) {
          paper_row(row + (x0 - f.x), cs->paper.buffer + int64_t(py) * cs->paper_width + x0, x1 - x0, t.paper, white,
                    colour);
        }
      }
      if (two_level) {
        two_level_row(row, w, dark, light);
      } else if (colour) {
        // The opaque path reads no luminance: at saturation 256 the operation changes nothing it uses.
        if (!opaque || v[kCapSaturation] != 256) raw_luma_alpha_saturation(row, v[kCapSaturation], w, 1, stride);
        if (opaque) colour_opaque_row(row, w, t);
        else if (linear) (white ? color_to_alpha_white_linear : color_to_alpha_black_linear)(row, w, &t);
        else (white ? color_to_alpha_white : color_to_alpha_black)(row, w, &t);
      } else if (linear) {
        grey_linear_row(row, w, t, white, transparency);
      } else {
        grey_row(row, w, t, !keys && transparency > 0);
      }
    }
    mask_rows(&cs->clip_mask, f, pw, ph, first, end, 0, 0);
    if (shape_cut) mask_rows(&cs->shape_mask, f, pw, ph, first, end, 0, 0);
  });

  // 7. A pending colour sample.
  if (mode == kCaptureLivePreview && (state->flags & kPictureFlagColourSamplePending)) {
    state->flags &= ~kPictureFlagColourSamplePending;
    capture_services()->colour_sample_take(state, pixels, region, margin);
  }

  // 8. Chroma keys, limited by the chroma limit mask joined with the shape when it was kept.
  if (keys) {
    const Bitmask* limit = &cs->chroma_limit_mask;
    if (shape_limits) {
      bitmask_or(&cs->chroma_limit_mask, &cs->shape_mask);
      limit = &cs->shape_mask;
    }
    row_bands_run(pixel_threads, h, [&](int32_t first, int32_t end) {
      for (int k = 0; k < 4; ++k) {
        if (!(cs->chroma.flags & (1u << k))) continue;
        const ChromaKey& key = cs->chroma.keys[k];
        chroma_key(f.pixels + first * stride, key.colour, key.threshold, key.luma_min, key.luma_max, key.softness,
                   key.removal, limit, f.x, f.y + first, w, end - first, stride, t.alpha_ramp);
      }
    });
  }

  // 9. Noise: 4-connected specks of at most n opaque pixels become transparent.
  const int32_t noise = v[kCapNoise];
  if (noise != 0 && w >= 3 && h >= 3) {
    const int64_t n = int64_t(w) * h;
    if (cs->noise_capacity < n) {
      uint8_t* grown = static_cast<uint8_t*>(std::realloc(cs->noise_map, size_t(n)));
      if (!grown) return;
      cs->noise_map = grown;
      cs->noise_capacity = n;
    }
    uint8_t* map = cs->noise_map;
    for (int32_t j = 0; j < h; ++j) {
      const uint32_t* row = f.pixels + j * stride;
      for (int32_t i = 0; i < w; ++i) map[int64_t(j) * w + i] = (row[i] >> 24) ? kMaskSet : 0;
    }
    RegionWalk walk{};
    walk.mask = map;
    walk.width = w;
    walk.height = h;
    walk.area_threshold = noise;
    if (bytemask_mark_small_regions(&walk) == STATUS_NONE) {
      for (int32_t j = 0; j < h; ++j) {
        uint32_t* row = f.pixels + j * stride;
        for (int32_t i = 0; i < w; ++i) {
          if (map[int64_t(j) * w + i] == 0xC1) row[i] = kTransparent;
        }
      }
    }
  }
}
