// The Pan & Scan panel: opening inside the camera window, syncing with the mover item, the
// check box and the two sliders with their undo steps, layout and closing.
#include "windows/level/pan_scan_panel.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "camera/mover_edit.h"
#include "camera/mover_records.h"
#include "capture/capture_page.h"
#include "display/draw_target.h"
#include "display/theme_fonts.h"
#include "files/message_texts.h"
#include "foundation/byte_order.h"
#include "foundation/key_map.h"
#include "foundation/text_format.h"
#include "gui/gadget_services.h"
#include "gui/message_codes.h"
#include "gui/message_routing.h"
#include "gui/theme.h"
#include "gui/window_list.h"
#include "gui/window_paint.h"
#include "scene/scene_notify.h"
#include "windows/dialog_parts.h"
#include "capture/field_aspect_name.h"

namespace {

// Lets the user edit the pan-and-scan flag and two field aspects of the current mover item. A
// gadget's change message reaches slider_changed or mode_changed through the handler; both take an
// undo step and then call apply, which writes the item. In the other direction pan_scan_panel_sync
// copies the item's data into the gadget values. Gadgets point at values and texts inside the
// panel record, so the record must stay in place while they exist. Opening builds the gadgets,
// opens the window and only then lays out, because texts are measured only while the window is
// open.
constexpr uint32_t kTextTitle = 60021, kTextMode = 60023, kTextBase = 60024, kTextField = 60026, kTextClose = 1;
constexpr uint32_t kActionClose = 0x40A;
constexpr uint32_t kPresetsShown = 14;
// A slider position is the aspect less 100, so positions 0..65335 stand for aspects 100..65435,
// which still fit the 16-bit words that pan_scan_panel_sync reads.
constexpr uint32_t kSliderTotal = 65335;
constexpr int32_t kGap = 4;

// The aspect's preset name, else its ratio.
const char* aspect_text(uint32_t aspect, char* buffer) { return field_aspect_name(aspect, buffer, nullptr); }

// Rewrites the text buffer that label i already points at; the caller has to notify the label to
// make the change visible. Label 0 takes the base format, label 1 the field format.
void label_format(PanScanPanel* p, int32_t i) {
  char name[kAspectNameSize];
  const FormatItem item = format_text(aspect_text(p->slider_values[i].position + 100, name), true);
  text_format(message_text_or_empty(i ? kTextField : kTextBase), &item, p->label_texts[i], sizeof p->label_texts[i], 0);
}

bool shown(const PanScanPanel* p) { return p->built && (p->window.flags & WINDOW_OPEN); }

void gadgets_build(PanScanPanel* p) {
  WindowRecord* w = &p->window;
  p->mode_value = dialog_text_value(kPanScanMode, kTextMode);
  control_init(&p->mode_box, &p->mode_value, w);
  dialog_attach(w, &p->mode_box.gadget);
  for (int32_t i = 0; i < 2; ++i) {
    // The value holds the address of the panel's own text buffer, so label_format can change the
    // text later without setting up the label again.
    p->label_values[i] = GadgetValue{0, 0, VALUE_TEXT_RAW, p->label_texts[i]};
    label_init(&p->labels[i], &p->label_values[i], w);
    p->labels[i].align = LABEL_LEFT | LABEL_VCENTRE;
    dialog_attach(w, &p->labels[i].gadget);
    // The commands are 2 and 3 for sliders 0 and 1; the handler gets the index back by subtracting
    // kPanScanBase, so the two numbers must stay consecutive.
    p->slider_values[i].value = kPanScanBase + uint32_t(i);
    p->slider_values[i].total = kSliderTotal;
    p->slider_values[i].visible = 0;
    slider_init(&p->sliders[i], &p->slider_values[i], w);
    // The release message ends a drag in slider_changed. Without it the dragging flag would stay
    // set and later drags would get no undo step of their own.
    p->sliders[i].scroll_flags |= SCROLL_REPORT_RELEASE;
    p->sliders[i].step_fn = pan_scan_slider_step;
    dialog_attach(w, &p->sliders[i].gadget);
  }
  p->close_value = dialog_text_value(kPanScanClose, kTextClose);
  button_cancel_init(&p->close_button, &p->close_value, w);
  dialog_attach(w, &p->close_button.gadget);
  p->built = true;
}

// Releases in the reverse of the build order and does nothing when no gadgets are built, so
// closing after a release for a rebuild is allowed. The window's gadget list and focus are cleared
// because they would otherwise still refer to released gadgets.
void gadgets_release(PanScanPanel* p) {
  if (!p->built) return;
  button_release(&p->close_button);
  for (int32_t i = 1; i >= 0; --i) {
    scroller_release(&p->sliders[i]);
    label_release(&p->labels[i]);
  }
  control_release(&p->mode_box);
  p->window.gadgets = nullptr;
  p->window.focus_gadget = nullptr;
  p->built = false;
}

// Measures in the current drawing target, so the caller must have pushed one. A null or empty
// text, or a failed measurement, counts as 0 wide.
int32_t text_width(const char* text) {
  Rect e{};
  if (!text || !*text || text_extent(text, uint32_t(std::strlen(text)), &e) != STATUS_OK) return 0;
  return e.x2 - e.x1;
}

// The width from the texts: the label formats with the preset names, and the check box text.
void size_compute(MoverModeRecord* c, int32_t* width, int32_t* height) {
  // These defaults stand when the camera window is closed and nothing can be measured: the width
  // then comes out as 20 and the row as 14.
  int32_t widest = 0, box = 0, row = 14;
  WindowRecord* cw = c->window;
  if (cw && (cw->flags & WINDOW_OPEN)) {
    DrawStackEntry entry;
    draw_push(&entry, &cw->target);
    Rect e{};
    if (text_extent("Wg", 2, &e) == STATUS_OK) row = std::max(row, e.y2 - e.y1 + 6);
    char name[kAspectNameSize], text[100];
    uint32_t aspect = 0;
    for (uint32_t n = 0; n < kPresetsShown; ++n) {
      // The step function works on slider positions, hence the 100 taken off and added back.
      // Starting from aspect 0 passes position -100, below the slider's range, and each pass then
      // steps up from the preset found before.
      aspect = uint32_t(field_aspect_step(nullptr, 3, int32_t(aspect) - 100) + 100);
      const FormatItem item = format_text(aspect_text(aspect, name), true);
      for (uint32_t id : {kTextBase, kTextField}) {
        text_format(message_text_or_empty(id), &item, text, sizeof text, 0);
        widest = std::max(widest, text_width(text));
      }
    }
    box = text_width(message_text_or_empty(kTextMode)) + row;
    draw_pop();
  }
  *width = std::max({5 * widest / 2, 3 * std::max(widest, box) / 2, 20});
  *height = row;
}

// The row height of the layout: the gadgets' own heights, at least 12.
int32_t row_height(const PanScanPanel* p) {
  return std::max({12, p->sliders[0].pref_height, p->mode_box.gadget.box.min_height,
                   p->close_button.gadget.box.min_height});
}

// Applies the panel's values to the item: 0 when the item changed.
Status apply(PanScanPanel* p, uint32_t first, uint32_t tag) {
  MoverModeRecord* c = p->owner;
  AttributeRecord* item = pan_scan_current_item(c, c->mode);
  if (!item) return STATUS_DENIED;
  uint32_t old_state[2];
  const Status status = mover_pan_scan_set(item, first, p->slider_values[1].position + 100, old_state);
  if (status != STATUS_OK) return status;
  if (c->change_record) c->change_record(c, item, old_state, tag);
  if (c->flags & kMoverRefreshPending) {
    // The pending flag is cleared before the hook runs, so a flag set again during the poll is not
    // lost.
    c->flags &= ~kMoverRefreshPending;
    if (c->poll) c->poll(c);
  } else if (c->scene) {
    scene_notify_contents(c->scene, c->container);
  }
  return STATUS_OK;
}

// The two aspects take two bytes each, so an attribute shorter than 4 bytes counts as no data.
bool has_data(AttributeRecord* item) {
  uint32_t size = 0;
  return item && mover_attribute(item, kMoverRamp, &size, nullptr) && size >= 4;
}

// Handles each message of a slider drag. If the item has no pan-and-scan data, it returns before
// the undo step, the label and the item are touched.
void slider_changed(PanScanPanel* p, int32_t i, const MessageRecord* m) {
  MoverModeRecord* c = p->owner;
  AttributeRecord* item = pan_scan_current_item(c, c->mode);
  if (!has_data(item)) return;
  const bool released = m->flags & MESSAGE_RELEASE;
  // The undo step is taken by the first message of a drag, before apply changes the item; the
  // messages that follow find dragging set. The release clears it, so the next drag starts a new
  // step.
  if (!p->dragging && c->undo_record) c->undo_record(c);
  p->dragging = !released;
  label_format(p, i);
  if (shown(p)) notify_value(&p->labels[i].gadget);
  p->shown[i] = p->slider_values[i].position;
  // The tag is 0x5002 or 0x5003, a different one for each slider, so consecutive moves of one
  // slider merge into a single change while moves of the other stay apart.
  apply(p, p->slider_values[0].position + 100, (kPanScanBase + uint32_t(i)) | 0x5000);
}

void mode_changed(PanScanPanel* p) {
  MoverModeRecord* c = p->owner;
  if (c->undo_record) c->undo_record(c);
  // Switching on passes the current base aspect, switching off passes 0. Tag 0 keeps this change
  // from merging with its neighbours.
  apply(p, p->mode_value.choice ? p->slider_values[0].position + 100 : 0, 0);
}

}  // namespace

