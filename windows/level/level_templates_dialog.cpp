// The shared level templates dialog: its window, gadgets and layout, the template commands
// behind the movie's change check, the connection field and the sharing boxes, and its
// watchers on the level and its scene.
#include "windows/level/level_templates_dialog.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "capture/level_template_file.h"
#include "display/display_state.h"
#include "display/draw_target.h"
#include "display/top_window.h"
#include "files/file_requests.h"
#include "files/message_texts.h"
#include "foundation/key_map.h"
#include "foundation/service_hooks.h"
#include "foundation/text_sets.h"
#include "gui/gadget_services.h"
#include "gui/message_codes.h"
#include "gui/message_routing.h"
#include "gui/theme.h"
#include "gui/window_list.h"
#include "scene/attribute_chain.h"
#include "scene/scene_list.h"
#include "scene/scene_notify.h"
#include "scene/xsheet_ops.h"
#include "windows/dialog_parts.h"
#include "windows/level/scene_opening.h"
#include "windows/level/shared_level_notice.h"

namespace {

constexpr int32_t kMinimumSize = 20;
// Lies beyond every real row. Passed to level_templates_command as a row, it fails the capacity
// check and selects nothing.
constexpr uint32_t kNoRow = 0xFFFFFFFF;
constexpr uint8_t kKeyHelp = 107, kKeyClear = 173;
constexpr uint32_t kKeyContext = 0x400;
// The dialog's texts by number.
constexpr TextId kTextTitle = 0x100B48;  // "Shared level templates"
// The order is that of the check boxes: index i here belongs to share_values[i], shares[i] and
// kTemplateShareFlags[i], so all four must change together.
constexpr TextId kShareTexts[kTemplatesShares] = {0x100B4A, 0x100B4C, 0x100B4E, 0x100B50,
                                                  0x100B52, 0x100B54, 0x100B56};  // "Shared sublayers" ...
constexpr TextId kTextTemplates = 0x100B58;  // "Templates:"
constexpr TextId kTextTemplateName = 0x100B5A;  // "Template name:"
constexpr TextId kTextByLevel = 0x100B5C;  // "By level"
constexpr TextId kTextByStructure = 0x100B5E;  // "By structure"
constexpr TextId kTextLoad = 0x100B60;  // "Load template"
constexpr TextId kTextSave = 0x100B62;  // "Save template"
constexpr TextId kTextConnected = 0x100B64;  // "Connected to:"
constexpr TextId kTextConnect = 0x100B66;  // "Connect"
constexpr TextId kTextDisconnect = 0x100B68;  // "Disconnect"
constexpr TextId kTextRemove = 0x100B6A;  // "Remove"
constexpr TextId kTextHelp = 3, kTextClose = 1;

const char* text_of(TextId id) { return message_text_or_empty(id); }

// The size of the dialog last closed, shared by all dialogs of this kind. Zero means none has been
// opened yet, which makes level_templates_open work out a first size.
int32_t g_last_width = 0, g_last_height = 0;

MovieRecord* movie_of(const LevelTemplatesDialog* d) { return level_movie(d->level); }

// The movie may be changed: its rights and the typed password, before anything is touched.
bool change_allowed(LevelTemplatesDialog* d, MovieRecord* movie) {
  return movie && movie_change_check(d->guard, movie, 0) == STATUS_OK;
}

// The level's link is its '+' attribute with subtag 2, and null means unconnected. Byte 0 is the
// record's index in the template, byte 1 the share flags, and the template's name starts at byte
// 2.
uint8_t* connection_of(const LevelTemplatesDialog* d) {
  return d->level ? static_cast<uint8_t*>(attribute_find_exact(d->level->attributes, '+', 2)) : nullptr;
}

// Templates are the movie's '+' attributes with subtag 1. level_templates_list_build uses the same
// test to fill an array sized by this count, so the two tests must stay alike.
uint32_t template_count(MovieRecord* movie) {
  uint32_t n = 0;
  for (MemHandle h = movie ? movie->attributes : 0; h;) {
    auto* record = attribute_record(h);
    n += record->tag == '+' && record->subtag == 1;
    h = record->next;
  }
  return n;
}

// The selected template's data, or none.
uint8_t* selected_template(const LevelTemplatesDialog* d) {
  if (d->selected < 0 || !d->sources) return nullptr;
  // Every entry up to the selected one is checked, because the selection is bounded by the array's
  // capacity, which may exceed the list. With 2 templates in an array of 6, row 4 stops at the
  // null in entry 2 and never reads the stale places behind it.
  for (int32_t i = 0; i <= d->selected; ++i) {
    if (!d->sources[i]) return nullptr;
  }
  // This is the movie's own attribute data, not a copy, so it must not be kept across a change of
  // the template table.
  return reinterpret_cast<uint8_t*>(const_cast<char*>(d->sources[d->selected]));
}

// The number of level records a template's data holds (the byte after its name).
uint32_t record_count(const uint8_t* data) {
  // The data begins with the name and its zero, then the count: for "abc" the zero is byte 3 and
  // the count byte 4. Data with no zero, or ending at it, counts as 0 records.
  const uint32_t size = attribute_header(const_cast<uint8_t*>(data))->size;
  const auto* end = static_cast<const uint8_t*>(std::memchr(data, 0, size));
  return end && end + 1 < data + size ? end[1] : 0;
}

// The list shows no current row until the user picks one.
void list_unselect(LevelTemplatesDialog* d) {
  // The two flags let the list keep a current row outside its entries instead of pulling it back
  // to a real one.
  d->list.list_flags |= LIST_NO_CLAMP | LIST_NO_FORCE_VIEW;
  d->list_value.choice = kNoRow;
  d->list.current_row = kNoRow;
}

void flag_set(GadgetRecord* g, bool inactive) {
  if (inactive) g->flags |= GADGET_INACTIVE_LOOK;
  else g->flags &= ~GADGET_INACTIVE_LOOK;
}

// Without templates there is nothing to remove or connect to; without a link the share boxes, the
// connection field and "Disconnect" have no object. Sets flags alone, so the caller has to redraw.
void active_states_set(LevelTemplatesDialog* d) {
  if (!d->built) return;
  const bool none = template_count(movie_of(d)) == 0;
  const bool unconnected = connection_of(d) == nullptr;
  flag_set(&d->remove.gadget, none);
  flag_set(&d->connect.gadget, none);
  for (CheckBoxGadget& box : d->shares) flag_set(&box.gadget, unconnected);
  flag_set(&d->connected_label.gadget, unconnected);
  flag_set(&d->connected_field.gadget, unconnected);
  flag_set(&d->disconnect.gadget, unconnected);
}

void redraw_connection(LevelTemplatesDialog* d) {
  if (!d->built || !level_templates_is_open(d)) return;
  input_update(&d->connected_field);
  label_update(&d->connected_label);
  for (CheckBoxGadget& box : d->shares) control_update(&box);
  button_update(&d->disconnect);
}

// The order matters: first the texts and box values from the link, then the looks, and the redraw
// last so that it shows both.
void connection_refresh(LevelTemplatesDialog* d) {
  level_templates_connection_show(d);
  active_states_set(d);
  redraw_connection(d);
}

// The movie's template table changed: the list again, nothing selected.
void list_refresh(LevelTemplatesDialog* d) {
  level_templates_list_build(d);
  active_states_set(d);
  if (!d->built || !level_templates_is_open(d)) return;
  // The known count and the cached entry come from the array before the rebuild, whose entries may
  // point to data that is gone. Both are dropped before the list draws again.
  d->list.list_flags &= ~LIST_COUNT_KNOWN;
  d->list.cached_entry = nullptr;
  list_unselect(d);
  list_update(&d->list);
  button_update(&d->remove);
  button_update(&d->connect);
}

// The name field in an attention state (0 none) after a refused name.
void name_attention(LevelTemplatesDialog* d, uint32_t state) {
  // The state sits in the flags from bit 29 up: state 1 adds 0x20000000 and state 2 adds
  // 0x40000000. The old state is masked out first, or 1 followed by 2 would read as 3.
  d->name_field.input_flags = (d->name_field.input_flags & ~INPUT_PROMPT_MASK) | (uint64_t(state) << 29);
  if (d->built && level_templates_is_open(d)) input_update(&d->name_field);
}

void template_make(LevelTemplatesDialog* d, int32_t by_structure) {
  const size_t before = std::strlen(d->name_text);
  const Status s = level_template_make(d->level, d->name_text, by_structure, d->guard);
  // The name is handed over as a writable buffer and may come back altered; a different length
  // shows this, and the field is then drawn again.
  if (std::strlen(d->name_text) != before && d->built && level_templates_is_open(d)) {
    input_update(&d->name_field);
  }
  // A damaged name and a name already taken get different attention states. Other results leave
  // the field's state alone; picking a template in the list resets it.
  if (s == STATUS_DAMAGED) name_attention(d, 1);
  else if (s == STATUS_EXISTS) name_attention(d, 2);
}

void template_remove(LevelTemplatesDialog* d) {
  if (!selected_template(d)) return;
  // The selected row serves as the template's number, which works because the list is filled in
  // the order of the movie's attribute chain.
  level_template_remove(movie_of(d), uint32_t(d->selected), d->level, d->guard);
}

// Connects the level to record `entry` of the template (-1: the first, the others as levels
// after it), after the change check.
Status connect_to(LevelTemplatesDialog* d, uint8_t* data, int32_t entry) {
  // Missing data is reported like a refusal, so level_templates_connection_take needs just one
  // test for failure.
  if (!data || !change_allowed(d, movie_of(d))) return kRefusedByRights;
  return level_template_apply(d->level, data, attribute_header(data)->size, entry);
}

void disconnect(LevelTemplatesDialog* d) { level_template_disconnect(d->level); }

// Runs when the file request finishes, possibly long after the command. The dialog is still there,
// because its teardown closes an open request first.
void load_done(FileRequest* request, int32_t status) {
  auto* d = static_cast<LevelTemplatesDialog*>(request->data);
  if (status != STATUS_OK || !d) return;
  templates_changed(movie_of(d), level_scene(d->level), d->guard);
}

void template_load(LevelTemplatesDialog* d) {
  MovieRecord* movie = movie_of(d);
  // Loading and saving share one request record, so one that is still open is closed before its
  // fields are set again.
  if (d->request.selector) file_request_close(&d->request, 0);
  // Checked before the file window opens, so the user does not pick a file just to be refused.
  if (!change_allowed(d, movie)) return;
  d->request.data = d;
  d->request.done = load_done;
  d->request.parent = &d->window;
  level_template_load_request(&d->request, movie);
}

void template_save(LevelTemplatesDialog* d) {
  uint8_t* data = selected_template(d);
  if (!data) return;
  d->request.parent = &d->window;
  level_template_save_request(&d->request, data);
}

void share_toggle(LevelTemplatesDialog* d, uint32_t box) {
  uint8_t* link = connection_of(d);
  GadgetValue& v = d->share_values[box];
  // Without a link there is nothing to store the flag in. The click has already changed the box's
  // value, so it is flipped back and the box drawn again.
  if (!link) {
    v.choice = v.choice ? 0 : 1;
    if (d->built && level_templates_is_open(d)) control_update(&d->shares[box]);
    return;
  }
  // The value already holds the new state. The flag is changed in place in the level's attribute,
  // and the scene is then told, since an edit of the bytes alone goes unnoticed by other watchers.
  if (v.choice) link[1] |= kTemplateShareFlags[box];
  else link[1] &= uint8_t(~kTemplateShareFlags[box]);
  if (SceneRecord* scene = level_scene(d->level)) {
    scene_notify(scene, kNotifyLevelAttribute, d->level, '+', 2);
  }
}

// The level goes away; its watcher is freed by the level's release after this call.
void level_gone(LevelWatcher* w) {
  auto* d = reinterpret_cast<LevelTemplatesDialog*>(w->words[0]);
  // Cleared before the teardown, which would otherwise free the watcher that the level's release
  // is about to free.
  d->level_watcher = nullptr;
  level_templates_close_if_open(d, 0);
}

void scene_gone(SceneWatcher* w) {
  level_templates_close_if_open(static_cast<LevelTemplatesDialog*>(w->user_data), 0);
}

void attach(LevelTemplatesDialog* d, GadgetRecord* g) { dialog_attach(&d->window, g); }

void label_make(LevelTemplatesDialog* d, LabelGadget* l, GadgetValue* v, const char* text) {
  *v = GadgetValue{0, 0, VALUE_TEXT_RAW, text};
  label_init(l, v, &d->window);
  attach(d, &l->gadget);
}

// The command number is stored in the value and comes back as the first payload word of
// MSG_CHANGED. An action name, where given, ties the button to a key action.
void button_make(LevelTemplatesDialog* d, ButtonConstructor make, ButtonGadget* b, GadgetValue* v,
                 uint32_t command, const char* text, const char* action) {
  *v = GadgetValue{command, 0, VALUE_TEXT_RAW, text};
  make(b, v, &d->window);
  if (action) b->gadget.action = action_by_name(action);
  attach(d, &b->gadget);
}

// The field edits the dialog's own buffer directly; the last byte is kept for the closing zero,
// hence the limit of one less than the buffer size.
void field_make(LevelTemplatesDialog* d, InputGadget* f, TextValue* v, uint32_t command, char* text) {
  *v = TextValue{command, 0, text, kTemplatesTextBytes, kTemplatesTextBytes - 1};
  input_init(f, v, &d->window);
  attach(d, &f->gadget);
}

void gadgets_build(LevelTemplatesDialog* d) {
  WindowRecord* w = &d->window;
  d->frame = theme_frame(THEME_LOOK_DIALOG) + 2;
  d->gap = std::max(gui_scale(d->frame), 1);
  label_make(d, &d->templates_label, &d->templates_label_value, text_of(kTextTemplates));
  // The templates keep their names as the name field hands them in (escaped): shown as typed.
  d->list_value = GadgetValue{kTemplatesList, 0, VALUE_ARRAY, d->sources};
  list_init(&d->list, &d->list_value, w);
  dialog_list_attach(w, &d->list);
  label_make(d, &d->name_label, &d->name_label_value, text_of(kTextTemplateName));
  field_make(d, &d->name_field, &d->name_value, kTemplatesName, d->name_text);
  button_make(d, button_init, &d->by_level, &d->by_level_value, kTemplatesByLevel, text_of(kTextByLevel), nullptr);
  button_make(d, button_init, &d->by_structure, &d->by_structure_value, kTemplatesByStructure,
              text_of(kTextByStructure), nullptr);
  button_make(d, button_danger_init, &d->remove, &d->remove_value, kTemplatesRemove, text_of(kTextRemove), nullptr);
  button_make(d, button_file_init, &d->load, &d->load_value, kTemplatesLoad, text_of(kTextLoad), nullptr);
  button_make(d, button_file_init, &d->save, &d->save_value, kTemplatesSave, text_of(kTextSave), nullptr);
  for (uint32_t i = 0; i < kTemplatesShares; ++i) {
    // The box state is saved across the assignment, which replaces the whole value.
    // level_templates_open fills the states before the gadgets are built, and they would be lost
    // here.
    const uint32_t state = d->share_values[i].choice;
    d->share_values[i] = GadgetValue{kTemplatesShareFirst + i, state, VALUE_TEXT_RAW, text_of(kShareTexts[i])};
    control_init(&d->shares[i], &d->share_values[i], w);
    attach(d, &d->shares[i].gadget);
  }
  label_make(d, &d->connected_label, &d->connected_label_value, text_of(kTextConnected));
  field_make(d, &d->connected_field, &d->connected_value, kTemplatesConnection, d->connected_text);
  button_make(d, button_danger_init, &d->connect, &d->connect_value, kTemplatesConnect, text_of(kTextConnect), "transfer");
  button_make(d, button_danger_init, &d->disconnect, &d->disconnect_value, kTemplatesDisconnect,
              text_of(kTextDisconnect), "clear");
  button_make(d, button_help_init, &d->help, &d->help_value, kTemplatesHelp, text_of(kTextHelp), "help");
  button_make(d, button_exit_init, &d->close, &d->close_value, kTemplatesClose, text_of(kTextClose), "close");
  // Set last: the refresh functions test it before they touch a gadget, so none is drawn before
  // its init.
  d->built = true;
}

// The one list of the dialog's buttons, used for both release and redraw. A new button has to be
// added here and the count of 9 raised in each place.
void buttons_of(LevelTemplatesDialog* d, ButtonGadget* (&out)[9]) {
  ButtonGadget* all[9] = {&d->by_level, &d->by_structure, &d->remove, &d->load, &d->save,
                          &d->connect, &d->disconnect, &d->help, &d->close};
  std::copy(all, all + 9, out);
}

void gadgets_release(LevelTemplatesDialog* d) {
  // Makes a second call harmless, as when a rebuild has released the gadgets and the dialog is
  // then closed before they are built again.
  if (!d->built) return;
  for (LabelGadget* l : {&d->templates_label, &d->name_label, &d->connected_label}) label_release(l);
  list_release(&d->list);
  input_release(&d->name_field);
  input_release(&d->connected_field);
  ButtonGadget* buttons[9];
  buttons_of(d, buttons);
  for (ButtonGadget* b : buttons) button_release(b);
  for (CheckBoxGadget& box : d->shares) control_release(&box);
  // The window's chain and focus still point to the released gadgets, so both are emptied;
  // gadgets_build attaches them anew.
  d->window.gadgets = nullptr;
  d->window.focus_gadget = nullptr;
  d->built = false;
}

// The first size: from the widest texts with an owner, from the screen without one.
void first_size(LevelTemplatesDialog* d, WindowRecord* owner) {
  DisplayGeometry geometry{};
  display_geometry_get(&geometry);
  int32_t width, height;
  if (owner) {
    const char* const button_texts[3] = {text_of(kTextByLevel), text_of(kTextByStructure), text_of(kTextRemove)};
    const char* share_texts[kTemplatesShares];
    for (uint32_t i = 0; i < kTemplatesShares; ++i) share_texts[i] = text_of(kShareTexts[i]);
    int32_t line = 0;
    const int32_t buttons = dialog_texts_widest(&d->window, button_texts, 3, 0, &line);
    const int32_t boxes = dialog_texts_widest(&d->window, share_texts, kTemplatesShares, 0, nullptr);
    const int32_t outset = 2 * theme_frame(THEME_LOOK_DIALOG);
    // Room for five of the widest button or three of the widest check box, whichever is more. With
    // buttons of 100, an outset of 10 and boxes of 200 this is max(550, 600) = 600.
    width = std::max(5 * (buttons + outset), 3 * boxes);
    height = 22 * line;
  } else {
    // About 56 and 59 percent of the screen: 1920 by 1080 gives 1066 by 635.
    width = geometry.width * 100 / 180;
    height = geometry.height * 100 / 170;
  }
  // The screen limits the size first and the minimum is applied after it, so the minimum wins even
  // if the geometry was left at zero.
  g_last_width = std::max(std::min(width, geometry.width), kMinimumSize);
  g_last_height = std::max(std::min(height, geometry.height), kMinimumSize);
}

// Help and close act when the key is released, the other two when it is pressed. Help and
// disconnect are also recognised by key code when the key map names no such action.
void key(LevelTemplatesDialog* d, MessageRecord* m) {
  KeyPayload* k = key_payload(m);
  const uint32_t action = keymap_lookup(KeyInput{k->key_code, k->ascii, 0, m->flags}, kKeyContext);
  const bool release = (m->flags & MF_OFF) != 0;
  const bool help = action == action_by_name("help") || k->key_code == kKeyHelp;
  if (help || action == action_by_name("close")) {
    // The release counts only if this dialog saw the press as well. A key pressed in another
    // window and released here does nothing.
    bool& armed = help ? d->help_armed : d->close_armed;
    if (!release) {
      armed = true;
      return;
    }
    if (!armed) return;
    armed = false;
    // For the close command this tears the dialog down, so nothing after it may rely on the dialog
    // being open; the handler checks that before it goes on.
    level_templates_command(d, help ? kTemplatesHelp : kTemplatesClose, 0);
    return;
  }
  if (release) return;
  if (action == action_by_name("clear") || k->key_code == kKeyClear) {
    level_templates_command(d, kTemplatesDisconnect, 0);
  } else if (action == action_by_name("transfer")) {
    level_templates_command(d, kTemplatesConnect, 0);
  }
}

}  // namespace

