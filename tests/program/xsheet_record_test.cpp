// The x-sheet window's Record button in the program as it is assembled: each entry of its menu
// opens the level window in that entry's own mode.
#include "tests/program/xsheet_table_driving.h"

#include <string>
#include <vector>

#include "files/rights_file.h"
#include "gui/list_view.h"
#include "windows/level/level_window.h"
#include "windows/picture/picture_window.h"
#include "windows/picture/side_panel.h"

namespace {

class XsheetRecordProgram : public XsheetTableDriving {};

// Fault: every entry opened the level window in the mode that follows the current item (an
// empty window without one).
TEST_F(XsheetRecordProgram, EachEntryOfTheRecordMenuOpensTheLevelWindowInItsMode) {
  ASSERT_NE(scene_made("record", {"main"}), nullptr);
  XsheetWindow* w = nullptr;
  ASSERT_TRUE(run_steps(xsheet_opening("record", 0, &w)));
  XsheetGadget* record = xsheet_gadget_entry(w, kXsRecord);
  ASSERT_NE(record, nullptr) << "the user may record";
  // A fresh data root's user may do all four: the menu's entries, in order, and the content
  // each opens (the picture content's capture and paint forms).
  ASSERT_EQ(read_rights_file() & (kRightDigitizePicture | kRightDrawPicture | kRightEditMovements), 0u);
  const struct {
    const char* what;
    int32_t mode, variant;
  } entries[] = {{"Record", kLevelModePicture, 1}, {"Paint", kLevelModePicture, 2},
                 {"Sounds", kLevelModeSound, -1}, {"Movers", kLevelModeMover, -1}};
  for (int entry = 0; entry < 4; ++entry) {
    SCOPED_TRACE(entries[entry].what);
    std::vector<Step> steps = choice_pick(&w, kXsRecord, entry);
    steps.push_back({[&] { return w->level_window && (w->level_window->window.flags & WINDOW_OPEN); }, 10});
    EXPECT_TRUE(run_steps(steps));
    ASSERT_TRUE(wait_idle());
    ASSERT_NE(w->level_window, nullptr);
    EXPECT_EQ(w->level_window->mode, entries[entry].mode);
    if (entries[entry].variant >= 0) EXPECT_EQ(w->level_window->variant, entries[entry].variant);
  }
  std::vector<Step> closing = {{[&] {
    click_gadget_of(&w->window, *xsheet_window_gadget(w, kXsClose));
    return true;
  }, 5}};
  closing.push_back({[] { return xsheet_windows_first() == nullptr; }, 5});
  EXPECT_TRUE(run_steps(closing));
}

// A right-press on a row of the level window's item strip that is not the current one makes it
// current and shows its name before the menu's command acts on it.
// Fault: the command landed on the row, but the strip kept the old current row and name.
TEST_F(XsheetRecordProgram, ARightPressOnAnotherItemRowMakesItCurrent) {
  XsheetWindow* w = nullptr;
  ASSERT_TRUE(run_steps(paint_strip_opening("strip", &w, {"a001", "a002"})));
  ASSERT_TRUE(wait_idle());
  LevelWindow* l = w->level_window;
  const uint32_t before = l->item_strip.current_row;
  const uint32_t other = before == 0 ? 1 : 0;
  std::vector<Step> menu = context_menu_choose(xid(&l->window), [&](int* x, int* y) {
    const ListGadget& list = l->item_strip;
    *x = (list.view.x1 + list.view.x2) / 2;
    *y = list.view.y1 + int32_t(other) * list.row_height + list.row_height / 2 -
         (int32_t(list.top_row) * list.row_height + list.top_offset);
  }, l->strip_menu, 0);  // "Set key mark"
  EXPECT_TRUE(run_steps(menu));
  ASSERT_TRUE(wait_idle());
  EXPECT_EQ(l->item_strip.current_row, other);
  EXPECT_STREQ(l->item_name, other == 0 ? "a001" : "a002");
  EXPECT_TRUE(run_steps(closing_unsaved(&w)));
}

// The level window opened straight into Paint lays its side panel out as a switch from Record to
// Paint does: the same side width and colour section, the colour editor's rows shown, the status
// line naming the canvas's size.
// Fault: opened in Paint, the canvas had no size yet, the status line read "Resolution: 0x0" and
// the side area widened for that shorter line was too narrow for the colour editor.
TEST_F(XsheetRecordProgram, OpenedInPaintItsSidePanelIsLaidOutAsAfterASwitch) {
  ASSERT_NE(scene_made("paintopen", {"main"}), nullptr);
  XsheetWindow* w = nullptr;
  std::vector<Step> steps = xsheet_opening("paintopen", 0, &w);
  steps.push_back({[&] {
    items_made(w, {"a001", "a002"});
    return true;
  }});
  for (const Step& s : choice_pick(&w, kXsRecord, 1)) steps.push_back(s);  // Paint
  steps.push_back({[&] {
    PictureWindow* p = picture_window_of(w->level_window);
    return p && (w->level_window->window.flags & WINDOW_OPEN) && p->panel.attached;
  }, 10});
  ASSERT_TRUE(run_steps(steps));
  ASSERT_TRUE(wait_idle());
  struct Look {
    int32_t side_width, panel_width;
    bool colour_shown;
    std::string status;
  };
  auto look = [&] {
    PictureWindow* p = picture_window_of(w->level_window);
    const SidePanel& panel = p->panel;
    Look k{p->side_area.x2 - p->side_area.x1, panel.panel_width, true, p->status_text};
    for (const PanelLabel& label : panel.colour_labels)
      k.colour_shown = k.colour_shown && (label.gadget.gadget.flags & GADGET_VISIBLE);
    return k;
  };
  const Look opened = look();
  std::vector<Step> switching;
  for (bool paint : {false, true}) {
    switching.push_back({[&, paint] {
      PictureWindow* p = picture_window_of(w->level_window);
      click_gadget_of(&w->level_window->window, paint ? p->top.paint.gadget : p->top.record.gadget);
      return true;
    }, 5});
    switching.push_back({[&, paint] {
      PictureWindow* p = picture_window_of(w->level_window);
      return p && p->picture_window_variant == (paint ? kVariantPaint : kVariantRecord) &&
             (!paint || p->panel.attached);
    }, 10});
  }
  ASSERT_TRUE(run_steps(switching));
  ASSERT_TRUE(wait_idle());
  const Look switched = look();
  EXPECT_GT(switched.side_width, 0);
  EXPECT_TRUE(switched.colour_shown);
  EXPECT_EQ(opened.side_width, switched.side_width);
  EXPECT_EQ(opened.panel_width, switched.panel_width);
  EXPECT_TRUE(opened.colour_shown) << "the colour editor's rows are shown";
  EXPECT_EQ(opened.status, switched.status);
  EXPECT_EQ(opened.status.find(" 0x0 "), std::string::npos) << opened.status;
  std::vector<Step> leaving = {{[&] {
    click_gadget_of(&w->level_window->window, w->level_window->close_button.gadget);
    return true;
  }, 5}, {[&] { return w->level_window == nullptr || !(w->level_window->window.flags & WINDOW_OPEN); }, 10}};
  for (const Step& s : closing(&w)) leaving.push_back(s);
  EXPECT_TRUE(run_steps(leaving));
}

}  // namespace
