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
