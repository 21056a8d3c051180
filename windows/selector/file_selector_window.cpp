// The file selector window: opening, placement, gadgets, layout, the handler and closing.
#include "windows/selector/file_selector_window.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "display/display_state.h"
#include "display/top_window.h"
#include "files/extension_list.h"
#include "files/file_module.h"
#include "files/file_requests.h"
#include "files/message_texts.h"
#include "files/settings_records.h"
#include "foundation/key_map.h"
#include "foundation/text_sets.h"
#include "foundation/text_string.h"
#include "gui/gadget_services.h"
#include "gui/message_codes.h"
#include "gui/window_list.h"
#include "gui/window_paint.h"
#include "windows/dialog_parts.h"
#include "windows/display_settings_window.h"
#include "windows/selector/file_selector_commands.h"
#include "windows/selector/file_selector_keys.h"
#include "windows/selector/selector_scan.h"
#include "windows/settings_record_files.h"

namespace {

// Text ids. All are odd, and the code relies on it: title_set takes a request's title for an id
// only when bit 0 is set, and text_kind gives odd ids the raw text kind.
constexpr uint32_t kTitleLoad = 20481, kTitleSave = 20483, kTitleFolder = 20485;
constexpr uint32_t kTextPath = 20487, kTextFile = 20489, kTextFolder = 20491, kTextFilter = 20495;
constexpr uint32_t kTextLoad = 20497, kTextSave = 20499, kTextSelect = 20501, kTextParent = 20503;
constexpr uint32_t kTextCancel = 9, kTextHelp = 3, kTextNewFolder = 20505, kTextType = 20493;
constexpr uint32_t kTitleName = 20705, kTitleSize = 20707, kTitleModified = 20709;
constexpr int32_t kMinimumSize = 20;
// Column boundaries are kept in 256ths of the header's width, so that they survive a change of
// window size. In a header 512 wide the defaults 130 and 170 put the edges at 260 and 340.
constexpr uint8_t kDefaultFirstBoundary = 130, kDefaultSecondBoundary = 170;
// The bits a stored sort byte may not have. What remains is 0x40 for descending and the low two
// bits for the column.
constexpr uint8_t kSortStateBad = 0x80 | 0x20 | 0x10 | 0x08 | 0x04;
constexpr int kNameMarkShift = 29;
constexpr int32_t kPresetLoadTitle = 20557, kPresetSaveTitle = 20559;

// Callbacks get only the selector part, so this steps back to the record around it. It holds only
// for a FileSelectorWindow that is the selector member of a SelectorWindowRecord.
SelectorWindowRecord* record_of(FileSelectorWindow* selector) {
  return reinterpret_cast<SelectorWindowRecord*>(reinterpret_cast<char*>(selector) -
                                                 offsetof(SelectorWindowRecord, selector));
}

uint8_t text_kind(uint32_t id) { return (id & 1) ? VALUE_TEXT_RAW : VALUE_TEXT; }

// Answers 0 to 3: bit 0 for saving, bit 1 for request flag 0x40. The number serves both as a bit
// index into the file state's name_filters and as a field in the selector's flags.
uint32_t request_kind_bits(const FileRequest* r) {
  if (r->flags & 0x40) return (r->flags & kRequestSave) ? 3 : 2;
  return (r->flags & kRequestSave) ? 1 : 0;
}

// The gadget records live in the window record and are used again by each rebuild, so any link
// left from an earlier chain is cut before attaching.
void attach(SelectorWindowRecord* w, GadgetRecord* g) {
  g->next = nullptr;
  g->flags |= GADGET_ACTIVE;
  gadgets_attach(g, &w->window);
}

// The display texts of a list as a null-ended array and its entries in row order, grown as
// needed; without memory the list shows no rows.
const char** rows_fill(const SelectorEntryList& list, const char** rows, SelectorEntry*** entries,
                       int32_t* capacity) {
  // One place more than the count is needed for the closing null. With capacity 10 and 10 entries,
  // 11 places are wanted and the arrays grow to 20; from capacity 0 with 5 entries they grow to 6.
  if (list.count + 1 > *capacity) {
    int32_t grown = std::max(list.count + 1, *capacity * 2);
    auto* more = static_cast<const char**>(std::realloc(rows, sizeof(char*) * size_t(grown)));
    if (more) rows = more;
    // Each array that did grow is stored at once, because realloc has already given up its old
    // block. The capacity is raised only when both have grown, so after a half success the next
    // call tries both again.
    auto* more_entries = static_cast<SelectorEntry**>(
        std::realloc(*entries, sizeof(SelectorEntry*) * size_t(grown)));
    if (more_entries) *entries = more_entries;
    if (!more || !more_entries) {
      if (rows) rows[0] = nullptr;
      return rows;
    }
    *capacity = grown;
  }
  int32_t i = 0;
  // The loop follows the links and not the count, so list.count must match the number of linked
  // entries or the writes run past the arrays. Only pointers are stored: the rows stay valid as
  // long as the entries and their display texts do.
  for (SelectorEntry* e = list.head; e; e = e->next, ++i) {
    rows[i] = e->display;
    (*entries)[i] = e;
  }
  rows[i] = nullptr;
  return rows;
}

void title_set(SelectorWindowRecord* w) {
  const FileRequest* r = w->selector.request;
  // Saving is tested first, so a request with both the save and the folder flag gets the save
  // title.
  uint32_t fallback = (r->flags & kRequestSave)   ? kTitleSave
                      : (r->flags & kRequestFolder) ? kTitleFolder
                                                    : kTitleLoad;
  uint32_t id = (r->title & 1) ? uint32_t(r->title) : fallback;
  // The preset requests' titles have no built-in English text, only a language file may give
  // them one: they are looked up without logging a missing text, and without a text in the
  // language the window shows the mode's title.
  const bool preset = id == uint32_t(kPresetLoadTitle) || id == uint32_t(kPresetSaveTitle);
  const char* text = preset ? text_find(text_set_base(), id, nullptr) : message_text_or_empty(id);
  if (!text || !text[0]) text = message_text_or_empty(fallback);
  // The window keeps a pointer to its title, so the text is copied into the record, which lives as
  // long as the window. Before opening, setting the field is enough; an open window must also pass
  // the new title on to X11.
  text_copy_chars(text, w->title, sizeof w->title);
  w->window.title = w->title;
  if (w->window.flags & WINDOW_OPEN) x11_window_title_set(&w->window);
}

// The column settings kept between selectors; damaged ones give the defaults.
void columns_load(SelectorWindowRecord* w) {
  FileModuleState* s = file_state();
  uint8_t b0 = s ? s->selector_columns[0] : kDefaultFirstBoundary;
  uint8_t b1 = s ? s->selector_columns[1] : kDefaultSecondBoundary;
  uint8_t sort = s ? s->selector_columns[3] : 0;
  // One bad value resets all three, so that boundaries and sorting never mix stored and default
  // parts. As examples, 0x41 is column 1 descending and passes this bit test, while 0x44 fails it
  // because of bit 0x04.
  if ((sort & kSortStateBad) || b1 < b0 || (sort & 3) > kSortDate) {
    b0 = kDefaultFirstBoundary;
    b1 = kDefaultSecondBoundary;
    sort = 0;
  }
  w->boundaries[0] = b0;
  w->boundaries[1] = b1;
  w->lists.sort_column = sort & 3;
  w->lists.descending = (sort & 0x40) != 0;
}

// The header's edges as fractions of its width.
void boundaries_take(SelectorWindowRecord* w) {
  int32_t width = w->header.gadget.box.rect.x2 - w->header.gadget.box.rect.x1;
  // Before the first layout, and after gadgets_release, the edges do not belong to the header's
  // present width. The boundaries then stay as they were instead of being worked out from stale or
  // zero numbers.
  if (!w->built || width <= 0 || !w->header_laid_out) return;
  for (int i = 0; i < 2; ++i)
    w->boundaries[i] = uint8_t(std::clamp(w->header_edges[i] * 256 / width, 0, 255));
}

void columns_store(SelectorWindowRecord* w) {
  FileModuleState* s = file_state();
  if (!s) return;
  // On closing, gadgets_release has already taken the boundaries and cleared built, so this call
  // changes nothing there and the values taken earlier are stored. Column 2 descending is stored
  // as 64 + 2 = 66, the form columns_load reads.
  boundaries_take(w);
  s->selector_columns[0] = w->boundaries[0];
  s->selector_columns[1] = w->boundaries[1];
  s->selector_columns[3] = uint8_t((w->lists.descending ? 64 : 0) + w->lists.sort_column);
}

void gadgets_release(SelectorWindowRecord* w) {
  if (!w->built) return;
  // Must come before header_laid_out is cleared below, as the edges a user dragged are read only
  // while it is set.
  boundaries_take(w);
  label_release(&w->path_label);
  label_release(&w->name_label);
  input_release(&w->path_input);
  input_release(&w->name_input);
  // These tests mirror gadgets_build, so the request's extension_lists and format_names must not
  // switch between null and set while the gadgets exist. The recent menu has a flag of its own,
  // because the recent list can gain its first path in the meantime.
  if (w->selector.request->extension_lists) control_release(&w->filter_box);
  if (w->has_recent) button_release(&w->recent_menu);
  if (w->selector.request->format_names) {
    label_release(&w->type_label);
    button_release(&w->type_menu);
  }
  list_release(&w->folder_list);
  header_release(&w->header);
  list_release(&w->file_list);
  sizer_release(&w->sizer);
  gauge_release(&w->scan_gauge);
  options_release(&w->options);
  button_release(&w->confirm);
  button_release(&w->parent);
  button_release(&w->new_folder);
  button_release(&w->help);
  button_release(&w->cancel);
  button_release(&w->popup);
  // The window's pointers into the released gadgets are dropped, so that nothing reaches them
  // before the next build. The records themselves stay in w.
  w->window.popup_menu = nullptr;
  w->window.gadgets = nullptr;
  w->window.focus_gadget = nullptr;
  w->built = false;
  w->header_laid_out = false;
}

void label_make(SelectorWindowRecord* w, LabelGadget* label, GadgetValue* value, uint32_t text) {
  *value = GadgetValue{0, 0, text_kind(text), message_text_or_empty(text)};
  label_init(label, value, &w->window);
  attach(w, &label->gadget);
}

void button_make(SelectorWindowRecord* w, ButtonConstructor make, ButtonGadget* button,
                 GadgetValue* value, uint32_t id, uint32_t text, const char* action) {
  *value = GadgetValue{id, 0, text_kind(text), message_text_or_empty(text)};
  make(button, value, &w->window);
  // With a null action, gadget.action stays as the constructor left it.
  if (action) button->gadget.action = action_by_name(action);
  attach(w, &button->gadget);
}

// The recent paths of the request's kind as menu texts: an empty first entry, newest first.
bool recent_texts_fill(SelectorWindowRecord* w) {
  const RecentPathList* list = selector_recent_list(w);
  // A count outside 1 to kRecentPaths gives no menu at all. The array needs two places more than
  // the paths, for the empty first entry and the closing null; menu choice n therefore stands for
  // display[n - 1].
  if (!list || list->count < 1 || list->count > kRecentPaths) return false;
  w->recent_texts[0] = "";
  for (int32_t i = 0; i < list->count; ++i) w->recent_texts[i + 1] = list->display[i];
  w->recent_texts[list->count + 1] = nullptr;
  return true;
}

// Builds every gadget from the request and the window record, at opening and again on a rebuild.
// It places nothing: the callers go on with the options update, the list reload and the layout,
// which all return early until built is set at the end.
void gadgets_build(SelectorWindowRecord* w) {
  FileRequest* r = w->selector.request;
  WindowRecord* window = &w->window;
  label_make(w, &w->path_label, &w->path_label_value, kTextPath);
  w->path_value = TextValue{kSelectorPath, 0, w->path_text, kPathSize, kPathSize - 1};
  input_init(&w->path_input, &w->path_value, window);
  attach(w, &w->path_input.gadget);
  w->has_recent = recent_texts_fill(w);
  if (w->has_recent) {
    w->recent_value = GadgetValue{kSelectorRecent, 0, VALUE_ARRAY_RAW, w->recent_texts};
    button_menu_init(&w->recent_menu, &w->recent_value, window);
    attach(w, &w->recent_menu.gadget);
  }
  if (r->extension_lists) {
    w->filter_value = GadgetValue{kSelectorFilter, w->lists.filter_on ? 1u : 0u,
                                  text_kind(kTextFilter), message_text_or_empty(kTextFilter)};
    control_init(&w->filter_box, &w->filter_value, window);
    attach(w, &w->filter_box.gadget);
  }
  label_make(w, &w->name_label, &w->name_label_value,
             (r->flags & kRequestFolder) ? kTextFolder : kTextFile);
  w->name_value = TextValue{kSelectorName, 0, w->name_text, kPathSize, kPathSize - 1};
  input_init(&w->name_input, &w->name_value, window);
  attach(w, &w->name_input.gadget);
  edit_menu_texts(w->name_menu);
  w->name_menu[5] = file_selector_match_extension(r);
  w->name_menu[6] = nullptr;
  // Without a text for matching the extension, the name field gets no extra menu texts, not even
  // the edit entries just filled in.
  w->name_input.menu_texts = w->name_menu[5] ? w->name_menu : nullptr;
  if (r->format_names) {
    label_make(w, &w->type_label, &w->type_label_value, kTextType);
    // The choice is unsigned, so a negative chosen_format is shown as the first format.
    w->type_value = GadgetValue{kSelectorType, uint32_t(std::max(r->chosen_format, 0)),
                                VALUE_ARRAY_RAW, r->format_names};
    button_menu_init(&w->type_menu, &w->type_value, window);
    attach(w, &w->type_menu.gadget);
  }
  // At opening folder_rows is still null here. selector_lists_reload sets the source again once
  // the rows are filled, and the same goes for the file list.
  w->folder_value = GadgetValue{kSelectorFolders, 0, VALUE_ARRAY, w->folder_rows};
  list_files_init(&w->folder_list, &w->folder_value, window);
  w->folder_list.list_flags |= LIST_CONTEXT_REPORTS;
  // With several entries to choose, the lists read the buttons in the selection context first:
  // Control and a click toggles a row and Shift and a click extends the range, where a plain
  // list would take them for a drag scroll and a double click that confirms.
  const uint32_t choosing = (r->flags & kRequestMultiple) ? LIST_BUTTONS_5800 : 0;
  // A click below the last row chooses nothing: it took the last file, and a double click there
  // went into the last folder.
  w->folder_list.list_flags |= choosing | LIST_PRESS_PAST_END;
  dialog_list_attach(&w->window, &w->folder_list);
  w->header_titles[0] = message_text_or_empty(kTitleName);
  w->header_titles[1] = message_text_or_empty(kTitleSize);
  w->header_titles[2] = message_text_or_empty(kTitleModified);
  w->header_titles[3] = nullptr;
  w->header_value = GadgetValue{kSelectorHeader, uint32_t(w->lists.sort_column), VALUE_ARRAY,
                                w->header_titles};
  header_init(&w->header, &w->header_value, window);
  // The header works on the record's own array: the layout writes the edges there and
  // boundaries_take reads them back.
  w->header.edges = w->header_edges;
  w->header.mark_points = w->header_mark;
  if (w->lists.descending) w->header.header_flags |= HEADER_REVERSED;
  attach(w, &w->header.gadget);
  w->file_value = GadgetValue{kSelectorFiles, 0, VALUE_ARRAY, w->file_rows};
  list_files_init(&w->file_list, &w->file_value, window);
  // Files report the context button only when several may be chosen, while the folder list above
  // does so in every mode.
  if (r->flags & kRequestMultiple) w->file_list.list_flags |= LIST_CONTEXT_REPORTS;
  w->file_list.list_flags |= choosing | LIST_PRESS_PAST_END;
  dialog_list_attach(&w->window, &w->file_list);
  selector_rows_attach(w);
  w->sizer_value = SizerValue{kSelectorSizer, 0, 2, 0};
  sizer_init(&w->sizer, &w->sizer_value, window);
  attach(w, &w->sizer.gadget);
  options_build(&w->options, r, window);
  uint32_t confirm_text = (r->flags & kRequestSave)     ? kTextSave
                          : (r->flags & kRequestFolder) ? kTextSelect
                                                        : kTextLoad;
  button_make(w, button_exit_init, &w->confirm, &w->confirm_value, kSelectorConfirm, confirm_text,
              "ok");
  button_make(w, button_init, &w->parent, &w->parent_value, kSelectorParent, kTextParent,
              "f_parent");
  button_make(w, button_file_init, &w->new_folder, &w->new_folder_value, kSelectorNewFolder,
              kTextNewFolder, nullptr);
  button_make(w, button_init, &w->help, &w->help_value, kSelectorHelp, kTextHelp, "help");
  button_make(w, button_cancel_init, &w->cancel, &w->cancel_value, kSelectorCancel, kTextCancel,
              "close");
  w->scan_gauge_value = RangeValue{0, 0, 255, 0};
  gauge_init(&w->scan_gauge, &w->scan_gauge_value, window);
  attach(w, &w->scan_gauge.gadget);
  gauge_disable(&w->scan_gauge);
  // The window's popup serves the fields' edit menus and the lists' context menus.
  w->popup_value = GadgetValue{0, 0, VALUE_ARRAY_RAW, w->popup_texts};
  w->popup_texts[0] = nullptr;
  // The popup is bound to the window instead of being attached with the other gadgets, which is
  // why gadgets_release also clears window.popup_menu.
  button_init(&w->popup, &w->popup_value, window);
  w->popup.button_flags |= BUTTON_CHOICE;
  popup_menu_bind(&w->popup, &w->popup_value, window);
  w->built = true;
}

// Closing: with keep only the gadgets go; otherwise the lists, the slot, the remembered
// geometry and the window.
void selector_release(FileSelectorWindow* selector, int32_t keep) {
  SelectorWindowRecord* w = record_of(selector);
  if (keep) {
    boundaries_take(w);
    gadgets_release(w);
    return;
  }
  // Gadgets go first, as their release reads the column boundaries that columns_store then writes.
  // The record itself is freed last, so neither w nor selector may be used after this call.
  gadgets_release(w);
  columns_store(w);
  display_settings_close_if_open(w->display_settings);
  FileModuleState* s = file_state();
  if (s) {
    // Gives the slot back, so that the next selector can open in this position of the cascade.
    s->selector_slots &= ~(1u << w->slot);
    // A window without a size leaves the remembered placement alone.
    if (w->window.width && w->window.height) {
      s->selector = Placement{w->window.x, w->window.y, w->window.width, w->window.height};
      s->selector_split = w->split;
    }
  }
  directory_lists_free(&w->lists);
  std::free(w->folder_rows);
  std::free(w->file_rows);
  std::free(w->rows.folder_entries);
  std::free(w->rows.file_entries);
  std::free(w->answer_texts);
  window_remove(&w->window);
  std::free(w);
}

// Shows the request's name; an error marks the field (bits 29-30) and gives it the keys.
void selector_name_show(FileSelectorWindow* selector, int32_t error) {
  SelectorWindowRecord* w = record_of(selector);
  // The text is copied even when no gadgets exist: the name field reads name_text, so the next
  // build shows it.
  text_copy_chars(selector->request->name, w->name_text, kPathSize);
  w->name_error = error;
  if (!w->built) return;
  uint64_t mark = uint64_t(3) << kNameMarkShift;
  // Both bits are cleared before the new error goes in, so error 0 removes the mark. Error 2 sets
  // bit 30 and leaves bit 29 clear.
  w->name_input.input_flags = (w->name_input.input_flags & ~mark) | (uint64_t(error & 3) << kNameMarkShift);
  input_update(&w->name_input);
  if (error) w->window.focus_gadget = &w->name_input.gadget;
}

void placement_compute(SelectorWindowRecord* w) {
  FileModuleState* s = file_state();
  DisplayGeometry g{};
  display_geometry_get(&g);
  int32_t sw = g.width, sh = g.height;
  int32_t width, height;
  // A width below zero means there is no placement to take over. Otherwise position, size and
  // split are taken as they are, and the slot does not shift the window.
  if (s && s->selector.width >= 0) {
    w->window.x = s->selector.left;
    w->window.y = s->selector.top;
    w->window.width = s->selector.width;
    w->window.height = s->selector.height;
    w->split = s->selector_split;
    return;
  }
  if (w->selector.request->parent) {
    // On a 1920 by 1080 screen a selector with a parent becomes 896 * 3 / 4 = 672 wide and 33 +
    // 576 = 609 high, which centres it at 624, 235.
    width = sw * 70 / 150 * 3 / 4;
    height = sh / 32 + 24 * 24;
  } else {
    width = sw * 70 / 150;
    height = sw * 70 / 130;
  }
  // The minimum is applied after the screen's limit, so it wins on a screen smaller than that.
  width = std::max(std::min(width, sw), kMinimumSize);
  height = std::max(std::min(height, sh), kMinimumSize);
  int32_t x = (sw - width) / 2, y = (sh - height) / 2;
  // Slots spread the windows so that they do not cover each other: the low two bits choose one of
  // four offsets, and each further group of four moves by 1/64 of the screen. With the 672 by 609
  // window above, slot 5 gives x = 624 - 168 + 30 = 486 and y = 235 - 76 + 16 = 175.
  if (w->slot & 1) {
    x -= width / 4;
    y -= height / 8;
  }
  if ((w->slot & 2) && w->slot != 13) {
    x += width / 8;
    y -= height / 4;
  }
  x += (w->slot / 4) * sw / 64;
  y += (w->slot / 4) * sh / 64;
  w->window.x = x;
  w->window.y = y;
  w->window.width = width;
  w->window.height = height;
  // A split below 1 tells the layout to choose the default split itself.
  w->split = 0;
}

}  // namespace

