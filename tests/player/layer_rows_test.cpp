// Layer rows of the player in a real list on a private X server, drawn through the engine's own
// loop: each row shows its state mark (a cross, a filled mark or a tick by the theme's
// complexity, the lower half for a half-on row, nothing for an off row) and the band of its row
// kind, the current row the selection band; the row height follows the row kind and comes back
// when the rows are detached. A screenshot is kept for review.
#include <gtest/gtest.h>

#include "tests/gui/widget_test_support.h"

#include <memory>
#include <string>
#include <vector>

#include "display/theme_colours.h"
#include "gui/gadget_measure.h"
#include "gui/list_view.h"
#include "gui/theme.h"
#include "gui/window_paint.h"
#include "player/layer_rows.h"

namespace {

// Checks the layer rows by reading pixels back from the window, so the mark box, the state mark
// and the three bands each get a colour of their own that an exact match can tell apart. The
// fixture installs those colours through a hook, builds a four-row list on request, and takes it
// down again before the window goes. The two drawing tests queue steps that run later inside
// run_steps, gather what they read into local vectors, and judge it once the steps have finished.
// The height test needs no steps and reads the list's fields directly.
constexpr uint32_t kBoxRgb = 0x00C000, kStateMarkRgb = 0xC000C0;
constexpr uint32_t kSelectedRgb = 0x3060FF, kKind2Rgb = 0xFF8000, kKind3Rgb = 0x00C0C0;

void colour(uint32_t code, uint32_t rgb) {
  char name[16];
  std::snprintf(name, sizeof name, "#%06X", rgb);
  theme_colour_set(code, name, 0);
}

class LayerRowsTest : public WidgetFixture {
 protected:
  // The rows are detached and the list released before the base fixture is torn down. parts_ is
  // still null when a test ended before open_rows. The colour hook is cleared so that a later
  // fixture does not start with these colours.
  void TearDown() override {
    if (parts_) {
      layer_list_rows_attach(&parts_->attachment, &parts_->list, nullptr, 0, 0);
      list_release(&parts_->list);
    }
    WidgetFixture::TearDown();
    widget_test::extra_colours() = nullptr;
  }

  // The parts point into one another: the list to the value, the value to the texts, the
  // attachment to the items. They live together on the heap and must not move or be resized while
  // the rows are attached.
  struct Parts {
    ListGadget list{};
    GadgetValue value{41, 0, VALUE_ARRAY_RAW, nullptr};
    std::vector<const char*> texts;
    std::vector<LayerRowItem> items;
    LayerRowAttachment attachment{};
  };

  // The mark box's, the mark's and the bands' own colours, set before the display starts.
  static void row_colours() {
    for (uint32_t element : {0x100u, theme_code_on(0x100) & ~0x1Fu})
      for (uint32_t v = 0; v < 32; ++v) {
        // The low three bits choose the colour and the two above them are variants that share it:
        // v = 11 gives 11 & 7 = 3, the mark colour, just as v = 3 does.
        const uint32_t role = v & 7;
        colour(element | v, role == 3 ? kStateMarkRgb : role == 0 ? kBoxRgb : 0x000000);
      }
    for (uint32_t look : {0u, 0x8u, 0x10u, 0x18u}) {
      colour(0x4A0 | look, kSelectedRgb);
      colour(0x620 | look, kKind2Rgb);
      colour(0x6A0 | look, kKind3Rgb);
    }
  }

  void SetUp() override {
    widget_test::extra_colours() = row_colours;
    WidgetFixture::SetUp();
  }

  // Every code of the theme at one complexity, the mark box unframed.
  static void theme_for(uint32_t level) {
    for (uint32_t code = 0; code < THEME_CODE_COUNT; ++code) theme_complexity_set(code, level);
    for (uint32_t element : {0x100u, theme_code_on(0x100) & ~0x1Fu})
      for (uint32_t v = 0; v < 32; ++v) theme_frame_set(element | v, 0);
  }

