// The "Ease other effects" level that the ease cells exposed in an entry's columns give a set
// of columns: the product of their current levels, 65535 when none applies.
#pragma once
#include <cstdint>

struct ColumnLayer;

// The column an effect cell acts on: bits 16-22 of the layer's cell code, or its level's own
// column when those are 0.
uint32_t effect_cell_column(const ColumnLayer* layer);
// The layer's frame position in the run of its cell; bit 0 cleared when the cell's ramp
// advances every second frame (code bit 23).
uint32_t effect_cell_position(const ColumnLayer* layer);

// set: 128 column bits, bit k of word k / 32 for column k; first: the entry's first layer.
uint32_t ease_level_product(const uint32_t set[4], const ColumnLayer* first);
