// The capture page's shared parameter control, device list and button states.
#include "capture/capture_page.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <type_traits>

#include "capture/capture_parameters.h"
#include "capture/capture_state.h"
#include "capture/field_aspect_name.h"
#include "capture/io_module.h"
#include "capture/vdigi_active_tag.h"
#include "compositor/list_rows.h"
#include "display/draw_target.h"
#include "display/theme_fonts.h"
#include "foundation/charmap.h"
#include "foundation/class_registry.h"
#include "foundation/text_sets.h"
#include "gui/gadget_services.h"
#include "gui/input_task.h"
#include "gui/message_codes.h"
#include "gui/window_paint.h"
#include "image/image_descriptor.h"
#include "paint/picture_window_state.h"
#include "scene/movie_ops.h"

namespace {

// The digitizer menu's first entry: "Not selected", or "No input device" when no digitizer is
// registered.
constexpr TextId kTextNotSelected = 0x1001E6, kTextNoInputDevice = 0x1001E8;

// Null without a capture state or a page; the functions below that use it then return without
// doing anything.
CapturePage* page_of(PictureWindowState* state) { return state->capture ? state->capture->page : nullptr; }

// A step through a sorted table: up the first entry above the value (else `up_wrap`), down the
// last entry below it (else `down_wrap`).
int32_t table_step(const int32_t* table, int32_t count, int32_t request, int32_t value, int32_t up_wrap,
                   int32_t down_wrap) {
  // The table must be in ascending order. The comparisons are strict, so a value lying between two
  // entries moves to its neighbour: with 100, 200, 300 and a value of 250, request 3 gives 300 and
  // request 0 gives 200.
  if (request == 3) {
    for (int32_t i = 0; i < count; ++i)
      if (table[i] > value) return table[i];
    return up_wrap;
  }
  if (request == 0) {
    for (int32_t i = count; i-- > 0;)
      if (table[i] < value) return table[i];
    return down_wrap;
  }
  return value;
}

// Stepping up past the largest size wraps to 0, and stepping down with nothing smaller wraps to
// the largest. The last entry is read whatever the request, so the table must hold at least one
// size.
int32_t size_step(int flag, int32_t request, int32_t value) {
  uint32_t count = 0;
  const int32_t* sizes = standard_frame_sizes(flag, &count);
  return table_step(sizes, int32_t(count), request, value, 0, sizes[count - 1]);
}

// The scroller's step decision turned into the page's value callback: a step back asks it for
// the value below, a step forward for the value above.
uint32_t step_adapter(ScrollerGadget* scroller, uint32_t mode, uint32_t proposed, uint32_t, uint32_t) {
  auto* page = static_cast<CapturePage*>(scroller->step_data);
  if (!page || !page->step || (mode != 1 && mode != 2)) return proposed;
  const auto* range = static_cast<const RangeValue*>(scroller->gadget.value);
  const int32_t value = int32_t(range->position);
  const int32_t next = page->step(&scroller->gadget, mode == 1 ? 0 : 3, value);
  // A step rule may answer below zero, as the aspect rule does for a preset under 100. The
  // position is unsigned, so without the clamp -20 would become a huge position.
  return next < 0 ? 0 : uint32_t(next);
}

// Hiding clears only the active flag and leaves the visible flag set, which is why shown() tests
// the active flag alone.
void shown_set(GadgetRecord* g, bool shown) {
  if (shown) g->flags |= GADGET_ACTIVE | GADGET_VISIBLE;
  else g->flags &= ~GADGET_ACTIVE;
}

bool shown(const GadgetRecord* g) { return g->flags & GADGET_ACTIVE; }

// Sets a gadget's enabled state; answers whether it changed.
bool enabled_set(GadgetRecord* g, bool enabled) {
  // Returning early on an unchanged state lets callers redraw only the gadgets that really
  // changed. The look flag and the message flag are switched together, so reading the look flag is
  // enough.
  if (capture_gadget_enabled(g) == enabled) return false;
  if (enabled) {
    g->flags &= ~GADGET_INACTIVE_LOOK;
    g->flags |= GADGET_TAKES_MESSAGES;
  } else {
    g->flags |= GADGET_INACTIVE_LOOK;
    g->flags &= ~GADGET_TAKES_MESSAGES;
  }
  return true;
}

// Puts one of the two controls in the place of the other: the area cleared, the control's
// parts recomputed, the window drawn.
void control_swap(CapturePage* page, GadgetRecord* hide, GadgetRecord* show) {
  // The flags change before the window test, so a swap made without a window still decides which
  // control is active; only layout and drawing are skipped.
  shown_set(hide, false);
  shown_set(show, true);
  WindowRecord* window = show->window;
  if (!window) return;
  if (show == &page->slider.gadget) scroller_layout(&page->slider);
  else button_layout(&page->choice);
  window_redraw_rect(window, &page->area);
}

}  // namespace

