// The placement drivers: empty fills by kind, reduction to the footprint, the light forms taken
// before resampling, the identity placement, the alpha map of a placed layer, the alpha
// reductions, mattes, the squared-light round trip, unfocus kernels and the alpha-ray
// preparation.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "compositor/compositor_context.h"
#include "compositor/compositor_flags.h"
#include "renderer/affine_resampler.h"
#include "renderer/alpha_reduce.h"
#include "renderer/matte_picture.h"
#include "renderer/light_rays.h"
#include "renderer/picture_place.h"
#include "renderer/picture_rays_place.h"
#include "renderer/pixel16_convert.h"
#include "renderer/unfocus_kernels.h"
#include "tests/renderer/test_pictures.h"

namespace {

// A placement of a w x h source filling a tw x th target (centre 0, P (0, 1), Q (1, 0)).
Placement filling(void* source, int64_t w, int64_t h, void* target, int64_t tw, int64_t th) {
  // The source takes the target's aspect and not that of w x h, so a picture of any shape is
  // stretched over the whole target. The corners are computed last because they follow from the
  // other fields; a test that wants another position overwrites them afterwards.
  Placement p{};
  p.source_pixels = source;
  p.target_pixels = target;
  p.source_width = w, p.source_height = h;
  p.source_aspect = aspect_fraction(tw, th);
  p.target_width = tw, p.target_height = th;
  p.target_aspect = aspect_fraction(tw, th);
  p.axis_p[1] = 1;
  p.axis_q[0] = 1;
  placement_corners(&p);
  return p;
}

// Corners count 1024 to a target pixel, so this shifts the picture some 9766 pixels across, past
// the right edge of the small targets used here, and leaves its size and shape alone.
void move_far_away(Placement* p) {
  for (auto& c : p->corners) c[0] += 1e7;
}

TEST(PicturePlace, APictureOutsideTheTargetLeavesTheEmptyFillOfItsKind) {
  std::vector<Pixel16> source(16, Pixel16{65535, 1, 2, 3});
  std::vector<Pixel16> target16(20, Pixel16{9, 9, 9, 9});
  Placement p = filling(source.data(), 4, 4, target16.data(), 5, 4);
  move_far_away(&p);
  picture_place(&p, nullptr, kResampleCopy, nullptr);
  for (const Pixel16& q : target16) ASSERT_TRUE(q.a == 0 && q.r == 0 && q.g == 0 && q.b == 0);
  std::vector<uint16_t> mask(20, 7);
  p = filling(source.data(), 4, 4, mask.data(), 5, 4);
  move_far_away(&p);
  picture_place(&p, nullptr, kResampleNegativeUnion, nullptr);
  for (uint16_t m : mask) ASSERT_EQ(m, 65535);
  // The call before has overwritten the mask, so it is filled again; the placement is still the
  // one moved away.
  std::fill(mask.begin(), mask.end(), 7);
  picture_place(&p, nullptr, kResampleNegativeEraser, nullptr);
  for (uint16_t m : mask) ASSERT_EQ(m, 7) << "kind 5 leaves the target";
  std::vector<uint32_t> source32(16, 0xFF102030), target32(20, 0x11111111);
  // The first word differs from the rest of the target, so the result shows that the fill was read
  // from it.
  target32[0] = 0x00FF00FF;
  p = filling(source32.data(), 4, 4, target32.data(), 5, 4);
  move_far_away(&p);
  picture_place(&p, nullptr, kResampleOpaque32, nullptr);
  for (uint32_t w : target32) ASSERT_EQ(w, 0x00FF00FFu) << "kind 24 fills with the target's first word";
}

TEST(PicturePlace, AnEmptySourceGivesTheEmptyFillWithoutResampling) {
  std::vector<Pixel16> target(12, Pixel16{5, 5, 5, 5});
  Pixel16 none{};
  Placement p = filling(&none, 1, 1, target.data(), 4, 3);
  // The width is cleared after the corners were computed: the placement still lies over the
  // target, and the empty size alone has to bring about the fill.
  p.source_width = 0;
  picture_place_pixel16(&p, nullptr, nullptr);
  for (const Pixel16& q : target) ASSERT_EQ(q.a, 0);
}

TEST(PicturePlace, WidePicturesAreReducedToTheirFootprintFirst) {
  // 1000 pixels across placed over 10 target pixels (e = 10240): 11 pixels across.
  std::vector<Pixel16> source(1000 * 4, Pixel16{65535, 30000, 30000, 30000});
  std::vector<Pixel16> target(20 * 8);
  Placement p = filling(source.data(), 1000, 4, target.data(), 20, 8);
  // Corner 0 is the origin, corner 1 the end of the top edge and corner 2 the end of the left
  // edge, here 10 pixels across and 4 down.
  p.corners[0][0] = 0, p.corners[0][1] = 0;
  p.corners[1][0] = 10240, p.corners[1][1] = 0;
  p.corners[2][0] = 0, p.corners[2][1] = 4096;
  picture_place_pixel16(&p, nullptr, nullptr);
  // The placement is rewritten to describe the reduced picture: 10240 / 1024 + 1 = 11 across. The
  // same sum gives 5 down, but the source has just 4 rows and is not enlarged.
  EXPECT_EQ(p.source_width, 11);
  EXPECT_EQ(p.source_height, 4);
  EXPECT_NEAR(target[2 * 20 + 5].r, 30000, 2);
  // A footprint below one pixel keeps two pixels, never one.
  std::vector<Pixel16> small(50 * 50, Pixel16{65535, 1, 1, 1});
  p = filling(small.data(), 50, 50, target.data(), 20, 8);
  // A side of 300 is 300 / 1024, about 0.3 of a target pixel.
  p.corners[0][0] = 0, p.corners[0][1] = 0;
  p.corners[1][0] = 300, p.corners[1][1] = 0;
  p.corners[2][0] = 0, p.corners[2][1] = 300;
  placement_alpha_map(&p, nullptr, nullptr);
  EXPECT_EQ(p.source_width, 2);
  EXPECT_EQ(p.source_height, 2);
}

TEST(PicturePlace, TheIdentityPlacementKeepsThePictureWithAnyThreadCount) {
  const int64_t w = 300, h = 260;
  const std::vector<Pixel16> picture = shapes_picture(w, h, 3);
  std::vector<std::vector<Pixel16>> results;
  for (const int threads : {1, 2, 3, 8}) {
    Threads scope(threads);
    // Each run gets its own copy of the picture, because the squared kinds convert the source in
    // place.
    std::vector<Pixel16> source = picture, target(size_t(w * h));
    Placement p = filling(source.data(), w, h, target.data(), w, h);
    picture_place(&p, nullptr, kResampleCopySquared, nullptr);
    results.push_back(target);
  }
  for (size_t i = 1; i < results.size(); ++i) EXPECT_TRUE(same_pixels(results[0], results[i]));
  // A uniform opaque picture stays uniform and opaque away from its border.
  std::vector<Pixel16> uniform(size_t(w * h), Pixel16{65535, 20000, 40000, 60000}), target(size_t(w * h));
  Placement p = filling(uniform.data(), w, h, target.data(), w, h);
  picture_place_pixel16(&p, nullptr, nullptr);
  // Two pixels along each edge are left out, since resampling may mix them with the transparent
  // surroundings.
  for (int64_t y = 2; y < h - 2; ++y)
    for (int64_t x = 2; x < w - 2; ++x) {
      const Pixel16& q = target[size_t(y * w + x)];
      ASSERT_TRUE(q.a == 65535 && q.r == 20000 && q.g == 40000 && q.b == 60000) << x << " " << y;
    }
}

TEST(PicturePlace, SquaredKindsTakeTheSourceToLinearLightFirst) {
  std::vector<Pixel16> source(4, Pixel16{65535, 30000, 0, 65535}), target(4);
  Placement p = filling(source.data(), 2, 2, target.data(), 2, 2);
  picture_place(&p, nullptr, kResampleCopySquared, nullptr);
  // 30000 becomes 900131070 >> 16 = 13734. The added 131070 takes 65535 squared to exactly 2^32 -
  // 1, so full light stays 65535 without overflow, and it lifts 0 to 1.
  EXPECT_EQ(source[0].r, (30000ull * 30000 + 131070) >> 16);
  EXPECT_NEAR(target[0].r, 30000, 1) << "back through the root table";
  // The stored 1 has the root of 1 * 65536, which is 256, so black does not come back as 0 from
  // this round trip.
  EXPECT_EQ(target[0].g, 256) << "0 squared and rounded comes back as 256";
}

TEST(PlacementAlphaMap, OutsideGivesZerosAndATinySourceCoversItsFootprint) {
  Pixel16 one{40000, 0, 0, 0};
  std::vector<uint16_t> map(40 * 30, 99);
  Placement p = filling(&one, 1, 1, map.data(), 40, 30);
  move_far_away(&p);
  placement_alpha_map(&p, nullptr, nullptr);
  for (uint16_t v : map) ASSERT_EQ(v, 0);
  // A 1 x 1 source over pixels 4 .. 11 across and 3 .. 8 down: bilinear sampling between the
  // pixel and the transparent border the widening adds (one source pixel, here the whole
  // footprint, on every side) gives a tent, highest at the centre.
  p = filling(&one, 1, 1, map.data(), 40, 30);
  p.corners[0][0] = 4 * 1024, p.corners[0][1] = 3 * 1024;
  p.corners[1][0] = 11 * 1024, p.corners[1][1] = 3 * 1024;
  p.corners[2][0] = 4 * 1024, p.corners[2][1] = 8 * 1024;
  placement_alpha_map(&p, nullptr, nullptr);
  uint16_t top = 0;
  for (uint16_t v : map) top = std::max(top, v);
  // Interpolating between the pixel's alpha of 40000 and transparency can come near that value but
  // not go above it.
  EXPECT_GT(top, 30000);
  EXPECT_LE(top, 40000);
  for (int y = 3; y <= 8; ++y)
    for (int x = 4; x <= 11; ++x) EXPECT_GT(map[size_t(y * 40 + x)], 0) << x << " " << y;
  // Both pixels lie more than one footprint away from the picture, where the widened border no
  // longer reaches.
  EXPECT_EQ(map[29 * 40 + 39], 0);
  EXPECT_EQ(map[20 * 40 + 25], 0);
  EXPECT_GT(map[6 * 40 + 8], map[3 * 40 + 4]);
}

TEST(AlphaReduce, SharesOfCutPixelsAndPacking) {
  // Three pixels to two: the middle pixel is split in halves.
  std::vector<Pixel16> row = {{60000, 1, 1, 1}, {30000, 2, 2, 2}, {0, 3, 3, 3}};
  alpha_reduce_rows(row.data(), 3, 1, 2);
  // Each target pixel covers 1.5 source pixels, so exact shares would give (60000 + 15000) / 1.5 =
  // 50000 and 15000 / 1.5 = 10000. The expected values lie 17 lower and pin down the rounding loss
  // of the reduction.
  EXPECT_EQ(row[0].a, 49983);
  EXPECT_EQ(row[1].a, 9983);
  // Two rows of four pack to rows of two; the columns form agrees on the transposed picture.
  std::vector<Pixel16> rows = {{0, 0, 0, 0},     {0, 0, 0, 0},     {65535, 0, 0, 0}, {65535, 0, 0, 0},
                               {20000, 0, 0, 0}, {20000, 0, 0, 0}, {20000, 0, 0, 0}, {20000, 0, 0, 0}};
  // The same picture turned on its side: two wide and four high, with pixel (x, y) of the rows at
  // index x * 2 + y.
  std::vector<Pixel16> columns(8);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 4; ++x) columns[size_t(x * 2 + y)] = rows[size_t(y * 4 + x)];
  alpha_reduce_rows(rows.data(), 4, 2, 2);
  alpha_reduce_columns(columns.data(), 2, 4, 2, 2);
  EXPECT_EQ(rows[0].a, 0);
  EXPECT_GT(rows[1].a, 65500);
  // The reduced rows lie close together, so the second row now starts at index 2 and no longer at
  // 4.
  EXPECT_NEAR(rows[2].a, 20000, 20);
  EXPECT_NEAR(rows[3].a, 20000, 20);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 2; ++x) EXPECT_EQ(columns[size_t(x * 2 + y)].a, rows[size_t(y * 2 + x)].a);
}

