// What an animator does in the Paint variant of the level window, for the window tests of the
// program as it is assembled: a scene made in the scene list, its Paint variant reached through
// the x-sheet window's "Edit", a picture created with "Create...", strokes of the pointer over
// the canvas, and the canvas words read back.
#pragma once
#include "tests/program/xsheet_table_driving.h"

#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "capture/canvas_load.h"
#include "capture/picture_view_overlays.h"
#include "capture/sublayer_commit.h"
#include "capture/sublayers.h"
#include "image/picture_data.h"
#include "scene/attribute_chain.h"
#include "scene/movie_record.h"
#include "scene/movie_contents.h"
#include "scene/object_store.h"
#include "scene/picture_swap.h"
#include "windows/level/level_window.h"
#include "windows/level/new_picture_dialog.h"
#include "windows/picture/capture_into_level.h"
#include "windows/picture/picture_window.h"
#include "windows/picture/colour_editor.h"
#include "windows/picture/side_panel.h"
#include "windows/selector/file_selector_window.h"
#include "windows/xsheet/item_commands.h"
#include "paint/stroke_segment.h"

class PaintWindowDriving : public XsheetTableDriving {
 protected:
  static constexpr uint32_t kTransparentWord = 0x0000FFFF;
  static constexpr uint32_t kBlack = 0xFF000000;

  static NewPictureDialog* dialog(PictureWindow* p) {
    return p ? static_cast<NewPictureDialog*>(p->state.new_picture_dialog) : nullptr;
  }

  SceneListDialog* scenes() { return &main_window()->scene_list; }

  // The steps that open the scene list from the main window, or activate it when it is open.
  std::vector<Step> scene_list_reach() {
    SceneListDialog* d = scenes();
    std::vector<Step> steps;
    steps.push_back({[this, d] {
      if (d->window.flags & WINDOW_OPEN) return true;
      xtest_focus(observer_, xid(&main_window()->window));
      if (!(main_window()->window.flags & WINDOW_ACTIVE)) return false;
      click_main_button(1);  // "Scenes..."
      return true;
    }});
    steps.push_back({[d] { return (d->window.flags & WINDOW_OPEN) && d->built; }, 10});
    for (const Step& s : activate(&d->window)) steps.push_back(s);
    return steps;
  }

  // The steps that make a scene as a user does: its name typed into the scene list's name field,
  // "New scene".
  std::vector<Step> scene_creating(const char* name) {
    SceneListDialog* d = scenes();
    std::vector<Step> steps = scene_list_reach();
    for (const Step& s : field_typing([d] { return &d->window; }, [d] { return &d->name_field; }, name, false))
      steps.push_back(s);
    const std::vector<Step> rest = {
        {[this, d] {
           click_gadget_of(&d->window, d->scene_buttons[kButtonNewScene].gadget);
           return true;
         }, 10},
        {[name] { return scene_entry_find_by_name(movie(), name) != nullptr; }, 5},
    };
    steps.insert(steps.end(), rest.begin(), rest.end());
    return steps;
  }

  // "Create..." clicked in the Paint variant *p, until its dialog is open and active.
  std::vector<Step> create_dialog_opening(PictureWindow** p) {
    return {{[this, p] {
               click_in_level(*p, (*p)->panel.create.gadget.gadget);
               return true;
             }, 5},
            {[p] { return dialog(*p) && dialog(*p)->built && (dialog(*p)->window.flags & WINDOW_OPEN); }, 10},
            {[this, p] {
               xtest_focus(observer_, xid(&dialog(*p)->window));
               return true;
             }},
            {[p] { return (dialog(*p)->window.flags & WINDOW_ACTIVE) != 0; }, 10}};
  }
  // The steps that make a scene, reach its Paint variant and open the Create new picture dialog.
  std::vector<Step> create_dialog_reach(const char* scene, XsheetWindow** x, PictureWindow** p) {
    std::vector<Step> steps = scene_creating(scene);
    for (Step& s : paint_reach(scene, x, p)) steps.push_back(s);
    for (Step& s : create_dialog_opening(p)) steps.push_back(s);
    return steps;
  }

  // The steps from the scene list's row of the scene to the Paint variant of the level window
  // that the x-sheet window's "Edit" opens: the steps of xsheet_reach, then those of
  // paint_from_xsheet; *x and *p receive the windows.
  std::vector<Step> paint_reach(const char* scene, XsheetWindow** x, PictureWindow** p) {
    std::vector<Step> steps = xsheet_reach(scene, x);
    for (Step& s : paint_from_xsheet(x, p)) steps.push_back(s);
    return steps;
  }

