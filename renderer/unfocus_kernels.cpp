// Unfocus kernels: level i of the map (its high byte) blurs with strength key / (65537 - 256 i),
// the lowest level not at all.
#include "renderer/unfocus_kernels.h"

#include <algorithm>

#include "renderer/gaussian_blur.h"

Status unfocus_kernels_prepare(const uint16_t* map, UnfocusKernelTable* table, int64_t n, int64_t old_key,
                               int64_t new_key) {
  if (old_key != new_key) {
    for (KernelSlot& slot : table->slots) slot.length = 0;
    table->key = new_key;
  }
  for (int64_t k = 0; k < n; ++k) {
    const uint32_t v = map[k], i = v >> 8;
    KernelSlot& slot = table->slots[i];
    if (slot.length != 0) continue;
    uint64_t strength = 0;
    if (v >= 256)
      strength = std::clamp<uint64_t>(static_cast<uint64_t>(std::max<int64_t>(new_key, 0)) / (65537 - 256 * i), 1,
                                      kGaussianStrongest);
    const int64_t length = gaussian_kernel_build(strength, &slot.kernel, &slot.capacity, kUnfocusKernelTotal);
    if (length == 0) return STATUS_NO_MEMORY;
    slot.length = length;
  }
  return STATUS_OK;
}
