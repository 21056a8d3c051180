// The scene list dialog's window handler: its window messages and the commands of its gadgets
// that open scenes, rename them, sort and filter the rows, and start file transfers.
#include <cstdlib>
#include <cstring>

#include "files/file_requests.h"
#include "files/window_placement.h"
#include "foundation/service_hooks.h"
#include "foundation/text_string.h"
#include "gui/gadget_services.h"
#include "gui/message_codes.h"
#include "gui/message_routing.h"
#include "gui/window_list.h"
#include "files/message_request.h"
#include "files/message_texts.h"
#include "scene/locked_change.h"
#include "scene/movie_contents.h"
#include "scene/movie_list.h"
#include "scene/movie_record.h"
#include "scene/scene_record.h"
#include "windows/selector/file_selector_window.h"
#include "foundation/key_map.h"
#include "foundation/number_text.h"
#include "windows/level/movies_dialog.h"
#include "windows/level/multi_transfers.h"
#include "windows/level/scene_list_commands.h"
#include "windows/level/scene_list_dialog.h"
#include "windows/level/scene_properties.h"
#include "windows/level/scene_list_rows.h"
#include "windows/level/scene_opening.h"
#include "windows/level/scene_transfers.h"

namespace {

constexpr uint32_t kOpenFlag = 0x40000;
constexpr uint64_t kRequestRemembered = 0x80;
// The selector's option groups of a scene save: save (0x2), quality (0x8), frame size (0x10),
// the movie toggles (0x40), number range (0x100), gamma (0x200), presets (0x400), name pattern
// (0x20000), the movie's size in the size menus (0x100000, 0x200000); and the bits of the
// request as prepared that a save keeps.
constexpr uint64_t kSaveGroups = 0x32075B, kSaveFlagsKept = 0x17B07FB;
constexpr uint32_t kHelpTopic = 0x10080018;
constexpr int32_t kTitleLoadScene = 16409, kTitleSaveScene = 16411, kTitleLoadXsheet = 16423,
                  kTitleSaveXsheet = 16425;
constexpr uint32_t kContextMultiselect = 0x4000, kActionMultiselect = 0x4000,
                   kActionSelectRange = 0x4001;
constexpr uint32_t kNewSceneNext = 2;

bool is_open(const SceneListDialog* d) { return (d->window.flags & WINDOW_OPEN) != 0; }

// Trailing blanks and tabs cut from the name field's text (the field redrawn when any were).
void name_trim(SceneListDialog* d) {
  size_t n = std::strlen(d->name_buffer);
  const size_t before = n;
  while (n && (d->name_buffer[n - 1] == ' ' || d->name_buffer[n - 1] == '\t')) --n;
  d->name_buffer[n] = 0;
  if (n != before && d->built) input_update(&d->name_field);
}

// Rebuilds the scene rows and keeps the current scene current when it is still listed.
void rows_rebuild(SceneListDialog* d) {
  const uint32_t key = d->current_movie_key, id = d->current_scene_id;
  scene_rows_build(d);
  uint32_t index = 0, found = 0;
  for (const SceneRow* r = d->scene_rows; r; r = r->next, ++index) {
    if (r->entry->key == key && r->entry->scene_id == id) {
      found = index;
      break;
    }
  }
  d->scene_list_value.choice = found;
  scene_list_current_changed(d);
}

void xsheet_open(SceneListDialog* d, int64_t index) {
  if (!d->movie || !d->current_entry) return;
  // The movie as it is now (a probe of its contents, read again when they changed): another
  // station may have deleted the scene since the list last read it, and its file is gone. The
  // rows then show the movie without it, and nothing is opened.
  const uint32_t key = d->current_entry->key, scene_id = d->current_entry->scene_id;
  movie_load(d->movie, 1);
  SceneEntry* entry = d->movie ? movie_scene_entry_find(d->movie, key, scene_id) : nullptr;
  if (!entry) return;
  scene_open_xsheet_window(d->movie, entry, index, nullptr, d, &d->window);
}

void rename_run(SceneListDialog* d) {
  if (!d->movie || !d->current_entry || !d->name_buffer[0]) return;
  const char* present = d->current_entry->catalogue ? d->current_entry->catalogue : "";
  if (std::strcmp(present, d->name_buffer) == 0) return;
  scene_entry_edit(d->current_entry, d->movie, d->name_buffer, 0, kEditRenameScene, d);
}

void load_file(SceneListDialog* d) {
  if (!d->movie || d->multi_list) return;
  FileRequest* r = scene_request_prepare(d, multi_load, kTitleLoadScene);
  r->extension_lists = scene_format_lists()->loader_extensions;
  // Several files chosen make a multiple load.
  r->flags |= kRequestMultiple;
  file_select(r, 0);
}

void xsheet_import(SceneListDialog* d) {
  if (!d->current_entry || d->multi_list) return;
  if (!d->name_buffer[0]) {
    scene_list_name_reopen(d);
    message_show(kTextXsheetNoName);
    return;
  }
  FileRequest* r = scene_request_prepare(d, xsheet_import_chosen, kTitleLoadXsheet);
  file_select(r, 0);
}

void save_file(SceneListDialog* d, bool xsheet) {
  if (!d->current_entry || d->multi_list) return;
  if (!xsheet && d->selected_count > 0) {
    scene_multi_save_ask(d, true);
    return;
  }
  FileRequest* r = scene_request_prepare(d, xsheet ? xsheet_export_chosen : scene_save_chosen,
                                         xsheet ? kTitleSaveXsheet : kTitleSaveScene);
  r->flags |= kRequestSave;
  if (!xsheet) scene_request_savers(d, r);
  text_copy_chars(d->name_buffer, r->name, sizeof r->name);
  file_select(r, 0);
}

// A click on a scene row: with the multiselect button the row's selection is inverted, with
// select_range the rows from the anchor are selected, a plain click makes the row the anchor
// and the current row and clears the selection; a double click opens the scene. The list tells
// a press on another row and every release; the selection is inverted once a click, at the
// release, which every click has.
void scene_row_clicked(SceneListDialog* d, MessageRecord* m, int32_t row) {
  const uint32_t action = keymap_lookup_buttons(m->flags, kContextMultiselect);
  const int32_t previous_anchor = d->anchor_row;
  if (action == kActionMultiselect && !(m->flags & MESSAGE_RELEASE)) return;
  if (action == kActionMultiselect) {
    if (d->selected_count == 0 && previous_anchor != row) {
      if (SceneRow* r = scene_row_at(d, previous_anchor)) r->entry->flags |= kEntrySelected;
    }
    if (SceneRow* r = scene_row_at(d, row)) r->entry->flags ^= kEntrySelected;
    d->anchor_row = row;
    scene_rows_renumber(d);
  } else if (action == kActionSelectRange) {
    scene_rows_select_range(d, row);
  } else {
    d->anchor_row = row;
    if (d->selected_count) scene_rows_select_op(d, 0);
  }
  d->current_row = row;
  d->scene_list_value.choice = uint32_t(row);
  scene_list_current_changed(d);
  markers_menu_update(d);
  if (m->flags & kOpenFlag) xsheet_open(d, 0);
}

// The Markers value v on the scenes concerned.
void markers_run(SceneListDialog* d, int32_t v) {
  if (v == kMarkThumbnails) {
    scene_properties(d, 1);
    return;
  }
  if (!d->current_entry || !d->movie || v < kMarkSet || v > kMarkTagLast) return;
  name_trim(d);
  uint32_t count = 0;
  ScenePair* pairs = scene_rows_concerned(d, &count);
  if (!pairs) return;
  if (v == kMarkComment && !d->name_buffer[0]) {
    bool any = false;
    for (uint32_t i = 0; i < count; ++i) {
      const SceneEntry* e = movie_scene_entry_find(d->movie, pairs[i].movie_key, pairs[i].scene_id);
      any = any || (e && e->data_text[0]);
    }
    if (!any) {
      std::free(pairs);
      scene_list_name_reopen(d);
      return;
    }
  }
  scene_entries_edit(d->movie, pairs, count, v, d->name_buffer, d);
  std::free(pairs);
}

// New X-sheet, x-sheet Rename and x-sheet Duplicate with the name field's text.
void xsheet_named_run(SceneListDialog* d, uint32_t command) {
  if (!d->current_entry || !d->movie) return;
  if (command != kSceneListNewXsheet && !d->xsheet_rows) return;
  name_trim(d);
  if (!d->name_buffer[0]) {
    scene_list_name_reopen(d);
    message_show(command == kSceneListXsheetRename ? kTextXsheetNoRename : kTextXsheetNoName);
    return;
  }
  const int32_t op = command == kSceneListNewXsheet ? kEditNewXsheet
                     : command == kSceneListXsheetRename ? kEditRenameXsheet : kEditCopyXsheet;
  scene_entry_edit(d->current_entry, d->movie, d->name_buffer,
                   int64_t(d->xsheet_list_value.choice), op, d);
}

// A command of the list that changes the movie, kept to be run again after a wait for the
// database lock, with the name the field held when it was given: a refresh of the rows while it
// waits may have put another name there.
struct ListChange {
  LockedChange change;
  SceneListDialog* dialog;
  uint32_t command;
  int32_t value;  // the Markers value
  char name[kSceneNameBytes];
};

ListChange g_list_change;

void list_change_run(LockedChange* change) {
  const auto* c = static_cast<const ListChange*>(change->data);
  SceneListDialog* d = c->dialog;
  // The dialog's record lives for the run: a run again finds it whether or not it is shown.
  if (!d->movie) return;
  if (std::strcmp(d->name_buffer, c->name) != 0) {
    text_copy_chars(c->name, d->name_buffer, kSceneNameBytes);
    if (d->built) input_update(&d->name_field);
  }
  switch (c->command) {
    case kSceneListNewScene:
      scene_create(nullptr, d->movie, d);
      return;
    case kSceneListRename:
      rename_run(d);
      return;
    case kSceneListDuplicate:
      if (d->current_entry) scene_entry_edit(d->current_entry, d->movie, nullptr, 0, kEditDuplicate, d);
      return;
    case kSceneListMarkers:
      markers_run(d, c->value);
      return;
    default:
      xsheet_named_run(d, c->command);
      return;
  }
}

void list_change(SceneListDialog* d, uint32_t command, int32_t value = 0) {
  // While a change waits, input to the list is held: nothing else is started meanwhile.
  if (locked_change_waiting()) return;
  ListChange* c = &g_list_change;
  c->change = {list_change_run, nullptr, c, &d->window};
  c->dialog = d;
  c->command = command;
  c->value = value;
  text_copy_chars(d->name_buffer, c->name, sizeof c->name);
  locked_change_start(&c->change);
}

void rename_typed(SceneListDialog* d) { list_change(d, kSceneListRename); }

void markers_apply(SceneListDialog* d, int32_t v) { list_change(d, kSceneListMarkers, v); }

void xsheet_named_edit(SceneListDialog* d, uint32_t command) { list_change(d, command); }

constexpr uint32_t kNoChoice = 99;
constexpr uint32_t kRowMenuTexts[11] = {16427, 16457, 16465, 16467, 16469, 16471,
                                        16407, 16397, 4257,  6155,  16403};

// The row menu over the scene list, at the pointer: the scene-row entries with "Set dot mark"
// and "Clear dot mark" greyed as the Markers state greys them.
void row_menu_open(SceneListDialog* d, MessageRecord* m, int32_t row) {
  // The list marks the menu it serves and drops the mark once the menu has closed, chosen or not.
  if ((d->scene_list.list_flags & LIST_MENU_SERVED) || !d->scene_rows) return;
  if (d->selected_count == 0 && row != d->current_row) {
    d->current_row = row;
    d->scene_list_value.choice = uint32_t(row);
    list_select_row(&d->scene_list, uint32_t(row));
    scene_list_current_changed(d);
  }
  markers_menu_update(d);
  for (int i = 0; i < 11; ++i) d->popup_texts[i] = message_text_or_empty(kRowMenuTexts[i]);
  d->popup_texts[11] = nullptr;
  d->popup_value.choice = kNoChoice;
  d->popup_menu.disabled_entries = (d->scene_buttons[kButtonMarkers].disabled_entries & 6u) << 1;
  if (choice_button_reinit(&d->popup_menu, m->x, m->y) != STATUS_OK) return;
  d->scene_list.list_flags |= LIST_MENU_SERVED;
}

int command(SceneListDialog* d, MessageRecord* m);

// The row menu's answer as the command it stands for.
int row_menu_answer(SceneListDialog* d, MessageRecord* m) {
  d->scene_list.list_flags &= ~LIST_MENU_SERVED;
  const uint32_t entry = d->popup_value.choice;
  static const uint32_t kCommands[11] = {kSceneListEdit, kSceneListEdit, kSceneListMarkers,
                                         kSceneListMarkers, kSceneListMarkers, kSceneListMarkers,
                                         kSceneListSaveFile, kSceneListDelete, 26, 27,
                                         kSceneListProperties};
  if (entry >= 11) return 0;
  if (kCommands[entry] == kSceneListMarkers) {
    markers_apply(d, int32_t(entry) - 1);
    return 0;
  }
  if (entry == 1) {
    scene_open_penultimate(d);
    return 0;
  }
  payload_put_u32(m, kCommands[entry], 0);
  payload_put_pointer(m, nullptr, 8);
  return command(d, m);
}

int command(SceneListDialog* d, MessageRecord* m) {
  // Only the row menu reports the popup's value.
  if (payload_pointer(m, 8) == &d->popup_value) return row_menu_answer(d, m);
  const uint32_t entry = payload_u32(m, 0);
  uint32_t id = entry;
  // The Markers and New scene menus answer their chosen entry in their value word; the value
  // record they report tells them apart from the other gadgets.
  const void* reporter = payload_pointer(m, 8);
  if (reporter == &d->scene_button_values[kButtonMarkers]) {
    markers_apply(d, int32_t(id));
    return 0;
  }
  if (reporter == &d->scene_button_values[kButtonNewScene]) id = kSceneListNewScene;
  const int32_t row = int32_t(payload_u32(m, 4));
  switch (id & 0xFF) {
    case kSceneListClose:
      scene_list_teardown(d, 0);
      return 0;
    case kSceneListHelp:
      hook_help_show(kHelpTopic);
      return 0;
    case kSceneListMarkedOnly:
      scene_list_marked_only() = d->marked_only_value.choice != 0;
      rows_rebuild(d);
      return 0;
    case kSceneListThumbnails:
      if (id >> 8) d->view_mode = (d->view_mode & 1) | ((id >> 8) << 1);
      else d->view_mode = (d->view_mode & ~1u) | (d->thumbnails_value.choice & 1);
      scene_list_layout(d);
      // The rows took a new height: the current scene is scrolled into the view again.
      if (d->built) list_select_row(&d->scene_list, d->scene_list.current_row);
      return 0;
    case kSceneListScenes:
      if (d->scene_list.list_flags & LIST_MENU_REQUESTED) {
        d->scene_list.list_flags &= ~LIST_MENU_REQUESTED;
        row_menu_open(d, m, row);
        return 0;
      }
      scene_row_clicked(d, m, row);
      return 0;
    case 26:
      scene_rows_select_prefix(d);
      return 0;
    case 27:
      scene_rows_select_all(d);
      return 0;
    case 28:
    case 29:
      scene_rows_step(d, id == 28 ? -1 : 1);
      return 0;
    case kSceneListNewScene: {
      name_trim(d);
      if (entry == kNewSceneNext) {
        text_number_step(d->name_buffer, 1, int32_t(kSceneNameBytes), 0, 0, 0);
        if (d->built) input_update(&d->name_field);
      }
      list_change(d, kSceneListNewScene);
      return 0;
    }
    case kSceneListDuplicate:
      if (d->current_entry && d->movie) list_change(d, kSceneListDuplicate);
      return 0;
    case kSceneListDelete:
      scene_delete_ask(d);
      return 0;
    case kSceneListProperties:
      scene_properties(d, 0);
      return 0;
    case kSceneListNewXsheet:
    case kSceneListXsheetRename:
    case kSceneListXsheetDuplicate:
      xsheet_named_edit(d, id & 0xFF);
      return 0;
    case kSceneListXsheetDelete:
      scene_xsheet_delete_ask(d);
      return 0;
    case kSceneListLoadXsheet:
      xsheet_import(d);
      return 0;
    case kSceneListHeader:
      rows_rebuild(d);
      return 0;
    case kSceneListXsheets:
      if (d->xsheet_list.list_flags & LIST_MENU_REQUESTED) return 0;
      d->xsheet_list_value.choice = uint32_t(row);
      d->target_xsheet = uint32_t(row);
      if (m->flags & kOpenFlag) xsheet_open(d, row);
      return 0;
    case kSceneListEdit:
      xsheet_open(d, d->xsheet_rows ? int64_t(d->xsheet_list_value.choice) : 0);
      return 0;
    case kSceneListName:
      // The typed name waits for the button that uses it (New scene, Rename, Duplicate): a
      // Return only ends the typing, and the current scene keeps its name. The field's own menu
      // entry "New scene" makes a scene of the typed name.
      d->name_field.input_flags &= ~INPUT_ENDED;
      // Entries are counted after the editing ones: "New scene" is the first.
      if (field_menu_entry(&d->name_field) == kNameMenuNewScene - kEditMenuEntries && d->movie) {
        name_trim(d);
        list_change(d, kSceneListNewScene);
      }
      return 0;
    case kSceneListRename:
      name_trim(d);
      if (!d->name_buffer[0]) {
        scene_list_name_reopen(d);
        message_show(kTextSceneNoRename);
        return 0;
      }
      rename_typed(d);
      return 0;
    case kSceneListSplit:
      scene_list_split_dragged(d);
      return 0;
    case kSceneListTools:
      scene_list_layout(d);
      return 0;
    case kSceneListLoadFile:
      load_file(d);
      return 0;
    case kSceneListSaveFile:
      save_file(d, false);
      return 0;
    case kSceneListSaveXsheet:
      save_file(d, true);
      return 0;
    default:
      return 0;
  }
}

// Runs a command as its gadget would have reported it.
int command_run(SceneListDialog* d, MessageRecord* m, uint32_t id) {
  m->code = MSG_CHANGED;
  payload_put_u32(m, id, 0);
  payload_put_u32(m, uint32_t(d->current_row), 4);
  payload_put_pointer(m, nullptr, 8);
  return command(d, m);
}

// Keys: help, close and ok act on their release after a press; the selection keys, moving the
// current row, delete, open, save and select all; the x-sheet pane shown and hidden; other keys
// go to the scene list.
int scene_list_key(SceneListDialog* d, MessageRecord* m) {
  constexpr uint32_t kPressMark = 0x2000;
  KeyPayload* k = key_payload(m);
  const bool wheel = (m->flags & MESSAGE_WHEEL) != 0;
  if (wheel && k->count == 0) return 0;
  const KeyInput input{k->key_code, k->ascii, int16_t(k->count), m->flags};
  const uint32_t plain = keymap_lookup(input, 0);
  if (m->flags & MESSAGE_RELEASE) {
    if (!(d->window.flags & kPressMark)) return 0;
    d->window.flags &= ~kPressMark;
    if (k->key_code == 107 || plain == action_by_name("help")) hook_help_show(kHelpTopic);
    else if (plain == action_by_name("close")) scene_list_teardown(d, 0);
    else if (plain == action_by_name("ok")) return command_run(d, m, kSceneListEdit);
    return 0;
  }
  if (k->key_code == 107) {
    d->window.flags |= kPressMark;
    return 0;
  }
  if (k->key_code == 173) {
    scene_rows_select_op(d, 0);
    return 0;
  }
  uint32_t action = keymap_lookup(input, 0x40000400);
  if (action != action_by_name("main_show") && action != action_by_name("main_hide")) {
    action = keymap_lookup(input, 0x9500);
  }
  if (action == action_by_name("clear") || plain == action_by_name("clear")) {
    scene_rows_select_op(d, 0);
    return 0;
  }
  if (action == action_by_name("invert") || plain == action_by_name("invert")) {
    scene_rows_select_op(d, -1);
    return 0;
  }
  if (plain == action_by_name("ok") || plain == action_by_name("help") ||
      plain == action_by_name("close")) {
    d->window.flags |= kPressMark;
    return 0;
  }
  const bool up = action == action_by_name("scroll_up"), down = action == action_by_name("scroll_down");
  const bool left = action == action_by_name("scroll_left"), right = action == action_by_name("scroll_right");
  if (up || down || left || right) {
    if (wheel && (m->flags & 5) == 1) return command_run(d, m, up || left ? 28 : 29);
    if (!wheel && (up || down)) return command_run(d, m, up ? 28 : 29);
  } else if (action == action_by_name("f_delete")) {
    return command_run(d, m, kSceneListDelete);
  } else if (action == action_by_name("main_show")) {
    if (d->split > 14080) d->split = 8192;
    else d->split = kSplitCollapsed;
    scene_list_layout(d);
    return 0;
  } else if (action == action_by_name("main_hide")) {
    if (d->split != kSplitCollapsed) {
      d->split = kSplitCollapsed;
      scene_list_layout(d);
    }
    return 0;
  }
  const uint32_t edit = keymap_lookup(input, 0x100);
  if (edit == action_by_name("open")) return command_run(d, m, kSceneListLoadFile);
  if (edit == action_by_name("skip_up")) return command_run(d, m, 28);
  if (edit == action_by_name("skip_down")) return command_run(d, m, 29);
  if (edit == action_by_name("save")) return command_run(d, m, kSceneListSaveFile);
  if (edit == action_by_name("select_all")) return command_run(d, m, 27);
  // Other keys go to the list, which answers a moved row as a click on it.
  ListGadget* list = &d->scene_list;
  if (!(list->gadget.flags & GADGET_ACTIVE) || list_key_filter(list, m) != STATUS_OK) return 0;
  const int answer = list->gadget.handler(m, &list->gadget);
  if (m->code == MSG_CHANGED) return command(d, m);
  return answer;
}

}  // namespace