TEST(AlphaReduce, TheHeightReductionDoesNotDependOnTheThreadCount) {
  const std::vector<Pixel16> picture = shapes_picture(300, 200, 13);
  // 200 and 77 have no common factor, so every inner boundary between target rows cuts through a
  // source row, and the shares of both sides have to agree whichever thread computes them.
  const auto r = results_by_threads(picture, [](Pixel16* p) { alpha_reduce_height(p, 300, 200, 77); });
  for (size_t i = 1; i < r.size(); ++i) EXPECT_TRUE(same_pixels(r[0], r[i]));
}

TEST(MattePicture, MatteInvertedMatteAndMultiply) {
  // Picture pixels as bytes B, G, R, A.
  auto word = [](uint8_t b, uint8_t g, uint8_t r, uint8_t a) {
    // The bytes are copied in memory order, so blue comes first whatever the byte order of the
    // machine.
    uint32_t w;
    const uint8_t bytes[4] = {b, g, r, a};
    std::memcpy(&w, bytes, 4);
    return w;
  };
  const std::vector<Pixel16> target = {{40000, 1, 2, 3}, {40000, 1, 2, 3}, {40000, 1, 2, 3}};
  const std::vector<uint32_t> picture = {word(0, 0, 0, 0), word(0, 0, 0, 255), word(0, 0, 0, 128)};
  std::vector<Pixel16> t = target;
  // The buffer has two words for each pixel, the size of a Pixel16, and the 32-bit picture fills
  // just the first half. It is writable, so the picture is copied in again before the next call.
  std::vector<uint32_t> buffer(6);
  std::copy(picture.begin(), picture.end(), buffer.begin());
  matte_picture_apply(t.data(), buffer.data(), 3, kMatteAlpha);
  EXPECT_EQ(t[0].a, 0) << "a transparent matte pixel makes the target transparent";
  // Full matte alpha must leave the target exactly. The formula checked on the next line would
  // give 32767 * 40000 >> 15 = 39998, so it cannot be used for this case.
  EXPECT_EQ(t[1].a, 40000);
  // 128 widens to 32896 and is halved to 16448; 16448 * 40000 >> 15 gives 20078, about half of the
  // target's alpha.
  EXPECT_EQ(t[2].a, ((128u * 257 >> 1) * 40000) >> 15);
  t = target;
  std::copy(picture.begin(), picture.end(), buffer.begin());
  matte_picture_apply(t.data(), buffer.data(), 3, kMatteInverted);
  EXPECT_EQ(t[0].a, 40000) << "the inverted matte leaves it";
  EXPECT_EQ(t[1].a, 0);
  // Any other kind multiplies the colour: white keeps it, black clears it.
  const std::vector<Pixel16> colour = {{65535, 30000, 30000, 30000}, {65535, 30000, 30000, 30000}};
  t = colour;
  buffer = {word(255, 255, 255, 255), word(0, 0, 0, 255), 0, 0};
  matte_picture_apply(t.data(), buffer.data(), 2, 0);
  EXPECT_EQ(t[0].r, 30000);
  EXPECT_EQ(t[1].r, 0);
  EXPECT_EQ(t[1].a, 65535);
}

