// Layer rows with thumbnails in a real list on a private X server, drawn through the engine's own
// loop: each level row shows the picture at its current cell (left half opaque red, right half
// transparent) coloured by its level's kind, read back from the window; a group row shows its
// entry's marks; level rows take their state marks from their layers. A screenshot is kept.
#include <gtest/gtest.h>

#include "tests/compositor/fx_fixture.h"

#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "compositor/display_views.h"
#include "compositor/layers_build.h"
#include "gui/list_view.h"
#include "gui/window_paint.h"
#include "player/layer_row_draw.h"
#include "player/layer_rows.h"
#include "tests/compositor/compositor_fixture.h"

namespace {

constexpr uint32_t kOpaqueRed = 0xFFFF0000;
constexpr uint32_t kMarkRgb = 0xC000C0;

// Colours of the elements the rows are coloured with.
constexpr uint32_t kGroupRgb = 0x123456, kLoadedGroupRgb = 0x654321, kMaskKindRgb = 0xABCDEF,
                   kHighlightRgb = 0x2468AC;

// The state mark's colour and the row elements' background colours, set before the display
// starts.
void row_colours() {
  for (uint32_t element : {0x100u, theme_code_on(0x100) & ~0x1Fu})
    for (uint32_t v = 3; v < 32; v += 8) theme_colour_set(element | v, "#C000C0", 0);
  const struct {
    uint32_t element;
    const char* rgb;
  } backgrounds[] = {{0x600, "#123456"}, {0x640, "#654321"}, {0x6A0, "#ABCDEF"}, {0x4A0, "#2468AC"}};
  for (const auto& b : backgrounds)
    for (uint32_t v = 0; v < 32; v += 8) theme_colour_set(b.element | v, b.rgb, 0);
}

struct Scene : CompositorTest {
  void TestBody() override {}
};

class LayerRowDrawTest : public FxFixture {
 protected:
  void SetUp() override {
    widget_test::extra_colours() = row_colours;
    FxFixture::SetUp();
    scene_.SetUp();
    constexpr int32_t W = 32, H = 24;
    std::vector<uint32_t> half(W * H, kTransparentWord);
    for (int i = 0; i < W * H; ++i)
      if (i % W < W / 2) half[i] = kOpaqueRed;
    picture_ = scene_.picture("half", W, H, 37449);
    scene_.store_picture_data(picture_, half, W, H);
  }
  void TearDown() override {
    if (attached_) layer_list_rows_attach(&attachment_, &list_, nullptr, 0, 0);
    list_release(&list_);
    for (auto& e : scene_.entries) compositor_entry_release(e.get());
    display_views_close();
    scene_.TearDown();
    FxFixture::TearDown();
    widget_test::extra_colours() = nullptr;
  }

  // The level of each row: its kind and tint; levels past the rows are hidden.
  struct LevelRow {
    int32_t kind;
    uint32_t tint;
  };

  // One entry (background colour given) whose levels show the picture; rows: the entry's group
  // row, then its levels.
  void build(const std::vector<LevelRow>& levels, uint32_t background) {
    for (int i = 0; i < 8; ++i) {
      ColumnEntry* level = scene_.level(i);
      if (i >= int(levels.size())) {
        level->groups[0] &= ~1u;
        continue;
      }
      level->settings[6] = uint8_t(levels[i].kind);
      level->settings[2] = uint8_t(levels[i].tint >> 16);
      level->settings[3] = uint8_t(levels[i].tint >> 8);
      level->settings[4] = uint8_t(levels[i].tint);
      level->settings[5] = 0xFF;  // every sublayer
    }
    CompositorEntry* e = scene_.entry(0);
    e->background = background;
    ASSERT_EQ(compositor_layers_build(nullptr, scene_.list(), kLayersBuildCopyOff | kLayersBuildCopyHalf),
              STATUS_OK);
    rows_.push_back({"Entry", nullptr, 0, 1, 0, e});
    for (ColumnLayer* layer = e->layers; layer; layer = layer->next) {
      layer->item = object_slot_find(scene_.scene, picture_);
      rows_.push_back({nullptr, layer, 0, 0, 0});
    }
  }

