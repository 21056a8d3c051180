// Pixel converters (see pixel_converters.h).
#include "display/pixel_converters.h"

#include <cstdlib>
#include <cstring>

#include "display/display_framebuffer.h"
#include "image/palette_cube.h"
#include "image/pixel_word.h"

namespace {

// Converts the device's picture of 32-bit pixel words into the bytes its output needs: direct
// colour, palette bytes or bit planes. source_walk undoes the run coding and hands rows, top to
// bottom, to the callbacks of each converter; chunky_walk adds the output row and copies repeated
// rows from the one above, so the order matters. Palette converters look pixels up in a table, and
// the planar ones first build a byte per pixel and then slice it into planes. Work buffers belong
// to the device's image and are reused between calls.
bool host_msb_first() {
  const uint16_t probe = 1;
  uint8_t first;
  std::memcpy(&first, &probe, 1);
  return first == 0;
}

// Grows a work buffer of the image state; false when memory runs out.
template <typename T>
bool work_buffer(T*& buffer, uint64_t& capacity, uint64_t count) {
  // Capacity counts elements, not bytes.
  if (capacity >= count) return true;
  // The old contents are dropped rather than moved, so callers must refill the buffer after each
  // request.
  std::free(buffer);
  buffer = static_cast<T*>(std::malloc(count * sizeof(T)));
  // Zero after a failure, so the next call tries again instead of trusting a null buffer.
  capacity = buffer ? count : 0;
  return buffer != nullptr;
}

// Expands one run-coded row of width words. A run reaching past the row's end is cut there; a
// count in the row's last word has no pixel word in the row and gives black.
void expand_row(const uint32_t* row, int32_t width, uint32_t* out) {
  // Counts both words read and pixels written, because a run occupies as many words as it has
  // pixels. A count word of 3 fills four pixels with the word after it, and reading resumes four
  // words on.
  int32_t x = 0;
  while (x < width) {
    uint32_t word = row[x];
    if (!word_is_count(word)) {
      out[x++] = word;
      continue;
    }
    uint32_t pixel = x + 1 < width ? row[x + 1] : 0;
    int32_t n = int32_t(word) + 1;
    // In a row of 6, a count of 9 at the start asks for 10 pixels and is cut to 6.
    if (n > width - x) n = width - x;
    for (int32_t i = 0; i < n; ++i) out[x + i] = pixel;
    x += n;
  }
}

// The walk over the source that every converter shares: convert(row, y) for each row of pixel
// words; repeat(row, y) for each row a repeat word makes a copy of the row above (row is that
// row's pixels).
template <typename Convert, typename Repeat>
void source_walk(FramebufferDevice* device, Convert&& convert, Repeat&& repeat) {
  int32_t w = device->head.width, h = device->head.height;
  const uint32_t* source = device->head.picture.words;
  if (w < 1 || h < 1 || !source) return;
  // Plain pictures are passed straight from the source, so they need no image state or row buffer.
  if (!(device->head.picture.form & kPictureRunCoded)) {
    for (int32_t y = 0; y < h; ++y) convert(source + int64_t(y) * w, y);
    return;
  }
  FramebufferImage* image = fb_image(device);
  if (!image || !work_buffer(image->row_buffer, image->row_capacity, uint64_t(w))) return;
  uint32_t* row = image->row_buffer;
  int32_t y = 0;
  // A repeat word counts only directly after an expanded row. Row 0 therefore always has pixels of
  // its own, and a row following a block of repeats is expanded.
  bool after_stored = false;
  while (y < h) {
    const uint32_t* in = source + int64_t(y) * w;
    if (after_stored && word_is_repeat(in[0])) {
      int32_t k = int32_t(in[0] - kRepeatWordBase);
      // A repeat of 3 at row 5 of a 7-row picture gives rows 5 and 6 and stops at the bottom.
      for (int32_t j = 0; j < k && y < h; ++j, ++y) repeat(row, y);
      // Also guarantees progress: a repeat of 0 leaves y unchanged, and the same row is then
      // expanded.
      after_stored = false;
      continue;
    }
    expand_row(in, w, row);
    convert(row, y);
    ++y;
    after_stored = true;
  }
}

uint8_t* chunky_row(FramebufferDevice* device, int32_t y) {
  return static_cast<uint8_t*>(device->output) + device->row_stride * y;
}

// Chunky formats whose repeated rows are copies of the converted row above.
template <typename Convert>
void chunky_walk(FramebufferDevice* device, int32_t bytes_per_pixel, Convert&& convert) {
  // Covers the pixels only, so a copied row leaves any padding up to the stride alone.
  size_t row_bytes = size_t(device->head.width) * size_t(bytes_per_pixel);
  source_walk(
      device, [&](const uint32_t* row, int32_t y) { convert(row, chunky_row(device, y), y); },
      [&](const uint32_t*, int32_t y) {
        // Row y - 1 exists, since row 0 is not passed as a repeat. Later repeats copy the repeat
        // before them.
        std::memcpy(chunky_row(device, y), chunky_row(device, y - 1), row_bytes);
      });
}

// ---- Direct colour ----

struct ChannelPlace {
  int32_t shift, bits;
};

// Assumes the mask's bits are adjacent: 0xF800 gives shift 11 and 5 bits.
ChannelPlace place_of(uint32_t mask) {
  // __builtin_ctz is undefined for 0, so an empty mask needs its own answer.
  if (!mask) return ChannelPlace{0, 0};
  return ChannelPlace{__builtin_ctz(mask), __builtin_popcount(mask)};
}

uint32_t channel_value(uint32_t c, ChannelPlace place) {
  if (!place.bits) return 0;
  // An 8-bit 200 becomes 25 in five bits and 800 in ten; the extra low bits are zero.
  uint32_t v = place.bits <= 8 ? c >> (8 - place.bits) : c << (place.bits - 8);
  return v << place.shift;
}

// The general direct-colour path: the visual's masks, the image's byte order.
void direct_general(FramebufferDevice* device, int32_t bytes) {
  // Not null here: callers come this way only when standard() is false, which needs an image.
  FramebufferImage* image = fb_image(device);
  ChannelPlace r = place_of(image->red_mask), g = place_of(image->green_mask),
               b = place_of(image->blue_mask);
  bool msb = image->flags & FB_IMAGE_MSB_BYTES;
  int32_t w = device->head.width;
  chunky_walk(device, bytes, [&](const uint32_t* row, uint8_t* out, int32_t) {
    for (int32_t x = 0; x < w; ++x, out += bytes) {
      uint32_t p = row[x];
      uint32_t v = channel_value(p >> 16 & 0xFF, r) | channel_value(p >> 8 & 0xFF, g) |
                   channel_value(p & 0xFF, b);
      // Writing byte by byte makes the result independent of the host's order. With three bytes,
      // the first takes bits 16 to 23 for the high-byte-first order and bits 0 to 7 otherwise.
      for (int32_t i = 0; i < bytes; ++i)
        out[i] = uint8_t(v >> (8 * (msb ? bytes - 1 - i : i)));
    }
  });
}

bool standard(FramebufferDevice* device) {
  FramebufferImage* image = fb_image(device);
  // A device without image state is treated as having the standard layout.
  return !image || image->standard_layout;
}

// Stores whole 16-bit values in the host's byte order, so it is used only once standard() has
// answered true.
template <typename Pack>
void high_colour(FramebufferDevice* device, Pack&& pack) {
  int32_t w = device->head.width;
  chunky_walk(device, 2, [&](const uint32_t* row, uint8_t* out, int32_t) {
    auto* o = reinterpret_cast<uint16_t*>(out);
    for (int32_t x = 0; x < w; ++x) {
      uint32_t p = row[x];
      o[x] = pack(p >> 16 & 0xFF, p >> 8 & 0xFF, p & 0xFF);
    }
  });
}

// ---- Palette values ----

uint8_t dithered_value(const uint8_t* table, uint32_t pixel, int32_t x, int32_t y) {
  // The table holds three runs of kPaletteCubeCells bytes: the first value of each cell, its
  // second value and its dither level.
  uint32_t cell = colour_cell(pixel);
  uint8_t level = table[2 * kPaletteCubeCells + cell];
  // In each 2 by 2 block, level 1 gives the second value to the pixel at even x and y, and level 2
  // or more also to the one at odd x and y. Level 0 stays plain.
  bool second = ((x & 1) == 0 && (y & 1) == 0 && level >= 1) ||
                ((x & 1) == 1 && (y & 1) == 1 && level >= 2);
  return second ? table[kPaletteCubeCells + cell] : table[cell];
}

// kGrey indexes the table by grey level and the other two by colour cell, so the table must suit
// the rule.
enum class Rule { kPlain, kDither, kGrey };

// The rule is a template argument, so the choice is made at compile time and not for each pixel.
template <Rule rule>
void values_of_row(const uint8_t* table, const uint32_t* row, int32_t w, int32_t y,
                   uint8_t* out) {
  for (int32_t x = 0; x < w; ++x) {
    uint32_t p = row[x];
    if constexpr (rule == Rule::kPlain) out[x] = table[colour_cell(p)];
    if constexpr (rule == Rule::kDither) out[x] = dithered_value(table, p, x, y);
    if constexpr (rule == Rule::kGrey) out[x] = table[grey_level(p)];
  }
}

template <Rule rule>
void chunky8(FramebufferDevice* device) {
  const uint8_t* table = fb_palette_table(device);
  // Without a table the output is left untouched.
  if (!table) return;
  int32_t w = device->head.width;
  if constexpr (rule == Rule::kDither) {
    // Repeated rows take their own row's place in the pattern.
    source_walk(
        device,
        [&](const uint32_t* row, int32_t y) {
          values_of_row<rule>(table, row, w, y, chunky_row(device, y));
        },
        [&](const uint32_t* row, int32_t y) {
          values_of_row<rule>(table, row, w, y, chunky_row(device, y));
        });
  } else {
    chunky_walk(device, 1, [&](const uint32_t* row, uint8_t* out, int32_t y) {
      values_of_row<rule>(table, row, w, y, out);
    });
  }
}

// ---- Bit planes ----

void unit_store(uint8_t* at, uint32_t unit, int32_t unit_bits, bool msb_bytes) {
  // With the high byte first, the 16-bit unit 0x1234 is stored as 12 34, otherwise as 34 12.
  int32_t bytes = unit_bits / 8;
  for (int32_t i = 0; i < bytes; ++i)
    at[i] = uint8_t(unit >> (8 * (msb_bytes ? bytes - 1 - i : i)));
}

template <Rule rule>
void planar(FramebufferDevice* device, int32_t unit_bits, bool one_plane) {
  FramebufferImage* image = fb_image(device);
  const uint8_t* table = fb_palette_table(device);
  int32_t w = device->head.width, h = device->head.height;
  if (!image || !table || w < 1 || h < 1) return;
  uint64_t count = uint64_t(w) * uint64_t(h);
  // Values are computed once for the whole picture, because each plane below reads them again.
  if (!work_buffer(image->value_buffer, image->value_capacity, count)) return;
  uint8_t* values = image->value_buffer;
  source_walk(
      device,
      [&](const uint32_t* row, int32_t y) {
        values_of_row<rule>(table, row, w, y, values + uint64_t(y) * uint64_t(w));
      },
      [&](const uint32_t* row, int32_t y) {
        values_of_row<rule>(table, row, w, y, values + uint64_t(y) * uint64_t(w));
      });
  // Bit order within a unit and byte order of the unit are independent settings.
  bool msb_bits = image->flags & FB_IMAGE_MSB_BITS;
  bool msb_bytes = image->flags & FB_IMAGE_MSB_BYTES;
  // Rounded up: 70 pixels in 32-bit units take 3, the last holding 6 pixels and zero bits.
  int32_t units = (w + unit_bits - 1) / unit_bits;
  int64_t room = image->plane_row_bytes / (unit_bits / 8);
  // Units that would run past the plane's row are left out, which cuts the picture at the right.
  if (units > room) units = int32_t(room);
  int32_t planes = one_plane ? 1 : image->planes;
  for (int32_t k = 0; k < planes; ++k) {
    // Here row_stride is the distance between planes; rows within a plane are plane_row_bytes
    // apart.
    uint8_t* plane = static_cast<uint8_t*>(device->output) + device->row_stride * k;
    for (int32_t y = 0; y < h; ++y) {
      const uint8_t* v = values + uint64_t(y) * uint64_t(w);
      uint8_t* out = plane + image->plane_row_bytes * y;
      for (int32_t u = 0; u < units; ++u) {
        uint32_t unit = 0;
        // Values have eight bits, so planes from 8 upward are written as zeros.
        if (k < 8) {
          int32_t x0 = u * unit_bits;
          int32_t n = w - x0 < unit_bits ? w - x0 : unit_bits;
          // Pixel p of the unit sets bit p, or counts down from the top bit when the high bit
          // comes first.
          for (int32_t p = 0; p < n; ++p)
            if (v[x0 + p] >> k & 1) unit |= 1u << (msb_bits ? unit_bits - 1 - p : p);
        }
        unit_store(out + int64_t(u) * (unit_bits / 8), unit, unit_bits, msb_bytes);
      }
    }
  }
}

}  // namespace

