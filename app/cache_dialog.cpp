// The cache dialog of the preferences window: the cache folder with a folder chooser and the two
// cache limits with their units; "Set cache" applies them through the user configuration.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "app/preferences_window.h"
#include "display/display_state.h"
#include "display/top_window.h"
#include "files/file_module.h"
#include "files/file_requests.h"
#include "files/message_texts.h"
#include "foundation/key_map.h"
#include "foundation/platform_name.h"
#include "foundation/text_string.h"
#include "gui/gadget_services.h"
#include "gui/input_task.h"
#include "gui/message_codes.h"
#include "gui/theme.h"
#include "gui/window_list.h"
#include "gui/window_paint.h"
#include "windows/dialog_parts.h"
#include "windows/selector/file_selector_window.h"
#include "windows/message/message_window.h"

namespace {

// Lets the user edit a cache folder and two size limits in a dialog whose record lies inside the
// preferences window's. cache_dialog_open copies the owner's choices into value records of the
// dialog, builds gadgets over them and lays them out; cache_dialog_handler then routes keys,
// gadget changes and window messages. Set gathers the values with values_take and applies them,
// and a refusal leaves the dialog open. The folder chooser answers through folder_request_done,
// which finds the dialog by the request's data pointer. Two flags track the life cycle: built
// covers the gadgets and open the window, so a rebuild can replace the gadgets while the window
// and its values stay.
constexpr uint32_t kTitle = 0xB049, kTextPath = 0xB04B, kTextBrowse = 0x50EB,
                   kTextSelectFolder = 0xB04D, kTextUncompressed = 0xB04F,
                   kTextCompressed = 0xB051, kTextSet = 0xB053, kTextCancel = 9;
constexpr uint32_t kFolderBad = 0x100086;
// The handler compares these ids with the one in a MSG_CHANGED payload. They start at 1 because 0
// stands for no gadget there and is also the id given to the labels.
constexpr uint32_t kPath = 1, kBrowse = 2, kLimit1 = 3, kUnit1 = 4, kLimit2 = 5, kUnit2 = 6,
                   kSet = 7, kCancel = 8;
constexpr int32_t kMargin = 4;
constexpr int32_t kRecentKind = 3;

GadgetValue text_value(uint32_t value, uint32_t id) { return dialog_text_value(value, id); }

CacheDialog* dialog_of(WindowRecord* window) { return reinterpret_cast<CacheDialog*>(window); }

void attach(CacheDialog* d, GadgetRecord* g) { dialog_attach(&d->window, g); }

// The top two bits of a stored size hold the unit and the low bits the number. Two bits can say 3,
// but the unit menu has three entries, so 3 falls back to the first. For example 0x80000064 gives
// unit 2.
uint32_t unit_of(uint32_t size) {
  uint32_t unit = size >> 30;
  return unit == 3 ? 0 : unit;
}

// Puts the dialog's values into the window's choices.
void values_take(CacheDialog* d) {
  PreferencesChoices& c = d->owner->choices;
  for (int i = 0; i < 2; ++i) {
    // The cap of 10000 keeps the number far below bit 30, so it cannot run into the unit bits. 500
    // with the second unit chosen is stored as 0x400001F4.
    uint32_t number = std::min(d->limit_values[i].magnitude, 10000u);
    c.cache_sizes[i] = number | (d->unit_values[i].choice << 30);
  }
  // The folder typed is handed to the system in its platform form.
  if (text_platform_name(d->path_text, c.cache_folder, sizeof c.cache_folder) != STATUS_OK)
    c.cache_folder[0] = 0;
}

// Shows a folder of the settings (a platform name) in the path field.
void path_show(CacheDialog* d, const char* folder) {
  // If the name cannot be decoded, it is shown as it stands, cut to the field's size. The field's
  // gadget is refreshed only when built, since cache_dialog_open calls this before input_init has
  // run.
  if (text_unescape(folder, d->path_text, sizeof d->path_text, nullptr) != STATUS_OK)
    std::snprintf(d->path_text, sizeof d->path_text, "%s", folder);
  if (d->built) input_update(&d->path_input);
}

// After a refused path the path field takes the keys when the dialog is the active window again
// (an activation by a click leaves them to the gadget clicked).
void path_field_edit(CacheDialog* d) {
  // The flag is cleared before the field takes the keys, so one refusal moves the focus once.
  // While the dialog is inactive or its gadgets are released, the flag stays set for a later
  // activation.
  if (!d->path_refused || !d->built || !(d->window.flags & WINDOW_ACTIVE)) return;
  d->path_refused = false;
  drag_start(&d->path_input.gadget);
}

}  // namespace

