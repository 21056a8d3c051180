// The header attribute of new pictures, with the pegbar points of the PEGBAR setting.
#include "scene/picture_header.h"

#include "foundation/byte_order.h"
#include "gui/graf_settings.h"
#include "scene/attribute_chain.h"

namespace {

// x1, y1, x2, y2 of the two pegbar points for settings 1 and 2.
constexpr uint32_t kPegbarPoints[2][4] = {
    {0xFFFE8000, 0xFFFD6000, 0x00018000, 0xFFFD6000},
    {0x00018000, 0x0002A000, 0xFFFE8000, 0x0002A000},
};

}  // namespace

AttributeRecord* picture_header_new(MemHandle* chain) {
  const uint32_t pegbar = pegbar_setting();
  const bool points = pegbar == 1 || pegbar == 2;
  // Two points of two 4-byte coordinates after the 8 plain bytes make 24.
  AttributeRecord* record = attribute_add(chain, points ? 24 : 8);
  if (!record) return nullptr;
  record->tag = 'H';
  uint8_t* data = attribute_data(record);
  // Only the first 8 bytes need clearing, because the loop below writes all of bytes 8-23.
  for (int i = 0; i < 8; ++i) data[i] = 0;
  if (points) {
    data[6] = picture_header_flag_byte(false, true, 0);
    for (int i = 0; i < 4; ++i) be32_write(data + 8 + 4 * i, kPegbarPoints[pegbar - 1][i]);
  }
  return record;
}

// The peg line wins over the camera record: both together with a non-zero layer set give 0x90.
uint8_t picture_header_flag_byte(bool camera_record, bool peg_line, uint8_t layer_set) {
  uint8_t flags = peg_line ? 0x80 : camera_record ? 0x20 : 0;
  if (layer_set) flags |= 0x10;
  return flags;
}

// Flag 0x80 alone is ambiguous, so the size decides: 24 bytes hold only peg points, while 160 have
// room for the 136-byte record after them.
bool picture_header_flags_hold_camera_record(uint8_t flags, uint32_t size) {
  constexpr uint32_t kLongHeader = 160;
  return (flags & 0x20) || ((flags & 0x80) && size >= kLongHeader);
}

bool picture_header_has_camera_record(const uint8_t* data, uint32_t size) {
  // Seven bytes are the least that contain flag byte 6.
  return data && size >= 7 && picture_header_flags_hold_camera_record(data[6], size);
}
