// Raw-picture transforms and name steps of the whole-picture operations.
#include "capture/whole_picture_transforms.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "foundation/name_collation.h"
#include "foundation/number_text.h"
#include "raster/pixel_conversions.h"
#include "raster/turns_mirrors.h"
#include "renderer/picture_map_affine.h"

// Reshapes raw 32-bit pictures, carries their shape fraction and pegbar line along, merges
// reference pixels and works out the next name of a batch. The functions share no state; each
// works on the buffers and values it is handed. Raster and renderer helpers move the pixels, while
// the arithmetic here settles overlaps, alpha and rounding. Names take two calls:
// batch_name_classify relates a stored name to its source, and batch_name_step needs that class
// and source number to move the name on.
void picture_transform_in_place(uint32_t* pixels, int32_t width, int32_t height, int32_t value) {
  const int64_t n = int64_t(width) * height;
  if (n <= 0) return;
  switch (value) {
    // The row operations directly: a picture one pixel wide is turned and flipped too.
    case kTurnHalf: reverse_pixels(pixels, n); break;
    case kFlipAcross: mirror_rows(pixels, width, height); break;
    case kFlipUpDown: flip_rows(pixels, width, height); break;
    case kPremultiply: raw_premultiply(pixels, n); break;
    case kUnpremultiply: raw_unpremultiply(pixels, n); break;
    default: break;
  }
}

// Adding 50 rounds to the nearest pixel: side 5 at 50 percent gives 300 / 100 = 3, while side 1 at
// 10 percent gives 0 and is lifted to 1.
int32_t resolution_side(int32_t side, int32_t percent) {
  return int32_t(std::max<int64_t>((int64_t(side) * percent + 50) / 100, 1));
}

void picture_resize(uint32_t* source, int32_t width, int32_t height, uint32_t* target, int32_t target_width,
                    int32_t target_height) {
  if (width == target_width && height == target_height) {
    std::memcpy(target, source, size_t(int64_t(width) * height) * 4);
    return;
  }
  picture_scale_down(source, target, width, height, target_width, target_height);
}

void picture_window_copy(const uint32_t* source, int32_t width, int32_t height, uint32_t* target,
                         int32_t target_width, int32_t target_height, int32_t x0, int32_t y0) {
  std::fill(target, target + int64_t(target_width) * target_height, 0x0000FFFFu);
  // The overlap is held in target coordinates, in 64 bits so that negating x0 cannot overflow. A
  // source 100 wide, a target 50 wide and x0 = -10 give left 10 and right 50: 40 columns, from
  // source column 0.
  const int64_t left = std::max<int64_t>(0, -int64_t(x0)), top = std::max<int64_t>(0, -int64_t(y0));
  const int64_t right = std::min<int64_t>(target_width, int64_t(width) - x0);
  const int64_t bottom = std::min<int64_t>(target_height, int64_t(height) - y0);
  if (right <= left || bottom <= top) return;
  copy_rect_rows(source + (top + y0) * width + (left + x0), target + top * target_width + left,
                 int32_t(right - left), int32_t(bottom - top), width, target_width);
}

uint32_t turned_shape_fraction(uint32_t fraction) { return fraction == 0 ? 0xFFFF : 65536 - fraction; }

void pegbar_line_transform(double line[4], int32_t value, uint32_t new_fraction) {
  const double f = new_fraction;
  // The ratio of the fraction's two parts, 1 for 32768; new_fraction must stay below 65536 or the
  // divisor is 0.
  const double a = f / (65536.0 - f);
  double out[4];
  for (int k = 0; k < 4; ++k) out[k] = line[k];
  const double x1 = line[0], y1 = line[1], x2 = line[2], y2 = line[3];
  switch (value) {
    case kTurnRight: out[0] = y1 * a, out[1] = -x1 * a, out[2] = y2 * a, out[3] = -x2 * a; break;
    case kTurnLeft: out[0] = -y1 * a, out[1] = x1 * a, out[2] = -y2 * a, out[3] = x2 * a; break;
    case kTurnHalf: out[0] = -x1, out[1] = -y1, out[2] = -x2, out[3] = -y2; break;
    // Flips also exchange the end points, so the line (-0.75, -1.3125) to (0.75, -1.3125) flipped
    // across keeps its direction.
    case kFlipAcross: out[0] = -x2, out[1] = y2, out[2] = -x1, out[3] = y1; break;
    case kFlipUpDown: out[0] = x2, out[1] = -y2, out[2] = x1, out[3] = -y1; break;
    default: return;
  }
  for (int k = 0; k < 4; ++k) line[k] = std::floor(out[k] * 131072.0 + 0.5) / 131072.0;
}

void pegbar_line_uncrop(double line[4], double ox, double oy, double r, double s) {
  const double b = r * r + s * s;
  if (b == 0 || (line[0] == line[2] && line[1] == line[3])) {
    line[0] = -0.75, line[1] = -1.3125, line[2] = 0.75, line[3] = -1.3125;
    return;
  }
  for (int k = 0; k < 4; k += 2) {
    // Both offsets are taken before line[k] is overwritten, because each of the two results needs
    // both.
    const double u = line[k] - ox, v = line[k + 1] - oy;
    line[k] = (s * u - r * v) / b;
    line[k + 1] = (r * u + s * v) / b;
  }
}

