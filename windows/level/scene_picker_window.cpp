// The scene picker's window: built for its mode, laid out with the buttons in one row at the
// bottom, the name row above them in save mode, the scene list filling the rest with the
// x-sheet list below it in load mode; its handler turns gadgets and keys into the picker's
// operations, and its movie watcher keeps the list in step with the movie database.
#include "windows/level/scene_picker_window.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "display/top_window.h"
#include "files/message_request.h"
#include "files/message_texts.h"
#include "files/window_placement.h"
#include "foundation/key_map.h"
#include "foundation/name_collation.h"
#include "foundation/text_format.h"
#include "foundation/charmap.h"
#include "foundation/text_string.h"
#include "gui/gadget_services.h"
#include "gui/message_codes.h"
#include "gui/message_routing.h"
#include "gui/theme.h"
#include "gui/window_list.h"
#include "scene/locked_change.h"
#include "scene/movie_contents.h"
#include "scene/movie_list.h"
#include "scene/object_paths.h"
#include "scene/movie_record.h"
#include "scene/scene_list.h"
#include "scene/scene_record.h"
#include "windows/dialog_parts.h"
#include "windows/level/scene_list_rows.h"
#include "windows/level/scene_opening.h"
#include "windows/level/scene_picker.h"
#include "windows/level/xsheet_window_hooks.h"