TEST(SquaredLight, RoundTripAndThreads) {
  std::vector<Pixel16> run = {{65535, 0, 65535, 30000}, {0, 5, 5, 5}};
  pixel16_to_squared(run.data(), 2);
  pixel16_from_squared(run.data(), 2);
  // Black is stored as 1 in squared light and comes back as 256, while 65535 survives both ways
  // unchanged.
  EXPECT_EQ(run[0].r, 256);
  EXPECT_EQ(run[0].g, 65535);
  EXPECT_NEAR(run[0].b, 30000, 1);
  EXPECT_EQ(run[1].r, 5) << "transparent pixels are left";
  const std::vector<Pixel16> picture = shapes_picture(300, 260, 19);
  const auto r = results_by_threads(picture, [](Pixel16* p) { pixel16_to_linear_premultiplied_run(p, 300 * 260); });
  for (size_t i = 1; i < r.size(); ++i) EXPECT_TRUE(same_pixels(r[0], r[i]));
}

TEST(UnfocusKernels, OnlyLevelsInUseAreBuiltAndANewKeyRebuildsThem) {
  UnfocusKernelTable table{};
  const std::vector<uint16_t> zeros(10, 0);
  ASSERT_EQ(unfocus_kernels_prepare(zeros.data(), &table, 10, 0, 5000000), STATUS_OK);
  EXPECT_EQ(table.slots[0].length, 1) << "strength 0 for values below 256";
  for (int i = 1; i < 256; ++i) ASSERT_EQ(table.slots[i].length, 0);
  // The high byte of a map value picks the slot, so 0x8000 and 0x80FF share slot 0x80.
  const std::vector<uint16_t> map = {0, 0x8000, 0x80FF, 0xFFFF};
  ASSERT_EQ(unfocus_kernels_prepare(map.data(), &table, 4, 5000000, 5000000), STATUS_OK);
  EXPECT_GT(table.slots[0xFF].length, table.slots[0x80].length) << "higher levels blur more";
  // A kernel holds the centre and one side only, so every weight but the first counts twice. The
  // sum must hit the total exactly, or an even area would change its brightness.
  uint64_t sum = table.slots[0x80].kernel[0].weight;
  for (int64_t k = 1; k < table.slots[0x80].length; ++k) sum += 2 * table.slots[0x80].kernel[k].weight;
  EXPECT_EQ(sum, kUnfocusKernelTotal);
  const int64_t before = table.slots[0xFF].length;
  const GaussianEntry* kept = table.slots[0xFF].kernel;
  // Only the last map value is passed and only the last number differs from the call before: slot
  // 0xFF is built again, shorter, and slot 0x80 falls out of use.
  ASSERT_EQ(unfocus_kernels_prepare(map.data() + 3, &table, 1, 5000000, 100000), STATUS_OK);
  EXPECT_LT(table.slots[0xFF].length, before) << "a new key rebuilds the kernels in use";
  EXPECT_EQ(table.slots[0xFF].kernel, kept) << "in the memory kept for reuse";
  EXPECT_EQ(table.slots[0x80].length, 0);
  // The table does not free its kernels itself. Slots that were never built hold null from the
  // initialisation, which free accepts.
  for (KernelSlot& slot : table.slots) std::free(slot.kernel);
}