SelectorWindowRecord* selector_window_of(FileRequest* request) {
  // Null also while a request is still opening, since file_select sets request->selector only once
  // the window is open.
  return request && request->selector ? record_of(request->selector) : nullptr;
}

void selector_lists_reload(SelectorWindowRecord* w) {
  w->folder_rows =
      rows_fill(w->lists.folders, w->folder_rows, &w->rows.folder_entries, &w->row_capacity[0]);
  w->file_rows = rows_fill(w->lists.files, w->file_rows, &w->rows.file_entries, &w->row_capacity[1]);
  // rows_fill may have moved the arrays while growing them, so the sources are set again on each
  // reload.
  w->folder_value.source = w->folder_rows;
  w->file_value.source = w->file_rows;
  // A cursor of -1 means no row. The unsigned choice then becomes 0, but the row is not selected
  // below.
  w->folder_value.choice = uint32_t(std::max(w->lists.folders.cursor, 0));
  w->file_value.choice = uint32_t(std::max(w->lists.files.cursor, 0));
  // While a scan makes the rows, a cursor row not made yet waits: the list shows its top.
  const bool scanning = w->lists.scan != nullptr;
  const bool file_cursor = w->lists.files.cursor >= 0 && (!scanning || w->lists.files.cursor < w->lists.files.count);
  const bool folder_cursor = w->lists.folders.cursor >= 0 &&
                             (!scanning || w->lists.folders.cursor < w->lists.folders.count);
  if (scanning && !file_cursor) w->file_value.choice = 0;
  if (scanning && !folder_cursor) w->folder_value.choice = 0;
  if (!w->built) return;
  // New rows: the lists count and fetch them again.
  for (ListGadget* list : {&w->folder_list, &w->file_list}) {
    list->list_flags &= ~LIST_COUNT_KNOWN;
    list->cached_entry = nullptr;
    list->current_row = static_cast<GadgetValue*>(list->gadget.value)->choice;
  }
  list_update(&w->folder_list);
  list_update(&w->file_list);
  if (file_cursor) list_select_row(&w->file_list, uint32_t(w->lists.files.cursor));
  if (folder_cursor) list_select_row(&w->folder_list, uint32_t(w->lists.folders.cursor));
  text_copy_chars(w->lists.path_field, w->path_text, kPathSize);
  input_update(&w->path_input);
}

