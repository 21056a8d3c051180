// The camera settings dialog: building, sizing, layout, refresh, the row drawer, the message
// handler with its value pop-ups, and closing.
#include "capture/camera_settings_dialog.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "capture/data_file_requests.h"
#include "capture/digitizer_settings_file.h"
#include "capture/still_camera.h"
#include "display/display_state.h"
#include "display/draw_target.h"
#include "display/theme_fonts.h"
#include "files/file_requests.h"
#include "files/message_texts.h"
#include "files/rights_file.h"
#include "foundation/charmap.h"
#include "foundation/tag.h"
#include "gui/gadget.h"
#include "gui/gadget_services.h"
#include "gui/message_codes.h"
#include "gui/message_routing.h"
#include "gui/theme.h"
#include "gui/window_list.h"
#include "gui/window_paint.h"
#include "windows/dialog_parts.h"
#include "windows/selector/file_selector_window.h"

namespace {

// Runs a settings window whose list row selects one entry, and passes each chosen value to the
// owner through one callback. Messages reach the handler, gadget_changed turns gadget notices into
// callback events, and camera_settings_refresh then copies the selected entry back into the list,
// choice button and slider. The list's current row is the shared key: painting, pop-ups and events
// look up their entry by it. Opening must build the gadgets, send the built event, refresh and lay
// out in that order, because refresh and layout do nothing until the gadgets exist.
constexpr uint32_t kTextNone = 49, kTextOn = 51, kTextOff = 53, kTextResetThis = 8705,
                   kTextResetAll = 8707, kTextLoad = 8709, kTextSave = 8711, kTextClose = 1;
constexpr uint32_t kButtonFrameCode = 144;
constexpr int32_t kMargin = 4;
constexpr int32_t kMinimumSize = 20;

// The remembered dialog size, -1 until the first dialog is sized.
int32_t g_width = -1, g_height = -1;

void attach(CameraSettingsDialog* d, GadgetRecord* g) { dialog_attach(&d->window, g); }

// Null when the list is empty or the row lies past its end, so callers test the result.
CameraSettingsEntry* selected_entry(CameraSettingsDialog* d) {
  return camera_settings_entry_at(d->entries, int32_t(d->list.current_row));
}

// Without a callback the event is dropped; callers that depend on its effect test the callback
// first.
void send(CameraSettingsDialog* d, int32_t row, int32_t value, int32_t event) {
  if (d->callback) d->callback(d, row, value, event);
}

// The order of each list is the value's meaning: 0 is off, 1 is on, 2 is none. The texts are
// fetched again at each build, so a rebuild picks up a changed language.
void texts_fill(CameraSettingsDialog* d) {
  d->none_list[0] = message_text_or_empty(kTextNone);
  d->none_list[1] = nullptr;
  d->off_on[0] = d->off_on_none[0] = message_text_or_empty(kTextOff);
  d->off_on[1] = d->off_on_none[1] = message_text_or_empty(kTextOn);
  d->off_on[2] = nullptr;
  d->off_on_none[2] = message_text_or_empty(kTextNone);
  d->off_on_none[3] = nullptr;
  d->reset_list[0] = message_text_or_empty(kTextResetThis);
  d->reset_list[1] = nullptr;
}

// The labels the list shows, one per entry.
void row_texts_make(CameraSettingsDialog* d) {
  size_t n = 0;
  for (CameraSettingsEntry* e = d->entries; e; e = e->next) ++n;
  // One slot more than the entries holds the terminator. The slots point into the entries' own
  // labels, so the array must be remade whenever the entries are.
  auto** texts = static_cast<const char**>(std::realloc(d->row_texts, (n + 1) * sizeof(char*)));
  // A failed realloc leaves the old block allocated, so it is freed here; its pointers may belong
  // to entries that are gone.
  if (!texts) {
    std::free(d->row_texts);
    d->row_texts = nullptr;
    return;
  }
  size_t i = 0;
  for (CameraSettingsEntry* e = d->entries; e; e = e->next) texts[i++] = e->label;
  texts[n] = nullptr;
  d->row_texts = texts;
}

// The value texts of an entry: its own choices, the two- and three-value lists, or none.
const char* const* entry_texts(CameraSettingsDialog* d, const CameraSettingsEntry* e,
                               bool* own) {
  *own = false;
  // The entry's own choices win over the fixed lists, which are picked by count alone. A null
  // result means the value is a plain number: it is printed as digits, edited on the slider, and
  // its pop-up offers only the reset.
  if (!e) return d->none_list;
  if (e->choices && e->choices[0]) {
    *own = true;
    return e->choices;
  }
  if (e->count == 2) return d->off_on;
  if (e->count == 3) return d->off_on_none;
  return nullptr;
}

// The value text of an entry for a row.
const char* entry_value_text(CameraSettingsDialog* d, const CameraSettingsEntry* e,
                             int32_t value, char* number) {
  bool own;
  const char* const* texts = entry_texts(d, e, &own);
  if (texts) {
    // Walking to the terminator instead of indexing keeps a value outside the list from reading
    // past it: 5 in the off/on list gives an empty text.
    for (int32_t i = 0; texts[i]; ++i)
      if (i == value) return texts[i];
    return "";
  }
  // The longest int, -2147483648, needs 12 bytes with its terminator, so the callers' 16 are
  // enough.
  std::snprintf(number, 16, "%d", int(value));
  return number;
}

// Measures in the font currently set, so callers select the row font first. A text that cannot be
// measured counts as 0 wide.
int32_t text_width(const char* text) {
  Rect e{};
  if (!*text || text_extent(text, uint32_t(std::strlen(text)), &e) != STATUS_OK) return 0;
  return e.x2 - e.x1;
}

// The 8 is the same gap row_paint demands between label and value. With a label of 100, a value of
// 40 and an indent of 4, the row asks for 100 + 8 + 40 + 8 = 156.
int32_t row_measure(ListRowDrawer* drawer) {
  auto* d = static_cast<CameraSettingsDialog*>(drawer->owner);
  drawer->height = d->list.row_height;
  CameraSettingsEntry* e = camera_settings_entry_at(d->entries, int32_t(d->list.cached_index));
  if (!e) return 0;
  draw_set_font(drawer->text_code);
  char number[16];
  return text_width(e->label) + 8 + text_width(entry_value_text(d, e, e->value, number)) +
         2 * d->list.row_text_x;
}

int32_t row_paint(ListRowDrawer* drawer) {
  auto* d = static_cast<CameraSettingsDialog*>(drawer->owner);
  const int32_t row = int32_t(d->list.cached_index);
  // A tip query draws nothing. The pointer position is stored before the event is sent, because
  // the callback's arguments have no room for it.
  if (drawer->mode & 32) {
    if (drawer->entry && !(drawer->mode & 0x2000)) {
      d->pointer_x = drawer->x;
      d->pointer_y = drawer->y;
      send(d, row, 0, kSettingsTip);
    }
    return -1;
  }
  if (drawer->mode & 16) return -1;
  CameraSettingsEntry* e = camera_settings_entry_at(d->entries, row);
  if (!e) return 0;
  draw_set_font(drawer->text_code);
  draw_set_colour(drawer->foreground);
  const int32_t left = drawer->x - drawer->row.x1 + d->list.row_text_x;
  const int32_t baseline = drawer->y + d->list.row_baseline;
  const int32_t label = text_width(e->label);
  draw_text(e->label, uint32_t(std::strlen(e->label)), left, baseline);
  int32_t value = e->value;
  // The selected row follows the value gadget while it is being changed.
  if (row == int32_t(d->list.current_row))
    value = int32_t(d->slider_shown ? d->slider_value.position : d->choice_value.choice);
  char number[16];
  const char* text = entry_value_text(d, e, value, number);
  Rect extent{};
  if (!*text || text_extent(text, uint32_t(std::strlen(text)), &extent) != STATUS_OK) return 0;
  const int32_t right = drawer->x + drawer->row.x2 - d->list.row_text_x;
  // The value is right-aligned and left out when it would come within 8 pixels of the label or is
  // too tall. With a right edge of 200 and a text 40 wide, x is 160: a label ending at 150 leaves
  // 10 and the value is drawn, one ending at 155 leaves 5 and it is not.
  const int32_t x = right - (extent.x2 - extent.x1);
  if (x - (left + label) >= 8 && extent.y2 - extent.y1 <= drawer->row.y2)
    draw_text(text, uint32_t(std::strlen(text)), x - extent.x1, baseline);
  return 0;
}

// Used for the first build and for each rebuild. The texts come first because the value records
// set up below point to them, and each value record is filled before the init call that receives
// its address.
void gadgets_build(CameraSettingsDialog* d) {
  WindowRecord* w = &d->window;
  texts_fill(d);
  // Saved and put back around list_init so that a rebuild keeps the scroll position; the current
  // row is carried over in the list value.
  const uint32_t top = d->list.top_row;
  d->list_value = GadgetValue{kGadgetList, d->list.current_row, VALUE_ARRAY_RAW, d->row_texts};
  list_init(&d->list, &d->list_value, w);
  d->list.list_flags |= LIST_CONTEXT_REPORTS;
  d->list.top_row = top;
  // Simpler themes get no row drawer and show the labels alone, which is why other methods test
  // row_drawer before they redraw a single row.
  if (theme_complexity(d->list.list_code) > 1) {
    d->rows = ListRowDrawer{};
    d->rows.measure = row_measure;
    d->rows.paint = row_paint;
    d->rows.owner = d;
    d->list.row_drawer = &d->rows;
  }
  dialog_list_attach(w, &d->list);
  // A placeholder source; camera_settings_refresh points it at the selected setting's texts.
  d->choice_value = GadgetValue{kGadgetChoice, 0, VALUE_ARRAY_RAW, d->none_list};
  button_menu_init(&d->choice, &d->choice_value, w);
  attach(d, &d->choice.gadget);
  d->slider_value = RangeValue{kGadgetSlider, 0, 0, 0};
  slider_init(&d->slider, &d->slider_value, w);
  // Release reports let gadget_changed tell a drag from its end, so that the value is written once
  // per drag.
  d->slider.scroll_flags |= SCROLL_REPORT_RELEASE | SCROLL_CONTEXT_MENU;
  attach(d, &d->slider.gadget);
  d->reset_this_value = dialog_text_value(kGadgetResetThis, kTextResetThis);
  button_init(&d->reset_this, &d->reset_this_value, w);
  attach(d, &d->reset_this.gadget);
  d->reset_all_value = dialog_text_value(kGadgetResetAll, kTextResetAll);
  button_danger_init(&d->reset_all, &d->reset_all_value, w);
  attach(d, &d->reset_all.gadget);
  // A set right bit takes the button away. The outcome is kept in the record so that layout and
  // release touch exactly the buttons initialised here.
  d->has_load = !(user_feature_bits() & kRightReadFromFile);
  d->has_save = !(user_feature_bits() & kRightWriteToFile);
  if (d->has_load) {
    d->load_value = dialog_text_value(kGadgetLoad, kTextLoad);
    button_file_init(&d->load, &d->load_value, w);
    attach(d, &d->load.gadget);
  }
  if (d->has_save) {
    d->save_value = dialog_text_value(kGadgetSave, kTextSave);
    button_file_init(&d->save, &d->save_value, w);
    attach(d, &d->save.gadget);
  }
  d->close_value = dialog_text_value(kGadgetClose, kTextClose);
  button_exit_init(&d->close, &d->close_value, w);
  attach(d, &d->close.gadget);
  // The pop-up has id 0 and is bound to the window instead of being attached like the other
  // gadgets. Its texts are filled by popup_open_at just before it opens.
  d->popup_value = GadgetValue{0, 0, VALUE_ARRAY_RAW, d->popup_texts};
  button_init(&d->popup, &d->popup_value, w);
  d->popup.button_flags |= BUTTON_CHOICE;
  popup_menu_bind(&d->popup, &d->popup_value, w);
  d->built = true;
}

// The built flag makes a second call harmless, and clearing it turns refresh and layout into
// no-ops until the next build.
void gadgets_release(CameraSettingsDialog* d) {
  if (!d->built) return;
  button_release(&d->close);
  if (d->has_save) button_release(&d->save);
  if (d->has_load) button_release(&d->load);
  button_release(&d->reset_all);
  button_release(&d->reset_this);
  scroller_release(&d->slider);
  button_release(&d->choice);
  list_release(&d->list);
  button_release(&d->popup);
  // The window must not keep pointers to released gadgets, since in a rebuild it stays open.
  d->window.popup_menu = nullptr;
  d->window.gadgets = nullptr;
  d->window.focus_gadget = nullptr;
  d->list_popup = d->slider_popup = false;
  d->built = false;
}

// The default size: from the button texts with an owner, else from the display.
void size_compute(WindowRecord* owner, int32_t* width, int32_t* height) {
  // The display limits the result in both cases below. The upper limit is itself raised to at
  // least 20, because std::clamp needs its low bound not to exceed its high one.
  DisplayGeometry g{};
  display_geometry_get(&g);
  // Measuring text needs a drawing target, which only an open owner supplies. Otherwise the
  // display decides: 1920 by 1080 gives a height of 756 and a width of min(418, 672) = 418.
  if (owner && (owner->flags & WINDOW_OPEN)) {
    DrawStackEntry entry;
    draw_push(&entry, &owner->target);
    Rect all{0, 0, 0, 0};
    for (uint32_t id : {kTextResetThis, kTextResetAll, kTextLoad, kTextSave}) {
      const char* text = message_text_or_empty(id);
      Rect e{};
      // A text that cannot be measured is skipped and the others still count.
      if (text_extent(text, uint32_t(std::strlen(text)), &e) != STATUS_OK) continue;
      all.x2 = std::max(all.x2, e.x2 - e.x1);
      all.y2 = std::max(all.y2, e.y2 - e.y1);
    }
    draw_pop();
    // A negative frame counts as none. With a largest text of 90 by 12 and a frame of 2, the
    // dialog becomes 7 * 94 = 658 wide and 17 * 16 = 272 high.
    const int32_t frame = 2 * std::max(theme_frame(kButtonFrameCode), 0);
    *width = 7 * (all.x2 + frame);
    *height = 17 * (all.y2 + frame);
  } else {
    *height = g.height * 70 / 100;
    *width = std::min(*height / 2 + 40, g.width * 35 / 100);
  }
  *width = std::clamp(*width, kMinimumSize, std::max(g.width, kMinimumSize));
  *height = std::clamp(*height, kMinimumSize, std::max(g.height, kMinimumSize));
}

void placement_set(CameraSettingsDialog* d, WindowRecord* owner) {
  // The size is computed for the first dialog only and then reused, whatever owner a later one
  // has.
  if (g_width < 0) size_compute(owner, &g_width, &g_height);
  d->window.width = g_width;
  d->window.height = g_height;
  if (owner) {
    // The dialog sits 20 in from the owner's left and 20 above its bottom edge: an owner at y 100
    // with height 800 and a dialog 500 high give y = 380.
    d->window.x = owner->x + 20;
    d->window.y = owner->y + owner->height - 20 - g_height;
  } else {
    DisplayGeometry g{};
    display_geometry_get(&g);
    d->window.x = (g.width - g_width) / 2;
    d->window.y = (g.height - g_height) / 2;
  }
}

// Opens the pop-up of the selected setting's values (or its single "Reset this") at a point;
// false when none opened.
bool popup_open_at(CameraSettingsDialog* d, int32_t x, int32_t y) {
  CameraSettingsEntry* e = selected_entry(d);
  if (!e) return false;
  bool own;
  const char* const* texts = entry_texts(d, e, &own);
  d->popup_resets = texts == nullptr;
  d->popup_first = 0;
  if (d->popup_resets) {
    if (!d->callback) return false;
    d->popup_texts[0] = d->reset_list[0];
    d->popup_texts[1] = nullptr;
    // Set before the event so that a callback that gives no answer leaves -1. The callback writes
    // the reference value here, and the reset item is marked as chosen when the entry already has
    // that value.
    d->answer = -1;
    send(d, int32_t(d->list.current_row), 0, kSettingsReference);
    d->popup_value.choice = d->answer == e->value ? 0 : 0xFFFFFFFFu;
  } else {
    // Longer lists show a window of 20 starting 10 before the value, held back at the end. Of 50
    // choices, value 30 shows 20 to 39 with item 10 marked, and value 47 shows 30 to 49 with item
    // 17 marked.
    const int32_t count = int32_t(e->count);
    if (count > kSettingsPopupMax)
      d->popup_first = e->value < 10 ? 0 : std::min(count - kSettingsPopupMax, e->value - 10);
    int32_t n = 0;
    for (; n < kSettingsPopupMax && texts[d->popup_first + n]; ++n)
      d->popup_texts[n] = texts[d->popup_first + n];
    d->popup_texts[n] = nullptr;
    // Counted from popup_first; gadget_changed adds the offset back when an item is picked.
    d->popup_value.choice = uint32_t(e->value - d->popup_first);
  }
  return choice_button_reinit(&d->popup, x, y) == STATUS_OK;
}

// The reload afterwards shows what the entry holds once the callback has run, which need not be
// the value asked for.
void value_set(CameraSettingsDialog* d, int32_t value) {
  if (!d->callback) return;
  send(d, int32_t(d->list.current_row), value, kSettingsSet);
  camera_settings_refresh(d, 1);
}

void reset_this(CameraSettingsDialog* d) {
  if (!d->callback) return;
  send(d, int32_t(d->list.current_row), 0, kSettingsReset);
  camera_settings_refresh(d, 1);
}

void request_open(CameraSettingsDialog* d, bool save) {
  // The dialog has a single request record, so an open request is closed before the record is
  // initialised again.
  if (d->request_open) file_request_close(&d->request, 0);
  file_request_init(&d->request);
  vdigi_file_location(&d->request, 0);
  d->request.flags = save ? kRequestSave : 0;
  d->request.done = save ? vdigi_settings_save : vdigi_settings_load;
  d->request.data = d;
  d->request.parent = &d->window;
  d->request.kind = 3;
  d->request_open = true;
  if (file_select(&d->request, 0) != STATUS_OK) d->request_open = false;
}

// The gadget notices.
void gadget_changed(CameraSettingsDialog* d, MessageRecord* m) {
  const uint32_t id = payload_u32(m, 0);
  const void* record = payload_pointer(m, 8);
  // The pop-up is recognised by the address of its value record, as its id of 0 matches no case
  // below.
  if (record == &d->popup_value) {
    const bool resets = d->popup_resets;
    // Cleared even when nothing was picked; otherwise no further pop-up could open.
    d->list_popup = d->slider_popup = false;
    dialog_redraw(&d->window);
    const uint32_t chosen = d->popup_value.choice;
    if (resets) {
      if (chosen == 0) reset_this(d);
      return;
    }
    // Also drops the all-ones value that stands for no choice, since the comparison is unsigned.
    if (chosen >= uint32_t(kSettingsPopupMax)) return;
    // Turns the pop-up item into a choice index: first 20 and item 3 give 23. The slider position
    // carries it even when the choice button is showing, and the refresh in value_set then sets
    // both gadgets.
    d->slider_value.position = uint32_t(d->popup_first) + chosen;
    if (d->built) notify_value(&d->slider.gadget);
    value_set(d, int32_t(d->slider_value.position));
    return;
  }
  switch (id) {
    case kGadgetList: {
      const int32_t row = int32_t(payload_u32(m, 4));
      // Compared before the new row is stored. The field starts at -1, so the first notice of a
      // fresh dialog cannot count as a second click on row 0.
      const bool second = row == d->selected;
      d->selected = row;
      const bool wanted = (d->list.list_flags & LIST_MENU_REQUESTED) || second;
      d->list.list_flags &= ~LIST_MENU_REQUESTED;
      if (!wanted) {
        camera_settings_refresh(d, 0);
        return;
      }
      // popup_open_at reads the list's current row, so the row must be selected before the pop-up
      // is filled.
      list_select_row(&d->list, uint32_t(row));
      camera_settings_refresh(d, 0);
      if (!d->list_popup && !d->slider_popup && popup_open_at(d, m->x, m->y)) {
        d->list.list_flags |= LIST_MENU_SERVED;
        d->list_popup = true;
      }
      return;
    }
    case kGadgetChoice:
      value_set(d, int32_t(d->choice_value.choice));
      return;
    case kGadgetSlider:
      // A context click arrives as a slider notice too. It returns without writing a value,
      // whether or not the pop-up opens.
      if (d->slider.scroll_flags & SCROLL_MENU_REQUESTED) {
        d->slider.scroll_flags &= ~SCROLL_MENU_REQUESTED;
        if (!d->list_popup && !d->slider_popup && popup_open_at(d, m->x, m->y)) {
          d->slider.scroll_flags |= SCROLL_MENU_SERVED;
          d->slider_popup = true;
        }
        return;
      }
      // While the slider is dragged only the row is redrawn, with row_paint taking the number from
      // the slider; the device is written on release.
      if (!(m->flags & MESSAGE_RELEASE)) {
        if (d->list.row_drawer) list_redraw_row(&d->list, d->list.current_row);
        return;
      }
      value_set(d, int32_t(d->slider_value.position));
      return;
    case kGadgetResetThis:
      reset_this(d);
      return;
    case kGadgetResetAll:
      if (!d->callback) return;
      send(d, int32_t(d->list.current_row), 0, kSettingsResetAll);
      camera_settings_refresh(d, 1);
      return;
    case kGadgetLoad:
    case kGadgetSave:
      request_open(d, id == kGadgetSave);
      return;
    case kGadgetClose:
      // The closing event frees the record, so nothing may use the dialog after this call.
      camera_settings_close(d, 0);
      return;
    case kGadgetRefresh:
      camera_settings_refresh(d, 1);
      return;
    default:
      return;
  }
}

}  // namespace

