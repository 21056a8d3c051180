// How the level window divides its client area: the side panel at the right edge (button row,
// tabs, item strip and its fields), the content area at the left with its two scroll bars, the
// region below it left for the exposure-sheet pane, and the three sizers between them. What the
// content receives from the layout comes through its callback codes.
#include <algorithm>

#include "foundation/text_string.h"
#include "gui/gadget_measure.h"
#include "gui/theme.h"
#include "scene/object_paths.h"
#include "scene/object_store.h"
#include "windows/dialog_parts.h"
#include "windows/level/level_sheet_pane.h"
#include "windows/level/level_window.h"

namespace {

// One pass of level_window_layout turns the window size and the two wanted extents, strip_width
// and pane_height, into rectangles: first the panel at the right, then the pane, then what is left
// for the content. An empty rectangle is the shared sign for a gadget that is not shown, and
// gadgets_update reads it at the end to switch gadgets on or off. The content is called between
// the steps, and a failing status from a checked call ends the pass there. Dragging a sizer turns
// its position back into a wanted extent and runs the same pass again.
constexpr int32_t kBarAtFullScale = 20;

// A window without a callback answers STATUS_OK, so the layout runs to its end with no content
// attached.
Status content(LevelWindow* l, int32_t code) {
  return l->content_callback ? l->content_callback(l, code) : STATUS_OK;
}

int32_t bar_of() { return std::max(gui_scale(kBarAtFullScale), 1); }

// The thickness of the strip sizer, from the frame of the sizer look.
int32_t strip_sizer_thickness(const LevelWindow* l) { return 2 * (l->gap - 2) + 2; }

void hide(GadgetRecord* g) { g->box.rect = Rect{0, 0, 0, 0}; }

// Also false for a reversed rectangle, which panel_place produces for buttons that ran out of
// room.
bool has_width(const GadgetRecord& g) { return g.box.rect.x2 > g.box.rect.x1; }

int32_t height_of(const GadgetRecord& g) { return std::max(g.box.min_height, 12); }

// Needed before a full pass because panel_place sets only what it places: a gadget dropped by a
// narrower window would otherwise keep its old rectangle and stay active. The scroll bars and the
// other two sizers are emptied by level_window_layout itself, also when the panel is kept.
void panel_gadgets_hide(LevelWindow* l) {
  GadgetRecord* panel[] = {&l->save_button.gadget, &l->help_button.gadget,
                           &l->close_button.gadget, &l->strip_sizer.gadget,
                           &l->panel_separator.gadget, &l->tab_pictures.gadget,
                           &l->tab_sounds.gadget, &l->tab_movers.gadget,
                           &l->item_strip.gadget, &l->thumbnails_control.gadget,
                           &l->enlarge_button.gadget, &l->path_label.gadget,
                           &l->path_input.gadget, &l->item_label.gadget,
                           &l->item_input.gadget, &l->shutter_label.gadget,
                           &l->shutter_menu.gadget};
  for (GadgetRecord* g : panel) hide(g);
}

// A label and its field on one row when both fit with two gaps, else the field alone.
int32_t field_row(LevelWindow* l, GadgetRecord* label, GadgetRecord* field, int32_t x0,
                  int32_t x1, int32_t y, int32_t label_width) {
  const int32_t h = std::max(height_of(*label), height_of(*field));
  // With a label width of 60, a field minimum of 100 and gap 4 the row needs 168; at 167 the label
  // goes and the field takes the full width.
  if (label_width + field->box.min_width + 2 * l->gap <= x1 - x0) {
    label->box.rect = {x0, y, x0 + label_width, y + h};
    field->box.rect = {x0 + label_width + l->gap, y, x1, y + h};
  } else {
    hide(label);
    field->box.rect = {x0, y, x1, y + h};
  }
  return h;
}

// Places the side panel in x from W - a to W; answers the content's status.
Status panel_place(LevelWindow* l, int32_t W, int32_t H, int32_t a) {
  const int32_t g = l->gap, bar = bar_of();
  const int32_t x0 = W - a + g, x1 = W - g;
  // The button row against the right edge.
  const int32_t rh = std::max({height_of(l->save_button.gadget), height_of(l->help_button.gadget),
                               height_of(l->close_button.gadget)});
  int32_t x = x1, y = g;
  // Placed from the right edge leftwards. In a narrow panel the left side stops at x0 while x runs
  // on: with x0 = 510, x1 = 560, g = 4 and w = 40, close gets 520 to 560, help 510 to 516, and
  // save 510 to 472, which counts as hidden.
  for (ButtonGadget* b : {&l->close_button, &l->help_button, &l->save_button}) {
    const int32_t w = b->gadget.box.min_width + 2 * g;
    b->gadget.box.rect = {std::max(x0, x - w), y, x, y + rh};
    x -= w + g;
  }
  y += rh + g;
  l->panel_separator.gadget.box.rect = {x0, y, x1, y + 1};
  y += 1 + g;
  // The tabs against the right edge, without gaps.
  const int32_t th = std::max(height_of(l->tab_pictures.gadget), rh);
  x = x1;
  for (ButtonGadget* b : {&l->tab_movers, &l->tab_sounds, &l->tab_pictures}) {
    const int32_t w = b->gadget.box.min_width + 4;
    b->gadget.box.rect = {std::max(x0, x - w), y, x, y + th};
    x -= w;
  }
  y += th + g;
  // The content is offered an area of zero height across the whole panel. It claims room by moving
  // top_area.y2 down during the call, and the strip then starts one gap below that; otherwise the
  // strip starts at y.
  l->top_area = Rect{x0 - g, y, x1 + g, y};
  if (const Status s = content(l, kContentPanel)) return s;
  if (l->top_area.y2 > y) y = l->top_area.y2 + g;
  // The rows under the strip: enlarge toggle and thumbnails, shutter, path, item.
  const int32_t label_width =
      std::max({l->path_label.gadget.box.min_width, l->item_label.gadget.box.min_width,
                l->shutter_label.gadget.box.min_width}) +
      level_layout_min_extent(l);
  const int32_t row_h = std::max(height_of(l->path_input.gadget), rh);
  // One gap is counted per row, so the last row ends exactly at bottom: with H = 600, bar = 20,
  // row_h = 20 and g = 4 the strip ends at 484 and the rows run from 488 to 580.
  const int32_t rows_below = 4 * (row_h + g);
  const int32_t bottom = H - bar;
  const int32_t row = std::max(l->item_strip.row_height, 1);
  int32_t strip_bottom = std::max(bottom - rows_below, y + 4 * row);
  // The enlarged strip pushes the lower rows down until some no longer fit. With the same numbers
  // it ends at 547, the enlarge row at 571 and the shutter row at 595, while the path row would
  // end at 619 and is hidden below.
  if (l->enlarge_button.button_flags & BUTTON_ON) {
    strip_bottom = std::max(strip_bottom, bottom - row_h - 3 * g - 1);
  }
  l->item_strip.gadget.box.rect = {x0, y, x1, strip_bottom};
  item_list_view_mode(&l->strip_binding, level_strip_view_mode(l));  // heights follow the width
  if (const Status s = content(l, kContentStripPlaced)) return s;
  content(l, kContentExtrasOn);
  y = strip_bottom + g;
  const int32_t eh = row_h;
  l->enlarge_button.gadget.box.rect = {x0, y, x0 + eh, y + eh};
  if (l->thumbnails_exist) {
    l->thumbnails_control.gadget.box.rect = {x0 + eh + g, y, x1, y + eh};
  }
  y += eh + g;
  const int32_t menu_w = std::min(l->shutter_menu.gadget.box.min_width + 2 * g, x1 - x0);
  l->shutter_menu.gadget.box.rect = {x1 - menu_w, y, x1, y + row_h};
  l->shutter_label.gadget.box.rect = {x0, y, std::max(x0, x1 - menu_w - g), y + row_h};
  y += row_h + g;
  y += field_row(l, &l->path_label.gadget, &l->path_input.gadget, x0, x1, y, label_width) + g;
  field_row(l, &l->item_label.gadget, &l->item_input.gadget, x0, x1, y, label_width);
  // What does not fit above the bottom is clipped away.
  GadgetRecord* below[] = {&l->enlarge_button.gadget, &l->thumbnails_control.gadget,
                           &l->shutter_label.gadget, &l->shutter_menu.gadget,
                           &l->path_label.gadget, &l->path_input.gadget,
                           &l->item_label.gadget, &l->item_input.gadget};
  for (GadgetRecord* gadget : below) {
    if (gadget->box.rect.y2 > H) hide(gadget);
  }
  // The shutter choice is a pair of bits, so 3 sets both flash and beep. A pass that places no
  // panel leaves all these flags as they were.
  if (l->thumbnails_value.choice & 1) l->flags |= kLevelThumbnails;
  else l->flags &= ~kLevelThumbnails;
  l->flags &= ~(kLevelShutterFlash | kLevelShutterBeep);
  if (l->shutter_value.choice & 1) l->flags |= kLevelShutterFlash;
  if (l->shutter_value.choice & 2) l->flags |= kLevelShutterBeep;
  return STATUS_OK;
}

// The item the window was opened on gives the shown folder; its path goes into path_text.
void open_item_resolve(LevelWindow* l) {
  SceneRecord* scene = l->scene;
  // Only an id that is negative as a signed number is looked up; any other value is treated like
  // an object that was not found and leads to the root path.
  ObjectSlot* slot = int32_t(l->open_item) < 0 ? object_slot_find(scene, l->open_item) : nullptr;
  ObjectSlot* folder = nullptr;
  bool item_is_folder = false;
  if (slot && object_is_container(slot)) {
    folder = slot;
    item_is_folder = true;
    l->open_item = 0;
  } else if (slot) {
    folder = object_container(slot, scene);
  } else {
    l->open_item = 0;
  }
  PathContext root = path_context_root(scene);
  if (folder) {
    object_path_build(&root, folder, l->path_text);
  } else {
    text_copy_chars("//", l->path_text, kLevelTextBytes);
  }
  l->flags |= kLevelPathCurrent;
  // path_text must be complete before this call, since the refresh resolves it into the strip's
  // position, shown container and current item.
  level_window_path_refresh(l);
  if (slot && !item_is_folder) {
    const char* name = object_head(slot) ? slot->node.name : nullptr;
    if (name) text_copy_chars(name, l->item_name, kLevelTextBytes);
  }
  input_update(&l->item_input);
}

void gadgets_update(LevelWindow* l) {
  for (GadgetRecord* g = l->window.gadgets; g; g = g->next) {
    if (has_width(*g)) g->flags |= GADGET_ACTIVE;
    else g->flags &= ~GADGET_ACTIVE;
  }
  scroller_update(&l->content_hscroll);
  scroller_update(&l->content_vscroll);
  sizer_update(&l->corner_sizer);
  sizer_update(&l->pane_sizer);
  sizer_update(&l->strip_sizer);
  // Only the look changes here; level_window_save_scene asks level_window_may_save again before it
  // writes.
  if (level_window_may_save(l)) l->save_button.gadget.flags &= ~GADGET_INACTIVE_LOOK;
  else l->save_button.gadget.flags |= GADGET_INACTIVE_LOOK;
  button_update(&l->save_button);
  button_update(&l->help_button);
  button_update(&l->close_button);
  label_update(&l->panel_separator);
  for (ButtonGadget* b : {&l->tab_pictures, &l->tab_sounds, &l->tab_movers}) button_update(b);
  list_update(&l->item_strip);
  if (l->thumbnails_exist) control_update(&l->thumbnails_control);
  button_update(&l->enlarge_button);
  label_update(&l->shutter_label);
  button_update(&l->shutter_menu);
  label_update(&l->path_label);
  input_update(&l->path_input);
  label_update(&l->item_label);
  input_update(&l->item_input);
}

SizerValue* value_of(SizerGadget* s) { return static_cast<SizerValue*>(s->gadget.value); }

}  // namespace