namespace {

constexpr uint32_t kTextScenesInMovie = 16387, kTextName = 15, kTextWriteOver = 16649,
                   kTextCreateNew = 16651, kTextLoad = 16647, kTextToFile = 16653,
                   kTextFromFile = 16655, kTextCancel = 9, kTitleLoad = 16640, kTitleSave = 16642;
// The two modes are this value and 0: scene_picker_open turns every non-zero mode into it, so
// saving() can test for equality.
constexpr uint32_t kModeSave = 4;
constexpr uint32_t kDoubleActivation = 0x40000;
// Kept in the window's own flags from the press of an open, save or cancel key until its release;
// see key().
constexpr uint32_t kPressMark = 0x2000;
constexpr uint32_t kGreyed = GADGET_INACTIVE_LOOK;

ScenePickerWindow* view_of(ScenePicker* p) { return static_cast<ScenePickerWindow*>(p->view); }
// The window record stays with the picker once made (a closing picker may be inside its own
// handler); it is open while its window is.
bool is_open(ScenePicker* p) { return p->view && (view_of(p)->window.flags & WINDOW_OPEN); }
bool saving(const ScenePickerWindow* v) { return v->picker->mode == kModeSave; }

void attach(ScenePickerWindow* v, GadgetRecord* g) { dialog_attach(&v->window, g); }

// Each button keeps its label and command in the slot of button_values with its own index. The
// command is the value word, which command() later reads back from the message. The gadget points
// into these arrays, so they must not move while the window has gadgets.
void button_make(ScenePickerWindow* v, ButtonConstructor make, uint32_t command, uint32_t text_id) {
  const int32_t i = v->button_count++;
  v->button_values[i] = GadgetValue{command, 0, dialog_text_kind(text_id), message_text_or_empty(text_id)};
  make(&v->buttons[i], &v->button_values[i], &v->window);
  v->buttons[i].gadget.tip_text = text_id;
  attach(v, &v->buttons[i].gadget);
}

// Gives null when the current mode has no such button, as with "Write over" while loading, so a
// caller has to test the result.
ButtonGadget* button_of(ScenePickerWindow* v, uint32_t command) {
  for (int32_t i = 0; i < v->button_count; ++i) {
    if (v->button_values[i].value == command) return &v->buttons[i];
  }
  return nullptr;
}

// The state is recorded in the view even when there is no button to show it. Greying changes just
// the look, so command() tests write_over_greyed itself before writing over, and a rebuild can put
// the look back from it.
void write_over_grey(ScenePickerWindow* v, bool greyed) {
  v->write_over_greyed = greyed;
  if (ButtonGadget* b = button_of(v, kPickerWriteOverButton)) {
    if (greyed) b->gadget.flags |= kGreyed;
    else b->gadget.flags &= ~kGreyed;
    button_update(b);
  }
}

// Runs once before the window opens, when only the text is stored, and again on a movie change or
// a rebuild, when the open window's title is set too. Without a movie the title is empty.
void title_make(ScenePickerWindow* v) {
  v->title[0] = 0;
  MovieRecord* movie = v->picker->movie;
  if (movie) {
    // The formatted text is in the texts' own form: its escapes (the quotation marks among
    // them) become the display's characters through the character map, as in the x-sheet
    // window's title.
    FormatItem item = format_text(movie->name && movie->name[0] ? movie->name : "?", true);
    char formatted[sizeof v->title];
    text_format(message_text_or_empty(saving(v) ? kTitleSave : kTitleLoad), &item, formatted,
                sizeof formatted, 0);
    text_display_encode(formatted, v->title, sizeof v->title);
  }
  v->window.title = v->title;
  if (v->window.flags & WINDOW_OPEN) x11_window_title_set(&v->window);
}

// Row 0 also stands for "not found", for a null entry and for a picker without a movie, so the
// result is a row to highlight and no proof that the entry is in the list.
uint32_t entry_row(MovieRecord* movie, const SceneEntry* wanted) {
  uint32_t row = 0;
  for (SceneEntry* e = movie ? movie->scenes : nullptr; e; e = e->next, ++row) {
    if (e == wanted) return row;
  }
  return 0;
}

// The entry whose name shares the longer beginning with the name, of the two around the place
// where the name would be sorted in (the one before on a tie).
SceneEntry* nearest_entry(MovieRecord* movie, const char* name) {
  SceneEntry* before = nullptr;
  SceneEntry* after = nullptr;
  for (SceneEntry* e = movie->scenes; e; e = e->next) {
    const char* text = e->catalogue ? e->catalogue : "";
    // Stopping at the first entry not sorted before the name relies on the movie keeping its
    // scenes in this same natural order. An entry that equals the name ends up in after.
    if (name_compare(text, name, kNameNatural) == kNameBefore) {
      before = e;
    } else {
      after = e;
      break;
    }
  }
  // Counts equal leading bytes. For "bea" between "alpha" and "beach" the counts are 0 and 3, so
  // "beach" is chosen; for "sc3" between "sc2" and "sc10" both are 2 and the tie goes to "sc2". An
  // entry without a name counts 0.
  auto common = [name](const SceneEntry* e) {
    if (!e || !e->catalogue) return size_t(0);
    size_t n = 0;
    while (name[n] && e->catalogue[n] == name[n]) ++n;
    return n;
  };
  if (!before) return after;
  if (!after) return before;
  return common(after) > common(before) ? after : before;
}

// The name field changed (save mode): the row highlighted is the scene the name names, which
// "Write over" writes over; a name of no scene highlights the nearest one and greys "Write over",
// as at the opening, so that the question about "the selected scene" always means the scene
// named (a new name is stored with "Create new").
void name_follow(ScenePickerWindow* v) {
  ScenePicker* p = v->picker;
  MovieRecord* movie = p->movie;
  if (!saving(v) || !movie || !movie->scenes) return;
  SceneEntry* named = p->name_buffer[0] ? scene_entry_find_by_name(movie, p->name_buffer) : nullptr;
  // An empty name leaves the highlight where it is, yet still greys "Write over" below, because
  // named is null.
  SceneEntry* shown = named ? named : p->name_buffer[0] ? nearest_entry(movie, p->name_buffer) : p->current_entry;
  // The entry, its key and id, and the list's choice change together, since the movie watcher
  // finds the scene again by key and id. The name buffer is left alone: scene_picker_current_row
  // would copy the scene's name over what is being typed.
  if (shown && shown != p->current_entry) {
    p->current_entry = shown;
    v->current_movie_key = shown->key;
    v->current_scene_id = shown->scene_id;
    v->scene_list_value.choice = entry_row(movie, shown);
    list_select_row(&v->scene_list, v->scene_list_value.choice);
  }
  if (v->write_over_greyed != (named == nullptr)) write_over_grey(v, named == nullptr);
}

// Has to run whenever current_entry changes or the movie's entries are replaced. The rows are
// built anew for that entry, so the count and the cached entry the list remembers from the old
// rows are dropped with them.
void xsheet_rows_refresh(ScenePickerWindow* v) {
  xsheet_rows_build(&v->xsheet_rows, v->picker->current_entry, &v->current_movie_key,
                    &v->current_scene_id, &v->xsheet_row_blocks);
  v->xsheet_list_value.source = v->xsheet_rows;
  v->xsheet_list.list_flags &= ~LIST_COUNT_KNOWN;
  v->xsheet_list.cached_entry = nullptr;
}

// Each block's successor is read before the block is freed. The row pointer is cleared as well,
// because key() takes a non-null one to mean that there are rows to step through.
void xsheet_blocks_free(ScenePickerWindow* v) {
  while (XsheetRowBlock* b = v->xsheet_row_blocks) {
    v->xsheet_row_blocks = b->next;
    std::free(b);
  }
  v->xsheet_rows = nullptr;
}

// Called at the opening and in the build pass of a rebuild, both times with the mode,
// current_entry, xsheet_index and write_over_greyed already settled, as the gadgets take their
// first state from them. It restarts the gadget chain and the button count, so earlier gadgets
// must have been released.
void gadgets_build(ScenePickerWindow* v) {
  ScenePicker* p = v->picker;
  MovieRecord* movie = p->movie;
  v->window.gadgets = nullptr;
  v->button_count = 0;
  v->scenes_label_value = GadgetValue{0, 0, dialog_text_kind(kTextScenesInMovie),
                                      message_text_or_empty(kTextScenesInMovie)};
  label_init(&v->scenes_label, &v->scenes_label_value, &v->window);
  attach(v, &v->scenes_label.gadget);
  v->scene_list_value = GadgetValue{kPickerScenes, entry_row(movie, p->current_entry), VALUE_ENTRIES,
                                    movie ? movie->scenes : nullptr};
  list_objects_init(&v->scene_list, &v->scene_list_value, &v->window);
  // The rows highlighted are the chosen ones: the window's own scene and x-sheet at the opening.
  v->scene_list.current_row = v->scene_list_value.choice;
  dialog_list_attach(&v->window, &v->scene_list);
  if (!saving(v)) {
    // The source stays null here; xsheet_rows_refresh fills it in once the list has been
    // initialised.
    v->xsheet_list_value = GadgetValue{kPickerXsheets, p->xsheet_index, VALUE_ENTRIES, nullptr};
    list_objects_init(&v->xsheet_list, &v->xsheet_list_value, &v->window);
    v->xsheet_list.current_row = v->xsheet_list_value.choice;
    dialog_list_attach(&v->window, &v->xsheet_list);
    xsheet_rows_refresh(v);
    button_make(v, button_exit_init, kPickerLoadButton, kTextLoad);
    button_make(v, button_file_init, kPickerFileButton, kTextFromFile);
  } else {
    v->name_label_value = GadgetValue{0, 0, dialog_text_kind(kTextName), message_text_or_empty(kTextName)};
    label_init(&v->name_label, &v->name_label_value, &v->window);
    attach(v, &v->name_label.gadget);
    // The field edits the picker's name_buffer in place, so name_follow and the save operations
    // read the typed text from there. The last argument is one less than the buffer's size, which
    // leaves a byte for the terminator.
    v->name_value = TextValue{kPickerName, 0, p->name_buffer, sizeof p->name_buffer,
                              sizeof p->name_buffer - 1};
    input_init(&v->name_field, &v->name_value, &v->window);
    attach(v, &v->name_field.gadget);
    button_make(v, button_exit_init, kPickerWriteOverButton, kTextWriteOver);
    button_make(v, button_exit_init, kPickerCreateNewButton, kTextCreateNew);
    button_make(v, button_file_init, kPickerFileButton, kTextToFile);
  }
  button_make(v, button_cancel_init, kPickerCancelButton, kTextCancel);
  // All buttons get the width of the widest plus 4: minimum widths of 60, 84 and 72 become 88
  // each. The layout then only has to read min_width.
  int32_t widest = 0;
  for (int32_t i = 0; i < v->button_count; ++i) widest = std::max(widest, v->buttons[i].gadget.box.min_width);
  for (int32_t i = 0; i < v->button_count; ++i) v->buttons[i].gadget.box.min_width = widest + 4;
  // The buttons have just been made again without the greyed look, so the kept state is applied to
  // them.
  write_over_grey(v, v->write_over_greyed);
}

// The branch must mirror the one in gadgets_build, because only the gadgets of the current mode
// were initialised. The mode may therefore not change between building and releasing.
void gadgets_release(ScenePickerWindow* v) {
  for (int32_t i = 0; i < v->button_count; ++i) button_release(&v->buttons[i]);
  v->button_count = 0;
  if (saving(v)) {
    input_release(&v->name_field);
    label_release(&v->name_label);
  } else {
    list_release(&v->xsheet_list);
  }
  list_release(&v->scene_list);
  label_release(&v->scenes_label);
  v->window.gadgets = nullptr;
}

void picker_window_close(ScenePicker* p) { scene_picker_close_if_open(p, 0); }

// A GUI rebuild (language change): the release pass lets the gadgets go and keeps the lists'
// scroll words; the build pass makes the title and the gadgets again from the kept state (mode,
// chosen scene and x-sheet, the greyed "Write over").
void rebuild_pass(ScenePickerWindow* v, bool release) {
  if (!(v->window.flags & WINDOW_OPEN)) return;
  if (release) {
    // Read before the release, because the build pass initialises the lists afresh. In save mode
    // the x-sheet words are copied too, but the build pass does not use them.
    v->scene_top_row = v->scene_list.top_row;
    v->scene_top_offset = v->scene_list.top_offset;
    v->xsheet_top_row = v->xsheet_list.top_row;
    v->xsheet_top_offset = v->xsheet_list.top_offset;
    gadgets_release(v);
    return;
  }
  title_make(v);
  gadgets_build(v);
  // Put back after gadgets_build has initialised the lists and before the layout updates them, so
  // that they are shown at the old scroll place.
  v->scene_list.top_row = v->scene_top_row;
  v->scene_list.top_offset = v->scene_top_offset;
  if (!saving(v)) {
    v->xsheet_list.top_row = v->xsheet_top_row;
    v->xsheet_list.top_offset = v->xsheet_top_offset;
  }
  scene_picker_layout(v);
}

// "Create new", kept to be run again after a wait for the database lock, with the name the
// field held when it was clicked.
struct CreateChange {
  LockedChange change;
  ScenePickerWindow* view;
  // As large as the picker's own buffer, so the copy holds any name the field can.
  char name[sizeof(ScenePicker::name_buffer)];
};

// One record serves all pickers, so one "Create new" can be pending at a time; create_new refuses
// a second while a change is waiting.
CreateChange g_create_change;

// May run long after the click, so it does nothing when the picker's window has closed in the
// meantime. If the name was edited during the wait, the name from the click is put back in the
// buffer and shown in the field before the scene is stored.
void create_change_run(LockedChange* change) {
  const auto* c = static_cast<const CreateChange*>(change->data);
  ScenePicker* p = c->view->picker;
  if (!is_open(p) || view_of(p) != c->view) return;
  if (std::strcmp(p->name_buffer, c->name) != 0) {
    text_copy_chars(c->name, p->name_buffer, sizeof p->name_buffer);
    input_update(&c->view->name_field);
  }
  scene_picker_action(p, kPickerCreateNew, p->xsheet_window);
}

void create_new(ScenePickerWindow* v) {
  // Starting again now would overwrite the shared record that the waiting change still has to
  // read, so the click is dropped.
  if (locked_change_waiting()) return;
  CreateChange* c = &g_create_change;
  c->change = {create_change_run, nullptr, c, &v->window};
  c->view = v;
  text_copy_chars(v->picker->name_buffer, c->name, sizeof c->name);
  locked_change_start(&c->change);
}

// The operation carried out; 1, 2 and 4 close the picker unless they left a question open.
void operation(ScenePickerWindow* v, int32_t op) {
  ScenePicker* p = v->picker;
  XsheetWindow* target = p->xsheet_window;
  if (op != kPickerCancel) scene_picker_action(p, op, target);
  if (!is_open(p)) return;  // the operation closed the picker
  // An open question still needs the picker, so the window stays until the question is answered.
  // "Create new" and the file operations are not closed from here at all.
  if ((op == kPickerCancel || op == kPickerWriteOver || op == kPickerLoad) && !p->message_windows) {
    // The opening sets result to 1, so an operation that leaves it at 1 keeps the window open for
    // another try. Cancel closes whatever the result is.
    if (op != kPickerCancel && p->result == 1) return;
    scene_picker_close_if_open(p, 0);
  }
}

// Handles a gadget's change message: the first payload word is the gadget's value word, the second
// the chosen row for the two lists. key() also calls it, with a message it has given the scene
// list's word.
int command(ScenePickerWindow* v, MessageRecord* m) {
  ScenePicker* p = v->picker;
  const uint32_t id = payload_u32(m, 0);
  const bool opened = (m->flags & kDoubleActivation) != 0;
  switch (id) {
    case kPickerScenes: {
      MovieRecord* movie = p->movie;
      if (!movie || !movie->scenes) return 0;
      // The choice must be stored first, since scene_picker_current_row takes the row from it and
      // sets the current entry, the name and the x-sheet rows.
      v->scene_list_value.choice = payload_u32(m, 4);
      scene_picker_current_row(v);
      if (saving(v)) {
        // Choosing a row has just put that scene's name in the field, so the name again names a
        // scene and "Write over" is allowed. This comes before the double activation below, which
        // writes over the same scene.
        if (v->write_over_greyed) write_over_grey(v, false);
        if (opened) operation(v, kPickerWriteOver);
      } else {
        while (MessageRequest* q = p->message_windows) message_window_close(q, 0);
        if (opened) operation(v, kPickerLoad);
      }
      return 0;
    }
    case kPickerName:
      name_follow(v);
      return 0;
    case kPickerXsheets:
      p->xsheet_index = payload_u32(m, 4);
      if (opened) operation(v, saving(v) ? kPickerWriteOver : kPickerLoad);
      return 0;
    case kPickerWriteOverButton:
      // A greyed button can still send its command, as only its look has changed, so the state is
      // tested here.
      if (saving(v) && !v->write_over_greyed) operation(v, kPickerWriteOver);
      return 0;
    case kPickerCreateNewButton:
      // Trailing blanks are trimmed before create_new copies the name, so that the waiting change
      // holds the trimmed text; the field is redrawn when the trim answers anything but STATUS_OK.
      if (text_trim_trailing_blanks(p->name_buffer) != STATUS_OK) input_update(&v->name_field);
      create_new(v);
      return 0;
    case kPickerLoadButton:
      operation(v, kPickerLoad);
      return 0;
    case kPickerFileButton:
      // The button that clicked decides the operation: one mapped to "alt_menu1" asks for the
      // unremembered form of the file operation, any other for the plain one.
      operation(v, keymap_lookup_buttons(m->flags, 0) == action_by_name("alt_menu1") ? kPickerFileUnremembered
                                                                                   : kPickerFile);
      return 0;
    case kPickerCancelButton:
      operation(v, kPickerCancel);
      return 0;
    default:
      return 0;
  }
}

// Keys are tried in three steps: stepping through the x-sheet rows, then the open, save and cancel
// keys, and last the scene list, which gets whatever is left.
int key(ScenePickerWindow* v, MessageRecord* m) {
  KeyPayload* k = key_payload(m);
  const KeyInput input{k->key_code, k->ascii, int16_t(k->count), m->flags};
  const uint32_t action = keymap_lookup(input, 0x100);
  const bool release = (m->flags & MESSAGE_RELEASE) != 0;
  // Steps on the press, in load mode only, and stops at both ends: with 3 rows and row 2 current,
  // "skip_down" finds 2 + 1 not below 3 and stays. The key is used up even then.
  if (!release && !saving(v) && v->xsheet_rows &&
      (action == action_by_name("skip_down") || action == action_by_name("skip_up"))) {
    const uint32_t n = xsheet_row_count_of(v->xsheet_rows);
    uint32_t row = v->xsheet_list.current_row;
    if (action == action_by_name("skip_down") && row + 1 < n) ++row;
    else if (action == action_by_name("skip_up") && row > 0) --row;
    list_select_row(&v->xsheet_list, row);
    // The list's choice and the picker's xsheet_index follow the highlight at once, so a load
    // started next takes the x-sheet shown.
    v->xsheet_list_value.choice = row;
    v->picker->xsheet_index = row;
    return 0;
  }
  // "cancel" is looked up among the context-free actions: in the editing context the Escape key
  // gives "undo" first, which the picker has not, and Escape would never cancel it.
  const bool cancel = keymap_lookup(input, 0) == action_by_name("cancel");
  const bool marked_keys = action == action_by_name("open") || action == action_by_name("save") ||
                           action == action_by_name("save_as") || cancel;
  // These keys act on their release, and only if the press came to this window too. Without the
  // mark, letting go of a key pressed in another window, such as the one that opened the picker,
  // would act here at once.
  if (marked_keys) {
    if (!release) {
      v->window.flags |= kPressMark;
      return 0;
    }
    if (!(v->window.flags & kPressMark)) return 0;
    // Cleared before the operation, which may close the window. A key that does not fit the mode,
    // such as "open" while saving, is used up without effect.
    v->window.flags &= ~kPressMark;
    const bool shifted = (m->flags & MESSAGE_SHIFT) != 0;
    if (action == action_by_name("open") && !saving(v)) operation(v, shifted ? kPickerFile : kPickerLoad);
    else if (action == action_by_name("save") && saving(v)) operation(v, shifted ? kPickerFile : kPickerCreateNew);
    else if (action == action_by_name("save_as") && saving(v)) operation(v, kPickerFile);
    else if (cancel) operation(v, kPickerCancel);
    return 0;
  }
  ListGadget* list = &v->scene_list;
  if (!v->picker->movie || !v->picker->movie->scenes) return 0;
  // The list gets the key only once the layout has made it active and only if the filter accepts
  // it.
  if (!(list->gadget.flags & GADGET_ACTIVE) || list_key_filter(list, m) != STATUS_OK) return 0;
  const int answer = list->gadget.handler(m, &list->gadget);
  // The list's handler reports a new row by turning this same message into a change message.
  // Giving it the scene list's word lets command() treat the key like a click on that row.
  if (m->code == MSG_CHANGED) {
    payload_put_u32(m, kPickerScenes, 0);
    return command(v, m);
  }
  return answer;
}

}  // namespace