// Tells whether masks and byte order match what the direct fast paths write. high15 matters only
// for two bytes per pixel, where it selects 5-5-5 instead of 5-6-5.
bool fb_layout_standard(int32_t bytes_per_pixel, uint32_t red_mask, uint32_t green_mask,
                        uint32_t blue_mask, bool msb_first_bytes, bool high15) {
  switch (bytes_per_pixel) {
    case 4:
      return red_mask == 0xFF0000 && green_mask == 0xFF00 && blue_mask == 0xFF &&
             msb_first_bytes == host_msb_first();
    // The fast path writes the low byte first on any host, so the host's order plays no part here.
    case 3:
      return red_mask == 0xFF0000 && green_mask == 0xFF00 && blue_mask == 0xFF &&
             !msb_first_bytes;
    case 2:
      if (msb_first_bytes != host_msb_first()) return false;
      return high15 ? red_mask == 0x7C00 && green_mask == 0x3E0 && blue_mask == 0x1F
                    : red_mask == 0xF800 && green_mask == 0x7E0 && blue_mask == 0x1F;
  }
  // Other pixel sizes have no masks to compare and count as standard.
  return true;
}

void fb_convert_truecolor32(FramebufferDevice* device) {
  if (!standard(device)) return direct_general(device, 4);
  size_t row_bytes = size_t(device->head.width) * 4;
  // Source words already have this layout and are copied whole, top byte included.
  chunky_walk(device, 4, [&](const uint32_t* row, uint8_t* out, int32_t) {
    std::memcpy(out, row, row_bytes);
  });
}

