// "Original pictures": the option exists only with the picture cache configured; on, the
// frame shows the levels' full pictures, off their cached proxies, and a layer's own mark from
// the layer menu reverses that for the one layer. Switching the option forgets the marks and,
// off, gives back the full pictures the layers held.
#include <gtest/gtest.h>

#include "tests/player/player_fixture.h"

#include <X11/Xlib.h>

#include <functional>
#include <vector>

#include "camera/column_layer.h"
#include "player/player_layer_menu.h"
#include "player/player_settings_window.h"
#include "scene/exposure_column.h"
#include "scene/picture_swap.h"
#include "tests/scene/temp_folder.h"

namespace {

using namespace player_test;

constexpr int32_t kBusyWidth = 64, kBusyHeight = 48;

// One level over the whole range: a picture whose every pixel differs from its neighbours, so
// that its proxy (a reduction) shows differently from it.
class OriginalPicturesTest : public PlayerWindowTest {
 protected:
  void scene_build() override {
    busy_ = scene_.picture("busy", kBusyWidth, kBusyHeight, 37449);
    scene_.store_picture_data(busy_, busy_picture(kBusyWidth, kBusyHeight), kBusyWidth,
                              kBusyHeight);
    scene_.expose(0, {{kFrames, busy_}});
  }
  // The picture goes to the swap file and its chain becomes a proxy.
  void unload() {
    test_temp_folder();
    graphics_options().sizes_in_effect[0] = 1000;
    graphics_options().sizes_in_effect[1] = 100;
    picture_unload(scene_.scene, busy_);
    ASSERT_NE(object_slot_find(scene_.scene, busy_)->swap[kSwapFileNumber], 0u);
  }
  // The screen's pixels along the middle row of the picture.
  std::vector<uint32_t> view_row() {
    XSync(g_display.main.display, False);
    XImage* image = XGetImage(observer_, player_xid(), player_.view_x,
                              player_.view_y + player_.view_height / 2,
                              unsigned(player_.view_width), 1, AllPlanes, ZPixmap);
    std::vector<uint32_t> row;
    if (!image) return row;
    for (int32_t x = 0; x < player_.view_width; ++x) row.push_back(uint32_t(XGetPixel(image, x, 0)));
    XDestroyImage(image);
    return row;
  }
  // The steps that wait for the player to settle and then note the row it shows.
  void settled_row(std::vector<Step>* steps, std::vector<uint32_t>* row) {
    steps->push_back({[this] { return !player_.contents_changed; }, 10});
    steps->push_back({[this, row] {
                        *row = view_row();
                        return true;
                      }, 10});
  }
  ColumnLayer* layer() { return player_.rows[1].layer; }

