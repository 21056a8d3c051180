// OILIFY. The neighbourhood walk visits the centre and then the offsets of the shader's disc
// order from the centre outwards, as the disc searches of the other commands do (that order
// meets the four direct neighbours twice, below and above before right and left); 89 steps stay
// within a radius of 5. A walk counts selected cells only and stops after counting a border cell.
#include "vector/oilify.h"

#include <omp.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "vector/map_commands.h"
#include "vector/shader_map.h"
#include "vector/shader_program.h"
#include "vector/shader_run.h"

namespace {

constexpr uint32_t kMaxSteps = 89;
constexpr int32_t kWalkRadius = 5;

uint32_t colour_key(uint32_t x) { return x >= 0x1000000 ? x | 0xFF000000u : x | 0xFF0000u; }
uint32_t strength_of(uint32_t x) { return x >= 0x1000000 ? x >> 24 : (x >> 16) & 0xFF; }
// Byte k of a true colour: 0 red, 1 green, 2 blue, 3 alpha.
uint32_t channel_of(uint32_t x, int k) {
  constexpr int shift[4] = {16, 8, 0, 24};
  return (x >> shift[k]) & 0xFF;
}

struct Walk {
  int32_t dx[kMaxSteps], dy[kMaxSteps];  // entry 0 is the centre
};

Walk walk_build() {
  Walk w{};
  int32_t offsets[2 * 16 * 32];
  const int32_t n = shader_disc_offsets(kWalkRadius, offsets);
  for (uint32_t i = 1; i < kMaxSteps && int32_t(i) <= n; ++i) {
    w.dx[i] = offsets[2 * (i - 1)];
    w.dy[i] = offsets[2 * (i - 1) + 1];
  }
  return w;
}

// Calls fn(cell) for every cell the walk of the given steps counts from (x, y).
template <class F>
void walk_cells(const Walk& walk, const MapCell* cells, const uint8_t* radius, int32_t x,
                int32_t y, int32_t w, int32_t h, uint32_t steps, F fn) {
  for (uint32_t i = 0; i < steps; ++i) {
    const int32_t nx = x + walk.dx[i], ny = y + walk.dy[i];
    if (nx < 0 || ny < 0 || nx >= w || ny >= h) continue;
    const int64_t j = int64_t(ny) * w + nx;
    if (!cells[j].flags || !radius[j]) continue;
    fn(cells[j]);
    if (cells[j].flags & kMapBorder) break;
  }
}

// Counts of one walk; the touched entries are cleared again after each cell.
struct Tally {
  uint16_t strength[256];
  uint16_t channel[4][256];  // red, green, blue, alpha
  uint32_t keys[kMaxSteps];
  uint16_t key_counts[kMaxSteps];
  uint32_t key_count;
  uint8_t seen_strengths[kMaxSteps];
  uint32_t seen_strength_count;
  uint8_t seen_channels[4][kMaxSteps];
  uint32_t seen_channel_count[4];