void fb_convert_truecolor24(FramebufferDevice* device) {
  if (!standard(device)) return direct_general(device, 3);
  int32_t w = device->head.width;
  chunky_walk(device, 3, [&](const uint32_t* row, uint8_t* out, int32_t) {
    for (int32_t x = 0; x < w; ++x, out += 3) {
      uint32_t p = row[x];
      // Blue goes first, then green and red, the order fb_layout_standard asks for.
      out[0] = uint8_t(p);
      out[1] = uint8_t(p >> 8);
      out[2] = uint8_t(p >> 16);
    }
  });
}

void fb_convert_highcolor16(FramebufferDevice* device) {
  if (!standard(device)) return direct_general(device, 2);
  high_colour(device, [](uint32_t r, uint32_t g, uint32_t b) {
    // Red 200, green 100 and blue 50 give 25 << 11 | 25 << 5 | 6 = 52006.
    return uint16_t((r >> 3) << 11 | (g >> 2) << 5 | (b >> 3));
  });
}

void fb_convert_highcolor15(FramebufferDevice* device) {
  if (!standard(device)) return direct_general(device, 2);
  high_colour(device, [](uint32_t r, uint32_t g, uint32_t b) {
    // Green keeps five bits here, so the same colour gives 25 << 10 | 12 << 5 | 6 = 25990.
    return uint16_t((r >> 3) << 10 | (g >> 3) << 5 | (b >> 3));
  });
}