// The gentler form of selector_lists_reload: the path field is left alone, each view stays where
// it is, and a cursor is taken over only when its row exists. The file cursor is brought into view
// only when bring_cursor asks for it.
void selector_lists_refill(SelectorWindowRecord* w, bool bring_cursor) {
  w->folder_rows =
      rows_fill(w->lists.folders, w->folder_rows, &w->rows.folder_entries, &w->row_capacity[0]);
  w->file_rows = rows_fill(w->lists.files, w->file_rows, &w->rows.file_entries, &w->row_capacity[1]);
  w->folder_value.source = w->folder_rows;
  w->file_value.source = w->file_rows;
  const SelectorEntryList* lists[2] = {&w->lists.folders, &w->lists.files};
  GadgetValue* values[2] = {&w->folder_value, &w->file_value};
  ListGadget* gadgets[2] = {&w->folder_list, &w->file_list};
  for (int i = 0; i < 2; ++i) {
    const int32_t cursor = lists[i]->cursor;
    if (cursor >= 0 && cursor < lists[i]->count) values[i]->choice = uint32_t(cursor);
    if (!w->built) continue;
    ListGadget* list = gadgets[i];
    list->list_flags &= ~LIST_COUNT_KNOWN;
    list->cached_entry = nullptr;
    if (cursor >= 0 && cursor < lists[i]->count) list->current_row = uint32_t(cursor);
    // The rows move under the view, the view stays where the user left it.
    const uint32_t force = list->list_flags & LIST_NO_FORCE_VIEW;
    // The flag is set just for this update. Its earlier state is kept in force and put back
    // afterwards, so a list that had it set keeps it.
    list->list_flags |= LIST_NO_FORCE_VIEW;
    list_update(list);
    list->list_flags = (list->list_flags & ~LIST_NO_FORCE_VIEW) | force;
  }
  if (w->built && bring_cursor && w->lists.files.cursor >= 0)
    list_select_row(&w->file_list, uint32_t(w->lists.files.cursor));
}

