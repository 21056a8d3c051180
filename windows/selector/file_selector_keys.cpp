// The file selector's keys (see file_selector_keys.h).
#include "windows/selector/file_selector_keys.h"

#include "files/file_requests.h"
#include "files/file_selector_selection.h"
#include "foundation/key_map.h"
#include "gui/input_task.h"
#include "gui/message_codes.h"
#include "gui/window_list.h"
#include "windows/selector/file_selector_commands.h"
#include "windows/selector/file_selector_window.h"

namespace {

// Turns key and wheel messages for the selector window into list selection, confirmation, closing
// or typing. selector_key() translates a message into an action, then tries the cases from the
// most specific to the most general, so a case placed earlier hides the later ones. The small
// helpers work on whichever of the two lists has the focus or lies under the pointer, and report
// each change through selector_selection_changed(). The window's key_pending flag links the press
// of a confirming, help or closing key to its release.
struct Actions {
  uint32_t ok, cancel, help, close, clear, invert, deselect_copy, deselect_unmarked, parent,
      scroll_up, scroll_down, scroll_left, skip_up, skip_down, open, save, select_all;
};

const Actions& actions() {
  // The names are looked up once, on the first call, and the ids are kept for every later key.
  static const Actions a{action_by_name("ok"),           action_by_name("cancel"),
                         action_by_name("help"),         action_by_name("close"),
                         action_by_name("clear"),        action_by_name("invert"),
                         action_by_name("f_deselect_copy"), action_by_name("f_deselect_unmarked"),
                         action_by_name("f_parent"),     action_by_name("scroll_up"),
                         action_by_name("scroll_down"),  action_by_name("scroll_left"),
                         action_by_name("skip_up"),      action_by_name("skip_down"),
                         action_by_name("open"),         action_by_name("save"),
                         action_by_name("select_all")};
  return a;
}

bool folders_focused(const SelectorWindowRecord* w) {
  return w->window.focus_gadget == &w->folder_list.gadget;
}

// Deselects the files whose flags hold both bits; the rest are renumbered.
void deselect_marked(SelectorWindowRecord* w, uint32_t bits) {
  bool changed = false;
  for (SelectorEntry* e = w->lists.files.head; e; e = e->next) {
    // All the given bits must be set: with 0x20 | 0x40, a selected file holding only 0x20 stays
    // selected.
    if ((e->flags & kEntryFileSelected) && (e->flags & bits) == bits) {
      e->flags &= ~kEntryFileSelected;
      changed = true;
    }
  }
  entry_list_renumber(&w->lists.files, false);
  if (changed) selector_selection_changed(w, false);
}

// Nothing is redrawn or reported when selection_extend() refuses the step. The file cursor is also
// kept in selector.cursor_row and has to be copied there; the folder cursor has no such copy here.
void extend(SelectorWindowRecord* w, bool folders, int32_t step) {
  SelectorEntryList* list = folders ? &w->lists.folders : &w->lists.files;
  if (!selection_extend(list, folders, step)) return;
  ListGadget* gadget = folders ? &w->folder_list : &w->file_list;
  list_select_row(gadget, uint32_t(list->cursor));
  if (!folders) w->selector.cursor_row = list->cursor;
  selector_selection_changed(w, folders);
}

void select_op(SelectorWindowRecord* w, int32_t op) {
  bool folders = folders_focused(w);
  // The selection call stands first so that it runs for both lists. A folder change is then
  // reported whatever the status, a file change only on STATUS_NONE.
  if (selector_select(&w->lists, op, folders) == STATUS_NONE || folders)
    selector_selection_changed(w, folders);
}

}  // namespace

