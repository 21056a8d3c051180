// Rows of a layer list laid out from compositor entries: each entry one row, followed by one
// row per level of its x-sheet (or per shown level).
#pragma once
#include <cstdint>

struct CompositorEntry;
struct ColumnEntry;

// The 0-based row of the level in the list laid out from the entries; with visible_only a
// hidden level answers the row before it. 0 when the level is absent or an argument missing.
int32_t layer_row_of_column(const CompositorEntry* first, const ColumnEntry* level, bool visible_only);
