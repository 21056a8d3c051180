// The file selector's commands (see file_selector_commands.h).
#include "windows/selector/file_selector_commands.h"

#include <sys/stat.h>

#include <cstdlib>
#include <cstddef>
#include <cstring>

#include "files/extension_list.h"
#include "files/file_module.h"
#include "files/file_requests.h"
#include "files/file_selector_selection.h"
#include "files/message_texts.h"
#include "foundation/key_map.h"
#include "foundation/platform_name.h"
#include "foundation/service_hooks.h"
#include "foundation/text_string.h"
#include "gui/gadget_services.h"
#include "gui/input_task.h"
#include "gui/message_codes.h"
#include "windows/display_settings_window.h"
#include "windows/selector/file_selector_window.h"
#include "windows/selector/selector_scan.h"

namespace {

// Carries out the file selector's gadget messages. selector_command sorts them: first the context
// menu's choice, then the option gadgets, then the lists, fields and buttons. The handlers change
// the shared FileRequest (folder, name, chosen format) and then bring the window into step through
// path_show, selector_rescan, selector_name_refresh and format_chosen. Row cursors belong to one
// listing, so they are reset before a new folder is read. Confirming first tries to enter a named
// folder and then checks the name against the formats, and either step may hold the answer back.
constexpr uint32_t kOpenFlag = 0x40000;
constexpr int32_t kNameEmptyForFolder = 1, kFolderNotMade = 2;

bool has_formats(const FileRequest* r) {
  return !(r->flags & kRequestNoExtensions) && r->format_names && r->extension_lists;
}

// A negative format gives null, which callers treat as no list; the upper end is not tested, so
// format must lie within the table.
const char* list_of(const FileRequest* r, int32_t format) {
  return r->extension_lists && format >= 0 ? r->extension_lists[format] : nullptr;
}

bool name_in_format(FileRequest* r, int32_t format) {
  const char* list = list_of(r, format);
  // Without a replacement list the call serves as a test: 0 means that no extension of the list
  // fits the name.
  return list && extension_match_replace(r->name, kPathSize, list, nullptr, 0) != 0;
}

uint32_t payload_u32(const MessageRecord* m, int at) {
  uint32_t v;
  // Copied bytewise, as the payload need not be aligned for the type read.
  std::memcpy(&v, m->payload + at, sizeof v);
  return v;
}

const void* payload_pointer(const MessageRecord* m) {
  const void* p;
  std::memcpy(&p, m->payload + 8, sizeof p);
  return p;
}

bool multiple(const SelectorWindowRecord* w) { return w->selector.request->flags & kRequestMultiple; }
bool folder_request(const SelectorWindowRecord* w) { return w->selector.request->flags & kRequestFolder; }

void cursors_reset(SelectorWindowRecord* w) {
  // -1 stands for no row. The anchors go too, as a range click must not start from a row of the
  // earlier listing.
  w->lists.folders.cursor = -1;
  w->lists.files.cursor = -1;
  w->lists.files.anchor = w->lists.folders.anchor = -1;
}

void path_show(SelectorWindowRecord* w) {
  text_unescape(w->selector.request->folder, w->lists.path_field, kPathSize, nullptr);
}

// Whether the name in the request's folder names an entry on disk (a folder, with folder set).
bool names_existing(const FileRequest* r, bool folder) {
  // Room for folder and name joined, each up to kPathSize.
  char path[kPathSize * 2];
  struct stat st{};
  // A path that cannot be built counts as not existing, just like a failed stat.
  if (request_full_path(r, r->name, path, sizeof path) != STATUS_OK || stat(path, &st) != 0) return false;
  return !folder || S_ISDIR(st.st_mode);
}

// The folder shown changed: a name that named an entry of the folder left, and names none in
// this one, goes, so that the name field never answers with a file that is not shown. A save
// keeps its name: it is the file to be written, wherever the user goes.
void name_follow_folder(SelectorWindowRecord* w) {
  FileRequest* r = w->selector.request;
  if ((r->flags & kRequestSave) || !r->name[0]) return;
  // For a folder request the entry must itself be a folder; a file of the same name does not keep
  // the name.
  if (names_existing(r, (r->flags & kRequestFolder) != 0)) return;
  r->name[0] = 0;
  selector_name_refresh(w);
}

// The request's folder shown anew: the path field, the lists from their tops, the folder's
// entries read, and a name that names nothing in it gone (see name_follow_folder).
void folder_shown(SelectorWindowRecord* w) {
  path_show(w);
  cursors_reset(w);
  selector_rescan(w, 0);
  // Must follow the folder change: the name is looked up on disk in r->folder, not in the rows
  // being read.
  name_follow_folder(w);
}

// The chosen format changed: the file-type menu, the options and the suggested name follow.
void format_chosen(SelectorWindowRecord* w) {
  FileRequest* r = w->selector.request;
  // Before the window is built there is no menu gadget to update, but the suggestion below is
  // still stored.
  if (w->built && r->format_names) {
    w->type_value.choice = uint32_t(r->chosen_format);
    button_update(&w->type_menu);
  }
  file_selector_options_update(w, 1);
  const char* suggested = file_selector_match_extension(r);
  // Slot 5 must agree with the entry number that selector_command tests for kSelectorName; slot 6
  // closes the list.
  w->name_menu[5] = suggested;
  w->name_menu[6] = nullptr;
  if (w->built) w->name_input.menu_texts = suggested ? w->name_menu : nullptr;
}

int32_t click_kind(const MessageRecord* m) {
  // The left button is always put in and other flags are dropped, so the key map decides from
  // Shift, Control and Alt alone what the click does to the selection.
  uint32_t flags = (m->flags & (kInputShift | kInputControl | kInputAlt)) | kInputLeftButton;
  uint32_t action = keymap_lookup_buttons(flags, 0x4000);
  if (action == action_by_name("multiselect")) return kClickToggle;
  if (action == action_by_name("select_range")) return kClickRange;
  return kClickPlain;
}

void context_menu_open(SelectorWindowRecord* w, int32_t kind, int32_t x, int32_t y) {
  static const uint32_t file_texts[] = {4253, 4255, 4257, 6155};
  static const uint32_t folder_texts[] = {20615, 20617};
  const uint32_t* ids = kind == kPopupFiles ? file_texts : folder_texts;
  int n = kind == kPopupFiles ? 4 : 2;
  for (int i = 0; i < n; ++i) w->popup_texts[i] = message_text_or_empty(ids[i]);
  w->popup_texts[n] = nullptr;
  uint32_t disabled = 0;
  if (kind == kPopupFiles) {
    const SelectorEntryList& l = w->lists.files;
    // Bit n greys entry n, in the order of the ops table in popup_choice. With everything
    // selected, 4 | 8 greys entries 2 and 3; with nothing selected, 1 greys entry 0, and an empty
    // list gives 1 | 4 | 8 = 13.
    if (l.selected > 0 && l.selected == l.count) disabled = 4 | 8;
    else if (l.selected == 0) disabled = 1 | (l.count == 0 ? 4 | 8 : 0);
  } else if (SelectorEntry* e = entry_at(&w->lists.folders, w->lists.folders.cursor)) {
    // Greys the second entry for rows with kind bits; popup_choice tests the same bits before
    // acting on it.
    if ((e->flags & kEntryKindMask) != 0) disabled = 2;
  }
  w->popup_value.source_kind = VALUE_ARRAY_RAW;
  w->popup_value.source = w->popup_texts;
  // 99 lies beyond the four entries at most, so none of them shows as chosen.
  w->popup_value.choice = 99;
  w->popup.disabled_entries = disabled;
  w->popup_kind = kind;
  // The list the menu was asked for passes the rest of the click to the menu while it is open.
  ListGadget* list = kind == kPopupFiles ? &w->file_list : &w->folder_list;
  // If the menu does not open, the kind goes back to none, so popup_choice cannot act for a menu
  // that was never shown.
  if (choice_button_reinit(&w->popup, x, y) != STATUS_OK) w->popup_kind = kPopupNone;
  else list->list_flags |= LIST_MENU_SERVED;
}

void folder_enter_row(SelectorWindowRecord* w, SelectorEntry* e) {
  FileRequest* r = w->selector.request;
  // Taken while r->folder still holds the folder being left, and just for rows with kind or level
  // bits.
  if (e->flags & (kEntryKindMask | kEntryLevelMask)) std::strcpy(w->lists.previous_path, r->folder);
  char folder[kPathSize];
  text_copy_chars(entry_raw_name(e), folder, kPathSize);
  // The row's raw name is a whole path: it replaces the request's folder and is not joined to it.
  std::strcpy(r->folder, folder);
  path_show(w);
  cursors_reset(w);
  // In a folder request the name is a subfolder picked in the folder left, so it does not carry
  // over.
  if (folder_request(w)) r->name[0] = 0;
  selector_rescan(w, 0);
  selector_name_refresh(w);
  name_follow_folder(w);
}

// A name that names a folder, confirmed in a selector that loads files: the selector goes into
// that folder, as file dialogs do, instead of answering with a folder the caller cannot load
// (which closed the selector with nothing done). A folder selection takes the folder as its
// answer, and a save answers with it, so that the writer tells why the file cannot be written.
bool typed_folder_entered(SelectorWindowRecord* w) {
  FileRequest* r = w->selector.request;
  if ((r->flags & (kRequestSave | kRequestFolder)) || !r->name[0] || !names_existing(r, true)) return false;
  // Going up ("..") answers whether the folder changed rather than 0: the folder reached is
  // what counts.
  FileRequest entered = *r;
  // The step is tried on a copy: if the folder reached cannot be opened as one, the request still
  // has its old folder and name.
  file_request_path(&entered, kRequestEnter);
  struct stat st{};
  if (stat(entered.folder, &st) != 0 || !S_ISDIR(st.st_mode)) return false;
  std::strcpy(w->lists.previous_path, r->folder);
  std::strcpy(r->folder, entered.folder);
  r->name[0] = 0;
  selector_name_refresh(w);
  folder_shown(w);
  return true;
}

void popup_choice(SelectorWindowRecord* w, uint32_t choice) {
  int32_t kind = w->popup_kind;
  // Cleared before acting, so one opening of the menu leads to one action; the local copy tells
  // which menu it was.
  w->popup_kind = kPopupNone;
  if (kind == kPopupFiles) {
    static const int32_t ops[] = {kSelectNone, kScanSelectInvert, kSelectPrefix, kSelectAll};
    // The bound on choice protects the ops table, which has four entries.
    if (choice < 4 && selector_select(&w->lists, ops[choice], false) == STATUS_NONE)
      selector_selection_changed(w, false);
  } else if (kind == kPopupFolders) {
    // The menu acts on the cursor row, which folder_clicked sets before opening the menu.
    SelectorEntry* e = entry_at(&w->lists.folders, w->lists.folders.cursor);
    if (!e) return;
    if (choice == 0) folder_enter_row(w, e);
    if (choice == 1 && !(e->flags & kEntryKindMask)) {
      int32_t length = int32_t(std::strlen(e->display));
      selection_set(&w->folder_list.gadget, e->display, length, 0);
      selection_set(&w->folder_list.gadget, e->display, length, 1);
    }
  }
}

void file_clicked(SelectorWindowRecord* w, MessageRecord* m, int32_t row) {
  FileRequest* r = w->selector.request;
  if (folder_request(w)) return;
  if (w->file_list.list_flags & LIST_MENU_REQUESTED) {
    // The file menu deals with selecting several files, so without multiple selection the request
    // opens nothing, and the click still ends here.
    if (multiple(w)) context_menu_open(w, kPopupFiles, m->x, m->y);
    return;
  }
  SelectorEntry* e = entry_at(&w->lists.files, row);
  if (!e) return;
  if (multiple(w)) {
    selection_click(&w->lists.files, false, row, click_kind(m));
    selector_selection_changed(w, false);
  }
  w->lists.files.cursor = row;
  w->selector.cursor_row = row;
  // The name goes in first, since clicked_name_format judges r->name; the format is settled before
  // a click with kOpenFlag confirms.
  text_copy_chars(entry_raw_name(e), r->name, kPathSize);
  if (clicked_name_format(r)) format_chosen(w);
  selector_name_refresh(w);
  if (m->flags & kOpenFlag) file_selector_confirm(r, &w->selector);
}

void folder_clicked(SelectorWindowRecord* w, MessageRecord* m, int32_t row) {
  FileRequest* r = w->selector.request;
  SelectorEntry* e = entry_at(&w->lists.folders, row);
  if (!e) return;
  // Set before the menu branch, because both the menu's greyed entries and its action read the
  // cursor.
  w->lists.folders.cursor = row;
  if (w->folder_list.list_flags & LIST_MENU_REQUESTED) {
    context_menu_open(w, kPopupFolders, m->x, m->y);
    return;
  }
  if (m->flags & kOpenFlag) {
    folder_enter_row(w, e);
    return;
  }
  if (multiple(w)) {
    selection_click(&w->lists.folders, true, row, click_kind(m));
    selector_selection_changed(w, true);
  } else if (folder_request(w)) {
    // Rows without kind or level bits are subfolders of the folder shown. Their raw name is a
    // path, and the last part becomes the name: "/a/b/c" gives "c".
    bool sub = (e->flags & kEntryKindMask) == 0 && (e->flags & kEntryLevelMask) == 0;
    if (sub) {
      const char* slash = std::strrchr(entry_raw_name(e), '/');
      text_copy_chars(slash ? slash + 1 : entry_raw_name(e), r->name, kPathSize);
    } else {
      // Other rows are not subfolders of this folder, so no name within it can stand for them.
      r->name[0] = 0;
    }
    selector_name_refresh(w);
  }
}

// Return in the name field with a name: typed names.
void name_typed(SelectorWindowRecord* w) {
  FileRequest* r = w->selector.request;
  // Entering a folder uses up the Return; the format step below would otherwise treat the folder's
  // name as a file name.
  if (typed_folder_entered(w)) return;
  bool format_changed = false, name_changed = false;
  int32_t step = typed_name_step(r, &format_changed, &name_changed);
  if (format_changed) format_chosen(w);
  if (name_changed) selector_name_refresh(w);
  if (step == kTypedConfirm) {
    // Set before finishing, as the counterpart of the cancel command, which clears the flag before
    // it closes the request.
    w->selector.flags |= kSelectorConfirmed;
    file_request_finish(r);
  }
}

void suggested_take(SelectorWindowRecord* w) {
  FileRequest* r = w->selector.request;
  const char* s = r->suggested_name;
  // A suggestion longer than 245 bytes is ignored, and the present name stays.
  if (!s || !s[0] || std::strlen(s) > 245) return;
  text_copy_chars(s, r->name, kPathSize);
  // Format 0 gets no extension added; for the others one is added when the name has none from the
  // chosen list.
  if (has_formats(r) && r->chosen_format > 0) {
    const char* list = list_of(r, r->chosen_format);
    if (list && !name_in_format(r, r->chosen_format)) request_extension_add(r, list);
  }
  selector_name_refresh(w);
}

void new_folder(SelectorWindowRecord* w) {
  FileRequest* r = w->selector.request;
  // The field's text is taken as it stands, so a name still being typed counts too.
  text_copy_chars(w->name_text, r->name, kPathSize);
  int32_t error = new_folder_make(r);
  if (error) {
    // The error code goes to name_show in place of the 0 that selector_name_refresh passes; the
    // name and the lists stay as they are.
    w->selector.name_show(&w->selector, error);
    return;
  }
  // The name went into the folder made: the field starts empty for the next name.
  r->name[0] = 0;
  selector_name_refresh(w);
  path_show(w);
  cursors_reset(w);
  selector_rescan(w, 0);
}

}  // namespace

