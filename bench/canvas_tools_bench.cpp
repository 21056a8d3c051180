// The morph tool and the area fill on 1920x1080, each beside ImageMagick's nearest operation in
// the same run with the same thread count (argument 1: one thread, 0: all threads): a warp drag
// segment beside a displacement composite, relaxing the map beside a small blur, inverting a
// warped map beside a distance morphology, and a fill with gap closing beside a flood fill after
// a dilation. The warp segment and the fill are latency an animator feels.
#include <benchmark/benchmark.h>
#include <magick/MagickCore.h>

#include <cstring>
#include <memory>
#include <vector>

#include "bench_drawings.h"
#include "capture/area_fill.h"
#include "capture/deformation_map.h"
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

namespace {

constexpr int32_t kW = 1920, kH = 1080;
constexpr int64_t kPixels = int64_t(kW) * kH;
const DragSegment kDrag{900, 500, 960, 540};

// The threads of the ImageMagick side: the same as ours.
void magick_threads_set(benchmark::State& state) {
  magick_start();
  bench_threads_set(state);
  // Read after bench_threads_set, so that the limit follows the benchmark's argument, including 0
  // for all threads.
  SetMagickResourceLimit(ThreadResource, MagickSizeType(loop_threads_in_effect()));
}

// Splits each word, alpha in the top byte, into the byte order ImageMagick is told to expect:
// 0xFF0080FF becomes 00, 80, FF, FF. ConstituteImage copies the pixels, so the local buffer may
// go; the caller destroys the image. The words must number at least kPixels.
Image* magick_picture(const std::vector<uint32_t>& words, ExceptionInfo* exception) {
  std::vector<uint8_t> rgba(size_t(kPixels) * 4);
  for (int64_t i = 0; i < kPixels; ++i) {
    rgba[size_t(i) * 4] = uint8_t(words[size_t(i)] >> 16);
    rgba[size_t(i) * 4 + 1] = uint8_t(words[size_t(i)] >> 8);
    rgba[size_t(i) * 4 + 2] = uint8_t(words[size_t(i)]);
    rgba[size_t(i) * 4 + 3] = uint8_t(words[size_t(i)] >> 24);
  }
  return ConstituteImage(kW, kH, "RGBA", CharPixel, rgba.data(), exception);
}

// The starting map for the warps, on which no drag has been made yet.
std::vector<uint32_t> identity() {
  std::vector<uint32_t> map(static_cast<size_t>(kPixels));
  deformation_map_reset(map.data(), kW, kH);
  return map;
}

// A map after a few strong drags: folds and holes for the inverse.
std::vector<uint32_t> warped() {
  std::vector<uint32_t> a = identity(), b(a.size());
  const DragSegment drags[] = {{500, 400, 700, 300}, {1400, 700, 1200, 800}, {960, 200, 960, 500}};
  // Each drag reads the map left by the one before and writes into the other buffer; the swap
  // makes that result the next source, so the final map is always in a.
  for (const DragSegment& d : drags) {
    deformation_warp(a.data(), b.data(), d, kW, kH, -1, 0, 200, 0);
    a.swap(b);
  }
  return a;
}

void BM_WarpDragSegment(benchmark::State& state) {
  bench_threads_set(state);
  const std::vector<uint32_t> source = identity();
  std::vector<uint32_t> out(source.size());
  for (auto _ : state) {
    // The source is only read, so every iteration warps the same identity map and no copy has to
    // be made inside the timing.
    deformation_warp(source.data(), out.data(), kDrag, kW, kH, -1, 0, 128, 0);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kPixels);
}

void BM_MagickDisplaceComposite(benchmark::State& state) {
  magick_threads_set(state);
  ExceptionInfo* exception = AcquireExceptionInfo();
  Image* picture = magick_picture(drawing_raw(kW, kH, 3), exception);
  // The displacement map: mid-grey (no displacement) with a bump around the drag's start.
  std::vector<uint32_t> bump(size_t(kPixels), 0xFF808080);
  // The bump is 200 pixels square, columns 860 to 1059 and rows 440 to 639, centred on 960, 540,
  // the second pair of kDrag. Only its red and green differ from the mid-grey.
  for (int32_t y = 440; y < 640; ++y)
    for (int32_t x = 860; x < 1060; ++x) bump[size_t(y) * kW + x] = 0xFFA0A080;
  Image* map = magick_picture(bump, exception);
  for (auto _ : state) {
    state.PauseTiming();
    // The composite writes into its target, so each iteration gets a fresh clone; making and
    // destroying it are kept out of the timing.
    Image* target = CloneImage(picture, 0, 0, MagickTrue, exception);
    SetImageArtifact(target, "compose:args", "60x40");
    state.ResumeTiming();
    CompositeImage(target, DisplaceCompositeOp, map, 0, 0);
    benchmark::DoNotOptimize(target);
    state.PauseTiming();
    DestroyImage(target);
    state.ResumeTiming();
  }
  DestroyImage(map);
  DestroyImage(picture);
  DestroyExceptionInfo(exception);
  state.SetItemsProcessed(state.iterations() * kPixels);
}

// A window holding a map for the relax and invert edits.
struct MapWindow {
  std::unique_ptr<PictureWindowState> state = std::make_unique<PictureWindowState>();
  // The window takes the map by pointer, so an edit works on the caller's words, which must be a
  // full kW by kH map and outlive the window. Fields not set here keep the values make_unique
  // gives them.
  explicit MapWindow(uint32_t* map) {
    state->canvas_width = kW;
    state->canvas_height = kH;
    state->deformation_map = map;
    state->flags = kPictureFlagProvisionalEdit;
  }
};

void BM_RelaxMap(benchmark::State& state) {
  // The map is warped once, ahead of the timing. The lambda makes a new window on each call, so no
  // window state carries over from one run to the next.
  const std::vector<uint32_t> first = warped();
  timed_on_copy(state, first, kPixels, [](uint32_t* words) {
    MapWindow window(words);
    benchmark::DoNotOptimize(deformation_map_relax(window.state.get()));
  });
}

void BM_MagickBlur(benchmark::State& state) {
  magick_threads_set(state);
  ExceptionInfo* exception = AcquireExceptionInfo();
  Image* picture = magick_picture(drawing_raw(kW, kH, 5), exception);
  for (auto _ : state) {
    // Radius 1 gives a kernel three pixels wide. BlurImage returns a new image and leaves the
    // picture alone, so the loop can reuse it; destroying the result is part of the time.
    Image* out = BlurImage(picture, 1, 0.5, exception);
    benchmark::DoNotOptimize(out);
    DestroyImage(out);
  }
  DestroyImage(picture);
  DestroyExceptionInfo(exception);
  state.SetItemsProcessed(state.iterations() * kPixels);
}

void BM_InvertMap(benchmark::State& state) {
  // The same three-drag map that the relaxing benchmark starts from.
  const std::vector<uint32_t> first = warped();
  timed_on_copy(state, first, kPixels, [](uint32_t* words) {
    MapWindow window(words);
    benchmark::DoNotOptimize(deformation_map_invert(window.state.get()));
  });
}

void BM_MagickDistance(benchmark::State& state) {
  magick_threads_set(state);
  ExceptionInfo* exception = AcquireExceptionInfo();
  magick_distance_time(state, magick_picture(drawing_raw(kW, kH, 7), exception), exception, "Euclidean:4", kPixels);
}

// Line art for the fill: a grid of boxes 120 pixels wide whose lines have one-pixel gaps.
std::vector<uint32_t> boxes() {
  // Paper is the transparent word 0x0000FFFF and lines are opaque black, two pixels wide. A line
  // pixel is left out where x + y is a multiple of 97: in the line at columns 0 and 1, column 0 is
  // open at row 97 and column 1 at row 96, so the gap crosses the line diagonally.
  std::vector<uint32_t> raw(static_cast<size_t>(kPixels), 0xFFFF);
  for (int32_t y = 0; y < kH; ++y)
    for (int32_t x = 0; x < kW; ++x)
      if ((x % 120 < 2 || y % 120 < 2) && (x + y) % 97 != 0) raw[size_t(y) * kW + x] = 0xFF000000;
  return raw;
}

// Sets up a scene with a single picture item holding the boxes as one encoded sublayer, then a
// window on that item, and times picture_fill alone. The item, canvas size and fill settings are
// in place before the sublayer list is built and refreshed.
void BM_AreaFillGapClosing(benchmark::State& state) {
  bench_threads_set(state);
  init_mem();
  XsheetRecord* xsheet = xsheet_new(nullptr, nullptr, nullptr, 0);
  SceneRecord* scene = xsheet->scene;
  PathContext context = path_context_root(scene);
  AttributeRecord* head = object_create_at_path("fill", &context, 'P', 0);
  AttributeRecord* h = attribute_add(&head->next, 8);
  h->tag = 'H';
  uint8_t* d = attribute_data(h);
  d[0] = kW >> 8, d[1] = kW & 0xFF, d[2] = kH >> 8, d[3] = kH & 0xFF, d[4] = 0x90, d[5] = 0, d[6] = d[7] = 0;
  std::vector<uint32_t> raw = boxes();
  compress_runs(raw.data(), kW, kH);
  const int64_t n = picture_encode(raw.data(), picture_pack(raw.data(), kW, kH));
  // n is a count of words, and the record takes bytes.
  AttributeRecord* f = attribute_add(&h->next, uint32_t(n * 4));
  f->tag = 'F';
  std::memcpy(attribute_data(f), raw.data(), size_t(n) * 4);
  auto window = std::make_unique<PictureWindowState>();
  PictureWindowState* s = window.get();
  s->scene = scene;
  s->xsheet = xsheet;
  s->current_item_id = head->size & ~0xFFFu;
  s->canvas_width = kW;
  s->canvas_height = kH;
  s->tint_colour = 0xFFFFFFFF;
  s->fill_patching = 64;
  s->fill_underflow = 2;
  s->fill_tolerance = 10;
  // Both ends are the same point, so this is a click and not a drag. It lies in the box whose
  // inside spans columns 962 to 1079 and rows 482 to 599, and the ImageMagick fill starts from the
  // same pixel.
  s->fill_segment = {965, 545, 965, 545};
  sublayer_state_init(s);
  draw_layer_select(s, 3);
  sublayer_list_build(s);
  sublayer_list_refresh(s, 0);
  uint32_t k = 0;
  for (auto _ : state) {
    // Both flags are cleared so that a fill does not start from the edit and mask state left by
    // the one before.
    s->flags &= ~(kPictureFlagProvisionalEdit | kPictureFlagFillMaskValid);
    // The colour alternates, so each fill uses a different colour from the last.
    s->pen_colour = (k++ & 1) ? 0xFFFF8000 : 0xFF0080FF;
    benchmark::DoNotOptimize(picture_fill(s));
  }
  state.SetItemsProcessed(state.iterations() * kPixels);
  // The buffers hanging from the window are released by hand, and the scene goes last because the
  // window still points to it.
  std::free(s->coverage_mask);
  pixmap_release(&s->work_map);
  pixmap_release(&s->heal_map);
  sublayer_state_free(s);
  scene_release(scene);
}

void BM_MagickFloodfillAfterDilate(benchmark::State& state) {
  magick_threads_set(state);
  ExceptionInfo* exception = AcquireExceptionInfo();
  std::vector<uint32_t> lines = boxes();
  // Transparent paper becomes opaque white, because the flood fill below looks for white.
  for (uint32_t& w : lines) w = w == 0xFFFF ? 0xFFFFFFFF : 0xFF000000;
  Image* picture = magick_picture(lines, exception);
  // A 3 by 3 square, which widens each line by one pixel on every side: enough to close the
  // one-pixel gaps, while the line at columns 960 and 961 reaches only column 962 and leaves the
  // starting pixel white.
  KernelInfo* kernel = AcquireKernelInfo("Square:1");
  DrawInfo* draw = AcquireDrawInfo();
  QueryColorDatabase("orange", &draw->fill, exception);
  MagickPixelPacket target;
  // Initialises the packet from the picture before the colour query fills in white as the colour
  // to replace.
  GetMagickPixelPacket(picture, &target);
  QueryMagickColor("white", &target, exception);
  for (auto _ : state) {
    // The erosion returns a new image, so the fill never touches the picture and each iteration
    // starts from unfilled boxes.
    Image* closed = MorphologyImage(picture, ErodeMorphology, 1, kernel, exception);  // dark lines grow
    // MagickFalse makes the fill spread over connected pixels that match the target; with
    // MagickTrue it would spread over those that do not.
    FloodfillPaintImage(closed, DefaultChannels, draw, &target, 965, 545, MagickFalse);
    benchmark::DoNotOptimize(closed);
    DestroyImage(closed);
  }
  DestroyDrawInfo(draw);
  DestroyKernelInfo(kernel);
  DestroyImage(picture);
  DestroyExceptionInfo(exception);
  state.SetItemsProcessed(state.iterations() * kPixels);
}

// Wall-clock time is used because the processor time of the main thread alone would leave out work
// done on other threads.
BENCHMARK(BM_WarpDragSegment)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_MagickDisplaceComposite)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
// The relaxing, the inversion and their two references are registered for one thread only, while
// the drag and the fill also run with all threads.
BENCHMARK(BM_RelaxMap)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_MagickBlur)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_InvertMap)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_MagickDistance)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_AreaFillGapClosing)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_MagickFloodfillAfterDilate)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
