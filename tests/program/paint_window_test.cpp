// The picture window's Paint variant in the program as it is assembled, reached as a user reaches
// it: an x-sheet window of a scene of the scene list, its Actions page, "Edit", the level window's
// "Paint". The Create new picture dialog opens whole with the movie's size, offers a free name
// and asks before it replaces an existing picture; a picture drawn with the pointer and saved
// shows its pixels on the canvas when the scene is opened again from its file; the picker's
// colour reaches the colour editor's fields; a batch-list pen that traces paints along the
// picture's edges.
#include "tests/program/paint_driving.h"

#include <X11/keysym.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "capture/canvas_load.h"
#include "capture/picture_view_overlays.h"
#include "capture/sublayer_commit.h"
#include "scene/movie_record.h"
#include "scene/movie_contents.h"
#include "scene/object_paths.h"
#include "scene/object_store.h"
#include "scene/picture_swap.h"
#include "windows/level/level_window.h"
#include "windows/level/new_picture_dialog.h"
#include "windows/picture/capture_into_level.h"
#include "windows/picture/painting_input.h"
#include "windows/picture/picture_window.h"
#include "windows/picture/colour_editor.h"
#include "windows/picture/side_panel.h"
#include "windows/xsheet/item_commands.h"
#include "paint/stroke_segment.h"