AttributeRecord* pan_scan_current_item(MoverModeRecord* c, int32_t mode) {
  if (!c || mode < kMoverModeFirst) return nullptr;
  return c->item;
}

uint32_t pan_scan_slider_step(ScrollerGadget* s, uint32_t mode, uint32_t proposed, uint32_t, uint32_t) {
  // Other modes keep the proposed position; the preset step starts from the slider's current
  // position instead. The clamp keeps the result within the slider even if the preset lies outside
  // it.
  if (mode != 1 && mode != 2) return proposed;
  const int32_t v = int32_t(static_cast<RangeValue*>(s->gadget.value)->position);
  return uint32_t(std::clamp(field_aspect_step(&s->gadget, mode == 2 ? 3 : 0, v), 0, int32_t(kSliderTotal)));
}

int32_t pan_scan_panel_sync(PanScanPanel* p, AttributeRecord* item, int32_t update) {
  if (!item) return 0;
  const bool on = item->subtag & kMoverPanScan;
  // The check box is brought up to date before the data is looked at, so it follows the item even
  // when the function then answers 0 and leaves the sliders as they were.
  if (p->mode_value.choice != uint32_t(on)) {
    p->mode_value.choice = on;
    if (update && shown(p)) notify_value(&p->mode_box.gadget);
  }
  uint32_t size = 0;
  const uint8_t* data = mover_attribute(item, kMoverRamp, &size, nullptr);
  if (!data || size < 4) return 0;
  // Two big-endian words hold the aspects. For example, bytes 0x91 0xC5 are 37317, which gives
  // position 37217; a stored aspect below 100 gives position 0 instead of wrapping round.
  const uint32_t values[2] = {uint32_t(std::max(0, be16_read(data) - 100)), uint32_t(std::max(0, be16_read(data + 2) - 100))};
  for (int32_t i = 0; i < 2; ++i) {
    p->slider_values[i].position = values[i];
    // The position is stored in either case, but label and slider are redrawn only if the value
    // differs from the one last shown. With update 0 the caller has to format the labels and fill
    // shown itself.
    if (!update || p->shown[i] == values[i]) continue;
    p->shown[i] = values[i];
    label_format(p, i);
    if (shown(p)) {
      scroller_update(&p->sliders[i]);
      notify_value(&p->labels[i].gadget);
    }
  }
  return 1;
}

