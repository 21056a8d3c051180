// The area fill: a click inside a box drawn on a lower sublayer fills its inside on the selected
// sublayer and nothing else, as one provisional step that the next fill replaces; a click into
// the fill colour does nothing; a second click with the same settings reuses the mask; a thin
// drag is a click at its middle; an active selection limits the fill; gap closing with a weak
// patching only grows the boundary; a leak-closure line marked in the mask closes a gap; the
// healer fills from the surroundings.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "capture/area_fill.h"
#include "capture/canvas_buffers.h"
#include "paint/pen_modes.h"
#include "scene/picture_swap.h"
#include "tests/capture/canvas_scene_fixture.h"

namespace {

constexpr uint32_t kLine = 0xFF000000;
constexpr uint32_t kPaint = 0xFFFF8000;

class AreaFillTest : public CanvasSceneFixture {
 protected:
  // A box outline on layer 0 from (3, 3) to (12, 10) inclusive, with a gap at (12, 6) when asked.
  void outline(bool gap) {
    std::vector<uint32_t> raw(size_t(kW) * kH, 0xFFFF);
    for (int32_t x = 3; x <= 12; ++x) raw[size_t(3) * kW + x] = raw[size_t(10) * kW + x] = kLine;
    for (int32_t y = 3; y <= 10; ++y) raw[size_t(y) * kW + 3] = raw[size_t(y) * kW + 12] = kLine;
    if (gap) raw[size_t(6) * kW + 12] = 0xFFFF;
    chunk(0, raw);
  }
  void SetUp() override {
    CanvasSceneFixture::SetUp();
    window->pen_colour = kPaint;
    window->pen_pressure = 255;
    window->fill_tolerance = 10;
  }
  void click(int32_t x, int32_t y) {
    window->fill_segment = {x, y, x, y};
    ASSERT_EQ(picture_fill(window.get()), STATUS_OK);
  }
  AttributeRecord* layer_chunk(int32_t layer) {
    for (AttributeRecord* r = attribute_record(head->next); r; r = attribute_record(r->next))
      if (r->tag == 'F' && (r->subtag >> 3 & 7) == layer) return r;
    return nullptr;
  }
  bool inside(int32_t x, int32_t y) const { return x > 3 && x < 12 && y > 3 && y < 10; }
};

TEST_F(AreaFillTest, AClickFillsTheInsideOfABoxOnALowerSublayer) {
  outline(false);
  list(3);
  click(7, 6);
  AttributeRecord* f = layer_chunk(3);
  ASSERT_NE(f, nullptr);
  const std::vector<uint32_t> got = chunk_pixels(f);
  for (int32_t y = 0; y < kH; ++y)
    for (int32_t x = 0; x < kW; ++x) ASSERT_EQ(got[size_t(y) * kW + x], inside(x, y) ? kPaint : 0xFFFFu) << x << "," << y;
  EXPECT_EQ(kinds(), std::vector<uint32_t>{256});
  EXPECT_TRUE(window->flags & kPictureFlagProvisionalEdit);
  EXPECT_TRUE(window->flags & kPictureFlagFillMaskValid);
  EXPECT_EQ(window->pending_rect.x1, 4);
  EXPECT_EQ(window->pending_rect.y2, 10);
  // A second click inside with a new colour reuses the mask and replaces the first fill.
  window->pen_colour = 0xFF0000FF;
  click(5, 8);
  EXPECT_EQ(kinds(), std::vector<uint32_t>{256});
  const std::vector<uint32_t> again = chunk_pixels(layer_chunk(3));
  EXPECT_EQ(again[size_t(6) * kW + 7], 0xFF0000FFu);
  EXPECT_EQ(again[size_t(1) * kW + 1], 0xFFFFu);
}

TEST_F(AreaFillTest, ClickingIntoTheFillColourDoesNothing) {
  std::vector<uint32_t> raw(size_t(kW) * kH, kPaint);
  chunk(3, raw);
  list(3);
  click(7, 6);
  EXPECT_TRUE(kinds().empty());
  EXPECT_FALSE(window->flags & kPictureFlagPendingEdit);
  EXPECT_EQ(chunk_pixels(layer_chunk(3)), raw);
}

TEST_F(AreaFillTest, AThinDragIsAClickAtItsMiddleAndASelectionLimitsTheFill) {
  outline(false);
  list(3);
  std::vector<uint8_t> sel(static_cast<size_t>(canvas_bytes()), 0);
  for (int32_t y = 0; y < kH; ++y)
    for (int32_t x = 0; x < 8; ++x) sel[size_t(y) * kW + x] = 255;
  window->selection_mask = mask_of(sel);
  window->selection_capacity = canvas_bytes();
  window->selection_rect = {0, 0, 8, kH};
  window->flags |= kPictureFlagSelectionActive;
  window->fill_segment = {5, 2, 7, 12};  // two pixels wide: a click at (6, 7)
  ASSERT_EQ(picture_fill(window.get()), STATUS_OK);
  const std::vector<uint32_t> got = chunk_pixels(layer_chunk(3));
  for (int32_t y = 0; y < kH; ++y)
    for (int32_t x = 0; x < kW; ++x)
      ASSERT_EQ(got[size_t(y) * kW + x], inside(x, y) && x < 8 ? kPaint : 0xFFFFu) << x << "," << y;
}

TEST_F(AreaFillTest, AGapLetsTheFillOutUnlessPatchingClosesItAndWeakPatchingOnlyGrowsTheBoundary) {
  outline(true);
  list(3);
  click(7, 6);
  const std::vector<uint32_t> leaked = chunk_pixels(layer_chunk(3));
  EXPECT_EQ(leaked[size_t(1) * kW + 20], kPaint);  // outside the box
  // Patching 2 closes no gap (level 254) but grows the boundary by at least one pass: the fill
  // stays one pixel away from the lines inside the box.
  window->flags &= ~(kPictureFlagProvisionalEdit | kPictureFlagFillMaskValid);
  window->fill_patching = 2;
  window->fill_underflow = 0;
  click(7, 6);
  const std::vector<uint32_t> grown = chunk_pixels(layer_chunk(3));
  EXPECT_EQ(grown[size_t(6) * kW + 7], kPaint);
  EXPECT_EQ(grown[size_t(6) * kW + 4], leaked[size_t(6) * kW + 4]);
}

TEST_F(AreaFillTest, ALeakClosureLineInTheMaskKeepsTheFillInsideTheGap) {
  outline(true);
  list(3);
  // The closure line across the gap at (12, 6), as the fill tool marks an open closure's track:
  // closure pixels (6) in the coverage mask, with the closure bit set.
  const int64_t n = canvas_bytes();
  ASSERT_NE(byte_mask_hold(&window->coverage_mask, &window->coverage_capacity, n), nullptr);
  std::fill(window->coverage_mask, window->coverage_mask + n, uint8_t(0x40));  // left over from a stroke
  for (int32_t y = 5; y <= 7; ++y) window->coverage_mask[y * kW + 12] = 6;
  window->flags |= kPictureFlagFillOwnColours;
  click(7, 6);
  const std::vector<uint32_t> got = chunk_pixels(layer_chunk(3));
  for (int32_t y = 0; y < kH; ++y)
    for (int32_t x = 0; x < kW; ++x) ASSERT_EQ(got[size_t(y) * kW + x], inside(x, y) ? kPaint : 0xFFFFu) << x << "," << y;
}

TEST_F(AreaFillTest, TheHealerFillsFromTheSurroundings) {
  std::vector<uint32_t> raw(size_t(kW) * kH, 0xFF204060);
  for (int32_t y = 5; y < 8; ++y)
    for (int32_t x = 5; x < 8; ++x) raw[size_t(y) * kW + x] = 0xFFE0E0E0;
  chunk(3, raw);
  list(3);
  window->fill_healer = 1;
  window->healer_method = 1;  // the dominant colour around the spot
  click(6, 6);
  const std::vector<uint32_t> got = chunk_pixels(layer_chunk(3));
  EXPECT_EQ(got[size_t(6) * kW + 6], 0xFF204060u);
  EXPECT_EQ(got[size_t(0) * kW + 0], 0xFF204060u);
}

TEST_F(AreaFillTest, ADamagedLowerSublayerIsDecodedWithChecksAndTheFillStillRuns) {
  outline(false);
  AttributeRecord* lines = layer_chunk(0);
  ASSERT_NE(lines, nullptr);
  lines->size = 8;  // the rows run past the data
  list(3);
  click(7, 6);
  EXPECT_TRUE(lines->flags & kPictureDamaged);
  ASSERT_NE(layer_chunk(3), nullptr);
  EXPECT_EQ(kinds(), std::vector<uint32_t>{256});
}

}  // namespace
