// Level window cascade and remembered placement, and the sheet follow of the picture content.
#include "windows/picture/level_placement.h"
#include "windows/picture/panel_events.h"

#include "windows/picture/record_panel.h"

#include "capture/canvas_services.h"
#include "windows/picture/canvas_view.h"
#include "windows/picture/side_panel.h"

#include <algorithm>

#include "capture/capture_services.h"
#include "capture/picture_references.h"
#include "capture/picture_settings_chunk.h"
#include "display/display_state.h"
#include "gui/gadget_measure.h"
#include "windows/level/level_sheet_pane.h"
#include "windows/level/level_window.h"
#include "windows/picture/paint_memory.h"
#include "windows/picture/picture_operations.h"
#include "windows/picture/picture_window.h"

namespace {

SheetPaneQueries g_queries{};

constexpr uint32_t kLevelNoFollow = 0x20;

void open_place(LevelWindow* l, const DisplayGeometry& g) {
  PaintMemory* m = paint_memory();
  PictureSettings* s = picture_settings();
  bool remembered = false;
  if (s->level_width >= 0) {
    l->window.x = s->level_x;
    l->window.y = s->level_y;
    l->window.width = s->level_width;
    l->window.height = s->level_height;
    l->cascade_slot = kCascadeRemembered;
    s->level_width = -1;
    s->placement_used = 1;
    remembered = true;
  } else {
    const int32_t k = cascade_slot_take(m->cascade_mask);
    m->cascade_mask |= 1u << k;
    l->cascade_slot = k;
    const Rect r = cascade_rect(g.width, g.height, g.window_factor ? g.window_factor : 70, k);
    l->window.x = r.x1;
    l->window.y = r.y1;
    l->window.width = r.x2 - r.x1;
    l->window.height = r.y2 - r.y1;
  }
  if (l->mode > 62) l->mode = remembered ? (s->level_mode & 0x3F) : 1;
  l->view_flags = uint8_t(((s->level_mode & 0x40) ? 1 : 0));
  if (s->pane_width) l->strip_width = int32_t(s->pane_width) - 1;
  if (s->level_layout) l->pane_height = int32_t(s->level_layout) - 1;
}

void close_remember(LevelWindow* l) {
  PaintMemory* m = paint_memory();
  PictureSettings* s = picture_settings();
  if (l->cascade_slot >= 0 && l->cascade_slot < kCascadeSlots) {
    m->cascade_mask &= ~(1u << l->cascade_slot);
  }
  l->cascade_slot = -1;
  if (l->window.width != 0 && l->window.height != 0) {
    s->level_x = l->window.x;
    s->level_y = l->window.y;
    s->level_width = l->window.width;
    s->level_height = l->window.height;
    s->pane_width = uint16_t(l->strip_width + 1);
    s->level_layout = uint16_t(l->pane_height + 1);
  }
  s->level_mode = uint8_t((l->mode & 0x3F) | ((l->view_flags & 1) ? 0x40 : 0));
}

// The Paint settings restore and remember reach the window through the capture services.
void setup_from_settings(PictureWindowState* state, int32_t rebuild) {
  if (state->level_window) picture_window_setup(static_cast<LevelWindow*>(state->level_window), rebuild);
}

void release_from_settings(PictureWindowState* state, int32_t keep) {
  paint_content_release(reinterpret_cast<PictureWindow*>(state), keep ? -1 : 0);
}

void pane_hide(LevelWindow*) {}

void pane_show(LevelWindow* l) {
  PictureWindow* w = picture_window_of(l);
  if (!w || !(w->top.sheet_mode_value.choice & 1)) return;
  w->xsheet_cursor_seen = -2;
}

const LevelSheetPaneHooks kPaneHooks{pane_hide, pane_show};
const LevelPlacementHooks kPlacementHooks{level_window_geometry};
const LevelContentOpeners kOpeners{picture_window_create, nullptr, nullptr};

}  // namespace

SheetPaneQueries* sheet_pane_queries() { return &g_queries; }

int32_t cascade_slot_take(uint32_t mask) {
  for (int32_t k = 0; k < kCascadeSlots - 1; ++k) {
    if (!(mask & (1u << k))) return k;
  }
  return kCascadeSlots - 1;
}

