// Effect values of a frame: one effect cell moves its value from A (bits 0-7) to B (bits 8-15)
// over its run, linearly and with a quadratic ease, mixed by an Ease weight; cells of one group
// multiply. Tables hold 128 mixed values then 128 eased values, one byte per group; a group set
// says which groups are present.
#pragma once
#include <cstdint>

#include "compositor/compositor_context.h"

// Gathers one cell into values and groups (group: the level's own, used when the cell names
// none). 0 when the value stays the same over the run, else 41487.
Status effect_value_accumulate(uint8_t* values, uint32_t* groups, uint32_t cell, uint32_t group,
                               uint32_t weight, uint32_t offset, uint32_t run_length);
// The three-channel kinds: Red, Green, Blue, Bright into colour_values; Darkred ... Dark into
// dark_values (their presence sets are the entry's colour_groups and dark_groups).
Status effect_colour_accumulate(CompositorEntry* entry, uint32_t cell, uint32_t group,
                                uint32_t weight, uint32_t offset, uint32_t run_length);
Status effect_dark_accumulate(CompositorEntry* entry, uint32_t cell, uint32_t group,
                              uint32_t weight, uint32_t offset, uint32_t run_length);
// The value of a group set read from a table, starting from start.
uint8_t group_values_product(const uint8_t* values, const uint32_t* groups, uint32_t start,
                             uint32_t weight);
// start unchanged for an empty set, 0 for start 0, else group_values_product.
uint8_t group_value_combine(const uint8_t* values, const uint32_t* groups, uint32_t value,
                            uint32_t weight);
