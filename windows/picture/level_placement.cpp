// Level window cascade and remembered placement, and the sheet follow of the picture content.
#include "windows/picture/level_placement.h"
#include "windows/picture/panel_events.h"

#include "windows/picture/record_panel.h"

#include "capture/canvas_services.h"
#include "windows/picture/canvas_view.h"
#include "windows/picture/side_panel.h"

#include <algorithm>
#include <cstring>

#include "capture/capture_services.h"
#include "capture/picture_item_operation.h"
#include "capture/picture_references.h"
#include "capture/picture_settings_chunk.h"
#include "compositor/display_settings.h"
#include "compositor/fx_module.h"
#include "display/display_state.h"
#include "display/draw_target.h"
#include "display/top_window.h"
#include "gui/gadget_measure.h"
#include "scene/movie_record.h"
#include "scene/scene_record.h"
#include "windows/camera/camera_frame_follow.h"
#include "windows/camera/camera_window_state.h"
#include "windows/camera/mover_panel.h"
#include "windows/level/level_sheet_pane.h"
#include "windows/level/level_window.h"
#include "windows/level/new_picture_dialog.h"
#include "windows/picture/paint_memory.h"
#include "windows/picture/picture_operations.h"
#include "windows/picture/picture_window.h"

namespace {

SheetPaneQueries g_queries{};

// The camera window's follow option is its "Exposure sheet mode" box.
bool camera_follow_on(LevelWindow* l) {
  CameraWindowState* s = camera_state_of(l);
  return s && camera_gadget_value(s, kCamSheetMode) != 0;
}

bool mover_follows(LevelWindow* l) {
  return l && l->mode == kLevelModeMover && camera_follow_on(l);
}

constexpr uint32_t kLevelNoFollow = 0x20;

// Selectors of the display flag word: read, set bits, clear bits.
constexpr int32_t kFlagWordGet = 8, kFlagWordSet = 9, kFlagWordClear = 10;

// The create-picture dialog's texts: its check boxes from "With pegs position" to "Stretch to
// size", the fixed-shape option and the frame it is measured in.
constexpr uint32_t kOptionTexts[] = {10119, 10121, 10127, 10129, 10131};
constexpr uint32_t kShapeText = 10117;
constexpr uint32_t kShapeFrame = 144;
// The dialog's rows of controls and the margin around each (its layout's).
constexpr int32_t kNewPictureRows = 15, kNewPictureMargin = 4;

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
  // View flags 1-2 are kept inverted in bits 4-5 of the picture-display byte; the display flag
  // pair in bits 0x1 and (inverted) 0x2 of the display flag word.
  const uint8_t byte = fx_settings()->display_byte_a;
  l->view_flags = uint8_t(((s->level_mode & 0x40) ? 1 : 0) | ((~byte >> 4) & 3) << 1);
  const uint32_t word = fx_setting_access(0, kFlagWordGet);
  l->display_pair = uint8_t((word & 1) | ((word & 2) ? 0 : 2));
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
  FxSettings* fx = fx_settings();
  fx->display_byte_a = uint8_t((fx->display_byte_a & ~0x30) | (~(l->view_flags >> 1) & 3) << 4);
  fx_setting_access(0x1, (l->display_pair & 1) ? kFlagWordSet : kFlagWordClear);
  fx_setting_access(0x2, (l->display_pair & 2) ? kFlagWordClear : kFlagWordSet);
}