bool folder_name_acceptable(const char* name) {
  if (!name || !name[0] || name[0] == '~') return false;
  // ".." is refused anywhere in the name, so "a..b" fails as well as "..". Refusing "/" keeps the
  // name to a single path part.
  if (std::strchr(name, '/') || std::strstr(name, "..")) return false;
  // The cast keeps bytes above 0x7F acceptable: where char is signed they would be negative and
  // count as control characters.
  for (const char* p = name; *p; ++p)
    if (uint8_t(*p) < 0x20 || *p == 0x7F) return false;
  return true;
}

int32_t new_folder_make(FileRequest* r) {
  if (!r->name[0]) return kNameEmptyForFolder;
  if (!folder_name_acceptable(r->name)) return kFolderNotMade;
  char folder[kPathSize];
  // Kept because the call below can change r->folder even when it fails; on failure the request
  // gets its folder back.
  std::strcpy(folder, r->folder);
  if (file_request_path(r, kRequestMakeFolder) != STATUS_OK) {
    std::strcpy(r->folder, folder);
    return kFolderNotMade;
  }
  return 0;
}

// Decides whether Return confirms the name or first adjusts it. An extension of the chosen format
// confirms. One of another format switches to that format and waits, and a name that fits no list
// gets the chosen format's extension and waits, so the user sees the change before confirming.
int32_t typed_name_step(FileRequest* r, bool* format_changed, bool* name_changed) {
  *format_changed = *name_changed = false;
  if (!has_formats(r)) return kTypedConfirm;
  const char* first = list_of(r, 0);
  // Format 0 with an empty list takes names of every kind, so there is nothing to match.
  if (r->chosen_format == 0 && r->format_names[0] && (!first || !first[0])) return kTypedConfirm;
  int32_t found = r->chosen_format;
  if (!name_in_format(r, r->chosen_format)) {
    int32_t match = extension_lists_match(r->name, r->extension_lists);
    if (match == 0) {
      if (r->chosen_format == 0) return kTypedConfirm;
      const char* list = list_of(r, r->chosen_format);
      char before[kPathSize];
      std::strcpy(before, r->name);
      // Waiting needs a real change to the name. If none could be made, found still equals the
      // chosen format and the name is confirmed as typed.
      if (list && request_extension_add(r, list) == STATUS_OK &&
          std::strcmp(before, r->name) != 0) {
        *name_changed = true;
        return kTypedWait;
      }
    } else {
      // Matches count from 1, with 0 for none: a match of 3 is format 2.
      found = match - 1;
    }
  }
  if (found != r->chosen_format) {
    r->chosen_format = found;
    *format_changed = true;
    return kTypedWait;
  }
  return kTypedConfirm;
}