// panel_place adds this to the widest label. With gap 4 and a minimum height of 20 it is 12.
int32_t level_layout_min_extent(const LevelWindow* l) {
  return std::max(l->gap, l->thumbnails_control.gadget.box.min_height / 2 + 2);
}

Status level_window_layout(LevelWindow* l) {
  const int32_t W = l->window.width, H = l->window.height;
  const int32_t bar = bar_of(), t = strip_sizer_thickness(l);
  const int32_t s = std::max(gui_scale(t), 2);
  const bool full = (l->window.flags & kLevelFullWindow) != 0;
  // A kept panel reuses the rectangles and strip_width_used of the last pass, which fit only while
  // the window size and strip_width are unchanged.
  const bool keep = (l->flags & kLevelKeepPanel) != 0;
  l->last_width = W;
  l->last_height = H;
  if (!keep) {
    panel_gadgets_hide(l);
    content(l, kContentExtrasOff);
    if (const Status status = content(l, kContentLayoutBegins)) return status;
  }
  bool strip_sizer_on = has_width(l->strip_sizer.gadget);
  int32_t a = l->strip_width_used;
  if (!keep) {
    a = 0;
    if (!full && l->strip_width != 0) {
      // Leaves the content at least a quarter of the width. With W = 800 and gap 4, a strip_width
      // of 700 is cut to 592, and one of 23 or less gives no panel; strip_width itself keeps the
      // wanted value.
      a = std::min(l->strip_width, W - W / 4 - 2 * l->gap);
      if (a <= 4 * l->gap + 7) a = 0;
    }
    strip_sizer_on = a >= t;
    if (strip_sizer_on) {
      l->strip_sizer.gadget.box.rect = {W - a, 0, W - a + t, H - bar};
      l->strip_sizer.min_x = bar;
      l->strip_sizer.max_x = W - std::max(bar, t);
      l->strip_sizer.min_y = l->strip_sizer.max_y = 0;
      l->strip_value.x = W - a;
      l->strip_value.y = 0;
      // From here a is the panel without its sizer. With W = 800, gap 4 and a = 300, t is 6, the
      // sizer spans 500 to 506 and the panel 506 to 800.
      a -= t;
    }
    l->strip_width_used = a;
    if (a > 0) {
      if (const Status status = panel_place(l, W, H, a)) return status;
    }
  }
  level_sheet_pane_hide(l);
  if (const Status status = content(l, kContentHide)) return status;
  // The content area and the pane border.
  const int32_t cw = std::max(0, W - a - (strip_sizer_on ? t : 0));
  int32_t ch = H;
  hide(&l->pane_sizer.gadget);
  l->pane_region = Rect{0, 0, 0, 0};
  if (!full && l->pane_height != 0) {
    // With H = 600, gap_scaled 4, s = 6 and pane_height 200 the limit is 442, so the pane takes
    // 400 to 600, its sizer 394 to 400, and the content ends at 394.
    const int32_t F = std::min(l->pane_height, H - H / 4 - 2 * l->gap_scaled);
    if (F > 4 * l->gap + 7) {
      ch = H - F;
      l->pane_region = Rect{0, H - F, cw, H};
      if (F >= s) {
        l->pane_sizer.gadget.box.rect = {0, H - F - s, cw, H - F};
        l->pane_sizer.min_x = l->pane_sizer.max_x = 0;
        l->pane_sizer.min_y = H / 4;
        l->pane_sizer.max_y = H - s;
        l->pane_value.x = 0;
        l->pane_value.y = H - F - s;
        ch = H - F - s;
      }
    }
  }
  l->content_area = Rect{0, 0, cw, ch};
  // Scroll bars along the content area's bottom and right side, the corner sizer between them.
  const int32_t room = bar + l->frame3;
  hide(&l->content_hscroll.gadget);
  hide(&l->content_vscroll.gadget);
  hide(&l->corner_sizer.gadget);
  // Both directions must exceed the room; if either falls short, neither bar is placed and both
  // rooms are 0.
  if (cw > room && ch > room) {
    l->content_hscroll.gadget.box.rect = {0, ch - bar, cw - bar, ch};
    l->content_vscroll.gadget.box.rect = {cw - bar, 0, cw, ch - bar};
    if (!full) {
      l->corner_sizer.gadget.box.rect = {cw - bar, ch - bar, cw, ch};
      l->corner_sizer.min_x = bar;
      l->corner_sizer.max_x = W - bar;
      l->corner_sizer.min_y = H / 4;
      l->corner_sizer.max_y = H - bar;
      l->corner_value.x = cw - bar;
      l->corner_value.y = ch - bar;
    }
    l->hbar_room = l->vbar_room = room;
  } else {
    l->hbar_room = l->vbar_room = 0;
  }
  if (const Status status = content(l, kContentPlaced)) return status;
  level_sheet_pane_show(l);
  gadgets_update(l);
  // Done on the first pass that has a scene and not again, since a later pass would put the
  // opening folder back over the one shown by then.
  if (!(l->flags & kLevelOpenResolved) && l->scene) {
    l->flags |= kLevelOpenResolved;
    open_item_resolve(l);
  }
  // level_window_watch retains the scene and links the watchers, so it must not run again on the
  // next pass; level_window_unwatch clears the guard.
  if (!l->watching && l->scene) level_window_watch(l);
  if (const Status status = content(l, kContentLaidOut)) return status;
  if (!keep && a > 0) content(l, kContentPanelOn);
  dialog_redraw(&l->window);
  return STATUS_OK;
}

