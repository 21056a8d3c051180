// A frame ruler following its table's scrolling in the started program: a move of at most half
// the frames in view moves the ruler's contents and repaints only the band it uncovered, a longer
// one repaints it whole; either way the ruler then shows exactly what a full repaint shows.
#include "tests/windows/xsheet/xsheet_fixture.h"

#include <cstdlib>
#include <vector>

#include "gui/message_codes.h"
#include "windows/xsheet/table/frame_ruler.h"
#include "windows/xsheet/table/table_input.h"

namespace {

std::vector<Rect>& ruler_draws() {
  static std::vector<Rect> draws;
  return draws;
}

// The ruler's handler with the rectangle of every draw message it gets recorded.
int ruler_recording_handler(MessageRecord* m, GadgetRecord* g) {
  if (m->code == MSG_DRAW) {
    Rect r;
    std::memcpy(&r, m->payload, sizeof r);
    ruler_draws().push_back(r);
  }
  return frame_ruler_handler(m, g);
}

class RulerScrollTest : public XsheetFixture {
 protected:
  void TearDown() override {
    frame_ruler_release(&ruler_);
    XsheetFixture::TearDown();
  }

  // A table of one level of 600 frames with an upright ruler at its left that marks its cursor.
  XsheetTable* table_with_ruler(TestWindow* w) {
    XsheetRecord* x = new_xsheet(1);
    if (!x) return nullptr;
    std::vector<ExposureRun> runs;
    for (uint32_t f = 0; f < 600; f += 3) {
      char name[16];
      std::snprintf(name, sizeof name, "r%u", f);
      runs.push_back({3, item_cell(add_object(name, 'P'))});
    }
    expose(level_at(x, 0), runs);
    XsheetTable* t = table_on(w, x, {60, 0, 260, 300}, kTableCursorShown | kTableActive);
    value_ = RulerValue{165, 0, 0, 0};
    frame_ruler_create(&ruler_, &value_, &w->window);
    ruler_.ruler_flags &= ~kRulerAlongX;
    ruler_.spacing = t->row_height;
    ruler_.table = t;
    ruler_.gadget.handler = ruler_recording_handler;
    place(&ruler_.gadget, w, {0, 0, 60, 300});
    t->ruler_a = &ruler_;
    // The table lines the ruler's slots up with its rows.
    EXPECT_EQ(xsheet_table_relayout(t), STATUS_OK);
    frame_ruler_relayout(&ruler_);
    xsheet_table_set_cursor(t, t->columns, 4);
    return t;
  }

  Rect ruler_inner() const {
    const Rect& b = ruler_.gadget.box.rect;
    return {b.x1 + ruler_.gadget.hit_x0, b.y1 + ruler_.gadget.hit_y0, b.x1 + ruler_.gadget.hit_x1,
            b.y1 + ruler_.gadget.hit_y1};
  }

  std::vector<uint32_t> grab_ruler(TestWindow* w) { return region_pixels(w, ruler_inner()); }