  // The steps from the scene list's row of the scene to its x-sheet window, open and active: the
  // row, "Edit scene"; *x receives the window.
  std::vector<Step> xsheet_reach(const char* scene, XsheetWindow** x) {
    SceneListDialog* d = scenes();
    std::vector<Step> steps = scene_list_reach();
    const std::vector<Step> rest = {
        {[this, d, scene, passes = 0]() mutable {
           const int32_t row = scene_row(d, scene);
           return row >= 0 && list_row_click(&d->window, d->scene_list, row, &passes);
         }, 10},
        {[d, scene] { return std::strcmp(d->name_buffer, scene) == 0; }, 5},
        {[this, d] {
           click_gadget_of(&d->window, d->edit_scene.gadget);
           return true;
         }, 5},
        {[this, x] {
           *x = xsheet_windows_first();
           if (!*x || !((*x)->window.flags & WINDOW_OPEN) || !(*x)->panes) return false;
           xtest_focus(observer_, xid(&(*x)->window));
           return true;
         }, 10},
        {[x] { return ((*x)->window.flags & WINDOW_ACTIVE) != 0; }, 10},
    };
    steps.insert(steps.end(), rest.begin(), rest.end());
    return steps;
  }

  // The steps from the active x-sheet window *x to its level window's Paint variant: the Actions
  // page, "Edit", "Paint"; *p receives the picture window.
  std::vector<Step> paint_from_xsheet(XsheetWindow** x, PictureWindow** p) {
    return {
        {[this, x] {
           click_gadget_of(&(*x)->window, *xsheet_window_gadget(*x, kXsTabActions));
           return true;
         }, 5},
        {[this, x] {
           GadgetRecord* edit = xsheet_window_gadget(*x, kXsEdit);
           if (!edit || !(edit->flags & GADGET_ACTIVE)) return false;
           click_gadget_of(&(*x)->window, *edit);
           return true;
         }, 5},
        {[this, x] {
           LevelWindow* l = (*x)->level_window;
           if (!l || !(l->window.flags & WINDOW_OPEN)) return false;
           xtest_focus(observer_, xid(&l->window));
           return true;
         }, 5},
        {[x] { return ((*x)->level_window->window.flags & WINDOW_ACTIVE) != 0; }, 10},
        // The window opens on the content it showed last: the picture content is taken.
        {[this, x, p] {
           LevelWindow* l = (*x)->level_window;
           if ((*p = picture_window_of(l))) return true;
           click_gadget_of(&l->window, l->tab_pictures.gadget);
           return false;
         }, 10},
        {[this, x, p] {
           if ((*p)->picture_window_variant == kVariantPaint) return true;
           click_gadget_of(&(*x)->level_window->window, (*p)->top.paint.gadget);
           return true;
         }, 5},
        {[x, p] {
           *p = picture_window_of((*x)->level_window);
           return *p && (*p)->picture_window_variant == kVariantPaint && (*p)->panel.attached;
         }, 10},
    };
  }

  // A click on a gadget of the level window of the Paint variant.
  void click_in_level(PictureWindow* p, const GadgetRecord& g) { click_gadget_of(&p->level->window, g); }

  // The tool toggles in the row's order M, P, F, O, L, D and the tool each selects.
  static constexpr int32_t kToolOfToggle[kTools] = {kToolMask, kToolPicker, kToolFill, kToolOutline, kToolLine, kToolDraw};

  // The steps that click the tool toggle of index i until its tool is the current one.
  std::vector<Step> tool_choosing(PictureWindow** p, int32_t i) {
    return {{[this, p, i] {
               click_in_level(*p, (*p)->panel.tools[i].gadget.gadget);
               return true;
             }, 5},
            {[p, i] { return (*p)->state.tool_page == kToolOfToggle[i]; }, 5}};
  }

  // The steps of a click on pen slot i, until it is the current slot.
  std::vector<Step> pen_choosing(PictureWindow** p, int32_t i) {
    return {{[this, p, i] {
               click_in_level(*p, (*p)->panel.pens[i].gadget.gadget);
               return true;
             }, 5},
            {[p, i] { return (*p)->pen_page == i; }, 10}};
  }

