// The Paint variant's side panel in the program as it is assembled, its tool pages chosen with
// the tool toggles and its palette pages with the entry list's rows, as a user chooses them: on
// every page each shown gadget lies inside its area and clear of the others, and every text it
// shows lies whole inside it, measured with the program's own text measure in the gadget's font;
// a switch of the tool page leaves on screen exactly what the page drawn afresh shows; so too
// with the side area dragged narrow by its sizer and wide again.
#include "tests/program/paint_driving.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "capture/sublayers.h"
#include "display/draw_target.h"
#include "display/theme_fonts.h"
#include "foundation/text_string.h"
#include "gui/check_box.h"
#include "gui/label.h"
#include "gui/list_view.h"
#include "gui/scroller.h"
#include "gui/sizer.h"
#include "gui/text_input.h"

namespace {

class PaintSidePanelProgram : public PaintWindowDriving {
 protected:
  // The extent of a text as the program measures it in a window with a font.
  static Rect measured(WindowRecord* window, uint32_t font, const char* text) {
    DrawStackEntry entry;
    draw_push(&entry, &window->target);
    draw_set_font(font);
    Rect r{};
    text_extent(text, text_length(text), &r);
    draw_pop();
    return r;
  }

  // The faults of one shown gadget's text: where it is drawn (text_x from the gadget's left
  // edge) must lie inside the gadget's width.
  static void text_whole(const GadgetRecord& g, const char* text, uint32_t font, int32_t text_x,
                         const std::string& where, std::vector<std::string>* faults) {
    if (!text || !*text) return;
    const Rect r = measured(g.window, font, text);
    const int32_t width = g.box.rect.x2 - g.box.rect.x1;
    if (text_x + r.x1 < 0 || text_x + r.x2 > width)
      faults->push_back(where + ": \"" + text + "\" needs " + std::to_string(r.x2 - r.x1) + " px from " +
                        std::to_string(text_x + r.x1) + ", the gadget is " + std::to_string(width) + " wide");
  }

  // The faults of the side panel as it is shown now.
  static std::vector<std::string> panel_faults(PictureWindow* p, const char* page) {
    std::vector<std::string> faults;
    GadgetRecord* all[kPanelGadgetMax];
    const int32_t n = panel_all_gadgets(p, all, kPanelGadgetMax);
    std::vector<GadgetRecord*> shown;
    for (int32_t i = 0; i < n; ++i)
      if ((all[i]->flags & GADGET_VISIBLE) && all[i]->box.rect.x2 > all[i]->box.rect.x1) shown.push_back(all[i]);
    const SidePanel& panel = p->panel;
    // The pane lists stand below the side area, the others in one of the four areas.
    const GadgetRecord* lists[] = {&panel.entry_list.gadget.gadget, &panel.short_list.gadget.gadget,
                                   &panel.split_sizer.gadget.gadget, &panel.width_sizer.gadget.gadget,
                                   &panel.colour_list.gadget.gadget};
    for (GadgetRecord* g : shown) {
      const Rect& r = g->box.rect;
      char at[96];
      std::snprintf(at, sizeof at, "%s page: the gadget at (%d, %d, %d, %d)", page, r.x1, r.y1, r.x2, r.y2);
      std::string where = at;
      if (g->handler == label_handler) {
        const auto* l = static_cast<const LabelGadget*>(g->owner);
        const auto* v = static_cast<const GadgetValue*>(g->value);
        text_whole(*g, value_text(v, v->choice), l->font_code, l->text_x, where, &faults);
      } else if (g->handler == control_handler) {
        const auto* c = reinterpret_cast<const CheckBoxGadget*>(g);
        text_whole(*g, value_text(static_cast<const GadgetValue*>(g->value), 0), c->font_code, c->text_x, where,
                   &faults);
      } else if (g->handler != scroller_handler && g->handler != input_handler && g->handler != list_handler &&
                 g->handler != sizer_handler && g != &panel.model_view.gadget) {
        // A button: the text its face shows, unless a face drawer of its own draws it.
        const auto* b = reinterpret_cast<const ButtonGadget*>(g);
        const auto* v = static_cast<const GadgetValue*>(g->value);
        const bool menu_list = (b->button_flags & BUTTON_MENU_LIST) != 0;
        if (!b->face_drawer && v) text_whole(*g, value_text(v, menu_list ? 0 : v->choice), b->face_code, b->text_x,
                                             where, &faults);
      }
      if (std::find(std::begin(lists), std::end(lists), g) != std::end(lists)) continue;
      bool inside = false;
      for (const Rect& a : panel.area_rects)
        inside = inside || (r.x1 >= a.x1 && r.x2 <= a.x2 && r.y1 >= a.y1 && r.y2 <= a.y2);
      if (!inside) faults.push_back(where + " lies outside the areas of the side panel");
    }
    for (size_t i = 0; i < shown.size(); ++i)
      for (size_t k = i + 1; k < shown.size(); ++k) {
        const Rect &a = shown[i]->box.rect, &b = shown[k]->box.rect;
        if (a.x1 < b.x2 && b.x1 < a.x2 && a.y1 < b.y2 && b.y1 < a.y2) {
          char text[160];
          std::snprintf(text, sizeof text, "%s page: the gadgets at (%d, %d, %d, %d) and (%d, %d, %d, %d) overlap",
                        page, a.x1, a.y1, a.x2, a.y2, b.x1, b.y1, b.x2, b.y2);
          faults.push_back(text);
        }
      }
    return faults;
  }

