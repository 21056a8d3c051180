// A device frame brought into the capture-card layer's form: U Y0 V Y1 frames as they lie in the
// device's buffer, YUYV frames with their bytes swapped in pairs, motion-JPEG frames decoded
// into their planes and packed.
#include <linux/videodev2.h>

#include <cstring>

#include "capture/v4l2_device.h"
#include "codecs/jpeg_frames.h"

int64_t v4l2_packed_row_bytes(int32_t width) { return int64_t(width + 1) / 2 * 4; }

namespace {

// Y0 U Y1 V pairs into U Y0 V Y1: the two bytes of every 16-bit word swapped (a loop the
// compiler turns into vector code).
void yuyv_to_uyvy(const uint8_t* in, int64_t in_row_bytes, int32_t width, int32_t height,
                  uint8_t* out) {
  const int64_t out_row_bytes = v4l2_packed_row_bytes(width);
  const int64_t words = out_row_bytes / 2;
  for (int32_t y = 0; y < height; ++y) {
    const uint8_t* s = in + y * in_row_bytes;
    uint8_t* o = out + y * out_row_bytes;
    for (int64_t w = 0; w < words; ++w) {
      uint16_t word;
      std::memcpy(&word, s + 2 * w, 2);
      word = uint16_t(word << 8 | word >> 8);
      std::memcpy(o + 2 * w, &word, 2);
    }
  }
}

}  // namespace

const uint8_t* v4l2_frame_convert(V4l2Device* d, const uint8_t* data, size_t used, int64_t* row_bytes) {
  const int64_t raw_bytes = d->bytes_per_line * d->height;
  if (d->format == V4L2_PIX_FMT_UYVY) {
    *row_bytes = d->bytes_per_line;
    return int64_t(used) >= raw_bytes ? data : nullptr;
  }
  *row_bytes = v4l2_packed_row_bytes(d->width);
  if (d->format == V4L2_PIX_FMT_YUYV) {
    if (int64_t(used) < raw_bytes) return nullptr;
    yuyv_to_uyvy(data, d->bytes_per_line, d->width, d->height, d->frame.data());
    return d->frame.data();
  }
  if (jpeg_frame_decode(data, int64_t(used), &d->jpeg) != STATUS_OK) return nullptr;
  if (d->jpeg->width != d->width || d->jpeg->height != d->height) return nullptr;
  if (jpeg_frame_pack_uyvy(d->jpeg, d->frame.data(), *row_bytes) != STATUS_OK) return nullptr;
  return d->frame.data();
}

