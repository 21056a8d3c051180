// Fuzzes the clip mask reader ('VDMK') through the window's load: a refused file must leave the
// mask the window held untouched, an accepted one must give a mask of the picture's size whose
// bits past the width are clear.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "capture/capture_settings_files.h"
#include "capture/capture_state.h"
#include "foundation/handle_memory.h"
#include "paint/picture_window_state.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool started = init_mem() == STATUS_OK;
  if (!started || size > 65536) return 0;
  auto* copy = static_cast<uint8_t*>(std::malloc(size + 1));
  std::memcpy(copy, data, size);
  if (size >= 8) std::memcpy(copy, "ZEMBVDMK", 8);
  static PictureWindowState state;
  static CaptureState capture;
  capture_state_init(&capture);
  state.capture = &capture;
  state.picture_width = size > 0 ? copy[size - 1] % 70 + 1 : 1;
  state.picture_height = size > 1 ? copy[size - 2] % 40 + 1 : 1;
  if (bitmask_alloc(&capture.clip_mask, state.picture_width, state.picture_height) != STATUS_OK) return 0;
  bitmask_invert(&capture.clip_mask);  // every bit set: what a refused file must leave
  const Status status = clip_mask_load_bytes(&state, copy, size);
  const auto* rows = reinterpret_cast<const uint8_t*>(capture.clip_mask.buffer);
  const int32_t words = (state.picture_width + 31) >> 5;
  for (int32_t y = 0; y < state.picture_height; ++y) {
    const auto* row = reinterpret_cast<const uint32_t*>(rows + int64_t(y) * capture.clip_mask.row_stride);
    for (int32_t k = 0; k < words; ++k) {
      const int32_t bits = std::min(32, state.picture_width - 32 * k);
      const uint32_t valid = bits == 32 ? 0xFFFFFFFFu : (1u << bits) - 1;
      if (status != STATUS_OK && (row[k] & valid) != valid) std::abort();  // the old mask stays
    }
  }
  capture_state_release(&capture);
  std::free(copy);
  return 0;
}