namespace {

class PaintWindowProgram : public PaintWindowDriving {};

// A picture drawn with the pointer and exposed in the x-sheet's first cell, the scene saved and
// its x-sheet window closed: opened again from its file, the cell's picture is on the canvas with
// the pixels it was saved with, and a stroke drawn then is drawn over what the canvas shows.
TEST_F(PaintWindowProgram, ADrawnPictureShowsItsPixelsWhenItsSceneIsOpenedAgain) {
  XsheetWindow* x = nullptr;
  PictureWindow* p = nullptr;
  std::vector<Step> steps = drawn_picture("drawn", &x, &p, {{100, 100}, {140, 120}, {200, 160}, {260, 200}, {300, 260}});
  std::vector<uint32_t> drawn;
  SceneRecord* scene = nullptr;
  steps.push_back({[&] {
    drawn = canvas(p);
    scene = x->xsheet->scene;
    return true;
  }});
  for (Step& s : saved_and_reopened("drawn", &x, &p)) steps.push_back(s);
  std::vector<uint32_t> reopened;
  steps.push_back({[&] {
    reopened = canvas(p);
    return true;
  }});
  for (Step& s : stroke(&p, {{100, 300}, {200, 300}, {300, 300}})) steps.push_back(s);
  std::vector<uint32_t> after;
  steps.push_back({[&] {
    after = canvas(p);
    click_gadget_of(&x->window, *xsheet_window_gadget(x, kXsSave));
    return true;
  }, 5});
  steps.push_back({[&] { return !changed(x->xsheet->scene); }, 10});
  EXPECT_TRUE(run_steps(steps));
  ASSERT_NE(p, nullptr);
  const auto inked = [](const std::vector<uint32_t>& c) {
    return std::count_if(c.begin(), c.end(), [](uint32_t v) { return v != kTransparentWord; });
  };
  ASSERT_GT(inked(drawn), 100) << "the stroke left ink";
  EXPECT_NE(x->xsheet->scene, scene) << "the scene was read again from its file";
  EXPECT_EQ(column_texts(x, 0), std::vector<std::string>{"a1"}) << "the picture is exposed in the first cell";
  EXPECT_EQ(reopened, drawn) << "the canvas shows the saved picture";
  ASSERT_EQ(after.size(), drawn.size());
  int64_t lost = 0;
  for (size_t i = 0; i < drawn.size(); ++i) lost += drawn[i] != kTransparentWord && after[i] == kTransparentWord;
  EXPECT_EQ(lost, 0) << "the canvas after the new stroke keeps the saved pixels";
  EXPECT_GT(inked(after), inked(drawn)) << "the new stroke shows";
}

// "Create..." opens the dialog at a size that shows every control whole, its background painted
// in the dialog's colour, its width and height those of the scene's movie.
TEST_F(PaintWindowProgram, TheCreateDialogOpensWholeWithTheMoviesSize) {
  XsheetWindow* x = nullptr;
  PictureWindow* p = nullptr;
  std::vector<Step> steps = create_dialog_reach("created", &x, &p);
  EXPECT_TRUE(run_steps(steps));
  ASSERT_NE(dialog(p), nullptr);
  EXPECT_TRUE(wait_idle());
  NewPictureDialog* d = dialog(p);
  const WindowRecord& w = d->window;
  const MovieRecord* m = x->xsheet->scene->movie;
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(d->values.width, uint32_t(m->width));
  EXPECT_EQ(d->values.height, uint32_t(m->height));
  EXPECT_EQ(std::string(d->field_texts[0]), std::to_string(m->width)) << "the width field shows it";
  EXPECT_EQ(std::string(d->field_texts[1]), std::to_string(m->height));
  // Every control lies inside the window with room for its text; none overlaps the next row.
  std::vector<const GadgetRecord*> controls;
  for (const GadgetRecord* g = w.gadgets; g; g = g->next) controls.push_back(g);
  ASSERT_GT(controls.size(), 20u);
  for (const GadgetRecord* g : controls) {
    const Rect& r = g->box.rect;
    EXPECT_GE(r.x1, 0);
    EXPECT_GE(r.y1, 0);
    EXPECT_LE(r.x2, w.width) << "inside the window's width " << w.width;
    EXPECT_LE(r.y2, w.height) << "inside the window's height " << w.height;
    EXPECT_GE(r.y2 - r.y1, std::max(12, g->box.min_height)) << "a control at " << r.y1 << " is whole";
    EXPECT_GE(r.x2 - r.x1, g->box.min_width) << "a control at " << r.y1 << " is whole";
  }
  // The window's free places show the dialog's background, as the level window's do.
  int dx = 0, dy = 0, lx = 0, ly = 0;
  ASSERT_TRUE(free_point(&w, Rect{0, 0, w.width, w.height}, &dx, &dy));
  ASSERT_TRUE(free_point(&p->level->window, Rect{0, 0, p->level->window.width, p->level->window.height}, &lx, &ly));
  EXPECT_EQ(pixel(xid(&w), dx, dy), pixel(xid(&p->level->window), lx, ly))
      << "the dialog's background at (" << dx << ", " << dy << ")";
}

// With nothing in use the status line tells the size of the picture on the canvas: the movie's
// size for the first picture, the size typed into the dialog for the next.
// Fault: the line told the capture's default size, 320x240, for every picture.
TEST_F(PaintWindowProgram, TheStatusLineTellsTheSizeOfThePictureOnTheCanvas) {
  XsheetWindow* x = nullptr;
  PictureWindow* p = nullptr;
  std::vector<Step> steps = scene_creating("sized");
  for (Step& s : paint_reach("sized", &x, &p)) steps.push_back(s);
  for (Step& s : picture_creating(&p)) steps.push_back(s);
  ASSERT_TRUE(run_steps(steps));
  ASSERT_TRUE(wait_idle());
  const MovieRecord* m = x->xsheet->scene->movie;
  ASSERT_NE(m, nullptr);
  ASSERT_EQ(p->state.canvas_width, m->width);
  const std::string first = "Resolution: " + std::to_string(m->width) + "x" + std::to_string(m->height) + " ";
  EXPECT_EQ(std::string(p->status_text).substr(0, first.size()), first);

  steps = create_dialog_opening(&p);
  auto window = [&] { return &dialog(p)->window; };
  for (const Step& s : field_typing(window, [&] { return &dialog(p)->fields[0]; }, "400")) steps.push_back(s);
  for (const Step& s : field_typing(window, [&] { return &dialog(p)->fields[1]; }, "300")) steps.push_back(s);
  steps.push_back({[&] {
    click_gadget_of(&dialog(p)->window, dialog(p)->create_button.gadget);
    return true;
  }, 10});
  steps.push_back({[&] { return std::strcmp(p->level->item_name, "a2") == 0 && p->state.canvas_width == 400; }, 5});
  EXPECT_TRUE(run_steps(steps));
  EXPECT_TRUE(wait_idle());
  EXPECT_EQ(std::string(p->status_text).substr(0, 20), "Resolution: 400x300 ");
  EXPECT_TRUE(run_steps(dialog_and_scene_closing(&p, &x)));
}

// A flip to an item of a long name: the status line is cut to its label, and the canvas keeps its
// room beside the side panel.
// Faults: the side panel widened for the whole line until the canvas was a strip ten pixels wide;
// kept from widening, the label drew the rest of the line past its edge, over the canvas.
TEST_F(PaintWindowProgram, ALongStatusLineKeepsTheCanvasAndItsLabel) {
  XsheetWindow* x = nullptr;
  PictureWindow* p = nullptr;
  std::vector<Step> steps = create_dialog_reach("long", &x, &p);
  auto window = [&] { return &dialog(p)->window; };
  // The long name sorts before "a1", which is then the edited picture.
  for (const char* name : {"a0-the-main-character-walks-through-the-rain", "a1"}) {
    for (const Step& s : field_typing(window, [&] { return &dialog(p)->name_field; }, name)) steps.push_back(s);
    steps.push_back({[&, name] { return std::strcmp(p->level->item_name, name) == 0; }, 5});
  }
  for (const Step& s : dialog_closing(&p)) steps.push_back(s);
  ASSERT_TRUE(run_steps(steps));
  ASSERT_TRUE(wait_idle());
  const Rect& view = p->canvas_view.gadget.box.rect;
  const int32_t canvas_before = view.x2 - view.x1;
  steps = {{[this] {
             key(XK_Home);
             return true;
           }},
           {[&] { return p->flip_item != 0; }, 10}};
  ASSERT_TRUE(run_steps(steps)) << "Home shows the item before";
  ASSERT_TRUE(wait_idle());
  ASSERT_EQ(std::string(p->status_text).rfind("Flip: -1 ", 0), 0u) << p->status_text;
  EXPECT_GE(view.x2 - view.x1, canvas_before / 3) << "the canvas keeps its room";
  const LabelGadget& status = p->panel.status.gadget;
  EXPECT_LE(status.text_right, status.gadget.box.rect.x2 - status.gadget.box.rect.x1)
      << "the line \"" << p->status_text << "\" reaches past its label";
  EXPECT_TRUE(run_steps(dialog_and_scene_closing(&p, &x)));
}

// The name field hands its name in with Return only: a name typed and left for another field
// creates nothing; Return in the field then creates the picture.
// Fault: the field's edit ending as the click went to the width field created the picture.
TEST_F(PaintWindowProgram, TheNameFieldCreatesOnlyOnReturn) {
  XsheetWindow* x = nullptr;
  PictureWindow* p = nullptr;
  std::vector<Step> steps = create_dialog_reach("named", &x, &p);
  auto window = [&] { return &dialog(p)->window; };
  for (const Step& s : field_typing(window, [&] { return &dialog(p)->name_field; }, "b7", false)) steps.push_back(s);
  steps.push_back({[&] {
    click_gadget_of(&dialog(p)->window, dialog(p)->fields[0].gadget);  // the width field
    return true;
  }, 10});
  EXPECT_TRUE(run_steps(steps));
  EXPECT_TRUE(wait_idle());
  ASSERT_NE(dialog(p), nullptr);
  EXPECT_STREQ(dialog(p)->name, "b7");
  EXPECT_EQ(level_name_object(p->level, "b7"), nullptr) << "the name field lost the keyboard: nothing created";
  steps = field_typing(window, [&] { return &dialog(p)->name_field; }, "b7", true);
  steps.push_back({[&] { return level_name_object(p->level, "b7") != nullptr; }, 5});
  for (const Step& s : dialog_and_scene_closing(&p, &x)) steps.push_back(s);
  EXPECT_TRUE(run_steps(steps));
}

// With the picture "a1" drawn, "Create..." offers the next free name "a2". "a1" typed into the
// name field and "Create" ask before the drawn picture is emptied: Cancel keeps it on the canvas
// and in the level; "Create" in the question makes a1 a new blank picture.
// Fault: the dialog offered "a1", and Create replaced the drawn picture without a question.
TEST_F(PaintWindowProgram, TheCreateDialogAsksBeforeReplacingAnExistingPicture) {
  XsheetWindow* x = nullptr;
  PictureWindow* p = nullptr;
  std::vector<Step> steps = drawn_picture("kept", &x, &p, {{100, 100}, {160, 130}, {220, 170}, {300, 240}});
  for (Step& s : create_dialog_opening(&p)) steps.push_back(s);
  EXPECT_TRUE(run_steps(steps));
  EXPECT_TRUE(wait_idle());
  ASSERT_NE(dialog(p), nullptr);
  EXPECT_STREQ(dialog(p)->name, "a2") << "the offered name is one no item has";
  const auto inked = [](const std::vector<uint32_t>& c) {
    return std::count_if(c.begin(), c.end(), [](uint32_t v) { return v != kTransparentWord; });
  };
  const auto drawn = inked(canvas(p));
  ASSERT_GT(drawn, 50) << "the stroke left ink";
  const ObjectId a1 = p->state.current_item_id;
  auto window = [&] { return &dialog(p)->window; };
  auto name_field = [&] { return &dialog(p)->name_field; };
  const auto create_over_a1 = [&] {
    std::vector<Step> typed = field_typing(window, name_field, "a1", false);
    typed.push_back({[&] {
      click_gadget_of(&dialog(p)->window, dialog(p)->create_button.gadget);
      return true;
    }, 10});
    return typed;
  };
  steps = create_over_a1();
  for (const Step& s : message_answer(kTextNewOverExisting, 0)) steps.push_back(s);  // "Cancel"
  steps.push_back({[&] { return message_of(kTextNewOverExisting) == nullptr && !dialog(p)->creating; }, 10});
  const bool asked = run_steps(steps);
  EXPECT_TRUE(asked) << "Create over a1 asks first";
  EXPECT_TRUE(wait_idle());
  EXPECT_EQ(p->state.current_item_id, a1);
  EXPECT_EQ(inked(canvas(p)), drawn) << "Cancel keeps the drawn picture";
  steps.clear();
  if (asked) {
    steps = create_over_a1();
    for (const Step& s : message_answer(kTextNewOverExisting, 1)) steps.push_back(s);  // "Create"
    steps.push_back({[&] { return p->state.canvas_map.buffer && inked(canvas(p)) == 0; }, 10});
  }
  EXPECT_TRUE(run_steps(steps)) << "the question's Create makes a1 a blank picture";
  EXPECT_TRUE(run_steps(dialog_and_scene_closing(&p, &x)));
}

// A name typed into the level window's "Item:" field is the name "Create..." offers, and the
// dialog's "Create" makes the picture under it.
// Fault: the dialog never saw the level window's item name and offered "a1".
TEST_F(PaintWindowProgram, TheCreateDialogOffersTheLevelWindowsItemName) {
  XsheetWindow* x = nullptr;
  PictureWindow* p = nullptr;
  std::vector<Step> steps = scene_creating("offered");
  for (Step& s : paint_reach("offered", &x, &p)) steps.push_back(s);
  for (const Step& s : field_typing([&] { return &p->level->window; }, [&] { return &p->level->item_input; }, "walk7",
                                    false))
    steps.push_back(s);
  for (Step& s : create_dialog_opening(&p)) steps.push_back(s);
  ASSERT_TRUE(run_steps(steps));
  EXPECT_STREQ(dialog(p)->name, "walk7");
  steps = {acted([&] { click_gadget_of(&dialog(p)->window, dialog(p)->create_button.gadget); }),
           {[&] { return p->state.current_item_id != 0 && p->state.canvas_map.buffer; }, 10}};
  EXPECT_TRUE(run_steps(steps));
  PathContext context = path_context_root(p->level->scene);
  EXPECT_NE(object_path_parse(&context, "walk7", nullptr, nullptr, nullptr), nullptr);
  EXPECT_TRUE(run_steps(dialog_and_scene_closing(&p, &x)));
}

// The picture filled with red typed into the colour editor's Red field, the second pen slot made
// current, then the picker's key "g" over the picture: the slot takes the red, and the colour
// editor's fields and sliders show it.
TEST_F(PaintWindowProgram, ThePickersColourReachesTheColourEditorsFields) {
  XsheetWindow* x = nullptr;
  PictureWindow* p = nullptr;
  std::vector<Step> steps = scene_creating("picked");
  for (Step& s : paint_reach("picked", &x, &p)) steps.push_back(s);
  for (Step& s : picture_creating(&p)) steps.push_back(s);
  // The side panel is widened by its sizer until the colour editor's fields show.
  int sx = 0, sy = 0;
  steps.push_back({[&] {
    hit_centre(p->panel.width_sizer.gadget.gadget, &sx, &sy);
    xtest_move_to(observer_, xid(&p->level->window), sx, sy);
    button(true);
    return true;
  }, 5});
  steps.push_back({[&] {
    xtest_move_to(observer_, xid(&p->level->window), sx + 100, sy);
    return true;
  }, 5});
  steps.push_back({[&] {
    xtest_move_to(observer_, xid(&p->level->window), sx + 250, sy);
    return true;
  }, 5});
  steps.push_back({[&] {
    button(false);
    return true;
  }, 10});
  steps.push_back({[&] { return placed(p->panel.colour_inputs[kRowRed].gadget.gadget); }, 5});
  steps.push_back({[&] {
    if (p->pen_page != 0) click_in_level(p, p->panel.pens[0].gadget.gadget);
    return true;
  }, 5});
  steps.push_back({[&] { return p->pen_page == 0; }});
  for (Step& s : red_typing(&p, "255")) steps.push_back(s);
  uint32_t red = 0;
  steps.push_back({[&] {
    red = slot_colour(p);
    return (red & 0xFFFFFF) == 0xFF0000 && red >> 24 != 0;
  }, 5});
  // The fill tool and a click on the empty picture: all of it red.
  steps.push_back({[&] {
    if (p->state.tool_page != kToolFill) click_in_level(p, p->panel.tools[2].gadget.gadget);  // F
    return true;
  }, 5});
  steps.push_back({[&] {
    if (p->state.tool_page != kToolFill) return false;
    int wx, wy;
    canvas_point(p, 200, 200, &wx, &wy);
    xtest_move_to(observer_, xid(&p->level->window), wx, wy);
    button(true);
    button(false);
    return true;
  }, 10});
  // The second pen slot, whose colour is not red.
  uint32_t second = 0;
  steps.push_back({[&] {
    click_in_level(p, p->panel.pens[1].gadget.gadget);
    return true;
  }, 5});
  int32_t red_x = -1, red_y = -1;
  uint32_t picked = 0;
  steps.push_back({[&] {
    if (p->pen_page != 1) return false;
    second = slot_colour(p);
    const std::vector<uint32_t> c = canvas(p);
    // A pixel of the filled picture.
    const int64_t middle = int64_t(200) * p->state.canvas_width + 200;
    const auto at = c.size() > size_t(middle) ? c.begin() + middle : c.end();
    EXPECT_EQ(c.size() > size_t(middle) ? c[size_t(middle)] : 0, red) << "the picture is red";
    if (at == c.end()) return true;
    picked = *at;
    red_x = int32_t((at - c.begin()) % p->state.canvas_width);
    red_y = int32_t((at - c.begin()) / p->state.canvas_width);
    return true;
  }, 5});
  // The picker's key "g" with the pointer over the picture.
  steps.push_back({[&] {
    int wx, wy;
    canvas_point(p, red_x, red_y, &wx, &wy);
    xtest_move_to(observer_, xid(&p->level->window), wx, wy);
    return true;
  }, 5});
  steps.push_back({[&] {
    key(XK_g);
    return true;
  }, 10});
  steps.push_back({[&] { return slot_colour(p) == picked; }, 5});
  for (Step& s : saving(&x)) steps.push_back(s);
  EXPECT_TRUE(run_steps(steps));
  ASSERT_NE(p, nullptr);
  ASSERT_GE(red_x, 0);
  EXPECT_NE(second, picked) << "the second slot had another colour";
  const SidePanel& panel = p->panel;
  const uint32_t shown[] = {picked >> 24, picked >> 16 & 0xFF, picked >> 8 & 0xFF, picked & 0xFF};
  for (int32_t row = kRowAlpha; row <= kRowBlue; ++row) {
    EXPECT_EQ(panel.colour_inputs[row].value.magnitude, shown[row]) << "the number field of row " << row;
    EXPECT_EQ(std::string(panel.colour_inputs[row].gadget.number_buffer), std::to_string(shown[row]))
        << "the text the number field of row " << row << " shows";
    EXPECT_EQ(panel.colour_sliders[row].value.position, shown[row]) << "the slider of row " << row;
  }
}

// A batch list whose entry turns "Trace" on (byte 2 bit 7) replays the whole-picture step over a
// drawn picture: the panel prepares the edge mask from the work picture first, so the pen paints
// only along the stroke's edges and leaves the rest of the sheet transparent.
// Fault: the program installed no preparation and read the entry's trace switch from byte 1, so
// the entry filled the whole picture.
TEST_F(PaintWindowProgram, ATracingBatchPenPaintsAlongTheEdgesOfThePicture) {
  XsheetWindow* x = nullptr;
  PictureWindow* p = nullptr;
  std::vector<Step> steps = drawn_picture("traced", &x, &p, {{100, 100}, {200, 160}, {300, 220}});
  std::vector<uint32_t> drawn, traced;
  Status replayed = STATUS_FAILED;
  steps.push_back({[&] {
    drawn = canvas(p);
    // One entry: pen size 8, full pressure, the Write mode, "Trace" on.
    uint32_t batch[2] = {1, 0};
    const uint8_t entry[4] = {8, 0, 0x80, 255};
    std::memcpy(&batch[1], entry, 4);
    p->state.batch_list = batch;
    const StrokeElement whole{0, 0, p->state.canvas_width, p->state.canvas_height, 0, 0, 0, 0};
    replayed = picture_script_replay(&p->state, &whole, 0, kStrokeSkipFirst);
    p->state.batch_list = nullptr;
    picture_load_to_canvas(&p->state, 0);
    traced = canvas(p);
    return true;
  }, 10});
  for (Step& s : saving(&x)) steps.push_back(s);
  EXPECT_TRUE(run_steps(steps));
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(replayed, STATUS_OK);
  const int32_t w = p->state.canvas_width, h = p->state.canvas_height;
  ASSERT_EQ(drawn.size(), size_t(int64_t(w) * h));
  ASSERT_EQ(traced.size(), drawn.size());
  // Every pixel the batch inked lies within two pixels of the stroke's ink.
  const auto ink_near = [&](int32_t cx, int32_t cy) {
    for (int32_t y = std::max(cy - 2, 0); y <= std::min(cy + 2, h - 1); ++y)
      for (int32_t x = std::max(cx - 2, 0); x <= std::min(cx + 2, w - 1); ++x)
        if (drawn[size_t(int64_t(y) * w + x)] != kTransparentWord) return true;
    return false;
  };
  int64_t inked = 0, far = 0;
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      const size_t i = size_t(int64_t(y) * w + x);
      if (traced[i] == drawn[i]) continue;
      ++inked;
      far += !ink_near(x, y);
    }
  EXPECT_GT(inked, 0) << "the pen painted along the edges";
  EXPECT_EQ(far, 0) << "the pen painted away from the stroke";
}