Status pan_scan_panel(MoverModeRecord* c, int32_t rebuild) {
  PanScanPanel* p = &c->pan_scan;
  if (!rebuild) {
    AttributeRecord* item = pan_scan_current_item(c, c->mode);
    if (!item) return STATUS_DENIED;
    window_init(&p->window);
    p->owner = c;
    p->window.style = THEME_LOOK_DIALOG;
    p->window.owner = c->window;
    p->window.flags |= WINDOW_SIZE_MESSAGES;
    p->window.handler = pan_scan_panel_handler;
    p->window.title = message_text_or_empty(kTextTitle);
    int32_t width, text_row;
    size_compute(c, &width, &text_row);
    gadgets_build(p);
    // The height from the gadgets: every label and slider in a row of its own, when need be.
    const int32_t height = 6 * std::max(row_height(p), text_row) + 7 * kGap;
    p->window.width = width;
    p->window.height = height;
    if (c->window) {
      // The panel sits in the lower right of the camera window, left of its scroller and 10 above
      // its bottom edge. With a camera window at x 0, 800 wide, a scroller of 16 and a panel width
      // of 270, x becomes 514.
      p->window.x = c->window->x + c->window->width - c->scroller_width - width;
      p->window.y = c->window->y + c->window->height - 10 - height;
    }
    p->mode_value.choice = 0;
    p->slider_values[0].position = kPanScanBaseDefault;
    p->slider_values[1].position = kPanScanFieldDefault;
    if (!pan_scan_panel_sync(p, item, 0)) {
      // Without data on the item, the base slider starts at the x-sheet's aspect; a value of 100
      // or less falls back to the default.
      p->slider_values[0].position = c->xsheet_aspect > 100 ? c->xsheet_aspect - 100 : kPanScanBaseDefault;
      p->slider_values[1].position = kPanScanFieldDefault;
    }
    for (int32_t i = 0; i < 2; ++i) {
      p->shown[i] = p->slider_values[i].position;
      label_format(p, i);
    }
    p->dragging = false;
    window_add(&p->window);
    if (window_open(&p->window) != STATUS_OK) {
      gadgets_release(p);
      window_remove(&p->window);
      return STATUS_DENIED;
    }
  } else {
    p->window.title = message_text_or_empty(kTextTitle);
    // The window stayed open and only its gadgets were released, so the user's settings are
    // carried over. The check box value is replaced as a whole by gadgets_build and would lose its
    // choice without the copy.
    const RangeValue kept[2] = {p->slider_values[0], p->slider_values[1]};
    const uint32_t mode = p->mode_value.choice;
    gadgets_build(p);
    p->mode_value.choice = mode;
    for (int32_t i = 0; i < 2; ++i) {
      p->slider_values[i].position = kept[i].position;
      label_format(p, i);
    }
  }
  pan_scan_panel_layout(p);
  return STATUS_OK;
}