  // Call it once per test: a second call would replace parts_ without detaching or releasing the
  // first list. The returned reference is valid as long as parts_ is. In the items the fourth
  // field is the state (1 on, -1 half-on, 0 off) and the last one the row kind that picks the
  // band.
  ListGadget& open_rows(TestWindow* w, uint32_t kind) {
    parts_ = std::make_unique<Parts>();
    Parts& p = *parts_;
    // Each row's own text is the list's; the item adds a second text after it.
    p.items = {{"120", nullptr, 0, 1, 0},
               {"24", nullptr, 0, -1, 2},
               {"", nullptr, 0, 0, 3},
               {nullptr, nullptr, 0, 1, 2}};
    for (const char* text : {"Scene one", "Level A", "Level B", "Level C"}) p.texts.push_back(text);
    p.texts.push_back(nullptr);
    // Taken only after the last push_back, since growing the vector could move its array.
    p.value.source = p.texts.data();
    list_init(&p.list, &p.value, &w->window);
    p.list.gadget.box.rect = {10, 10, 390, 290};
    p.list.gadget.flags |= GADGET_ACTIVE;
    gadgets_attach(&p.list.gadget, &w->window);
    layer_list_rows_attach(&p.attachment, &p.list, p.items.data(), uint32_t(p.items.size()),
                           layer_list_settings(kind, kLayerListBands, 0));
    list_update(&p.list);
    return p.list;
  }

  // The mark box of a row in window coordinates (the list's own layout of it).
  Rect box_of(const ListGadget& l, uint32_t row, uint32_t level) const {
    // With c = 16 and u = 16 the box is 8 wide and 7 high, from 3 above the row's middle to 4
    // below it. At complexity 1 it grows by (8 + 3) / 4 = 2 and (7 + 3) / 4 = 2 on each side, to
    // 12 by 11. Rows are counted from the top of the view, so the list must not be scrolled.
    const int32_t c = l.text_height, u = gui_unscale(c);
    Rect b{l.view.x1 + l.hmargin + u / 8 + 1, 0, 0, 0};
    b.x2 = b.x1 + u / 2;
    b.y1 = l.view.y1 + int32_t(row) * l.row_height + l.row_height / 2 - c / 4 + 1;
    b.y2 = b.y1 + (c - 2) / 2;
    if (level < 2) {
      const int32_t gx = (b.x2 - b.x1 + 3) / 4, gy = (b.y2 - b.y1 + 3) / 4;
      b = {b.x1 - gx, b.y1 - gy, b.x2 + gx, b.y2 + gy};
    }
    return b;
  }

  // The right and bottom edges are excluded, and only an exact colour match counts.
  int count(TestWindow* w, const Rect& r, uint32_t rgb) {
    int n = 0;
    for (int32_t y = r.y1; y < r.y2; ++y)
      for (int32_t x = r.x1; x < r.x2; ++x) n += pixel(w, x, y) == rgb;
    return n;
  }