uint32_t xsheet_row_count_of(const XsheetRow* rows) {
  uint32_t n = 0;
  for (; rows; rows = rows->next) ++n;
  return n;
}

// Puts the functions in the picker's open and close pointers, through which the window can be
// reached without naming this code.
void scene_picker_window_install(ScenePicker* picker) {
  picker->open = scene_picker_open;
  picker->close = picker_window_close;
}

Status scene_picker_open(ScenePicker* p, WindowRecord* parent, int32_t mode) {
  // An open window has to be taken down first: the same record is used again and zeroed below,
  // which would lose its gadgets, its row blocks and its place in the watcher list.
  scene_picker_close_if_open(p, 0);
  auto* v = p->view ? view_of(p) : static_cast<ScenePickerWindow*>(std::malloc(sizeof(ScenePickerWindow)));
  if (!v) return STATUS_DENIED;
  std::memset(static_cast<void*>(v), 0, sizeof *v);
  v->picker = p;
  p->view = v;
  // Set before title_make and gadgets_build, which both choose by mode.
  p->mode = mode == 0 ? 0 : kModeSave;
  window_init(&v->window);
  MovieRecord* movie = p->movie;
  if (movie) movie_load(movie, 1);
  v->window.style = THEME_LOOK_DIALOG;
  v->window.flags |= WINDOW_SIZE_MESSAGES;
  v->window.handler = scene_picker_handler;
  v->window.owner = parent;
  if (parent) x11_window_position_get(parent);
  // The slot is kept for the closing, which passes it back plus 1, as 0 is what an opening passes.
  v->placement_slot = dialog_place(&v->window, 0);
  if (v->window.width <= 0 || v->window.height <= 0) {
    v->window.width = 420;
    v->window.height = mode == 0 ? 460 : 380;
  }
  p->result = 1;
  p->window = &v->window;
  title_make(v);
  movie_watcher_init(&v->movie_watcher);
  v->movie_watcher.callback = scene_picker_movie_changed;
  v->movie_watcher.word = reinterpret_cast<uintptr_t>(v);
  v->movie_id = movie ? movie->id : 0;
  window_add(&v->window);
  // On failure there are no gadgets and no active watcher yet, so the placement and the window's
  // registration are all there is to undo. The record stays in p->view for the next opening.
  if (window_open(&v->window) != STATUS_OK) {
    dialog_place(&v->window, v->placement_slot + 1);
    window_remove(&v->window);
    p->window = nullptr;
    return STATUS_DENIED;
  }
  movie_watcher_add(&v->movie_watcher);
  const int32_t frame = theme_frame(v->window.style);
  v->gap = frame + 2;
  v->margin = frame + 4;
  // The scene to start from: the window's own entry of this movie, else the entry of its name
  // (both enable "Write over"), else the nearest name.
  v->write_over_greyed = true;
  // The scene comes from the picker's x-sheet, so without one nothing is preselected here and
  // "Write over" starts greyed unless current_entry was set beforehand with a scene to go with it.
  SceneRecord* scene = p->xsheet ? p->xsheet->scene : nullptr;
  if (movie && movie->scenes && scene) {
    if (p->current_entry) {
      v->write_over_greyed = false;
    } else if (scene->name && scene->name[0]) {
      p->current_entry = nearest_entry(movie, scene->name);
    }
  }
  // The key and id outlive the entry's address: the movie watcher uses them to find the scene
  // again when the entries have been replaced.
  if (p->current_entry) {
    v->current_movie_key = p->current_entry->key;
    v->current_scene_id = p->current_entry->scene_id;
  }
  if (!saving(v)) {
    // Loading starts with an empty name, while save mode keeps the text already in the buffer. The
    // index counts the x-sheets before the picker's own, so the third one gives 2.
    p->name_buffer[0] = 0;
    uint32_t index = 0;
    for (XsheetRecord* x = scene ? scene->xsheets : nullptr; x && x != p->xsheet; x = x->next) ++index;
    p->xsheet_index = index;
  }
  gadgets_build(v);
  scene_picker_layout(v);
  return STATUS_OK;
}

