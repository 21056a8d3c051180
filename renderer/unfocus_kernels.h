// The table of Gaussian kernels the Gaussian unfocus looks up by the high byte of each unfocus
// map value: kernels are built only for the levels the map holds, and kept while the key (the
// blur scale they were built for) stays the same.
#pragma once
#include <cstdint>

#include "foundation/status.h"
#include "renderer/render_slot.h"

// The total each unfocus kernel adds up to.
constexpr uint64_t kUnfocusKernelTotal = 13920;

// Builds the kernel of every level of the n map values not built yet; a new key first forgets
// every kernel (their memory stays for reuse). 0, or 1000 when a kernel cannot be allocated
// (the table's kernels built so far stay valid).
Status unfocus_kernels_prepare(const uint16_t* map, UnfocusKernelTable* table, int64_t n, int64_t old_key,
                               int64_t new_key);