Rect cascade_rect(int32_t sw, int32_t sh, int32_t p, int32_t k) {
  int32_t width = sw * p / 80;
  width = std::max(width, 750);
  if (width >= sw - 9) width = sw - 10;
  int32_t height = sh * p / 80;
  height = std::max(height, 550);
  if (height >= sh - 9) height = sh - 10;
  width = std::min(width, gui_unscale(sh * 16 / 10));
  height = std::min(height, gui_scale((sw * 10) >> 4));
  width = std::max(width, 20);
  height = std::max(height, 20);
  int32_t x = (k & 1) ? sw - (sw >> 5) - width : sw >> 6;
  int32_t y = (k & 2) ? sh >> 6 : sh - (sh >> 4) - height;
  x += (k >> 2) * (sw >> 6);
  y += (k >> 2) * (sh >> 5);
  return Rect{x, y, x + width, y + height};
}

void level_window_geometry(LevelWindow* l, int32_t type) {
  DisplayGeometry g{};
  display_geometry_get(&g);
  switch (type) {
    case kGeometryOpen:
    case kGeometryDisplayOptions:
      l->flags &= ~kLevelViewOptions;
      if (g.flags & 0x1000000) l->flags |= 0x800;
      if (g.flags & 0x2000000) l->flags |= 0x1000;
      if (type == kGeometryOpen) open_place(l, g);
      return;
    case kGeometryClose:
      close_remember(l);
      return;
    default:
      break;
  }
  PictureWindow* w = picture_window_of(l);
  if (!w) return;
  switch (type) {
    case kGeometryChromaRestore:
      chroma_key_restore(&w->chroma, &w->chroma_values, g.width, g.height, 0, 0);
      return;
    case kGeometryChromaStore:
      chroma_key_store(&w->chroma);
      return;
    case kGeometryChromaApply:
      chroma_key_apply(&w->chroma, &w->chroma_values);
      return;
    default:
      return;
  }
}

void level_window_sheet_follow(LevelWindow* l, int32_t row) {
  PictureWindow* w = picture_window_of(l);
  if (!w) return;
  if (w->xsheet_cursor_seen == -3) {
    w->xsheet_cursor_seen = -2;
    return;
  }
  w->xsheet_cursor_seen = -2;
  const bool sheet_mode = (w->top.sheet_mode_value.choice & 1) != 0;
  if (sheet_mode && w->xsheet_row != -2) {
    w->xsheet_cursor_seen = w->xsheet_row;
    const bool capturing = w->picture_window_variant == kVariantRecord &&
                           (w->state.flags & kDisplayCapturePending);
    if (g_queries.cursor_item && !(l->flags & kLevelNoFollow) && !capturing) {
      int32_t answered = row;
      const uint32_t item = g_queries.cursor_item(l, &answered);
      if (item) {
        w->xsheet_row = w->xsheet_cursor_seen = answered;
        level_window_show_item(l, item, 0);
        return;
      }
    }
  }
  if (row == w->xsheet_row) return;
  w->xsheet_row = row;
  uint32_t request = 0;
  for (int32_t i = 0; i < 2; ++i) {
    const char* name = w->state.references[i].name;
    if (name[0] == '/' && name[1] == '/' && name[2] == '/' && name[3] == '/' && name[4] == 0) {
      request |= i == 0 ? kResolveOver : kResolveUnder;
    }
  }
  if (sheet_mode) request |= kResolveOnion;
  if (!request) return;
  if (picture_references_resolve(&w->state, request) == 41487) {
    w->state.flags &= ~kDisplayEnclosePass;
    level_window_poll_start(l);
  }
}

void level_window_sheet_pane_resize(LevelWindow* l, int32_t grow) {
  (void)grow;
  PictureWindow* w = picture_window_of(l);
  if (!w || !(w->top.sheet_mode_value.choice & 1) || !l->sheet_pane_gadgets) return;
  // The pane is placed at the width its column wants: a new width lays the pane out again.
  if (level_sheet_pane_min_width(l) == w->sheet_pane_placed) return;
  l->flags |= kLevelKeepPanel;
  level_window_layout(l);
  l->flags &= ~kLevelKeepPanel;
}

void picture_window_module_install() {
  level_content_openers_install(&kOpeners);
  level_placement_hooks_install(&kPlacementHooks);
  level_sheet_pane_hooks_install(&kPaneHooks);
  capture_services()->picture_window_setup = setup_from_settings;
  capture_services()->picture_window_release = release_from_settings;
  canvas_services()->picture_view_scroll_update = picture_view_scroll_update;
  side_panel_hooks_install();
  record_hooks_install();
  picture_operation_hooks_install();
  panel_events_install();
}
