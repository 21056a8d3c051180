// How strong an effect kind is for a set of columns at the current frame: the product of the
// levels of every effect layer of the entry that acts on one of the columns with that kind,
// each ramped over its cell's run linearly and with a quadratic ease in and out, the two
// products blended by a linearity value.
#pragma once
#include <cstdint>

struct CompositorEntry;

// The effect kind letters, placed as effect_level takes them (bits 24-30).
constexpr uint32_t effect_kind(char letter) { return static_cast<uint32_t>(letter) << 24; }

// set: 128 column bits; kind1 and kind2: letters in bits 24-30 (kind2 may equal kind1); base:
// the level to start from (0-255, 255 meaning full); linearity 65535 takes the linear ramps, 0
// the eased ones. Answers 0 .. 65535.
uint32_t effect_level(const uint32_t set[4], const CompositorEntry* entry, uint32_t kind1, uint32_t kind2,
                      uint32_t base, uint32_t linearity);
