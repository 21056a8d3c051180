// The file selector's commands: what its gadgets do (path and name fields, the suggested name,
// the file-type, recent-path and filter choices, the lists, the sort header, "New folder",
// "Parent", Help, confirm and cancel), typed names with automatic file-type detection, and the
// confirmation checks. The rules that need no window are callable on a request alone.
#pragma once
#include <cstdint>

#include "foundation/file_request.h"
#include "foundation/status.h"

struct SelectorWindowRecord;
struct FileSelectorWindow;
struct MessageRecord;

// A name typed for a new folder: one name under the present folder, never a path ('/', "..",
// a leading '~', control characters, or empty).
bool folder_name_acceptable(const char* name);
// Makes the folder named by the request's name inside its folder and enters it. 0 made; error
// mark 1 for an empty name, 2 when it was refused or could not be made.
int32_t new_folder_make(FileRequest* request);

// What Return in the name field does with a typed name.
enum TypedName : int32_t { kTypedConfirm, kTypedWait };
// Decides it; the chosen format may change (format_changed) and the name may gain the chosen
// format's extension (name_changed).
int32_t typed_name_step(FileRequest* request, bool* format_changed, bool* name_changed);
// The confirm button's first check: false when the name belongs to another format, which
// becomes the chosen one (nothing is confirmed).
bool confirm_format_check(FileRequest* request);
// A new file type: the typed name's extension follows it. True when the name changed.
bool file_type_name_follow(FileRequest* request, int32_t new_format, bool quality_shown);
// The file whose name was clicked may belong to another format: it becomes the chosen one.
bool clicked_name_format(FileRequest* request);

// The window's change notices (code 0x100000).
int selector_command(SelectorWindowRecord* window, MessageRecord* message);
// After the request's values were changed from outside the window (loaded presets): the type
// menu follows the chosen format, the option gadgets show the values for it and the selector
// is laid out again.
void file_selector_values_taken(FileSelectorWindow* selector);
// True when the selector's render-mode menu offers a fourth choice ("Final").
bool file_selector_offers_final_render(FileSelectorWindow* selector);
// Shared steps of commands and keys.
void selector_rescan(SelectorWindowRecord* window, int keep_cursor);
void selector_name_refresh(SelectorWindowRecord* window);
void selector_parent(SelectorWindowRecord* window);
void selector_help(SelectorWindowRecord* window);
// Activates the file list's cursor row with the open flag (its name, then confirmation).
void selector_open_cursor(SelectorWindowRecord* window);
// The selection of a list changed: folders are examined, the answer texts follow.
void selector_selection_changed(SelectorWindowRecord* window, bool folders);