void pan_scan_panel_layout(PanScanPanel* p) {
  if (!p->built) return;
  const int32_t W = p->window.width, H = p->window.height, m = kGap;
  int32_t label_w = 0;
  if (p->window.flags & WINDOW_OPEN) {
    DrawStackEntry entry;
    draw_push(&entry, &p->window.target);
    for (const char* t : p->label_texts) label_w = std::max(label_w, text_width(t) + 4);
    draw_pop();
  }
  const int32_t row = row_height(p);
  const int32_t slider_min = 3 * row;
  // Label and slider share a row only if both columns leave the slider at least three row heights.
  // With a label width of 120 and rows of 14 the limit is 2 * (120 + 42) = 324, so a panel 270
  // wide is stacked.
  const bool stacked = W < 2 * (label_w + slider_min);
  const int32_t rows = stacked ? 6 : 4;
  // Spare height goes a quarter below the check box and an eighth between the two slider groups;
  // the rest ends up above the close button, which is placed from the bottom edge.
  const int32_t spare = std::max(0, H - rows * row - (rows + 1) * m);
  int32_t y = m;
  p->mode_box.gadget.box.rect = {m, y, W - m, y + row};
  y += row + m + spare / 4;
  for (int32_t i = 0; i < 2; ++i) {
    if (stacked) {
      p->labels[i].gadget.box.rect = {m, y, W - m, y + row};
      y += row + m;
      p->sliders[i].gadget.box.rect = {m, y, W - m, y + row};
    } else {
      p->labels[i].gadget.box.rect = {m, y, m + label_w, y + row};
      p->sliders[i].gadget.box.rect = {2 * m + label_w, y, W - m, y + row};
    }
    y += row + m + (i == 0 ? spare / 8 : 0);
  }
  p->close_button.gadget.box.rect = {m, H - m - row, W - m, H - m};
  control_update(&p->mode_box);
  for (int32_t i = 0; i < 2; ++i) {
    label_update(&p->labels[i]);
    scroller_update(&p->sliders[i]);
  }
  button_update(&p->close_button);
  if (p->window.flags & WINDOW_OPEN) {
    window_clear(&p->window, nullptr);
    dialog_redraw(&p->window);
  }
}