// With a drawn "a1" and a blank "a2" made after it, Home ("first") shows a1 in place of a2, the
// status line naming the flip; End ("last") comes back to a2 and ends the flip; a click on the
// canvas ends a flip too.
// Fault: the keys did nothing in the Paint variant.
TEST_F(PaintWindowProgram, HomeAndEndFlipThroughTheLevelsItems) {
  XsheetWindow* x = nullptr;
  PictureWindow* p = nullptr;
  const std::vector<std::pair<int32_t, int32_t>> line = {{100, 100}, {160, 130}, {220, 170}, {300, 240}};
  std::vector<Step> steps = drawn_picture("flipped", &x, &p, line);
  ObjectId a1 = 0;
  steps.push_back({[&] {
    a1 = p->state.current_item_id;
    return true;
  }});
  for (Step& s : create_dialog_opening(&p)) steps.push_back(s);
  steps.push_back({[&] {
    click_gadget_of(&dialog(p)->window, dialog(p)->create_button.gadget);
    return true;
  }, 10});
  steps.push_back({[&] { return std::strcmp(p->level->item_name, "a2") == 0 && p->state.current_item_id != a1; }, 5});
  steps.push_back({[&] {
    click_gadget_of(&dialog(p)->window, dialog(p)->close_button.gadget);
    return true;
  }, 5});
  steps.push_back({[&] {
    if (dialog(p)) return false;
    xtest_focus(observer_, xid(&p->level->window));
    return true;
  }});
  steps.push_back({[&] { return (p->level->window.flags & WINDOW_ACTIVE) != 0; }, 10});
  ASSERT_TRUE(run_steps(steps));
  ASSERT_TRUE(wait_idle());
  int wx = 0, wy = 0;
  canvas_point(p, line[1].first, line[1].second, &wx, &wy);
  const Window level = xid(&p->level->window);
  // The window area of the stroke's canvas box: the view shows the canvas scaled down, so the
  // stroke lands on scattered window pixels, not on the one under a point of it.
  Rect stroke_box{};
  canvas_point(p, line.front().first, line.front().second, &stroke_box.x1, &stroke_box.y1);
  canvas_point(p, line.back().first, line.back().second, &stroke_box.x2, &stroke_box.y2);
  ++stroke_box.x2;
  ++stroke_box.y2;
  const std::vector<uint32_t> blank = region_pixels(level, stroke_box);
  ASSERT_FALSE(blank.empty());
  const std::string status_before = p->status_text;

  steps = {{[this] {
             key(XK_Home);
             return true;
           }},
           {[&] { return p->flip_item == int32_t(a1); }, 10}};
  ASSERT_TRUE(run_steps(steps)) << "Home shows the item before";
  ASSERT_TRUE(wait_idle());
  EXPECT_NE(std::string(p->status_text).find("Flip: -1"), std::string::npos) << p->status_text;
  EXPECT_NE(std::string(p->status_text).find("a1"), std::string::npos) << p->status_text;
  EXPECT_NE(region_pixels(level, stroke_box), blank) << "the stroke of a1 is on the screen";
  EXPECT_NE(p->state.current_item_id, a1) << "a2 stays the edited picture";

  steps = {{[this] {
             key(XK_End);
             return true;
           }},
           {[&] { return p->flip_item == 0; }, 10}};
  ASSERT_TRUE(run_steps(steps)) << "End comes back to the edited item";
  ASSERT_TRUE(wait_idle());
  EXPECT_EQ(region_pixels(level, stroke_box), blank) << "a2 is shown again";
  EXPECT_EQ(std::string(p->status_text).find("Flip:"), std::string::npos) << p->status_text;

  steps = {{[this] {
             key(XK_Home);
             return true;
           }},
           {[&] { return p->flip_item == int32_t(a1); }, 10},
           {[&] {
             xtest_move_to(observer_, level, wx, wy);
             button(true, 3);
             button(false, 3);
             return true;
           }},
           {[&] { return p->flip_item == 0; }, 10}};
  EXPECT_TRUE(run_steps(steps)) << "a click ends the flip";
  EXPECT_TRUE(run_steps(dialog_and_scene_closing(&p, &x)));
}