// Works upwards from the bottom edge and gives the scene list what remains. With a height of 460,
// gap 4 and rows of 20, in load mode, the buttons start at 436 and bottom is 432; the lists begin
// at 28, leaving 404. The x-sheet list takes a third, 134, from 298 to 432, and the scene list
// runs from 28 to 294.
void scene_picker_layout(ScenePickerWindow* v) {
  const int32_t W = v->window.width, H = v->window.height;
  const int32_t m = v->margin, g = v->gap;
  auto height_of = [](const GadgetRecord& gadget) { return std::max(gadget.box.min_height, 12); };
  // The first button's height, at least 12, is the height of every text row, so the buttons must
  // exist before the layout runs.
  const int32_t rh = height_of(v->buttons[0].gadget);
  // The buttons in one row at the bottom, right-aligned.
  int32_t x = W - m;
  const int32_t by = H - g - rh;
  // Placed from the last button back, which puts "Cancel" at the right edge. With width 420,
  // margin 6, gap 4 and buttons of 88 it spans 326 to 414 and the one before it 234 to 322.
  for (int32_t i = v->button_count - 1; i >= 0; --i) {
    const int32_t bw = v->buttons[i].gadget.box.min_width;
    v->buttons[i].gadget.box.rect = {std::max(m, x - bw), by, x, by + rh};
    x -= bw + g;
  }
  int32_t bottom = by - g;
  // The name row is placed only if more than three row heights remain above it; with rows of 20,
  // bottom must exceed 80.
  if (saving(v) && bottom - rh > 3 * rh) {
    const int32_t lw = v->name_label.gadget.box.min_width;
    v->name_label.gadget.box.rect = {m, bottom - rh, m + lw, bottom};
    v->name_field.gadget.box.rect = {2 * m + lw, bottom - rh, W - m, bottom};
    bottom -= rh + g;
  }
  v->scenes_label.gadget.box.rect = {m, g, W - m, g + rh};
  const int32_t top = g + rh + g;
  int32_t list_bottom = bottom;
  if (!saving(v)) {
    const int32_t space = bottom - top;
    const int32_t min_h = 2 * rh;
    if (space > 2 * min_h) {
      const int32_t xh = std::max(min_h, space / 3);
      v->xsheet_list.gadget.box.rect = {m, bottom - xh, W - m, bottom};
      list_bottom = bottom - xh - g;
    } else {
      // With four row heights or less to share, the x-sheet list shrinks to no height and the
      // scene list gets all the space.
      v->xsheet_list.gadget.box.rect = {m, bottom, W - m, bottom};
    }
  }
  // The scene list keeps at least one row's height, however small the window is.
  v->scene_list.gadget.box.rect = {m, top, W - m, std::max(top + rh, list_bottom)};
  for (GadgetRecord* gadget = v->window.gadgets; gadget; gadget = gadget->next) gadget->flags |= GADGET_ACTIVE;
  label_update(&v->scenes_label);
  list_update(&v->scene_list);
  if (saving(v)) {
    label_update(&v->name_label);
    input_update(&v->name_field);
  } else {
    list_update(&v->xsheet_list);
  }
  for (int32_t i = 0; i < v->button_count; ++i) button_update(&v->buttons[i]);
  write_over_grey(v, v->write_over_greyed);
  dialog_redraw(&v->window);
}

