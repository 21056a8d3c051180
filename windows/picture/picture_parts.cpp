// The picture window's parts that are not built yet, answering "not available".
#include "windows/picture/picture_parts.h"

#include <cstring>

#include "capture/picture_settings_chunk.h"
#include "gui/gadget_services.h"
#include "capture/picture_view_overlays.h"
#include "foundation/key_map.h"
#include "gui/message_codes.h"
#include "gui/message_routing.h"
#include "windows/level/level_window.h"
#include "windows/level/new_picture_dialog.h"
#include "windows/picture/canvas_refresh.h"
#include "windows/picture/canvas_view.h"
#include "windows/picture/picture_tools.h"
#include "windows/picture/picture_window.h"
#include "windows/unavailable_notice.h"

namespace {

constexpr uint32_t kCommandMessage = MSG_CHANGED;
constexpr uint32_t kCreatePictureCommand = 359;  // "Create...": the Create new picture dialog anew

// The top bar's codes reach the dispatcher from either variant's hook; the idle poll, the view
// keys and the scroll bars reach the canvas.
int variant_hook(MessageRecord* m) {
  auto* l = reinterpret_cast<LevelWindow*>(m->target);
  PictureWindow* w = picture_window_of(l);
  if (w && m->code == MSG_IDLE) {
    painting_idle(w);
    canvas_refresh(w, kRefreshPoll);
    return 0;
  }
  if (w && m->code == MESSAGE_INPUT && (canvas_view_key(w, m) || painting_key(w, m))) {
    m->code = 0;
    return 1;
  }
  if (m->code != kCommandMessage) return 0;
  const uint32_t code = payload_u32(m, 0);
  if (w && (code == kLevelHScroll || code == kLevelVScroll)) {
    view_scroller_sync(l, 0);
    canvas_scroll_bars_changed(w);
    m->code = 0;
    return 1;
  }
  if (w && code == kCreatePictureCommand) {
    new_picture_dialog_command(&l->window, &w->state, false);
    m->code = 0;
    return 1;
  }
  if (code < kTopSheetMode || code > kTopDisplaySettings) return 0;
  top_bar_command(l, code, m);
  m->code = 0;
  return 1;
}

}  // namespace

Status capture_panel_build(LevelWindow* l, int32_t) {
  l->command_hook = picture_window_command;
  return STATUS_OK;
}

int picture_window_command(MessageRecord* m) { return variant_hook(m); }

int picture_panel_event(MessageRecord* m) {
  PictureWindow* w = picture_window_of(reinterpret_cast<LevelWindow*>(m->target));
  if (w && m->code == MSG_IDLE && w->panel.widen_pending) panel_status_widen(w);
  if (m->code == kCommandMessage) {
    if (w && panel_gadget_event(w, payload_u32(m, 0))) {
      m->code = 0;
      return 1;
    }
  }
  return variant_hook(m);
}

Status top_bar_command(LevelWindow* l, uint32_t code, MessageRecord*) {
  PictureWindow* w = picture_window_of(l);
  if (!w) return 8;
  switch (code) {
    case kTopRecord:
      return picture_variant_switch(l, kVariantRecord);
    case kTopPaint:
      return picture_variant_switch(l, kVariantPaint);
    case kTopZoom:
      canvas_zoom_set(w, int32_t(w->top.zoom_value.position), nullptr);
      return STATUS_OK;
    case kTopAlignPixels:
      canvas_refresh(w, kRefreshScroll | kRefreshRequest);
      return STATUS_OK;
    case kTopCheckerboard:
    case kTopOver:
    case kTopUnder:
    case kTopOnion:
    case kTopMixLevel:
    case kTopOnionLevel:
      canvas_refresh(w, kRefreshRequest);
      return STATUS_OK;
    case kTopDisplaySettings:
      w->top.settings_value.choice = 0;
      w->top.display_settings.button_flags &= ~BUTTON_ON;
      button_update(&w->top.display_settings);
      unavailable_notice("The display settings of the picture window are not available yet.");
      return kPartNotAvailable;
    default:
      return kPartNotAvailable;
  }
}
