// Group colour products through the square table of byte products.
#include "compositor/group_colours.h"

#include "raster/square_table.h"

namespace {

// a x v / 255 as a byte; 0 when v is 0.
int32_t byte_product(const uint8_t* t, int32_t a, int32_t v) {
  return v == 0 ? 0 : uint8_t(square_product(t, a, v));
}

// One channel: the start value times the table entries of every group of the set, in
// ascending order, from the entries at offset (0 first values, 128 second values).
int32_t channel_product(const uint8_t* t, int32_t start, const uint8_t* table, const uint32_t* groups, int offset) {
  int32_t value = start;
  for (uint32_t g = 0; g < 128; ++g) {
    if ((groups[g / 32] >> (g % 32)) & 1) value = byte_product(t, value, table[g + offset]);
  }
  return value;
}

uint32_t weighted_colour(const uint8_t* tables, const int32_t start[3], const uint32_t* groups, uint32_t weight) {
  const uint8_t* t = square_table();
  weight &= 0xFF;
  uint32_t colour = 0;
  for (int c = 0; c < 3; ++c) {
    const uint8_t* table = tables + 256 * c;
    int32_t value;
    if (weight == 255) {
      value = channel_product(t, start[c], table, groups, 0);
    } else if (weight == 0) {
      value = channel_product(t, start[c], table, groups, 128);
    } else {
      const int32_t p = channel_product(t, start[c], table, groups, 0);
      const int32_t q = channel_product(t, start[c], table, groups, 128);
      value = uint8_t(q + square_product(t, int32_t(weight), p - q));
    }
    colour = colour << 8 | uint32_t(value);
  }
  return colour;
}

}  // namespace

uint32_t layer_group_colour(const CompositorEntry* entry, const ColumnLayer* layer, const uint32_t* groups,
                            uint32_t weight) {
  const int32_t start[3] = {layer->tint[0], layer->tint[1], layer->tint[2]};
  return weighted_colour(entry->effects.colour_values, start, groups, weight);
}

uint32_t layer_group_dark_colour(const CompositorEntry* entry, const uint32_t* groups, uint32_t weight) {
  const int32_t start[3] = {255, 255, 255};
  return weighted_colour(entry->effects.dark_values, start, groups, weight);
}
