// The side panel's two lists on a private X server, driven with XTest through the level window's
// event loop: the rows' tips (the lists' help texts on a theme rich enough for hover looks, the
// row's palette position or name on a plainer one), the entry list's mark column (a middle
// press locks a sublayer, a plain press hides it, a press at the start of another row chooses
// that row), and the rows read back from the screen: the current palette row follows a palette
// chosen from code, and the fancy looks fill every row.
#include "tests/windows/picture/picture_window_fixture.h"

#include <string>

#include "capture/sublayers.h"
#include "compositor/list_rows.h"
#include "display/theme_colours.h"
#include "gui/input_task.h"
#include "image/palette_chunk.h"
#include "scene/attribute_chain.h"
#include "windows/picture/palette_colours.h"
#include "windows/picture/side_panel.h"

namespace {

constexpr uint32_t kRowHiddenBit = 0x20, kRowLockedBit = 0x40;

class SideListRowsTest : public PictureWindowTest {
 protected:
  // Palettes 4 and 3 on the scene, 3 (three colours) ahead of 4.
  void scene_palettes() {
    const uint32_t four[] = {0xFF000000, 0xFF111111};
    chain_in(palette_chunk_build(four, "Four", nullptr, nullptr, &palettes_[1], 4, 2), palettes_[1]);
    const uint32_t three[] = {0xFF102030, 0xFF405060, 0xFF00FF00};
    chain_in(palette_chunk_build(three, "Three", nullptr, nullptr, &palettes_[0], 3, 3), palettes_[0]);
  }
  void chain_in(uint8_t* record, MemHandle handle) {
    ASSERT_NE(record, nullptr);
    reinterpret_cast<AttributeRecord*>(record)->next = scene_->attributes;
    scene_->attributes = handle;
  }
  // The picture "marks" with data on layer 0, opened with the panel wide enough for the lists.
  PictureWindow* open_marks() {
    scene_palettes();
    PictureWindow* w = open_on_item(picture_item("marks", std::vector<uint32_t>(16, 0xFF00FF00), 4, 4));
    if (!w) return nullptr;
    w->paint_panel_extent = 760;
    EXPECT_EQ(level_window_layout(level_), STATUS_OK);
    return w;
  }
  int32_t entry_row(uint32_t mask, uint32_t kind) {
    int32_t n = 0;
    for (const SublayerEntry* e = window()->state.sublayers; e; e = e->next, ++n)
      if ((e->kind & mask) == kind) return n;
    return -1;
  }
  int32_t palette_entry_row(uint32_t number) {
    int32_t n = 0;
    for (const SublayerEntry* e = window()->state.sublayers; e; e = e->next, ++n)
      if ((e->kind & kRowPalette) && (e->kind >> kRowOpacityShift & 0xFF) == number) return n;
    return -1;
  }
  // A point near the right end of a list row, where no text is drawn.
  static void row_end_point(const ListGadget& list, uint32_t row, int32_t* x, int32_t* y) {
    list_row_point(list, row, x, y);
    *x = list.view.x2 - 3;
  }
  // The pointer rests over the canvas, away from every list row.
  Step pointer_away() {
    return act([this] {
      const Rect& r = window()->canvas_view.gadget.box.rect;
      xtest_move_to(observer_, xid(), (r.x1 + r.x2) / 2, (r.y1 + r.y2) / 2);
    }, 10);
  }
  static uint32_t code_rgb(uint32_t code) {
    uint16_t rgb[3] = {};
    if (!theme_colour_rgb(code, rgb)) return 0xFFFFFFFFu;
    return uint32_t(rgb[0] >> 8) << 16 | uint32_t(rgb[1] >> 8) << 8 | uint32_t(rgb[2] >> 8);
  }
  MemHandle palettes_[2] = {};
};

// A rich theme (hover looks on the list) shows what the list is for; a plainer one names the
// row: the colour list its palette position and the colour's name, the entry list a sublayer's
// name or the entry's own name.
TEST_F(SideListRowsTest, RowTipsAreTheHelpTextsOrTheRowsOwn) {
  gui_tips_option_set(1);
  PictureWindow* w = open_marks();
  ASSERT_NE(w, nullptr);
  SidePanel& p = w->panel;
  ListGadget& colours = p.colour_list.gadget;
  ListGadget& entries = p.entry_list.gadget;
  const int32_t sublayer = entry_row(kRowKindMask, kRowSublayer);
  const int32_t scene_row = entry_row(0x1F, 1);
  ASSERT_GE(sublayer, 0);
  ASSERT_GE(scene_row, 0);
  const std::string scene_name = sublayer_row_at(&w->state, scene_row)->name;
  const uint32_t rich = theme_complexity(colours.list_code);
  ASSERT_GE(rich, 2u) << "the test theme draws hover looks";
  const struct {
    ListGadget* list;
    int32_t row;
    uint32_t complexity;
    std::string tip;  // the tip, or its beginning
  } cases[] = {
      {&colours, 1, rich, "The colours of the current palette"},
      {&colours, 1, 1, "Palette: 3 Index: 1 "},
      {&entries, sublayer, rich, "Palettes and sublayers of the picture"},
      {&entries, sublayer, 1, "1. Generic"},
      {&entries, scene_row, 1, scene_name},
  };
  std::string seen[std::size(cases)];
  std::vector<Step> steps = focused();
  steps.push_back(act([&] {
    palette_row_clicked(w, palette_entry_row(3));
    ASSERT_EQ(w->palette.count, 3);
  }));
  steps.push_back(until([&] { return list_row_count(&colours) == 3; }, 5));
  for (size_t i = 0; i < std::size(cases); ++i) {
    steps.push_back(pointer_away());
    steps.push_back(act([&, i] {
      theme_complexity_set(cases[i].list->list_code, cases[i].complexity);
      list_select_row(cases[i].list, uint32_t(cases[i].row));  // scrolled into view
      level_->window.overlay_data = nullptr;
      int x, y;
      list_row_point(*cases[i].list, uint32_t(cases[i].row), &x, &y);
      xtest_move_to(observer_, xid(), x, y);
    }, 5));
    steps.push_back({[&, i, tries = 0]() mutable {
      // The tip timer runs in real time: a loaded machine may need many passes.
      const char* shown = static_cast<const char*>(level_->window.overlay_data);
      if (!shown && ++tries < 4000) return false;
      seen[i] = shown ? shown : "";
      return true;
    }, 10});
  }
  steps.push_back(act([&] {
    theme_complexity_set(colours.list_code, rich);
    theme_complexity_set(entries.list_code, rich);
  }, 1));
  EXPECT_TRUE(run_steps(steps, 60000));
  for (size_t i = 0; i < std::size(cases); ++i)
    EXPECT_EQ(seen[i].substr(0, cases[i].tip.size()), cases[i].tip) << "case " << i << ": " << seen[i];
}

// The mark column of the entry list is the square before a row's label: a middle press there
// (bound to half on) locks a sublayer and shows it again, a plain press hides it and unlocks it;
// a press at the start of a palette row makes that palette current at once.
TEST_F(SideListRowsTest, TheMarkColumnTakesTheMiddleButtonAsLock) {
  PictureWindow* w = open_marks();
  ASSERT_NE(w, nullptr);
  ListGadget& list = w->panel.entry_list.gadget;
  EXPECT_EQ(list.check_width, list_row_height(&list)) << "the square a row draws its mark in";
  const int32_t row = entry_row(kRowKindMask, kRowSublayer);
  const int32_t palette = palette_entry_row(4);
  ASSERT_GE(row, 0);
  ASSERT_GE(palette, 0);
  SublayerEntry* e = sublayer_row_at(&w->state, row);
  ASSERT_NE(e->stored_data, nullptr);
  const auto mark_point = [&list](int32_t r, int* x, int* y) {
    list_row_point(list, uint32_t(r), x, y);
    *x = list.view.x1 + list.check_width / 2;
  };
  const struct {
    unsigned button;
    uint32_t before, after;
  } presses[] = {
      {2, 0, kRowLockedBit},                          // half on: locked
      {2, kRowLockedBit, 0},                          // again: unlocked
      {2, kRowHiddenBit, kRowLockedBit},              // a hidden sublayer locked is shown
      {1, kRowLockedBit, kRowHiddenBit},              // a plain press hides and unlocks
      {1, kRowHiddenBit, 0},
  };
  uint32_t seen[std::size(presses)] = {};
  std::vector<Step> steps = focused();
  for (size_t i = 0; i < std::size(presses); ++i) {
    steps.push_back(act([&, i] {
      list_select_row(&list, uint32_t(row));
      e->kind = (e->kind & ~(kRowHiddenBit | kRowLockedBit)) | presses[i].before;
      int x, y;
      mark_point(row, &x, &y);
      xtest_move_to(observer_, xid(), x, y);
      button(true, presses[i].button);
      button(false, presses[i].button);
    }, 5));
    steps.push_back(until([&, i, tries = 0]() mutable {
      const uint32_t now = e->kind & (kRowHiddenBit | kRowLockedBit);
      if (now == presses[i].before && ++tries < 200) return false;
      seen[i] = now;
      return true;
    }, 2));
    if (i == 0) steps.push_back(act([&] { EXPECT_GT(screenshot(xid(), "sublayer_locked_by_middle"), 0); }, 1));
  }
  steps.push_back(act([&] {
    int x, y;
    mark_point(palette, &x, &y);
    xtest_move_to(observer_, xid(), x, y);
    button(true);
    button(false);
  }, 5));
  steps.push_back(until([&] { return w->palette.handle_ref && w->palette.entry_row == palette; }, 5));
  steps.push_back(act([&] { EXPECT_EQ(w->state.palette_page, 4); }, 1));
  ASSERT_TRUE(run_steps(steps));
  for (size_t i = 0; i < std::size(presses); ++i) EXPECT_EQ(seen[i], presses[i].after) << "press " << i;
}

// The entry list is read back from the screen: without the fancy looks only the current palette
// row is filled, and a palette made current from code moves that fill to its row; with them
// every scope row is filled in its kind's colour across the list.
TEST_F(SideListRowsTest, TheCurrentPaletteRowFollowsAChoiceFromCode) {
  PictureWindow* w = open_marks();
  ASSERT_NE(w, nullptr);
  ListGadget& list = w->panel.entry_list.gadget;
  const int32_t three = palette_entry_row(3), four = palette_entry_row(4), scene_row = entry_row(0x1F, 1);
  ASSERT_GE(three, 0);
  ASSERT_GE(four, 0);
  ASSERT_GE(scene_row, 0);
  uint32_t before3 = 0, before4 = 0;
  auto at = [&](int32_t row) {
    int x, y;
    row_end_point(list, uint32_t(row), &x, &y);
    return pixel(xid(), x, y) & 0xFFFFFF;
  };
  std::vector<Step> steps = focused();
  steps.push_back(pointer_away());
  steps.push_back(act([&] {
    w->state.flags &= ~kDisplayFancyLooks;
    w->state.palette_page = 3;
    palette_select(w, nullptr, 0);
    ASSERT_EQ(w->palette.entry_row, three);
    panel_entry_list_redraw(w, -1);
  }));
  steps.push_back(act([&] {
    before3 = at(three);
    before4 = at(four);
    EXPECT_NE(before3, before4) << "the current palette row is filled, the other not";
    EXPECT_EQ(at(scene_row), before4) << "without the fancy looks a scope row is not filled";
    // Chosen from code: the palette of number 4.
    w->state.palette_page = 4;
    palette_select(w, nullptr, 0);
    ASSERT_EQ(w->palette.entry_row, four);
  }));
  steps.push_back(act([&] {
    EXPECT_EQ(at(four), before3) << "the new current row shows the fill";
    EXPECT_EQ(at(three), before4) << "the old one lost it";
    EXPECT_GT(screenshot(xid(), "entry_list_current_palette"), 0);
    w->state.flags |= kDisplayFancyLooks;
    panel_entry_list_redraw(w, -1);
  }));
  steps.push_back(act([&] {
    const uint32_t c = 1184 | (list.list_code & (THEME_LOOK_DIALOG | THEME_PLANE_SELECT));
    EXPECT_EQ(at(scene_row), code_rgb(c)) << "a scope row in its kind's colour, to the list's end";
    EXPECT_GT(screenshot(xid(), "entry_list_fancy_rows"), 0);
  }, 1));
  ASSERT_TRUE(run_steps(steps));
}

}  // namespace
