// Effect levels: every counting layer's level multiplies into a linear and an eased product.
// Ramps are computed in 64 bits so that runs longer than 65537 frames (and eased runs of any
// length) do not wrap.
#include "renderer/effect_level.h"

#include <algorithm>

#include "compositor/compositor_context.h"
#include "compositor/compositor_flags.h"
#include "renderer/ease_level.h"

namespace {

constexpr uint32_t kKindBits = 0x7F000000;
constexpr uint32_t kCellOff = 0x80000000;

uint64_t distance(uint64_t a, uint64_t b) { return a > b ? a - b : b - a; }

// `from` moved toward `to` by weight / 65536 of their distance.
uint64_t toward(uint64_t from, uint64_t to, uint64_t weight) {
  const uint64_t step = (weight * distance(from, to)) >> 16;
  return to > from ? from + step : from - step;
}

// The linear and eased levels of a layer's cell at its position in the run.
struct Ramp {
  uint64_t linear, eased;
};

Ramp ramp_of(const ColumnLayer* layer) {
  const uint32_t code = layer->cell_code;
  const uint64_t f = (code & 0xFF) * 257, g = ((code >> 8) & 0xFF) * 257;
  const uint64_t n = layer->run_length;
  if (f == g || n == 0) return {f, f};
  const uint64_t m = std::min<uint64_t>(effect_cell_position(layer), n);
  const uint64_t span = distance(f, g);
  const uint64_t linear_step = span * m / n;
  const uint64_t linear = g > f ? f + linear_step : f - linear_step;
  uint64_t eased;
  if (n > 2 * m) {
    const uint64_t step = linear_step * 2 * m / n;
    eased = g > f ? f + step : f - step;
  } else {
    const uint64_t step = distance(g, linear) * 2 * (n - m) / n;
    eased = g > f ? g - step : g + step;
  }
  return {linear, eased};
}

// The "Ease other effects" level that applies to the layer: 65535 when none does.
uint64_t ease_of(const CompositorEntry* entry, const ColumnLayer* layer) {
  if (!(entry->flags2 & kEntry2Ease)) return 65535;
  uint32_t meet[4];
  for (int i = 0; i < 4; ++i) meet[i] = layer->groups[i] & entry->effects.ease_groups[i];
  if (!(meet[0] | meet[1] | meet[2] | meet[3])) return 65535;
  return ease_level_product(meet, entry->layers);
}

bool counts(const ColumnLayer* layer, const uint32_t set[4], uint32_t kind1, uint32_t kind2) {
  const uint32_t code = layer->cell_code;
  if (code & kCellOff) return false;
  const uint32_t kind = code & kKindBits;
  return (kind == kind1 || kind == kind2) && group_set_has(set, effect_cell_column(layer));
}

}  // namespace

uint32_t effect_level(const uint32_t set[4], const CompositorEntry* entry, uint32_t kind1, uint32_t kind2,
                      uint32_t base, uint32_t linearity) {
  uint64_t linear_product = (base & 0xFF) * 257, eased_product = linear_product;
  kind1 &= kKindBits;
  kind2 &= kKindBits;
  for (const ColumnLayer* layer = entry->layers; layer; layer = layer->next) {
    if (!counts(layer, set, kind1, kind2)) continue;
    const Ramp r = ramp_of(layer);
    uint64_t own = r.eased;
    if (r.linear != r.eased) {
      const uint64_t o = ease_of(entry, layer);
      own = o == 65535 ? r.linear : toward(r.eased, r.linear, o);
    }
    if (own != 65535) linear_product = (linear_product * own) >> 16;
    if (r.eased != 65535) eased_product = (eased_product * r.eased) >> 16;
  }
  if (linearity >= 65535) return static_cast<uint32_t>(linear_product);
  return static_cast<uint32_t>(toward(eased_product, linear_product, linearity));
}