  void clear() {
    for (uint32_t i = 0; i < seen_strength_count; ++i) strength[seen_strengths[i]] = 0;
    for (int c = 0; c < 4; ++c) {
      for (uint32_t i = 0; i < seen_channel_count[c]; ++i) channel[c][seen_channels[c][i]] = 0;
      seen_channel_count[c] = 0;
    }
    seen_strength_count = key_count = 0;
  }
  void add_strength(uint32_t s) {
    if (strength[s]++ == 0) seen_strengths[seen_strength_count++] = uint8_t(s);
  }
  void add_channel(int c, uint32_t v) {
    if (channel[c][v]++ == 0) seen_channels[c][seen_channel_count[c]++] = uint8_t(v);
  }
  void add_key(uint32_t key) {
    for (uint32_t i = 0; i < key_count; ++i) {
      if (keys[i] == key) {
        ++key_counts[i];
        return;
      }
    }
    keys[key_count] = key;
    key_counts[key_count++] = 1;
  }
  // The most frequent value of a count table, the higher value among equal counts.
  static uint32_t most(const uint16_t* counts, const uint8_t* seen, uint32_t n, uint32_t* best) {
    uint32_t value = 0;
    *best = 0;
    for (uint32_t i = 0; i < n; ++i) {
      const uint32_t v = seen[i], c = counts[v];
      if (c > *best || (c == *best && v > value)) {
        *best = c;
        value = v;
      }
    }
    return value;
  }
};

// The variety score of the cells a walk counts, against the counted cells times 4.
uint32_t adapted_radius(const Walk& walk, const MapCell* cells, const uint8_t* radius,
                        int32_t x, int32_t y, int32_t w, int32_t h, uint32_t m, uint32_t low,
                        bool channels, Tally& t) {
  uint32_t o = 0, p = 0;
  walk_cells(walk, cells, radius, x, y, w, h, radius[int64_t(y) * w + x], [&](const MapCell& c) {
    o += 4;
    const uint32_t s = strength_of(c.colour);
    if (t.strength[s] == 0) ++p;
    t.add_strength(s);
    if (channels && c.colour >= 0x1000000) {
      for (int k = 0; k < 4; ++k) {
        const uint32_t v = channel_of(c.colour, k);
        if (t.channel[k][v] == 0) ++p;
        t.add_channel(k, v);
      }
      return;
    }
    const uint32_t before = t.key_count;
    t.add_key(colour_key(c.colour));
    if (t.key_count != before) p += 3;
  });
  t.clear();
  // With channels counted a neighbourhood can score above its cell count: the radius stays
  // between 1 and the full step count.
  const int64_t r = int64_t(low) + (int64_t(m) - low) * (int64_t(o) - p) / int64_t(o);
  return uint32_t(std::clamp<int64_t>(r, 1, m));
}

uint32_t new_colour(const Walk& walk, const MapCell* cells, const uint8_t* radius, int32_t x,
                    int32_t y, int32_t w, int32_t h, bool channels, Tally& t) {
  walk_cells(walk, cells, radius, x, y, w, h, radius[int64_t(y) * w + x], [&](const MapCell& c) {
    t.add_strength(strength_of(c.colour));
    if (channels && c.colour >= 0x1000000) {
      for (int k = 0; k < 3; ++k) t.add_channel(k, channel_of(c.colour, k));
    } else {
      t.add_key(colour_key(c.colour));
    }
  });
  uint32_t colour = 0xFF000000u, win = 0;
  for (uint32_t i = 0; i < t.key_count; ++i) {
    if (t.key_counts[i] >= win) {
      win = t.key_counts[i];
      colour = t.keys[i];
    }
  }
  if (channels) {
    uint32_t counts[3], values[3];
    for (int k = 0; k < 3; ++k) {
      values[k] = Tally::most(t.channel[k], t.seen_channels[k], t.seen_channel_count[k], &counts[k]);
    }
    if (2 * win < counts[0] + counts[1] + counts[2]) {
      colour = 0xFF000000u | values[0] << 16 | values[1] << 8 | values[2];
    }
  }
  uint32_t best;
  const uint32_t s = Tally::most(t.strength, t.seen_strengths, t.seen_strength_count, &best);
  t.clear();
  return colour >> 24 ? (colour & 0xFFFFFFu) | s << 24 : (colour & ~0xFF0000u) | s << 16;
}

}  // namespace

uint32_t oilify_steps(uint32_t r) { return r < 254 ? ((r * 89) >> 8) + 1 : kMaxSteps; }

Status oilify(ShaderProgram* program, ShaderNode* group) {
  if (!program->map.buffer && shader_map_create(program)) return STATUS_NO_MEMORY;
  uint8_t* radius = shader_byte_plane(program);
  if (!radius) return STATUS_NO_MEMORY;
  const uint32_t* words = group ? group->words : nullptr;
  const uint32_t* key = group ? group->key : nullptr;
  const uint32_t a = shader_option(program, 'A', words, 0);
  const bool channels = shader_option(program, 'C', words, 0) != 0;
  const uint32_t m = oilify_steps(shader_option(program, 'R', words, 255));
  const int32_t w = program->width, h = program->height;
  const int64_t n = program->pixel_count;
  MapCell* cells = shader_map_cells(program);
  for (int64_t i = 0; i < n; ++i) {
    const MapCell& c = cells[i];
    radius[i] = c.flags && c.colour > 0xFFFF && shader_key_match(key, c.flags) ? uint8_t(m) : 0;
  }
  auto* result = static_cast<uint32_t*>(std::malloc(size_t(n) * 4 + 4));
  auto* tallies = static_cast<Tally*>(std::calloc(size_t(omp_get_max_threads()), sizeof(Tally)));
  if (!result || !tallies) {
    std::free(result);
    std::free(tallies);
    return STATUS_NO_MEMORY;
  }
  static const Walk walk = walk_build();
  if (a) {
    const uint32_t low = m - (a * m) / 256;
    for (int32_t y = 0; y < h; ++y) {
      for (int32_t x = 0; x < w; ++x) {
        uint8_t& r = radius[int64_t(y) * w + x];
        if (r) r = uint8_t(adapted_radius(walk, cells, radius, x, y, w, h, m, low, channels, tallies[0]));
      }
    }
  }
#pragma omp parallel for schedule(dynamic, 8)
  for (int32_t y = 0; y < h; ++y) {
    Tally& t = tallies[omp_get_thread_num()];
    for (int32_t x = 0; x < w; ++x) {
      const int64_t i = int64_t(y) * w + x;
      result[i] = radius[i] ? new_colour(walk, cells, radius, x, y, w, h, channels, t) : cells[i].colour;
    }
  }
  for (int64_t i = 0; i < n; ++i) cells[i].colour = result[i];
  std::free(result);
  std::free(tallies);
  return STATUS_OK;
}