Status camera_settings_dialog(CameraSettingsDialog* d, WindowRecord* owner, int32_t rebuild) {
  // A rebuild keeps the open window, its size and the entries, and goes straight to the gadgets.
  if (!rebuild) {
    window_init(&d->window);
    d->window.style = THEME_LOOK_DIALOG;
    d->window.owner = owner;
    d->window.handler = camera_settings_dialog_handler;
    d->window.flags |= WINDOW_SIZE_MESSAGES;
    d->window.title = d->title;
    placement_set(d, owner);
    file_request_init(&d->request);
    d->entries = nullptr;
    d->selected = -1;
    window_add(&d->window);
    // On failure no gadget has been built and no event sent, so taking the window off the list is
    // the only cleanup here.
    if (window_open(&d->window) != STATUS_OK) {
      window_remove(&d->window);
      return STATUS_DENIED;
    }
  }
  gadgets_build(d);
  send(d, 0, 0, rebuild ? kSettingsRebuilt : kSettingsBuilt);
  // Runs after the built event, which gives the callback its chance to supply the entries. An
  // existing table is kept, so opening the dialog again does not move the reference values.
  if (!rebuild && d->camera && d->reference_slot && !*d->reference_slot)
    camera_references_fill(d->camera);
  camera_settings_refresh(d, 1);
  camera_settings_layout(d);
  return STATUS_OK;
}

