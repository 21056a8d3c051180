// Fuzzes the motion-JPEG frames of video devices: hostile bytes decoded with the standard
// Huffman tables in place and packed as U Y0 V Y1 must answer a status without reading or
// writing outside the buffers, and a packed frame covers exactly the decoded picture.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "codecs/jpeg_frames.h"
#include "foundation/log.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool started = [] {
    log_setup(0, nullptr);
    jpeg_pixel_limit_set(int64_t(1) << 22);
    return true;
  }();
  (void)started;
  // The data in a block of exactly its size, so that any overread is caught.
  uint8_t* copy = static_cast<uint8_t*>(std::malloc(size ? size : 1));
  std::memcpy(copy, data, size);
  JpegState* state = nullptr;
  if (jpeg_frame_decode(copy, int64_t(size), &state) == STATUS_OK) {
    const int64_t row_bytes = int64_t(state->width + 1) / 2 * 4;
    std::vector<uint8_t> frame(size_t(row_bytes * state->height));
    jpeg_frame_pack_uyvy(state, frame.data(), row_bytes);
  }
  jpeg_frame_decode(nullptr, 0, &state);
  std::free(copy);
  return 0;
}
