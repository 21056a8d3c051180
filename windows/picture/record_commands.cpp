// What the capture page's gadgets do: the parameter menu, slider and choice, the resets, the
// settings and mask files, the switches, rotation, sublayer, paper, mask, accumulation and eye
// controls, and the windows opened from the page.
#include <algorithm>
#include <cstring>

#include "capture/capture_frame.h"
#include "capture/capture_page.h"
#include "capture/capture_tables.h"
#include "capture/data_file_requests.h"
#include "files/file_requests.h"
#include "image/bitmask.h"
#include "windows/file_selector_window.h"
#include "windows/level/level_window.h"
#include "windows/level/timelapse_panel.h"
#include "windows/picture/canvas_refresh.h"
#include "windows/picture/picture_window.h"
#include "windows/picture/record_panel.h"
#include "windows/unavailable_notice.h"

namespace {

bool pending(const PictureWindow* w) { return w->state.flags & kDisplayCapturePending; }

// The refresh after row r changed.
void row_refresh(PictureWindow* w, int32_t row) {
  if (row <= 17 || row == kCapNegative) canvas_refresh(w, kRefreshParameters);
  else if (row <= kCapFieldAspect) canvas_refresh(w, kRefreshFrameSize);
  else if (row == kCapColourMode) {
    if (VdigiClient* c = w->state.capture_client) {
      if (w->capture.parameters.values[row]) c->flags |= kVdigiColour;
      else c->flags &= ~kVdigiColour;
    }
    capture_tables_build(&w->state);
    canvas_refresh(w, kRefreshParameters | kRefreshFrameSize);
  } else {
    canvas_refresh(w, row == kCapWhitePaper ? kRefreshParameters | kRefreshFrameSize : kRefreshFrameSize);
  }
}

void request_open(PictureWindow* w, FileRequestDone done, bool save) {
  RecordPanel& r = w->record;
  if (r.request.selector) file_request_close(&r.request, 0);
  vdigi_file_location(&r.request, 0);
  r.request.data = &r.files;
  r.request.kind = 3;
  if (save) r.request.flags |= kRequestSave;
  else r.request.flags &= ~kRequestSave;
  r.request.done = done;
  r.request.parent = &w->level->window;
  r.files.sublayer = uint8_t(w->capture.sublayer);
  r.files.deinterlace = uint8_t(w->live.deinterlace_mode);
  file_select(&r.request, 0);
}

void masks_free(PictureWindow* w) {
  bitmask_free(&w->capture.clip_mask);
  bitmask_free(&w->capture.chroma_limit_mask);
}

}  // namespace

void record_eye_toggle(PictureWindow* w, int32_t eye) {
  RecordPanel& r = w->record;
  CheckBoxGadget* box = eye == 1 ? &r.left : &r.right;
  GadgetValue* v = eye == 1 ? &r.left_value : &r.right_value;
  if (!(v->choice & 1)) {
    v->choice = 1;
    if (box->gadget.window) control_update(box);
  }
  const bool lit = eye == 1 ? w->live.left_lit : w->live.right_lit;
  eye_capture_switch(w, lit ? 0 : eye);
  ButtonGadget* toggles[2] = {&r.get_left, &r.get_right};
  const bool lits[2] = {w->live.left_lit, w->live.right_lit};
  for (int32_t i = 0; i < 2; ++i) {
    const uint64_t before = toggles[i]->button_flags;
    if (lits[i]) toggles[i]->button_flags |= BUTTON_ON;
    else toggles[i]->button_flags &= ~BUTTON_ON;
    if (before != toggles[i]->button_flags && toggles[i]->gadget.window) button_update(toggles[i]);
  }
}