  // The steps that bring the pointer to a place of the slot column that no gadget covers, so
  // that no gadget is lit and no tip opens while the screen is read.
  std::vector<Step> pointer_aside(PictureWindow** p) {
    return {{[this, p] {
      int x = 0, y = 0;
      if (!free_point(&(*p)->level->window, (*p)->panel.area_rects[1], &x, &y)) return false;
      xtest_move_to(observer_, xid(&(*p)->level->window), x, y);
      return true;
    }, 5}};
  }
};

// Every tool page, the page shown before any tool is chosen included: its labels, check boxes
// and the texts of its buttons lie whole inside their gadgets, and the gadgets inside their
// areas without overlapping.
TEST_F(PaintSidePanelProgram, EveryToolPageShowsItsTextsWhole) {
  XsheetWindow* x = nullptr;
  PictureWindow* p = nullptr;
  std::vector<Step> steps = picture_shown("pages", &x, &p);
  std::vector<std::string> faults;
  for (int32_t i = 0; i < kTools; ++i) {
    for (Step& s : tool_choosing(&p, i)) steps.push_back(s);
    steps.push_back({[&, i] {
      const char* pages[kTools] = {"M", "P", "F", "O", "L", "D"};
      for (const std::string& f : panel_faults(p, pages[i])) faults.push_back(f);
      return true;
    }});
  }
  for (Step& s : saving(&x)) steps.push_back(s);
  EXPECT_TRUE(run_steps(steps));
  for (const std::string& f : faults) ADD_FAILURE() << f;
}

// Each row of the entry list clicked in turn: the colour section shows the palette page of the
// movie's, the scene's and the picture's scopes and of their sublayers, each with its texts whole.
TEST_F(PaintSidePanelProgram, EveryPaletteRowShowsItsTextsWhole) {
  XsheetWindow* x = nullptr;
  PictureWindow* p = nullptr;
  std::vector<Step> steps = picture_shown("rows", &x, &p);
  std::vector<std::string> faults;
  int32_t shown_rows = 0;
  for (int32_t row = 0; row < 8; ++row) {
    steps.push_back({[&, row] {
      ListGadget& list = p->panel.entry_list.gadget;
      int cx = 0, cy = 0;
      row_point(list, row, &cx, &cy);
      // Only the rows the list shows whole are clicked.
      if (row >= int32_t(list_row_count(&list)) || cy + list.row_height / 2 > list.view.y2) return true;
      xtest_move_to(observer_, xid(&p->level->window), cx, cy);
      button(true);
      button(false);
      return true;
    }, 10});
    steps.push_back({[&, row] {
      ListGadget& list = p->panel.entry_list.gadget;
      int cx = 0, cy = 0;
      row_point(list, row, &cx, &cy);
      if (row >= int32_t(list_row_count(&list)) || cy + list.row_height / 2 > list.view.y2) return true;
      if (p->panel.entry_list.value.choice != uint32_t(row)) return false;
      ++shown_rows;
      const std::string page = "row " + std::to_string(row) + " palette";
      for (const std::string& f : panel_faults(p, page.c_str())) faults.push_back(f);
      return true;
    }});
  }
  for (Step& s : saving(&x)) steps.push_back(s);
  EXPECT_TRUE(run_steps(steps));
  EXPECT_GE(shown_rows, 3) << "the entry list shows the movie, the scene and the picture";
  for (const std::string& f : faults) ADD_FAILURE() << f;
}

// The level's row of the entry list is named as the level's head in the x-sheet names it: a
// level made with the x-sheet has no name of its own, and its row shows its label ("A (Level)").
// Fault: the row showed "? (Level)".
TEST_F(PaintSidePanelProgram, TheLevelsRowShowsTheLevelsLabel) {
  constexpr uint32_t kLevelOwnerRow = 4;  // the owner rows: movie 0, scene, x-sheet, content, level
  XsheetWindow* x = nullptr;
  PictureWindow* p = nullptr;
  ASSERT_TRUE(run_steps(picture_shown("labelled", &x, &p)));
  ASSERT_TRUE(wait_idle());
  const auto* level = static_cast<const ColumnEntry*>(p->state.level);
  ASSERT_NE(level, nullptr);
  ASSERT_NE(level->column, nullptr);
  ASSERT_STRNE(level->column->content_name, "");
  const SublayerEntry* row = nullptr;
  for (const SublayerEntry* e = p->state.sublayers; e && !row; e = e->next)
    if ((e->kind & (kRowKindMask | 7)) == kLevelOwnerRow) row = e;
  ASSERT_NE(row, nullptr) << "the entry list has no row of the level";
  EXPECT_STREQ(row->name, level->column->content_name);
  EXPECT_TRUE(run_steps(saving(&x)));
}

// The entry list shows the rows its half of the pane holds; its scroll bar brings the lowest
// row into view, and a click there makes it the current row.
// Fault: the entry list and the colour list went into the window without their scroll bars, so
// the rows below their view could not be reached with the pointer.
TEST_F(PaintSidePanelProgram, TheEntryListScrollsToItsLastRow) {
  XsheetWindow* x = nullptr;
  PictureWindow* p = nullptr;
  ASSERT_TRUE(run_steps(picture_shown("lowest", &x, &p)));
  ASSERT_TRUE(wait_idle());
  ListGadget& list = p->panel.entry_list.gadget;
  const int32_t last = int32_t(list_row_count(&list)) - 1;
  ASSERT_GT((last + 1) * list.row_height, list.view.y2 - list.view.y1) << "the list shows every row whole";
  const std::vector<Step> steps = {
      {[&, passes = 0]() mutable { return list_row_click_by_arrows(&p->level->window, list, last, &passes); }, 5},
      settled([&] { return p->panel.entry_list.value.choice == uint32_t(last); }),
  };
  EXPECT_TRUE(run_steps(steps)) << "the list's scroll bar does not bring its last row into view";
  EXPECT_EQ(p->panel.entry_list.value.choice, uint32_t(last));
  EXPECT_TRUE(run_steps(saving(&x)));
}

// Two palettes made at the scene's row, each with its name and the number typed into "Code:":
// the entry list holds both under their own numbers, and the row of one shows its number in
// "Code:".
// Fault: the palette buttons read the field's gadget code (221) for its number, so every new
// palette was number 221 whatever was typed, and a palette row wrote its number over that code.
TEST_F(PaintSidePanelProgram, NewPalettesTakeTheNumbersTypedIntoCode) {
  XsheetWindow* x = nullptr;
  PictureWindow* p = nullptr;
  std::vector<Step> steps = picture_shown("numbered", &x, &p);
  // The palette row of a name, with its row index, or null.
  const auto palette_row = [&](const char* name, int32_t* index) -> const SublayerEntry* {
    int32_t row = 0;
    for (const SublayerEntry* e = p->state.sublayers; e; e = e->next, ++row) {
      if ((e->kind & kRowPalette) && e->name && std::strcmp(e->name, name) == 0) {
        if (index) *index = row;
        return e;
      }
    }
    return nullptr;
  };
  const auto window = [&] { return &p->level->window; };
  const struct {
    const char* name;
    const char* code;
  } palettes[] = {{"Characters", "7"}, {"Props", "9"}};
  for (const auto& palette : palettes) {
    steps.push_back({[&, passes = 0]() mutable {
      return list_row_click_by_arrows(&p->level->window, p->panel.entry_list.gadget, 1, &passes);  // the scene
    }, 5});
    steps.push_back({[&] { return p->panel.entry_list.value.choice == 1; }, 5});
    for (const Step& s : field_typing(window, [&] { return &p->panel.entry_name.gadget; }, palette.name)) steps.push_back(s);
    for (const Step& s : field_typing(window, [&] { return &p->panel.palette_code.gadget; }, palette.code)) steps.push_back(s);
    steps.push_back({[&] {
      click_in_level(p, p->panel.new_palette.gadget.gadget);
      return true;
    }, 5});
    steps.push_back({[&, name = palette.name] { return palette_row(name, nullptr) != nullptr; }, 10});
  }
  ASSERT_TRUE(run_steps(steps));
  ASSERT_TRUE(wait_idle());
  int32_t characters_row = -1;
  for (const auto& palette : palettes) {
    const SublayerEntry* e = palette_row(palette.name, palette.name == palettes[0].name ? &characters_row : nullptr);
    ASSERT_NE(e, nullptr) << palette.name;
    EXPECT_EQ(std::to_string(e->kind >> kRowOpacityShift & 0xFF), palette.code) << palette.name;
  }
  steps = {{[&, passes = 0]() mutable {
             return list_row_click_by_arrows(&p->level->window, p->panel.entry_list.gadget, characters_row, &passes);
           }, 5},
           settled([&] { return p->panel.entry_list.value.choice == uint32_t(characters_row); })};
  EXPECT_TRUE(run_steps(steps));
  EXPECT_EQ(p->panel.palette_code.value.magnitude, 7u) << "\"Code:\" shows the palette's number";
  EXPECT_EQ(p->panel.palette_code.value.value, uint32_t(kPanelPaletteCode)) << "the field keeps its code";
  EXPECT_TRUE(run_steps(saving(&x)));
}

// Each tool page chosen after another: the screen shows what the window shows when it is drawn
// afresh (the whole window exposed), so no pixel of the page before is left.
TEST_F(PaintSidePanelProgram, AToolPageSwitchLeavesNothingOfThePageBefore) {
  XsheetWindow* x = nullptr;
  PictureWindow* p = nullptr;
  EXPECT_TRUE(run_steps(picture_shown("switched", &x, &p)));
  ASSERT_NE(p, nullptr);
  const char* names[kTools] = {"M", "P", "F", "O", "L", "D"};
  // From the fill page, whose rows are the most, to each other page, and back to it.
  const int32_t order[] = {2, 0, 2, 1, 2, 3, 2, 4, 2, 5};
  int32_t before = 5;
  for (int32_t i : order) {
    std::vector<Step> steps = tool_choosing(&p, i);
    for (Step& s : pointer_aside(&p)) steps.push_back(s);
    ASSERT_TRUE(run_steps(steps));
    ASSERT_TRUE(wait_idle());
    EXPECT_EQ(afresh_difference(p), "") << "from page " << names[before] << " to page " << names[i];
    before = i;
  }
  EXPECT_TRUE(run_steps(saving(&x)));
}

// Each pen slot chosen after another: the chosen slot alone shows the mark of the current slot,
// as the window drawn afresh shows it.
// Fault: the slot left was drawn again while it was still the current one, so it kept its mark
// beside the mark of the slot chosen.
TEST_F(PaintSidePanelProgram, APenSlotChosenTakesTheCurrentMarkFromTheSlotBefore) {
  XsheetWindow* x = nullptr;
  PictureWindow* p = nullptr;
  EXPECT_TRUE(run_steps(picture_shown("slots", &x, &p)));
  ASSERT_NE(p, nullptr);
  int32_t before = p->pen_page;
  for (int32_t slot : {2, 0, 3, 1, 0}) {
    std::vector<Step> steps = pen_choosing(&p, slot);
    for (Step& s : pointer_aside(&p)) steps.push_back(s);
    ASSERT_TRUE(run_steps(steps));
    ASSERT_TRUE(wait_idle());
    EXPECT_EQ(afresh_difference(p), "") << "from slot " << before + 1 << " to slot " << slot + 1;
    before = slot;
  }
  EXPECT_TRUE(run_steps(saving(&x)));
}

// The picker page with the side area dragged narrow by its sizer, step by step towards the left
// edge, then wide again: at every width each shown gadget and its text lie inside its area (the
// range buttons, narrow enough, stay shown); widened, the status line shows its whole text.
// Fault: a check box or menu alone on a line wider than the area was squeezed to the area and
// drew its text past the area's edge, over the canvas; and the status line, cut to a narrow
// label, stayed cut when the label was laid out wider, until its text next changed.
TEST_F(PaintSidePanelProgram, ANarrowedPickerPageStaysInsideAndWidenedShowsItsWholeLine) {
  XsheetWindow* x = nullptr;
  PictureWindow* p = nullptr;
  std::vector<Step> steps = picture_shown("narrowed", &x, &p);
  for (Step& s : tool_choosing(&p, 1)) steps.push_back(s);  // P
  ASSERT_TRUE(run_steps(steps));
  ASSERT_TRUE(wait_idle());
  // The side area's sizer pressed, moved halfway and then to the window's x `to`, and let go.
  const auto sizer_drag = [&](int to) {
    int sx = 0, sy = 0;
    hit_centre(p->panel.width_sizer.gadget.gadget, &sx, &sy);
    const Window window = xid(&p->level->window);
    return std::vector<Step>{acted([&, window, sx, sy] {
                               xtest_move_to(observer_, window, sx, sy);
                               button(true);
                             }),
                             acted([&, window, sx, sy, to] { xtest_move_to(observer_, window, (sx + to) / 2, sy); }),
                             acted([&, window, sy, to] { xtest_move_to(observer_, window, to, sy); }),
                             acted([&] { button(false); })};
  };
  int start = 0, sy = 0;
  hit_centre(p->panel.width_sizer.gadget.gadget, &start, &sy);
  const int32_t wide = p->panel.tool_width;
  for (int to : {start - 100, start - 200, start - 300, start - 400}) {
    ASSERT_TRUE(run_steps(sizer_drag(to)));
    ASSERT_TRUE(wait_idle());
    const std::string page = "P, the sizer dragged to " + std::to_string(to);
    for (const std::string& f : panel_faults(p, page.c_str())) ADD_FAILURE() << f;
    EXPECT_TRUE(p->panel.get_range.gadget.gadget.flags & GADGET_VISIBLE) << page;
  }
  EXPECT_LT(p->panel.tool_width, wide / 2) << "the drag narrowed the tool area";
  ASSERT_TRUE(run_steps(sizer_drag(start + 100)));
  ASSERT_TRUE(wait_idle());
  for (const std::string& f : panel_faults(p, "P, widened")) ADD_FAILURE() << f;
  char whole[kStatusTextBytes];
  picture_info_text(p, whole, sizeof whole);
  const LabelGadget& status = p->panel.status.gadget;
  const Rect text = measured(&p->level->window, status.font_code, whole);
  ASSERT_LE(text.x2 - text.x1 + 2 * status.hmargin, status.gadget.box.rect.x2 - status.gadget.box.rect.x1)
      << "the widened status label holds \"" << whole << "\"";
  EXPECT_STREQ(p->status_text, whole);
  EXPECT_TRUE(run_steps(saving(&x)));
}

}  // namespace
