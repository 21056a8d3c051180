// The Create new picture dialog's value computations and its settings record.
#include "windows/level/new_picture_values.h"

#include <algorithm>
#include <cstring>

#include "foundation/byte_order.h"
#include "image/image_descriptor.h"

namespace {

// A shape is the width's share of width plus height, scaled to 65536: equal sides give 32768.
// Sides of zero or less give 0, which the callers read as "no shape".
uint32_t square_shape(int64_t width, int64_t height) {
  if (width <= 0 || height <= 0) return 0;
  return uint32_t(frame_aspect_fraction(int32_t(width), int32_t(height)));
}

uint32_t held_shape(uint32_t shape) {
  return std::clamp(shape, kNewPictureAspectLeast, kNewPictureAspectMost);
}

}  // namespace

uint32_t new_picture_shape_of_size(uint32_t width, uint32_t height) {
  if (width == 0 || height == 0) return 0;
  return held_shape(square_shape(width, height));
}

// 0 comes back both for an empty size and for a shape at the least limit; held_shape keeps the
// subtraction from wrapping below zero.
uint32_t new_picture_slider_of_size(uint32_t width, uint32_t height) {
  const uint32_t shape = new_picture_shape_of_size(width, height);
  return shape ? shape - kNewPictureAspectLeast : 0;
}

// Solves the shape for the height and rounds down: width 640 with shape 43691 gives 319. Needs a
// shape of at most 65536, as the subtraction is unsigned.
uint32_t new_picture_height_of_shape(uint32_t width, uint32_t shape) {
  if (shape == 0) return 0;
  return uint32_t((65536 - uint64_t(shape)) * width / shape);
}

uint32_t new_picture_width_of_shape(uint32_t height, uint32_t shape) {
  if (shape >= 65536) return 1;
  const uint64_t o = uint64_t(height) * shape / (65536 - shape);
  if (o == 0) return 1;
  // The division above rounds down, so the width may fall just short of the shape. Height 480 with
  // shape 37449 gives 639, whose shape is about 37424, so 640 is returned.
  return square_shape(int64_t(o), height) >= shape ? uint32_t(o) : uint32_t(o + 1);
}

void new_picture_first_size(bool has_movie, uint32_t width, uint32_t height, uint32_t shape,
                            NewPictureValues* values) {
  // Both shape bounds matter: the divisions below are by shape and by 65536 - shape.
  if (!has_movie || shape == 0 || shape >= 65536) {
    values->width = 640;
    values->height = 480;
    values->slider = new_picture_slider_of_size(640, 480);
    return;
  }
  if (width == 0) {
    if (height != 0) {
      width = uint32_t(uint64_t(shape) * height / (65536 - shape));
    } else {
      width = 640;
      height = new_picture_height_of_shape(640, shape);
    }
  } else if (height == 0) {
    height = new_picture_height_of_shape(width, shape);
  }
  values->width = std::min(width, kNewPictureSizeMax);
  values->height = std::min(height, kNewPictureSizeMax);
  // The slider follows the given shape, not the two sides, which may be clipped or may not match
  // it.
  values->slider = held_shape(shape) - kNewPictureAspectLeast;
}

// Reads blanks, an optional minus, digits and an optional percent sign. On STATUS_NONE both
// outputs stay untouched; otherwise the magnitude is capped and a minus zero is stored as plain
// zero.
Status new_picture_number_parse(const char* text, uint32_t base, bool signed_field,
                                uint32_t* magnitude, bool* negative) {
  const char* p = text;
  while (*p == ' ' || *p == '\t') ++p;
  bool minus = false;
  if (signed_field && *p == '-') {
    minus = true;
    ++p;
  }
  if (*p < '0' || *p > '9') return STATUS_NONE;
  uint64_t number = 0;
  // Saturating at 2^30 lets any run of digits pass without overflow, and keeps the product with a
  // 32-bit base within 64 bits.
  for (; *p >= '0' && *p <= '9'; ++p) number = std::min<uint64_t>(number * 10 + uint64_t(*p - '0'), 1u << 30);
  if (*p == '%') {
    // Adding 50 rounds to the nearest unit: 50% of 641 is 321.
    number = (uint64_t(base) * number + 50) / 100;
    ++p;
  }
  while (*p == ' ' || *p == '\t') ++p;
  // The percent sign must touch the digits, so "50 %" is refused here.
  if (*p) return STATUS_NONE;
  *magnitude = uint32_t(std::min<uint64_t>(number, kNewPictureSizeMax));
  *negative = minus && *magnitude != 0;
  return STATUS_OK;
}