bool capture_gadget_enabled(const GadgetRecord* gadget) { return !(gadget->flags & GADGET_INACTIVE_LOOK); }

int32_t field_width_step(GadgetRecord*, int32_t request, int32_t value) { return size_step(0, request, value); }

int32_t field_height_step(GadgetRecord*, int32_t request, int32_t value) { return size_step(1, request, value); }

// The parameter is stored as an offset from 100 while the presets are absolute. A value of 33
// stepped up looks for the first preset above 133, and 100 is taken off the result again.
int32_t field_aspect_step(GadgetRecord*, int32_t request, int32_t value) {
  if (request != 0 && request != 3) return value;
  return table_step(kAspectPresets, kAspectPresetCount, request, value + 100, kAspectPresets[0],
                    kAspectPresets[kAspectPresetCount - 1]) -
         100;
}

Status capture_idle_callback(VdigiClient*, int32_t message) { return message == 1 ? STATUS_CONTINUE : STATUS_OK; }

// Brings the shared control in line with one parameter. Only the selected parameter is on display,
// so a call for another index changes nothing.
void capture_slider_update(PictureWindowState* state, int32_t index) {
  CapturePage* page = page_of(state);
  if (!page || index != page->selected) return;
  CaptureState* c = state->capture;
  const int32_t value = c->parameters.values[index];
  // The input parameter becomes a choice only when its name list has a first entry; with a missing
  // or empty list it stays a numeric slider.
  const bool names = index == kCapInput && page->input_names && page->input_names[0];
  if (index < kCapWhitePaper && !names) {
    static constexpr CaptureStepFn kSteps[3] = {field_width_step, field_height_step, field_aspect_step};
    // The table is indexed by distance from kCapFieldWidth, so width, height and aspect must stay
    // consecutive and in this order.
    const CaptureStepFn step = index >= kCapFieldWidth && index <= kCapFieldAspect ? kSteps[index - kCapFieldWidth] : nullptr;
    page->step = step;
    page->slider.step_fn = step ? step_adapter : nullptr;
    page->slider.step_data = page;
    // Positions run from 0 to the maximum, so the total is one more: a maximum of 255 gives 256.
    const uint32_t count = uint32_t(capture_parameter_maximum(index, c->input_count) + 1);
    // Compared before the new position and total are stored; afterwards the test would always
    // hold.
    const bool same = page->slider_value.position == uint32_t(value) && page->slider_value.total == count;
    page->slider_value.position = uint32_t(value);
    page->slider_value.total = count;
    page->slider_value.visible = 1;
    if (!shown(&page->slider.gadget)) {
      control_swap(page, &page->choice.gadget, &page->slider.gadget);
    } else if (step && same) {
      notify_value(&page->slider.gadget);
    } else if (page->slider.gadget.window) {
      scroller_update(&page->slider);
    }
    return;
  }
  const void* list = names ? static_cast<const void*>(page->input_names)
                     : index == kCapWhitePaper ? page->paper_list
                     : index == kCapColourMode ? page->colour_list
                                               : page->on_off_list;
  // The kind must match the list chosen above: the input names are an ordinary array, the other
  // lists are raw ones.
  const uint8_t kind = names ? VALUE_ARRAY : VALUE_ARRAY_RAW;
  GadgetValue& v = page->choice_value;
  v.choice = uint32_t(value);
  v.source = list;
  v.source_kind = kind;
  if (shown(&page->slider.gadget)) {
    control_swap(page, &page->slider.gadget, &page->choice.gadget);
  } else if (page->choice.gadget.window) {
    button_update(&page->choice);
  }
}

