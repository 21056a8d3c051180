// Multiple selection in the file selector's lists: clicks that toggle a row or select a range
// from the anchor, moving the cursor with the selection extended, the examination of selected
// folders for the file named after them, and the texts of a confirmed selection.
#pragma once
#include <cstdint>

#include "files/directory_scan.h"

// How a click selects: toggle the row, select the range from the anchor, or make the row the
// only one.
enum SelectClick : int32_t { kClickPlain, kClickToggle, kClickRange };

// A click on row (with multiple selection); the rows are renumbered.
void selection_click(SelectorEntryList* list, bool folders, int32_t row, int32_t kind);
// Moves the cursor one row (step -1 or +1) extending the selection; false at either end.
bool selection_extend(SelectorEntryList* list, bool folders, int32_t step);
// Examines each selected folder not yet examined: the first file inside it named after it with
// the first extension of one of the formats (or the whole name of a '&' entry) that can be
// opened for reading is taken; folders without one are deselected. Then the rows are numbered.
void folders_examine(SelectorEntryList* list, const char* const* extension_lists);
// The file path a selected folder holds, or null.
const char* entry_found_path(const SelectorEntry* entry);
// The answer's texts in one heap block: the paths found in the selected folders, then the names
// of the selected files, each array null-ended. Null without memory; the counts go to the outs.
const char** selection_texts(const DirectoryLists* lists, int32_t* folders, int32_t* files);