void selector_rows_texts_refresh(SelectorWindowRecord* w) {
  // For entries whose display texts were replaced while their order stayed the same. Row i must
  // still belong to entry i of the last fill, and the closing null ends the loop. The cached
  // entries are dropped below so that the lists do not go on using an old text.
  for (int32_t i = 0; w->folder_rows && w->rows.folder_entries && w->folder_rows[i]; ++i)
    w->folder_rows[i] = w->rows.folder_entries[i]->display;
  for (int32_t i = 0; w->file_rows && w->rows.file_entries && w->file_rows[i]; ++i)
    w->file_rows[i] = w->rows.file_entries[i]->display;
  w->folder_list.cached_entry = nullptr;
  w->file_list.cached_entry = nullptr;
}

const RecentPathList* selector_recent_list(SelectorWindowRecord* w) {
  FileModuleState* s = file_state();
  int32_t kind = w->selector.request->kind;
  // Kinds count from 1, so kind 3 uses recent[2]. Kind 0 or one above kRecentLists has no recent
  // paths.
  if (!s || kind < 1 || kind > kRecentLists) return nullptr;
  return &s->recent[kind - 1];
}

void selector_presets_open(SelectorWindowRecord* w, bool save) {
  FileRequest* outer = w->selector.request;
  FileRequest* nested = &w->preset_request;
  // The window has room for one preset request, so an open one is closed before its record is
  // initialized again.
  if (nested->selector) file_request_close(nested, 0);
  file_request_init(nested);
  nested->kind = 3;
  file_request_remember(nested, 0);
  nested->parent = outer->parent ? outer->parent : &w->window;
  nested->title = save ? kPresetSaveTitle : kPresetLoadTitle;
  if (save) nested->flags |= kRequestSave;
  // format_presets_file receives only the nested request, and data leads it back to the request
  // whose options the presets concern.
  nested->data = outer;
  nested->done = format_presets_file;
  w->selector.nested = nested;
  file_select(nested, 0);
}

