// The file selector window: the program's own window for choosing files and folders. A caller
// fills a FileRequest and calls file_select; the window shows the request's folder with its
// folder list (places, the folders of the path, the subfolders) and file list, a path field and
// a name field with the suggested name in its menu, the recent-path and file-type menus, the sort
// header of the file list, the option panel, and the buttons to confirm, go to the parent
// folder, make a new folder, ask for help and cancel. It never blocks:
// the answer reaches the request's completion callback when the window closes (0 confirmed,
// 10 cancelled). Several selectors may be open at once, each in its own placement slot.
#pragma once
#include <cstdint>

#include "display/window_record.h"
#include "files/directory_scan.h"
#include "files/file_selector.h"
#include "foundation/status.h"
#include "gui/button.h"
#include "gui/check_box.h"
#include "gui/column_header.h"
#include "gui/gauge.h"
#include "gui/label.h"
#include "gui/list_view.h"
#include "gui/sizer.h"
#include "gui/text_input.h"
#include "windows/selector/file_selector_options.h"
#include "windows/selector/selector_rows.h"

constexpr int32_t kSelectorSlots = 14;

// Gadget values (the id each gadget's change notice carries).
enum SelectorGadget : uint32_t {
  kSelectorPath = 1,
  kSelectorFilter = 2,
  kSelectorName = 3,
  kSelectorFolders = 4,
  kSelectorFiles = 5,
  kSelectorConfirm = 6,
  kSelectorParent = 7,
  kSelectorCancel = 8,
  kSelectorRecent = 9,
  kSelectorType = 10,
  kSelectorHeader = 11,
  kSelectorSizer = 12,
  kSelectorNewFolder = 13,
  kSelectorHelp = 14,
  kSelectorPopup = 15,
};

// Which menu the window's popup shows.
enum SelectorPopup : int32_t { kPopupNone, kPopupFiles, kPopupFolders };

struct SelectorWindowRecord {
  WindowRecord window;  // first: the engine's window is the record
  FileSelectorWindow selector;
  DirectoryLists lists;
  int32_t slot;
  int32_t split;
  uint32_t help_topic;
  bool built;
  struct DisplaySettingsWindow* display_settings;  // opened by the gamma "Setup" button
  char title[84];
  LabelGadget path_label, name_label;
  GadgetValue path_label_value, name_label_value;
  InputGadget path_input, name_input;
  TextValue path_value, name_value;
  char path_text[kPathSize], name_text[kPathSize];
  CheckBoxGadget filter_box;
  GadgetValue filter_value;
  ListGadget folder_list, file_list;
  GadgetValue folder_value, file_value;
  const char** folder_rows;  // null-ended display texts of the two lists
  const char** file_rows;
  int32_t row_capacity[2];
  SelectorRows rows;  // the lists' row drawers, with the entries of their rows
  ButtonGadget confirm, parent, cancel, new_folder, help;
  GadgetValue confirm_value, parent_value, cancel_value, new_folder_value, help_value;
  ButtonGadget recent_menu, type_menu;
  GadgetValue recent_value, type_value;
  const char* recent_texts[10];
  LabelGadget type_label;
  GadgetValue type_label_value;
  ColumnHeader header;
  GadgetValue header_value;
  const char* header_titles[4];
  int32_t header_edges[3];
  PolygonPoint header_mark[7];
  SizerGadget sizer;
  SizerValue sizer_value;
  // How far a folder scan under way has come, in the button row while it runs.
  GaugeGadget scan_gauge;
  RangeValue scan_gauge_value;
  bool scan_gauge_room;
  int32_t scan_cursor_start;  // the file list's cursor when the scan began (-1 none kept)
  uint32_t scan_shown_seen;   // the lists' scan_shown when their rows were last taken
  // The window's popup: the fields' edit menus and the lists' context menus.
  ButtonGadget popup;
  GadgetValue popup_value;
  const char* popup_texts[6];
  int32_t popup_kind;
  const char* name_menu[8];  // the edit entries, then the suggested name
  SelectorOptionPanel options;
  FileRequest preset_request;  // the nested request for a format preset file
  uint8_t boundaries[2];       // the file list's column boundaries, fractions 0-255 of its width
  bool header_laid_out;
  bool has_recent;
  int32_t name_error;          // the name field's error mark: 1 empty for a new folder, 2 not made, 3 empty
  bool key_pending;
  // The answer's texts: the paths found in the selected folders, the selected files' names.
  const char** answer_texts;
};

// Mode 0 opens a selector for the request; -1 rebuilds an open one after a language change.
// 0 when the window is open; 14 when it cannot be opened and 1000 without memory, after the
// completion callback has been called with that status.
Status file_select(FileRequest* request, int32_t mode);
int file_selector_handler(MessageRecord* message);
void file_selector_layout(SelectorWindowRecord* window);
void file_selector_options_update(SelectorWindowRecord* window, int redraw);
// Shows the lists again after a scan.
void selector_lists_reload(SelectorWindowRecord* window);
// Shows the lists again after a step of a scan: they keep their scroll, their current rows
// following the cursors; with bring_cursor the file list's cursor row is brought into view.
void selector_lists_refill(SelectorWindowRecord* window, bool bring_cursor);
// Takes the rows' display texts again after entries' name blocks were rebuilt (the rows stay).
void selector_rows_texts_refresh(SelectorWindowRecord* window);
// The recent-path list of the request's kind, or null.
const struct RecentPathList* selector_recent_list(SelectorWindowRecord* window);
// Opens the selector's nested request for a format preset file (save set: for writing).
void selector_presets_open(SelectorWindowRecord* window, bool save);
// The open selector of a request, or null.
SelectorWindowRecord* selector_window_of(FileRequest* request);
