// The list: the scrolling single-column row gadget (file lists, object lists, choosers). It
// shows the entries of its value (arrays of texts or linked entries), keeps one current row,
// marks rows, scrolls vertically by rows or pixels and horizontally by pixels with two embedded
// scrollbars, follows the keyboard, the wheel and the pointer, and can hand the drawing of each
// row to its owner's row drawer. Rows are fetched one at a time, so long sources cost nothing
// until they are shown.
#pragma once
#include <cstdint>

#include "gui/gadget.h"
#include "gui/gadget_value.h"
#include "gui/scroller.h"
#include "gui/timer.h"

// The owner's drawer of rows: the list fills the fields before each call.
struct ListRowDrawer {
  // Answers the row's content width (and stores its height in height).
  int32_t (*measure)(ListRowDrawer* drawer);
  // Paints the row; for a hit test (mode 16) or a tip (mode 32) answers the item at the point.
  int32_t (*paint)(ListRowDrawer* drawer);
  uint32_t mode;  // 1 current, 2 hover, 8 marked, 16 hit test, 32 tip, 0x2020 left, 4096 inactive
  // Painting: the row's top left in the target; hit tests, tips and the hover callback (mode 32
  // with 2 for the hover row at its middle, 0x2020 when the pointer left): the window point.
  int32_t x, y;
  const void* entry;
  const char* text;
  uint32_t length;
  Rect row;       // {h_offset, 0, right edge, row_height}
  uint32_t text_code;
  uint32_t background, foreground;
  uint32_t value_word;
  DrawTarget* target;
  int32_t height;
  void* owner;
};

struct ListGadget {
  GadgetRecord gadget;
  ScrollerGadget hscroll, vscroll;
  RangeValue hvalue, vvalue;
  uint32_t list_code, cursor_code, row_text_code;
  int32_t hmargin, vmargin, vscroll_gap, hscroll_gap;
  int32_t row_text_x, row_text_y, row_height;
  int32_t last_row_height;  // the last row's own height (a marker row); 0: as high as the others
  int32_t text_height;  // of the row font, without the row's margins
  int32_t content_width;
  int32_t h_offset;
  uint32_t top_row;
  int32_t top_offset;
  uint32_t current_row;
  int32_t hover_row;
  int32_t hover_item;
  int32_t check_width;
  int32_t drag_x, drag_y, drag_h_offset, drag_top_offset;
  uint32_t drag_top_row;
  ListRowDrawer* row_drawer;
  TimerRecord repeat_timer;
  uint64_t list_flags;
  int32_t pointer_x, pointer_y;
  uint32_t marking;  // 0x100 mask marking (rows 0-31 in the value's choice), 0x200 entry marks
  Rect view;         // where rows are drawn, window coordinates; also the hit rect
  // View mode: the position outside the rows (0xFFFFFFFE before the first, 0xFFFFFFFF after the
  // last) reported since the view last moved, 0 when none; each is reported once per arrival.
  uint32_t edge_reported;
  int32_t row_baseline;  // from a row's top to its text's baseline
  // The entry cache.
  uint32_t row_count;
  const void* cached_entry;
  uint32_t cached_index;
  const char* cached_text;
  uint32_t cached_length;
};

constexpr uint64_t LIST_FOCUS_FRAME = 0x1, LIST_WIDTH_GREW = 0x2, LIST_ROW_MARKED = 0x4,
                   LIST_NO_STRIPES = 0x8, LIST_REPEATING = 0x10, LIST_COUNT_KNOWN = 0x20,
                   LIST_HOVER_MARKED = 0x40, LIST_HOVER_DRAWN = 0x80, LIST_WANT_HSCROLL = 0x100,
                   LIST_WANT_VSCROLL = 0x200, LIST_DOUBLE_CLICK = 0x400,
                   LIST_PIXEL_SCROLL = 0x800, LIST_NOTIFY_MOVES = 0x2000,
                   LIST_DRAG_SCROLL = 0x4000, LIST_CHECK_DRAG = 0x8000, LIST_VIEW_MODE = 0x10000,
                   LIST_CHECK_PRESS = 0x20000, LIST_SCROLL_MOVES_ROW = 0x40000,
                   LIST_NO_FORCE_VIEW = 0x80000, LIST_BUTTONS_5800 = 0x100000,
                   LIST_KEYS_UNDER_POINTER = 0x200000, LIST_NO_ROW = 0x400000,
                   LIST_PRESS_PAST_END = 0x800000, LIST_NO_PAGE_KEYS = 0x1000000,
                   LIST_NO_CLAMP = 0x2000000, LIST_CONTEXT_REPORTS = 0x4000000,
                   LIST_MENU_REQUESTED = 0x8000000, LIST_MENU_SERVED = 0x10000000,
                   LIST_MENU_RESET = 0x20000000, LIST_PRESSED_ROW = 0x40000000,
                   LIST_HOVER_CALLBACK = 0x80000000;
// With LIST_PRESS_PAST_END: the press began below the last row (and the pointer has found no row
// since), so its release chooses nothing.
constexpr uint64_t LIST_PRESSED_PAST_END = 0x100000000;

ListGadget* list_init(ListGadget* list, GadgetValue* value, WindowRecord* window);
ListGadget* list_files_init(ListGadget* list, GadgetValue* value, WindowRecord* window);
ListGadget* list_objects_init(ListGadget* list, GadgetValue* value, WindowRecord* window);
int list_update(ListGadget* list);
void list_entry_fetch(ListGadget* list, uint32_t row);
void list_redraw_row(ListGadget* list, uint32_t row);
void list_select_row(ListGadget* list, uint32_t row);
int list_toggle_mark(ListGadget* list, uint32_t row);
Status list_key_filter(ListGadget* list, MessageRecord* message);
void list_drag_begin(ListGadget* list, MessageRecord* message);
void list_scroll_to(ListGadget* list, uint32_t top_row, int32_t top_offset, int32_t h_offset);
void list_scroll_view(ListGadget* list, int32_t old_h_offset, int32_t old_top_offset,
                      uint32_t old_top_row);
void list_release(ListGadget* list);
void list_disable(ListGadget* list);
// Puts the list into the window's chain followed by its two scroll bars, which list_update places
// beside its rows (a list attached alone could not be scrolled with the pointer).
void list_gadgets_attach(ListGadget* list, WindowRecord* window);
int list_handler(MessageRecord* message, GadgetRecord* gadget);
// The number of rows of the source (counted once until the next value set).
uint32_t list_row_count(ListGadget* list);
