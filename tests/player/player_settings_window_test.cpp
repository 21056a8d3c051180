// The "Playback settings" window: the sublayer boxes stand in one, two, four or eight columns
// by the window's width, the rows below spread over a tall window, and releasing it keeps its
// placement against the player's right edge only when it really closes.
#include <gtest/gtest.h>

#include "tests/player/player_services_fixture.h"

#include <X11/Xlib.h>

#include <algorithm>
#include <string>
#include <vector>

#include "display/display_state.h"
#include "display/top_window.h"
#include "gui/gadget.h"
#include "player/player_settings_window.h"

namespace {

class PlayerSettingsWindowTest : public PlayerFixture {
 protected:
  PlayerSettingsWindow& open_settings() {
    EXPECT_EQ(open_player(&player_, scene_.list(), nullptr, 0, 0, 0), STATUS_OK);
    EXPECT_EQ(player_settings_open(&player_), STATUS_OK);
    return player_.settings;
  }
  // Lays the window out for a size of its record.
  static void lay_out(PlayerSettingsWindow& s, int32_t width, int32_t height) {
    s.window.width = width;
    s.window.height = height;
    player_panel_layout(&s);
  }
  static const Rect& rect(const GadgetRecord& g) { return g.box.rect; }
};

TEST_F(PlayerSettingsWindowTest, TheSublayersStandInColumnsByTheWindowsWidth) {
  PlayerSettingsWindow& s = open_settings();
  lay_out(s, 400, 900);
  const int32_t m = 400 - rect(s.close.gadget).x2;  // the close button keeps the margin
  ASSERT_GT(m, 0);
  // The base width a: the widest of the choice labels and the sublayer names; A the widest
  // sublayer box.
  int32_t A = 0;
  for (int i = 0; i < 8; ++i) A = std::max(A, s.boxes[kBoxSublayer1 + i].gadget.box.min_width);
  int32_t a = A;
  for (int i : {kLabelView, kLabelQuality, kLabelStereo}) a = std::max(a, s.labels[i].gadget.box.min_width);
  ASSERT_GT(A, 0);
  const int32_t unit = a + m;
  struct Case {
    int32_t width;
    int columns;
  };
  const Case cases[] = {
      {2 * unit + m, 1},     {2 * unit + m + 1, 2}, {4 * unit + m - 1, 2}, {4 * unit + m, 4},
      {8 * unit + m - 1, 4}, {8 * unit + m, 8},     {9 * unit + m, 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("width " + std::to_string(c.width));
    lay_out(s, c.width, 900);
    int columns = 1;
    const int32_t top = rect(s.boxes[kBoxSublayer1].gadget).y1;
    while (columns < 8 && rect(s.boxes[kBoxSublayer1 + columns].gadget).y1 == top) ++columns;
    EXPECT_EQ(columns, c.columns);
    const int32_t column = std::min(m + A, (c.width - m) / c.columns);
    int32_t sublayers_bottom = 0;
    for (int i = 0; i < 8; ++i) {
      const Rect& r = rect(s.boxes[kBoxSublayer1 + i].gadget);
      EXPECT_EQ(r.x2 - r.x1, column - m) << "box " << i << ": one column less the margin";
      EXPECT_GE(r.x1, 0);
      EXPECT_LE(r.x2, c.width);
      EXPECT_GT(r.y1, rect(s.labels[kLabelSublayers].gadget).y1) << "under their heading";
      sublayers_bottom = std::max(sublayers_bottom, r.y2);
    }
    // Every other gadget stands below the sublayers, inside the width and above Close, which
    // keeps the bottom right corner.
    const Rect& close = rect(s.close.gadget);
    EXPECT_EQ(close.x2, c.width - m);
    EXPECT_EQ(close.y2, 900 - m);
    for (GadgetRecord* g = s.window.gadgets; g; g = g->next) {
      if (g == &s.close.gadget || g == &s.labels[kLabelSublayers].gadget) continue;
      bool sublayer = false;
      for (int i = 0; i < 8; ++i) sublayer = sublayer || g == &s.boxes[kBoxSublayer1 + i].gadget;
      if (sublayer) continue;
      EXPECT_GT(g->box.rect.y1, sublayers_bottom);
      EXPECT_LE(g->box.rect.y2, close.y1);
      EXPECT_GE(g->box.rect.x1, 0);
      EXPECT_LE(g->box.rect.x2, c.width);
    }
  }
}

TEST_F(PlayerSettingsWindowTest, TheRowsSpreadOverATallWindow) {
  PlayerSettingsWindow& s = open_settings();
  struct Seen {
    int32_t real_time_top, spread, effects_heading, effects_box;
  };
  std::vector<Seen> seen;
  for (int32_t height : {480, 900}) {  // 480: room for every row
    SCOPED_TRACE("height " + std::to_string(height));
    lay_out(s, 420, height);
    const Rect& close = rect(s.close.gadget);
    for (GadgetRecord* g = s.window.gadgets; g; g = g->next) {
      if (g == &s.close.gadget) continue;
      EXPECT_LE(g->box.rect.y2, close.y1) << "nothing reaches Close";
    }
    seen.push_back({rect(s.boxes[kBoxRealTime].gadget).y1,
                    rect(s.boxes[kBoxWaveform].gadget).y1 - rect(s.labels[kLabelView].gadget).y1,
                    rect(s.labels[kLabelEffects].gadget).y2, rect(s.boxes[kBoxEffects].gadget).y1});
    EXPECT_LE(seen.back().effects_heading, seen.back().effects_box) << "the heading above its boxes";
    if (!player_.original_present) {
      EXPECT_EQ(s.boxes[kBoxOriginal].gadget.window, nullptr) << "absent: not built";
    }
  }
  EXPECT_GT(seen[1].real_time_top, seen[0].real_time_top) << "the rows move down";
  EXPECT_GT(seen[1].spread, seen[0].spread) << "and apart as the window grows";
}

TEST_F(PlayerSettingsWindowTest, APlacementIsKeptOnlyWhenTheWindowReallyCloses) {
  FxSettings& kept = *fx_settings();
  kept.player_panel_width = 300;
  kept.player_panel_height = 400;
  kept.player_panel_x = 25;
  kept.player_panel_y = 10;
  PlayerSettingsWindow& s = open_settings();
  ASSERT_TRUE(s.open);
  EXPECT_EQ(s.window.width, 300);
  EXPECT_EQ(s.window.x, player_.window.x + player_.window.width + 25) << "beside the player";
  kept.player_panel_width = -1;
  kept.player_panel_x = kept.player_panel_y = 0;
  // Released for a rebuild: the gadgets go, the window stays and nothing is remembered.
  player_window_release(&player_, true);
  EXPECT_EQ(s.window.gadgets, nullptr);
  EXPECT_FALSE(s.built);
  EXPECT_TRUE(s.open);
  EXPECT_TRUE(s.window.flags & WINDOW_OPEN);
  EXPECT_EQ(kept.player_panel_width, -1);
  // Moved by the user on the screen, then closed: the place read from the server is kept
  // against the player's right edge.
  Display* d = g_display.main.display;
  XMoveWindow(d, s.window.platform.x_window, 700, 90);
  XSync(d, False);
  x11_window_position_get(&player_.window);
  const int32_t right = player_.window.x + player_.window.width, top = player_.window.y;
  player_window_release(&player_, false);
  EXPECT_FALSE(s.open);
  EXPECT_FALSE(s.window.flags & WINDOW_OPEN);
  EXPECT_EQ(kept.player_panel_width, 300);
  EXPECT_EQ(kept.player_panel_height, 400);
  EXPECT_EQ(kept.player_panel_x, 700 - right);
  EXPECT_EQ(kept.player_panel_y, 90 - top);
  // A second release finds it closed and changes nothing.
  kept.player_panel_width = -1;
  player_window_release(&player_, false);
  EXPECT_EQ(kept.player_panel_width, -1);
}

}  // namespace
