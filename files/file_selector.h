// What the file requests need of an open file selector: its confirmed and filter state, the
// entries selected in its lists, a nested request it opened, and the operations through which
// the selector window releases its gadgets and closes, and shows its name field.
#pragma once
#include <cstdint>

struct FileRequest;
struct FileSelectorWindow;

// Selector flags.
constexpr uint32_t kSelectorConfirmed = 0x1;
constexpr uint32_t kSelectorFilterOn = 0x4;
constexpr uint32_t kSelectorKindShift = 16;  // bits 16-17: the request kind of the filter state

// The error mark of an empty name.
constexpr int32_t kNameFieldEmpty = 3;

struct FileSelectorWindow {
  FileRequest* request;
  FileRequest* nested;      // a request the selector opened (format presets), or null
  uint32_t flags;
  int32_t cursor_row;       // the file list's cursor row
  // The selection in list order: the paths found in the selected folders, then the names of
  // the selected files.
  const char* const* selected_folders;
  int32_t folder_count;
  const char* const* selected_files;
  int32_t file_count;
  // With keep set: closes the child windows and releases the gadgets. Then, without keep: frees
  // the entry lists, stores the columns and placement, and closes, removes and frees the window.
  void (*release)(FileSelectorWindow* selector, int32_t keep);
  // Shows the request's name again (error 0), or marks the name field with an error and gives
  // it the keys.
  void (*name_show)(FileSelectorWindow* selector, int32_t error);
};