// False means that the format was switched to suit the name. The caller then shows the new format
// and leaves the confirming to another press.
bool confirm_format_check(FileRequest* r) {
  if (!has_formats(r)) return true;
  const char* list = list_of(r, r->chosen_format);
  if (r->chosen_format == 0 && (!list || !list[0])) return true;
  if (name_in_format(r, r->chosen_format)) return true;
  int32_t match = extension_lists_match(r->name, r->extension_lists);
  // An extension unknown to every list is accepted as typed; unlike typed_name_step, nothing is
  // added here.
  if (match == 0) return true;
  r->chosen_format = match - 1;
  return false;
}

// Call this while r->chosen_format is still the old format: the old extension is found through it.
// Answers whether the name changed, and leaves a name without an extension of the old format
// alone.
bool file_type_name_follow(FileRequest* r, int32_t format, bool quality_shown) {
  if (r->flags & kRequestNoExtensions) return false;
  const char* old_list = list_of(r, r->chosen_format);
  const char* list = list_of(r, format);
  if (!old_list || !list || !name_in_format(r, r->chosen_format)) return false;
  // If the name already fits the new list, the entry it fits is kept; otherwise the first entry is
  // used.
  int32_t entry = extension_match_replace(r->name, kPathSize, list, nullptr, 0);
  if (entry < 1) entry = 1;
  // For a list starting with '<' the quality picks the entry: high quality raises 1 to 2 and keeps
  // 3 as 3, while low quality gives 1.
  if (list[0] == '<' && quality_shown) entry = quality_high(r, format) ? (entry < 2 ? 2 : entry) : 1;
  char before[kPathSize];
  std::strcpy(before, r->name);
  extension_match_replace(r->name, kPathSize, old_list, list, entry);
  return std::strcmp(before, r->name) != 0;
}

