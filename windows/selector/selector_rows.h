// The row drawers of the file selector's two lists. The folder list indents each row by its tree
// level (places leftmost, each folder of the path one step further right) and shows the folders
// of the path, the places and the movie folders in their own theme colours. The file list shows
// three columns between the header's boundaries: the name (with the version mark of a scene
// file), the size with its unit, and the modification date with the time when the column has
// room; rows of known scenes carry the band of their row kind, a stripe at the left edge for a
// marked scene and a small box for one that is not done. Selected rows show their order number.
#pragma once
#include <cstdint>

#include "files/directory_scan.h"
#include "foundation/path_buffer.h"
#include "gui/list_view.h"

struct SelectorWindowRecord;

// The texts of a file row's columns, in the program's internal text form.
struct FileRowTexts {
  char name[kPathSize];  // the display text; a marked scene's letter replaced by its mark text
  char size[32];         // number and unit, or "-"
  char date[32];         // the date, or "unknown"
  char time[32];         // the time; empty when unknown
};

// The two lists' drawers and what they share.
struct SelectorRows {
  ListRowDrawer folders, files;  // owner: the selector window
  // The entries of each list in row order (the lists show their display texts).
  SelectorEntry** folder_entries;
  SelectorEntry** file_entries;
  // Labels fetched when the gadgets are built: the size units (80-90), "unknown" and the mark
  // texts of the letters 'v', 'w' and 'x'.
  const char* units[6];
  const char* unknown;
  const char* marks[3];
  int32_t date_width, time_width;  // widest date and time in the list font; 0 not measured
};

// Fetches the labels and installs the drawers on the window's two lists.
void selector_rows_attach(SelectorWindowRecord* window);

// The column texts of a file row.
void file_row_texts(const SelectorRows* rows, const SelectorEntry* entry, FileRowTexts* out);

// The list callbacks: measuring answers the row's content width, drawing paints the row (and
// answers -1 for the list's hit and tip questions: the rows have no items of their own).
int32_t folder_row_measure(ListRowDrawer* drawer);
// The widest content of the folder list's rows, measured in its font.
int32_t folder_rows_widest(SelectorWindowRecord* window);
int32_t folder_row_draw(ListRowDrawer* drawer);
int32_t file_row_measure(ListRowDrawer* drawer);
int32_t file_row_draw(ListRowDrawer* drawer);

// Theme elements of the folder rows and of the scene marks.
constexpr uint32_t kFolderPathElement = 54 << 5;    // "sheet_deformation"
constexpr uint32_t kFolderPlaceElement = 49 << 5;   // "sheet_sound"
constexpr uint32_t kFolderRecordElement = 50 << 5;  // "sheet_camera"
constexpr uint32_t kSceneStripeElement = 47 << 5;   // "error"
// Flag bits of a known scene's row.
constexpr uint32_t kSceneKnown = 0x20, kSceneStriped = 0x80, kSceneNoBox = 0x08;
constexpr uint32_t kSceneKindMask = 0x7;