  ListGadget& open_list(TestWindow* w, uint32_t settings) {
    for (const LayerRowItem& row : rows_) texts_.push_back(row.text ? row.text : "");
    texts_.push_back(nullptr);
    value_.source = texts_.data();
    list_init(&list_, &value_, &w->window);
    list_.gadget.box.rect = {10, 10, 310, 690};
    list_.gadget.flags |= GADGET_ACTIVE;
    gadgets_attach(&list_.gadget, &w->window);
    layer_list_rows_attach(&attachment_, &list_, rows_.data(), uint32_t(rows_.size()), settings);
    attached_ = true;
    list_update(&list_);
    return list_;
  }

  // The window's pixels in a rectangle, row after row.
  std::vector<uint32_t> grab(TestWindow* w, const Rect& r) {
    XSync(g_display.main.display, False);
    std::vector<uint32_t> out;
    XImage* image = XGetImage(observer_, xid(w), r.x1, r.y1, unsigned(r.x2 - r.x1), unsigned(r.y2 - r.y1),
                              AllPlanes, ZPixmap);
    if (!image) return out;
    for (int32_t y = 0; y < r.y2 - r.y1; ++y)
      for (int32_t x = 0; x < r.x2 - r.x1; ++x) out.push_back(uint32_t(XGetPixel(image, x, y) & 0xFFFFFF));
    XDestroyImage(image);
    return out;
  }

  // The rectangle of the row in the window.
  Rect row_rect(uint32_t row) const {
    const int32_t top = list_.view.y1 + int32_t(row) * list_.row_height;
    return {list_.view.x1, top, list_.view.x2, top + list_.row_height};
  }

  // The bounding box (row-relative) of the pixels of one colour in a row.
  Rect box_of(TestWindow* w, uint32_t row, uint32_t rgb) {
    const Rect r = row_rect(row);
    const std::vector<uint32_t> px = grab(w, r);
    Rect box{1 << 20, 1 << 20, -1, -1};
    const int32_t width = r.x2 - r.x1;
    for (size_t i = 0; i < px.size(); ++i) {
      if (px[i] != rgb) continue;
      const int32_t x = int32_t(i % size_t(width)), y = int32_t(i / size_t(width));
      box = {std::min(box.x1, x), std::min(box.y1, y), std::max(box.x2, x + 1), std::max(box.y2, y + 1)};
    }
    return box;
  }

  uint32_t at(TestWindow* w, uint32_t row, int32_t x, int32_t y) {
    const Rect r = row_rect(row);
    return pixel(w, r.x1 + x, r.y1 + y);
  }