  FrameRuler ruler_{};
  RulerValue value_{};
};

TEST_F(RulerScrollTest, ARulerMovesItsContentsAndRepaintsOnlyTheUncoveredBand) {
  TestWindow* w = open_window("ruler scroll", 0, 0, 300, 300);
  XsheetTable* t = table_with_ruler(w);
  ASSERT_NE(t, nullptr);
  const int32_t rh = t->row_height;
  ASSERT_GT(rh, 3);
  const Rect in = ruler_inner();
  const int32_t visible = (in.y2 - in.y1) / rh;
  ASSERT_GE(visible, 6) << "the ruler must show enough frames for a move of less than half";
  struct Move {
    const char* what;
    uint32_t first;
    int32_t offset;
    bool blitted;
  } moves[] = {
      {"two frames on", 2, 0, true},
      {"a part of a frame on", 2, rh / 3, true},
      {"back by a part of a frame", 2, rh / 6, true},
      {"back to the start", 0, 0, true},
      {"more than half the frames in view", uint32_t(visible), 1, false},
  };
  struct Seen {
    std::vector<Rect> draws;
    std::vector<uint32_t> moved, full;
    int64_t pixels = 0;
  };
  std::vector<Seen> seen;
  std::vector<Step> steps = {{[] { return true; }, 20}};
  for (const Move& m : moves) {
    steps.push_back({[&, m] {
                       const int64_t before = int64_t(t->first_row) * rh + t->first_row_offset;
                       ruler_draws().clear();
                       xsheet_table_scroll_rows(t, m.first, m.offset);
                       xsheet_table_rulers_follow(t);
                       Seen s;
                       s.draws = ruler_draws();
                       s.pixels = int64_t(m.first) * rh + m.offset - before;
                       seen.push_back(s);
                       return true;
                     }, 10});
    steps.push_back({[&] {
                       seen.back().moved = grab_ruler(w);
                       frame_ruler_update(&ruler_, nullptr);
                       return true;
                     }, 10});
    steps.push_back({[&] {
                       seen.back().full = grab_ruler(w);
                       return true;
                     }});
  }
  ASSERT_TRUE(run_steps(steps));
  ASSERT_EQ(seen.size(), std::size(moves));
  for (size_t i = 0; i < seen.size(); ++i) {
    SCOPED_TRACE(moves[i].what);
    const Seen& s = seen[i];
    ASSERT_FALSE(s.moved.empty());
    ASSERT_EQ(s.moved.size(), s.full.size());
    size_t differing = 0;
    for (size_t k = 0; k < s.moved.size(); ++k) differing += s.moved[k] != s.full[k];
    EXPECT_EQ(differing, 0u) << "the ruler after the move differs from a full repaint";
    if (!moves[i].blitted) continue;
    // Only the band the move uncovered was drawn: at the bottom when moving on, at the top when
    // moving back, as high as the move.
    ASSERT_EQ(s.draws.size(), 1u);
    const Rect& band = s.draws[0];
    EXPECT_EQ(band.x1, in.x1);
    EXPECT_EQ(band.x2, in.x2);
    EXPECT_EQ(band.y2 - band.y1, std::llabs(s.pixels));
    if (s.pixels > 0) EXPECT_EQ(band.y2, in.y2);
    else EXPECT_EQ(band.y1, in.y1);
  }
}

// Each frame slot is drawn through a buffer of its own, so a label taller than its slot is cut
// at the slot's edges: the slot before a label's shows no part of it.
TEST_F(RulerScrollTest, ALabelIsClippedToItsSlot) {
  TestWindow* w = open_window("ruler slots", 0, 0, 300, 300);
  XsheetTable* t = table_with_ruler(w);
  ASSERT_NE(t, nullptr);
  constexpr int32_t kSpacing = 6;
  ruler_.spacing = kSpacing;
  ruler_.ruler_flags &= ~kRulerBoxesValid;
  int32_t box[6];
  frame_ruler_measure_label(&ruler_, box, 8);
  ASSERT_GT(box[5] - box[3], kSpacing + 2) << "the label reaches past its slot";
  ASSERT_EQ(ruler_.first_frame, 0u);
  ASSERT_EQ(t->cursor_row, 4u) << "the cursor's slot is none of those compared";
  frame_ruler_update(&ruler_, nullptr);
  ASSERT_EQ(ruler_.label_mask & 0x1C0u, 0x100u) << "frame 8 has a label, frames 6 and 7 none";
  const Rect in = ruler_inner();
  auto slot_of = [&](uint32_t frame) {
    return Rect{in.x1, in.y1 + int32_t(frame) * kSpacing, in.x2, in.y1 + int32_t(frame + 1) * kSpacing};
  };
  // Slot 7 lies just before the label of frame 8; slot 6, one further, is out of its reach.
  const std::vector<uint32_t> before_label = region_pixels(w, slot_of(7));
  const std::vector<uint32_t> plain = region_pixels(w, slot_of(6));
  ASSERT_FALSE(plain.empty());
  size_t differing = 0;
  for (size_t k = 0; k < plain.size(); ++k) differing += before_label[k] != plain[k];
  EXPECT_EQ(differing, 0u);
}

}  // namespace