// Half the difference of the sizes is what 100% stands for: 1000 against 640 gives 180. A picture
// smaller than the canvas, or a half below 2, gives 0.
uint32_t new_picture_offset_base(uint32_t size, uint32_t canvas_size) {
  const int64_t half = (int64_t(size) - int64_t(canvas_size)) / 2;
  return half >= 2 ? uint32_t(half) : 0;
}

void new_picture_sizes_from_canvas(const NewPictureCanvas* c, bool expand, NewPictureValues* v) {
  const int64_t W = std::max(c->width, 1), H = std::max(c->height, 1);
  int64_t width = W, height = H, dx = 0, dy = 0;
  uint32_t shape = c->shape;
  if (c->has_selection) {
    int64_t x0 = c->x0, y0 = c->y0;
    int64_t rw = std::max<int64_t>(int64_t(c->x1) - c->x0, 1);
    int64_t rh = std::max<int64_t>(int64_t(c->y1) - c->y0, 1);
    // Expanding makes a picture in which the canvas takes the place the selection has in the
    // canvas. With a canvas 640 wide and a selection from 0 to 320, the width becomes 1280 and dx
    // -320. The origins come first because they need the unscaled rw and rh.
    if (expand) {
      x0 = -x0 * W / rw;
      y0 = -y0 * H / rh;
      rw = std::clamp<int64_t>(W * W / rw, 1, 19999);
      rh = std::clamp<int64_t>(H * H / rh, 1, 19999);
    }
    width = rw;
    height = rh;
    // The offset is the canvas centre minus the selection centre: 0 to 320 in a 640 canvas gives
    // 160.
    dx = (W - rw) / 2 - x0;
    dy = (H - rh) / 2 - y0;
    if (c->shape == square_shape(W, H)) {
      shape = square_shape(rw, rh);
    } else if (c->shape != 0) {
      // When the canvas shape isn't that of its pixel size, the selection takes its share of the
      // field. u to vv stays rw to W; doubling both only adds precision. Canvas 640 by 480 with
      // shape 32768 and selection 320 by 480 gives u 10240 and t 20480, a shape of about a third
      // of 65536.
      int64_t u = rw, vv = W;
      while (u <= 16382 && vv <= 16382) {
        u *= 2;
        vv *= 2;
      }
      int64_t t = (65536 - int64_t(c->shape)) * vv / c->shape * rh / H;
      // u is halved along with t, so their ratio holds but for rounding.
      while (t > 32767) {
        t = (t + 1) >> 1;
        u = (u + 1) >> 1;
      }
      shape = square_shape(u, t);
    }
  }
  v->width = uint32_t(width);
  v->height = uint32_t(height);
  v->x_offset = uint32_t(std::min<int64_t>(dx < 0 ? -dx : dx, kNewPictureSizeMax));
  v->x_negative = dx < 0;
  v->y_offset = uint32_t(std::min<int64_t>(dy < 0 ? -dy : dy, kNewPictureSizeMax));
  v->y_negative = dy < 0;
  v->slider = shape ? held_shape(shape) - kNewPictureAspectLeast : 0;
}

