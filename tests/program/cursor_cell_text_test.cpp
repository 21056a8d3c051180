// The text of the cell under the cursor of an x-sheet table, in the program as it is assembled:
// in the x-sheet window's table and in the exposure-sheet pane of the level window, with the
// program's theme and with a plain one, the drawing name stands out against the cursor's band
// as the list views' current row does.
#include "tests/program/xsheet_table_driving.h"

#include <algorithm>
#include <map>
#include <vector>

#include "windows/picture/picture_window.h"

namespace {

class CursorCellTextProgram : public XsheetTableDriving {
 protected:
  static int32_t luminance(uint32_t rgb) {
    return int32_t(((rgb >> 16 & 0xFF) * 30 + (rgb >> 8 & 0xFF) * 59 + (rgb & 0xFF) * 11) / 100);
  }

  // The pixels of a cell's text area (right of its kind mark) that stand out against the cell's
  // band, its most frequent colour: a luminance a quarter of the scale away or more.
  int32_t text_pixels(Window window, XsheetTable* t, int column, uint32_t frame) {
    TableColumn* c = column_at(t, column);
    int32_t a = xsheet_table_window_x(t, c->x_start), b = xsheet_table_window_x(t, c->x_end);
    if (a > b) std::swap(a, b);
    const int32_t y = xsheet_table_row_y(t, frame);
    const std::vector<uint32_t> pixels = region_pixels(window, Rect{a + t->cell_text_x, y, b, y + t->row_height});
    std::map<uint32_t, int32_t> counts;
    for (uint32_t p : pixels) ++counts[p];
    if (counts.empty()) return 0;
    const uint32_t band = std::max_element(counts.begin(), counts.end(), [](const auto& x, const auto& y) {
                            return x.second < y.second;
                          })->first;
    int32_t standing = 0;
    for (uint32_t p : pixels) standing += std::abs(luminance(p) - luminance(band)) >= 64 ? 1 : 0;
    return standing;
  }

  static XsheetTable* pane_table(LevelWindow* l) {
    return l && l->sheet_pane_gadgets ? static_cast<XsheetTable*>(l->sheet_pane_gadgets->owner) : nullptr;
  }

  // The steps that make a scene whose level A exposes a1, a2 and a3 on its first three frames,
  // typed into the x-sheet window's cells.
  std::vector<Step> three_drawings(const char* scene, XsheetWindow** w) {
    return entered(scene, w, {"a1", "a2", "a3"});
  }

  static constexpr struct {
    const char* what;
    int complexity;  // -1: the theme's own
  } kThemes[] = {{"the program's theme", -1}, {"a plain theme", 0}};
};

// A3, where a3 starts, under the x-sheet window's cursor.
TEST_F(CursorCellTextProgram, TheCursorCellsTextStandsOutInTheXsheetWindow) {
  for (const auto& theme : kThemes) {
    SCOPED_TRACE(theme.what);
    if (theme.complexity >= 0) case_complexity(uint32_t(theme.complexity));
    XsheetWindow* w = nullptr;
    std::vector<Step> steps = three_drawings(theme.complexity < 0 ? "cursor text" : "cursor text plain", &w);
    steps.push_back({[&] {
      key(XK_Escape);
      return true;
    }});
    steps.push_back({[&] { return !(w->active_table->flags & kTableEditorOpen); }, 5});
    for (const Step& s : cursor_to(&w, 0, 2)) steps.push_back(s);
    ASSERT_TRUE(run_steps(steps));
    ASSERT_TRUE(wait_idle());
    ASSERT_EQ(column_texts(w, 0), (std::vector<std::string>{"a1", "a2", "a3"}));
    XsheetTable* t = w->active_table;
    ASSERT_TRUE(t->flags & kTableCursorShown);
    EXPECT_GT(text_pixels(xid(&w->window), t, 0, 2), 4) << "a3 stands out against the cursor";
    EXPECT_GT(text_pixels(xid(&w->window), t, 0, 1), 4) << "a2 stands out against the sheet";
    ASSERT_TRUE(run_steps(closing_unsaved(&w)));
  }
}

// The x-sheet cursor on A3, the level window opened with Record and "Exposure sheet mode"
// ticked: the pane shows level A with its cursor on a3's row.
// Fault: the pane's cell texts were drawn in the sheet's text colour of the level window's look,
// the blue of the cursor band, so the name on the cursor row could not be seen.
TEST_F(CursorCellTextProgram, TheCursorCellsTextStandsOutInTheExposureSheetPane) {
  for (const auto& theme : kThemes) {
    SCOPED_TRACE(theme.what);
    if (theme.complexity >= 0) case_complexity(uint32_t(theme.complexity));
    XsheetWindow* w = nullptr;
    LevelWindow* l = nullptr;
    PictureWindow* p = nullptr;
    XsheetTable* pane = nullptr;
    std::vector<Step> steps = three_drawings(theme.complexity < 0 ? "pane text" : "pane text plain", &w);
    steps.push_back({[&] {
      key(XK_Escape);
      return true;
    }});
    steps.push_back({[&] { return !(w->active_table->flags & kTableEditorOpen); }, 5});
    for (const Step& s : cursor_to(&w, 0, 2)) steps.push_back(s);
    for (const Step& s : choice_pick(&w, kXsRecord, 0)) steps.push_back(s);  // Record
    const std::vector<Step> rest = {
        {[&] {
           l = w->level_window;
           p = l && (l->window.flags & WINDOW_OPEN) ? picture_window_of(l) : nullptr;
           return p && p->record.built;
         }, 20},
        {[&] {
           click_gadget_of(&l->window, p->top.sheet_mode.gadget);
           return true;
         }, 5},
        {[&] {
           pane = pane_table(l);
           return (p->top.sheet_mode_value.choice & 1) && pane && (pane->gadget.flags & GADGET_ACTIVE) &&
                  pane->columns && pane->row_height > 0 && pane->cursor_row == 2 &&
                  (pane->flags & kTableCursorShown);
         }, 10},
    };
    steps.insert(steps.end(), rest.begin(), rest.end());
    ASSERT_TRUE(run_steps(steps));
    ASSERT_TRUE(wait_idle());
    EXPECT_GT(text_pixels(xid(&l->window), pane, 0, 2), 4) << "a3 stands out against the pane's cursor";
    EXPECT_GT(text_pixels(xid(&l->window), pane, 0, 1), 4) << "a2 stands out against the pane's sheet";
    ASSERT_TRUE(run_steps(closing_unsaved(&w)));
  }
}

}  // namespace