void file_selector_options_update(SelectorWindowRecord* w, int redraw) {
  if (!w->built) return;
  options_update(&w->options, w->selector.request, &w->selector.flags, redraw != 0);
  // The chosen format decides which option gadgets are in use, so the panel's height can change
  // and everything is placed again. With redraw 0 the caller must run the layout itself.
  if (redraw) file_selector_layout(w);
}

void file_selector_layout(SelectorWindowRecord* w) {
  if (!w->built) return;
  FileRequest* r = w->selector.request;
  // Must come first: it needs the header's old rectangle together with the old edges, and both are
  // overwritten below.
  boundaries_take(w);
  int32_t W = w->window.width, H = w->window.height;
  const int32_t m = 4;
  auto height_of = [](const GadgetRecord& g) { return std::max(g.box.min_height, 12); };
  int32_t rh = std::max(height_of(w->path_input.gadget), height_of(w->confirm.gadget));
  // All labels share one column, so that the fields start at the same x. With a widest label of 60
  // the fields begin at 2 * 4 + 60 = 68.
  int32_t label_width = std::max(w->path_label.gadget.box.min_width, w->name_label.gadget.box.min_width);
  if (r->format_names) label_width = std::max(label_width, w->type_label.gadget.box.min_width);
  int32_t field_left = 2 * m + label_width;
  int32_t y = m;
  // Path row, with the recent-path menu at its right.
  int32_t path_right = W - m;
  if (w->has_recent) {
    // The menu is as wide as its longest path, but at most half the row: the path field keeps
    // the other half however long the remembered paths are.
    const int32_t half = std::max(0, (W - m - field_left) / 2);
    // In a window 600 wide with fields from 68, half is 264, so a menu wanting 400 gets 264. It
    // starts at 332 and the path field ends at 328, one margin before it. The menu never gets
    // narrower than two row heights, even where that is more than half.
    int32_t mw = std::max(std::min(w->recent_menu.gadget.box.min_width, half), 2 * rh);
    w->recent_menu.gadget.box.rect = {W - m - mw, y, W - m, y + rh};
    path_right = W - 2 * m - mw;
    button_update(&w->recent_menu);
  }
  w->path_label.gadget.box.rect = {m, y, m + label_width, y + rh};
  w->path_input.gadget.box.rect = {field_left, y, path_right, y + rh};
  y += rh + m;
  // Name row, with the filter box at its right.
  int32_t name_right = W - m;
  if (r->extension_lists) {
    int32_t fw = w->filter_box.gadget.box.min_width;
    w->filter_box.gadget.box.rect = {W - m - fw, y, W - m, y + rh};
    name_right = W - 2 * m - fw;
    control_update(&w->filter_box);
  }
  w->name_label.gadget.box.rect = {m, y, m + label_width, y + rh};
  w->name_input.gadget.box.rect = {field_left, y, name_right, y + rh};
  y += rh + m;
  if (r->format_names) {
    int32_t tw = std::max(w->type_menu.gadget.box.min_width, 120);
    w->type_label.gadget.box.rect = {m, y, m + label_width, y + rh};
    w->type_menu.gadget.box.rect = {field_left, y, std::min(field_left + tw, W - m), y + rh};
    label_update(&w->type_label);
    button_update(&w->type_menu);
    y += rh + m;
  }
  // The buttons at the bottom: confirm, parent, new folder and help from the left, cancel right.
  int32_t bottom = H - m - rh;
  ButtonGadget* left_buttons[] = {&w->confirm, &w->parent, &w->new_folder, &w->help};
  int32_t bx = m;
  for (ButtonGadget* b : left_buttons) {
    int32_t bw = b->gadget.box.min_width + 2 * m;
    b->gadget.box.rect = {bx, bottom, bx + bw, H - m};
    bx += bw + m;
    button_update(b);
  }
  int32_t cw = w->cancel.gadget.box.min_width + 2 * m;
  w->cancel.gadget.box.rect = {W - m - cw, bottom, W - m, H - m};
  button_update(&w->cancel);
  selector_scan_gauge_place(w, bx + m, bottom + rh / 4, W - 2 * m - cw - m, H - m - rh / 4);
  // The option rows take the panes' height while the panes keep room for a few rows.
  int32_t panel_height = options_height(&w->options, W - 2 * m, m);
  int32_t min_panes = 4 * rh;
  // The panes keep four row heights before the options get any room. With rows of 20, y 76 and
  // bottom 476, a panel of 150 starts at 322; one of 400 would start at 72, so 156 is used and the
  // rows that do not fit above 472 are hidden.
  int32_t panel_top = std::max(y + min_panes, bottom - m - panel_height);
  int32_t panel_end = options_layout(&w->options, m, W - m, panel_top, bottom - m, m);
  // options_layout answers its top when it placed no row, and the panes then reach down to the
  // buttons.
  int32_t panes_bottom = panel_end > panel_top ? panel_top - m : bottom - m;
  // The panes: folders left of the sizer, the header over the files right of it. The default
  // split is a quarter of the width, widened below to show the folder names whole.
  const bool default_split = w->split < 1;
  if (default_split) w->split = W / 4;
  // Applies to a remembered or dragged split too, so both panes stay reachable after the window
  // shrinks. In a window 800 wide the split lies between 100 and 700, and the default is 200.
  w->split = std::clamp(w->split, W / 8, W - W / 8);
  int32_t sizer_width = m + 2;
  w->folder_list.gadget.box.rect = {m, y, w->split, panes_bottom};
  w->sizer.gadget.box.rect = {w->split, y, w->split + sizer_width, panes_bottom};
  w->sizer.min_x = W / 8;
  w->sizer.max_x = W - W / 8;
  w->sizer.min_y = w->sizer.max_y = y;
  w->sizer_value.x = w->split;
  w->sizer_value.y = y;
  int32_t files_left = w->split + sizer_width;
  int32_t header_height = std::max(w->header.gadget.box.min_height, rh);
  w->header.gadget.box.rect = {files_left, y, W - m, y + header_height};
  int32_t header_width = W - m - files_left;
  // Edges count from the header's left side, not from the window's.
  w->header_edges[0] = w->boundaries[0] * header_width / 256;
  w->header_edges[1] = w->boundaries[1] * header_width / 256;
  w->header_edges[2] = header_width;
  w->header_laid_out = true;
  w->file_list.gadget.box.rect = {files_left, y + header_height, W - m, panes_bottom};
  w->lists.list_height = panes_bottom - y - header_height;
  w->lists.row_height = w->file_list.row_height;
  label_update(&w->path_label);
  label_update(&w->name_label);
  input_update(&w->path_input);
  input_update(&w->name_input);
  // The folder list is updated ahead of the other gadgets because the default split below reads
  // its view and its widest row.
  list_update(&w->folder_list);
  if (default_split) {
    // The folder pane's frame and scroll bar beside its rows, then the widest row: the pane
    // takes up to half the window for it.
    const Rect& box = w->folder_list.gadget.box.rect;
    const int32_t chrome = (box.x2 - box.x1) - (w->folder_list.view.x2 - w->folder_list.view.x1);
    const int32_t wanted = std::min(m + chrome + folder_rows_widest(w), W / 2);
    if (wanted > w->split) {
      // The split is now at least 1, so the nested call does not take it for a default and the
      // recursion goes one level deep. At width 800, with 20 of frame and scroll bar and a widest
      // row of 250, it becomes 4 + 20 + 250 = 274 instead of 200.
      w->split = wanted;
      w->header_laid_out = false;  // the column boundaries stay as they are
      file_selector_layout(w);
      return;
    }
  }
  header_update(&w->header);
  list_update(&w->file_list);
  sizer_update(&w->sizer);
  if (w->window.flags & WINDOW_OPEN) {
    Rect all{0, 0, W, H};
    window_redraw_rect(&w->window, &all);
  }
}

