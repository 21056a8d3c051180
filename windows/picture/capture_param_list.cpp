// The capture page's parameter list: the 30 capture parameters, one a row, the selected one
// edited by the page's slider or choice. At the fancier theme looks each row shows its value at
// its right end (the switches a mark); a right click on a row opens that parameter's values, and
// the entry chosen becomes the parameter through the slider's or the choice's own command.
#include <algorithm>

#include "capture/capture_page.h"
#include "capture/capture_parameters.h"
#include "capture/field_aspects.h"
#include "display/draw_target.h"
#include "gui/gadget_services.h"
#include "gui/message_routing.h"
#include "foundation/key_map.h"
#include "gui/theme.h"
#include "gui/input_task.h"
#include "scene/movie_ops.h"
#include "windows/level/level_window.h"
#include "windows/level/movies_dialog.h"
#include "windows/picture/capture_param_row.h"
#include "windows/picture/picture_window.h"
#include "windows/picture/record_panel.h"
#include "windows/picture/value_popup.h"

namespace {

constexpr uint32_t kDrawerHitTest = 16, kDrawerTip = 32, kDrawerInactive = 4096;
// The list's report of a double click (or of a key that asks for the row's action).
constexpr uint32_t kRowAction = 0x40000;

bool own_rows(const RecordPanel& r) { return r.parameter_list.row_drawer != nullptr; }

int32_t row_of(const RecordPanel& r, const void* entry) {
  const auto* labels = static_cast<const char* const*>(r.parameters_value.source);
  for (int32_t p = 0; labels && p < kCaptureParameterCount && labels[p]; ++p)
    if (labels[p] == entry) return p;
  return -1;
}

// The tip of the row under the pointer: the parameter's label, with the keys that step
// "Brightness" and "Contrast" or switch "Shadow mask".
void row_tip(PictureWindow* w, int32_t p, int32_t x, int32_t y) {
  const char* action = p == kCapBrightness ? "vdigi_brightness_increment"
                       : p == kCapContrast ? "vdigi_contrast_increment"
                       : p == kCapShadowMask ? "vdigi_shadow_toggle"
                                             : nullptr;
  show_tip_by_id(w->record.parameter_list.gadget.window, uint32_t(kCaptureLabelText + 2 * p),
                 action ? action_by_name(action) : 0, x, y);
}

int32_t row_paint(ListRowDrawer* d) {
  if (d->mode & kDrawerHitTest) return -1;
  auto* w = static_cast<PictureWindow*>(d->owner);
  const RecordPanel& r = w->record;
  const int32_t p = row_of(r, d->entry);
  if (d->mode & kDrawerTip) {
    // Only the tip request itself (not the hover notice that shares its bit) shows the tip.
    if (p >= 0 && !(d->mode & ~kDrawerTip)) row_tip(w, p, d->x, d->y);
    return -1;
  }
  if (p < 0) return 0;
  const ListGadget& list = r.parameter_list;
  ListRow row{};
  row.x = d->x - d->row.x1;
  row.y = d->y;
  row.width = d->row.x2;
  row.height = d->row.y2;
  row.text = d->text;
  row.length = d->length;
  row.code = list.list_code;
  row.text_colour = d->foreground;
  row.background = d->background;
  if (d->mode & kDrawerInactive) row.flags |= kRowInactive;
  draw_set_font(list.row_text_code);
  if (p > kCapFieldAspect) list_row_layout(&row, &list, d->length);
  else row.text_x = list.row_text_x;
  const VdigiClient* client = w->state.capture_client;
  const char* const* inputs = client ? client->input_names : nullptr;
  int32_t input_count = 0;
  while (inputs && inputs[input_count]) ++input_count;
  const CaptureParamRow shown{p, w->capture.parameters.values[p], inputs, input_count,
                              capture_param_inapplicable(p, w->capture.rotation,
                                                         (w->state.flags & kDisplayItemSource) != 0)};
  capture_param_row_draw(&row, &list, shown);
  return 0;
}

void select_row(PictureWindow* w, int32_t row) {
  w->record.page.selected = row;
  w->capture_row = row;
}

bool list_shown(const RecordPanel& r) {
  return r.parameter_list.gadget.window && (r.parameter_list.gadget.flags & GADGET_ACTIVE);
}

}  // namespace

