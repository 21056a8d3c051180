// The x-sheet table widget: the grid in which an x-sheet is read and edited, one column a level
// (left to right or right to left) and one row a frame, with a head above each column. The
// record of the widget, of its columns and of the small records it shares with its owner; the
// class registration, construction, layout metrics, binding to the x-sheet, drawing and the
// scroll state it pushes into its scroll bars and frame rulers.
#pragma once
#include <cstdint>

#include "foundation/rect.h"
#include "foundation/status.h"
#include "gui/gadget.h"
#include "gui/gadget_value.h"
#include "gui/timer.h"
#include "scene/level_flag_string.h"
#include "scene/scene_record.h"
#include "sound/sound_mix.h"

struct FrameRuler;
struct ScrollerGadget;
struct XsheetTable;

// One column of the table: the table's record of a level it shows. Its level watcher carries
// the column in its first word; the level frees the watcher, the table frees the column.
struct TableColumn {
  TableColumn* next;
  TableColumn* previous;
  TableColumn** link;
  XsheetTable* table;
  uint32_t flags;           // kColumn* below
  int32_t x_start, x_end;   // strip pixels; equal for a column of no width
  int32_t content_width;
  int32_t head_height;
  int32_t id_end;           // end of the identifier zone from the column's start
  int32_t id_x, id_y;       // identifier text
  int32_t name_x, name_y;   // level name text
  uint8_t mode;             // the level's mode byte
  char flag_text[kLevelFlagTextSize];
  LevelWatcher* watcher;    // on the column's level
};

constexpr uint32_t kColumnEnabled = 0x1, kColumnSelected = 0x2, kColumnCursor = 0x4,
                   kColumnHover = 0x8, kColumnHeadWithheld = 0x10, kColumnCellsWithheld = 0x20,
                   kColumnFocusA = 0x40, kColumnFocusB = 0x80, kColumnOwnCommit = 0x100;

inline ColumnEntry* column_level(const TableColumn* column) { return column->watcher->level; }

// What the table keeps of a sound item between the rows it paints.
struct WaveCacheSlot {
  uint32_t cell_code;
  SoundCursor mixer;             // the mixer's resume state after the last row painted
  AttributeRecord* first_marker; // the item's first 'U' record
  AttributeRecord* marker;       // the marker reached
  uint32_t marker_frame;         // frame of the marker reached (from the run's start)
  uint32_t cached_frame;         // run frame of the last row painted
};

// Filled by the table for the owner's cell tip.
struct CellInfo {
  uint32_t cell_code, resolved_code, run_offset, run_length;  // run_offset: the frame's offset in its run
  ColumnEntry* level;
  int32_t x, y;
};

// A popup menu's texts: a null-terminated array; the table rewrites the later entries.
struct MenuList {
  const char** entries;
};

