// The level window's "Exposure sheet mode" in Paint, in the program as it is assembled: the
// canvas, the Item field and the item strip show the drawing of the x-sheet cursor's cell, the
// onion skin that cell's neighbours in the cursor's column (never drawings from elsewhere in the
// level), the same whatever way the cursor came there, and the pane names the column it lists.
// Faults: the onion skin took the current item's neighbours in the item list, so it showed
// drawings the column does not hold, and the same ones for a drawing exposed in two columns;
// switching the mode on marked the cursor's drawing in the strip while the canvas and the Item
// field kept the other one; and the pane kept the header of the column it listed before.
#include "tests/program/paint_driving.h"

#include <string>
#include <vector>

#include "windows/xsheet/sheet_pane.h"

namespace {

class SheetModeFollowProgram : public PaintWindowDriving {
 protected:
  // Level A exposes discA, squareB, barC; level B barC, discA, squareB. The level also holds
  // two drawings exposed nowhere, which the onion skin of a column must never show.
  std::vector<Step> two_columns(XsheetWindow** w) {
    std::vector<Step> steps = editor_opening(w);
    steps.push_back({[this, w] {
      items_made(*w, {"barC", "discA", "extra1", "extra2", "squareB"});
      xtest_focus(observer_, xid(&(*w)->window));
      return true;
    }});
    steps.push_back({[w] { return ((*w)->window.flags & WINDOW_ACTIVE) != 0; }, 10});
    const std::vector<std::vector<Step>> parts = {
        cursor_to(w, 0, 0),         typed_entry(w, "discA", 1), typed_entry(w, "squareB", 2), typed_entry(w, "barC", 3),
        cursor_to(w, 1, 0),         typed_entry(w, "barC", 1),    typed_entry(w, "discA", 2),
        typed_entry(w, "squareB", 3)};
    for (const std::vector<Step>& part : parts) steps.insert(steps.end(), part.begin(), part.end());
    steps.push_back({[this] {
      key(XK_Escape);
      return true;
    }});
    steps.push_back({[w] { return !((*w)->active_table->flags & kTableEditorOpen); }, 5});
    return steps;
  }

  ObjectId id_of(XsheetWindow* w, const char* name) {
    PathContext context = path_context_root(w->xsheet->scene);
    ObjectSlot* slot = object_path_parse(&context, name, nullptr, nullptr, nullptr);
    return slot ? object_id_of(slot) : 0;
  }

  // The steps that open the level window in Paint from the x-sheet window's "Record" menu.
  std::vector<Step> paint_opening(XsheetWindow** w, PictureWindow** p) {
    std::vector<Step> steps = choice_pick(w, kXsRecord, 1);
    steps.push_back({[w, p] {
      LevelWindow* l = (*w)->level_window;
      *p = l && (l->window.flags & WINDOW_OPEN) ? picture_window_of(l) : nullptr;
      return *p && (*p)->picture_window_variant == kVariantPaint && (*p)->panel.attached;
    }, 10});
    return steps;
  }

  // The two columns made and the level window opened in Paint with the cursor on a cell.
  std::vector<Step> paint_opened_at(XsheetWindow** w, PictureWindow** p, int column, uint32_t frame) {
    std::vector<Step> steps = two_columns(w);
    for (const Step& s : cursor_to(w, column, frame)) steps.push_back(s);
    for (const Step& s : paint_opening(w, p)) steps.push_back(s);
    return steps;
  }

  // A click on a check box of the level window's top bar, until its value is `on`.
  std::vector<Step> box_set(PictureWindow** p, CheckBoxGadget TopBar::*box, GadgetValue TopBar::*value, bool on) {
    return {{[this, p, box, value, on] {
              if ((((*p)->top.*value).choice & 3) != 0 != on) click_in_level(*p, ((*p)->top.*box).gadget);
              return true;
            }, 5},
            {[p, value, on] { return ((((*p)->top.*value).choice & 3) != 0) == on; }, 5}};
  }
  std::vector<Step> sheet_mode_set(PictureWindow** p, bool on) {
    return box_set(p, &TopBar::sheet_mode, &TopBar::sheet_mode_value, on);
  }
  std::vector<Step> onion_set(PictureWindow** p, bool on) { return box_set(p, &TopBar::onion, &TopBar::onion_value, on); }

