// Buffers of the canvas operations: pixel maps held at a size, and byte masks with their
// capacity beside them, both reused while they are large enough. A new buffer has its pages
// mapped on every core before it is handed out.
#pragma once
#include <cstdint>

#include "image/pixel_map.h"

// A map of at least words words; a map that already holds enough keeps its buffer (fresh, when
// given, is set false), else a new one is reserved (fresh set true). A failed reservation
// leaves the map as it was and answers null.
uint32_t* pixel_map_hold(PixelMap* map, int64_t words, bool* fresh = nullptr);
// A malloc'd byte mask of at least bytes bytes: kept while its capacity covers them, else
// replaced (fresh set true, contents undefined). Null when it cannot be had; the old mask is
// then freed and the capacity set to 0.
uint8_t* byte_mask_hold(uint8_t** mask, int64_t* capacity, int64_t bytes, bool* fresh = nullptr);