struct XsheetTable {
  GadgetRecord gadget;
  TimerRecord press_timer;
  uint32_t code_cell_text, code_head_text, code_head_hilight, code_sheet, code_cursor, code_head,
      code_head_tag, code_check_on, code_check, code_sizer, code_list, code_tip_hilight;
  Rect edit_rect;
  XsheetRecord* xsheet;
  TableColumn* columns;
  void (*on_hscroll)(XsheetTable* table, int32_t previous_scroll_x);
  uint64_t flags;           // kTable* below
  uint32_t hover_part;
  uint32_t menu_part;
  uint32_t row_count;
  uint32_t first_row, last_row;
  int32_t first_row_offset, last_row_cut;
  int32_t row_height;
  int32_t scroll_x;
  int32_t margin_x, margin_y;
  int32_t header_height;
  int32_t sizer_width;
  int32_t column_width;
  int32_t column_gap, head_pad;
  int32_t cell_pad_x, cell_pad_y;
  int32_t cell_text_x, cell_text_y;
  int32_t pointer_x, pointer_y;
  int32_t drag_rows_offset, drag_first_row, drag_anchor_x, drag_pointer_x, drag_pointer_y;
  int32_t press_x, press_y;
  int32_t press_start_x, press_start_y;  // the pointer at the first message of a cell press
  uint8_t edit_mode;
  uint8_t menu_variant;
  // A paste of another scene's clipboard by name numbers, carried over the question about its
  // missing items to the paste the answer makes.
  bool paste_numbered;
  TableColumn* cursor_column;
  TableColumn* hover_column;
  TableColumn* selection_column;
  TableColumn* boundary_column;
  uint32_t cursor_row, hover_row;
  uint32_t boundary_row;
  uint32_t selection_first, selection_last, selection_anchor;
  void (*level_action)(void* slot, ColumnEntry* level, void* data, int32_t x, int32_t y,
                       int32_t mode);
  void* reserved_a;
  ScrollerGadget* hscrollbar;
  ScrollerGadget* vscrollbar;
  FrameRuler* ruler_a;
  FrameRuler* ruler_b;
  int32_t scroll_x_origin;
  XsheetTable** focus_slot;
  XsheetTable* partner;
  uint32_t info_cell[4];
  CellInfo* info_out;
  // Shows the tip of the cell the table has just put into info_out; none: the owner has no cell tips.
  void (*cell_tip)(XsheetTable* table);
  MenuList* menu_level;
  MenuList* menu_sizer;
  MenuList* menu_cell;
  WaveCacheSlot wave_cache[3];
  GadgetValue* auto_advance;
  GadgetValue* entry_step_value;
  GadgetValue* advance_value;
  GadgetValue* entry_mode;
  int32_t* row_highlight;
  int32_t* frame_rate;
  void* reserved_b;
  GadgetRecord* edit_field;
  TableColumn* edit_column;
  XsheetWatcher xsheet_watcher;
  XsheetTable* watcher_owner;  // the table while its x-sheet watcher is linked
};

constexpr uint64_t kTableCursorShown = 0x1, kTableEditRectPending = 0x2, kTableLit = 0x4,
                   kTablePressTracked = 0x8, kTableEditorOpen = 0x10, kTableBarPixels = 0x20,
                   kTableEntry = 0x40, kTableFocused = 0x80, kTableCursorColumnChanged = 0x100,
                   kTableCursorRowChanged = 0x200, kTableSelecting = 0x400,
                   kTableSelectionChanged = 0x800, kTableKindMarks = 0x1000,
                   kTableGraphicCells = 0x2000, kTableGrabScroll = 0x4000,
                   kTableAddingLevels = 0x8000, kTableWholeRuns = 0x10000,
                   kTableResizing = 0x20000, kTableRightToLeft = 0x40000,
                   kTableHideDisabled = 0x80000, kTableRevealResized = 0x100000,
                   kTableFancy = 0x200000, kTableInfoDrag = 0x400000,
                   kTableActive = 0x2000000, kTableNoReveal = 0x4000000,
                   kTableMovingLevel = 0x8000000, kTableMovingLeft = 0x10000000,
                   kTableMovingRight = 0x20000000, kTableMenuOpen = 0x40000000,
                   kTableSingleLevel = 0x80000000;
// The editor's text was changed by a key since the editor was last placed: only then does
// closing it enter the text (an entry's editor waiting on the next cell enters nothing).
constexpr uint64_t kTableEditorTyped = 0x100000000;
// The grab scroll running was started by a press on a cell.
constexpr uint64_t kTableCellGrab = 0x200000000;
// The resize running has recorded its undo step (one step for the whole press).
constexpr uint64_t kTableWidthRecorded = 0x400000000;

// The hover part bits.
constexpr uint32_t kPartIdentifier = 0x1, kPartEnableBox = 0x2, kPartName = 0x4,
                   kPartLeftSizer = 0x8, kPartRightSizer = 0x10, kPartCell = 0x20,
                   kPartCursorShown = 0x40, kPartBoundary = 0x80;

// Module start and end: the gadget, audio and sheet modules and the 'SHBT' class record.
Status xsheet_table_class_init();
void xsheet_table_class_exit();

XsheetTable* xsheet_table_create(XsheetTable* table, void* value, WindowRecord* window);
XsheetTable* xsheet_table_layout(XsheetTable* table);
Status xsheet_table_update(XsheetTable* table);
void xsheet_table_release(XsheetTable* table);
void xsheet_table_disable(XsheetTable* table);
// The message handler of the kind.
int xsheet_table_handler(MessageRecord* message, GadgetRecord* gadget);

