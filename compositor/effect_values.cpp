// Effect values over a run and their combination over groups, with byte products through the
// square table.
#include "compositor/effect_values.h"

#include "raster/square_table.h"

namespace {

// Turns effect cells into byte values at one point of their run and multiplies them together,
// first within a group, then over the groups. run_value gives each cell a mixed and an eased
// value, which the accumulate functions keep at g and g + 128 of a table. The group set alone
// tells which table bytes are valid, so it must be empty before a gathering starts, while the
// table itself needs no clearing. group_values_product then reads the marked groups back.
struct RunValue {
  int32_t mixed;
  int32_t eased;
  Status changes;
};

// The linear value L, the eased value E and their mix by the Ease weight at offset o of n.
RunValue run_value(uint32_t cell, uint32_t weight, uint32_t o, uint32_t n) {
  const int32_t a = int32_t(cell & 0xFF);
  const int32_t b = int32_t((cell >> 8) & 0xFF);
  if (a == b) return {a, a, STATUS_OK};
  // A run of length 0 would divide by zero; it stays at A but still counts as changing.
  if (n == 0) return {a, a, STATUS_NONE};
  const auto io = int64_t(o), in = int64_t(n);
  int64_t linear, eased;
  if (b > a) {
    linear = a + io * (b - a) / in;
    // The ease is two parabolas meeting at the middle of the run. From 0 to 200 over 100 frames,
    // offset 25 has linear 50 and eased 25, offset 50 has 100 for both, and offset 75 has 150 and
    // 175.
    eased = 2 * io < in ? a + 2 * io * (linear - a) / in : b - (b - linear) * (2 * in - 2 * io) / in;
  } else {
    linear = a - io * (a - b) / in;
    eased = 2 * io < in ? a - (a - linear) * 2 * io / in : b + (linear - b) * (2 * in - 2 * io) / in;
  }
  const auto l = int32_t(linear), e = int32_t(eased);
  int32_t mixed;
  // Weight 0 is pure ease and 255 pure linear, both taken without a table product; between them
  // the signed difference is scaled.
  if (weight == 0) mixed = e;
  else if (weight == 255) mixed = l;
  else mixed = e + square_product(square_table(), int32_t(weight), l - e);
  return {mixed, e, STATUS_NONE};
}

uint32_t cell_group(uint32_t cell, uint32_t own_group) {
  // Seven bits keep the group below 128, inside one table half and the four set words.
  const uint32_t g = (cell >> 16) & 0x7F;
  return g ? g : own_group & 0x7F;
}

bool set_has(const uint32_t* set, uint32_t g) { return (set[g / 32] >> (g % 32)) & 1; }
void set_add(uint32_t* set, uint32_t g) { set[g / 32] |= 1u << (g % 32); }

uint8_t product(int32_t x, int32_t y) { return uint8_t(square_product(square_table(), x, y)); }

// The channels a three-channel cell names: bit 0 red, 1 green, 2 blue. The fourth kind of each
// family (Bright, Dark) names all three.
uint32_t cell_channels(uint32_t cell, uint32_t first_kind) {
  // Unsigned, so a kind below first_kind wraps round and also names all three channels.
  const uint32_t k = ((cell >> 24) & 0x7F) - first_kind;
  return k >= 3 ? 7u : 1u << k;
}

Status channels_accumulate(uint8_t* table, uint32_t* groups, uint32_t first_kind, uint32_t cell,
                           uint32_t group, uint32_t weight, uint32_t offset, uint32_t run_length) {
  const RunValue v = run_value(cell, weight, offset, run_length);
  // 255 is the neutral factor, so the group stays unmarked; the status is still returned because
  // the value may differ elsewhere in the run.
  if (v.mixed == 255) return v.changes;
  const uint32_t g = cell_group(cell, group);
  const uint32_t named = cell_channels(cell, first_kind);
  // Read once before the loop and marked only after it; marking earlier would make the later
  // channels multiply into bytes not yet written.
  const bool first = !set_has(groups, g);
  for (uint32_t c = 0; c < 3; ++c) {
    uint8_t* half = table + 256 * c;
    const bool names = (named >> c) & 1;
    if (first) {
      // The three channels share one group set, so a channel the cell does not name needs a
      // neutral 255 here.
      half[g] = names ? uint8_t(v.mixed) : 255;
      half[g + 128] = names ? uint8_t(v.eased) : 255;
    } else if (names) {
      half[g] = product(v.mixed, half[g]);
      half[g + 128] = product(v.eased, half[g + 128]);
    }
  }
  set_add(groups, g);
  return v.changes;
}

}  // namespace

Status effect_value_accumulate(uint8_t* values, uint32_t* groups, uint32_t cell, uint32_t group,
                               uint32_t weight, uint32_t offset, uint32_t run_length) {
  const RunValue v = run_value(cell, weight, offset, run_length);
  const uint32_t g = cell_group(cell, group);
  if (!set_has(groups, g)) {
    values[g] = uint8_t(v.mixed);
    values[g + 128] = uint8_t(v.eased);
    set_add(groups, g);
  } else {
    values[g] = product(v.mixed, values[g]);
    values[g + 128] = product(v.eased, values[g + 128]);
  }
  return v.changes;
}

Status effect_colour_accumulate(CompositorEntry* entry, uint32_t cell, uint32_t group,
                                uint32_t weight, uint32_t offset, uint32_t run_length) {
  return channels_accumulate(entry->effects.colour_values, entry->effects.colour_groups, 0x42,
                             cell, group, weight, offset, run_length);
}

Status effect_dark_accumulate(CompositorEntry* entry, uint32_t cell, uint32_t group,
                              uint32_t weight, uint32_t offset, uint32_t run_length) {
  return channels_accumulate(entry->effects.dark_values, entry->effects.dark_groups, 0x4C, cell,
                             group, weight, offset, run_length);
}

uint8_t group_values_product(const uint8_t* values, const uint32_t* groups, uint32_t start,
                             uint32_t weight) {
  int32_t mixed = int32_t(start), eased = int32_t(start);
  for (uint32_t g = 0; g < 128; ++g) {
    if (!set_has(groups, g)) continue;
    // Weights between 0 and 255 need both products. A zero in the mixed half then ends the whole
    // call with 0, whereas a zero eased product does so only at weight 0.
    if (weight != 0) {
      if (values[g] == 0) return 0;
      mixed = product(mixed, values[g]);
      if (mixed == 0) return 0;
    }
    if (weight != 255) {
      if (values[g + 128] == 0 && weight == 0) return 0;
      eased = product(eased, values[g + 128]);
      if (eased == 0 && weight == 0) return 0;
    }
  }
  if (weight == 0) return uint8_t(eased);
  if (weight == 255 || mixed == eased) return uint8_t(mixed);
  return uint8_t(eased + square_product(square_table(), int32_t(weight), mixed - eased));
}

uint8_t group_value_combine(const uint8_t* values, const uint32_t* groups, uint32_t value,
                            uint32_t weight) {
  if (!(groups[0] | groups[1] | groups[2] | groups[3])) return uint8_t(value);
  if (value == 0) return 0;
  return group_values_product(values, groups, value, weight);
}