void camera_settings_close(CameraSettingsDialog* d, int32_t release_pass) {
  gadgets_release(d);
  // The release pass stops here: window, file request and row texts stay for the rebuild that
  // follows.
  if (release_pass) {
    send(d, 0, 0, kSettingsReleased);
    return;
  }
  if (d->request_open) {
    // Cleared before the close so that the request no longer points to a record about to be freed.
    d->request.data = nullptr;
    file_request_close(&d->request, 0);
    d->request_open = false;
  }
  // Freed only after gadgets_release, because the list shows these texts.
  std::free(d->row_texts);
  d->row_texts = nullptr;
  window_remove(&d->window);
  // Must stay last, as the callback frees the record during this event.
  send(d, 0, 0, kSettingsClosed);
}

void camera_settings_refresh(CameraSettingsDialog* d, int32_t reload) {
  if (!d->built) return;
  if (reload) {
    row_texts_make(d);
    // The realloc may have moved the array, so the list has to be given the new address.
    d->list_value.source = d->row_texts;
    uint32_t n = 0;
    for (CameraSettingsEntry* e = d->entries; e; e = e->next) ++n;
    // Keeps the selection inside a shortened list: row 12 of 10 entries becomes 9. The empty case
    // is separate because n - 1 would wrap around.
    d->list_value.choice = n == 0 ? 0 : std::min(d->list.current_row, n - 1);
    notify_value(&d->list.gadget);
  }
  CameraSettingsEntry* e = selected_entry(d);
  bool own = false;
  const char* const* texts = entry_texts(d, e, &own);
  d->value_texts = texts;
  d->device_texts = own;
  d->value = e ? uint32_t(e->value) : 0;
  d->count = e ? e->count : 1;
  // Twenty choices still fit the button; 21 move to the slider even though they have texts.
  const bool slider = !texts || d->count > uint32_t(kSettingsPopupMax);
  d->choice_value.source = texts ? texts : d->none_list;
  d->choice_value.choice = d->value;
  // The highest position, not the count: 256 steps run from 0 to 255. A count of 0 is kept from
  // wrapping.
  d->slider_value.total = d->count > 0 ? d->count - 1 : 0;
  d->slider_value.position = d->value;
  d->slider_value.visible = 0;
  // Swapping the two gadgets changes their rectangles and active flags, so a full layout replaces
  // the single update below.
  if (slider != d->slider_shown || !(d->window.flags & WINDOW_OPEN)) {
    d->slider_shown = slider;
    camera_settings_layout(d);
    return;
  }
  notify_value(slider ? &d->slider.gadget : &d->choice.gadget);
  if (slider) scroller_update(&d->slider);
  else button_update(&d->choice);
  if (d->list.row_drawer) list_redraw_row(&d->list, d->list.current_row);
}