// The create-picture dialog's size: one that holds its texts and its fifteen rows of controls
// (fourteen above the Create and Close row), or the remembered one when that is larger.
void new_picture_size_give(PictureWindow* w, NewPictureDialog* d, const DisplayGeometry& g) {
  const PictureSettings* s = picture_settings();
  LevelWindow* l = w->level;
  DrawTarget target{};
  Rect options{0, 0, 0, 0}, shape{0, 0, 0, 0};
  // A target of no size only measures: it has the display's context and fonts but no drawable,
  // and answers so.
  pixmap_target_create(0, 0, &target, &d->window);
  DrawStackEntry entry;
  draw_push(&entry, &target);
  draw_set_font(0x20 | d->window.style);
  for (uint32_t id : kOptionTexts) text_id_extent(id, &options);
  text_id_extent(kShapeText, &shape);
  const int32_t text_height = std::max(options.y2 - options.y1, shape.y2 - shape.y1);
  draw_pop();
  // A check box's mark is as wide as its line is high; a check box is the highest control.
  const int32_t mark = w->top.align_pixels.gadget.box.min_height;
  theme_rect_outset(kShapeFrame, &shape);
  int32_t width = std::max({(options.x2 - options.x1) * 9 / 4 + 2 * mark, (shape.x2 - shape.x1) * 5 / 4 + mark,
                            4 * (l->item_label.gadget.box.min_width + l->item_input.gadget.box.min_width)});
  int32_t height = kNewPictureRows * std::max(mark, text_height) + (kNewPictureRows + 1) * kNewPictureMargin;
  if (s->new_picture_width >= 0) {
    width = std::max(width, s->new_picture_width);
    height = std::max(height, s->new_picture_height);
  }
  d->window.width = std::max(std::min(width, g.width), 20);
  d->window.height = std::max(std::min(height, g.height), 20);
}

void new_picture_size_keep(NewPictureDialog* d) {
  x11_window_position_get(&d->window);
  const int32_t width = d->window.width, height = d->window.height;
  if (width == 0 || height == 0) return;
  PictureSettings* s = picture_settings();
  s->new_picture_width = width;
  s->new_picture_height = height;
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
    case kGeometryDialogSize:
    case kGeometryDialogStore: {
      auto* d = static_cast<NewPictureDialog*>(w->state.new_picture_dialog);
      if (!d) return;
      if (type == kGeometryDialogSize) new_picture_size_give(w, d, g);
      else new_picture_size_keep(d);
      return;
    }
    case kGeometryChromaRestore:
      chroma_key_settings_restore(w, g.width, g.height);
      return;
    case kGeometryChromaStore:
      chroma_key_settings_store(w);
      return;
    case kGeometryChromaApply:
      chroma_key_values_load(w);
      return;
    default:
      return;
  }
}

void level_window_sheet_follow(LevelWindow* l, int32_t row) {
  if (mover_follows(l)) {
    camera_window_frame_sync(l, level_sheet_pane_control(l, 0, kLevelPaneBusy) ? 2 : 1, row);
    return;
  }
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
    // A name given through the link ("////", a level and a frame offset) names the cell at the
    // cursor's frame.
    if (std::strncmp(w->state.references[i].name, "////", 4) == 0) request |= i == 0 ? kResolveOver : kResolveUnder;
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
  if (!l || !l->sheet_pane_gadgets) return;
  // The pane is placed at the width its column wants: a new width lays the pane out again. The
  // mover content keeps no placed width of its own, so its window is laid out each time.
  if (!mover_follows(l)) {
    PictureWindow* w = picture_window_of(l);
    if (!w || !(w->top.sheet_mode_value.choice & 1)) return;
    if (level_sheet_pane_min_width(l) == w->sheet_pane_placed) return;
  }
  l->flags |= kLevelKeepPanel;
  level_window_layout(l);
  l->flags &= ~kLevelKeepPanel;
}

void picture_window_module_install() {
  level_content_openers_install(&kOpeners);
  level_placement_hooks_install(&kPlacementHooks);
  level_sheet_pane_hooks_install(&kPaneHooks);
  picture_operation_hooks()->new_picture_create = new_picture_create;
  capture_services()->picture_window_setup = setup_from_settings;
  capture_services()->picture_window_release = release_from_settings;
  canvas_services()->picture_view_scroll_update = picture_view_scroll_update;
  record_hooks_install();
  picture_operation_hooks_install();
  panel_events_install();
  picture_hook_tables_install();
}