// A square source of `size` pixels placed small in a W x H target, and a context with the
// identity response curve.
Placement rays_placement(std::vector<Pixel16>& source, int64_t size, int64_t W, int64_t H,
                         CompositorContext* context) {
  // The target pixels stay null here; a test that draws into a target sets them itself. With both
  // axes at 0.3 the picture covers about a third of the target each way.
  Placement p{};
  p.source_pixels = source.data();
  p.source_width = p.source_height = size;
  p.source_aspect = aspect_fraction(size, size);
  p.target_width = W, p.target_height = H, p.target_aspect = aspect_fraction(W, H);
  p.axis_p[1] = 0.3, p.axis_q[0] = 0.3;
  for (int i = 0; i < 1024; ++i) context->response_curve[i] = i;
  return p;
}

TEST(PictureRaysPlace, ThePlacementIsRewrittenToCoverTheTarget) {
  const int64_t W = 64, H = 48;
  std::vector<Pixel16> source(20 * 20, Pixel16{65535, 100, 100, 100});
  std::vector<Pixel16> target(size_t(W * H));
  CompositorContext context{};
  Placement p = rays_placement(source, 20, W, H, &context);
  p.target_pixels = target.data();
  PixelMap a{}, b{};
  const double rays[4] = {0.9, 0.5, 0.5, 0.2};
  picture_rays_place(&context, &p, &a, &b, rays);
  EXPECT_FALSE(context.flags & kContextOutOfMemory);
  // The placement now reads from map b, so b must not be released before the last use of p.
  EXPECT_EQ(p.source_pixels, static_cast<void*>(b.buffer));
  // The rewritten placement is the identity one, with centre 0, axes of 1 and equal aspects, so
  // the ray picture lies over the whole target wherever the source was placed.
  EXPECT_EQ(p.centre_x, 0);
  EXPECT_EQ(p.axis_p[1], 1);
  EXPECT_EQ(p.source_aspect, p.target_aspect);
  const Pixel16* rays_picture = static_cast<const Pixel16*>(p.source_pixels);
  bool visible = false;
  for (int64_t i = 0; i < p.source_width * p.source_height; ++i) {
    ASSERT_TRUE(rays_picture[i].r == 0 && rays_picture[i].g == 0 && rays_picture[i].b == 0) << "black rays";
    // At least one pixel has to show, or the check for black would also pass on an empty picture.
    visible |= rays_picture[i].a != 0;
  }
  EXPECT_TRUE(visible);
  // Placed again, the work picture covers the target exactly.
  picture_place_pixel16(&p, nullptr, nullptr);
  pixmap_release(&a);
  pixmap_release(&b);
}