void folder_request_done(FileRequest* request, int32_t result) {
  auto* d = static_cast<CacheDialog*>(request->data);
  // The data pointer is null once cache_dialog_close has cut the request loose, so a late answer
  // changes nothing. A result other than 0 leaves the folder as it was.
  if (!d || result != 0) return;
  recent_paths_add(request);
  // A subfolder clicked or typed in the selector is the folder chosen.
  if (request->name[0] && file_request_path(request, kRequestEnter) != STATUS_OK) return;
  path_show(d, request->folder);
  // The choices take the folder as the request gives it, while the field shows its decoded form.
  // Marking the path as edited here matches what typing in the field does, as setting the text
  // from code is not a user change.
  std::snprintf(d->owner->choices.cache_folder, sizeof d->owner->choices.cache_folder, "%s",
                request->folder);
  d->owner->flags = (d->owner->flags | kPrefsCachePathEdited) & ~kPrefsCacheFolderOwn;
}

namespace {
// The height of one row of the dialog: the path, a limit, or the button row.
int32_t row_height(const CacheDialog* d) {
  // The button row and the field rows share this height, which cache_dialog_open also uses for the
  // smallest window height; both must agree or a row would be hidden at the opening size.
  return std::max({d->set_button.gadget.box.min_height, d->path_input.gadget.box.min_height, 12});
}
}  // namespace

void cache_dialog_layout(CacheDialog* d) {
  if (!d->built) return;
  const int32_t W = d->window.width, H = d->window.height, m = kMargin;
  int32_t rh = row_height(d);
  // Both buttons get the width of the wider one, with two margins of room on either side of its
  // text.
  int32_t bw = std::max(d->set_button.gadget.box.min_width, d->cancel_button.gadget.box.min_width) + 4 * m;
  d->set_button.gadget.box.rect = {m, H - m - rh, m + bw, H - m};
  d->cancel_button.gadget.box.rect = {W - m - bw, H - m - rh, W - m, H - m};
  // One label column, as wide as the widest of the three labels, makes the fields start at the
  // same x.
  int32_t label = std::max({d->path_label.gadget.box.min_width, d->limit_labels[0].gadget.box.min_width,
                            d->limit_labels[1].gadget.box.min_width});
  int32_t y = m;
  // An empty rectangle stands for a hidden gadget; it stays attached and gets a real place again
  // when the window grows.
  auto hide = [](GadgetRecord& g) { g.box.rect = {0, 0, 0, 0}; };
  // The lowest y a field row may reach, one margin above the buttons. With H = 100 and rh = 20 the
  // limit is 72, and the three rows end at 24, 48 and 72, so the last one just fits. At H = 99 it
  // would be hidden.
  int32_t limit = H - 2 * m - rh;
  if (y + rh <= limit) {
    int32_t browse = d->browse.gadget.box.min_width + 2 * m;
    d->path_label.gadget.box.rect = {m, y, m + label, y + rh};
    d->path_input.gadget.box.rect = {2 * m + label, y, W - 2 * m - browse, y + rh};
    d->browse.gadget.box.rect = {W - m - browse, y, W - m, y + rh};
    y += rh + m;
  } else {
    hide(d->path_label.gadget);
    hide(d->path_input.gadget);
    hide(d->browse.gadget);
  }
  for (int i = 0; i < 2; ++i) {
    // y moves on only past a row that was placed. As the rows are equally high, once one does not
    // fit the later ones do not either, so rows vanish from the bottom up.
    if (y + rh <= limit) {
      int32_t unit = d->units[i].gadget.box.min_width + 4 * m;
      d->limit_labels[i].gadget.box.rect = {m, y, m + label, y + rh};
      d->limit_inputs[i].gadget.box.rect = {2 * m + label, y, W - 2 * m - unit, y + rh};
      d->units[i].gadget.box.rect = {W - m - unit, y, W - m, y + rh};
      y += rh + m;
    } else {
      hide(d->limit_labels[i].gadget);
      hide(d->limit_inputs[i].gadget);
      hide(d->units[i].gadget);
    }
  }
  // The updates come after every rectangle is set, and include the hidden gadgets so that they too
  // take up their new, empty place.
  label_update(&d->path_label);
  input_update(&d->path_input);
  button_update(&d->browse);
  for (int i = 0; i < 2; ++i) {
    label_update(&d->limit_labels[i]);
    input_update(&d->limit_inputs[i]);
    button_update(&d->units[i]);
  }
  button_update(&d->set_button);
  button_update(&d->cancel_button);
  Rect all{0, 0, W, H};
  window_redraw_rect(&d->window, &all);
}

