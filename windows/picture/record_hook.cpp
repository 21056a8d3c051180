// The Record variant's command hook: the variant toggles, the level window's notices, the top
// bar's and the capture page's codes, the capture keys, the idle poll that keeps the live video
// and the pending capture going, and the timer ticks of the scan-in and the shutter flash.
#include <algorithm>
#include <cstring>

#include "capture/capture_frame.h"
#include "capture/capture_page.h"
#include "capture/field_aspects.h"
#include "capture/picture_item_render.h"
#include "capture/picture_references.h"
#include "compositor/fx_module.h"
#include "display/startup_progress.h"
#include "files/message_request.h"
#include "foundation/key_map.h"
#include "foundation/number_text.h"
#include "foundation/text_string.h"
#include "gui/gadget_services.h"
#include "gui/message_codes.h"
#include "gui/message_routing.h"
#include "gui/timer.h"
#include "gui/window_list.h"
#include "player/playback_counter.h"
#include "scene/movie_ops.h"
#include "windows/level/level_window.h"
#include "windows/level/movies_dialog.h"
#include "windows/level/stand_scripts.h"
#include "windows/level/timelapse_panel.h"
#include "windows/picture/canvas_refresh.h"
#include "windows/picture/canvas_view.h"
#include "windows/picture/capture_into_level.h"
#include "windows/picture/picture_layout.h"
#include "windows/picture/picture_parts.h"
#include "windows/picture/picture_window.h"
#include "windows/picture/record_panel.h"

