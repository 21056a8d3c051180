// The direct-mover forms of the structural edits: doubling, deleting and adding frames, with
// the key list kept pointing at the same frames.
#pragma once
#include <cstdint>

#include "foundation/status.h"
#include "scene/attribute_chain.h"

Status frames_split(AttributeRecord* item, uint32_t n);
Status frames_delete(AttributeRecord* item, uint32_t n);
Status frames_append(AttributeRecord* item, const double* point, int at_end);
