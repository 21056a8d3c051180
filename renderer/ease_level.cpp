// Ease cells: each layer whose current cell is an ease cell ('S' in the top byte) for a column
// of the set contributes its level, ramped from the start level toward the end level over the
// run, and the levels multiply.
#include "renderer/ease_level.h"

#include "camera/column_layer.h"

uint32_t effect_cell_column(const ColumnLayer* layer) {
  const uint32_t k = (layer->cell_code >> 16) & 0x7F;
  if (k != 0 || layer->level == nullptr) return k;
  return layer->level->settings[kLevelOwnGroupByte] & 0x7F;
}

uint32_t effect_cell_position(const ColumnLayer* layer) {
  return (layer->cell_code & 0x800000) ? layer->run_offset & ~1u : layer->run_offset;
}

namespace {

constexpr uint32_t kEaseKind = 0x53;

// The layer's level at its frame in the run: start level moving toward the end level.
uint64_t ramped_level(const ColumnLayer* layer) {
  const uint32_t code = layer->cell_code;
  uint32_t c = (code & 0xFF) * 257, d = ((code >> 8) & 0xFF) * 257;
  if (c != d && layer->run_length != 0) {
    const uint32_t p = effect_cell_position(layer);
    // In 64 bits: a run longer than 65537 frames would wrap a 32-bit product.
    const uint32_t step = static_cast<uint32_t>(uint64_t{d > c ? d - c : c - d} * p / layer->run_length);
    c = d > c ? c + step : c - step;
  }
  return c;
}

}  // namespace

uint32_t ease_level_product(const uint32_t set[4], const ColumnLayer* first) {
  uint64_t o = 65535;
  for (const ColumnLayer* layer = first; layer; layer = layer->next) {
    if ((layer->cell_code >> 24) != kEaseKind || !group_set_has(set, effect_cell_column(layer))) continue;
    const uint64_t c = ramped_level(layer);
    if (c != 65535) o = (o * c) >> 16;
  }
  return static_cast<uint32_t>(o);
}