void level_templates_list_build(LevelTemplatesDialog* d) {
  MovieRecord* movie = movie_of(d);
  const uint32_t n = template_count(movie);
  // Rows are numbered by the attribute chain, so after a change the old number could mean another
  // template.
  d->selected = -1;
  if (!n) {
    // The array is kept for later use, but its first entry is emptied so that selected_template
    // finds the end at once.
    if (d->sources) d->sources[0] = nullptr;
    d->list_value.source = nullptr;
    return;
  }
  // The capacity includes the closing null: 3 templates need 4 places, and a later list of 2
  // reuses them. The old entries are not copied on growth because all are written again below.
  if (n + 1 > d->source_capacity) {
    std::free(d->sources);
    d->sources = static_cast<const char**>(std::malloc(sizeof(char*) * (n + 1)));
    d->source_capacity = d->sources ? n + 1 : 0;
  }
  if (!d->sources) {
    d->list_value.source = nullptr;
    return;
  }
  uint32_t i = 0;
  for (MemHandle h = movie->attributes; h;) {
    auto* record = attribute_record(h);
    // The entries point straight at the attribute data, which starts with the name, so one pointer
    // serves as list text and as template data.
    if (record->tag == '+' && record->subtag == 1) d->sources[i++] = reinterpret_cast<const char*>(attribute_data(record));
    h = record->next;
  }
  d->sources[i] = nullptr;
  d->list_value.source = d->sources;
}

