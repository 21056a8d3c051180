// Fuzzes loading picture items into the canvas: the item's attribute chain is built from the
// input (headers of any length and flags, picture chunks with any subtag and flag bits and
// hostile data, high-depth records and palettes with any counts), then the sublayer list is
// built and checked, the item composed in every view and stereo mode, and sublayers moved,
// copied and re-moded. Nothing may read or write outside its records or buffers.
#include <cstdint>
#include <cstring>
#include <memory>

#include "capture/canvas_load.h"
#include "capture/sublayers.h"
#include "foundation/handle_memory.h"
#include "foundation/log.h"
#include "scene/attribute_chain.h"
#include "scene/object_paths.h"
#include "scene/object_store.h"
#include "scene/scene_life.h"
#include "scene/scene_record.h"
#include "scene/xsheet_ops.h"

namespace {

struct Start {
  Start() {
    init_mem();
    log_setup(0, nullptr);
  }
};

struct Reader {
  const uint8_t* data;
  size_t size, at = 0;
  uint8_t byte() { return at < size ? data[at++] : 0; }
  bool done() const { return at >= size; }
};

// Appends the records the input describes: a kind byte, subtag, flags, a length byte, data.
void chain_build(AttributeRecord* head, Reader& in) {
  MemHandle* link = &head->next;
  for (int records = 0; !in.done() && records < 24; ++records) {
    const uint8_t kind = in.byte(), subtag = in.byte(), flags = in.byte(), length = in.byte();
    uint32_t size = 0;
    uint8_t tag = 0;
    switch (kind & 3) {
      case 0: tag = 'F', size = uint32_t(length) * 4 + (kind >> 7); break;
      case 1: tag = 'K', size = length; break;
      case 2: tag = 'P', size = length; break;
      default: tag = 'H', size = (kind & 4) ? 24 : (kind & 8) ? 160 : length % 12; break;
    }
    AttributeRecord* r = attribute_add(link, size);
    if (!r) return;
    r->tag = tag;
    r->subtag = tag == 'P' && (kind & 4) ? 101 : subtag;
    r->flags = uint8_t(flags & ~0x80);  // the fast-decoder mark never comes from a file
    uint8_t* d = attribute_data(r);
    for (uint32_t k = 0; k < size; ++k) d[k] = in.byte();
    // Small pictures keep each input quick.
    if (tag == 'H' && size >= 4) {
      d[0] = 0, d[1] = uint8_t(1 + d[1] % 40), d[2] = 0, d[3] = uint8_t(1 + d[3] % 40);
    }
    link = &r->next;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Start start;
  if (size > 4096) return 0;
  XsheetRecord* xsheet = xsheet_new(nullptr, nullptr, nullptr, 0);
  if (!xsheet) return 0;
  SceneRecord* scene = xsheet->scene;
  PathContext context = path_context_root(scene);
  AttributeRecord* head = object_create_at_path("drawing", &context, 'P', 0);
  Reader in{data, size};
  const uint8_t options = in.byte(), layer = in.byte();
  if (head) {
    chain_build(head, in);
    auto state = std::make_unique<PictureWindowState>();
    PictureWindowState* s = state.get();
    s->scene = scene;
    s->xsheet = xsheet;
    s->current_item_id = head->size & ~0xFFFu;
    s->tint_colour = 0xFFFFFFFF;
    s->stereo_mode = options & 3;
    s->layer_view_mode = options >> 2 & 3;
    s->tool_page = options & 0x10 ? 2 : 0;
    s->sublayer_short_list = options >> 5 & 1;
    sublayer_state_init(s);
    s->sublayer_not_on_mask = uint32_t(layer) * 0x01010101u;
    draw_layer_select(s, layer & 7);
    sublayer_list_build(s);
    sublayer_list_refresh(s, 0);
    sublayer_list_check(s);
    picture_load_to_canvas(s, kCanvasLoadNoEnsure);
    const uint32_t flags[3] = {kSublayerFollow, kSublayerCopy | kSublayerFollow, kSublayerSetMode | kSublayerSetVector};
    sublayer_operation(s, layer >> 3, flags[options >> 6 < 3 ? options >> 6 : 0], 0);
    sublayer_list_build(s);
    sublayer_list_refresh(s, 0);
    picture_load_to_canvas(s, kCanvasLoadNoEnsure);
    canvas_state_free(s);
    sublayer_state_free(s);
  }
  scene_release(scene);
  return 0;
}
