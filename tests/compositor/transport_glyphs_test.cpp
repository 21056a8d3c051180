// The transport glyphs: each symbol code draws its glyph centred in the button's box, in
// units of a sixteenth of the inner width and a twelfth of the inner height; other codes draw
// nothing.
#include <gtest/gtest.h>

#include "tests/compositor/fx_fixture.h"

#include <string>
#include <utility>
#include <vector>

#include "compositor/transport_glyphs.h"
#include "display/draw_target.h"
#include "gui/button.h"
#include "gui/theme.h"

namespace {

using TransportGlyphsTest = FxFixture;

TEST_F(TransportGlyphsTest, GlyphsAreDrawnCentredByTheirCode) {
  TestWindow* w = open_window("G", 10, 10, 400, 120);
  struct Case {
    uint32_t code;
    std::vector<std::pair<int, int>> ink;   // in glyph units (g, l) from the glyph's corner
    std::vector<std::pair<int, int>> bare;
  };
  // Each glyph is 8 units square: units of 4 x 5 pixels in a 64 x 60 box without a frame.
  const std::vector<Case> cases = {
      {101, {{1, 4}, {7, 4}}, {{4, 1}, {4, 6}}},
      {102, {{1, 4}, {3, 3}}, {{7, 1}, {7, 7}}},
      {103, {{2, 2}, {6, 6}}, {{0, 0}, {7, 7}}},
      {104, {{1, 1}, {1, 7}, {4, 4}}, {{2, 1}, {7, 1}}},
      {105, {{4, 1}, {4, 7}, {1, 4}, {7, 4}}, {{1, 1}, {7, 7}}},
      {199, {}, {{4, 4}}}};
  for (uint32_t code = 0; code < THEME_CODE_COUNT; ++code) theme_frame_set(code, 0);
  std::vector<std::vector<uint32_t>> seen;
  std::vector<Step> steps = activate(w);
  steps.push_back({[&] {
                     DrawStackEntry entry;
                     draw_push(&entry, &w->window.target);
                     for (size_t i = 0; i < cases.size(); ++i) {
                       FaceDrawer d{};
                       d.face = {int32_t(i) * 64, 0, int32_t(i) * 64 + 64, 60};
                       d.face_code = 0x80;
                       d.text_code = 0x82;
                       d.value = cases[i].code;
                       player_glyph_draw(&d);
                     }
                     draw_pop();
                     for (size_t i = 0; i < cases.size(); ++i) {
                       std::vector<uint32_t> row;
                       const int x0 = int(i) * 64 + (64 - 32) / 2, y0 = (60 - 40) / 2;
                       for (auto [u, v] : cases[i].ink) row.push_back(pixel(w, x0 + 4 * u + 2, y0 + 5 * v + 2));
                       for (auto [u, v] : cases[i].bare) row.push_back(pixel(w, x0 + 4 * u + 2, y0 + 5 * v + 2));
                       seen.push_back(row);
                     }
                     screenshot(w, "player_glyphs");
                     return true;
                   }});
  ASSERT_TRUE(run_steps(steps));
  ASSERT_EQ(seen.size(), cases.size());
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE("glyph " + std::to_string(cases[i].code));
    const size_t n = cases[i].ink.size();
    for (size_t k = 0; k < n; ++k) EXPECT_EQ(seen[i][k], 0x000000u) << "ink at point " << k;
    for (size_t k = n; k < seen[i].size(); ++k) EXPECT_NE(seen[i][k], 0x000000u) << "bare at point " << k;
  }
}

}  // namespace
