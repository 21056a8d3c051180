// The picture window's content handler: the codes the level window sends while it lays itself
// out, when its scene reports changes, when it closes and when it is rebuilt.
#include <algorithm>

#include "capture/item_switch.h"
#include "capture/picture_references.h"
#include "scene/object_store.h"
#include "scene/picture_swap.h"
#include "windows/level/level_window.h"
#include "windows/picture/canvas_refresh.h"
#include "windows/picture/record_panel.h"
#include "windows/picture/picture_layout.h"
#include "windows/picture/picture_parts.h"
#include "windows/picture/picture_window.h"
#include "windows/picture/top_bar.h"

void picture_window_end(LevelWindow* level, bool close);

namespace {

constexpr uint32_t kLevelReferencesPending = 0x10000;

void panel_disable(PictureWindow* w) {
  if (w->picture_window_variant == kVariantRecord) capture_panel_disable(w);
  else paint_panel_disable(w);
}

void panel_update(PictureWindow* w) {
  if (w->picture_window_variant == kVariantRecord) capture_panel_update(w);
  else paint_panel_update(w);
}

Status placed(PictureWindow* w) {
  LevelWindow* l = w->level;
  FramebufferView* v = &w->canvas_view;
  Rect area = l->content_area;
  area.x2 -= l->vbar_room ? std::min(l->vbar_room, area.x2 - area.x1) : 0;
  area.y2 -= l->hbar_room ? std::min(l->hbar_room, area.y2 - area.y1) : 0;
  picture_side_area_place(w, &area);
  if (w->picture_window_variant == kVariantRecord) record_panel_place(w, &area, l->pane_region);
  v->gadget.box.rect = area;
  v->gadget.flags |= kViewShown;
  const Status status = w->picture_window_variant == kVariantRecord ? capture_panel_layout(l)
                                                                    : paint_panel_layout(l);
  if (status != STATUS_OK) return status;
  if (w->picture_window_variant == kVariantRecord) {
    if (w->state.flags & kDisplayRefreshDue) {
      w->state.flags &= ~kDisplayRefreshDue;
      if (w->state.flags & kDisplayCapturePending) {
        w->state.flags |= kDisplayRefreshDue;
        level_window_poll_start(l);
      }
    }
  }
  if (!v->device.message) view_framebuffer(v);
  else view_layout(v);
  if (w->picture_window_variant == kVariantRecord) record_shadow_slider_place(w);
  // The view's new size: the visible part is fitted again and drawn on the next idle pass.
  canvas_refresh(w, kRefreshScroll | kRefreshRequest);
  return STATUS_OK;
}

void held_drop(PictureWindow* w, uint32_t id) {
  LevelWindow* l = w->level;
  for (uint32_t& held : w->held_ids) {
    if (held && held == id) {
      if (l->scene) picture_release(l->scene, held, 0);
      held = 0;
    }
  }
  if (l->held_picture && l->held_picture == id) {
    if (l->scene) picture_release(l->scene, l->held_picture, 0);
    l->held_picture = 0;
  }
  if (w->picture_window_variant == kVariantPaint && w->held_paint_picture == id) {
    if (l->scene) picture_release(l->scene, id, 0);
    w->held_paint_picture = 0;
  }
}

// The item the window edits was deleted, or its records replaced: the entry list and the
// current palette point into records that are gone. A deleted item is left at once (the level
// window has dropped it as its current item), so nothing reads the freed records. A window
// that edits no item follows the folder's change too: the strip may now show a picture (the
// first one loaded or made into an empty level) as its current row. Either way the window
// takes the level window's current item onto the canvas at the next idle pass.
void item_gone_follow(PictureWindow* w) {
  PictureWindowState& s = w->state;
  if (s.current_item_id) {
    const ObjectSlot* slot = object_slot_find(w->level->scene, s.current_item_id);
    if (slot && (!s.item_record || slot->head == s.item_record)) return;
    if (!slot) picture_item_switch(&s, 0);
  }
  s.flags = (s.flags | kDisplayRefreshDue) & ~kDisplayEnclosePass;
  level_window_poll_start(w->level);
}

Status contents_changed(PictureWindow* w) {
  LevelWindow* l = w->level;
  const uint32_t id = l->notify_id;
  bool pending = false;
  if (l->flags & kLevelReferencesPending) {
    l->flags &= ~kLevelReferencesPending;
    picture_references_resolve(&w->state, kResolveOver | kResolveUnder | kResolveOnion | kResolveItemName);
    pending = true;
  }
  const bool ours = int32_t(id) < 0 && (id == w->state.references[0].id ||
                                        id == w->state.references[1].id || id == l->current_item);
  if (!ours && !pending) return STATUS_OK;
  if (w->picture_window_variant == kVariantRecord) {
    if (w->state.flags & kDisplayItemSource) w->state.flags &= ~kDisplayRedrawPending;
    return STATUS_OK;
  }
  item_gone_follow(w);
  return 41487;
}

}  // namespace

Status picture_window_handler(LevelWindow* l, int32_t code) {
  auto* w = static_cast<PictureWindow*>(l->content_state);
  if (!w) return STATUS_OK;
  switch (code) {
    case kContentPlaced:
      return placed(w);
    case kContentPanel: {
      const int32_t used = top_bar_layout(w, l->top_area.x1, l->top_area.y1,
                                          l->top_area.x2 - l->top_area.x1, l->gap, l->gap_scaled);
      l->top_area.y2 = l->top_area.y1 + used;
      return STATUS_OK;
    }
    case kContentStripPlaced:
      top_bar_toggles_place(w);
      return STATUS_OK;
    case kContentHide:
      view_clear_shown(&w->canvas_view);
      panel_disable(w);
      return STATUS_OK;
    case kContentLayoutBegins:
      top_bar_enable(w, false);
      return STATUS_OK;
    case kContentExtrasOff:
      top_bar_toggles_enable(w, false);
      return STATUS_OK;
    case kContentLaidOut:
      panel_update(w);
      return STATUS_OK;
    case kContentPanelOn:
      top_bar_enable(w, true);
      return STATUS_OK;
    case kContentExtrasOn:
      top_bar_toggles_enable(w, true);
      return STATUS_OK;
    case kContentClose:
      picture_window_end(l, true);
      return STATUS_OK;
    case kContentFolderChanged:
      return contents_changed(w);
    case kContentObjectChanged: {
      // A referenced item renamed or moved: the reference's field names it by its new path.
      uint32_t request = 0;
      if (l->notify_id && l->notify_id == w->state.references[0].id) request |= kResolveOver;
      if (l->notify_id && l->notify_id == w->state.references[1].id) request |= kResolveUnder;
      if (request) picture_references_resolve(&w->state, kResolveNamesOnly | request);
      return STATUS_OK;
    }
    case kContentObjectDropped:
      held_drop(w, l->notify_id);
      return STATUS_OK;
    case kContentRebuild:
      picture_window_end(l, false);
      return STATUS_OK;
    default:
      return STATUS_OK;
  }
}