// Makes the row in scene_list_value.choice the current scene and carries it into everything that
// depends on it. A row past the end, or no movie, gives no entry: the key and id become 0 and the
// name empty.
void scene_picker_current_row(ScenePickerWindow* v) {
  ScenePicker* p = v->picker;
  uint32_t row = v->scene_list_value.choice;
  SceneEntry* e = p->movie ? p->movie->scenes : nullptr;
  while (e && row--) e = e->next;
  p->current_entry = e;
  v->current_movie_key = e ? e->key : 0;
  v->current_scene_id = e ? e->scene_id : 0;
  text_copy_chars(e && e->catalogue ? e->catalogue : "", p->name_buffer, sizeof p->name_buffer);
  if (saving(v)) {
    input_update(&v->name_field);
  } else {
    xsheet_rows_refresh(v);
    list_update(&v->xsheet_list);
  }
}

int scene_picker_handler(MessageRecord* m) {
  // The message's target is the window record, and the cast takes its address for that of the
  // whole view, so window has to stay the first member of ScenePickerWindow.
  auto* v = reinterpret_cast<ScenePickerWindow*>(m->target);
  switch (m->code) {
    case MSG_KEY:
      return key(v, m);
    case MSG_CHANGED:
      return command(v, m);
    case MESSAGE_RESIZED:
      scene_picker_layout(v);
      return 0;
    case MSG_CLOSE_REQUEST:
    case MSG_CLOSE:
      scene_picker_close_if_open(v->picker, 0);
      return 0;
    case MSG_REBUILD:
      // The same message code comes for both passes; MF_OFF marks the release pass, which has to
      // come before the build pass.
      rebuild_pass(v, (m->flags & MF_OFF) != 0);
      return 0;
    default:
      return window_default_handler(m);
  }
}