void level_strip_sizer_dragged(SizerGadget* sizer) {
  auto* l = reinterpret_cast<LevelWindow*>(sizer->gadget.window);
  // The sizer's x is its left side, so the result includes its thickness, as strip_width does: 800
  // - 500 = 300.
  const int32_t width = l->window.width - value_of(sizer)->x;
  if (width == l->strip_width) return;
  l->strip_width = width;
  level_window_layout(l);
}

void level_pane_sizer_dragged(SizerGadget* sizer) {
  auto* l = reinterpret_cast<LevelWindow*>(sizer->gadget.window);
  const int32_t height =
      l->window.height - value_of(sizer)->y - (sizer->gadget.box.rect.y2 - sizer->gadget.box.rect.y1);
  if (height == l->pane_height) return;
  l->pane_height = height;
  // The panel does not depend on the pane's height, so it can stay. The flag must be cleared after
  // the call, or the next resize would leave the panel at its old place.
  l->flags |= kLevelKeepPanel;
  level_window_layout(l);
  l->flags &= ~kLevelKeepPanel;
}

void level_corner_sizer_dragged(SizerGadget* sizer) {
  auto* l = reinterpret_cast<LevelWindow*>(sizer->gadget.window);
  if (l->window.flags & kLevelFullWindow) return;
  const SizerValue* v = value_of(sizer);
  const int32_t bar = bar_of();
  const int32_t width = l->window.width - (v->x + bar);
  int32_t height = l->window.height - (v->y + bar);
  // The pane sizer lies between the corner and the pane; without taking off its height, the pane
  // would grow by that much with each drag.
  if (has_width(l->pane_sizer.gadget)) {
    height -= l->pane_sizer.gadget.box.rect.y2 - l->pane_sizer.gadget.box.rect.y1;
  }
  if (width == l->strip_width && height == l->pane_height) return;
  // This comparison has to come before strip_width is overwritten; a changed width needs the panel
  // placed anew.
  if (width == l->strip_width) l->flags |= kLevelKeepPanel;
  l->strip_width = width;
  l->pane_height = height;
  level_window_layout(l);
  l->flags &= ~kLevelKeepPanel;
}
