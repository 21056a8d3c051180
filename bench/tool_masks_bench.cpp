// The mask tool's flood region on a 1920x1080 picture of four sublayers (line art with boxes and
// three drawings over it), beside ImageMagick's FloodfillPaintImage on the same line art in the
// same run with the same thread count (argument 1: one thread, 0: all threads); and the edge
// mask of the same four sublayers. Both are felt at the press of a Flood or Edges shape.
#include <benchmark/benchmark.h>
#include <magick/MagickCore.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "bench_drawings.h"
#include "capture/canvas_load.h"
#include "capture/sublayers.h"
#include "copy_timing.h"
#include "foundation/handle_memory.h"
#include "foundation/loop_threads.h"
#include "image/picture_data.h"
#include "image/run_coded_image.h"
#include "magick_reference.h"
#include "scene/attribute_chain.h"
#include "scene/object_paths.h"
#include "scene/scene_life.h"
#include "scene/scene_record.h"
#include "scene/xsheet_ops.h"
#include "windows/picture/picture_window.h"
#include "windows/picture/tool_masks.h"

namespace {

constexpr int32_t kMaskW = 1920, kMaskH = 1080;
constexpr int64_t kMaskPixels = int64_t(kMaskW) * kMaskH;
// The seed must lie on paper, not on a line: 965 % 120 is 5 and 545 % 120 is 65, both at least 2.
// Its box is x 962 to 1079 and y 482 to 599, so the flood covers 118 x 118 pixels.
constexpr int32_t kSeedX = 965, kSeedY = 545;

// Line art: a grid of closed boxes 120 pixels wide.
std::vector<uint32_t> mask_boxes() {
  std::vector<uint32_t> raw(static_cast<size_t>(kMaskPixels), 0xFFFF);
  // Lines are two pixels thick at the left and top of each 120-pixel cell, giving 16 x 9 boxes.
  // The last column and row have no line after them and are closed by the picture's border.
  for (int32_t y = 0; y < kMaskH; ++y)
    for (int32_t x = 0; x < kMaskW; ++x)
      if (x % 120 < 2 || y % 120 < 2) raw[size_t(y) * kMaskW + x] = 0xFF000000;
  return raw;
}

// A picture window record on an item of four sublayers, the line art current.
struct FourSublayers {
  SceneRecord* scene = nullptr;
  PictureWindow* w = nullptr;

