// The clamp table: 0 below zero, i x 409 / 256 for 0..160, 255 above.
#include "image/clamp_table.h"

#include <cstdlib>

namespace {
// Keeps one heap table and hands out a pointer to its middle, so that negative indices work.
uint8_t* g_table = nullptr;
}  // namespace

const uint8_t* clamp_table() { return g_table ? g_table + kClampTableZero : nullptr; }

bool clamp_table_make() {
  if (g_table) return true;
  g_table = static_cast<uint8_t*>(std::malloc(kClampTableSize));
  if (!g_table) return false;
  for (int k = 0; k < kClampTableSize; ++k) {
    const int i = k - kClampTableZero;
    // 160 * 409 >> 8 is 255, the last value that fits a byte; 161 would give 257.
    g_table[k] = i < 0 ? 0 : (i > 160 ? 255 : uint8_t((i * 409) >> 8));
  }
  return true;
}

void clamp_table_free() {
  std::free(g_table);
  g_table = nullptr;
}