namespace {

constexpr uint32_t kRecordContext = 0x383500;
constexpr uint32_t kScanPeriod = 512;
constexpr uint32_t kArmedKey = 0x2000;
constexpr uint8_t kKeyHelp = 107, kKeyUndo = 110, kKeyClear = 173;
// "No picture came from the capture device, so nothing was captured: ..."
constexpr uint32_t kTextNoPicture = 0x1001C8;
// "No capture is possible while "Rotate:" configures or tests the pegs; ..."
constexpr uint32_t kTextNoCapturePossible = 0x1001D4;

bool pending(const PictureWindow* w) { return w->state.flags & kDisplayCapturePending; }

bool client_stopped(const PictureWindow* w) {
  const VdigiClient* c = w->state.capture_client;
  return !c || (c->flags & kClientDeviceStopped);
}

// Whether the device's frames come and redraw the canvas: a client without a device (its idle
// callback) brings none.
bool frames_come(const PictureWindow* w) {
  const VdigiClient* c = w->state.capture_client;
  return c && c->device && !(c->flags & kClientDeviceStopped);
}

// A running device of the live source that has not given the frame the client waits for: a
// capture then waits for that frame instead of storing the canvas without it.
bool frame_awaited(const PictureWindow* w) {
  const VdigiClient* c = w->state.capture_client;
  return c && !(c->flags & kClientDeviceStopped) && (c->flags & kClientFreshFrame) &&
         !(w->state.flags & kDisplayItemSource);
}

// A stopped device with "Scan when capture": the capture waits for the frame a scan brings.
bool scan_ahead(const PictureWindow* w) {
  const VdigiClient* c = w->state.capture_client;
  return c && (c->flags & kClientDeviceStopped) && !(w->state.flags & kDisplayItemSource) &&
         (w->record.scan_when_value.choice & 1);
}

// Whether a capture started now waits (for the device's frame or for a save) instead of storing
// at once.
bool frame_wait_ahead(const PictureWindow* w) { return scan_ahead(w) || frame_awaited(w) || picture_scene_being_saved(w); }

// How long a pending capture waits for the device's frame before it is given up: long enough
// for a still camera's shot, short enough that an animator is not left wondering (ticks of 4 ms).
constexpr int64_t kFrameWaitTicks = 10 * 250;

// Whether a pending capture has waited too long for the device's frame; the wait starts at the
// first poll that finds the frame awaited. While a playback or render runs the device is not
// asked for frames, so that time does not count.
bool frame_wait_over(PictureWindow* w) {
  LiveVideo& v = w->live;
  const int64_t now = timer_ticks_now();
  if (!v.frame_waiting || playback_busy(0) != STATUS_OK) {
    v.frame_waiting = true;
    v.frame_wait_start = now;
  }
  return now - v.frame_wait_start > kFrameWaitTicks;
}

// A device that sends no frame: the pending capture is dropped and the animator told, instead
// of the capture waiting without a word for a frame that may never come.
// A "Next" given up this way leaves the name where it was.
void capture_without_frame(PictureWindow* w) {
  LevelWindow* l = w->level;
  RecordPanel& r = w->record;
  w->live.frame_waiting = false;
  w->state.flags &= ~(kDisplayCapturePending | kRecPictureChanged | kRecNextPending);
  if (r.name_stepped) {
    text_copy_chars(r.name_before_next, l->item_name, kLevelTextBytes);
    if (l->item_input.gadget.window) input_update(&l->item_input);
  }
  r.name_stepped = r.renumber_due = false;
  if (!w->live.running) level_window_poll_stop(l);
  record_notice_id(w, kTextNoPicture);
}

uint32_t action(const char* name) { return action_by_name(name); }


void flip_drop(PictureWindow* w) {
  if (!w->flip_item) return;
  w->flip_item = 0;
  picture_flip_end(&w->state);
  capture_info_update(w->level);
  canvas_refresh(w, kRefreshRequest);
}

// A step of the selected parameter by a key: +1 / -1, or a sixteenth of the range when fast.
void parameter_step(PictureWindow* w, int32_t row, int32_t range, int32_t direction, bool fast) {
  int32_t& v = w->capture.parameters.values[row];
  const int32_t step = fast ? std::max(range / 16, 1) : 1;
  const int32_t before = v;
  v = direction > 0 ? std::min(v + step, range) : std::max(v - step, 0);
  if (v == before) return;
  capture_param_list_redraw_row(w, row);
  capture_slider_update(&w->state, row);
  canvas_refresh(w, kRefreshParameters);
}


// Key input: answers the hook's answer.
int key_input(PictureWindow* w, MessageRecord* m) {
  LevelWindow* l = w->level;
  KeyPayload* k = key_payload(m);
  if (m->flags & MESSAGE_RELEASE) {
    if (!(l->window.flags & kArmedKey)) return 0;
    l->window.flags &= ~kArmedKey;
    const KeyInput input{k->key_code, k->character, k->count, m->flags & ~MESSAGE_RELEASE};
    const uint32_t a = keymap_lookup(input, kRecordContext);
    if (k->key_code == kKeyHelp || a == action("help")) {
      m->code = MSG_CHANGED;
      payload_put_u32(m, kLevelHelp, 0);
    } else if (a == action("close")) {
      m->code = MSG_CHANGED;
      payload_put_u32(m, kLevelClose, 0);
    }
    return 0;
  }
  if (k->key_code == kKeyHelp) {
    l->window.flags |= kArmedKey;
    return 0;
  }
  if (k->key_code == kKeyMouseButton) {
    flip_drop(w);
    return 0;
  }
  if (k->key_code == kKeyWheel && k->count == 0) return 0;
  if (level_window_strip_keys(l, m) == -1) return 0;
  const KeyInput input{k->key_code, k->character, k->count, m->flags};
  uint32_t a = keymap_lookup(input, kRecordContext);
  if (k->key_code == kKeyUndo) a = action("undo");
  if (k->key_code == kKeyClear) a = action("clear");
  const bool fast = m->flags & MESSAGE_REPEAT;
  RecordPanel& r = w->record;
  auto consume = [&] {
    k->key_code = kKeyNone;
    return 0;
  };
  if (a == action("help") || a == action("close")) {
    l->window.flags |= kArmedKey;
    return consume();
  }
  if (a == action("vdigi_capture") || a == action("vdigi_capture_no_xsh") || a == action("vdigi_next") ||
      a == action("vdigi_next_no_xsh")) {
    if (pending(w) || fast) return consume();
    flip_drop(w);
    const bool next = a == action("vdigi_next") || a == action("vdigi_next_no_xsh");
    const bool quiet = a == action("vdigi_capture_no_xsh") || a == action("vdigi_next_no_xsh");
    uint32_t flags = w->state.flags & ~kRecNoSheetReport;
    if (!next) flags &= ~kRecNextPending;
    if (quiet) flags |= kRecNoSheetReport;
    consume();
    return int(capture_start(w, next ? 2 : 1, flags));
  }
  if (a == action("vdigi_scan")) {
    capture_scan_in(w);
    return consume();
  }
  if (a == action("vdigi_accu") || a == action("vdigi_accu_clear")) {
    record_page_command(w, m, a == action("vdigi_accu") ? kRecAccumulate : kRecAccuClear);
    return consume();
  }
  if (a == action("vdigi_left") || a == action("vdigi_right")) {
    record_eye_toggle(w, a == action("vdigi_left") ? 1 : 2);
    return consume();
  }
  if (a == action("vdigi_brightness_increment") || a == action("vdigi_brightness_decrement")) {
    parameter_step(w, kCapBrightness, 512, a == action("vdigi_brightness_increment") ? 1 : -1, fast);
    return consume();
  }
  if (a == action("vdigi_contrast_increment") || a == action("vdigi_contrast_decrement")) {
    parameter_step(w, kCapContrast, 512, a == action("vdigi_contrast_increment") ? 1 : -1, fast);
    return consume();
  }
  if (a == action("vdigi_increment") || a == action("vdigi_decrement")) {
    parameter_step(w, r.page.selected, int32_t(r.page.slider_value.total),
                   a == action("vdigi_increment") ? 1 : -1, fast);
    return consume();
  }
  for (int32_t i = 0; i < 8; ++i) {
    char name[8] = "layer_1";
    name[6] = char('1' + i);
    if (a == action(name)) {
      if (w->capture.sublayer != i) {
        w->capture.sublayer = i;
        r.sublayer_value.choice = uint32_t(i);
        if (r.sublayer.gadget.window) button_update(&r.sublayer);
      }
      return consume();
    }
  }
  if (a == action("undo") || a == action("clear") || a == action("invert")) {
    record_page_command(w, m, a == action("invert") ? kRecMaskInvert : a == action("undo") ? kRecMaskUndo : kRecMaskClear);
    return consume();
  }
  if (a == action("vdigi_chromakey_window")) {
    chroma_key_dialog_close_if_open(w, 0);
    chroma_key_dialog_build(w, 0);
    return consume();
  }
  if (a == action("vdigi_get_chromakey")) {
    chroma_key_pick_request(w, m);
    return consume();
  }
  if (a == action("vdigi_shadow_toggle")) {
    int32_t& shadow = w->capture.parameters.values[kCapShadowMask];
    shadow = 1 - shadow;
    capture_param_list_redraw_row(w, kCapShadowMask);
    capture_slider_update(&w->state, r.page.selected);
    record_row_refresh(w, kCapShadowMask);
    return consume();
  }
  if (a == action("vdigi_aspect_ratio_step")) {
    int32_t& ratio = w->capture.parameters.values[kCapFieldAspect];
    ratio = aspect_size_preset_step(ratio + 100, 1) - 100;
    capture_param_list_redraw_row(w, kCapFieldAspect);
    capture_slider_update(&w->state, r.page.selected);
    record_refresh_close(w, kRefreshFrameSize);
    return consume();
  }
  if (a == action("first") || a == action("last")) {
    // The item before or after stands in for the capture until the next command.
    if (picture_flip_step(&w->state, a == action("first") ? kFlipBackward : 0) == STATUS_OK) {
      w->flip_item = int32_t(w->capture.flip_id);
      capture_info_update(l);
      canvas_refresh(w, kRefreshRequest);
      return consume();
    }
    return 0;
  }
  const bool picture_step = a == action("pic_next") || a == action("pic_prev") || a == action("pic_next_frame") ||
                            a == action("pic_prev_frame") || a == action("pic_list_next") ||
                            a == action("pic_list_prev");
  if (picture_step) {
    if (pending(w)) return consume();
    if (w->state.flags & kDisplayItemSource) level_window_pending_clear(l);
  }
  const int32_t bar = top_bar_key_action(l, m, a);
  if (bar >= 0) {
    if (bar != STATUS_OK) canvas_refresh(w, kRefreshRequest);
    return 0;
  }
  if (canvas_view_key(w, m)) {
    m->code = 0;
    return 1;
  }
  return 0;
}

// The idle poll.
int idle(PictureWindow* w) {
  LevelWindow* l = w->level;
  if (!l->window.platform.x_window) return 0;
  if (!canvas_refresh(w, kRefreshPoll) && !pending(w)) return 0;
  const int32_t rotate = w->capture.rotation;
  if (rotate == 4 || rotate == 5) {
    const int32_t aspect = w->state.picture_aspect & 0xFFFF;
    if (aspect != w->record.peg_aspect_seen && l->scene) {
      w->record.peg_aspect_seen = aspect;
      uint16_t ratio = 0;
      Pegbar pegs;
      for (uint8_t sub : {kPegEntriesFree, kPegEntriesLocked}) {
        if (!peg_entry_find(l->scene, sub, aspect, &ratio, &pegs)) continue;
        display_flag_access(2, sub == kPegEntriesLocked ? 1 : 0);
        w->capture.parameters.values[kCapFieldAspect] = ratio > 100 ? ratio - 100 : 0;
        w->record.peg_placement = pegs;
        record_refresh_close(w, kRefreshParameters | kRefreshFrameSize);
        return 0;
      }
    }
  }
  const bool item_source = w->state.flags & kDisplayItemSource;
  if (!item_source && !client_stopped(w) && !pending(w)) {
    if (!w->live.running) level_window_poll_stop(l);
    return 0;
  }
  if (!pending(w)) {
    if (item_source || client_stopped(w)) level_window_poll_stop(l);
    return 0;
  }
  if (frame_awaited(w)) {
    if (frame_wait_over(w)) capture_without_frame(w);
    return 0;
  }
  if (picture_scene_being_saved(w)) return 0;
  w->live.frame_waiting = false;
  w->state.flags &= ~(kDisplayCapturePending | kRecPictureChanged);
  level_window_poll_stop(l);
  RecordPanel& r = w->record;
  r.name_stepped = false;
  if (r.renumber_due) {
    r.renumber_due = false;
    sheet_items_renumber(l);
  }
  return int(capture_into_level(w));
}

int timer_tick(PictureWindow* w) {
  if (w->state.flags & kRecScanRunning) {
    if (w->state.flags & kRecScanFirstTick) {
      w->state.flags &= ~kRecScanFirstTick;
      level_window_poll_start(w->level);
    } else {
      w->state.flags &= ~(kRecScanRunning | kDisplayTimerRuns);
      timer_stop(&w->outline_timer);
      fullscreen_blank_show(1);
    }
    return 0;
  }
  if (!(w->state.flags & kDisplayTimerRuns)) return 0;
  if (w->canvas_view.device.flags & 0x4000) {
    w->canvas_view.device.flags &= ~0x4000u;
  } else {
    w->canvas_view.device.flags &= ~uint32_t(kViewFlash);
    w->state.flags &= ~kDisplayTimerRuns;
    timer_stop(&w->outline_timer);
  }
  view_refresh(&w->canvas_view);
  return 0;
}

// The level window's notices.
int level_notice(PictureWindow* w, MessageRecord* m, uint32_t code) {
  LevelWindow* l = w->level;
  switch (code) {
    case kLevelHScroll:
    case kLevelVScroll:
      view_scroller_sync(l, 0);
      canvas_scroll_bars_changed(w);
      m->code = 0;
      return 1;
    case kLevelItemChanged:
    case kLevelPalettesChanged:
    case kLevelLoadRow:
      if (pending(w)) return 0;
      if (!(w->state.flags & kDisplayItemSource)) {
        if (picture_references_resolve(&w->state, kResolveRelative) != STATUS_OK) canvas_refresh(w, kRefreshRequest);
      } else {
        record_refresh_close(w, kRefreshFrameSize);
      }
      return 0;
    case kLevelItemOpened:
    case kLevelNameConfirmed:
      if (pending(w)) return 0;
      w->state.flags &= ~(kRecNextPending | kRecNoSheetReport);
      return int(capture_start(w, code == kLevelNameConfirmed ? 2 : 1, w->state.flags));
    case kLevelColoursChanged:
      canvas_refresh(w, kRefreshRequest);
      return 0;
    case kLevelDisplayChanged:
      record_page_command(w, m, kLevelDisplayChanged);
      return 0;
    case kLevelNameEntered:
      if (picture_references_resolve(&w->state, kResolveRelative) != STATUS_OK) canvas_refresh(w, kRefreshRequest);
      return 0;
    default:
      return -1;
  }
}

}  // namespace