  // The steps of "Create..." and the dialog's "Create": a picture of the dialog's size named
  // "a1", which the canvas shows; then the dialog's "Close", the draw tool and the first pen
  // slot (the window takes both from the last one closed, which a failed case may have left on
  // another slot).
  std::vector<Step> picture_creating(PictureWindow** p) {
    std::vector<Step> steps = create_dialog_opening(p);
    const std::vector<Step> rest = {
            {[this, p] {
               click_gadget_of(&dialog(*p)->window, dialog(*p)->create_button.gadget);
               return true;
             }, 10},
            {[this, p] {
               xtest_focus(observer_, xid(&(*p)->level->window));
               return true;
             }},
            {[p] { return ((*p)->level->window.flags & WINDOW_ACTIVE) != 0; }, 10},
            // The new picture is the level window's current item and on the canvas.
            {[p] {
               const auto* l = (*p)->level;
               return l->current_item != 0 && (*p)->state.current_item_id == (l->current_item & ~kIdModifierMask) &&
                      (*p)->state.canvas_map.buffer && std::strcmp(l->item_name, "a1") == 0;
             }, 5},
    };
    steps.insert(steps.end(), rest.begin(), rest.end());
    // The dialog, which stays open for the next picture, is closed.
    for (const Step& s : dialog_closing(p)) steps.push_back(s);
    const std::vector<Step> tool = {
            {[this, p] {
               if ((*p)->state.tool_page != kToolDraw) click_in_level(*p, (*p)->panel.tools[5].gadget.gadget);  // D
               return true;
             }, 5},
            {[p] { return (*p)->state.tool_page == kToolDraw; }},
            {[this, p] {
               if ((*p)->pen_page != 0) click_in_level(*p, (*p)->panel.pens[0].gadget.gadget);
               return true;
             }, 5},
            {[p] { return (*p)->pen_page == 0; }}};
    steps.insert(steps.end(), tool.begin(), tool.end());
    return steps;
  }

  // The steps that close the open Create new picture dialog with its "Close" and give the level
  // window the focus again.
  std::vector<Step> dialog_closing(PictureWindow** p) {
    return {{[this, p] {
               xtest_focus(observer_, xid(&dialog(*p)->window));
               return true;
             }},
            {[p] { return (dialog(*p)->window.flags & WINDOW_ACTIVE) != 0; }, 10},
            {[this, p] {
               click_gadget_of(&dialog(*p)->window, dialog(*p)->close_button.gadget);
               return true;
             }, 5},
            {[this, p] {
               if (dialog(*p)) return false;
               xtest_focus(observer_, xid(&(*p)->level->window));
               return true;
             }},
            {[p] { return ((*p)->level->window.flags & WINDOW_ACTIVE) != 0; }, 10}};
  }

  // The steps that close the dialog when it is open, then the x-sheet window of the unsaved scene.
  std::vector<Step> dialog_and_scene_closing(PictureWindow** p, XsheetWindow** x) {
    std::vector<Step> steps = {{[this, p] {
                                  if (dialog(*p)) click_gadget_of(&dialog(*p)->window, dialog(*p)->close_button.gadget);
                                  return true;
                                }, 5},
                               {[p] { return dialog(*p) == nullptr; }, 5}};
    for (const Step& s : closing_unsaved(x)) steps.push_back(s);
    return steps;
  }

  // The steps of the x-sheet window's "Save", until the scene has no unsaved change.
  std::vector<Step> saving(XsheetWindow** x) {
    return {{[this, x] {
               click_gadget_of(&(*x)->window, *xsheet_window_gadget(*x, kXsSave));
               return true;
             }, 5},
            {[x] { return !changed((*x)->xsheet->scene); }, 10}};
  }

  // The steps that expose the item (by default "a1") in the first cell of the x-sheet *x, save
  // the scene, close its x-sheet window and open the scene again from its file up to its Paint
  // variant with a picture on the canvas.
  std::vector<Step> saved_and_reopened(const char* scene, XsheetWindow** x, PictureWindow** p,
                                       const char* item = "a1") {
    std::vector<Step> steps = {{[this, x] {
                                  xtest_focus(observer_, xid(&(*x)->window));
                                  return true;
                                }},
                               {[x] { return ((*x)->window.flags & WINDOW_ACTIVE) != 0; }, 10},
                               {[this, x] {
                                  click_cell(*x, 0, 0);
                                  return true;
                                }, 10},
                               {[this, item] {
                                  type(item);
                                  key(XK_Return);
                                  return true;
                                }, 10}};
    for (Step& s : saving(x)) steps.push_back(s);
    steps.push_back({[this, x] {
      click_gadget_of(&(*x)->window, *xsheet_window_gadget(*x, kXsClose));
      return true;
    }, 5});
    steps.push_back({[] { return xsheet_windows_first() == nullptr; }, 10});
    for (Step& s : paint_reach(scene, x, p)) steps.push_back(s);
    steps.push_back({[p] { return (*p)->state.current_item_id != 0 && (*p)->state.canvas_map.buffer; }, 10});
    return steps;
  }

