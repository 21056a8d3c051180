// Mattes: the mask words are made in place at the start of the picture buffer (each 16-bit word
// lies before the 32-bit word it comes from), then scale the target's alpha.
#include "renderer/matte_picture.h"

#include <cstring>

#include "renderer/layer_blend.h"
#include "renderer/parallel_parts.h"
#include "renderer/pixel16_convert.h"

void matte_picture_apply(Pixel16* target, uint32_t* picture, int64_t n, uint32_t kind) {
  if (n < 1) return;
  if (kind == kMatteAlpha || kind == kMatteInverted) {
    unsigned char* bytes = reinterpret_cast<unsigned char*>(picture);
    for (int64_t i = 0; i < n; ++i) {
      const uint32_t b = bytes[4 * i + 3];
      const uint16_t m = static_cast<uint16_t>((kind == kMatteAlpha ? b : 255 - b) * 257);
      std::memcpy(bytes + 2 * i, &m, 2);
    }
    const uint16_t* mask = reinterpret_cast<const uint16_t*>(picture);
    for (int64_t i = 0; i < n; ++i) {
      uint16_t m;
      std::memcpy(&m, mask + i, 2);
      if (m == 65535) continue;
      target[i].a = m == 0 ? 0 : static_cast<uint16_t>(((uint64_t{m} >> 1) * target[i].a) >> 15);
    }
    return;
  }
  Pixel16* source = reinterpret_cast<Pixel16*>(picture);
  pixel32_to_pixel16(picture, source, n);
  const int32_t threads = renderer_threads(n >> 12);
  if (threads < 2) {
    blend_multiply(target, source, n);
    return;
  }
  const ComposeRows record{target, source, n};
  parts_run(threads, blend_multiply_part, &record);
}