Status level_templates_connection_show(LevelTemplatesDialog* d) {
  const uint8_t* link = connection_of(d);
  if (!link) {
    // An unconnected level clears all boxes and the field, so nothing of an earlier link stays
    // visible.
    for (GadgetValue& v : d->share_values) v.choice = 0;
    d->connected_text[0] = 0;
    return STATUS_FAILED;
  }
  for (uint32_t i = 0; i < kTemplatesShares; ++i) d->share_values[i].choice = (link[1] & kTemplateShareFlags[i]) ? 1 : 0;
  const uint32_t size = attribute_header(const_cast<uint8_t*>(link))->size;
  // The name runs from byte 2 to its zero or to the attribute's end, so a link without a closing
  // zero is not read past its size.
  const size_t name = size > 2 ? strnlen(reinterpret_cast<const char*>(link + 2), size - 2) : 0;
  const size_t kept = std::min<size_t>(name, kTemplatesTextBytes - 1);
  std::memcpy(d->connected_text, link + 2, kept);
  d->connected_text[kept] = 0;
  char index[8];
  // The field shows name and index: record 3 of "walk" becomes "walk/3". The index is one byte, so
  // this part is at most 4 characters, "/255".
  const int digits = std::snprintf(index, sizeof index, "/%u", unsigned(link[0]));
  // If the name leaves too little room, it is shown without an index instead of with a cut one.
  if (kept + size_t(digits) <= 497) std::memcpy(d->connected_text + kept, index, size_t(digits) + 1);
  return STATUS_OK;
}