  FourSublayers() {
    init_mem();
    XsheetRecord* xsheet = xsheet_new(nullptr, nullptr, nullptr, 0);
    scene = xsheet->scene;
    PathContext context = path_context_root(scene);
    AttributeRecord* head = object_create_at_path("flood", &context, 'P', 0);
    AttributeRecord* h = attribute_add(&head->next, 8);
    h->tag = 'H';
    uint8_t* d = attribute_data(h);
    // Width and height are stored high byte first: 1920 becomes 7, 0x80 and 1080 becomes 4, 0x38.
    d[0] = kMaskW >> 8, d[1] = kMaskW & 0xFF, d[2] = kMaskH >> 8, d[3] = kMaskH & 0xFF, d[4] = 0x90, d[5] = 0;
    d[6] = d[7] = 0;
    MemHandle* link = &h->next;
    const uint32_t layers[4] = {6, 4, 2, 0};
    for (int32_t k = 0; k < 4; ++k) {
      // The steps below rework raw in place, so each sublayer starts from a new buffer. The
      // drawings get the seeds 6, 11 and 16.
      std::vector<uint32_t> raw = k == 0 ? mask_boxes() : drawing_raw(kMaskW, kMaskH, uint32_t(k * 5 + 1));
      compress_runs(raw.data(), kMaskW, kMaskH);
      // The packing runs first, as its result is an argument of the encoding. n counts 32-bit
      // words, hence the factor 4 in the record's size and in the copy.
      const int64_t n = picture_encode(raw.data(), picture_pack(raw.data(), kMaskW, kMaskH));
      AttributeRecord* f = attribute_add(link, uint32_t(n * 4));
      f->tag = 'F';
      f->subtag = uint8_t(layers[k] << 3);
      std::memcpy(attribute_data(f), raw.data(), size_t(n) * 4);
      // Moving the link to the new record's end keeps the F records in the order of layers, behind
      // the H record.
      link = &f->next;
    }
    // calloc leaves every field not set below at zero and runs no constructor; the destructor
    // pairs it with std::free.
    w = static_cast<PictureWindow*>(std::calloc(1, sizeof(PictureWindow)));
    PictureWindowState* s = &w->state;
    s->scene = scene;
    s->xsheet = xsheet;
    // The id is the head's size word with its low 12 bits cleared: 0x5008 would give 0x5000.
    s->current_item_id = head->size & ~0xFFFu;
    s->tint_colour = 0xFFFFFFFF;
    sublayer_state_init(s);
    s->canvas_width = s->picture_width = kMaskW;
    s->canvas_height = s->picture_height = kMaskH;
    // Width over width plus height as a 16-bit fraction: 1920 / 3000 is 0.64, and the integer
    // division gives 41944 - 1 = 41943.
    s->picture_aspect = int32_t((int64_t(kMaskW) * 65537 + kMaskH - 1) / (kMaskW + kMaskH) - 1);
    s->fill_tolerance = 10;
    draw_layer_select(s, 0);
    sublayer_list_build(s);
    int32_t index = 0;
    bool first = true;
    // Switches every sublayer on and selects the first. The index also advances over rows that are
    // not sublayers, so sublayer_index is a position in the whole list.
    for (SublayerEntry* e = s->sublayers; e; e = e->next, ++index) {
      if (!row_is_sublayer(e)) continue;
      e->kind |= kSublayerOn;
      if (first) s->sublayer_index = index;
      first = false;
    }
  }
  // The window's parts are freed while w still exists, and the scene goes last because the window
  // state points to it.
  ~FourSublayers() {
    tool_masks_free(w);
    pixmap_release(&w->state.work_map);
    canvas_state_free(&w->state);
    sublayer_state_free(&w->state);
    std::free(w);
    scene_release(scene);
  }
};

void BM_FloodMaskFourSublayers(benchmark::State& state) {
  bench_threads_set(state);
  FourSublayers picture;
  // The rate counts the whole picture's pixels, not just the box's, as the ImageMagick benchmark
  // does, so the two rates compare directly.
  for (auto _ : state) benchmark::DoNotOptimize(colour_region_mask(picture.w, kSeedX, kSeedY, kRegionReserveWork));
  state.SetItemsProcessed(state.iterations() * kMaskPixels);
}

void BM_EdgeMaskFourSublayers(benchmark::State& state) {
  bench_threads_set(state);
  FourSublayers picture;
  for (auto _ : state) benchmark::DoNotOptimize(edge_mask_build(picture.w));
  state.SetItemsProcessed(state.iterations() * kMaskPixels);
}

// ImageMagick floods the box under the same seed in the line art with the same tolerance.
void BM_MagickFloodfillLineArt(benchmark::State& state) {
  magick_start();
  bench_threads_set(state);
  // This must follow bench_threads_set, since it hands the thread count then in effect to
  // ImageMagick.
  SetMagickResourceLimit(ThreadResource, MagickSizeType(loop_threads_in_effect()));
  ExceptionInfo* exception = AcquireExceptionInfo();
  const std::vector<uint32_t> lines = mask_boxes();
  std::vector<uint8_t> rgba(size_t(kMaskPixels) * 4);
  for (int64_t i = 0; i < kMaskPixels; ++i) {
    // The paper word 0xFFFF has a zero top byte, which would become alpha 0 below, so paper is
    // turned into opaque white and lines into opaque black.
    const uint32_t v = lines[size_t(i)] == 0xFFFF ? 0xFFFFFFFF : 0xFF000000;
    rgba[size_t(i) * 4] = uint8_t(v >> 16);
    rgba[size_t(i) * 4 + 1] = uint8_t(v >> 8);
    rgba[size_t(i) * 4 + 2] = uint8_t(v);
    rgba[size_t(i) * 4 + 3] = uint8_t(v >> 24);
  }
  Image* picture = ConstituteImage(kMaskW, kMaskH, "RGBA", CharPixel, rgba.data(), exception);
  DrawInfo* draw = AcquireDrawInfo();
  QueryColorDatabase("orange", &draw->fill, exception);
  MagickPixelPacket target;
  GetMagickPixelPacket(picture, &target);
  QueryMagickColor("white", &target, exception);
  // The same tolerance as fill_tolerance, 10 steps of 255, scaled to ImageMagick's quantum range;
  // with 16-bit quanta that is 2570.
  picture->fuzz = 10.0 * QuantumRange / 255.0;
  for (auto _ : state) {
    state.PauseTiming();
    // The flood paints into its image, so each pass needs an unpainted clone; otherwise the second
    // pass would find orange at the seed instead of the white target.
    Image* work = CloneImage(picture, 0, 0, MagickTrue, exception);
    state.ResumeTiming();
    FloodfillPaintImage(work, DefaultChannels, draw, &target, kSeedX, kSeedY, MagickFalse);
    benchmark::DoNotOptimize(work);
    state.PauseTiming();
    DestroyImage(work);
    state.ResumeTiming();
  }
  DestroyDrawInfo(draw);
  DestroyImage(picture);
  DestroyExceptionInfo(exception);
  state.SetItemsProcessed(state.iterations() * kMaskPixels);
}

// Real time is used because the main thread's CPU time would leave out work done by the other
// threads when the argument is 0.
BENCHMARK(BM_FloodMaskFourSublayers)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_MagickFloodfillLineArt)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_EdgeMaskFourSublayers)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