Status file_select(FileRequest* request, int32_t mode) {
  // Mode -1 builds the gadgets again in the window that is already open, keeping the lists and the
  // typed texts. It fails when the request has no selector. Any other mode opens a new window.
  if (mode == -1) {
    SelectorWindowRecord* w = selector_window_of(request);
    if (!w) return STATUS_FAILED;
    title_set(w);
    gadgets_release(w);
    gadgets_build(w);
    file_selector_options_update(w, 0);
    selector_lists_reload(w);
    file_selector_layout(w);
    return STATUS_OK;
  }
  // Cleared first, so that the done callback of a failed opening finds no selector in the request.
  request->selector = nullptr;
  // The zeroed record matters: null row arrays with capacity 0 are what rows_fill can grow from,
  // and built stays false until the gadgets exist.
  auto* w = static_cast<SelectorWindowRecord*>(std::calloc(1, sizeof(SelectorWindowRecord)));
  if (!w) {
    request->done(request, STATUS_NO_MEMORY);
    return STATUS_NO_MEMORY;
  }
  window_init(&w->window);
  w->window.handler = file_selector_handler;
  w->window.owner = request->parent;
  w->window.style = THEME_LOOK_DIALOG;
  w->window.flags |= WINDOW_SIZE_MESSAGES;
  FileModuleState* s = file_state();
  uint32_t slots = s ? s->selector_slots : 0;
  // The lowest free slot from 0 to 12 is taken. When all are in use, further windows share slot
  // 13.
  w->slot = 13;
  for (int32_t i = 0; i < 13; ++i)
    if (!(slots & (1u << i))) {
      w->slot = i;
      break;
    }
  if (s) s->selector_slots |= 1u << w->slot;
  w->selector.request = request;
  w->selector.release = selector_release;
  w->selector.name_show = selector_name_show;
  uint32_t kind = request_kind_bits(request);
  w->selector.flags = kind << kSelectorKindShift;
  // The filter setting is kept apart for each kind of request: saving without flag 0x40 is kind 1
  // and looks at bit 1 of name_filters.
  if (request->extension_lists && s && (s->name_filters & (1u << kind))) {
    w->selector.flags |= kSelectorFilterOn;
    w->lists.filter_on = true;
  }
  w->lists.request = request;
  w->lists.files.cursor = request->list_position;
  w->lists.files.anchor = w->lists.folders.anchor = -1;
  w->help_topic = request->help_topic          ? uint32_t(request->help_topic)
                  : (request->flags & kRequestSave)   ? 0x1008001E
                  : (request->flags & kRequestFolder) ? 0x10080030
                                                      : 0x1008001C;
  columns_load(w);
  placement_compute(w);
  title_set(w);
  window_add(&w->window);
  if (window_open(&w->window) != STATUS_OK) {
    // Undoes what was done so far, slot bit, window list and record, before done is called.
    // Nothing of w is touched after that.
    if (s) s->selector_slots &= ~(1u << w->slot);
    window_remove(&w->window);
    std::free(w);
    request->suggested_name = nullptr;
    request->done(request, STATUS_DENIED);
    return STATUS_DENIED;
  }
  // From here on selector_window_of finds the window, and the release and name_show callbacks can
  // be reached through the request.
  request->selector = &w->selector;
  text_copy_chars(request->name, w->name_text, kPathSize);
  text_copy_chars(request->folder, w->lists.path_field, kPathSize);
  // The file list's cursor starts at the request's list position (the row its caller kept).
  selector_scan_start(w, 1);
  // The same order as in a rebuild: the options and the lists need built gadgets, and the layout
  // comes last because it measures labels, option rows and folder rows.
  gadgets_build(w);
  file_selector_options_update(w, 0);
  selector_lists_reload(w);
  file_selector_layout(w);
  return STATUS_OK;
}