  ObjectId busy_ = 0;
};

// Without the picture cache the option is not offered: it is off for the session and the frame
// does not ask for full pictures, while the stored choice is kept; with the cache it is offered
// and taken.
TEST_F(OriginalPicturesTest, TheOptionExistsOnlyWithThePictureCache) {
  for (const bool cache : {false, true}) {
    SCOPED_TRACE(cache);
    graphics_options().cache_flags = cache ? kCacheOn : 0;
    fx_settings()->player_options = kPlayerOptionsDefault | kPlayerOriginalBit;
    ASSERT_EQ(open_player(&player_, scene_.list(), nullptr, 0, 0, 0), STATUS_OK);
    EXPECT_EQ(player_.original_present, cache);
    EXPECT_EQ(player_.options.original, cache);
    EXPECT_EQ((player_.context.flags & kContextSwapProxies) != 0, cache);
    ASSERT_EQ(player_settings_open(&player_), STATUS_OK);
    bool box = false;
    for (GadgetRecord* g = player_.settings.window.gadgets; g; g = g->next)
      box = box || g == &player_.settings.boxes[kBoxOriginal].gadget;
    EXPECT_EQ(box, cache) << "the \"Original pictures\" box";
    player_close(&player_);
    // A session without the cache keeps the user's choice for the next one with it.
    EXPECT_TRUE(fx_settings()->player_options & kPlayerOriginalBit);
  }
}

// The option on shows the full picture; the layer menu's "Cached resolution" shows the proxy for
// the layer and "Original resolution" the full picture again. The box switched off shows the
// proxy and gives back the full picture the layer held, composing the frame again only when one
// was given back; switching it forgets the layer's mark.
TEST_F(OriginalPicturesTest, TheOptionAndTheLayerMarkChooseFullPictureOrProxy) {
  ASSERT_EQ(keymap_fill_defaults(), STATUS_OK);
  original_pictures_on();
  std::vector<uint32_t> full;
  ASSERT_EQ(open_player(&player_, scene_.list(), nullptr, 3, 0, 0), STATUS_OK);
  std::vector<Step> steps = focus_player();
  settled_row(&steps, &full);
  EXPECT_TRUE(run_steps(steps, 4000));
  player_close(&player_);
  ASSERT_FALSE(full.empty());

  unload();
  ASSERT_EQ(open_player(&player_, scene_.list(), nullptr, 3, 0, 0), STATUS_OK);
  ASSERT_EQ(player_settings_open(&player_), STATUS_OK);
  count_renders();
  enum Act { kOpened, kMenu, kBox };
  struct Case {
    Act act;
    bool full;      // the frame shows the full picture, else the proxy
    uint32_t mark;  // the layer's own mark
    bool composed;  // the frame was composed again
  };
  const Case cases[] = {
      {kOpened, true, 0, true}, {kMenu, false, 1, true}, {kMenu, true, 0, true},
      {kBox, false, 0, true},   {kBox, true, 0, true},   {kMenu, false, 1, true},
      {kBox, false, 0, false},  {kBox, true, 0, true},
  };
  std::function<void(int*, int*)> row_point = [&](int* x, int* y) {
    const ListGadget& l = player_.layer_list;
    *x = (l.view.x1 + l.view.x2) / 2;
    *y = l.view.y1 + int(1 - l.top_row) * l.row_height + l.row_height / 2;
  };
  struct Seen {
    std::vector<uint32_t> row;
    uint32_t held = 99, mark = 99, level_mark = 99;
    int renders = -1;
  };
  std::vector<Seen> seen(std::size(cases));
  steps = focus_player();
  for (size_t i = 0; i < std::size(cases); ++i) {
    steps.push_back({[&] {
                       if (player_.contents_changed || !layer()) return false;
                       g_renders.count = 0;
                       return true;
                     }, 10});
    if (cases[i].act == kMenu) {
      std::vector<Step> more =
          context_menu_choose(player_xid(), row_point, player_.layer_menu.popup, 1);
      steps.insert(steps.end(), more.begin(), more.end());
    } else if (cases[i].act == kBox) {
      steps.push_back({[&] {
                         const PlayerSettingsWindow& s = player_.settings;
                         click_gadget(s.window.platform.x_window, s.boxes[kBoxOriginal].gadget);
                         return true;
                       }, 10});
      steps.push_back({[&, i] { return player_.options.original == cases[i].full; }, 20});
    }
    steps.push_back({[&] { return !player_.contents_changed && layer(); }, 10});
    steps.push_back({[&, i] {
                       seen[i].row = view_row();
                       seen[i].held = layer()->held_picture;
                       seen[i].mark = layer()->keep_picture & 1;
                       seen[i].level_mark = layer()->level->flags & kLevelPlayerOriginal;
                       seen[i].renders = g_renders.count;
                       return true;
                     }, 10});
  }
  EXPECT_TRUE(run_steps(steps, 10000));
  std::vector<uint32_t> proxy;
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(i);
    const Case& c = cases[i];
    const Seen& s = seen[i];
    EXPECT_EQ(s.row == full, c.full);
    EXPECT_EQ(s.held, c.full ? busy_ : 0u) << "the full picture held only while shown";
    EXPECT_EQ(s.mark, c.mark);
    EXPECT_EQ(s.level_mark, c.mark ? kLevelPlayerOriginal : 0u);
    if (c.act != kOpened) EXPECT_EQ(s.renders > 0, c.composed) << s.renders;
    if (c.full) continue;
    if (proxy.empty()) proxy = s.row;
    EXPECT_EQ(s.row, proxy) << "the proxy";
  }
}

}  // namespace