FileRequest* scene_request_prepare(SceneListDialog* d, FileRequestDone done, int32_t title) {
  FileRequest* r = &d->file_request;
  if (r->selector) file_request_close(r, 0);
  file_request_init(r);
  r->data = d;
  r->done = done;
  r->title = title;
  r->parent = &d->window;
  r->kind = 1;
  // The folder of the last transfer, remembered again when this one is confirmed.
  r->flags |= kRequestRemembered;
  if (auto* folder = static_cast<const char*>(d->remembered_transfer[kRememberedFolder])) {
    if (folder[0]) text_copy_chars(folder, r->folder, kPathSize);
  }
  d->target_movie_id = d->current_movie_key ? d->current_movie_key : d->movie_id;
  d->target_scene_id = d->current_scene_id;
  d->target_xsheet = d->xsheet_list_value.choice;
  return r;
}

void scene_request_savers(SceneListDialog* d, FileRequest* r) {
  SceneFormatLists* lists = scene_format_lists();
  SceneTransferDefaults* defaults = scene_transfer_defaults();
  r->format_names = lists->saver_names;
  r->extension_lists = lists->saver_extensions;
  r->capabilities = lists->saver_flags;
  r->options = lists->saver_options;
  r->chosen_format = 0;
  r->flags = defaults->request_flags | kSaveGroups | (r->flags & kSaveFlagsKept);
  r->option_word = defaults->option_word;
  r->mode_word = defaults->quality_word;
  r->frame_width = uint16_t(defaults->frame_size >> 16);
  r->frame_height = uint16_t(defaults->frame_size);
  r->overlay_counter = defaults->choice;
  // The movie by its id: a closed dialog keeps the pointer of the movie it showed last, which
  // may have been deleted since.
  const MovieRecord* movie = d->movie_id ? movie_find(d->movie_id) : nullptr;
  r->size_word = movie ? int32_t(uint32_t(movie->width) << 16 | (uint32_t(movie->height) & 0xFFFF))
                       : 0;
  r->first_number = r->last_number = 0;
  d->name_pattern[0] = 0;
  r->name_pattern = d->name_pattern;
  list_dialog_prefs(r, kListPrefsPattern | kListPrefsGamma);
}

int scene_list_handler(MessageRecord* m) {
  auto* d = reinterpret_cast<SceneListDialog*>(m->target);
  switch (m->code) {
    case MSG_KEY:
      return scene_list_key(d, m);
    case MSG_CHANGED:
      return command(d, m);
    case MESSAGE_RESIZED:
      scene_list_layout(d);
      return 0;
    case MSG_IDLE:
      if (d->layout_pending) scene_list_layout(d);
      window_add(&d->window);
      return 0;
    case MSG_CLOSE_REQUEST:
    case MSG_CLOSE:
      if (is_open(d)) scene_list_teardown(d, 0);
      return 0;
    case MSG_REBUILD:
      if (m->flags & MF_OFF) {
        if (is_open(d)) scene_list_teardown(d, 1);
      } else {
        scene_list_open(d, nullptr, -1);
      }
      return 0;
    default:
      return window_default_handler(m);
  }
}