void fb_convert_chunky8(FramebufferDevice* device) { chunky8<Rule::kPlain>(device); }
void fb_convert_chunky8_dither(FramebufferDevice* device) { chunky8<Rule::kDither>(device); }
void fb_convert_chunky8_gray(FramebufferDevice* device) { chunky8<Rule::kGrey>(device); }

// The number in the planar names is the unit size in bits. The 1bpp forms write one plane, taken
// from bit 0 of each value.
void fb_convert_planar1bpp_8(FramebufferDevice* device) { planar<Rule::kPlain>(device, 8, true); }
void fb_convert_planar_8(FramebufferDevice* device) { planar<Rule::kPlain>(device, 8, false); }
void fb_convert_planar1bpp_16(FramebufferDevice* device) {
  planar<Rule::kPlain>(device, 16, true);
}
void fb_convert_planar_16(FramebufferDevice* device) { planar<Rule::kPlain>(device, 16, false); }
void fb_convert_planar1bpp_32(FramebufferDevice* device) {
  planar<Rule::kPlain>(device, 32, true);
}
void fb_convert_planar_32(FramebufferDevice* device) { planar<Rule::kPlain>(device, 32, false); }
// Dithering is settled in the byte values, before the planes are sliced.
void fb_convert_planar1bpp_32_dither(FramebufferDevice* device) {
  planar<Rule::kDither>(device, 32, true);
}
void fb_convert_planar_32_dither(FramebufferDevice* device) {
  planar<Rule::kDither>(device, 32, false);
}
void fb_convert_planar_32_gray(FramebufferDevice* device) {
  planar<Rule::kGrey>(device, 32, false);
}