  static bool placed(const GadgetRecord& g) {
    return (g.flags & GADGET_ACTIVE) && g.box.rect.x2 > g.box.rect.x1 && g.box.rect.y2 > g.box.rect.y1;
  }

  // The colour of the current pen slot.
  static uint32_t slot_colour(const PictureWindow* p) {
    return p->state.resolved_colours[std::clamp(p->pen_page, 0, 4)];
  }

  // The steps that type a value into the colour editor's Red field and confirm it with Return.
  std::vector<Step> red_typing(PictureWindow** p, const char* value) { return colour_typing(p, kRowRed, value); }
  // The same for any row of the colour editor.
  std::vector<Step> colour_typing(PictureWindow** p, ColourRow row, const char* value) {
    return {{[this, p, row] {
               const Rect& r = (*p)->panel.colour_inputs[row].gadget.gadget.box.rect;
               xtest_move_to(observer_, xid(&(*p)->level->window), r.x2 - 3, (r.y1 + r.y2) / 2);
               button(true);
               button(false);
               return true;
             }, 5},
            {[p, row] { return ((*p)->panel.colour_inputs[row].gadget.input_flags & INPUT_EDITING) != 0; }, 5},
            {[this, value] {
               key(XK_End);
               for (int i = 0; i < 4; ++i) key(XK_BackSpace);
               type(value);
               key(XK_Return);
               return true;
             }, 10},
            {[p] { return ((*p)->level->window.flags & WINDOW_ACTIVE) != 0; }, 5}};
  }

  // The window point of canvas pixel (x, y).
  static void canvas_point(PictureWindow* p, int32_t x, int32_t y, int* wx, int* wy) {
    int32_t points[2] = {x, y};
    picture_points_to_view(&p->state, points, 1, true);
    *wx = points[0];
    *wy = points[1];
  }

  // The number of view pixels in the rows that show the canvas rows y1 to y2 that differ from
  // the pixel in the same column of the view row that shows the canvas row blank_y, which no
  // picture draws on: the lines shown there, whatever the tint of the paper around them.
  int64_t marked_in_rows(PictureWindow* p, int32_t y1, int32_t y2, int32_t blank_y) {
    XSync(g_display.main.display, False);
    const Rect& r = p->canvas_view.gadget.box.rect;
    int x, top, bottom, blank;
    canvas_point(p, 0, y1, &x, &top);
    canvas_point(p, 0, y2, &x, &bottom);
    canvas_point(p, 0, blank_y, &x, &blank);
    if (bottom <= top || r.x2 <= r.x1 || blank < r.y1 || blank >= r.y2) return -1;
    const unsigned width = unsigned(r.x2 - r.x1);
    XImage* row = XGetImage(observer_, xid(&p->level->window), r.x1, blank, width, 1, AllPlanes, ZPixmap);
    XImage* band = XGetImage(observer_, xid(&p->level->window), r.x1, top, width, unsigned(bottom - top),
                             AllPlanes, ZPixmap);
    int64_t marked = -1;
    if (row && band) {
      marked = 0;
      for (int yy = 0; yy < bottom - top; ++yy)
        for (int xx = 0; xx < int(width); ++xx)
          if ((XGetPixel(band, xx, yy) & 0xFFFFFF) != (XGetPixel(row, xx, 0) & 0xFFFFFF)) ++marked;
    }
    if (row) XDestroyImage(row);
    if (band) XDestroyImage(band);
    return marked;
  }

  // The steps of a click on the item strip's row, until the picture window edits its item.
  std::vector<Step> strip_row_choosing(PictureWindow** p, uint32_t row, const ObjectId* item) {
    return {{[this, p, row, passes = 0]() mutable {
              return list_row_click(&(*p)->level->window, (*p)->level->item_strip, row, &passes);
            }, 5},
            {[p, item] { return (*p)->state.current_item_id == *item && (*p)->canvas_item == *item; }, 10},
            handled()};
  }