void scene_picker_teardown(ScenePicker* p, int32_t) {
  ScenePickerWindow* v = view_of(p);
  if (!v) return;
  while (MessageRequest* q = p->message_windows) message_window_close(q, 0);
  // The watcher goes before the gadgets, so that no movie change can reach released lists, and the
  // row blocks go after the list that shows them.
  movie_watcher_remove(&v->movie_watcher);
  gadgets_release(v);
  xsheet_blocks_free(v);
  // Done while the window is still open, before its record is closed and taken off the window
  // list.
  dialog_place(&v->window, v->placement_slot + 1);
  window_close_if_open(&v->window);
  window_remove(&v->window);
  p->window = nullptr;
}

// Does nothing for a null picker or one whose window is closed, so closing twice is harmless;
// scene_picker_teardown itself tests only for a view.
void scene_picker_close_if_open(ScenePicker* p, int32_t flag) {
  if (p && is_open(p)) scene_picker_teardown(p, flag);
}

// The one place where the view's memory is released; an ordinary close keeps it for reuse. It must
// therefore not run from inside the window's own handler. The cleared pointer makes a later
// opening allocate again.
void scene_picker_window_free(ScenePicker* p) {
  scene_picker_close_if_open(p, 0);
  list_unlink(&p->xsheet_watcher);
  std::free(p->view);
  p->view = nullptr;
}