// Binding to the x-sheet: columns, metrics, observers.
Status xsheet_table_relayout(XsheetTable* table);
void xsheet_table_measure_rows(XsheetTable* table);
void xsheet_table_measure_columns(TableColumn* first, int32_t n);
const char* level_row_note(ExposureColumn* column, uint32_t frame);
void xsheet_table_levels_changed(XsheetWatcher* watcher, ColumnEntry* level,
                                 const uint32_t* groups);
void xsheet_table_column_gone(TableColumn* column);
// A column of the table on the level, watching it with the callbacks (the watcher's first word
// holds the column); not linked into the table. Null without memory.
TableColumn* xsheet_table_column_new(XsheetTable* table, ColumnEntry* level, void (*destroy)(LevelWatcher*),
                                     void (*change)(LevelWatcher*));
void xsheet_table_column_changed(TableColumn* column);
// Recomputes last_row and last_row_cut from first_row, its offset and the cell area.
void xsheet_table_rows_fit(XsheetTable* table);
// Gives the vertical scroll bar its values (pixels or rows), telling it only of a change.
void xsheet_table_vertical_bar(XsheetTable* table);

// Drawing and the scroll state.
void xsheet_table_repaint(XsheetTable* table, const Rect* rect);
void xsheet_table_paint_column(TableColumn* column, const Rect* clip, uint32_t first_frame,
                               uint32_t count, int32_t y, int32_t x);
void xsheet_table_repaint_rows(XsheetTable* table, TableColumn* column, uint32_t first,
                               uint32_t count);
void xsheet_table_repaint_cursor(XsheetTable* table, TableColumn* column, uint32_t row,
                                 int32_t form);
void xsheet_table_scrollbars_update(XsheetTable* table);
void xsheet_table_rulers_follow(XsheetTable* table);
Status xsheet_table_reveal_cursor(XsheetTable* table);

// Geometry shared by the painters and the owners.
Rect xsheet_table_inner(const XsheetTable* table);
// The window x of a strip x.
int32_t xsheet_table_window_x(const XsheetTable* table, int32_t strip_x);
// The window y of the top of a frame's row.
int32_t xsheet_table_row_y(const XsheetTable* table, uint32_t frame);
// The frame rate of frame-time displays: the owner's, else the x-sheet's.
uint32_t xsheet_table_frame_rate(const XsheetTable* table);

// The cell cursor, the selection, the pointer state and vertical scrolling.
// Moves the cursor (the table takes the window's focus); no column with row 0xFFFFFFFF only
// repaints the cursor row, with another row it hides the cursor.
void xsheet_table_set_cursor(XsheetTable* table, TableColumn* column, uint32_t row);
// The same move without any change of focus (a column went away).
void xsheet_table_move_cursor(XsheetTable* table, TableColumn* column, uint32_t row);
void xsheet_table_set_hover(XsheetTable* table, uint32_t part);
void xsheet_table_scroll_rows(XsheetTable* table, uint32_t first_row, int32_t offset);
// Repaints after the scroll state changed; what: 1 the scroll bars, 2 the rulers.
void xsheet_table_scroll_repaint(XsheetTable* table, int32_t old_x, int32_t old_offset,
                                 uint32_t old_first, uint32_t what);
// The partner table takes the table's rows and repaints as the scroll repaint's `what` says.
void xsheet_table_partner_follow(XsheetTable* table, uint32_t what);
void xsheet_table_selection_clear(XsheetTable* table);
void xsheet_table_select(XsheetTable* table, TableColumn* column, uint32_t first, uint32_t last);
// Selects, ends an extension, copies the frames into the scene's cell clipboard and tells the
// scene's watchers.
void xsheet_table_select_copy(XsheetTable* table, TableColumn* column, uint32_t first,
                              uint32_t last);