bool clicked_name_format(FileRequest* r) {
  // The chosen format has first claim: a name that fits it causes no switch, even if another
  // format lists the same extension.
  if (!has_formats(r) || name_in_format(r, r->chosen_format)) return false;
  int32_t match = extension_lists_match(r->name, r->extension_lists);
  if (match == 0 || match - 1 == r->chosen_format) return false;
  r->chosen_format = match - 1;
  return true;
}

void selector_rescan(SelectorWindowRecord* w, int keep_cursor) { selector_scan_start(w, keep_cursor); }

void selector_name_refresh(SelectorWindowRecord* w) { w->selector.name_show(&w->selector, 0); }

void selector_parent(SelectorWindowRecord* w) {
  FileRequest* r = w->selector.request;
  char before[kPathSize];
  std::strcpy(before, r->folder);
  // Stored before the move, because file_request_path rewrites r->folder.
  std::strcpy(w->lists.previous_path, r->folder);
  file_request_path(r, kRequestUp);
  // Comparing the paths tells whether there was a parent to go to. At the top nothing changes, so
  // the stored path is dropped and no rescan is made.
  if (std::strcmp(before, r->folder) == 0) {
    w->lists.previous_path[0] = 0;
    return;
  }
  folder_shown(w);
}

void selector_help(SelectorWindowRecord* w) { hook_help_show(w->help_topic); }