void scene_picker_movie_changed(MovieWatcher* watcher, MovieRecord* movie, int32_t code) {
  auto* v = reinterpret_cast<ScenePickerWindow*>(watcher->word);
  ScenePicker* p = v->picker;
  // Once the movie is gone, p->movie is null and every later notice ends here until the picker is
  // opened again.
  if ((code >= 5 && code <= 7) || !p->movie) return;
  if (code == 1 && movie != p->movie) return;
  if (code != 1) {
    // The record is looked up by its id, because the old pointer may no longer be valid after such
    // a change. If the movie is not found, the title and the lists become empty.
    p->movie = movie_find(v->movie_id);
    if (p->movie) movie_load(p->movie, 1);
    else v->movie_id = 0;
    title_make(v);
  }
  v->scene_list_value.source = p->movie ? p->movie->scenes : nullptr;
  v->scene_list.list_flags &= ~LIST_COUNT_KNOWN;
  v->scene_list.cached_entry = nullptr;
  uint32_t row = 0;
  bool found = false;
  for (SceneEntry* e = p->movie ? p->movie->scenes : nullptr; e; e = e->next, ++row) {
    // Entries are matched by key and scene id, not by address, since the movie may have replaced
    // them.
    if (e->key == v->current_movie_key && e->scene_id == v->current_scene_id) {
      found = true;
      break;
    }
  }
  // A scene that is still there keeps its highlight even on another row, and the name being typed
  // is not touched. If it is gone, the row number is kept and its new scene becomes current: with
  // C removed from A, B, C, D while row 2 was chosen, D takes its place and its name goes into the
  // buffer.
  if (found) {
    v->scene_list_value.choice = row;
    p->current_entry = nullptr;
    SceneEntry* e = p->movie->scenes;
    for (uint32_t i = 0; e && i < row; ++i) e = e->next;
    p->current_entry = e;
  } else {
    scene_picker_current_row(v);
  }
  list_update(&v->scene_list);
  if (!saving(v)) {
    xsheet_rows_refresh(v);
    list_update(&v->xsheet_list);
  }
}