int pan_scan_panel_handler(MessageRecord* m) {
  // The message target is the window record, and the cast works only because window is the first
  // member of the panel.
  auto* p = reinterpret_cast<PanScanPanel*>(m->target);
  if (!p) return 0;
  MoverModeRecord* c = p->owner;
  switch (m->code) {
    case MSG_KEY: {
      KeyPayload* k = key_payload(m);
      const KeyInput input{k->key_code, k->ascii, 0, m->flags};
      if (keymap_lookup(input, 0x400) == kActionClose) {
        // The press only arms closing and the release carries it out, so the release message is
        // also consumed here and does not reach the camera window.
        if (!(m->flags & MF_OFF)) p->close_armed = true;
        else if (p->close_armed) pan_scan_panel_close(p, 0);
        return 0;
      }
      if (!c || !c->window || !c->window->handler) return 0;
      // Keys the panel has no use for go on to the camera window, with the message's target
      // changed first because a handler takes its window from there.
      message_retarget(m, c->window);
      return c->window->handler(m);
    }
    case MSG_CHANGED:
      switch (payload_u32(m, 0)) {
        case kPanScanMode:
          mode_changed(p);
          break;
        case kPanScanBase:
        case kPanScanField:
          slider_changed(p, int32_t(payload_u32(m, 0) - kPanScanBase), m);
          break;
        case kPanScanClose:
          pan_scan_panel_close(p, 0);
          break;
        default:
          break;
      }
      return 0;
    case MSG_CLOSE_REQUEST:
    case MSG_CLOSE:
      pan_scan_panel_close(p, 0);
      return 0;
    case MSG_REBUILD:
      // A rebuild arrives as two messages: the one with MF_OFF releases the gadgets while the
      // window stays, and the other builds them anew.
      if (m->flags & MF_OFF) pan_scan_panel_close(p, 1);
      else pan_scan_panel(c, 1);
      return 0;
    case MESSAGE_RESIZED:
      pan_scan_panel_layout(p);
      return 0;
    default:
      return window_default_handler(m);
  }
}

// With keep set only the gadgets go, and window, values and flags stay for the rebuild. Otherwise
// a panel that is not open is left alone, which makes a second close harmless.
void pan_scan_panel_close(PanScanPanel* p, int32_t keep) {
  if (keep) {
    gadgets_release(p);
    return;
  }
  if (!(p->window.flags & WINDOW_OPEN)) return;
  gadgets_release(p);
  window_remove(&p->window);
}
