// The picture header attribute 'H' of new pictures: 8 data bytes, or 24 with the two pegbar
// points of the PEGBAR setting.
#pragma once
#include "foundation/handle_memory.h"

struct AttributeRecord;

// Adds the header at the head of the chain; null when handle memory is short. The caller fills
// data bytes 0-5 and 7.
AttributeRecord* picture_header_new(MemHandle* chain);