  // The steps of a stroke of the pointer over canvas points: press at the first, moves, release,
  // and the program idle, so that a step after it sees what the release did (a fill, a line).
  std::vector<Step> stroke(PictureWindow** p, std::vector<std::pair<int32_t, int32_t>> points) {
    std::vector<Step> steps = button_held_through(points.size(), [this, p, points](size_t i) {
      int x, y;
      canvas_point(*p, points[i].first, points[i].second, &x, &y);
      xtest_move_to(observer_, xid(&(*p)->level->window), x, y);
    });
    steps.push_back(handled());
    return steps;
  }

  // The steps that select a rectangle with the mask tool, dragged over the canvas points, and
  // light "Move".
  std::vector<Step> selection_moving(PictureWindow** p, std::vector<std::pair<int32_t, int32_t>> points) {
    std::vector<Step> steps = tool_choosing(p, 0);
    for (Step& s : stroke(p, std::move(points))) steps.push_back(s);
    const std::vector<Step> rest = {
        {[p] { return ((*p)->state.flags & kPictureFlagSelectionActive) && (*p)->state.selection_mask; }, 5},
        {[this, p] {
           click_in_level(*p, (*p)->panel.move.gadget.gadget);
           return true;
         }, 5},
        {[p] { return ((*p)->panel.move.value.choice & 1) != 0; }, 5}};
    steps.insert(steps.end(), rest.begin(), rest.end());
    return steps;
  }

  // The steps that make a scene, reach its Paint variant and create the picture "a1".
  std::vector<Step> picture_shown(const char* scene, XsheetWindow** x, PictureWindow** p) {
    std::vector<Step> steps = scene_creating(scene);
    for (Step& s : paint_reach(scene, x, p)) steps.push_back(s);
    for (Step& s : picture_creating(p)) steps.push_back(s);
    return steps;
  }

  // The steps that make the scene, reach its Paint variant, create the picture "a1" and draw a
  // stroke over the canvas points.
  std::vector<Step> drawn_picture(const char* scene, XsheetWindow** x, PictureWindow** p,
                                  std::vector<std::pair<int32_t, int32_t>> points) {
    std::vector<Step> steps = scene_creating(scene);
    for (Step& s : paint_reach(scene, x, p)) steps.push_back(s);
    for (Step& s : picture_creating(p)) steps.push_back(s);
    for (Step& s : stroke(p, std::move(points))) steps.push_back(s);
    return steps;
  }

  // The canvas words.
  static std::vector<uint32_t> canvas(const PictureWindow* p) {
    const uint32_t* c = p->state.canvas_map.buffer;
    if (!c) return {};
    return std::vector<uint32_t>(c, c + int64_t(p->state.canvas_width) * p->state.canvas_height);
  }

  // The item's first stored sublayer, decoded to raw words of the canvas size (empty when it has
  // none).
  static std::vector<uint32_t> stored(PictureWindow* p) {
    auto* scene = static_cast<SceneRecord*>(p->state.scene);
    const ObjectId item = ObjectId(p->state.current_item_id);
    const int32_t w = p->state.canvas_width, h = p->state.canvas_height;
    std::vector<uint32_t> out;
    if (picture_swap_in(scene, item) != STATUS_OK) return out;
    ObjectSlot* slot = object_slot_find(scene, item);
    AttributeRecord* head = slot ? object_head(slot) : nullptr;
    for (AttributeRecord* r = head ? attribute_record(head->next) : nullptr; r; r = attribute_record(r->next)) {
      if (r->tag != 'F') continue;
      std::vector<uint32_t> data(r->size / 4 + 1);
      std::memcpy(data.data(), attribute_data(r), r->size);
      out.assign(size_t(w) * h, 0);
      if (picture_decode_expand(data.data(), out.data(), r->size / 4, w, h, nullptr) != STATUS_OK) out.clear();
      break;
    }
    picture_release(scene, item, 0);
    return out;
  }

  // The level window's pixels as the screen shows them.
  std::vector<uint32_t> window_pixels(const WindowRecord* w) {
    XSync(g_display.main.display, False);
    XImage* image = XGetImage(observer_, xid(w), 0, 0, unsigned(w->width), unsigned(w->height), AllPlanes, ZPixmap);
    std::vector<uint32_t> pixels;
    if (!image) return pixels;
    for (int32_t y = 0; y < w->height; ++y)
      for (int32_t x = 0; x < w->width; ++x) pixels.push_back(uint32_t(XGetPixel(image, x, y) & 0xFFFFFF));
    XDestroyImage(image);
    return pixels;
  }

