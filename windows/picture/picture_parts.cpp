// The Paint variant's command hook: the side panel, the painting keys, the canvas and the top bar.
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
#include "windows/picture/panel_actions.h"
#include "windows/picture/panel_events.h"
#include "windows/picture/panel_store_events.h"
#include "windows/picture/tool_page_events.h"
#include "windows/picture/picture_tools.h"
#include "windows/picture/picture_window.h"

namespace {

constexpr uint32_t kCommandMessage = MSG_CHANGED;
constexpr uint32_t kCreatePictureCommand = 359;  // "Create...": the Create new picture dialog anew

// The top bar's codes reach the dispatcher from either variant's hook; the idle poll, the view
// keys and the scroll bars reach the canvas.
int variant_hook(MessageRecord* m) {
  auto* l = reinterpret_cast<LevelWindow*>(m->target);
  PictureWindow* w = picture_window_of(l);
  if (w && m->code == MSG_IDLE) {
    // A pattern or selection drag does its work once per pass.
    if (w->picture_window_variant == kVariantPaint && (w->state.flags & kInputHandedOff) &&
        !(w->state.flags & kInputClosure))
      morph_pointer_event(m, w);
    panel_idle_pass(w);
    return 0;
  }
  if (w && (m->code == MSG_TIMER_STEP || m->code == MSG_TIMER_END)) {
    panel_timer_tick(w, m->code == MSG_TIMER_END);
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
  if (code < kTopSheetMode || code > kTopLastSetting) return 0;
  if (top_bar_command(l, code, m) != STATUS_OK && w) canvas_refresh(w, kRefreshRequest);
  m->code = 0;
  return 1;
}

}  // namespace

int picture_panel_event(MessageRecord* m) {
  PictureWindow* w = picture_window_of(reinterpret_cast<LevelWindow*>(m->target));
  if (w && m->code == MSG_IDLE && w->panel.widen_pending) panel_status_widen(w);
  if (w && (panel_store_key(w, m) || panel_action_key(w, m))) return 0;
  if (m->code == kCommandMessage) {
    const uint32_t code = payload_u32(m, 0);
    if (w) picture_flip_end(w);
    // The palette page and the panel's file requests first: they own the gadgets they answer.
    if (w && (palette_event(w, m, code) ||
              (w->panel.attached && (tool_page_event(w, m, code) || panel_store_event(w, m, code))) ||
              panel_notice(w, m, code) || colour_editor_event(w, m, code) || panel_slot_event(w, m, code) ||
              panel_gadget_event(w, code))) {
      m->code = 0;
      return 1;
    }
  }
  return variant_hook(m);
}