// Turns the typed text back into a link: empty text disconnects, and "name/index" connects to that
// record. Text without a slash, an unknown name or an index out of range fails.
Status level_templates_connection_take(LevelTemplatesDialog* d) {
  Status s = STATUS_FAILED;
  MovieRecord* movie = movie_of(d);
  if (!d->connected_text[0]) {
    s = level_template_disconnect(d->level) == STATUS_OK ? STATUS_OK : STATUS_FAILED;
  } else if (char* slash = std::strrchr(d->connected_text, '/')) {
    uint64_t n = 0;
    bool overflow = false;
    for (const char* c = slash + 1; *c >= '0' && *c <= '9'; ++c) {
      n = n * 10 + uint64_t(*c - '0');
      // Once set, the flag stays, so a number so long that it wraps the 64-bit value still fails.
      // The check comes after each digit: 4294967295 passes and 4294967296 does not.
      if (n > 0xFFFFFFFFu) overflow = true;
    }
    *slash = 0;
    // The slash is a zero during the lookup, so the search sees the name alone; it is put back
    // afterwards because this is the field's own buffer.
    auto* data = movie && !overflow ? reinterpret_cast<uint8_t*>(level_template_find(movie, d->connected_text)) : nullptr;
    *slash = '/';
    if (data && n < record_count(data)) s = connect_to(d, data, int32_t(n));
  }
  // After a failure the field and the boxes go back to what the level is really linked to.
  if (s != STATUS_OK) connection_refresh(d);
  return s;
}

