// The active digitizer's class tag found through the registry.
#include "capture/vdigi_active_tag.h"

#include "capture/io_module.h"
#include "foundation/class_registry.h"
#include "image/image_descriptor.h"

// Compares the active info block's address with the descriptor of each record on the VDIG slot's
// list; the first match gives the tag.
Tag vdigi_active_tag() {
  capture_devices_ready();
  const VdigiInfo* active = vdigi_client_init(nullptr, nullptr);
  ClassSlot* slot = active ? class_find(make_tag("VDIG")) : nullptr;
  for (ClassRecord* r = slot ? slot->head : nullptr; r; r = r->next)
    if (r->descriptor == active) return r->tag;
  return 0;
}
