// The picture header attribute 'H' of new pictures: 8 data bytes, or 24 with the two pegbar
// points of the PEGBAR setting; and the header's flag byte 6 as every writer sets it and as
// readers of the 136-byte camera record at bytes 24-159 test it.
#pragma once
#include <cstdint>

#include "foundation/handle_memory.h"

struct AttributeRecord;

// Adds the header at the head of the chain; null when handle memory is short. The caller fills
// data bytes 0-5 and 7.
AttributeRecord* picture_header_new(MemHandle* chain);

// Byte 6 of a header: 0x20 with the camera record, 0x80 with a peg line (it replaces 0x20 when
// both are stored: the 160-byte size then tells that the record is there), 0x10 with a
// non-empty set of layers whose mode bits are set.
uint8_t picture_header_flag_byte(bool camera_record, bool peg_line, uint8_t layer_set);
// True when 'H' data of size bytes holds the camera record: flag 0x20, or flag 0x80 with 160
// bytes or more.
bool picture_header_has_camera_record(const uint8_t* data, uint32_t size);
// The same test on a flag byte and a header size given apart.
bool picture_header_flags_hold_camera_record(uint8_t flags, uint32_t size);