void record_refresh_close(PictureWindow* w, uint32_t flags) {
  canvas_refresh(w, flags);
  if (!pending(w) && (frames_come(w) || (w->state.flags & kDisplayItemSource)))
    w->state.flags &= ~kDisplayRedrawPending;
}

Status capture_start(PictureWindow* w, int32_t kind, uint32_t flags) {
  LevelWindow* l = w->level;
  RecordPanel& r = w->record;
  w->state.flags = flags;
  w->live.frame_waiting = false;
  r.name_stepped = r.renumber_due = false;
  // Without a device, and not taking the level's own items, no frame comes: the canvas would be
  // stored over the named item as it stands. Nothing is stored, renumbered or stepped.
  const VdigiClient* source = w->state.capture_client;
  if (!(flags & kDisplayItemSource) && (!source || !source->device)) {
    record_notice_id(w, kTextNoPicture);
    return STATUS_OK;
  }
  if (l->selection_first >= l->selection_end) l->pending_list = l->pending_cursor = nullptr;
  // While a stand script runs it decides what the buttons do: at its key wait they only answer
  // the wait (the script shoots next), at its shoot they capture, at any other step nothing.
  if (TimelapsePanel* t = w->state.timelapse; t && t->built && t->script_pos >= 0) {
    if (t->script_op == kStandKey) {
      t->script_op = kind == 2 ? kScriptKeyNext : kScriptKeyCapture;
      window_add_polled(&t->window);
      return STATUS_OK;
    }
    if (t->script_op != kStandShootFirst) return STATUS_OK;
  }
  // In exposure-sheet mode "Next" renumbers the following items to make room, which steps the
  // name field itself; the name is stepped once. A capture that waits for the device's frame
  // renumbers when the frame has come, so that one given up has moved no item.
  const bool renumbered = (w->top.sheet_mode_value.choice & 1) && kind == 2;
  if (w->top.sheet_mode_value.choice & 1) {
    if (renumbered && frame_wait_ahead(w)) r.renumber_due = true;
    else if (renumbered) sheet_items_renumber(l);
    if (!(w->state.flags & kDisplayItemSource) || !l->pending_list) w->state.flags |= kRecPictureChanged;
  }
  if (w->capture.rotation == 4 || w->capture.rotation == 5) {
    record_notice_id(w, kTextNoCapturePossible);
    return STATUS_OK;
  }
  if (kind == 2) {
    if (!l->pending_list && !renumbered) {
      text_copy_chars(l->item_name, r.name_before_next, kLevelTextBytes);
      r.name_stepped = true;
      const int32_t step = r.advance_value.negative ? -int32_t(r.advance_value.magnitude)
                                                    : int32_t(r.advance_value.magnitude);
      text_number_step(l->item_name, step, int32_t(kLevelTextBytes), 0, 0, 0);
      if (l->item_input.gadget.window) input_update(&l->item_input);
    }
    w->state.flags = (w->state.flags & ~kDisplayEnclosePass) | kRecNextPending;
  } else {
    w->state.flags &= ~kDisplayEnclosePass;
  }
  VdigiClient* client = w->state.capture_client;
  if (scan_ahead(w)) {
    w->state.flags |= kDisplayCapturePending;
    client->flags = (client->flags & ~kClientRestart) | kClientFreshFrame;
    level_window_poll_start(l);
    return STATUS_OK;
  }
  if (frame_awaited(w) || picture_scene_being_saved(w)) {
    w->state.flags |= kDisplayCapturePending;
    level_window_poll_start(l);
    return STATUS_OK;
  }
  if (l->pending_list) {
    picture_progress_show(l, 0);
    r.capture.gadget.flags |= GADGET_INACTIVE_LOOK;
    r.next.gadget.flags |= GADGET_INACTIVE_LOOK;
  }
  return capture_into_level(w);
}