  // Where the screen differs from the level window drawn afresh (the whole window exposed):
  // empty when nowhere, else the count of pixels and their bounds.
  std::string afresh_difference(PictureWindow* p) {
    const WindowRecord* w = &p->level->window;
    const std::vector<uint32_t> shown = window_pixels(w);
    XClearArea(observer_, xid(w), 0, 0, 0, 0, True);
    XFlush(observer_);
    if (!wait_idle()) return "the program did not become idle";
    const std::vector<uint32_t> fresh = window_pixels(w);
    if (shown.size() != fresh.size() || fresh.empty()) return "the window could not be read";
    int64_t differing = 0;
    Rect where{w->width, w->height, 0, 0};
    for (size_t k = 0; k < fresh.size(); ++k) {
      if (shown[k] == fresh[k]) continue;
      ++differing;
      const int32_t px = int32_t(k % size_t(w->width)), py = int32_t(k / size_t(w->width));
      where = Rect{std::min(where.x1, px), std::min(where.y1, py), std::max(where.x2, px + 1), std::max(where.y2, py + 1)};
    }
    if (differing == 0) return "";
    char text[128];
    std::snprintf(text, sizeof text, "%lld pixels differ within (%d, %d, %d, %d)", static_cast<long long>(differing),
                  where.x1, where.y1, where.x2, where.y2);
    return text;
  }

  // The entry list's row of the first palette, or -1.
  static int32_t first_palette_row(const PictureWindow* p) {
    int32_t row = 0;
    for (const SublayerEntry* e = p->state.sublayers; e; e = e->next, ++row)
      if (e->kind & kRowPalette) return row;
    return -1;
  }

  // The steps of a click on the entry list's row, until it is the list's current row.
  std::vector<Step> entry_row_clicking(PictureWindow** p, std::function<int32_t()> row) {
    return {{[this, p, row, passes = 0]() mutable {
               const int32_t r = row();
               return r >= 0 && list_row_click_by_arrows(&(*p)->level->window, (*p)->panel.entry_list.gadget, r, &passes);
             }, 5},
            {[p, row] { return (*p)->panel.entry_list.value.choice == uint32_t(row()); }, 5}};
  }

  // The entry list's row of an owner (0 movie, 1 scene, 2 x-sheet, 3 level content, 4 level),
  // -1 without one.
  static int32_t owner_row(const PictureWindow* p, uint32_t owner) {
    int32_t row = 0;
    for (const SublayerEntry* e = p->state.sublayers; e; e = e->next, ++row)
      if ((e->kind & 0x1F) == owner) return row;
    return -1;
  }

  // The steps that make a scene with the picture "a1" on the canvas and a new palette at the
  // owner's row of the entry list (by default the scene's; its one colour black), its palette
  // row current.
  std::vector<Step> palette_made(const char* scene, XsheetWindow** x, PictureWindow** p, uint32_t owner = 1) {
    std::vector<Step> steps = picture_shown(scene, x, p);
    for (Step& s : entry_row_clicking(p, [p, owner] { return owner_row(*p, owner); })) steps.push_back(s);
    steps.push_back({[this, p] {
      click_in_level(*p, (*p)->panel.new_palette.gadget.gadget);
      return true;
    }, 5});
    steps.push_back({[p] { return first_palette_row(*p) >= 0; }, 10});
    for (Step& s : entry_row_clicking(p, [p] { return first_palette_row(*p); })) steps.push_back(s);
    steps.push_back({[p] { return (*p)->palette.handle_ref && (*p)->palette.count == 1; }, 5});
    return steps;
  }

  // The steps of a click on a palette button of the side panel ("Load palette", "Save palette",
  // "Update palette"), once it is placed, then the file selector's folder and name typed and
  // confirmed, until the selector has closed.
  std::vector<Step> palette_file_choosing(PictureWindow** p, PanelButton SidePanel::*button, const std::string& folder,
                                          const std::string& name) {
    const auto selector = [p] { return selector_window_of(&(*p)->files.request); };
    std::vector<Step> steps = {{[p, button] { return placed(((*p)->panel.*button).gadget.gadget); }, 5},
                               {[this, p, button] {
                                  click_in_level(*p, ((*p)->panel.*button).gadget.gadget);
                                  return true;
                                }, 5},
                               {[selector] { return selector() && selector()->built; }, 10}};
    for (const Step& s : selector_confirming(selector, folder, name)) steps.push_back(s);
    return steps;
  }

  // Whether the scene has changes not saved.
  static bool changed(const SceneRecord* scene) { return (scene->flags & kSceneModified) != 0; }
};