// With rebuild 0 the record is wiped and filled from the owner's choices, so this must not be done
// to a dialog that is still open. With rebuild set, the gadgets must have been released first; the
// typed path, numbers and chosen units are kept, and only the texts and gadgets are made anew.
Status cache_dialog_open(PreferencesWindow* w, int rebuild) {
  CacheDialog* d = &w->cache;
  WindowRecord* window = &d->window;
  if (!rebuild) {
    std::memset(d, 0, sizeof *d);
    d->owner = w;
    window_init(window);
    window->style = THEME_LOOK_DIALOG;
    window->owner = &w->window;
    window->handler = cache_dialog_handler;
    window->flags |= WINDOW_SIZE_MESSAGES;
    window->title = message_text_or_empty(kTitle);
    file_request_init(&d->folder_request);
    path_show(d, w->choices.cache_folder);
    // The path starts as not edited by the user; typing in the field or choosing a folder reverses
    // both flags.
    w->flags = (w->flags | kPrefsCacheFolderOwn) & ~kPrefsCachePathEdited;
  } else {
    // The texts were read again: the title points into the new ones.
    window->title = message_text_or_empty(kTitle);
    x11_window_title_set(window);
  }
  d->path_label_value = text_value(0, kTextPath);
  label_init(&d->path_label, &d->path_label_value, window);
  attach(d, &d->path_label.gadget);
  d->path_value = TextValue{kPath, 0, d->path_text, sizeof d->path_text, sizeof d->path_text - 1};
  input_init(&d->path_input, &d->path_value, window);
  attach(d, &d->path_input.gadget);
  d->browse_value = text_value(kBrowse, kTextBrowse);
  button_init(&d->browse, &d->browse_value, window);
  attach(d, &d->browse.gadget);
  const uint32_t labels[2] = {kTextUncompressed, kTextCompressed};
  const uint32_t units[2][3] = {{0xB059, 0xB05B, 0xB05D}, {80, 82, 84}};
  for (int i = 0; i < 2; ++i) {
    d->limit_label_values[i] = text_value(0, labels[i]);
    label_init(&d->limit_labels[i], &d->limit_label_values[i], window);
    attach(d, &d->limit_labels[i].gadget);
    // The stored size seeds the number and unit on a first opening only. On a rebuild, reading it
    // again would discard what the user has entered but not yet set.
    uint32_t size = w->choices.cache_sizes[i];
    if (!rebuild)
      d->limit_values[i] = NumberValue{i ? kLimit2 : kLimit1,
                                       std::min(size & kCacheSizeNumber, 10000u), 10000, 0};
    input_init(&d->limit_inputs[i], &d->limit_values[i], window);
    d->limit_inputs[i].input_flags |= INPUT_NUMERIC;
    attach(d, &d->limit_inputs[i].gadget);
    for (int k = 0; k < 3; ++k) d->unit_texts[i][k] = message_text_or_empty(units[i][k]);
    // The menu reads its texts as an array ended by null, and the value points at the dialog's own
    // array, which therefore has to outlive the gadget.
    d->unit_texts[i][3] = nullptr;
    uint32_t choice = rebuild ? d->unit_values[i].choice : unit_of(size);
    d->unit_values[i] = GadgetValue{i ? kUnit2 : kUnit1, choice, VALUE_ARRAY, d->unit_texts[i]};
    button_menu_init(&d->units[i], &d->unit_values[i], window);
    attach(d, &d->units[i].gadget);
  }
  d->set_value = text_value(kSet, kTextSet);
  button_exit_init(&d->set_button, &d->set_value, window);
  attach(d, &d->set_button.gadget);
  d->cancel_value = text_value(kCancel, kTextCancel);
  button_cancel_init(&d->cancel_button, &d->cancel_value, window);
  attach(d, &d->cancel_button.gadget);
  // Must be set before the layout, which returns at once for a dialog without gadgets, and before
  // any close, which would otherwise not release them.
  d->built = true;
  if (!rebuild) {
    FileModuleState* s = file_state();
    DisplayGeometry g{};
    display_geometry_get(&g);
    int32_t width, height;
    // The size left by the last close is used when there is one; otherwise the size is worked out
    // from the gadgets and the screen.
    if (s && s->extra_width > 0) {
      width = s->extra_width;
      height = s->extra_height;
    } else {
      int32_t row = std::max(d->path_label.gadget.box.min_width + d->path_input.gadget.box.min_width,
                             d->limit_labels[0].gadget.box.min_width + 80 + d->units[0].gadget.box.min_width);
      // std::clamp needs its upper bound not below its lower one, hence the inner max of 20 on a
      // tiny screen. A row of 300 on a screen 1000 wide gives 450, under the cap of 500.
      width = std::clamp(row * 3 / 2, 20, std::max(20, g.width / 2));
      height = std::clamp(7 * std::max(d->path_input.gadget.box.min_height, 12), 20,
                          std::max(20, g.height / 2));
    }
    // A remembered size never hides a row: the dialog opens tall enough for the path, the two
    // limits and the buttons.
    window->width = width;
    // Four rows and the five margins around them: with rows of 20 this is 100, the smallest height
    // at which cache_dialog_layout shows all three field rows.
    window->height = std::max(height, 4 * row_height(d) + 5 * kMargin);
    window->x = w->window.x + (w->window.width - width) / 2;
    window->y = w->window.y + (w->window.height - window->height) / 2;
    window_add(window);
    if (window_open(window) != STATUS_OK) {
      cache_dialog_close(d, 0);
      return STATUS_DENIED;
    }
    d->open = true;
  }
  // On a rebuild the new gadgets have no place yet, so they are laid out in the window's present
  // size.
  cache_dialog_layout(d);
  return STATUS_OK;
}

