// The square table of byte products: T[k] = round(k * k / 1020) for k from -510 to 510, so that
// T[a + b] - T[a - b] is a * b / 255 rounded for two bytes a and b (T[127] = 16, T[255] = 64,
// T[510] = 255).
#pragma once
#include <cstdint>

// Pointer to the entry of k = 0; valid indices run from -510 to 510. Built once, never changes.
const uint8_t* square_table();

// a * b / 255 for bytes a and b through the table.
inline int32_t square_product(const uint8_t* t, int32_t a, int32_t b) { return t[a + b] - t[a - b]; }