// The single entry for all commands, from gadgets and from keys. A closed dialog has no level, so
// late commands end at the first test.
void level_templates_command(LevelTemplatesDialog* d, uint32_t command, uint32_t row) {
  if (command > kTemplatesClose || !d->level) return;
  if (command == kTemplatesList) {
    // The capacity is a coarse limit that keeps the index inside the array; selected_template then
    // finds out whether the row holds a template. Any other row becomes -1.
    d->selected = d->sources && row < d->source_capacity ? int32_t(row) : -1;
  }
  const bool needs_template = command == kTemplatesList || command == kTemplatesRemove ||
                              command == kTemplatesSave || command == kTemplatesConnect;
  // Read after the selection has been updated, so a list click works on the row just picked.
  uint8_t* chosen = selected_template(d);
  if (needs_template && !chosen) return;
  if (command >= kTemplatesShareFirst && command <= kTemplatesShareLast) {
    share_toggle(d, command - kTemplatesShareFirst);
    return;
  }
  switch (command) {
    case kTemplatesList:
      // Template data begins with its name, so it can be printed as text; the copy stops at the
      // name's zero and is cut to the buffer.
      std::snprintf(d->name_text, sizeof d->name_text, "%s", reinterpret_cast<const char*>(chosen));
      name_attention(d, 0);
      return;
    case kTemplatesByLevel:
    case kTemplatesByStructure:
      template_make(d, command == kTemplatesByStructure);
      return;
    case kTemplatesRemove: template_remove(d); return;
    case kTemplatesLoad: template_load(d); return;
    case kTemplatesSave: template_save(d); return;
    case kTemplatesConnection: level_templates_connection_take(d); return;
    case kTemplatesConnect: connect_to(d, chosen, -1); return;
    case kTemplatesDisconnect: disconnect(d); return;
    case kTemplatesHelp: hook_help_show(kTemplatesHelpTopic); return;
    case kTemplatesClose: level_templates_teardown(d, 0); return;
    default: return;
  }
}