void camera_settings_layout(CameraSettingsDialog* d) {
  if (!d->built) return;
  const int32_t W = d->window.width, H = d->window.height, m = kMargin;
  ButtonGadget* column[4] = {&d->reset_this, &d->reset_all, nullptr, nullptr};
  int32_t n = 2;
  if (d->has_load) column[n++] = &d->load;
  if (d->has_save) column[n++] = &d->save;
  // All buttons share the size of the largest one, at least 12 high, so that the column lines up.
  int32_t bw = d->close.gadget.box.min_width, bh = std::max(d->close.gadget.box.min_height, 12);
  for (int32_t i = 0; i < n; ++i) {
    bw = std::max(bw, column[i]->gadget.box.min_width);
    bh = std::max(bh, column[i]->gadget.box.min_height);
  }
  bw += 2 * m;
  const int32_t x1 = W - m - bw;
  d->close.gadget.box.rect = {x1, H - m - bh, W - m, H - m};
  const int32_t column_height = n * bh + (n - 1) * m;
  // The column is pushed down towards the close button, leaving 1/32 of the spare height between
  // them. With H 400, four buttons of 20 and a margin of 4, spare is 280, the column runs from 276
  // to 368 and the close button starts at 376.
  const int32_t spare = std::max(0, H - 2 * m - bh - column_height);
  int32_t y = m + spare - spare / 32;
  for (int32_t i = 0; i < n; ++i, y += bh + m) column[i]->gadget.box.rect = {x1, y, W - m, y + bh};
  GadgetRecord& shown = d->slider_shown ? d->slider.gadget : d->choice.gadget;
  GadgetRecord& hidden = d->slider_shown ? d->choice.gadget : d->slider.gadget;
  // The slider's preferred height counts even when the button shows, so that the swap disturbs the
  // list less.
  const int32_t vh = std::max({shown.box.min_height, bh, d->slider.pref_height});
  shown.box.rect = {m, H - m - vh, std::max(m + 8, x1 - m), H - m};
  shown.flags |= GADGET_ACTIVE;
  // The unused gadget gets an empty rectangle and loses its active flag, as both gadgets stay
  // attached to the window.
  hidden.box.rect = {0, 0, 0, 0};
  hidden.flags &= ~GADGET_ACTIVE;
  const int32_t list_bottom = H - 2 * m - vh;
  // The list disappears when less than two button heights remain for it.
  d->list.gadget.box.rect =
      list_bottom - m >= 2 * bh ? Rect{m, m, std::max(m + 8, x1 - m), list_bottom}
                                : Rect{0, 0, 0, 0};
  // The updates come after all rectangles are set.
  list_update(&d->list);
  button_update(&d->choice);
  scroller_update(&d->slider);
  for (int32_t i = 0; i < n; ++i) button_update(column[i]);
  button_update(&d->close);
  if (d->window.flags & WINDOW_OPEN) {
    window_clear(&d->window, nullptr);
    dialog_redraw(&d->window);
  }
}

