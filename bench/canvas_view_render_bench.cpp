// What an animator feels when flipping pictures in the picture window: each step switches to
// the next picture (its seven onion-skin neighbours change, so the onion skin is drawn anew) and
// draws the 1920x1080 canvas with an Over and an Under reference and seven onion layers, at zoom 1
// (a 1920x1080 view) and at zoom 1/2 (a 960x540 view with 2x supersampling in both directions).
// Beside it pixman composites the same nine layers over the canvas and scales the result to the
// view's size in the same run.
#include <benchmark/benchmark.h>
#include <pixman.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "bench_drawings.h"
#include "capture/capture_state.h"
#include "foundation/handle_memory.h"
#include "foundation/log.h"
#include "foundation/loop_threads.h"
#include "image/picture_data.h"
#include "image/pixel_map.h"
#include "image/run_coded_image.h"
#include "scene/attribute_chain.h"
#include "scene/object_paths.h"
#include "scene/object_store.h"
#include "scene/scene_life.h"
#include "scene/scene_record.h"
#include "scene/xsheet_ops.h"
#include "windows/picture/canvas_render.h"
#include "windows/picture/picture_window.h"

namespace {

using Words = std::vector<uint32_t>;
constexpr int32_t kViewW = 1920, kViewH = 1080;
constexpr int32_t kPictures = 11;  // the canvas, two references, seven onion layers and one more

Words view_layer(int32_t k) {
  Words w = drawing_raw(kViewW, kViewH, uint32_t(k * 37 + 11));
  return w;
}

uint32_t picture_item(SceneRecord* scene, int32_t k) {
  char name[8] = {char('a' + k), 0};
  PathContext context = path_context_root(scene);
  AttributeRecord* head = object_create_at_path(name, &context, 'P', 0);
  Words raw = view_layer(k);
  compress_runs(raw.data(), kViewW, kViewH);
  const int64_t n = picture_encode(raw.data(), picture_pack(raw.data(), kViewW, kViewH));
  AttributeRecord* f = attribute_add(&head->next, uint32_t(n * 4));
  f->tag = 'F';
  std::memcpy(attribute_data(f), raw.data(), size_t(n) * 4);
  AttributeRecord* h = attribute_add(&head->next, 8);
  h->tag = 'H';
  uint8_t* d = attribute_data(h);
  d[0] = kViewW >> 8, d[1] = kViewW & 0xFF, d[2] = kViewH >> 8, d[3] = kViewH & 0xFF;
  d[4] = 0x90, d[5] = 0x00, d[6] = d[7] = 0;
  return head->size & ~0xFFFu;
}

// Arg 1: zoom 1; arg 2: zoom 1/2 with 2x supersampling.
void BM_CanvasViewFlipWithReferencesAndOnion(benchmark::State& state) {
  log_setup(1, nullptr);
  init_mem();
  XsheetRecord* xsheet = xsheet_new(nullptr, nullptr, nullptr, 0);
  SceneRecord* scene = xsheet->scene;
  uint32_t ids[kPictures];
  for (int32_t k = 0; k < kPictures; ++k) ids[k] = picture_item(scene, k);
  auto* w = static_cast<PictureWindow*>(std::calloc(1, sizeof(PictureWindow)));
  PictureWindowState& s = w->state;
  s.scene = scene;
  capture_state_init(&w->capture);
  s.capture = &w->capture;
  const Words canvas = view_layer(0);
  s.canvas_map.requested = int64_t(kViewW) * kViewH;
  std::memcpy(pixmap_reserve(&s.canvas_map), canvas.data(), canvas.size() * 4);
  s.canvas_width = kViewW;
  s.canvas_height = kViewH;
  s.view_visible = Rect{0, 0, kViewW, kViewH};
  s.references[0].id = ids[1];
  s.references[1].id = ids[2];
  w->top.over_value.choice = 1;
  w->top.under_value.choice = 1;
  w->top.mix_value.position = 200;
  w->top.onion_value.choice = 1;
  w->top.onion_level_value.position = 128;
  w->onion_sublayers = 0xFF;
  for (int32_t i = 0; i < 16; ++i) w->onion_tints[i] = int32_t(0xFF8090A0u + uint32_t(i) * 0x010203u);
  const bool half = state.range(0) == 2;
  w->visual_quality = half ? 2 : 0;
  FramebufferDevice& d = w->canvas_view.device;
  d.head.width = half ? kViewW / 2 : kViewW;
  d.head.height = half ? kViewH / 2 : kViewH;
  const int64_t z = int64_t(kViewW) * kViewH, L = int64_t(d.head.width) * d.head.height;
  s.compose_map.requested = (L << w->visual_quality) + z;
  uint32_t* buffer = pixmap_reserve(&s.compose_map);
  uint32_t* tail = buffer + (s.compose_map.requested - z);
  int32_t step = 0;
  for (auto _ : state) {
    // The next picture: its onion neighbours move along the level.
    ++step;
    for (int32_t p = 0; p < kOnionSlots; ++p) s.onion_ids[p] = ids[3 + (p + step) % 8];
    std::memcpy(tail, s.canvas_map.buffer, size_t(z) * 4);
    canvas_render(w, tail, kViewW, kViewH, 0xFFFFFFFF);
    benchmark::DoNotOptimize(buffer[0]);
  }
  state.SetItemsProcessed(state.iterations() * z);
  pixmap_release(&s.compose_map);
  pixmap_release(&s.canvas_map);
  pixmap_release(&s.work_map);
  pixmap_release(&w->onion_map);
  capture_state_release(&w->capture);
  std::free(w);
  scene_release(scene);
}
BENCHMARK(BM_CanvasViewFlipWithReferencesAndOnion)->Arg(1)->Arg(2)->UseRealTime()->Unit(benchmark::kMillisecond);

// pixman: the Under reference behind, the seven onion layers and the Over reference composited
// over the canvas, then scaled to the view (bilinear at zoom 1/2).
void BM_PixmanViewLayersAndScale(benchmark::State& state) {
  std::vector<Words> layers;
  std::vector<pixman_image_t*> sources;
  for (int32_t k = 1; k < 10; ++k) {
    layers.push_back(view_layer(k));
    for (uint32_t& v : layers.back())
      if (v == 0x0000FFFFu) v = 0;  // pixman's transparent word
  }
  for (Words& l : layers)
    sources.push_back(pixman_image_create_bits(PIXMAN_a8r8g8b8, kViewW, kViewH, l.data(), kViewW * 4));
  Words canvas = view_layer(0);
  for (uint32_t& v : canvas)
    if (v == 0x0000FFFFu) v = 0;
  Words work(canvas.size());
  pixman_image_t* c = pixman_image_create_bits(PIXMAN_a8r8g8b8, kViewW, kViewH, work.data(), kViewW * 4);
  const bool half = state.range(0) == 2;
  const int32_t vw = half ? kViewW / 2 : kViewW, vh = half ? kViewH / 2 : kViewH;
  Words view(size_t(vw) * vh);
  pixman_image_t* v = pixman_image_create_bits(PIXMAN_a8r8g8b8, vw, vh, view.data(), vw * 4);
  pixman_transform_t scale;
  pixman_transform_init_scale(&scale, pixman_int_to_fixed(kViewW) / vw, pixman_int_to_fixed(kViewH) / vh);
  pixman_image_set_transform(c, &scale);
  pixman_image_set_filter(c, half ? PIXMAN_FILTER_BILINEAR : PIXMAN_FILTER_NEAREST, nullptr, 0);
  for (auto _ : state) {
    std::memcpy(work.data(), canvas.data(), canvas.size() * 4);
    pixman_image_set_transform(c, nullptr);
    pixman_image_composite32(PIXMAN_OP_OVER_REVERSE, sources[1], nullptr, c, 0, 0, 0, 0, 0, 0, kViewW, kViewH);
    for (size_t k = 2; k < sources.size(); ++k)
      pixman_image_composite32(PIXMAN_OP_OVER, sources[k], nullptr, c, 0, 0, 0, 0, 0, 0, kViewW, kViewH);
    pixman_image_composite32(PIXMAN_OP_OVER, sources[0], nullptr, c, 0, 0, 0, 0, 0, 0, kViewW, kViewH);
    pixman_image_set_transform(c, &scale);
    pixman_image_composite32(PIXMAN_OP_SRC, c, nullptr, v, 0, 0, 0, 0, 0, 0, vw, vh);
    benchmark::ClobberMemory();
  }
  for (pixman_image_t* src : sources) pixman_image_unref(src);
  pixman_image_unref(c);
  pixman_image_unref(v);
  state.SetItemsProcessed(state.iterations() * int64_t(kViewW) * kViewH);
}
BENCHMARK(BM_PixmanViewLayersAndScale)->Arg(1)->Arg(2)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