// A nonzero quiet still updates the flags but draws nothing.
void capture_gadgets_enable(PictureWindowState* state, int32_t quiet) {
  CapturePage* page = page_of(state);
  if (!page) return;
  CaptureState* c = state->capture;
  auto redraw = [&](GadgetRecord* g) {
    if (!quiet && g->window) gadget_draw(g);
  };
  if (enabled_set(&page->paper_clear.gadget, c->paper.buffer != nullptr)) redraw(&page->paper_clear.gadget);
  const bool masks = c->clip_mask.buffer || c->chroma_limit_mask.buffer;
  // enabled_set stands first in the condition so that buttons not currently shown get the right
  // state too; mask_buttons_shown only holds back the drawing.
  for (ButtonGadget& b : page->mask_buttons)
    if (enabled_set(&b.gadget, masks) && page->mask_buttons_shown) redraw(&b.gadget);
  if (page->dependent && page->dependent_check &&
      enabled_set(&page->dependent->gadget, page->dependent_check->choice != 0))
    redraw(&page->dependent->gadget);
}

void capture_input_list_build(PictureWindowState* state) {
  CapturePage* page = page_of(state);
  if (!page) return;
  capture_devices_ready();
  ClassSlot* slot = class_find(make_tag("VDIG"));
  const bool any = slot && slot->head;
  // Entry 0 is the row for no device and carries tag 0, so devices are numbered from 1.
  page->device_tags[0] = 0;
  int32_t n = 1;
  const Tag active = vdigi_active_tag();
  page->active_device = 0;
  // Devices beyond kCaptureDeviceMax are dropped. The closing null can land at kCaptureDeviceMax +
  // 1, so both arrays need two entries more than that maximum.
  for (ClassRecord* r = any ? slot->head : nullptr; r && n <= kCaptureDeviceMax; r = r->next) {
    const auto* info = static_cast<const VdigiInfo*>(r->descriptor);
    if (!info) continue;
    // Only the name's pointer is kept, so the descriptor's text must outlive the list.
    page->devices[n] = info->name ? info->name : "?";
    page->device_tags[n] = r->tag;
    if (active && r->tag == active) page->active_device = n;
    ++n;
  }
  page->devices[n] = nullptr;
  page->device_tags[n] = 0;
  // The count includes entry 0: two devices give 3.
  page->device_count = n;
  capture_input_first_entry(state);
}

// Rewrites entry 0 alone, so its text can be refreshed without rebuilding the list. The text is
// encoded into the page's own buffer, which devices[0] then points to.
void capture_input_first_entry(PictureWindowState* state) {
  CapturePage* page = page_of(state);
  if (!page) return;
  const ClassSlot* slot = class_find(make_tag("VDIG"));
  const bool any = slot && slot->head;
  const char* first = text_by_id(nullptr, any ? kTextNotSelected : kTextNoInputDevice, nullptr);
  text_display_encode(first ? first : "?", page->first_device, sizeof page->first_device);
  page->devices[0] = page->first_device;
}