uint32_t selection_limited_alpha(uint32_t alpha, uint32_t mask, bool over) {
  if (mask == 255) return alpha;
  if (mask == 0) return 0;
  // Both forms round down, but differently: mask 128 and alpha 255 give 127 over and 128 behind.
  // Without the early return, mask 255 would turn alpha 255 into 254 when merging over.
  return over ? (mask * alpha + 1) / 256 : (mask + 1) * alpha / 256;
}

namespace {

// Each colour channel moves from `from` toward `to` by k / 256 (truncating toward 0); the alpha
// becomes alpha.
uint32_t channels_toward(uint32_t from, uint32_t to, int32_t k, uint32_t alpha) {
  uint32_t out = alpha << 24;
  for (int shift = 0; shift < 24; shift += 8) {
    const int32_t f = int32_t(from >> shift & 255), t = int32_t(to >> shift & 255);
    out |= uint32_t(f + (t - f) * k / 256) << shift;
  }
  return out;
}

}  // namespace

uint32_t reference_pixel_merge(uint32_t d, uint32_t s, bool over) {
  const uint32_t a = s >> 24, da = d >> 24, dr = d >> 16 & 255;
  const uint32_t s_colour = s & 0xFFFFFF;
  if (a == 0) return d;
  if (over && a == 255) return s;
  if (da == 0 && dr == 0) return s;
  // The red byte of d is a strength here and no colour to mix, so the colour of s is taken whole:
  // p = 64 and a = 128 merged over give 64 + 192 * 128 / 256 = 160.
  if (da == 0) {
    const uint32_t p = dr;
    const uint32_t alpha = over ? p + (256 - p) * a / 256 : a + p * (256 - a) / 256;
    return std::min<uint32_t>(alpha, 255) << 24 | s_colour;
  }
  if (!over && da == 255) return d;
  const bool same = (d & 0xFFFFFF) == s_colour;
  if (over) {
    // merged is never below a, so the step stays within 1 to 256 and no channel passes its goal:
    // da = a = 128 give merged 192 and step 171.
    const uint32_t merged = da + (256 - da) * a / 256;
    if (same) return merged << 24 | s_colour;
    return channels_toward(d, s, int32_t(a * 255 / merged + 1), merged);
  }
  const uint32_t merged = a + (256 - a) * da / 256;
  if (same) return merged << 24 | s_colour;
  return channels_toward(s, d, int32_t(da * 255 / merged + 1), merged);
}

namespace {

const char* last_component(const char* name) {
  const char* slash = std::strrchr(name, '/');
  return slash ? slash + 1 : name;
}

// The part of a name from its first digit on (empty when it has none).
const char* number_part(const char* name) {
  while (*name && (*name < '0' || *name > '9')) ++name;
  return name;
}

bool has_prefix_of(const char* name, const char* source) {
  const size_t n = size_t(number_part(source) - source);
  return size_t(number_part(name) - name) == n && std::strncmp(name, source, n) == 0;
}

int64_t leading_number(const char* digits) {
  int64_t n = 0;
  // The cap keeps the later difference of two numbers within int32_t, however many digits a name
  // has.
  for (; *digits >= '0' && *digits <= '9'; ++digits) n = std::min<int64_t>(n * 10 + (*digits - '0'), INT32_MAX);
  return n;
}

// Replaces the last component of text by prefix + tail, within capacity.
void component_replace(char* text, int32_t capacity, size_t keep, const char* tail) {
  const size_t room = size_t(capacity) - 1;
  if (keep > room) return;
  std::snprintf(text + keep, room - keep + 1, "%s", tail);
}

}  // namespace

BatchNameClass batch_name_classify(const char* name, const char* source, int64_t* source_number) {
  if (std::strncmp(name, "//", 2) == 0) return kBatchNameAbsolute;
  const char* last = last_component(name);
  if (name_compare(last, source, 0) == kNameEqual) return kBatchNameEqual;
  // Everything from the first digit on is compared as text, so 0001 and 1 differ, while two names
  // without digits count as the same number.
  if (std::strcmp(number_part(last), number_part(source)) == 0) return kBatchNameSameNumber;
  *source_number = leading_number(number_part(source));
  return kBatchNameOtherNumber;
}

void batch_name_step(char* saved, int32_t capacity, BatchNameClass kind, const char* source,
                     int64_t source_number, const char* next_name) {
  const size_t keep = size_t(last_component(saved) - saved);
  switch (kind) {
    case kBatchNameAbsolute: return;
    case kBatchNameEqual:
      if (*next_name) component_replace(saved, capacity, keep, next_name);
      return;
    case kBatchNameSameNumber:
      if (*next_name && has_prefix_of(next_name, source)) {
        const char* last = saved + keep;
        // Folder and prefix of saved stay, and only the tail is replaced: X0001 stored for A0001
        // becomes X0003 when the next item is A0003.
        component_replace(saved, capacity, size_t(number_part(last) - saved), number_part(next_name));
        return;
      }
      break;
    case kBatchNameOtherNumber:
      if (*next_name && has_prefix_of(next_name, source) && *number_part(next_name)) {
        const int64_t m = leading_number(number_part(next_name));
        // Only a higher number carries the source's gap over: source 1 and next item 3 step saved
        // by 2. Otherwise the name takes the single step at the end.
        if (m > source_number) {
          text_number_step(saved, int32_t(m - source_number), capacity, 0, 0, 0);
          return;
        }
      }
      break;
  }
  text_number_step(saved, 1, capacity, 0, 0, 0);
}
