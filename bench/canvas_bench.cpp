// Flipping between two 1920x1080 picture items of eight sublayers each, every flip loading the
// item into the canvas (decoding and composing the eight stored sublayers), on one thread;
// beside it pixman's OVER of the same eight raw layers of the item onto a cleared picture.
#include <benchmark/benchmark.h>
#include <pixman.h>

#include <cstring>
#include <memory>
#include <vector>

#include "bench_drawings.h"
#include "capture/canvas_load.h"
#include "capture/sublayers.h"
#include "foundation/handle_memory.h"
#include "foundation/log.h"
#include "foundation/loop_threads.h"
#include "image/picture_data.h"
#include "image/run_coded_image.h"
#include "scene/attribute_chain.h"
#include "scene/object_paths.h"
#include "scene/object_store.h"
#include "scene/scene_life.h"
#include "scene/scene_record.h"
#include "scene/xsheet_ops.h"

namespace {

using Words = std::vector<uint32_t>;
constexpr int32_t kFlipWidth = 1920, kFlipHeight = 1080, kFlipLayers = 8;

// The seeds of the sixteen layers all differ: 5 to 54 in steps of 7 for item 0, and 36 to 85 for
// item 1. Both benchmarks draw their layers here, so they work on the same pictures.
Words flip_layer(int32_t item, int32_t layer) {
  return drawing_raw(kFlipWidth, kFlipHeight, uint32_t(item * 31 + layer * 7 + 5));
}

// Builds a picture item as a chain: the head, an 'H' record with the size, then one 'F' record per
// sublayer. The name must begin with a or b, since its first letter picks the item number.
AttributeRecord* flip_item(SceneRecord* scene, const char* name) {
  PathContext context = path_context_root(scene);
  AttributeRecord* head = object_create_at_path(name, &context, 'P', 0);
  MemHandle* link = &head->next;
  AttributeRecord* h = attribute_add(link, 8);
  h->tag = 'H';
  uint8_t* d = attribute_data(h);
  // The size is stored high byte first: 1920 as 07 80 and 1080 as 04 38.
  d[0] = kFlipWidth >> 8, d[1] = kFlipWidth & 0xFF, d[2] = kFlipHeight >> 8, d[3] = kFlipHeight & 0xFF;
  d[4] = 0x90, d[5] = 0x00, d[6] = d[7] = 0;
  link = &h->next;
  const int32_t item = name[0] - 'a';
  // Layer 7 is stored first and layer 0 last, the same order in which the pixman side composites
  // them.
  for (int32_t layer = kFlipLayers - 1; layer >= 0; --layer) {
    Words raw = flip_layer(item, layer);
    compress_runs(raw.data(), kFlipWidth, kFlipHeight);
    // The picture is packed and encoded in its own buffer; n counts 32-bit words, hence the factor
    // of 4 for the record's size in bytes.
    const int64_t n = picture_encode(raw.data(), picture_pack(raw.data(), kFlipWidth, kFlipHeight));
    AttributeRecord* f = attribute_add(link, uint32_t(n * 4));
    f->tag = 'F';
    // The layer number sits above the low three bits, so layer 7 is stored as 56.
    f->subtag = uint8_t(layer << 3);
    std::memcpy(attribute_data(f), raw.data(), size_t(n) * 4);
    link = &f->next;
  }
  return head;
}

void BM_CanvasFlipEightSublayers(benchmark::State& state) {
  log_setup(1, nullptr);
  openmp_cores_log(0);
  init_mem();
  XsheetRecord* xsheet = xsheet_new(nullptr, nullptr, nullptr, 0);
  SceneRecord* scene = xsheet->scene;
  // The item id is the head's size field with its low twelve bits cleared.
  const uint32_t ids[2] = {flip_item(scene, "a")->size & ~0xFFFu, flip_item(scene, "b")->size & ~0xFFFu};
  auto window = std::make_unique<PictureWindowState>();
  PictureWindowState* s = window.get();
  s->scene = scene;
  s->tint_colour = 0xFFFFFFFF;
  sublayer_state_init(s);
  int32_t k = 0;
  for (auto _ : state) {
    // The index alternates 0, 1, 0, 1, so no iteration loads the item that the one before it
    // loaded. The item and its draw layer are set before the sublayer list is built, and the
    // canvas is loaded last.
    s->current_item_id = ids[k++ & 1];
    s->sublayer_built_id = 0;
    draw_layer_select(s, 0);
    sublayer_list_build(s);
    sublayer_list_refresh(s, 0);
    picture_load_to_canvas(s, kCanvasLoadNoEnsure);
    benchmark::DoNotOptimize(s->canvas_map.buffer[0]);
  }
  state.SetItemsProcessed(state.iterations() * int64_t(kFlipWidth) * kFlipHeight);
  // The window's own state is released before the scene it points to.
  canvas_state_free(s);
  sublayer_state_free(s);
  scene_release(scene);
}
BENCHMARK(BM_CanvasFlipEightSublayers)->Arg(1)->UseRealTime();

void BM_PixmanOverEightLayers(benchmark::State& state) {
  std::vector<Words> layers[2];
  std::vector<pixman_image_t*> sources[2];
  for (int32_t item = 0; item < 2; ++item) {
    for (int32_t layer = kFlipLayers - 1; layer >= 0; --layer) {
      layers[item].push_back(flip_layer(item, layer));
      // The drawings' transparent word has zero alpha but full green and blue, which OVER on
      // premultiplied pixels would add to the picture beneath.
      for (uint32_t& w : layers[item].back())
        if (w == 0x0000FFFFu) w = 0;  // pixman's transparent word
    }
    // The pixman images use these words in place without copying them, so the layers have to
    // outlive the images.
    for (Words& l : layers[item])
      sources[item].push_back(pixman_image_create_bits(PIXMAN_a8r8g8b8, kFlipWidth, kFlipHeight, l.data(), kFlipWidth * 4));
  }
  Words dst(size_t(kFlipWidth) * kFlipHeight);
  pixman_image_t* d = pixman_image_create_bits(PIXMAN_a8r8g8b8, kFlipWidth, kFlipHeight, dst.data(), kFlipWidth * 4);
  int32_t k = 0;
  for (auto _ : state) {
    // Clearing is part of the timed work; without it each flip would composite onto the previous
    // item's picture.
    std::memset(dst.data(), 0, dst.size() * 4);
    for (pixman_image_t* src : sources[k++ & 1])
      pixman_image_composite32(PIXMAN_OP_OVER, src, nullptr, d, 0, 0, 0, 0, 0, 0, kFlipWidth, kFlipHeight);
    benchmark::ClobberMemory();
  }
  for (auto& item : sources)
    for (pixman_image_t* src : item) pixman_image_unref(src);
  pixman_image_unref(d);
  state.SetItemsProcessed(state.iterations() * int64_t(kFlipWidth) * kFlipHeight);
}
BENCHMARK(BM_PixmanOverEightLayers)->Arg(1)->UseRealTime();

}  // namespace
