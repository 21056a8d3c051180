// Picture items made in a scene as the program stores them, for tests that show pictures: the
// raw words run-coded, packed and encoded into the item's 'F' attribute, with a 4:3 header.
#pragma once
#include <cstdint>
#include <cstring>
#include <vector>

#include "foundation/byte_order.h"
#include "image/picture_data.h"
#include "image/run_coded_image.h"
#include "scene/attribute_chain.h"
#include "scene/object_paths.h"
#include "scene/object_store.h"

// A picture item of w x h holding the raw words, made at the scene's root; 0 when it cannot be.
inline ObjectId picture_item_add(SceneRecord* scene, const char* name, std::vector<uint32_t> raw, int32_t w,
                                 int32_t h) {
  PathContext root = path_context_root(scene);
  AttributeRecord* head = object_create_at_path(name, &root, 'P', 0);
  if (!head) return 0;
  compress_runs(raw.data(), w, h);
  raw.resize(size_t(picture_encode(raw.data(), picture_pack(raw.data(), w, h))));
  AttributeRecord* f = attribute_add(&head->next, uint32_t(raw.size() * 4));
  if (!f) return 0;
  f->tag = 'F';
  std::memcpy(attribute_data(f), raw.data(), raw.size() * 4);
  AttributeRecord* header = attribute_add(&head->next, 8);
  if (!header) return 0;
  header->tag = 'H';
  uint8_t* d = attribute_data(header);
  be16_write(d, uint16_t(w));
  be16_write(d + 2, uint16_t(h));
  be16_write(d + 4, 37449);
  d[6] = d[7] = 0;
  return ObjectId(head->size & ~kIdModifierMask);
}
