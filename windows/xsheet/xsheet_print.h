// Printing from the x-sheet window: the x-sheet of the active table as pages of a character
// grid (frame numbers down both sides, one column a level, with the marks of cells, runs,
// remarks, effect ramps, mover keys and sound waveforms), and single items (a picture as an
// image page, a sound as its waveform sheet) under a one-line heading. Each print first opens
// the printer settings dialog; its completion prints.
#pragma once
#include <cstdint>

#include "files/printer_output.h"
#include "foundation/status.h"
#include "scene/object_store.h"

struct ColumnEntry;
struct SceneRecord;
struct XsheetTable;
struct XsheetWindow;
struct AttributeRecord;

// Window state bits: 100 rows a page was chosen last; the running x-sheet print and item print
// use 100 rows a page.
constexpr uint32_t kXsheetWindowPrintLarge = 0x80000, kXsheetWindowSheetPrintLarge = 0x100000,
                   kXsheetWindowItemPrintLarge = 0x200000;

// Item print flags: 100 rows a page (a wide picture page); an item after the first of several.
constexpr uint32_t kItemPrintLarge = 0x1, kItemPrintFollowing = 0x2;

// The window's pending print: the request the printer settings dialog fills, the window that
// asked (cleared when the dialog answers), the single item, or the ids of several ending with 0.
struct XsheetPrintJob {
  PrintRequest request;
  XsheetWindow* owner;
  ObjectId item;
  ObjectId* ids;
};

// The Print command with the choice of its menu (0 the button) and the alt states: the printer
// settings dialog opens for the x-sheet of the active table.
void xsheet_print_command(XsheetWindow* window, uint32_t choice, bool alt, bool alt2);
void xsheet_print_answered(PrintRequest* request, int32_t result);
// Prints the table's x-sheet (large: 100 rows a page); 41487 without an x-sheet, the printer's
// status when its output does not open or the job could not be written whole (nothing printed).
Status xsheet_print(PrintRequest* request, XsheetTable* table, bool large);

// Print item: one item, or (item 0) the ids of several, ending with 0, which the job takes over
// (freed when the print ends); the printer settings dialog opens for them.
void item_print_command(XsheetWindow* window, ObjectId item, ObjectId* ids, bool large);
void item_print_answered(PrintRequest* request, int32_t result);
// Prints one item, through the level when given (its colours and frame rate), else the scene.
// 0, also for an item told not printable; the printer's status when its output does not open
// or the job could not be written whole.
Status item_print(PrintRequest* request, ColumnEntry* level, SceneRecord* scene, AttributeRecord* item,
                ObjectId id, uint32_t flags);
// Whether a multiple item print is waiting for its dialog.
bool item_print_pending(const XsheetWindow* window);

// Closes an open printer settings dialog of the window and frees the job (at the window's close).
void xsheet_print_release(XsheetWindow* window);