int camera_settings_dialog_handler(MessageRecord* m) {
  // The cast holds because the window record is the dialog's first member.
  auto* d = reinterpret_cast<CameraSettingsDialog*>(m->target);
  if (!d) return 0;
  switch (m->code) {
    case MSG_CLOSE_REQUEST:
    case MSG_CLOSE:
      camera_settings_close(d, 0);
      return 0;
    case MSG_REBUILD:
      // A rebuild comes in two messages: with MF_OFF the gadgets are released, without it they are
      // built again.
      if (m->flags & MF_OFF) camera_settings_close(d, 1);
      else camera_settings_dialog(d, nullptr, 1);
      return 0;
    case MESSAGE_RESIZED:
      camera_settings_layout(d);
      return 0;
    case MSG_KEY:
      if (dialog_close_key(m, &d->close_armed)) camera_settings_close(d, 0);
      return 0;
    case MSG_CHANGED:
      gadget_changed(d, m);
      return 0;
    default:
      return window_default_handler(m);
  }
}

void camera_settings_open_for(StillCamera* camera, WindowRecord* owner) {
  // The zeroed memory matters: the null row texts, the cleared built flag and the first row and
  // scroll position all rely on it.
  auto* d = static_cast<CameraSettingsDialog*>(std::calloc(1, sizeof(CameraSettingsDialog)));
  if (!d) return;
  d->callback = gphoto2_config_write;
  d->camera = camera;
  d->identity = make_tag("GP2M");
  d->reference_slot = &camera->references;
  text_encode(camera->display_name, d->title, sizeof d->title);
  camera->dialog = d;
  // A failed open sends no closing event, so the record is freed here; after a successful open the
  // callback frees it.
  if (camera_settings_dialog(d, owner, 0) != STATUS_OK) {
    camera->dialog = nullptr;
    std::free(d->row_texts);
    std::free(d);
  }
}

void camera_settings_close_if_open(StillCamera* camera) {
  if (camera->dialog) camera_settings_close(camera->dialog, 0);
}