namespace {

// The page whose name label the gadget is (the label's owner is the page's LabelGadget).
CapturePage* page_of_label(GadgetRecord* gadget) {
  // offsetof is only dependable on a standard-layout type. The owner must be the label embedded in
  // a page, since the page address is found by stepping back from it.
  static_assert(std::is_standard_layout_v<CapturePage>);
  auto* label = static_cast<LabelGadget*>(gadget->owner);
  return reinterpret_cast<CapturePage*>(reinterpret_cast<char*>(label) - offsetof(CapturePage, label));
}

// The label's layout pass. Beside the slider it takes the width of its text at the left end of
// the control's area; while a choice parameter is shown it is laid out as a row of the
// parameter list (the row's mark square before the text). The slider and the choice take the
// rest of the area.
void label_layout(CapturePage* page) {
  LabelGadget& label = page->label;
  GadgetRecord& g = label.gadget;
  WindowRecord* window = g.window;
  const auto* value = static_cast<const GadgetValue*>(g.value);
  const char* text = value ? value_text(value, value->choice) : nullptr;
  if (!window || !text) return;
  const uint32_t length = uint32_t(std::strlen(text));
  const Rect& a = page->area;
  Rect r = a;
  DrawStackEntry entry;
  // The font has to be set on the window's target before the text is measured. The early return
  // lies above this push, so every push meets its pop.
  draw_push(&entry, &window->target);
  draw_set_font(label.font_code);
  Rect e{};
  text_extent(text, length, &e);
  if (page->selected >= kCapWhitePaper && page->parameter_list) {
    ListRow row{};
    row.text = text;
    list_row_layout(&row, page->parameter_list, length);
    r.x2 = a.x1 + row.left_margin + row.width + label.hmargin;
    label.text_x = row.left_margin + row.text_x;
  } else {
    // The extent may start left of zero. With e.x1 = -1, e.x2 = 59 and a margin of 4, the label is
    // 68 wide and text_x is 5, so the text begins exactly at the margin.
    r.x2 = a.x1 + (e.x2 - e.x1) + 2 * label.hmargin;
    label.text_x = label.hmargin - e.x1;
  }
  draw_pop();
  // Keeps a long text inside the area, so the control's left edge cannot pass the area's right
  // edge.
  r.x2 = std::min(r.x2, a.x2);
  g.box.rect = r;
  g.flags &= ~GADGET_TOO_SMALL;
  // Centres the measured box: in a height of 20 with e.y1 = -10 and e.y2 = 2, text_y is 14 and the
  // text covers 4 to 16.
  label.text_y = ((r.y2 - r.y1) - (e.y2 - e.y1)) / 2 - e.y1;
  label.text_right = label.text_x + e.x2;
  label.text_bottom = label.text_y + e.y2;
  // Both controls get the new left edge, though only an active one is laid out here; control_swap
  // lays out the other when it is shown.
  page->slider.gadget.box.rect.x1 = r.x2;
  page->choice.gadget.box.rect.x1 = r.x2;
  if (page->slider.gadget.flags & GADGET_ACTIVE) scroller_layout(&page->slider);
  if (page->choice.gadget.flags & GADGET_ACTIVE) button_layout(&page->choice);
  window_redraw_rect(window, &page->area);
}

}  // namespace

int capture_label_draw(MessageRecord* message, GadgetRecord* gadget) {
  CapturePage* page = page_of_label(gadget);
  if (message->code == MSG_REBUILD) {
    label_layout(page);
    return 0;
  }
  if (message->code == MSG_TIP_REQUEST) {
    const int32_t i = page->selected;
    const uint32_t keys = i == kCapBrightness ? page->tip_keys[0]
                          : i == kCapContrast ? page->tip_keys[1]
                          : i == kCapShadowMask ? page->tip_keys[2]
                                                : 0;
    // Tip texts lie two ids apart, so parameter 3 uses kCaptureLabelText + 6.
    show_tip_by_id(gadget->window, uint32_t(kCaptureLabelText + 2 * i), keys, message->x, message->y);
    return 0;
  }
  return label_handler(message, gadget);
}