  // The steps that click a cell of the x-sheet window (its first rows show above the level
  // window), until the cursor is there and the program has done what follows from it.
  std::vector<Step> cell_clicking(XsheetWindow** w, int column, uint32_t frame) {
    std::vector<Step> steps = cursor_to(w, column, frame);
    steps.push_back(handled());
    return steps;
  }

  // The neighbour slots the onion skin holds (three before, the current drawing, three after),
  // and those the canvas view last composed.
  static std::vector<uint32_t> onion(const PictureWindow* p) {
    return std::vector<uint32_t>(p->state.onion_ids, p->state.onion_ids + kOnionSlots);
  }
  static std::vector<uint32_t> onion_drawn(const PictureWindow* p) {
    return std::vector<uint32_t>(p->onion_cache.ids, p->onion_cache.ids + kOnionSlots);
  }

  // The slots wanted with two drawings before and two after (the counts the window starts with).
  static std::vector<uint32_t> slots(const PictureWindow* p, std::vector<uint32_t> before, uint32_t current,
                                     std::vector<uint32_t> after) {
    std::vector<uint32_t> want(kOnionSlots, 0u);
    for (size_t i = 0; i < before.size(); ++i) want[kOnionCurrent - before.size() + i] = before[i];
    if (p->state.onion_current) want[kOnionCurrent] = current;
    for (size_t i = 0; i < after.size(); ++i) want[kOnionCurrent + 1 + i] = after[i];
    return want;
  }

  // What the window shows of the drawing at the cursor: on the canvas, in the level window's
  // current item and its Item field.
  void expect_drawing(XsheetWindow* w, PictureWindow* p, const char* name) {
    const ObjectId id = id_of(w, name);
    EXPECT_EQ(p->state.current_item_id, id) << name << " on the canvas";
    EXPECT_EQ(p->level->current_item & ~kIdModifierMask, id) << name << " current in the strip";
    EXPECT_STREQ(p->level->item_name, name) << "the Item field";
  }

  static XsheetTable* pane_table(LevelWindow* l) { return l->sheet_pane ? &l->sheet_pane->table : nullptr; }

  // The pixels of the pane's header, above its first row.
  std::vector<uint32_t> pane_header(LevelWindow* l) {
    XsheetTable* t = pane_table(l);
    if (!t) return {};
    const Rect& r = t->gadget.box.rect;
    return region_pixels(xid(&l->window), Rect{r.x1, r.y1, r.x2, xsheet_table_row_y(t, 0)});
  }
};

// The cursor on B2 (discA) when the mode and the onion skin are switched on in Paint; then B1,
// B2, A1 (discA again), A2, A3 and B1 (barC again), each followed by the onion skin switched off
// and on again.
TEST_F(SheetModeFollowProgram, TheCanvasAndTheOnionFollowTheCursorsColumn) {
  XsheetWindow* w = nullptr;
  PictureWindow* p = nullptr;
  std::vector<Step> steps = paint_opened_at(&w, &p, 1, 1);
  for (const Step& s : sheet_mode_set(&p, true)) steps.push_back(s);
  for (const Step& s : onion_set(&p, true)) steps.push_back(s);
  steps.push_back(handled());
  ASSERT_TRUE(run_steps(steps));
  const uint32_t disc = id_of(w, "discA"), square = id_of(w, "squareB"), bar = id_of(w, "barC");
  ASSERT_TRUE(disc && square && bar);
  ASSERT_EQ(p->state.onion_before, 2);
  ASSERT_EQ(p->state.onion_after, 2);
  {
    SCOPED_TRACE("B2, the mode switched on");
    expect_drawing(w, p, "discA");
    EXPECT_EQ(onion(p), slots(p, {bar}, disc, {square}));
    EXPECT_EQ(onion_drawn(p), onion(p)) << "the view composed them";
  }
  struct Case {
    int column;
    uint32_t frame;
    const char* drawing;
    std::vector<uint32_t> before;
    std::vector<uint32_t> after;
  };
  const Case cases[] = {
      {1, 0, "barC", {}, {disc, square}},
      {1, 1, "discA", {bar}, {square}},
      {0, 0, "discA", {}, {square, bar}},  // the same drawing in the other column
      {0, 1, "squareB", {disc}, {bar}},
      {0, 2, "barC", {disc, square}, {}},
      {1, 0, "barC", {}, {disc, square}},  // and back to the first column
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << char('A' + c.column) << c.frame + 1);
    ASSERT_TRUE(run_steps(cell_clicking(&w, c.column, c.frame)));
    const std::vector<uint32_t> want = slots(p, c.before, id_of(w, c.drawing), c.after);
    expect_drawing(w, p, c.drawing);
    EXPECT_EQ(onion(p), want) << "after the click";
    EXPECT_EQ(onion_drawn(p), want) << "the view composed them";
    std::vector<Step> toggle = onion_set(&p, false);
    for (const Step& s : onion_set(&p, true)) toggle.push_back(s);
    toggle.push_back(handled());
    ASSERT_TRUE(run_steps(toggle));
    EXPECT_EQ(onion(p), want) << "after Onion off and on";
    EXPECT_EQ(onion_drawn(p), want);
    expect_drawing(w, p, c.drawing);
  }
  ASSERT_TRUE(run_steps(closing_unsaved(&w)));
}