Status level_templates_scene_changed(SceneWatcher* w, int32_t number, void*, uint8_t tag, uint8_t) {
  auto* d = static_cast<LevelTemplatesDialog*>(w->user_data);
  // A message with tag 0 names no attribute and is let through; of the others, just those about
  // '+' concern this dialog.
  if (tag && tag != '+') return STATUS_OK;
  // Bits 0 and 1 together, without 0x04 or 0x40, mean the link: 0x03 refreshes it. With none of
  // those four bits the template list is rebuilt, as for 0x08. Numbers such as 0x01 or 0x07 match
  // neither.
  if ((number & 3) == 3 && !(number & 0x44)) {
    connection_refresh(d);
  } else if (!(number & 0x47)) {
    // An open save request was started from a template's data, which the changed table may no
    // longer hold, so it is closed before the list is rebuilt.
    if (d->request.selector && d->request.done == level_template_save) file_request_close(&d->request, 0);
    list_refresh(d);
  }
  return STATUS_OK;
}

namespace {

// The height of the layout's rows of one line.
int32_t row_height(const LevelTemplatesDialog* d) {
  // The tallest of a field, a button and a check box, and at least 12, so that one height suits
  // all rows.
  return std::max({d->name_field.gadget.box.min_height, d->close.gadget.box.min_height,
                   d->shares[0].gadget.box.min_height, 12});
}

// The check boxes at the window width W: their one width, how many go on a row and the rows.
struct ShareRows {
  int32_t box_width, per_row, rows;
};
// Each box gets the widest minimum plus a quarter plus 4. For a widest of 100, a frame of 10 and W
// = 600, the width is 129, (600 - 10) / 139 gives 4 per row, and seven boxes take 2 rows. At least
// one per row is assumed, which also keeps the division valid.
ShareRows share_rows(const LevelTemplatesDialog* d, int32_t W) {
  int32_t box_w = 0;
  for (const CheckBoxGadget& box : d->shares) box_w = std::max(box_w, box.gadget.box.min_width);
  box_w += box_w / 4 + 4;
  const int32_t per_row = std::max(1, (W - d->frame) / (box_w + d->frame));
  return {box_w, per_row, (int32_t(kTemplatesShares) + per_row - 1) / per_row};
}

// Rows the list shows at the first opening.
constexpr int32_t kFirstListRows = 6;

// The first height, from the text height alone, can leave the list no room once the rows of
// the gadgets below it take theirs: the window grows to the height that shows every row and
// kFirstListRows rows of the list (as far as the screen allows), as level_templates_layout
// places them.
void first_height_fit(LevelTemplatesDialog* d) {
  const int32_t rh = row_height(d), g = d->gap;
  const ShareRows shares = share_rows(d, d->window.width);
  const int32_t list = d->list.gadget.box.min_height + (kFirstListRows - 2) * d->list.row_height;
  // Must match level_templates_layout: six single rows, the box rows and nine gaps. With g = 4, rh
  // = 24, two box rows and a list of 150 this is 36 + 144 + 48 + 4 + 150 = 382. A row added to the
  // layout has to be added here.
  const int32_t height = 9 * g + 6 * rh + shares.rows * rh + (shares.rows - 1) * g + list;
  x11_window_grow(&d->window, 0, height);
  // Keeps the height really reached, so the next dialog opens at it without this step.
  g_last_height = d->window.height;
}

}  // namespace

