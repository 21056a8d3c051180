// The file selector window: the program's own window for choosing files and folders. A caller
// fills a FileRequest and calls file_select; the window shows the request's folder with its
// folder list (places, the folders of the path, the subfolders) and file list, a path field and
// a name field, and the buttons to confirm, go to the parent folder and cancel. It never blocks:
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
#include "gui/label.h"
#include "gui/list_view.h"
#include "gui/text_input.h"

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
};

struct SelectorWindowRecord {
  WindowRecord window;  // first: the engine's window is the record
  FileSelectorWindow selector;
  DirectoryLists lists;
  int32_t slot;
  int32_t split;
  uint32_t help_topic;
  bool built;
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
  ButtonGadget confirm, parent, cancel;
  GadgetValue confirm_value, parent_value, cancel_value;
};

// Mode 0 opens a selector for the request; -1 rebuilds an open one after a language change.
// 0 when the window is open; 14 when it cannot be opened and 1000 without memory, after the
// completion callback has been called with that status.
Status file_select(FileRequest* request, int32_t mode);
int file_selector_handler(MessageRecord* message);
void file_selector_layout(SelectorWindowRecord* window);
// The open selector of a request, or null.
SelectorWindowRecord* selector_window_of(FileRequest* request);