void record_page_command(PictureWindow* w, MessageRecord*, uint32_t code) {
  RecordPanel& r = w->record;
  CaptureState& c = w->capture;
  int32_t* p = c.parameters.values;
  const int32_t row = r.page.selected;
  switch (code) {
    case kRecHelp:
      canvas_refresh(w, kRefreshRequest);
      return;
    case kRecParameters:
      r.page.selected = int32_t(std::min<uint32_t>(r.parameters_value.choice, kCaptureParameterCount - 1));
      w->capture_row = r.page.selected;
      capture_slider_update(&w->state, r.page.selected);
      return;
    case kRecSlider:
      if (p[row] != int32_t(r.page.slider_value.position)) {
        p[row] = int32_t(r.page.slider_value.position);
        row_refresh(w, row);
      }
      return;
    case kRecChoice:
      if (p[row] != int32_t(r.page.choice_value.choice)) {
        p[row] = int32_t(r.page.choice_value.choice);
        row_refresh(w, row);
      }
      return;
    case kRecResetThis: {
      const int32_t value = row < kCaptureRememberedCount ? capture_parameter_remembered(&w->state, row)
                            : row == kCapTransparency ? 255
                            : row == kCapResolution   ? 4000
                            : row == kCapFieldAspect  ? c.stored_field_aspect - 100
                                                      : 0;
      if (p[row] != value) p[row] = value;
      capture_slider_update(&w->state, row);
      canvas_refresh(w, kRefreshParameters);
      return;
    }
    case kRecResetAll: {
      for (int32_t i = 0; i < kCaptureRememberedCount; ++i) p[i] = capture_parameter_remembered(&w->state, i);
      p[kCapTransparency] = 255;
      p[kCapResolution] = 4000;
      p[kCapFieldWidth] = p[kCapFieldHeight] = 0;
      p[kCapFieldAspect] = c.stored_field_aspect - 100;
      p[kCapWhitePaper] = p[kCapColourMode] = 1;
      if (VdigiClient* client = w->state.capture_client) client->flags |= kVdigiColour;
      for (int32_t i = kCapMirrorX; i <= kCapShadowMask; ++i) p[i] = 0;
      capture_slider_update(&w->state, row);
      canvas_refresh(w, kRefreshParameters | kRefreshFrameSize);
      return;
    }
    case kRecLoadValues:
      request_open(w, vdigi_defaults_load, false);
      return;
    case kRecSaveValues: {
      CaptureParameterSet* set = capture_parameter_set_lookup(&c.memory, capture_device_tag(&c));
      for (int32_t i = 0; i < kCaptureRememberedCount; ++i) set->banks[0][i] = uint32_t(p[i]);
      request_open(w, vdigi_defaults_save, true);
      return;
    }
    case kRecMaskLoad:
      request_open(w, vdigi_mask_load, false);
      return;
    case kRecMaskSave:
      if (c.clip_mask.buffer) request_open(w, vdigi_mask_save, true);
      return;
    case kRecRunning:
      w->live.running = r.running_value.choice != 0;
      if (r.running_value.choice) {
        w->live.rate.fps = 0;
        if (!(w->state.flags & kDisplayItemSource)) level_window_poll_start(w->level);
      } else if (!(w->state.flags & kDisplayItemSource)) {
        level_window_poll_stop(w->level);
      }
      return;
    case kRecFeedback:
    case kLevelDisplayChanged:
      if (r.feedback_value.choice & 1) {
        w->state.flags |= kDisplayItemSource;
        w->level->flags |= kLevelStripSelects;
      } else {
        w->state.flags &= ~kDisplayItemSource;
        level_window_selection_reset(w->level);
        if (r.running_value.choice) level_window_poll_start(w->level);
      }
      r.capture.gadget.flags &= ~GADGET_INACTIVE_LOOK;
      r.next.gadget.flags &= ~GADGET_INACTIVE_LOOK;
      capture_gadgets_enable(&w->state, 0);
      canvas_refresh(w, kRefreshParameters | kRefreshFrameSize);
      return;
    case kRecPaperGet:
      capture_paper_get(&w->state);
      capture_gadgets_enable(&w->state, 0);
      canvas_refresh(w, kRefreshRequest);
      return;
    case kRecPaperClear:
      if (c.paper.buffer) {
        pixmap_release(&c.paper);
        capture_gadgets_enable(&w->state, 0);
        canvas_refresh(w, kRefreshRequest);
      }
      return;
    case kRecMaskInvert:
      if (c.clip_mask.buffer) {
        bitmask_invert(&c.clip_mask);
        canvas_refresh(w, kRefreshRequest);
      }
      return;
    case kRecMaskClear:
      if (c.clip_mask.buffer || c.chroma_limit_mask.buffer) {
        masks_free(w);
        capture_gadgets_enable(&w->state, 0);
        canvas_refresh(w, kRefreshRequest);
      }
      return;
    case kRecScanIn:
      capture_scan_in(w);
      return;
    case kRecRotate:
      c.rotation = int32_t(std::min<uint32_t>(r.rotate_value.choice, 9));
      if (c.rotation < 4) bitmask_free(&c.clip_mask);
      canvas_refresh(w, kRefreshFrameSize);
      return;
    case kRecSublayer:
      c.sublayer = int32_t(std::min<uint32_t>(r.sublayer_value.choice, 7));
      return;
    case kRecDeinterlace: {
      w->live.deinterlace_mode = int32_t(std::min<uint32_t>(r.deinterlace_value.choice, 3));
      const uint64_t before = r.deinterlace.button_flags;
      if (w->live.deinterlace_mode) r.deinterlace.button_flags |= BUTTON_ON;
      else r.deinterlace.button_flags &= ~BUTTON_ON;
      if (before != r.deinterlace.button_flags && r.deinterlace.gadget.window) button_update(&r.deinterlace);
      if (VdigiClient* client = w->state.capture_client; client && !pending(w)) client->flags |= kClientRestart;
      level_window_poll_start(w->level);
      return;
    }
    case kRecAccumulate:
      if (capture_average_add(&w->state) == STATUS_OK) {
        ++c.average_count;
        blend_weight_update(&w->state);
        record_accumulation_gadgets(w);
      }
      return;
    case kRecAccuClear:
      if (c.average_count != 0) {
        c.average_count = 0;
        blend_weight_update(&w->state);
        record_accumulation_gadgets(w);
        canvas_refresh(w, kRefreshRequest);
      }
      return;
    case kRecAccuLevel:
      c.blend_weight = int32_t(r.accu_slider_value.position);
      r.accu_field_value.magnitude = r.accu_slider_value.position;
      if (r.accu_field.gadget.window) input_update(&r.accu_field);
      canvas_refresh(w, kRefreshRequest);
      return;
    case kRecAccuField:
      if (!(r.accu_field.input_flags & INPUT_ENDED)) return;
      r.accu_field.input_flags &= ~INPUT_ENDED;
      c.blend_weight = int32_t(std::min<uint32_t>(r.accu_field_value.magnitude, 255));
      r.accu_slider_value.position = uint32_t(c.blend_weight);
      if (r.accu_slider.gadget.window) scroller_update(&r.accu_slider);
      canvas_refresh(w, kRefreshRequest);
      return;
    case kRecGetLeft:
    case kRecGetRight:
      record_eye_toggle(w, code == kRecGetLeft ? 1 : 2);
      return;
    case kRecTimelapse:
      if (TimelapsePanel* t = timelapse_panel_of(w->level); t && t->built) timelapse_panel_close(t, 0);
      else timelapse_panel(w->level, 0);
      return;
    case kRecCrop:
      r.crop_options.enabled = (r.crop.button_flags & BUTTON_ON) != 0;
      if (r.crop_options.enabled) w->state.flags |= kDisplayCropping;
      else w->state.flags &= ~kDisplayCropping;
      canvas_refresh(w, kRefreshRequest);
      return;
    case kRecChroma:
      unavailable_notice("The chroma-key dialog of the capture page is not available yet.");
      return;
    case kRecDevice:
      unavailable_notice("Choosing the digitizer on the capture page is not available yet.");
      return;
    default:
      return;
  }
}