void level_templates_layout(LevelTemplatesDialog* d) {
  if (!d->built) return;
  const int32_t W = d->window.width, H = d->window.height, m = d->frame, g = d->gap;
  const int32_t rh = row_height(d);
  // All gadgets start inactive and `place` activates those that get a rectangle, so whatever no
  // longer fits in a small window is left out.
  for (GadgetRecord* x = d->window.gadgets; x; x = x->next) x->flags &= ~GADGET_ACTIVE;
  auto place = [](GadgetRecord* x, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    x->box.rect = {x1, y1, x2, y2};
    x->flags |= GADGET_ACTIVE;
  };
  auto row_of = [&](std::initializer_list<GadgetRecord*> list, int32_t y) {
    const int32_t n = int32_t(list.size());
    // Equal widths with a frame before, between and after: W = 600, m = 10 and three gadgets give
    // (600 - 40) / 3 = 186, at x = 10, 206 and 402. The remainder of 2 pixels stays at the right.
    const int32_t w = (W - (n + 1) * m) / n;
    int32_t i = 0;
    for (GadgetRecord* x : list) {
      place(x, m + i * (w + m), y, m + i * (w + m) + w, y + rh);
      ++i;
    }
  };
  auto field_row = [&](LabelGadget* label, InputGadget* field, int32_t y, int32_t right) {
    const int32_t lw = label->gadget.box.min_width;
    place(&label->gadget, m, y, m + lw, y + rh);
    place(&field->gadget, 2 * m + lw, y, right, y + rh);
  };
  // Rows from the bottom up, in the order of priority; the first that no longer fits ends it.
  int32_t bottom = H - g;
  auto fits = [&](int32_t height) {
    // Takes the height only if the row stays below the top gap. With H = 100, g = 4 and rh = 24
    // the rows start at 72, 44 and 16, and a fourth is refused.
    if (bottom - height < g) return false;
    bottom -= height;
    return true;
  };
  if (fits(rh)) {
    row_of({&d->help.gadget, &d->close.gadget}, bottom);
    bottom -= g;
    if (fits(rh)) {
      field_row(&d->name_label, &d->name_field, bottom, W - m);
      bottom -= g;
      if (fits(rh)) {
        row_of({&d->by_level.gadget, &d->by_structure.gadget, &d->remove.gadget}, bottom);
        bottom -= g;
        const ShareRows shares = share_rows(d, W);
        const int32_t box_w = shares.box_width, per_row = shares.per_row, rows = shares.rows;
        // The boxes are placed all together or not at all, so no share setting is hidden while
        // others show.
        if (fits(rows * rh + (rows - 1) * g)) {
          for (int32_t i = 0; i < int32_t(kTemplatesShares); ++i) {
            // Filled row by row: with 4 per row, box 5 goes to column 1 of row 1, counted from 0.
            const int32_t x = m + (i % per_row) * (box_w + m), y = bottom + (i / per_row) * (rh + g);
            place(&d->shares[i].gadget, x, y, x + box_w, y + rh);
          }
          bottom -= g;
          if (fits(rh)) {
            // The two buttons are set from the right edge by their own widths, and the connection
            // field takes what is left between its label and them.
            const int32_t cw = d->connect.gadget.box.min_width + 2 * m;
            const int32_t dw = d->disconnect.gadget.box.min_width + 2 * m;
            place(&d->disconnect.gadget, W - m - dw, bottom, W - m, bottom + rh);
            place(&d->connect.gadget, W - 2 * m - dw - cw, bottom, W - 2 * m - dw, bottom + rh);
            field_row(&d->connected_label, &d->connected_field, bottom, W - 3 * m - dw - cw);
            bottom -= g;
            if (fits(rh)) {
              row_of({&d->load.gadget, &d->save.gadget}, bottom);
              bottom -= g;
              // The list comes last and takes all the remaining height; it is placed with its
              // label if more than one gap's height is left below that label.
              if (bottom - g - rh - g > g) {
                place(&d->templates_label.gadget, m, g, W - m, g + rh);
                place(&d->list.gadget, m, 2 * g + rh, W - m, bottom);
              }
            }
          }
        }
      }
    }
  }
  // The list's scroll bars are not placed by the code above, so their state is made to follow the
  // list's.
  if (d->list.gadget.flags & GADGET_ACTIVE) {
    d->list.hscroll.gadget.flags |= GADGET_ACTIVE;
    d->list.vscroll.gadget.flags |= GADGET_ACTIVE;
  } else {
    d->list.hscroll.gadget.flags &= ~GADGET_ACTIVE;
    d->list.vscroll.gadget.flags &= ~GADGET_ACTIVE;
  }
  for (LabelGadget* l : {&d->templates_label, &d->name_label, &d->connected_label}) label_update(l);
  list_update(&d->list);
  input_update(&d->name_field);
  input_update(&d->connected_field);
  ButtonGadget* buttons[9];
  buttons_of(d, buttons);
  for (ButtonGadget* b : buttons) button_update(b);
  for (CheckBoxGadget& box : d->shares) control_update(&box);
  dialog_redraw(&d->window);
}

