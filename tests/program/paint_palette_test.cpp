// Palettes of the Paint variant in the program as it is assembled, made and filled as an animator
// fills them: a palette made at the scene's row of the entry list, a colour typed into the colour
// editor and appended with "Add entry"; the colour list then selects the new colour, as it is used
// and as it is shown, so that "Update entry" writes into the colour the list shows selected.
// Paint of a palette colour follows the colour when the palette changes: on the canvas, in the
// saved scene opened again, and where undo and redo give the paint back. "Unify palettes" moves
// the paint of another palette onto the chosen one and leaves every painted pixel as it was.
#include "tests/program/paint_driving.h"

#include <X11/keysym.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "capture/sublayers.h"
#include "gui/list_view.h"
#include "scene/exposure_column.h"
#include "tests/support/disk_files.h"

namespace {

class PaintPaletteProgram : public PaintWindowDriving {
 protected:
  // The steps of a click on the box of "Palette colors", until it is on or off.
  std::vector<Step> palette_colours_switching(PictureWindow** p, bool on) {
    return {{[this, p] {
               const Rect& r = (*p)->panel.palette_colours.gadget.gadget.box.rect;
               xtest_move_to(observer_, xid(&(*p)->level->window), r.x1 + 8, (r.y1 + r.y2) / 2);
               button(true);
               button(false);
               return true;
             }, 5},
            {[p, on] { return ((*p)->panel.palette_colours.value.choice & 1) == (on ? 1u : 0u); }, 5}};
  }

  // The steps that make a scene with the picture "a1" on the canvas, a palette at the owner's
  // row of the entry list (by default the scene's; its first colour black) and red typed into
  // the colour editor and appended with "Add entry" as its second colour.
  std::vector<Step> palette_with_red(const char* scene, XsheetWindow** x, PictureWindow** p, uint32_t owner = 1) {
    std::vector<Step> steps = palette_made(scene, x, p, owner);
    for (Step& s : palette_colours_switching(p, false)) steps.push_back(s);
    steps.push_back({[p] { return placed((*p)->panel.colour_inputs[kRowRed].gadget.gadget); }, 5});
    // Red whole: the pen's colour is the program's, and a case before may have left another
    // colour in it.
    for (const auto& [row, value] : {std::pair{kRowAlpha, "255"}, std::pair{kRowRed, "255"},
                                     std::pair{kRowGreen, "0"}, std::pair{kRowBlue, "0"}})
      for (Step& s : colour_typing(p, row, value)) steps.push_back(s);
    steps.push_back({[p] { return slot_colour(*p) == 0xFFFF0000u; }, 5});
    for (Step& s : palette_colours_switching(p, true)) steps.push_back(s);
    for (Step& s : entry_row_clicking(p, [p] { return first_palette_row(*p); })) steps.push_back(s);
    steps.push_back({[p] { return placed((*p)->panel.new_entry.gadget.gadget); }, 5});
    steps.push_back({[this, p] {
      click_in_level(*p, (*p)->panel.new_entry.gadget.gadget);
      return true;
    }, 5});
    steps.push_back({[p] { return (*p)->palette.count == 2; }, 10});
    return steps;
  }

  // The colour word of the current pen slot: a direct colour or a palette reference.
  static uint32_t slot_word(const PictureWindow* p) { return p->state.colour_slots[std::clamp(p->pen_page, 0, 4)]; }

  // The steps of a click on a row of the colour list, until it is the list's value.
  std::vector<Step> colour_row_clicking(PictureWindow** p, int32_t row) {
    return {{[this, p, row, passes = 0]() mutable {
               return list_row_click_by_arrows(&(*p)->level->window, (*p)->panel.colour_list.gadget, row, &passes);
             }, 5},
            {[p, row] { return (*p)->panel.colour_list.value.choice == uint32_t(row); }, 5}};
  }

  // The canvas word at (x, y), 0 without a canvas.
  static uint32_t canvas_at(const PictureWindow* p, int32_t x, int32_t y) {
    const std::vector<uint32_t> c = canvas(p);
    return c.empty() ? 0u : c[size_t(y) * size_t(p->state.canvas_width) + size_t(x)];
  }