// Does for the cursor row what an opening click does in file_clicked, but leaves the selection as
// it is. Without a cursor row, or in a folder request, nothing happens.
void selector_open_cursor(SelectorWindowRecord* w) {
  FileRequest* r = w->selector.request;
  if (folder_request(w)) return;
  SelectorEntry* e = entry_at(&w->lists.files, w->lists.files.cursor);
  if (!e) return;
  text_copy_chars(entry_raw_name(e), r->name, kPathSize);
  if (clicked_name_format(r)) format_chosen(w);
  selector_name_refresh(w);
  file_selector_confirm(r, &w->selector);
}

void selector_selection_changed(SelectorWindowRecord* w, bool folders) {
  FileRequest* r = w->selector.request;
  if (folders) {
    // Examining may rebuild a row's name block: the lists take its display text again.
    folders_examine(&w->lists.folders, r->extension_lists);
    selector_rows_texts_refresh(w);
  }
  // The window record owns this block, and the selector's two text pointers point into it, so they
  // must be set again after each rebuild.
  std::free(w->answer_texts);
  int32_t nf = 0, nl = 0;
  w->answer_texts = selection_texts(&w->lists, &nf, &nl);
  w->selector.selected_folders = w->answer_texts;
  // Folder texts come first, then one slot is skipped: with two folders the files start at slot 3.
  // If there is no block, the pointers are null and the counts 0.
  w->selector.selected_files = w->answer_texts ? w->answer_texts + nf + 1 : nullptr;
  w->selector.folder_count = w->answer_texts ? nf : 0;
  w->selector.file_count = w->answer_texts ? nl : 0;
  if (w->built) {
    list_update(&w->folder_list);
    list_update(&w->file_list);
  }
}

