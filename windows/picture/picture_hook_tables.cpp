// What the picture window does for the capture layer's item switch, deformation maps,
// selection, sublayer commits and area fills: each hook finds the picture window of the
// state and acts on its level window, canvas view and side panel.
#include <initializer_list>

#include "capture/area_fill.h"
#include "capture/deformation_map.h"
#include "capture/item_switch.h"
#include "capture/selection_masks.h"
#include "capture/sublayer_commit.h"
#include "display/draw_target.h"
#include "files/message_request.h"
#include "foundation/text_string.h"
#include "gui/input_task.h"
#include "gui/text_input.h"
#include "windows/level/level_window.h"
#include "windows/picture/canvas_refresh.h"
#include "windows/picture/item_memories.h"
#include "windows/picture/level_placement.h"
#include "windows/picture/morph_pointer.h"
#include "windows/picture/panel_file_requests.h"
#include "windows/picture/picture_messages.h"
#include "windows/picture/picture_window.h"
#include "windows/picture/side_panel.h"
#include "windows/picture/tool_masks.h"

namespace {

PictureWindow* window_of(PictureWindowState* s) {
  return s && s->level_window ? picture_window_of(static_cast<LevelWindow*>(s->level_window)) : nullptr;
}

// Item switch.

uint32_t cursor_object(PictureWindowState* s) {
  PictureWindow* w = window_of(s);
  SheetPaneQueries* pane = sheet_pane_queries();
  if (!w || !pane->cursor_item) return 0;
  int32_t row = w->xsheet_row;
  return pane->cursor_item(w->level, &row);
}

void strip_redraw(PictureWindowState* s) {
  if (PictureWindow* w = window_of(s)) level_window_strip_refresh(w->level);
}

void name_field_set(PictureWindowState* s, const char* path) {
  PictureWindow* w = window_of(s);
  if (!w || !path) return;
  LevelWindow* l = w->level;
  text_copy_chars(path, l->item_name, kLevelTextBytes);
  if (l->item_input.gadget.flags & GADGET_ACTIVE) input_update(&l->item_input);
}

// The view of the item left is remembered and the new item's own view comes back; without one
// the view is fitted to the new picture.
bool item_changed(PictureWindowState* s, uint32_t previous, uint32_t) {
  PictureWindow* w = window_of(s);
  if (!w) return true;
  // The views are remembered only while the side panel's "Tracker" is set.
  if (w->panel.built && !(w->panel.tracker.value.choice & 1)) return true;
  return item_view_memory(w, int32_t(previous)) != STATUS_OK;
}

void poll_stop(PictureWindowState* s) {
  if (PictureWindow* w = window_of(s)) level_window_poll_stop(w->level);
}

void poll_start(PictureWindowState* s) {
  if (PictureWindow* w = window_of(s)) level_window_poll_start(w->level);
}

void bell(PictureWindowState*) { display_bell(); }

// A long edit shows the busy cursor (cursor 1) until the pointer is looked at again.
void busy_cursor(PictureWindowState* s) {
  if (PictureWindow* w = window_of(s)) window_cursor_set(&w->level->window, 1);
}

// After a long edit the engine looks at the pointer again: its window, shape and tracking.
void press_tracking_stop(PictureWindowState* s) {
  if (PictureWindow* w = window_of(s)) pointer_recheck(&w->level->window);
}

// Deformation maps: a loaded, inverted or smoothed map shows at once, the picture composed
// again with it. A map the "Morph" menu borrows from a finished warp is not: that warp is in the
// picture already, filed by its release, and composing the picture with the map again would warp
// it twice; the view is only refreshed.
void map_redraw(PictureWindowState* s) {
  PictureWindow* w = window_of(s);
  if (!w) return;
  if (w->picture_window_variant == kVariantPaint && !w->morph_pointer.map_lent) morph_pointer_event(nullptr, w);
  canvas_refresh(w, kRefreshRequest);
}

// A stored sublayer's record was replaced: the current palette, when it was held by the old
// record's link, is held by the new one's.
void palette_link_moved(PictureWindowState* s, const MemHandle* from, const MemHandle* to) {
  PictureWindow* w = window_of(s);
  if (w && w->palette.handle_ref == from) w->palette.handle_ref = to;
}

// A loaded morph map lights "Morph".
void morph_switch_on(PictureWindowState* s) {
  PictureWindow* w = window_of(s);
  if (!w || !w->panel.attached) return;
  ButtonGadget& morph = w->panel.morph.gadget;
  if (morph.button_flags & BUTTON_ON) return;
  morph.button_flags |= BUTTON_ON;
  panel_gadget_refresh(&morph.gadget);
}

// "Deselect" and "Floating selection" act on a selection: they are dimmed without one.
void selection_buttons(PictureWindowState* s, int32_t enabled) {
  PictureWindow* w = window_of(s);
  if (!w || !w->panel.attached) return;
  for (PanelButton* b : {&w->panel.deselect, &w->panel.floating}) {
    GadgetRecord* g = &b->gadget.gadget;
    const bool dimmed = g->flags & GADGET_INACTIVE_LOOK;
    if (dimmed == !enabled) continue;
    if (enabled) g->flags &= ~GADGET_INACTIVE_LOOK;
    else g->flags |= GADGET_INACTIVE_LOOK;
    panel_gadget_refresh(g);
  }
}

// A fill pattern was taken: the pattern options start again (Move and Morph off) and the pattern
// is in use.
void pattern_gadgets_reset(PictureWindowState* s) {
  PictureWindow* w = window_of(s);
  if (!w || !w->panel.attached) return;
  SidePanel& p = w->panel;
  for (PanelButton* b : {&p.move, &p.morph}) {
    b->gadget.button_flags &= ~BUTTON_ON;
    b->value.choice = 0;
    b->gadget.gadget.flags &= ~GADGET_INACTIVE_LOOK;
  }
  p.pattern.value.choice = 1;
  p.pattern.gadget.gadget.flags &= ~GADGET_INACTIVE_LOOK;
  tool_options_refresh(w);
  for (GadgetRecord* g : {&p.pattern.gadget.gadget, &p.move.gadget.gadget, &p.morph.gadget.gadget}) panel_gadget_refresh(g);
}

// Sublayer commit: the undone colour range shows on its button.
void ramp_redraw(PictureWindowState* s, int32_t which) {
  PictureWindow* w = window_of(s);
  if (!w || !w->panel.attached) return;
  PanelButton& range = which == 0 ? w->panel.range1 : w->panel.range2;
  panel_gadget_refresh(&range.gadget.gadget);
}

// Area fill: "Repeat" is offered once a fill was made.
void repeat_enable(PictureWindowState* s) {
  PictureWindow* w = window_of(s);
  if (!w || !w->panel.attached) return;
  GadgetRecord* g = &w->panel.repeat.gadget.gadget;
  if (!(g->flags & GADGET_INACTIVE_LOOK)) return;
  g->flags &= ~GADGET_INACTIVE_LOOK;
  panel_gadget_refresh(g);
}

// A batch-list pen that traces reads the edge mask: it is built from the work picture, which
// stands for the selected sublayer, and the sublayers after it.
int32_t pen_prepare(PictureWindowState* s, uint32_t* work) {
  PictureWindow* w = window_of(s);
  return w && edge_mask_build(w, work) == STATUS_OK ? 0 : 1;
}

}  // namespace

void picture_hook_tables_install() {
  ItemSwitchHooks* item = item_switch_hooks();
  item->cursor_object = cursor_object;
  item->strip_redraw = strip_redraw;
  item->name_field_set = name_field_set;
  item->item_changed = item_changed;
  item->poll_stop = poll_stop;
  item->bell = bell;
  item->pattern_gadgets_reset = pattern_gadgets_reset;
  DeformationHooks* deformation = deformation_hooks();
  deformation->redraw = map_redraw;
  deformation->map_switch_on = morph_switch_on;
  selection_hooks()->buttons_update = selection_buttons;
  SublayerCommitHooks* commit = sublayer_commit_hooks();
  commit->ramp_redraw = ramp_redraw;
  commit->busy_cursor = busy_cursor;
  commit->press_tracking_stop = press_tracking_stop;
  commit->palette_link_moved = palette_link_moved;
  commit->pen_prepare = pen_prepare;
  AreaFillHooks* fill = area_fill_hooks();
  fill->poll_start = poll_start;
  fill->repeat_enable = repeat_enable;
  fill->press_tracking_stop = press_tracking_stop;
  picture_message_hooks_install();
  panel_file_hooks_install();
}
