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
  AttributeRecord* record = attribute_add(chain, points ? 24 : 8);
  if (!record) return nullptr;
  record->tag = 'H';
  uint8_t* data = attribute_data(record);
  for (int i = 0; i < 8; ++i) data[i] = 0;
  if (points) {
    data[6] = 0x80;
    for (int i = 0; i < 4; ++i) be32_write(data + 8 + 4 * i, kPegbarPoints[pegbar - 1][i]);
  }
  return record;
}