// Opens the dialog centred on x and y, or with `rebuild` set makes the gadgets of an open dialog
// again in the same window. The rebuild expects that they were released before, as the handler
// does through a teardown with a nonzero mode.
Status level_templates_open(LevelTemplatesDialog* d, ColumnEntry* level, WindowRecord* owner,
                            int32_t x, int32_t y, int32_t rebuild) {
  if (rebuild) {
    if (!level_templates_is_open(d)) return STATUS_OK;
    // Selection and scroll position are saved because building the gadgets sets up the list from
    // scratch.
    const int32_t selected = d->selected;
    const uint32_t top_row = d->list.top_row;
    const int32_t top_offset = d->list.top_offset;
    d->window.gadgets = nullptr;
    d->window.title = text_of(kTextTitle);
    x11_window_title_set(&d->window);
    gadgets_build(d);
    level_templates_connection_show(d);
    active_states_set(d);
    list_unselect(d);
    d->selected = selected;
    if (selected >= 0) d->list_value.choice = d->list.current_row = uint32_t(selected);
    level_templates_layout(d);
    // Comes after the layout, since the list needs its rectangle before it can scroll to a row.
    list_scroll_to(&d->list, top_row, top_offset, 0);
    return STATUS_OK;
  }
  if (!level) return STATUS_DENIED;
  window_init(&d->window);
  d->window.style = THEME_LOOK_DIALOG;
  d->window.flags |= WINDOW_SIZE_MESSAGES;
  d->window.handler = level_templates_handler;
  d->window.owner = owner;
  d->window.title = text_of(kTextTitle);
  const bool first = g_last_width <= 0 || g_last_height <= 0;
  if (first) first_size(d, owner);
  d->window.width = g_last_width;
  d->window.height = g_last_height;
  d->window.x = x - g_last_width / 2;
  d->window.y = y - g_last_height / 2;
  d->level = level;
  d->selected = -1;
  d->help_armed = d->close_armed = false;
  // Made before the window opens, so a lack of memory is met while there is nothing on the screen
  // to undo.
  d->level_watcher = level_watcher_new(level);
  if (!d->level_watcher) return STATUS_NO_MEMORY;
  d->level_watcher->destroy = level_gone;
  d->level_watcher->words[0] = reinterpret_cast<uintptr_t>(d);
  // A zero selector means that no file request is open; load, teardown and the scene watcher all
  // test it.
  std::memset(&d->request, 0, sizeof d->request);
  window_add(&d->window);
  if (window_open(&d->window) != STATUS_OK) {
    level_watcher_free(d->level_watcher);
    d->level_watcher = nullptr;
    window_remove(&d->window);
    return STATUS_DENIED;
  }
  // Comes before gadgets_build, which hands d->sources to the list.
  level_templates_list_build(d);
  // The name offered for a new template: the level's own, else the content name of its column,
  // else empty text.
  const char* name = level->name && *level->name ? level->name
                     : level->column ? level->column->content_name : "";
  std::snprintf(d->name_text, sizeof d->name_text, "%s", name);
  level_templates_connection_show(d);
  gadgets_build(d);
  // Needs the minimum sizes that the gadgets get when they are built, so it cannot be part of
  // first_size.
  if (first) first_height_fit(d);
  list_unselect(d);
  active_states_set(d);
  if (SceneRecord* scene = level_scene(level)) {
    scene_watcher_add(&d->scene_watcher, scene);
    d->scene_watcher.destroy = scene_gone;
    d->scene_watcher.numbered_message = level_templates_scene_changed;
    d->scene_watcher.user_data = d;
    // A level without a scene gets no watcher; this flag tells the teardown whether there is one
    // to unlink.
    d->scene_linked = true;
  }
  level_templates_layout(d);
  return STATUS_OK;
}

void level_templates_close_if_open(LevelTemplatesDialog* d, int32_t mode) {
  if (level_templates_is_open(d)) level_templates_teardown(d, mode);
}

// A nonzero mode releases just the gadgets and keeps the window, level and watchers for a rebuild.
// Mode 0 ends the dialog, first closing the file request, whose completion still refers to it.
void level_templates_teardown(LevelTemplatesDialog* d, int32_t mode) {
  if (mode != 0) {
    gadgets_release(d);
    return;
  }
  if (d->request.selector) file_request_close(&d->request, 0);
  gadgets_release(d);
  // A window without a real size does not overwrite the remembered one.
  if (d->window.width > 0 && d->window.height > 0) {
    g_last_width = d->window.width;
    g_last_height = d->window.height;
  }
  if (d->level_watcher) level_watcher_free(d->level_watcher);
  d->level_watcher = nullptr;
  if (d->scene_linked) list_unlink(&d->scene_watcher);
  d->scene_linked = false;
  std::free(d->sources);
  d->sources = nullptr;
  d->source_capacity = 0;
  d->level = nullptr;
  window_remove(&d->window);
}

int level_templates_handler(MessageRecord* m) {
  auto* d = reinterpret_cast<LevelTemplatesDialog*>(m->target);
  switch (m->code) {
    case MSG_CHANGED: {
      const uint32_t command = payload_u32(m, 0);
      // A list message that merely asks for a menu is no pick, so it must not change the selection
      // or the name field.
      if (command == kTemplatesList && (d->list.list_flags & LIST_MENU_REQUESTED)) return 0;
      if (command == kTemplatesConnection) {
        // The connection is taken once editing has ended, not at each keystroke, when half a name
        // would fail and be replaced. The flag is cleared so that one ending counts once.
        if (!(d->connected_field.input_flags & INPUT_ENDED)) return 0;
        d->connected_field.input_flags &= ~INPUT_ENDED;
      }
      level_templates_command(d, command, payload_u32(m, 4));
      return 0;
    }
    case MESSAGE_RESIZED:
      level_templates_layout(d);
      return 0;
    case MSG_CLOSE_REQUEST:
    case MSG_CLOSE:
      level_templates_close_if_open(d, 0);
      return 0;
    case MSG_REBUILD:
      // A rebuild comes in two messages: the one with MF_OFF releases the gadgets, the other
      // builds them again for the same level.
      if (m->flags & MF_OFF) level_templates_teardown(d, -1);
      else level_templates_open(d, d->level, d->window.owner, 0, 0, -1);
      return 0;
    case MSG_KEY:
      key(d, m);
      // The key may have closed the dialog, and then the message must not go on to the window's
      // default handling.
      return level_templates_is_open(d) ? window_default_handler(m) : 0;
    default:
      return window_default_handler(m);
  }
}