int file_selector_handler(MessageRecord* m) {
  // The cast holds only while the window that the message names lies at the very start of
  // SelectorWindowRecord.
  auto* w = reinterpret_cast<SelectorWindowRecord*>(m->target);
  FileRequest* r = w->selector.request;
  switch (m->code) {
    case MSG_KEY:
      return selector_key(w, m);
    case MSG_CHANGED:
      return selector_command(w, m);
    case MESSAGE_RESIZED:
      // No redraw is asked for here, since that would run the layout a second time before the call
      // below.
      file_selector_options_update(w, 0);
      file_selector_layout(w);
      return 0;
    case MSG_IDLE:
      // The directory scan moves on in idle messages, so rows can still arrive after the window is
      // shown.
      selector_scan_poll(w);
      return 0;
    case MSG_CLOSE_REQUEST:
    case MSG_CLOSE:
      // An earlier confirmation must not count when the window is closed this way. The close may
      // free the record, so w is not used after it.
      w->selector.flags &= ~kSelectorConfirmed;
      file_request_close(r, 0);
      return 0;
    case MSG_REBUILD:
      // A rebuild takes two messages: with MF_OFF the request is closed with 1, and without it the
      // gadgets are made anew in the same window. If they are already gone by then, the
      // gadgets_release inside file_select does nothing.
      if (m->flags & MF_OFF) file_request_close(r, 1);
      else file_select(r, -1);
      return 0;
    default:
      return window_default_handler(m);
  }
}