// Key actions and gadget ids are worked out first, so that a key and its button run the same
// branch. Messages that match none of the three commands go on to the switch below.
int cache_dialog_handler(MessageRecord* m) {
  CacheDialog* d = dialog_of(m->target);
  PreferencesWindow* w = d->owner;
  uint32_t action = 0;
  if (m->code == MSG_KEY && !(m->flags & MF_OFF)) {
    KeyPayload* k = key_payload(m);
    KeyInput input{k->key_code, k->ascii, 0, m->flags};
    action = keymap_lookup(input, 0);
  }
  // The id is read only from MSG_CHANGED, as other messages carry different payloads. It stays 0
  // otherwise and then matches no button.
  uint32_t id = 0;
  if (m->code == MSG_CHANGED) std::memcpy(&id, m->payload, sizeof id);
  if (action == action_by_name("ok") || id == kSet) {
    values_take(d);
    // The values are already in the owner's choices when they are applied. On success the dialog
    // closes; on refusal it stays open with the limits as entered.
    if (preferences_apply_config(&w->choices) != STATUS_OK) {
      // The settings went back to the folder accepted last; the field shows it again.
      message_show(kFolderBad);
      path_show(d, w->choices.cache_folder);
      // The message takes the activation (and with it the dialog's focus); the field gets the
      // keys back when the dialog is active again.
      d->path_refused = true;
    } else {
      cache_dialog_close(d, 0);
    }
    return 0;
  }
  if (action == action_by_name("cancel") || id == kCancel || m->code == MSG_CLOSE_REQUEST ||
      m->code == MSG_CLOSE) {
    // Leaves without values_take, so what stands in the fields is not copied to the owner's
    // choices.
    cache_dialog_close(d, 0);
    return 0;
  }
  if (action == action_by_name("open") || id == kBrowse) {
    // The request record is used again for each browse, so a selector still open on it has to be
    // closed before the record is initialised.
    if (d->folder_request.selector) file_request_close(&d->folder_request, 0);
    file_request_init(&d->folder_request);
    // The chooser starts from the text now in the field, even if it has not been set yet.
    std::snprintf(d->folder_request.folder, sizeof d->folder_request.folder, "%s", d->path_text);
    d->folder_request.flags |= kRequestFolder;
    // The cache folder goes on the settings-file list, as the preferences window's other
    // requests (the display settings' values) do.
    d->folder_request.kind = kRecentKind;
    d->folder_request.title = int32_t(kTextSelectFolder);
    d->folder_request.parent = &d->window;
    d->folder_request.data = d;
    d->folder_request.done = folder_request_done;
    file_select(&d->folder_request, 0);
    return 0;
  }
  switch (m->code) {
    case MSG_CHANGED:
      if (id == kPath) w->flags = (w->flags | kPrefsCachePathEdited) & ~kPrefsCacheFolderOwn;
      return 0;
    case MESSAGE_RESIZED:
      cache_dialog_layout(d);
      return 0;
    case MSG_ACTIVATION:
      // Only gaining the activation counts; the message then still goes to the default handler in
      // either case.
      if (!(m->flags & MF_OFF)) path_field_edit(d);
      return window_default_handler(m);
    case MSG_REBUILD:
      // A rebuild comes in two halves: with MF_OFF the gadgets are released and the window is
      // kept, and without it they are built again from the values still in the record.
      if (m->flags & MF_OFF) cache_dialog_close(d, -1);
      else cache_dialog_open(w, 1);
      return 0;
    default:
      return window_default_handler(m);
  }
}

