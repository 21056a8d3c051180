// Installing and removing the renderer: the tables taken from the movie's render settings, the
// slot and flag, and the shared kernel caches that only a removal with release frees.
#include <gtest/gtest.h>

#include "renderer/render_slot.h"

#include <cstdlib>

#include "compositor/compositor_flags.h"
#include "renderer/render_frame.h"
#include "scene/movie_record.h"

namespace {

struct Fixture {
  MovieRecord movie{};
  SceneRecord scene{};
  XsheetRecord xsheet{};
  CompositorEntry empty{}, entry{};
  CompositorContext context{};
  explicit Fixture(uint32_t settings, bool with_movie = true) {
    for (int i = 0; i < 4; ++i) movie.render[i] = static_cast<uint8_t>(settings >> (8 * i));
    scene.movie = with_movie ? &movie : nullptr;
    xsheet.scene = &scene;
    entry.xsheet = &xsheet;
    empty.next = &entry;  // the first entry has no x-sheet and is passed over
    context.entries = &empty;
  }
};

TEST(RenderSlot, AContextWithoutAMovieGetsTheDefaults) {
  Fixture f(0x80FF00FF, false);
  render_callback_install(&f.context);
  EXPECT_EQ(f.context.renderer, render_frame_callback);
  EXPECT_TRUE(f.context.flags & kContextRenderer16);
  EXPECT_EQ(f.context.frame_blur_level, 0xFFFF);
  EXPECT_EQ(f.context.grain_amplitude, 128);
  for (int i = 0; i < 1024; ++i) ASSERT_EQ(f.context.response_curve[i], i);
  render_callback_remove(&f.context, 0);
  EXPECT_EQ(f.context.renderer, nullptr);
  EXPECT_FALSE(f.context.flags & kContextRenderer16);
}

TEST(RenderSlot, TablesFollowTheMovieRenderSettings) {
  const struct {
    uint32_t blur_byte, grain_byte;
    int64_t level;
    int32_t amplitude;
  } cases[] = {{0, 128, 0xFFFF, 128}, {1, 129, 65448, 129}, {255, 200, 932, 2792}, {100, 255, 65702 - 25400, 8319},
               {0, 0, 0xFFFF, 0}};
  for (const auto& c : cases) {
    Fixture f(c.grain_byte << 24 | c.blur_byte << 16 | 0x5500);
    render_callback_install(&f.context);
    EXPECT_EQ(f.context.frame_blur_level, c.level) << c.blur_byte;
    EXPECT_EQ(f.context.grain_amplitude, c.amplitude) << c.grain_byte;
    render_callback_remove(&f.context, 0);
  }
}

TEST(RenderSlot, CurveStrengthMakesAnOddSymmetricSCurve) {
  Fixture f(0x800000FF);
  render_callback_install(&f.context);
  const int64_t* curve = f.context.response_curve;
  EXPECT_EQ(curve[0], 0);
  EXPECT_EQ(curve[1], 1);
  EXPECT_EQ(curve[256], 65);
  EXPECT_EQ(curve[768], 959);
  EXPECT_EQ(curve[512], 512);
  for (int v = 1; v < 1024; ++v) {
    ASSERT_GE(curve[v], curve[v - 1]) << v;
    ASSERT_EQ(curve[v] + curve[1024 - v], 1024) << v;
    // Strength 255 is close to 512 (v / 512)^3 on the lower half.
    if (v <= 512) {
      ASSERT_NEAR(curve[v], 512.0 * (v / 512.0) * (v / 512.0) * (v / 512.0), v / 255.0 + 1) << v;
    }
  }
  // Installing again recomputes: the movie now has strength 0.
  f.movie.render[0] = 0;
  render_callback_install(&f.context);
  for (int i = 0; i < 1024; ++i) ASSERT_EQ(f.context.response_curve[i], i);
  render_callback_remove(&f.context, 0);
}

TEST(RenderSlot, RemovalKeepsTheSharedKernelsUnlessReleased) {
  RendererShared* shared = renderer_shared();
  Fixture f(0x80000000);
  render_callback_remove(&f.context, 1);  // starts from empty slots: earlier blurs may have filled them
  render_callback_install(&f.context);
  // A kernel built by a blur is kept between frames and contexts.
  shared->unfocus_horizontal.key = 7;
  shared->unfocus_horizontal.slots[3] = {static_cast<GaussianEntry*>(std::malloc(8 * sizeof(GaussianEntry))), 8, 5};
  shared->gaussian_vertical = {{static_cast<GaussianEntry*>(std::malloc(8 * sizeof(GaussianEntry))), 8, 8}, 3};
  shared->blur_work = static_cast<BlurAccumulator*>(std::malloc(10 * sizeof(BlurAccumulator)));
  shared->blur_work_capacity = 10;
  render_callback_remove(&f.context, 0);
  render_callback_install(&f.context);
  EXPECT_NE(shared->unfocus_horizontal.slots[3].kernel, nullptr) << "a later install reuses it";
  EXPECT_EQ(shared->unfocus_horizontal.key, 7);
  render_callback_remove(&f.context, 1);
  EXPECT_EQ(shared->unfocus_horizontal.slots[3].kernel, nullptr);
  EXPECT_EQ(shared->unfocus_horizontal.slots[3].length, 0);
  EXPECT_EQ(shared->unfocus_horizontal.key, 0);
  EXPECT_EQ(shared->gaussian_vertical.slot.kernel, nullptr);
  EXPECT_EQ(shared->gaussian_vertical.key, 0);
  EXPECT_EQ(shared->blur_work, nullptr);
  EXPECT_EQ(shared->blur_work_capacity, 0);
}

}  // namespace