TEST(PictureRaysPlace, ColourRaysCarryThePictureColour) {
  const int64_t W = 40, H = 30;
  std::vector<Pixel16> source(16 * 16, Pixel16{65535, 60000, 20000, 100});
  CompositorContext context{};
  Placement p = rays_placement(source, 16, W, H, &context);
  PixelMap a{}, b{};
  const double rays[4] = {-0.8, 0.6, 0.4, 0.3};
  // The preparation needs no target pixels: they are null here, and the result is read from the
  // placement's new source.
  picture_rays_prepare(&context, &p, &a, &b, rays, kRaysColour);
  ASSERT_FALSE(context.flags & kContextOutOfMemory);
  const Pixel16* rays_picture = static_cast<const Pixel16*>(p.source_pixels);
  bool coloured = false;
  for (int64_t i = 0; i < p.source_width * p.source_height; ++i) coloured |= rays_picture[i].a != 0 && rays_picture[i].r > 0;
  EXPECT_TRUE(coloured) << "colour rays keep the colour words of the picture";
  pixmap_release(&a);
  pixmap_release(&b);
}

// A ray picture too large to be had: the context is marked, and the source, still in the map the
// ray picture was to take, stays there with the Placement that reads it, so the layer can be
// drawn unrayed.
TEST(PictureRaysPlace, ARayPictureThatCannotBeHadLeavesTheSourceInPlace) {
  // The target has 2^56 pixels; at 8 bytes each that is 2^59 bytes, which cannot be allocated.
  const int64_t W = int64_t(1) << 28, H = W;
  CompositorContext context{};
  PixelMap a{}, b{};
  // The size is asked for in 32-bit words, two for each of the 20 x 20 pixels.
  b.requested = 2 * 20 * 20;
  auto* source = reinterpret_cast<Pixel16*>(pixmap_reserve(&b));
  ASSERT_NE(source, nullptr);
  std::fill(source, source + 400, Pixel16{65535, 100, 200, 300});
  std::vector<Pixel16> unused;
  Placement p = rays_placement(unused, 20, W, H, &context);
  p.source_pixels = source;
  // 1e-7 of 2^28 pixels is about 27 pixels, so the placed picture itself stays small.
  p.axis_p[1] = p.axis_q[0] = 1e-7;  // a small picture in a huge target: map A small, B not
  const double rays[4] = {0.1, 0.1, 0.5, 0.2};
  picture_rays_prepare(&context, &p, &a, &b, rays, kRaysColour);
  EXPECT_TRUE(context.flags & kContextOutOfMemory);
  EXPECT_EQ(p.source_pixels, static_cast<void*>(source));
  // Width and axis are as they were set: the placement may be rewritten only once the memory for
  // the ray picture has been had.
  EXPECT_EQ(p.source_width, 20);
  EXPECT_EQ(p.axis_p[1], 1e-7);
  // The map must still hold the same block; had it been freed or moved, the placement would read
  // from dead memory.
  ASSERT_EQ(b.buffer, reinterpret_cast<uint32_t*>(source));
  for (int i = 0; i < 400; ++i) ASSERT_EQ(source[i].b, 300) << i;
  pixmap_release(&a);
  pixmap_release(&b);
}

}  // namespace