void capture_scan_in(PictureWindow* w) {
  if (pending(w)) return;
  VdigiClient* client = w->state.capture_client;
  if (!(w->state.flags & kDisplayItemSource) && client) client->flags |= 0x1400;
  if (client && !(client->flags & kClientDeviceStopped) && playback_busy(0) == STATUS_OK) {
    fullscreen_blank_show(0);
    RecordPanel& r = w->record;
    if (r.running_value.choice == 1) record_running_set(w, 2);
    level_window_poll_stop(w->level);
    if (w->state.flags & kDisplayTimerRuns) {
      timer_stop(&w->outline_timer);
      w->canvas_view.device.flags &= ~uint32_t(kViewFlash);
    }
    timer_init(&w->outline_timer, &w->level->window, nullptr, kScanPeriod);
    timer_start(&w->outline_timer);
    w->state.flags |= kRecScanRunning | kRecScanFirstTick | kDisplayTimerRuns;
    return;
  }
  w->state.flags &= ~kDisplayRedrawPending;
  level_window_poll_start(w->level);
}

int picture_window_command(MessageRecord* m) {
  auto* l = reinterpret_cast<LevelWindow*>(m->target);
  PictureWindow* w = picture_window_of(l);
  if (!w) return 0;
  switch (m->code) {
    case MESSAGE_INPUT:
      return key_input(w, m);
    case MSG_IDLE:
      return idle(w);
    case MSG_TIMER_STEP:
    case MSG_TIMER_END:
      return timer_tick(w);
    case MSG_CHANGED:
      break;
    default:
      return 0;
  }
  uint32_t code = payload_u32(m, 0);
  if (const uint32_t answer = capture_param_popup_answer(w, m)) {
    code = answer;
    payload_put_u32(m, code, 0);
  }
  if (code == kTopRecord || code == kTopPaint) {
    m->code = 0;
    if (code == kTopPaint) picture_variant_switch(l, kVariantPaint);
    return 0;
  }
  // Any command ends a flip to a neighbouring item.
  if (code != kRecDevice) flip_drop(w);
  const int notice = level_notice(w, m, code);
  if (notice >= 0) return notice;
  if (code == kTopAlignPixels || code == kTopZoom || code == kTopViewScroller) {
    top_bar_command(l, code, m);
    return 0;
  }
  if ((code >= kRecHelp && code <= kRecChoice) || code == kRecShadowColumn) {
    if (code == kRecMaskClear && keymap_lookup_buttons(m->flags, kRecordContext) == action("alt_menu1")) {
      record_page_command(w, m, kRecMaskUndo);
      return 0;
    }
    if ((code == kRecCapture || code == kRecNext) && !pending(w)) {
      const bool alt = keymap_lookup_buttons(m->flags, kRecordContext) == action("alt_menu1");
      uint32_t flags = w->state.flags & ~kRecNoSheetReport;
      if (code == kRecCapture) flags &= ~kRecNextPending;
      if (alt) flags |= kRecNoSheetReport;
      return int(capture_start(w, code == kRecNext ? 2 : 1, flags));
    }
    record_page_command(w, m, code);
    return 0;
  }
  if (code >= kTopSheetMode && code <= kTopLastSetting) {
    if (top_bar_command(l, code, m) != STATUS_OK) canvas_refresh(w, kRefreshRequest);
    m->code = 0;
    return 1;
  }
  return 0;
}