  std::unique_ptr<Parts> parts_;
};

TEST_F(LayerRowsTest, RowsDrawTheirStateMarksAndBands) {
  TestWindow* w = open_window("P", 20, 20, 400, 300);
  theme_for(3);
  ListGadget& l = open_rows(w, 0);
  struct Seen {
    int on_marks, half_lower, half_upper, off_marks;
    uint32_t centre;
  };
  std::vector<Seen> seen;
  std::vector<Step> steps = activate(w);
  for (uint32_t level : {1u, 2u, 3u}) {
    // The level is captured by value because the step runs after this loop has ended. Reading the
    // pixels is left to the following step, after the redraw.
    steps.push_back({[level, w] {
                       theme_for(level);
                       window_redraw_rect(&w->window, nullptr);
                       return true;
                     }, 10});
    steps.push_back({[&, level] {
                       const Rect on = box_of(l, 3, level);
                       const Rect half = box_of(l, 1, level);
                       const Rect off = box_of(l, 2, level);
                       const int32_t mid = (half.y1 + half.y2) / 2;
                       seen.push_back({count(w, on, kStateMarkRgb),
                                       count(w, {half.x1, mid + 1, half.x2, half.y2}, kStateMarkRgb),
                                       count(w, {half.x1, half.y1, half.x2, mid}, kStateMarkRgb),
                                       count(w, off, kStateMarkRgb),
                                       pixel(w, (on.x1 + on.x2) / 2, (on.y1 + on.y2) / 2)});
                       if (level == 3) screenshot(w, "player_layer_rows");
                       return true;
                     }});
  }
  ASSERT_TRUE(run_steps(steps));
  // Must stop the test on failure, as seen[1] is read below; index i holds complexity i + 1.
  ASSERT_EQ(seen.size(), 3u);
  for (size_t i = 0; i < seen.size(); ++i) {
    SCOPED_TRACE("complexity " + std::to_string(i + 1));
    EXPECT_GT(seen[i].on_marks, 0) << "an on row shows its mark";
    EXPECT_GT(seen[i].half_lower, 0) << "a half-on row fills the lower half";
    EXPECT_EQ(seen[i].half_upper, 0) << "and not the upper";
    EXPECT_EQ(seen[i].off_marks, 0) << "an off row shows no mark";
  }
  EXPECT_EQ(seen[1].centre, kStateMarkRgb) << "the filled mark of complexity 2 covers the middle";
}

TEST_F(LayerRowsTest, BandsFollowTheRowKindAndTheSelection) {
  TestWindow* w = open_window("P", 20, 20, 400, 300);
  theme_for(3);
  ListGadget& l = open_rows(w, 0);
  std::vector<uint32_t> bands;
  std::vector<Step> steps = activate(w);
  steps.push_back({[&] {
                     // Three fifths across the view is well clear of the mark box at the left.
                     const int32_t x = l.view.x1 + (l.view.x2 - l.view.x1) * 3 / 5;
                     for (uint32_t row = 0; row < 4; ++row)
                       bands.push_back(pixel(w, x, l.view.y1 + int32_t(row) * l.row_height + 1));
                     return true;
                   }, 5});
  ASSERT_TRUE(run_steps(steps));
  ASSERT_EQ(bands.size(), 4u);
  EXPECT_EQ(bands[0], kSelectedRgb) << "the current row shows the selection band";
  EXPECT_EQ(bands[1], kKind2Rgb);
  EXPECT_EQ(bands[2], kKind3Rgb);
  EXPECT_EQ(bands[3], kKind2Rgb);
}

TEST_F(LayerRowsTest, RowHeightFollowsTheKindAndComesBack) {
  TestWindow* w = open_window("P", 20, 20, 400, 300);
  theme_for(3);
  ListGadget& l = open_rows(w, 0);
  const int32_t c = l.text_height;
  // What a row adds around its text; each expected height below is this plus the content height.
  const int32_t frame = list_row_height(&l) - c;
  EXPECT_EQ(l.row_height, frame + c);
  struct Case {
    uint32_t kind;
    int32_t width;  // gadget width
    int32_t content;
  };
  // For c = 16 this is 4096 / 20 - 64 = 204 - 64 = 140 pixels. Kind 1 is tried at two widths
  // because its height depends on the width: 2 text heights here, 10 at 5000.
  const int32_t narrow = 4 * c * 64 / 20 - 64;  // s below 4 text heights
  for (const Case k : {Case{5, 380, 2 * c}, Case{7, 380, 3 * c}, Case{1, narrow, 2 * c},
                       Case{1, 5000, 10 * c}, Case{3, 380, c}}) {
    // Detached first, so that plain is the list's own height and the new width is in place before
    // the rows are attached, which sets the height at once.
    layer_list_rows_attach(&parts_->attachment, &l, nullptr, 0, 0);
    const int32_t plain = l.row_height;
    l.gadget.box.rect.x2 = l.gadget.box.rect.x1 + k.width;
    layer_list_rows_attach(&parts_->attachment, &l, parts_->items.data(), 4, k.kind);
    EXPECT_EQ(l.row_height, frame + k.content) << "kind " << k.kind << " width " << k.width;
    EXPECT_EQ(layer_row_kind_height(&l, k.kind), k.content);
    layer_list_rows_attach(&parts_->attachment, &l, nullptr, 0, 0);
    EXPECT_EQ(l.row_height, plain) << "detached: back to one text row";
    EXPECT_EQ(l.row_drawer, nullptr);
    // Leaves the rows attached as open_rows did, so each pass starts from the same state.
    layer_list_rows_attach(&parts_->attachment, &l, parts_->items.data(), 4, 0);
  }
}

}  // namespace