  // The steps of palette_with_red, then red picked from the colour list and the blank picture
  // filled with it at (100, 100).
  std::vector<Step> red_filled(const char* scene, XsheetWindow** x, PictureWindow** p, uint32_t owner = 1) {
    std::vector<Step> steps = palette_with_red(scene, x, p, owner);
    for (Step& s : colour_row_clicking(p, 1)) steps.push_back(s);
    steps.push_back({[p] { return (slot_word(*p) & 0xFF00FFFFu) == 0x00000001u; }, 5});  // red's reference
    for (Step& s : tool_choosing(p, 2)) steps.push_back(s);  // F
    for (Step& s : stroke(p, {{100, 100}})) steps.push_back(s);
    steps.push_back({[p] { return canvas_at(*p, 100, 100) == 0xFFFF0000u; }, 10});
    return steps;
  }

  // With the palette's red selected in the colour list: the draw tool, "Coupling" on, "Palette
  // colors" off and a value typed into Red, which the coupling writes into the palette's red.
  std::vector<Step> coupled_red_typing(PictureWindow** p, const char* value) {
    std::vector<Step> steps = tool_choosing(p, 5);  // D
    steps.push_back({[p] { return placed((*p)->panel.coupling.gadget.gadget); }, 5});
    steps.push_back({[this, p] {
      if ((*p)->panel.coupling.value.choice & 1) return true;
      const Rect& r = (*p)->panel.coupling.gadget.gadget.box.rect;
      xtest_move_to(observer_, xid(&(*p)->level->window), r.x1 + 8, (r.y1 + r.y2) / 2);
      button(true);
      button(false);
      return true;
    }, 5});
    steps.push_back({[p] { return ((*p)->panel.coupling.value.choice & 1) != 0; }, 5});
    for (Step& s : palette_colours_switching(p, false)) steps.push_back(s);
    steps.push_back({[p] { return placed((*p)->panel.colour_inputs[kRowRed].gadget.gadget); }, 5});
    for (Step& s : red_typing(p, value)) steps.push_back(s);
    const uint32_t colour = 0xFF000000u | uint32_t(std::atoi(value)) << 16;
    steps.push_back({[p, colour] { return (*p)->palette.colours[1] == colour; }, 10});
    return steps;
  }
};

// "Add entry" appends the colour of the editor and selects it in the colour list; the row the
// list shows selected is the row "Update entry" then writes into.
// Fault: the new colour became the colour list's value while the list went on showing the row
// selected before (the first colour) as its selected row, so "Update entry" changed a colour
// other than the one the list showed selected.
TEST_F(PaintPaletteProgram, AddEntrySelectsTheNewColourAsTheListShowsIt) {
  XsheetWindow* x = nullptr;
  PictureWindow* p = nullptr;
  ASSERT_TRUE(run_steps(palette_with_red("inks", &x, &p)));
  ASSERT_TRUE(wait_idle());
  EXPECT_EQ(p->palette.colours[1], 0xFFFF0000u) << "the typed red is the palette's second colour";
  EXPECT_EQ(p->panel.colour_list.value.choice, 1u) << "the new colour is the colour list's selected row";
  EXPECT_EQ(p->panel.colour_list.gadget.current_row, 1u) << "the colour list shows the new colour selected";
  EXPECT_TRUE(run_steps(saving(&x)));
}
// The picker on paint of a palette colour takes the colour as a palette reference: the colour
// list selects the picked colour, as it is used and as it is shown.
// Fault: the list's value became the picked colour while it went on showing the row selected
// before, so "Update entry" then wrote into a colour the list did not show selected.
TEST_F(PaintPaletteProgram, ThePickerSelectsThePickedPaletteColourAsTheListShowsIt) {
  XsheetWindow* x = nullptr;
  PictureWindow* p = nullptr;
  std::vector<Step> steps = palette_with_red("ink-picks", &x, &p);
  for (Step& s : colour_row_clicking(&p, 1)) steps.push_back(s);
  steps.push_back({[&] { return (slot_word(p) & 0xFF00FFFFu) == 0x00000001u; }, 5});  // red's reference
  for (Step& s : tool_choosing(&p, 2)) steps.push_back(s);  // F
  for (Step& s : stroke(&p, {{100, 100}})) steps.push_back(s);
  steps.push_back({[&] {
    const std::vector<uint32_t> c = canvas(p);
    return !c.empty() && c[size_t(100) * size_t(p->state.canvas_width) + 100] == 0xFFFF0000u;  // shown resolved
  }, 10});
  for (Step& s : colour_row_clicking(&p, 0)) steps.push_back(s);
  steps.push_back({[&] { return p->panel.colour_list.gadget.current_row == 0; }, 5});
  for (Step& s : tool_choosing(&p, 1)) steps.push_back(s);  // P
  for (Step& s : stroke(&p, {{100, 100}})) steps.push_back(s);
  steps.push_back({[&] { return (slot_word(p) & 0xFF00FFFFu) == 0x00000001u; }, 10});
  ASSERT_TRUE(run_steps(steps));
  ASSERT_TRUE(wait_idle());
  EXPECT_EQ(p->panel.colour_list.value.choice, 1u) << "the picked colour is the colour list's selected row";
  EXPECT_EQ(p->panel.colour_list.gadget.current_row, 1u) << "the colour list shows the picked colour selected";
  EXPECT_TRUE(run_steps(saving(&x)));
}

// A fill of red, the palette's second colour, then the red changed in the palette through
// "Coupling": the painted area shows the new colour at once; the scene saved, closed and opened
// again from its file shows it in the new colour, and a further change recolours it again.
TEST_F(PaintPaletteProgram, AChangedPaletteColourRecoloursThePaintedPicture) {
  XsheetWindow* x = nullptr;
  PictureWindow* p = nullptr;
  std::vector<Step> steps = red_filled("ink-changes", &x, &p);
  for (Step& s : coupled_red_typing(&p, "128")) steps.push_back(s);
  steps.push_back({[&] { return canvas_at(p, 100, 100) == 0xFF800000u; }, 10});
  for (Step& s : saved_and_reopened("ink-changes", &x, &p)) steps.push_back(s);
  ASSERT_TRUE(run_steps(steps));
  ASSERT_TRUE(wait_idle());
  EXPECT_EQ(canvas_at(p, 100, 100), 0xFF800000u) << "the scene opened again shows the area in the changed colour";
  // The picture still refers to the palette: a further change recolours it again.
  steps = entry_row_clicking(&p, [&p] { return first_palette_row(p); });
  steps.push_back({[&] { return p->palette.handle_ref && p->palette.count == 2; }, 5});
  for (Step& s : colour_row_clicking(&p, 1)) steps.push_back(s);
  for (Step& s : coupled_red_typing(&p, "64")) steps.push_back(s);
  ASSERT_TRUE(run_steps(steps));
  ASSERT_TRUE(wait_idle());
  EXPECT_EQ(canvas_at(p, 100, 100), 0xFF400000u) << "the reopened picture follows the palette's next change";
  EXPECT_TRUE(run_steps(saving(&x)));
}
// A palette of the level's content, the palette its levels share: the entry list offers the
// content's row between the x-sheet's and the level's, a palette made there is kept with the
// content, and a fill of its red follows the red changed through "Coupling", on the canvas and
// in the scene saved and opened again.
// Fault: the window never took the level's content, so the list had no row for it and no
// palette could be made there or chosen from there.
TEST_F(PaintPaletteProgram, APaletteOfTheLevelsContentRecoloursThePaintedPicture) {
  XsheetWindow* x = nullptr;
  PictureWindow* p = nullptr;
  std::vector<Step> steps = red_filled("content-inks", &x, &p, 3);
  for (Step& s : coupled_red_typing(&p, "128")) steps.push_back(s);
  steps.push_back({[&] { return canvas_at(p, 100, 100) == 0xFF800000u; }, 10});
  for (Step& s : saved_and_reopened("content-inks", &x, &p)) steps.push_back(s);
  ASSERT_TRUE(run_steps(steps));
  ASSERT_TRUE(wait_idle());
  EXPECT_EQ(canvas_at(p, 100, 100), 0xFF800000u) << "the scene opened again shows the area in the changed colour";
  const int32_t palette = first_palette_row(p);
  EXPECT_GT(palette, owner_row(p, 3)) << "the palette is listed under the content's row";
  EXPECT_LT(palette, owner_row(p, 4)) << "and above the level's row";
  const ExposureColumn* content = static_cast<ColumnEntry*>(p->state.level)->column;
  const AttributeRecord* kept = content ? attribute_record(content->attributes) : nullptr;
  ASSERT_NE(kept, nullptr) << "the content keeps the palette";
  EXPECT_EQ(kept->tag, 'P');
  EXPECT_EQ(kept->owner, '3');
  EXPECT_TRUE(run_steps(saving(&x)));
}
// The fill of a palette colour undone and redone, and a stroke over it undone: the area the
// undo and the redo give back still follows the palette's colour.
TEST_F(PaintPaletteProgram, UndoAndRedoGiveBackPaintThatFollowsThePalette) {
  XsheetWindow* x = nullptr;
  PictureWindow* p = nullptr;
  const auto all = [&p](uint32_t word) {
    const std::vector<uint32_t> c = canvas(p);
    return !c.empty() && std::all_of(c.begin(), c.end(), [word](uint32_t v) { return v == word; });
  };
  std::vector<Step> steps = red_filled("ink-undone", &x, &p);
  steps.push_back({[&] { return all(0xFFFF0000u); }, 10});
  steps.push_back({[&] {
    click_in_level(p, p->panel.undo.gadget.gadget);
    return true;
  }, 10});
  steps.push_back({[&] { return all(kTransparentWord); }, 10});
  steps.push_back({[&] {
    key(XK_y, true);
    return true;
  }, 10});
  steps.push_back({[&] { return all(0xFFFF0000u); }, 10});
  for (Step& s : colour_row_clicking(&p, 0)) steps.push_back(s);  // black
  for (Step& s : tool_choosing(&p, 5)) steps.push_back(s);  // D
  for (Step& s : stroke(&p, {{60, 100}, {100, 100}, {140, 100}})) steps.push_back(s);
  steps.push_back({[&] { return !all(0xFFFF0000u); }, 10});
  steps.push_back({[&] {
    click_in_level(p, p->panel.undo.gadget.gadget);
    return true;
  }, 10});
  steps.push_back({[&] { return all(0xFFFF0000u); }, 10});
  for (Step& s : colour_row_clicking(&p, 1)) steps.push_back(s);
  for (Step& s : coupled_red_typing(&p, "128")) steps.push_back(s);
  ASSERT_TRUE(run_steps(steps));
  ASSERT_TRUE(wait_idle());
  const std::vector<uint32_t> c = canvas(p);
  EXPECT_EQ(std::count(c.begin(), c.end(), 0xFF800000u), std::ptrdiff_t(c.size()))
      << "the whole fill given back by the redo and the undo follows the palette";
  EXPECT_TRUE(run_steps(saving(&x)));
}

// A fill with a palette colour taken back with "Undo": the status line tells the picture's size,
// as it does whenever no control is in use; it tells a palette colour only while the colour is
// being chosen in the colour list.
// Fault: the undo made the palette current again, and from then on the line read "Palette: 0
// Index: 0 ..." whatever the pointer did.
TEST_F(PaintPaletteProgram, UndoLeavesTheStatusLineToThePicturesSize) {
  XsheetWindow* x = nullptr;
  PictureWindow* p = nullptr;
  std::vector<Step> steps = red_filled("line-undone", &x, &p);
  steps.push_back(acted([&] { click_in_level(p, p->panel.undo.gadget.gadget); }));
  steps.push_back(settled([&] { return canvas_at(p, 100, 100) == kTransparentWord; }));
  ASSERT_TRUE(run_steps(steps));
  ASSERT_TRUE(wait_idle());
  const std::string size = "Resolution: " + std::to_string(p->state.canvas_width) + "x" +
                           std::to_string(p->state.canvas_height) + " ";
  EXPECT_EQ(std::string(p->status_text).substr(0, size.size()), size) << p->status_text;
  EXPECT_TRUE(run_steps(saving(&x)));
}

// Three strokes: the first (black) and second (red) colour of a palette made at the scene's
// row, and green, the second colour of a palette with the number 7 loaded from a file. "Unify
// palettes" onto the first palette moves the green paint onto it and changes no pixel: the canvas
// shows the same picture, the stored picture refers to the first palette alone, and the scene
// saved and opened again shows it too.
// Fault: the black that every new palette starts with, having no name, counted as a free entry
// and green was given its place, so the black stroke turned green.
TEST_F(PaintPaletteProgram, UnifyPalettesKeepsEveryPaintedColour) {
  XsheetWindow* x = nullptr;
  PictureWindow* p = nullptr;
  const std::string folder = data_root() + "/../palettes";
  mkdir(folder.c_str(), 0775);
  text_file_write(folder + "/greens.txt", "TAMLO COLORS\n\nID=7\nNAME=Greens\n\n255 0 0 0\n255 0 255 0 =green\n");
  // The entry list's row of the palette numbered page, -1 without one.
  const auto palette_row = [&p](uint32_t page) {
    int32_t row = 0;
    for (const SublayerEntry* e = p->state.sublayers; e; e = e->next, ++row)
      if ((e->kind & kRowPalette) && (e->kind >> kRowOpacityShift & 0xFF) == page) return row;
    return -1;
  };
  const auto stroke_of = [&](int32_t colour_row, uint32_t reference, int32_t y) {
    std::vector<Step> steps = colour_row_clicking(&p, colour_row);
    steps.push_back({[&, reference] { return slot_word(p) == (0xFF0000u | reference); }, 5});
    for (Step& s : tool_choosing(&p, 5)) steps.push_back(s);  // D
    for (Step& s : stroke(&p, {{20, y}, {200, y}, {200, y + 2}, {20, y + 2}})) steps.push_back(s);
    return steps;
  };
  std::vector<Step> steps = palette_with_red("unified", &x, &p);
  for (Step& s : stroke_of(0, 0x0000, 30)) steps.push_back(s);
  for (Step& s : stroke_of(1, 0x0001, 60)) steps.push_back(s);
  for (Step& s : entry_row_clicking(&p, [] { return 1; })) steps.push_back(s);  // the scene
  for (Step& s : palette_file_choosing(&p, &SidePanel::load_palette, folder, "greens.txt")) steps.push_back(s);
  steps.push_back({[&] { return palette_row(7) >= 0; }, 10});
  for (Step& s : entry_row_clicking(&p, [&] { return palette_row(7); })) steps.push_back(s);
  for (Step& s : stroke_of(1, 0x0701, 90)) steps.push_back(s);
  ASSERT_TRUE(run_steps(steps));
  ASSERT_TRUE(wait_idle());
  const std::vector<uint32_t> painted = canvas(p);
  for (const uint32_t colour : {kBlack, 0xFFFF0000u, 0xFF00FF00u})
    ASSERT_NE(std::count(painted.begin(), painted.end(), colour), 0) << std::hex << colour << " painted";

  // The first palette chosen as the target, then the scene's row, whose "Unify palettes" takes
  // every sublayer of the picture.
  steps = entry_row_clicking(&p, [&] { return palette_row(0); });
  for (Step& s : entry_row_clicking(&p, [] { return 1; })) steps.push_back(s);
  steps.push_back({[&] { return placed(p->panel.unify_palette.gadget.gadget); }, 5});
  steps.push_back({[&] {
    click_in_level(p, p->panel.unify_palette.gadget.gadget);
    return true;
  }, 5});
  steps.push_back({[&] {
    const std::vector<uint32_t> words = stored(p);
    return !words.empty() && std::none_of(words.begin(), words.end(), [](uint32_t v) { return (v & 0xFF00FF00u) == 0x700; });
  }, 10});
  ASSERT_TRUE(run_steps(steps));
  ASSERT_TRUE(wait_idle());
  EXPECT_TRUE(canvas(p) == painted) << "the unified picture shows every pixel as it was painted";
  steps = saved_and_reopened("unified", &x, &p);
  ASSERT_TRUE(run_steps(steps));
  ASSERT_TRUE(wait_idle());
  EXPECT_TRUE(canvas(p) == painted) << "the scene opened again shows every pixel as it was painted";
  EXPECT_TRUE(run_steps(saving(&x)));
}

}  // namespace
