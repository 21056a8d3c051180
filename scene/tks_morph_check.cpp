// The morph map check of the scene document reader: a morph item ('X') read from a file names,
// for every pixel of its map, the source pixel it takes its colour from. A map whose picture
// data does not decode, or that names a pixel outside the map, is marked damaged on its data
// record, the way every user of morph maps recognises it, so that nothing reads through it.
#include <cstdlib>

#include "foundation/byte_order.h"
#include "image/picture_data.h"
#include "scene/morph_map.h"
#include "scene/picture_swap.h"
#include "scene/scene_record.h"
#include "scene/tks_handler.h"

namespace {

AttributeRecord* record_of(MemHandle first, uint8_t tag) {
  for (AttributeRecord* r = attribute_record(first); r; r = attribute_record(r->next))
    if (r->tag == tag) return r;
  return nullptr;
}

bool map_sound(AttributeRecord* header, AttributeRecord* data) {
  if (header->size < 4) return false;
  const int32_t width = be16_read(attribute_data(header));
  const int32_t height = be16_read(attribute_data(header) + 2);
  const uint64_t count = uint64_t(width) * uint64_t(height);
  if (count == 0 || count > kMorphMapLimit) return false;
  auto* map = static_cast<uint32_t*>(std::malloc(count * 4));
  if (!map) return false;
  bool sound = picture_decode_expand(reinterpret_cast<const uint32_t*>(attribute_data(data)), map,
                                     data->size / 4, width, height, "morph") == STATUS_OK &&
               morph_map_coded_check(map, width, height, data->subtag) == STATUS_OK;
  std::free(map);
  return sound;
}

}  // namespace

void tks_morph_check(SceneRecord* scene, ObjectId id) {
  ObjectSlot* slot = object_slot_find(scene, id);
  AttributeRecord* item = slot ? object_head(slot) : nullptr;
  if (!item || item->tag != 'X') return;
  AttributeRecord* header = record_of(item->next, 'H');
  AttributeRecord* data = header ? attribute_record(header->next) : nullptr;
  if (!data || data->tag != 'F' || (data->flags & kPictureDamaged)) return;
  if (!map_sound(header, data)) {
    data->flags = uint8_t((data->flags | kPictureDamaged) & ~kPictureChecked);
  }
}