  Scene scene_;
  ObjectId picture_ = 0;
  std::vector<LayerRowItem> rows_;
  std::vector<const char*> texts_;
  ListGadget list_{};
  GadgetValue value_{41, 0, VALUE_ARRAY_RAW, nullptr};
  LayerRowAttachment attachment_{};
  bool attached_ = false;
};

TEST_F(LayerRowDrawTest, ThumbnailsAreColouredByTheLevelsKind) {
  struct Expect {
    LevelRow level;
    uint32_t left, right;  // the picture's red half and its transparent half as shown
  };
  const Expect expects[] = {
      {{8, 0xFFFFFF}, 0xFF0000, 0xFFFFFF},  // colours kept, flattened onto white
      {{7, 0xFFFFFF}, 0xFF0000, 0x000000},  // ... onto black
      {{2, 0xFFFFFF}, 0xFFFFFF, 0x000000},  // white shapes on black
      {{3, 0xFFFFFF}, 0x000000, 0xFFFFFF},  // black shapes on white
      {{0, 0xFFFF00}, 0xFF00FF, 0x00FF00},  // lifted by the tint's complement, onto the entry's green
      {{25, 0xFFFFFF}, 0x000000, 0xFFFFFF},  // beyond the table: black shapes on white
  };
  std::vector<LevelRow> levels;
  for (const Expect& e : expects) levels.push_back(e.level);
  build(levels, 0xFF00FF00);
  TestWindow* w = open_window("Layers", 20, 20, 330, 720);
  ListGadget& l = open_list(w, layer_list_settings(1, 0, 'P'));
  ASSERT_GT(l.row_height, 40);
  Rect red{};
  std::vector<uint32_t> lefts, rights;
  std::vector<Step> steps = activate(w);
  steps.push_back({[&] {
                     red = box_of(w, 1, 0xFF0000);
                     if (red.x2 < 0) return true;
                     const int32_t half = red.x2 - red.x1, cy = (red.y1 + red.y2) / 2;
                     for (uint32_t row = 1; row <= std::size(expects); ++row) {
                       lefts.push_back(at(w, row, red.x1 + half / 2, cy));
                       rights.push_back(at(w, row, red.x2 + half / 2, cy));
                     }
                     screenshot(w, "layer_rows_thumbnails");
                     return true;
                   }, 5});
  ASSERT_TRUE(run_steps(steps));
  ASSERT_GE(red.x2, 0) << "the first level row shows the picture's red half";
  // The thumbnail keeps the picture's 4:3 shape: its red half is two thirds as wide as high.
  EXPECT_NEAR(double(red.x2 - red.x1) / (red.y2 - red.y1), 2.0 / 3.0, 0.1);
  EXPECT_GT(red.x1, l.hmargin) << "after the state mark";
  ASSERT_EQ(lefts.size(), std::size(expects));
  for (size_t i = 0; i < lefts.size(); ++i) {
    SCOPED_TRACE("kind " + std::to_string(expects[i].level.kind));
    EXPECT_EQ(lefts[i], expects[i].left);
    EXPECT_EQ(rights[i], expects[i].right);
  }
}

TEST_F(LayerRowDrawTest, TheCheckerboardAndTheSymbolRows) {
  // Kind 0 over an entry whose background is the transparent word: the checkerboard; kind 9
  // (a camera kind) shows the list's symbol and no picture.
  build({{0, 0xFFFFFF}, {9, 0xFFFFFF}}, kTransparentWord);
  TestWindow* w = open_window("Layers", 20, 20, 330, 400);
  open_list(w, layer_list_settings(1, 0, 'P'));
  Rect red{}, no_red{};
  std::vector<uint32_t> right_half;
  std::vector<Step> steps = activate(w);
  steps.push_back({[&] {
                     red = box_of(w, 1, 0xFF0000);
                     no_red = box_of(w, 2, 0xFF0000);
                     if (red.x2 < 0) return true;
                     const int32_t half = red.x2 - red.x1;
                     for (int32_t y = red.y1; y < red.y2; ++y)
                       for (int32_t x = red.x2 + 1; x < red.x2 + half - 1; ++x)
                         right_half.push_back(at(w, 1, x, y));
                     return true;
                   }, 5});
  ASSERT_TRUE(run_steps(steps));
  ASSERT_GE(red.x2, 0);
  EXPECT_LT(no_red.x2, 0) << "no picture in the symbol row";
  int dark = 0, light = 0, other = 0;
  for (uint32_t p : right_half) (p == 0x404040 ? dark : p == 0xC0C0C0 ? light : other) += 1;
  EXPECT_GT(dark, 0);
  EXPECT_GT(light, 0);
  EXPECT_EQ(other, 0) << "the transparent half shows only the checkerboard";
}

TEST_F(LayerRowDrawTest, LevelRowsTakeTheirMarksFromTheLayer) {
  // Level 1 is switched off in the lists, level 2 half on; the mark's own colour is set apart.
  scene_.level(1)->flags |= kLevelRowOff;
  scene_.level(2)->flags |= kLevelRowHalf;
  build({{0, 0xFFFFFF}, {0, 0xFFFFFF}, {0, 0xFFFFFF}}, 0);
  ASSERT_EQ(rows_.size(), 4u);
  TestWindow* w = open_window("Layers", 20, 20, 330, 400);
  ListGadget& l = open_list(w, layer_list_settings(0, 0, 0));
  // Mark pixels in the square before the label, and those above the row's middle.
  std::vector<int> marks, upper;
  std::vector<Step> steps = activate(w);
  steps.push_back({[&] {
                     for (uint32_t row = 1; row < 4; ++row) {
                       Rect r = row_rect(row);
                       r.x2 = r.x1 + l.row_height;
                       const std::vector<uint32_t> px = grab(w, r);
                       int n = 0, above = 0;
                       for (size_t i = 0; i < px.size(); ++i) {
                         if (px[i] != kMarkRgb) continue;
                         ++n;
                         above += int32_t(i / size_t(r.x2 - r.x1)) < l.row_height / 2 - 2;
                       }
                       marks.push_back(n);
                       upper.push_back(above);
                     }
                     return true;
                   }, 5});
  ASSERT_TRUE(run_steps(steps));
  ASSERT_EQ(marks.size(), 3u);
  EXPECT_GT(marks[0], 0) << "an on level shows its mark";
  EXPECT_EQ(marks[1], 0) << "a level switched off shows none";
  EXPECT_GT(marks[2], 0) << "a half-on level shows its half mark";
  EXPECT_EQ(upper[2], 0) << "in the lower half only";
  EXPECT_NE(marks[2], marks[0]) << "not the on mark";
}

TEST_F(LayerRowDrawTest, RowColoursFollowTheRowAndTheList) {
  build({{3, 0xFFFFFF}, {3, 0xFFFFFF}, {3, 0xFFFFFF}}, 0);
  CompositorEntry* plain = scene_.entry(20);
  CompositorEntry* loaded = scene_.entry(40);
  loaded->flags |= kEntryPalettesLoaded;
  // Row 0 holds the list's current row; then a group header, a group row of an entry with its
  // palettes loaded, a level row, a highlighted one and one that keeps the list's colours.
  LayerRowItem* levels = &rows_[1];
  levels[1].flags = kLayerRowHighlight;
  levels[2].flags = kLayerRowOwnColours;
  rows_ = {{"Top", nullptr, 0, 1, 0},
           {"Header", nullptr, kLayerRowGroupHeader, 1, 0, plain},
           {"Loaded", nullptr, 0, 1, 0, loaded},
           levels[0], levels[1], levels[2]};
  TestWindow* w = open_window("Layers", 20, 20, 330, 400);
  ListGadget& l = open_list(w, layer_list_settings(0, kLayerListColoured, 'P'));
  struct Pass {
    uint32_t complexity, list_flags;
    uint32_t expected[5];  // rows 1 to 5
  };
  constexpr uint32_t kListRgb = 0xC0C0C0, kTextRgb = 0x000000, kHilightRgb = 0x008000;
  const Pass passes[] = {
      {3, kLayerListColoured, {kHilightRgb, kLoadedGroupRgb, kMaskKindRgb, kHighlightRgb, kListRgb}},
      {1, kLayerListColoured, {kGroupRgb, kLoadedGroupRgb, kMaskKindRgb, kHighlightRgb, kListRgb}},
      {1, 0, {kTextRgb, kListRgb, kListRgb, kListRgb, kListRgb}},
  };
  std::vector<std::vector<uint32_t>> seen;
  std::vector<Step> steps = activate(w);
  steps.push_back({[&] {
                     move_to(w, 325, 395);  // away from the rows: no hover row
                     return true;
                   }, 5});
  for (const Pass& pass : passes) {
    steps.push_back({[&, pass] {
                       for (uint32_t code = 0; code < THEME_CODE_COUNT; ++code) theme_complexity_set(code, pass.complexity);
                       layer_list_rows_attach(&attachment_, &l, rows_.data(), uint32_t(rows_.size()),
                                              layer_list_settings(0, pass.list_flags, 'P'));
                       window_redraw_rect(&w->window, nullptr);
                       return true;
                     }, 10});
    steps.push_back({[&] {
                       std::vector<uint32_t> row;
                       const int32_t x = (l.view.x1 + l.view.x2) / 2;
                       for (uint32_t r = 1; r <= 5; ++r) row.push_back(pixel(w, x, row_rect(r).y1 + 1));
                       seen.push_back(row);
                       return true;
                     }});
  }
  ASSERT_TRUE(run_steps(steps));
  ASSERT_EQ(seen.size(), std::size(passes));
  for (size_t p = 0; p < seen.size(); ++p) {
    SCOPED_TRACE("pass " + std::to_string(p));
    for (size_t r = 0; r < 5; ++r) EXPECT_EQ(seen[p][r], passes[p].expected[r]) << "row " << r + 1;
  }
}

}  // namespace