// Answers 0 for a message dealt with here, otherwise the result of the handler that received it.
int selector_key(SelectorWindowRecord* w, MessageRecord* m) {
  FileRequest* r = w->selector.request;
  const Actions& a = actions();
  KeyPayload* k = key_payload(m);
  KeyInput input{k->key_code, k->character, k->count, m->flags};
  // The selector has no undo: a key that means "close" among the dialog actions closes it,
  // though in the editing context it would mean "undo" first (Escape).
  uint32_t action = keymap_lookup(input, 0x400) == a.close ? a.close : keymap_lookup(input, 0x9500);
  // The second context is asked only when the dialog one knows no action, so a dialog meaning
  // wins.
  if (!action) action = keymap_lookup(input, 256);
  bool release = m->flags & MF_OFF;
  bool multi = r->flags & kRequestMultiple;
  if (action && (action == a.ok || action == a.help || action == a.close)) {
    if (!release) {
      w->key_pending = true;
      return 0;
    }
    // A release whose press did not arrive here, such as a key already held when the window
    // opened, does nothing.
    if (!w->key_pending) return 0;
    w->key_pending = false;
    if (action == a.help) selector_help(w);
    else if (action == a.close) file_request_close(r, 0);
    else selector_open_cursor(w);
    return 0;
  }
  // Everything below acts on the press, so the other releases end here.
  if (release) return 0;
  if (m->flags & MESSAGE_WHEEL) {
    // Shift with the wheel extends the selection in the list under the pointer, not in the focused
    // one.
    if ((m->flags & MESSAGE_SHIFT) && !(m->flags & MESSAGE_CONTROL) && multi) {
      bool over_folders = m->x >= w->folder_list.view.x1 && m->x < w->folder_list.view.x2 &&
                          m->y >= w->folder_list.view.y1 && m->y < w->folder_list.view.y2;
      bool over_files = m->x >= w->file_list.view.x1 && m->x < w->file_list.view.x2 &&
                        m->y >= w->file_list.view.y1 && m->y < w->file_list.view.y2;
      if (over_folders || over_files) {
        extend(w, over_folders, (action == a.scroll_left || action == a.scroll_up) ? -1 : 1);
        return 0;
      }
    }
    // A wheel message must not reach the cursor actions below, which would extend the selection
    // instead of scrolling.
    return window_default_handler(m);
  }
  if (multi && action == a.clear) {
    // Clearing empties both lists whatever the focus, while inverting and selecting all work on
    // the focused list.
    selector_select(&w->lists, kSelectNone, false);
    selector_select(&w->lists, kSelectNone, true);
    selector_selection_changed(w, false);
    return 0;
  }
  if (multi && action == a.invert) {
    select_op(w, kScanSelectInvert);
    return 0;
  }
  if (multi && action == a.select_all) {
    select_op(w, kSelectAll);
    return 0;
  }
  if (multi && action == a.deselect_copy) {
    deselect_marked(w, 0x20 | 0x40);
    return 0;
  }
  if (multi && action == a.deselect_unmarked) {
    deselect_marked(w, 0x20 | 0x08);
    return 0;
  }
  if (action == a.parent) {
    selector_parent(w);
    return 0;
  }
  // With Control held, the scroll actions are left to the list; the skip actions count either way.
  bool up = (action == a.scroll_up && !(m->flags & MESSAGE_CONTROL)) || action == a.skip_up;
  bool down = (action == a.scroll_down && !(m->flags & MESSAGE_CONTROL)) || action == a.skip_down;
  if (multi && (up || down)) {
    extend(w, folders_focused(w), up ? -1 : 1);
    return 0;
  }
  bool saving = r->flags & kRequestSave;
  // "open" confirms only when loading and "save" only when saving; the other one falls through as
  // an ordinary key.
  if ((action == a.open && !saving) || (action == a.save && saving)) {
    selector_open_cursor(w);
    return 0;
  }
  // Any other key: typing goes to the name field, navigation to a list.
  if (w->window.focus_gadget == &w->name_input.gadget) return window_default_handler(m);
  bool typing = k->character || k->code_point || k->key_code == kKeyBackspace;
  if (typing) {
    // The name field takes the keys as a click into it would: it edits from the end of its name
    // and the key is its first character.
    focus_take(&w->name_input.gadget);
    return input_handler(m, &w->name_input.gadget);
  }
  ListGadget* list = folders_focused(w) ? &w->folder_list : &w->file_list;
  if (list_key_filter(list, m) == STATUS_OK) {
    // Cancel goes to the window even when the list would accept the key.
    if (action == a.cancel) return window_default_handler(m);
    w->window.focus_gadget = &list->gadget;
    return list_handler(m, &list->gadget);
  }
  return window_default_handler(m);
}
