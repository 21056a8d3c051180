// Fuzzes the loading of a picture item's 'v' attribute into the vector working set with hostile
// payloads: it must answer without reading outside the payload, and a set it accepts must hold
// only slots whose points, edges and references are slots in use. The in-place transform and
// layer move then run over the same payload.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "foundation/handle_memory.h"
#include "foundation/log.h"
#include "paint/picture_window_state.h"
#include "scene/attribute_chain.h"
#include "vector/vx_item.h"
#include "vector/vx_set.h"

namespace {

struct Start {
  Start() {
    init_mem();
    log_setup(0, nullptr);
  }
};

void check_set(VxWorkingSet* set) {
  vx_pool_walk(set->edges.blocks, [&](VxEdge* e) {
    if (vx_point_find(set, e->start->word) != e->start || vx_point_find(set, e->end->word) != e->end) std::abort();
  });
  vx_regions_walk(set, [&](VxRegion* region, uint32_t) {
    if (!vx_region_has_chain(region)) return;
    for (VxLink* l = region->first; l; l = l->next) {
      if (vx_link_find(set, l->word) != l || vx_edge_find_id(set, l->edge->word) != l->edge) std::abort();
    }
  });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Start start;
  if (size > (1u << 20)) return 0;
  MemHandle chain = 0;
  AttributeRecord* record = attribute_add(&chain, uint32_t(size));
  if (!record) return 0;
  record->tag = 'v';
  std::memcpy(attribute_data(record), data, size);
  VxWorkingSet set;
  vx_set_init(&set);
  PictureWindowState window{};
  window.vector_set = &set;
  window.item_record = chain;
  window.current_item_id = 7;
  const Status status = vx_set_load(&window);
  if (status == STATUS_OK) {
    check_set(&set);
  } else if (set.points.blocks || set.edges.blocks || set.links.blocks || set.regions) {
    std::abort();
  }
  const VxItemTransform transform{3.5, -2.0, 1.5, -0.75};
  vx_item_transform(attribute_record(chain), &transform);
  vx_item_move_layer_bit(&set, attribute_record(chain), 1, 6);
  vx_set_free(&set);
  chain_free(&chain, 0);
  return 0;
}