// With the mask tool a rectangle selected over the drawn picture and "Move" lit, a drag inside
// the selection shows its offset since the press in the status line while the button is held.
// Fault: the line showed the rectangle line of a new mask instead.
TEST_F(PaintWindowProgram, DraggingTheSelectionWithMoveShowsItsOffsetInTheStatusLine) {
  XsheetWindow* x = nullptr;
  PictureWindow* p = nullptr;
  std::vector<Step> steps = drawn_picture("moved", &x, &p, {{100, 100}, {160, 130}, {220, 170}, {300, 240}});
  for (Step& s : selection_moving(&p, {{60, 60}, {150, 120}, {260, 220}})) steps.push_back(s);
  ASSERT_TRUE(run_steps(steps)) << "a selection with Move lit";
  ASSERT_TRUE(wait_idle());
  const Window level = xid(&p->level->window);
  std::string during;
  int32_t dx = 0, dy = 0;
  // The canvas pixels under the window points the pointer goes to: the view's scale rounds the
  // drag of (30, 20) canvas pixels to whole window pixels, by as much as the canvas's place in
  // the window gives.
  int32_t from[2] = {0, 0}, to[2] = {0, 0};
  steps = {{[&] {
             canvas_point(p, 120, 120, &from[0], &from[1]);
             xtest_move_to(observer_, level, from[0], from[1]);
             view_to_picture(&p->state, from);
             button(true);
             return true;
           }, 5},
           {[&] {
             canvas_point(p, 150, 140, &to[0], &to[1]);
             xtest_move_to(observer_, level, to[0], to[1]);
             view_to_picture(&p->state, to);
             return true;
           }, 5},
           {[&] { return (p->state.flags & kInputHandedOff) && p->input.pointer.x != 0; }, 5},
           {[&] {
             during = p->status_text;
             dx = p->input.pointer.x;
             dy = p->input.pointer.y;
             button(false);
             return true;
           }, 5},
           {[&] { return !(p->state.flags & kInputHandedOff); }}};
  EXPECT_TRUE(run_steps(steps));
  EXPECT_NEAR(dx, to[0] - from[0], 1);
  EXPECT_NEAR(dy, to[1] - from[1], 1);
  EXPECT_NEAR(to[0] - from[0], 30, 5);
  EXPECT_NEAR(to[1] - from[1], 20, 5);
  EXPECT_EQ(during, "dX:" + std::to_string(dx) + " dY:" + std::to_string(dy));
  EXPECT_TRUE(run_steps(dialog_and_scene_closing(&p, &x)));
}

}  // namespace