void new_picture_file_build(const NewPictureValues* v, uint8_t record[kNewPictureFileBytes]) {
  std::memcpy(record, "ZEMBNPIC", 8);
  record[8] = uint8_t(kNewPictureFileVersion);  // the version word is stored low byte first
  record[9] = record[10] = record[11] = 0;
  // The slider shares this word with the switches, whose bits are added above it.
  uint32_t flags = std::min(v->slider, kNewPictureSliderMost);
  if (v->with_pegs) flags |= kNewPictureFilePegs;
  if (v->with_vectors) flags |= kNewPictureFileVectors;
  // Fill wins over copy, so a record never carries both.
  if (v->fill) flags |= kNewPictureFileFill;
  else if (v->copy) flags |= kNewPictureFileCopy;
  be32_write(record + 12, flags);
  be32_write(record + 16, v->width);
  be32_write(record + 20, v->height);
  // Sign and magnitude become one two's complement word.
  be32_write(record + 24, uint32_t(v->x_negative ? -int32_t(v->x_offset) : int32_t(v->x_offset)));
  be32_write(record + 28, uint32_t(v->y_negative ? -int32_t(v->y_offset) : int32_t(v->y_offset)));
}

// The output is written only after every check has passed. Bytes past the record's length are
// ignored.
Status new_picture_file_parse(const uint8_t* bytes, uint64_t count, NewPictureFile* file) {
  if (count < kNewPictureFileBytes) return STATUS_DAMAGED;
  if (std::memcmp(bytes, "ZEMBNPIC", 8) != 0) return STATUS_DAMAGED;
  // Any version but zero is accepted.
  if ((bytes[8] | bytes[9] | bytes[10] | bytes[11]) == 0) return STATUS_DAMAGED;
  const uint32_t flags = be32_read(bytes + 12);
  if (flags & kNewPictureFileReserved) return STATUS_DAMAGED;
  const uint32_t width = be32_read(bytes + 16), height = be32_read(bytes + 20);
  if (width < 1 || width > kNewPictureSizeMax || height < 1 || height > kNewPictureSizeMax) return STATUS_DAMAGED;
  file->flags = flags;
  file->width = width;
  file->height = height;
  file->x_offset = int32_t(be32_read(bytes + 24));
  file->y_offset = int32_t(be32_read(bytes + 28));
  return STATUS_OK;
}

namespace {

// Takes one signed offset as sign and magnitude (held to 32000) when it differs.
bool offset_take(int32_t stored, uint32_t* magnitude, bool* negative) {
  // Widened so that negating the lowest 32-bit value can't overflow.
  const int64_t wide = stored;
  const uint32_t m = uint32_t(std::min<int64_t>(wide < 0 ? -wide : wide, kNewPictureSizeMax));
  const bool n = wide < 0;
  const int64_t now = *negative ? -int64_t(*magnitude) : int64_t(*magnitude);
  if (now == (n ? -int64_t(m) : int64_t(m))) return false;
  *magnitude = m;
  *negative = n;
  return true;
}

}  // namespace

// Returns a mask of the groups that changed, so each comparison must come before its value is
// overwritten.
uint32_t new_picture_file_apply(const NewPictureFile* file, NewPictureValues* v) {
  uint32_t changed = 0;
  const uint32_t slider = std::min(file->flags & 0xFFFF, kNewPictureSliderMost);
  // A stored slider of 0 leaves the current one alone.
  if (slider != 0 && slider != v->slider) {
    v->slider = slider;
    changed |= kNewPictureChangedSlider;
  }
  const bool pegs = file->flags & kNewPictureFilePegs, vectors = file->flags & kNewPictureFileVectors;
  const bool fill = file->flags & kNewPictureFileFill;
  // With fill on, the record says nothing about copy, so the current setting stays.
  const bool copy = fill ? v->copy : (file->flags & kNewPictureFileCopy) != 0;
  if (pegs != v->with_pegs || vectors != v->with_vectors || fill != v->fill) changed |= kNewPictureChangedBoxes;
  if (copy != v->copy) changed |= kNewPictureChangedCopy;
  v->with_pegs = pegs;
  v->with_vectors = vectors;
  v->fill = fill;
  v->copy = copy;
  if (file->width != v->width || file->height != v->height) changed |= kNewPictureChangedSizes;
  v->width = file->width;
  v->height = file->height;
  if (offset_take(file->x_offset, &v->x_offset, &v->x_negative)) changed |= kNewPictureChangedOffsets;
  if (offset_take(file->y_offset, &v->y_offset, &v->y_negative)) changed |= kNewPictureChangedOffsets;
  return changed;
}
