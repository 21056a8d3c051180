// Editing a mover one property at a time: kind-byte flags, a key's position, angle, scale and
// rate bytes, a segment's arc, spline and mark data, a direct mover's frames, its key list and
// its pan-and-scan range. Fixed17 values pass as the integer the record stores.
// Setters answer 0 changed, 41487 unchanged or not applicable, 14 a path mover without a
// usable path, 1000 no memory.
#pragma once
#include <cstdint>

#include "camera/mover_state.h"
#include "foundation/status.h"
#include "scene/attribute_chain.h"

constexpr uint32_t kPropertyByKey = 0x1000;
constexpr uint32_t kPropertyBetween = 0x2000;

void mover_key_list_set(AttributeRecord* item, const int32_t* list);
// out (optional): the kind byte before the change and the first stored word of the range.
Status mover_pan_scan_set(AttributeRecord* item, uint32_t first, uint32_t second, uint32_t* out);
Status mover_set_property(MoverState* state, int32_t value, uint32_t index, uint32_t property);
Status mover_get_property(MoverState* state, int32_t* out, uint32_t index, uint32_t property);
// The angle (13) or scale (14) that the key after `key` takes on the way from `key` to the key
// after it; a pointer to a big-endian Fixed17 (the result slot, overwritten by the next call, or
// one of the keys' own words).
const uint8_t* mover_key_value_between(const uint8_t* key, const double* cache,
                                       uint32_t cache_index, uint8_t head_flags, int property);