void capture_param_list_build(PictureWindow* w, bool rebuild) {
  RecordPanel& r = w->record;
  ListGadget& list = r.parameter_list;
  list_init(&list, &r.parameters_value, &w->level->window);
  list.list_flags |= LIST_CONTEXT_REPORTS | LIST_WANT_VSCROLL;
  r.parameter_rows = ListRowDrawer{};
  if (theme_complexity(list.list_code) > 1) {
    r.parameter_rows.paint = row_paint;
    r.parameter_rows.owner = w;
    list.row_drawer = &r.parameter_rows;
    // The tip of a row comes from the row drawer, for the row under the pointer.
    list.gadget.tip_text = 0xFFFFFFFFu;
  } else {
    list.row_drawer = nullptr;
  }
  if (!rebuild) r.list_popup = false;
  r.page.parameter_list = &list;
}

void capture_param_list_redraw_row(PictureWindow* w, int32_t row) {
  RecordPanel& r = w->record;
  if (!r.built || !own_rows(r) || !list_shown(r) || row < 0) return;
  list_redraw_row(&r.parameter_list, uint32_t(row));
}

void capture_param_list_redraw(PictureWindow* w) {
  RecordPanel& r = w->record;
  if (!r.built || !own_rows(r) || !list_shown(r)) return;
  notify_activate(&r.parameter_list.gadget);
}

void capture_param_list_command(PictureWindow* w, MessageRecord* m) {
  RecordPanel& r = w->record;
  ListGadget& list = r.parameter_list;
  const int32_t row = int32_t(std::min<uint32_t>(r.parameters_value.choice, kCaptureParameterCount - 1));
  if (list.list_flags & LIST_MENU_REQUESTED) {
    list.list_flags &= ~LIST_MENU_REQUESTED;
    if (list.list_flags & LIST_MENU_SERVED) return;
    select_row(w, row);
    if (list.current_row != uint32_t(row)) list_select_row(&list, uint32_t(row));
    capture_slider_update(&w->state, row);
    if (value_popup_open(w, m) == STATUS_OK) {
      list.list_flags |= LIST_MENU_SERVED;
      r.list_popup = true;
    }
    return;
  }
  select_row(w, row);
  if (row <= kCapFieldAspect || !(m->flags & kRowAction)) {
    capture_slider_update(&w->state, row);
    return;
  }
  int32_t& value = w->capture.parameters.values[row];
  value = 1 - value;
  capture_param_list_redraw_row(w, row);
  capture_slider_update(&w->state, row);
  record_row_refresh(w, row);
}

uint32_t capture_param_popup_answer(PictureWindow* w, MessageRecord* m) {
  RecordPanel& r = w->record;
  CapturePage& page = r.page;
  if (!r.slider_popup && !r.list_popup) return 0;
  const bool from_list = r.list_popup;
  r.slider_popup = r.list_popup = false;
  if (from_list) r.parameter_list.list_flags &= ~LIST_MENU_SERVED;
  const bool chosen_here = payload_pointer(m, 8) == &w->popup_value;
  const int32_t row = page.selected;
  int32_t position = 0;
  if (row == kCapFieldAspect) {
    const uint32_t aspect = movies_aspect_popup_answer(&w->popup, &page.slider);
    if (!chosen_here || aspect == 0) return 0;
    position = int32_t(aspect) - 100;
  } else {
    page.slider.scroll_flags &= ~SCROLL_MENU_SERVED;
    if (!chosen_here) return 0;
    const uint32_t chosen = w->popup_value.choice;
    if (row > kCapFieldAspect) {
      // The switches' two states go through the choice.
      if (chosen > 1) return 0;
      page.choice_value.choice = chosen;
      page.slider_value.position = chosen;
      if (page.choice.gadget.window && (page.choice.gadget.flags & GADGET_ACTIVE)) button_update(&page.choice);
      return kRecChoice;
    }
    if (row == kCapFieldWidth || row == kCapFieldHeight) {
      uint32_t count = 0;
      const int32_t* sizes = standard_frame_sizes(row == kCapFieldHeight ? 1 : 0, &count);
      if (chosen >= count) return 0;
      position = sizes[chosen];
    } else if (row == kCapInput && w->state.capture_client && w->state.capture_client->input_names) {
      position = int32_t(chosen);
    } else {
      return kRecResetThis;
    }
  }
  page.slider_value.position = uint32_t(position);
  if (page.slider.gadget.window && (page.slider.gadget.flags & GADGET_ACTIVE)) scroller_update(&page.slider);
  return kRecSlider;
}