// Paint opened with the cursor on B2 and the mode off, the cursor then moved to A2 (squareB);
// ticking the mode brings squareB onto the canvas, into the Item field and the strip together,
// so that the next stroke goes into the drawing the strip marks; and so again after the mode was
// off while the cursor went to the same frame of the other column.
TEST_F(SheetModeFollowProgram, SwitchingTheModeOnShowsTheCursorsDrawingEverywhere) {
  XsheetWindow* w = nullptr;
  PictureWindow* p = nullptr;
  std::vector<Step> steps = paint_opened_at(&w, &p, 1, 1);
  steps.push_back(handled());
  for (const Step& s : cell_clicking(&w, 0, 1)) steps.push_back(s);
  steps.push_back({[this, &w] {
    xtest_focus(observer_, xid(&w->level_window->window));
    return true;
  }});
  steps.push_back({[&w] { return (w->level_window->window.flags & WINDOW_ACTIVE) != 0; }, 10});
  for (const Step& s : sheet_mode_set(&p, true)) steps.push_back(s);
  steps.push_back(handled());
  ASSERT_TRUE(run_steps(steps));
  expect_drawing(w, p, "squareB");
  // Off, the cursor to B2 (the same frame in the other column), on again: discA.
  steps = sheet_mode_set(&p, false);
  for (const Step& s : cell_clicking(&w, 1, 1)) steps.push_back(s);
  for (const Step& s : sheet_mode_set(&p, true)) steps.push_back(s);
  steps.push_back(handled());
  ASSERT_TRUE(run_steps(steps));
  expect_drawing(w, p, "discA");
  ASSERT_TRUE(run_steps(closing_unsaved(&w)));
}

// The pane lists column B, then the cursor goes to A2: the pane lists A under A's header, drawn
// as a pane opened on A draws it.
TEST_F(SheetModeFollowProgram, ThePaneNamesTheColumnItLists) {
  XsheetWindow* w = nullptr;
  PictureWindow* p = nullptr;
  std::vector<Step> steps = paint_opened_at(&w, &p, 0, 1);
  for (const Step& s : sheet_mode_set(&p, true)) steps.push_back(s);
  steps.push_back(handled());
  ASSERT_TRUE(run_steps(steps));
  LevelWindow* l = p->level;
  ASSERT_NE(pane_table(l), nullptr);
  const std::vector<uint32_t> header_a = pane_header(l);
  ASSERT_TRUE(run_steps(cell_clicking(&w, 1, 1)));
  ASSERT_TRUE(pane_table(l)->columns);
  EXPECT_EQ(column_level(pane_table(l)->columns), column_level(column_at(w->active_table, 1)));
  const std::vector<uint32_t> header_b = pane_header(l);
  ASSERT_TRUE(run_steps(cell_clicking(&w, 0, 1)));
  EXPECT_EQ(column_level(pane_table(l)->columns), column_level(column_at(w->active_table, 0)));
  ASSERT_FALSE(header_a.empty());
  EXPECT_NE(header_b, header_a) << "B's header replaced A's";
  EXPECT_EQ(pane_header(l), header_a) << "A's header is back";
  ASSERT_TRUE(run_steps(closing_unsaved(&w)));
}

}  // namespace
