// Small services of the picture window that its neighbours call: the view scroller's sync, the
// progress window, the exposure-sheet pane's item selection, the first/last key filter of the
// Record variant, the coupling switch after a picture store, and the renumbering of the
// objects after the item name.
#include <algorithm>

#include "capture/picture_item_render.h"
#include "capture/picture_references.h"
#include "compositor/fx_module.h"
#include "files/message_request.h"
#include "foundation/key_map.h"
#include "foundation/number_text.h"
#include "gui/message_routing.h"
#include "scene/xsheet_ops.h"
#include "windows/level/level_window.h"
#include "windows/picture/level_placement.h"
#include "windows/picture/picture_window.h"

namespace {

constexpr uint32_t kScrollerSynced = 0x8000;
constexpr uint32_t kCouplingOn = 0x1000000;
constexpr int kNotHandled = 9;

constexpr uint32_t kProgressFlags = 0x88000000;

void progress_ended(MessageRequest* request, int32_t) {
  auto* w = static_cast<PictureWindow*>(request->data);
  if (int32_t* busy = fx_playback_busy(); busy && *busy > 0) --*busy;
  if (w && w->progress_window == request) w->progress_window = nullptr;
}

}  // namespace

void picture_progress_show(LevelWindow* l, uint32_t text_id) {
  PictureWindow* w = picture_window_of(l);
  if (!w) return;
  if (MessageRequest* open = w->progress_window) {
    open->text_id = text_id;
    open->message_text = nullptr;
    progress_update(open, 1);
    return;
  }
  MessageRequest* request = message_request_new();
  if (!request) return;
  request->flags = kProgressFlags;
  request->text_id = text_id;
  request->parent = &l->window;
  request->data = w;
  request->completion = progress_ended;
  w->progress_window = request;
  w->batch_counter = 0;
  if (int32_t* busy = fx_playback_busy()) ++*busy;
  if (message_open(request, 0) != STATUS_OK) progress_ended(request, 0);
}

void view_scroller_sync(LevelWindow* l, int32_t quiet) {
  PictureWindow* w = picture_window_of(l);
  if (!w) return;
  // The six values of the level window's two scroll bars, and the field's shape for the frame.
  ViewScroller& s = w->top.view_scroller;
  s.total_x = l->hscroll_value.total;
  s.total_y = l->vscroll_value.total;
  s.visible_x = l->hscroll_value.visible;
  s.visible_y = l->vscroll_value.visible;
  s.aspect = uint32_t(std::clamp<int64_t>(w->canvas_view.device.aspect, 0, 65535));
  w->top.scroller_value.x = l->hscroll_value.position;
  w->top.scroller_value.y = l->vscroll_value.position;
  s.scroll_state |= kScrollerSynced;
  if (quiet || !(s.gadget.flags & GADGET_ACTIVE)) return;
  view_scroller_layout(&s);
  if (s.gadget.flags & GADGET_VISIBLE) gadget_draw(&s.gadget);
}

void sheet_pane_item_select(LevelWindow* l, uint32_t item) {
  PictureWindow* w = picture_window_of(l);
  if (!w || int32_t(item) > 0) return;
  SheetPaneQueries* pane = sheet_pane_queries();
  if (!pane->select) return;
  w->xsheet_cursor_seen = -3;
  pane->select(l, item);
  picture_references_resolve(&w->state, kResolveOver | kResolveUnder | kResolveOnion | kResolveItemName);
  w->xsheet_cursor_seen = -2;
}

int capture_message_filter(LevelWindow* l, MessageRecord* m, uint32_t action) {
  PictureWindow* w = picture_window_of(l);
  if (!w || m->code != MESSAGE_INPUT) return kNotHandled;
  const bool first = action == action_by_name("first"), last = action == action_by_name("last");
  if (!first && !last) return kNotHandled;
  // "first" shows the item before, "last" the item after, in place of the canvas; back on the
  // edited item the flip ends.
  if (picture_flip_step(&w->state, first ? kFlipBackward : 0) != STATUS_OK) return kNotHandled;
  w->flip_item = int32_t(w->capture.flip_id);
  w->panel.flip_offset = w->capture.flip_distance;
  return STATUS_OK;
}

void coupling_clear_after_store(PictureWindow* w) {
  if (!(w->state.flags & kCouplingOn)) return;
  w->state.flags &= ~kCouplingOn;
}

void sheet_items_renumber(LevelWindow* l) {
  PictureWindow* w = picture_window_of(l);
  if (!w || !l->scene || !l->item_name[0]) return;
  constexpr int32_t step = 1;
  text_number_step(l->item_name, step, int32_t(kLevelTextBytes), 0, 0, 0);
  l->flags |= kLevelRenumbering;
  objects_renumber(l->scene, l->item_name, l->container_id, step);
  l->flags &= ~kLevelRenumbering;
  input_update(&l->item_input);
}