// A flag other than 0 stops after the gadgets; 0 also removes the window. The built and open tests
// make a repeated call do nothing.
void cache_dialog_close(CacheDialog* d, int32_t flag) {
  if (d->built) {
    label_release(&d->path_label);
    input_release(&d->path_input);
    button_release(&d->browse);
    for (int i = 0; i < 2; ++i) {
      label_release(&d->limit_labels[i]);
      input_release(&d->limit_inputs[i]);
      button_release(&d->units[i]);
    }
    button_release(&d->set_button);
    button_release(&d->cancel_button);
    // The window must not keep pointers to released gadgets, and a rebuild has to attach its new
    // ones to an empty list.
    d->window.gadgets = nullptr;
    d->window.focus_gadget = nullptr;
    d->built = false;
  }
  if (flag != 0 || !d->open) return;
  if (d->folder_request.selector) {
    // Cleared before the request is closed, so that an answer sent during the close finds no
    // dialog in folder_request_done.
    d->folder_request.data = nullptr;
    file_request_close(&d->folder_request, 0);
  }
  FileModuleState* s = file_state();
  // The size is stored while the window still has it; the next opening starts from it.
  if (s && d->window.width > 0) {
    s->extra_width = d->window.width;
    s->extra_height = d->window.height;
  }
  window_remove(&d->window);
  d->open = false;
}
