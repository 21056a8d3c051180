// The short text shown for a level in lists and column heads: its marks, mode letter, mask
// kind, pegbar kind, direction marks and the start of its layer name.
#pragma once
#include <cstdint>

#include "foundation/status.h"

struct ColumnEntry;

constexpr uint32_t kLevelFlagTextSize = 32;  // bytes of the text, its zero included

// Writes only the bytes of the text (kLevelFlagTextSize bytes) that differ: 0 when the text
// changed, 41487 when it already read the same.
Status level_flag_string(const ColumnEntry* level, char* text);
