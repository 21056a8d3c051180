// Fuzzes the readers of the capture settings ('VDEF'), clip mask ('VDMK'), drawing state
// ('VPRS') and camera values ('GP2M') files with hostile bytes: every length, section and text
// must stay inside the given bytes, and what a reader accepts must come out of its writer again
// the same way.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "capture/capture_settings_files.h"
#include "capture/digitizer_settings_file.h"
#include "foundation/byte_order.h"
#include "foundation/handle_memory.h"

namespace {

// The kind tag is put over bytes 4-7 so that every reader sees mostly well-headed input.
void with_kind(const uint8_t* data, size_t size, const char* kind, uint8_t* copy) {
  std::memcpy(copy, data, size);
  if (size >= 8) {
    std::memcpy(copy, "ZEMB", 4);
    std::memcpy(copy + 4, kind, 4);
  }
}

void settings_check(const uint8_t* bytes, size_t size) {
  CaptureSettingsValues v{};
  if (capture_settings_decode(bytes, size, 0xFF, &v) != STATUS_OK) return;
  uint8_t out[kCaptureSettingsMax];
  const uint32_t n = capture_settings_encode(&v, kSectionsChromaTimelapse | kSectionsCrop, out);
  CaptureSettingsValues again{};
  if (capture_settings_decode(out, n, 0xFF, &again) != STATUS_OK) std::abort();
  if (std::memcmp(again.parameters, v.parameters, sizeof v.parameters) != 0) std::abort();
}

void mask_check(const uint8_t* bytes, size_t size) {
  const int32_t w = size > 0 ? bytes[0] % 90 + 1 : 1, h = size > 1 ? bytes[1] % 60 + 1 : 1;
  Bitmask mask;
  bitmask_init(&mask);
  if (bitmask_alloc(&mask, w, h) != STATUS_OK) return;
  clip_mask_decode(bytes, size, &mask, w, h);
  bitmask_free(&mask);
}

void states_check(const uint8_t* bytes, size_t size) {
  DrawingStateSlots slots;
  std::memset(slots, 255, sizeof slots);
  for (int32_t s = 0; s < kDrawingStateSlots; ++s) drawing_state_read_one(bytes, size, slots, s);
  drawing_states_read_all(bytes, size, slots);
}

void values_check(const uint8_t* bytes, size_t size) {
  uint32_t records = 0;
  if (digitizer_settings_check(bytes, size, be32_read(reinterpret_cast<const uint8_t*>("GP2M")),
                               &records) == STATUS_OK &&
      12 + uint64_t(records) * kDigitizerRecordSize != size)
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool started = init_mem() == STATUS_OK;
  if (!started || size > 65536) return 0;
  auto* copy = static_cast<uint8_t*>(std::malloc(size + 1));
  with_kind(data, size, "VDEF", copy);
  settings_check(copy, size);
  with_kind(data, size, "VDMK", copy);
  mask_check(copy, size);
  with_kind(data, size, "VPRS", copy);
  states_check(copy, size);
  with_kind(data, size, "GP2M", copy);
  values_check(copy, size);
  std::free(copy);
  return 0;
}
