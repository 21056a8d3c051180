// The square-root table of the light-correct operations: entry k (0 ... 65535) is the high byte
// of the 16-bit value ceil(sqrt(65535 * k)), so that T[v * v] = v for every byte v. Indexed by a
// sum of squared bytes it turns a mix in squared light back into a channel byte.
#pragma once
#include <cstdint>

// Pointer to the 65,536 high bytes, followed at +65536 by the 65,536 low bytes of the same
// entries (16-bit value (t[k] << 8) | t[65536 + k]); built on first use, never changed.
const uint8_t* sqrt_table();
