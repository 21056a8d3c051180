// The x-sheet's frame rate from its playback format or its movie.
#include "scene/xsheet_format.h"

#include "foundation/byte_order.h"
#include "scene/attribute_chain.h"
#include "scene/scene_record.h"

uint32_t xsheet_frame_rate(XsheetRecord* xsheet) {
  auto* format = static_cast<uint8_t*>(attribute_find_simple(xsheet->attributes, 'A', 6, nullptr));
  if (format && attribute_header(format)->size >= 16) {
    uint32_t speed = be32_read(format + 12);
    if (speed) return speed;
  }
  SceneRecord* scene = xsheet->scene;
  if (scene && scene->movie) return scene->movie->frame_rate;
  return kDefaultFrameRate;
}

void xsheet_format_get(XsheetRecord* xsheet, XsheetFormat* format) {
  *format = XsheetFormat{0, 0, 0, xsheet_frame_rate(xsheet), {0, 0}};
  auto* data = static_cast<uint8_t*>(attribute_find_simple(xsheet->attributes, 'A', 6, nullptr));
  if (!data || attribute_header(data)->size < 16) return;
  format->width = be32_read(data);
  format->height = be32_read(data + 4);
  format->aspect = be32_read(data + 8);
  if (attribute_header(data)->size >= 24) {
    format->interval[0] = be32_read(data + 16);
    format->interval[1] = be32_read(data + 20);
  }
}