// The window rectangle of a column from its head to the bottom; 41487 when it shows nothing.
Status xsheet_table_column_box(XsheetTable* table, TableColumn* column, Rect* out);
void xsheet_table_sound_cache_forget(XsheetTable* table, uint32_t id);
// The active table of a pair takes the vertical scroll bar and the frame rulers from its partner.
void xsheet_table_take_bars(XsheetTable* table);

// What the next commit of the editor does (`edit_mode`).
// kEditDelete takes the frame before the cursor (as Backspace does), kEditDeleteCursor the
// cursor frame itself; with a block both delete the block.
constexpr uint8_t kEditNone = 0, kEditEntry = 1, kEditContinue = 2, kEditRenameColumn = 3, kEditNote = 4,
                  kEditDelete = 5, kEditDeleteCursor = 6, kEditLengthen = 7, kEditShorten = 8,
                  kEditSeries = 9, kEditPasteCopy = 10, kEditPasteOnly = 11;
// The question a table asks its window before pasting another scene's cells that name items
// missing here (payload word 0; the table's value record at 8): "/" and "//".
constexpr uint32_t kAskCopyItems = 0x12, kAskCopyItemsBefore = 0x13;
// The owner's entry modes (the second word of `entry_mode`).
constexpr uint32_t kEntryOverwrite = 0, kEntryInsert = 1, kEntrySyncAll = 2, kEntrySyncActives = 3;
// Marks an exposure column during a walk over the levels (shared columns are changed once).
constexpr uint64_t kExposureWalkMark = 0x2000;

// Editing: the in-place editor and the changes it commits, each one step of the scene's history.
void xsheet_table_edit_place(XsheetTable* table);
void xsheet_table_edit_commit(XsheetTable* table);
void xsheet_table_edit_close(XsheetTable* table);
void xsheet_table_edit_cancel(XsheetTable* table);
// Fills the cursor column from the cursor with the numbered items from the cursor cell's item
// to the target item, stepping the number by the Advance value, each the Step value long.
void xsheet_table_fill_series(const char* target, XsheetTable* table);
// Turns the markers of the sound run at the selection or cursor into cells naming the items
// their labels name (resolved in the container given): 0, 8 without a sound run or a marker in
// the range, 1004 for an empty range; with apply 0 it only tells whether there is anything to do.
Status xsheet_table_phonemes(XsheetTable* table, TableColumn* column, uint32_t container, int apply);
// Takes back the scene's newest step; without keep the cursor goes where the step was made.
void xsheet_table_undo(XsheetTable* table, int keep);

// The message handler's operations on levels, run boundaries, menus and the cursor cell.
// Adds one level after a level (first when none); modes 3 and 5 put it in the model's group,
// an exposure column makes it show the same exposure.
void xsheet_table_add_level(XsheetTable* t, ColumnEntry* after, ColumnEntry* model, ExposureColumn* column,
                            int32_t mode);
void xsheet_table_resize_apply(XsheetTable* table, MessageRecord* message);
// On plain themes a resize shows a bar at the moving edge and applies the width at the release.
void xsheet_table_resize_indicator(XsheetTable* table, MessageRecord* message);
int xsheet_table_resize_show(WindowRecord* window);
// Moves a level after another (first when none); answers the column that shows it.
TableColumn* xsheet_table_move_level(XsheetRecord* xsheet, TableColumn** columns, ColumnEntry* level,
                                     ColumnEntry* after);
// Keeps the other levels with a dragged boundary by the owner's entry mode.
void xsheet_table_boundary_ripple(XsheetTable* table, ColumnEntry* level, uint32_t column_flags,
                                  uint32_t frame, uint32_t count, int shortening);
// The frame's offset inside its run (past the end: frames past it); 0 without a column.
uint32_t column_run_offset(ExposureColumn* column, uint32_t frame);
// Mode 0 the run before the cursor's takes its frames up to the cursor row, 1 the run after
// takes them from the row on, 2 the column ends at the row.
void xsheet_table_extend_run(TableColumn* column, uint32_t* row, int32_t mode);
void xsheet_table_open_menu(XsheetTable* table, TableColumn* column, uint32_t part, uint32_t frame,
                            int32_t x, int32_t y);
void xsheet_table_select_cursor_cell(XsheetTable* table);
