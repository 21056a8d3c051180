// The "Ease other effects" level that the ease cells exposed in an entry's columns give a set
// of columns: the product of their current levels, 65535 when none applies.
#pragma once
#include <cstdint>

struct ColumnLayer;

// set: 128 column bits, bit k of word k / 32 for column k; first: the entry's first layer.
uint32_t ease_level_product(const uint32_t set[4], const ColumnLayer* first);