void file_selector_values_taken(FileSelectorWindow* selector) {
  // Steps back from the member to the record around it, so selector must be the one inside a
  // SelectorWindowRecord.
  auto* w = reinterpret_cast<SelectorWindowRecord*>(reinterpret_cast<char*>(selector) -
                                                   offsetof(SelectorWindowRecord, selector));
  if (!w->built) return;
  format_chosen(w);
}

bool file_selector_offers_final_render(FileSelectorWindow* selector) {
  auto* w = reinterpret_cast<SelectorWindowRecord*>(reinterpret_cast<char*>(selector) -
                                                   offsetof(SelectorWindowRecord, selector));
  // True when the window and its render menu are built and the first four render texts are
  // present; the built tests come first, so texts are not looked at before then.
  return w->built && w->options.items[kOptRenderMenu].built && w->options.render_texts[0] &&
         w->options.render_texts[1] && w->options.render_texts[2] && w->options.render_texts[3];
}

int selector_command(SelectorWindowRecord* w, MessageRecord* m) {
  FileRequest* r = w->selector.request;
  uint32_t id = payload_u32(m, 0);
  int32_t row = int32_t(payload_u32(m, 4));
  // The context menu is recognised by the address of its value, not by its code, so this test
  // comes before the code is looked at.
  if (payload_pointer(m) == &w->popup_value) {
    // The popup's notice carries its value word; the entry chosen is its choice.
    popup_choice(w, w->popup_value.choice);
    return 0;
  }
  // 0 means that the code belongs to no option gadget, and the switch below takes it. Several bits
  // may be set at once, so each is tested by itself.
  uint32_t option = options_changed(&w->options, r, id);
  if (option) {
    if (option & kOptionNameChanged) selector_name_refresh(w);
    if (option & kOptionUpdate) file_selector_options_update(w, 1);
    if (option & kOptionGammaSetup) {
      // Modes 1 to 4 become targets 0 to 3 and others fall back to 0: mode 3 gives 2, mode 7 gives
      // 0.
      int32_t target = r->gamma_mode >= 1 && r->gamma_mode <= 4 ? r->gamma_mode - 1 : 0;
      display_settings_open(nullptr, &w->window, &w->display_settings, nullptr, target, 0);
    }
    if (option & (kOptionPresetLoad | kOptionPresetSave)) selector_presets_open(w, option & kOptionPresetSave);
    return 0;
  }
  switch (id) {
    case kSelectorFolders:
      folder_clicked(w, m, row);
      return 0;
    case kSelectorFiles:
      file_clicked(w, m, row);
      return 0;
    case kSelectorFilter: {
      bool on = w->filter_value.choice != 0;
      // A message without a change of state stops here, which is what makes the toggle below end
      // up equal to the check box.
      if (on == ((w->selector.flags & kSelectorFilterOn) != 0)) return 0;
      w->selector.flags ^= kSelectorFilterOn;
      w->lists.filter_on = on;
      cursors_reset(w);
      selector_rescan(w, 0);
      return 0;
    }
    case kSelectorPath:
      if (w->path_input.input_flags & INPUT_ENDED) {
        // The flag is taken down so that a later message from the field does not handle the same
        // ending again.
        w->path_input.input_flags &= ~INPUT_ENDED;
        // A typed folder is a platform path from here on.
        if (text_platform_name(w->path_text, r->folder, kPathSize) != STATUS_OK)
          text_copy_chars(w->path_text, r->folder, kPathSize);
        // Taken after the conversion, so the field is rewritten when expanding alters the path and
        // otherwise keeps what was typed.
        char before[kPathSize];
        std::strcpy(before, r->folder);
        file_request_path(r, kRequestExpand);
        if (std::strcmp(before, r->folder) != 0) path_show(w);
        cursors_reset(w);
        selector_rescan(w, 0);
        name_follow_folder(w);
      }
      return 0;
    case kSelectorName:
      // Entry 5 is the suggested name that format_chosen puts in the field's menu.
      if (input_menu_choice(&w->name_input) == 5) {
        suggested_take(w);
        return 0;
      }
      // Copied on each message from the field, so the request follows the typing before Return.
      text_copy_chars(w->name_text, r->name, kPathSize);
      if (w->name_input.input_flags & INPUT_ENDED) {
        // Editing ended: with Return the field keeps the keys, and the name is taken.
        w->name_input.input_flags &= ~INPUT_ENDED;
        if (w->window.focus_gadget == &w->name_input.gadget && r->name[0]) name_typed(w);
      }
      return 0;
    case kSelectorType: {
      int32_t format = int32_t(w->type_value.choice);
      if (format == r->chosen_format) return 0;
      bool quality_shown = (r->flags & kGroupQuality) != 0;
      // The name must follow before chosen_format is set, as the old format's list is needed to
      // find the extension to replace.
      if (file_type_name_follow(r, format, quality_shown)) selector_name_refresh(w);
      r->chosen_format = format;
      format_chosen(w);
      return 0;
    }
    case kSelectorRecent: {
      int32_t n = int32_t(w->recent_value.choice);
      const RecentPathList* list = selector_recent_list(w);
      // Choices count from 1: 1 takes paths[0], while 0 or a number past the list's end is
      // ignored.
      if (n < 1 || !list || n > list->count) return 0;
      text_copy_chars(list->paths[n - 1], r->folder, kPathSize);
      w->recent_value.choice = 0;
      folder_shown(w);
      return 0;
    }
    case kSelectorHeader:
      w->lists.sort_column = int32_t(w->header_value.choice);
      w->lists.descending = (w->header.header_flags & HEADER_REVERSED) != 0;
      cursors_reset(w);
      selector_rescan(w, 1);
      return 0;
    case kSelectorSizer:
      // The split sits a two-hundredth of the window's width left of the sizer: a width of 1000
      // takes off 5.
      w->split = w->sizer_value.x - w->window.width / 200;
      file_selector_layout(w);
      return 0;
    case kSelectorConfirm:
      text_copy_chars(w->name_text, r->name, kPathSize);
      // A folder's name is entered before the format check, which could otherwise switch formats
      // on account of it.
      if (typed_folder_entered(w)) return 0;
      if (!confirm_format_check(r)) {
        format_chosen(w);
        return 0;
      }
      file_selector_confirm(r, &w->selector);
      return 0;
    case kSelectorParent: {
      char before[kPathSize];
      std::strcpy(before, r->folder);
      selector_parent(w);
      // The name goes only if the folder really changed; at the top, where there is no parent, the
      // picked folder stays in the field.
      if (folder_request(w) && std::strcmp(before, r->folder) != 0) {
        r->name[0] = 0;
        selector_name_refresh(w);
      }
      return 0;
    }
    case kSelectorNewFolder:
      new_folder(w);
      return 0;
    case kSelectorHelp:
      selector_help(w);
      return 0;
    case kSelectorCancel:
      // Cleared before the request is closed, so a flag left by an earlier confirmation cannot
      // make the cancel look like an answer.
      w->selector.flags &= ~kSelectorConfirmed;
      file_request_close(r, 0);
      return 0;
    default:
      return 0;
  }
}
