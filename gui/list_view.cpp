// The list kind: entry fetch with a one-entry cache, layout with its two scrollbars, row
// drawing, keys, the pointer and scrolling.
#include "gui/list_view.h"

#include <algorithm>
#include <cstring>

#include "display/theme_fonts.h"
#include "gui/backing_store.h"
#include "gui/button.h"
#include "gui/gadget_services.h"
#include "gui/input_task.h"
#include "foundation/charmap.h"
#include "foundation/handle_memory.h"
#include "foundation/key_map.h"
#include "foundation/text_string.h"
#include "gui/message_codes.h"
#include "gui/message_routing.h"
#include "gui/rect_ops.h"
#include "gui/styled_frame.h"
#include "gui/theme.h"
#include "gui/widget_support.h"
#include "gui/window_paint.h"

namespace {

// Shows the rows of a linked or array source in a scrolling view and turns keys and pointer input
// into a current row, marks and scrolling. list_handler receives the messages; row moves go
// through list_select_row, scrolling through list_scroll_view, and drawing runs from draw_rows to
// draw_row_part, which gets its text from list_entry_fetch. The scroll position they share is
// top_row plus top_offset in pixels, and scrollbars_sync copies it to the bars. list_update has to
// run before input or drawing, since it computes the view and catches a row height of zero. A
// changed source needs MSG_VALUE, which drops the cached count and entry.
constexpr uint32_t kOk = 1, kIncrement = 3, kDecrement = 4, kLeft = 6, kUp = 7, kRight = 8,
                   kDown = 9, kPageLeft = 10, kPageUp = 11, kPageRight = 12, kPageDown = 13,
                   kFirst = 18, kLast = 19, kSelect = 20, kContextMenu = 0x109,
                   kDoubleClick = 0x804, kDrag = 0x1000, kButtonContext = 0x100;
constexpr uint8_t kWheelTurn = 175;
// Reported in place of a row number when a turn in view mode finds the view already at its start
// or end. They sit at the top of the unsigned range, out of the way of real rows.
constexpr uint32_t kBeforeFirst = 0xFFFFFFFEu, kAfterLast = 0xFFFFFFFFu;
constexpr int64_t kPixelLimit = 10000000;

GadgetValue* value_of(ListGadget* l) { return static_cast<GadgetValue*>(l->gadget.value); }
// Kinds 0, 1 and 3 are chains of entries, 4 and 5 arrays of text pointers. list_entry_fetch
// encodes the text of kinds 0 and 4, uses that of 1 and 5 as it stands and finds none for 3. A
// list without a value answers 2, which is neither linked nor array, so it counts no rows.
uint8_t kind_of(ListGadget* l) { return value_of(l) ? value_of(l)->source_kind : 2; }
bool linked(uint8_t kind) { return kind == 0 || kind == 1 || kind == 3; }
bool array(uint8_t kind) { return kind == 4 || kind == 5; }
bool pressed(const ListGadget* l) { return l->gadget.flags & GADGET_PRESS_GRAB; }
int32_t view_height(const ListGadget* l) { return l->view.y2 - l->view.y1; }
int32_t view_width(const ListGadget* l) { return l->view.x2 - l->view.x1; }

// The mouse-button contexts of the list's own presses.
uint32_t press_context(const ListGadget* l) {
  return (l->list_flags & LIST_BUTTONS_5800) ? 0x5800 : 0x1800;
}

// A press of the button bound to "context_menu" on a list that reports it. The binding lives in
// the button context, where none of the list's own press actions are.
bool context_menu_press(const ListGadget* l, uint32_t message_flags) {
  return (l->list_flags & LIST_CONTEXT_REPORTS) &&
         keymap_lookup_buttons(message_flags, kButtonContext) == kContextMenu;
}

// An empty list answers 0 so that n - 1 cannot wrap. The answer alone does not tell an empty list
// from one with a single row.
uint32_t last_row(ListGadget* l) {
  uint32_t n = list_row_count(l);
  return n ? n - 1 : 0;
}

// Rows that touch the view.
uint32_t rows_in_view(const ListGadget* l) {
  if (l->row_height <= 0) return 0;
  // Rounds up so that a row cut by the view's edge counts: a view of 50 with rows of 20 and an
  // offset of 10 gives (50 + 10 + 19) / 20 = 3.
  return uint32_t((view_height(l) + l->top_offset + l->row_height - 1) / l->row_height);
}

// The top of a row in window coordinates (64-bit: far rows lie far outside).
int64_t row_top(const ListGadget* l, uint32_t row) {
  return int64_t(l->view.y1) + (int64_t(row) - int64_t(l->top_row)) * l->row_height -
         l->top_offset;
}

// A row's height: the last row may have a height of its own.
int32_t height_of(ListGadget* l, uint32_t row) {
  if (l->last_row_height > 0 && row + 1 == list_row_count(l)) return l->last_row_height;
  return l->row_height;
}

// The height of all rows together.
int64_t content_height(ListGadget* l) {
  const uint32_t n = list_row_count(l);
  int64_t content = int64_t(n) * l->row_height;
  // Swaps the ordinary height of the last row for its own: 5 rows of 20 with a last one of 30 give
  // 100 - (20 - 30) = 110.
  if (n && l->last_row_height > 0) content -= l->row_height - l->last_row_height;
  return content;
}

// The window y below the last row.
int64_t rows_bottom(ListGadget* l) {
  const uint32_t n = list_row_count(l);
  return n ? row_top(l, n - 1) + height_of(l, n - 1) : row_top(l, 0);
}

void set_too_small(ListGadget* l, bool small) {
  if (small) l->gadget.flags |= GADGET_TOO_SMALL;
  else l->gadget.flags &= ~GADGET_TOO_SMALL;
}

// Counts the rows above top_row at the ordinary height, in 64 bits because row numbers can be
// large. A last row with its own height does not shift this, as it has no rows after it.
uint64_t pixel_position(const ListGadget* l) {
  return uint64_t(l->top_row) * uint64_t(l->row_height) + uint64_t(l->top_offset);
}

// Turns the incoming message itself into the list's report: change_notice rewrites the record,
// then the row goes in behind the first payload word and the flags are added. Whatever a caller
// still needs from m has to be read before this.
void notice_row(ListGadget* l, MessageRecord* m, uint32_t row, uint32_t flags) {
  change_notice(m, &l->gadget);
  payload_put_u32(m, row, 4);
  m->flags |= flags;
}

// Copies the scroll state into the values of the active bars. A bar is notified only when its
// numbers differ, so this can be called after a move that may have changed nothing.
void scrollbars_sync(ListGadget* l) {
  if (l->hscroll.gadget.flags & GADGET_ACTIVE) {
    RangeValue& v = l->hvalue;
    // The total is at least the view's width, so narrow content gives a bar whose visible part
    // equals its total.
    uint32_t total = uint32_t(std::max(l->content_width, view_width(l)));
    if (v.position != uint32_t(l->h_offset) || v.total != total ||
        v.visible != uint32_t(view_width(l))) {
      v.position = uint32_t(l->h_offset);
      v.total = total;
      v.visible = uint32_t(view_width(l));
      notify_value(&l->hscroll.gadget);
    }
  }
  if (l->vscroll.gadget.flags & GADGET_ACTIVE) {
    RangeValue& v = l->vvalue;
    uint32_t n = list_row_count(l);
    // Starts as a copy of the current value, so the field not set below compares equal and
    // survives the assignment.
    RangeValue want = v;
    // Below the limit the bar counts pixels, from it on whole rows. LIST_PIXEL_SCROLL records
    // which, because list_handler reads the bar's position back in the same unit. With rows of 20,
    // 499999 rows make 9999980 and stay in pixels, while 500000 rows reach the limit and switch.
    if (int64_t(n) * l->row_height < kPixelLimit) {
      l->list_flags |= LIST_PIXEL_SCROLL;
      want.position = uint32_t(pixel_position(l));
      want.total = uint32_t(content_height(l));
      want.visible = uint32_t(view_height(l));
    } else {
      l->list_flags &= ~LIST_PIXEL_SCROLL;
      want.position = l->top_row;
      want.total = n;
      want.visible = rows_in_view(l);
    }
    if (std::memcmp(&want, &v, sizeof v) != 0) {
      v = want;
      notify_value(&l->vscroll.gadget);
    }
  }
}

// Limits the scroll so that the last page is full and the offsets stay in range.
void clamp_scroll(ListGadget* l) {
  if (l->top_offset >= l->row_height) l->top_offset = l->row_height - 1;
  if (l->top_offset < 0) l->top_offset = 0;
  int64_t content = content_height(l);
  // Content of 110 in a view of 60 allows position 50 at most, which with rows of 20 is row 2 with
  // an offset of 10. Content shorter than the view gives 0. The divisions below need a positive
  // row height.
  int64_t max_position = std::max<int64_t>(0, content - view_height(l));
  int64_t position = int64_t(pixel_position(l));
  if (position > max_position) {
    l->top_row = uint32_t(max_position / l->row_height);
    l->top_offset = int32_t(max_position % l->row_height);
  }
  int32_t max_h = std::max(0, l->content_width - view_width(l));
  l->h_offset = std::clamp(l->h_offset, 0, max_h);
}

// Scrolls the least that shows the row whole.
void show_row(ListGadget* l, uint32_t row) {
  if (row < l->top_row || (row == l->top_row && l->top_offset > 0)) {
    l->top_row = row;
    l->top_offset = 0;
    return;
  }
  int64_t bottom = row_top(l, row) + height_of(l, row);
  if (bottom > l->view.y2) {
    // Puts the row's bottom on the view's bottom edge: row 4 with height 20 in a view of 50 gives
    // 80 + 20 - 50 = 50, so row 2 goes to the top with an offset of 10.
    int64_t position = int64_t(row) * l->row_height + height_of(l, row) - view_height(l);
    if (position < 0) position = 0;
    l->top_row = uint32_t(position / l->row_height);
    l->top_offset = int32_t(position % l->row_height);
  }
}

void draw_rows(ListGadget* l, const Rect* clip);

void redraw_view(ListGadget* l) { draw_rows(l, &l->view); }

// Limits a pixel position to the content and splits it into row and offset; the old scroll is kept
// aside because list_scroll_view works out the distance from it. The bars are not updated here, so
// a caller whose move did not come from the bar follows with scrollbars_sync.
void scroll_to_position(ListGadget* l, int64_t position) {
  int64_t content = content_height(l);
  position = std::clamp<int64_t>(position, 0, std::max<int64_t>(0, content - view_height(l)));
  int32_t old_h = l->h_offset, old_offset = l->top_offset;
  uint32_t old_top = l->top_row;
  l->top_row = uint32_t(position / l->row_height);
  l->top_offset = int32_t(position % l->row_height);
  list_scroll_view(l, old_h, old_offset, old_top);
}

uint32_t row_at(ListGadget* l, int32_t y, bool* none) {
  *none = false;
  uint32_t n = list_row_count(l);
  int64_t offset = int64_t(y) - l->view.y1 + l->top_offset;
  // Integer division rounds toward zero, so points above the view need the adjustment to round
  // down. With rows of 20, an offset of -1 gives -20 / 20 = -1 and -21 gives -40 / 20 = -2; plain
  // division would answer 0 for -1 and stop at top_row.
  int64_t row = int64_t(l->top_row) + (offset < 0 ? (offset - l->row_height + 1) / l->row_height
                                                  : offset / l->row_height);
  if (row < 0) row = 0;
  // A last row shorter than the others ends before its slot does, so a point in the rest lies past
  // the rows although the division still answers the last one. Without LIST_PRESS_PAST_END none
  // stays false and the last row stands in.
  if (row >= int64_t(n) || (n && row == int64_t(n) - 1 && y >= rows_bottom(l))) {
    if (l->list_flags & LIST_PRESS_PAST_END) *none = true;
    row = n ? n - 1 : 0;
  }
  return uint32_t(row);
}

// Keys.
// Moves the current row; a move that stays on it (a turn or key past either end) still scrolls
// the row into view, as the view may have been scrolled away from it.
void move_to(ListGadget* l, MessageRecord* m, uint32_t row, bool outside = false) {
  if (!outside && row == l->current_row) {
    list_select_row(l, row);
    return;
  }
  if (outside) {
    notice_row(l, m, row, 0);
    return;
  }
  list_select_row(l, row);
  if (l->list_flags & LIST_NOTIFY_MOVES) notice_row(l, m, l->current_row, 0);
}

// A step is half the view's width, cut at both ends. If that leaves the offset where it was,
// nothing is redrawn and the bars are not touched.
void horizontal_move(ListGadget* l, bool right, bool page) {
  (void)page;
  int32_t old = l->h_offset;
  int32_t far = std::max(0, l->content_width - view_width(l));
  if (right) l->h_offset = std::min(far, l->h_offset + view_width(l) / 2);
  else l->h_offset = std::max(0, l->h_offset - view_width(l) / 2);
  if (old != l->h_offset) {
    list_scroll_view(l, old, l->top_offset, l->top_row);
    scrollbars_sync(l);
  }
}

// A view at its very top or end reports the position outside the rows once; further turns
// there find it already reported, until the view moves away.
void report_edge(ListGadget* l, MessageRecord* m, uint32_t edge) {
  if (l->edge_reported == edge) return;
  l->edge_reported = edge;
  notice_row(l, m, edge, 0);
}

// Scrolls without touching the current row. As in key_message, kIncrement leads toward row 0 and
// kDecrement toward the end. These two report an edge they find already reached; kUp and kDown
// just stop there, as scroll_to_position clamps.
void view_mode_move(ListGadget* l, MessageRecord* m, uint32_t action, uint32_t turn) {
  int64_t position = int64_t(pixel_position(l));
  int64_t content = content_height(l);
  int64_t max_position = std::max<int64_t>(0, content - view_height(l));
  switch (action) {
    case kIncrement:
      if (position == 0) {
        report_edge(l, m, kBeforeFirst);
        return;
      }
      scroll_to_position(l, position - int64_t(turn) * l->row_height);
      break;
    case kDecrement:
      if (position >= max_position) {
        report_edge(l, m, kAfterLast);
        return;
      }
      scroll_to_position(l, position + int64_t(turn) * l->row_height);
      break;
    case kUp:
      // A partly hidden top row is first brought to its own top; the next press then goes to the
      // row before it. At row 0 the negative position is clamped to 0.
      scroll_to_position(l, l->top_offset ? int64_t(l->top_row) * l->row_height
                                          : (int64_t(l->top_row) - 1) * l->row_height);
      break;
    case kDown:
      scroll_to_position(l, position + l->row_height);
      break;
  }
  scrollbars_sync(l);
}

// Keys take the hover look away from the row under the pointer.
void hover_clear(ListGadget* l) {
  int32_t old = l->hover_row;
  l->hover_row = -1;
  l->hover_item = -1;
  l->list_flags &= ~(LIST_HOVER_MARKED | LIST_HOVER_DRAWN);
  if (old >= 0 && theme_complexity(l->list_code) >= 2) list_redraw_row(l, uint32_t(old));
}

// Serves keys and the wheel. A branch that serves one sets m->code to 0, and notice_row may then
// turn the record into a report. The early returns, such as the page keys under LIST_NO_PAGE_KEYS,
// leave the code as it came.
void key_message(ListGadget* l, MessageRecord* m) {
  KeyPayload* k = key_payload(m);
  if (k->key_code == kKeyWheel && (l->gadget.flags & 0x80000)) return;
  if ((l->list_flags & LIST_KEYS_UNDER_POINTER) && !(l->gadget.flags & GADGET_HOVER)) return;
  // A list too small for its margins shows no rows and selects none.
  if (l->gadget.flags & GADGET_TOO_SMALL) return;
  if (l->list_flags & LIST_REPEATING) {
    l->list_flags &= ~LIST_REPEATING;
    timer_stop(&l->repeat_timer);
  }
  uint32_t n = list_row_count(l);
  if (n == 0) return;
  hover_clear(l);
  KeyInput input{k->key_code, k->character, k->count, m->flags};
  uint32_t action = keymap_lookup(input, 0);
  uint32_t turn = 1;
  bool wheel = k->key_code == kWheelTurn || k->key_code == kKeyWheel;
  if (wheel) {
    int32_t count = k->count;
    // A wheel message without steps (the release of a click that came on its own) moves
    // nothing.
    if (k->key_code == kKeyWheel && count == 0) return;
    // This kind of turn takes its direction from the sign of the count and its length from the
    // size: -3 gives kIncrement with a turn of 3, so three rows toward row 0. A count of 0 still
    // moves one row, toward the end.
    if (k->key_code == kWheelTurn) action = count < 0 ? kIncrement : kDecrement;
    turn = uint32_t(count < 0 ? -count : count);
    if (turn == 0) turn = 1;
  }
  // A wheel click's release merges into its message: the wheel has no press to wait for.
  bool press = wheel || !(m->flags & MESSAGE_RELEASE);
  // The press sets a mark on the window, and the choice is made on the release, which needs that
  // mark and clears it. A release whose press left no mark therefore chooses nothing. Without a
  // window there is nowhere to keep the mark, and the release counts as it is.
  if (action == kOk || action == kSelect) {
    WindowRecord* w = l->gadget.window;
    if (press) {
      if (w) w->flags |= WINDOW_KEY_MARK;
      m->code = 0;
      return;
    }
    if (w && !(w->flags & WINDOW_KEY_MARK)) return;
    if (w) w->flags &= ~WINDOW_KEY_MARK;
    list_toggle_mark(l, l->current_row);
    // With marking 0x100 choice holds one bit per row, which list_toggle_mark has just flipped, so
    // the row number must not be stored over it.
    if (!(l->marking & 0x100)) value_of(l)->choice = l->current_row;
    notice_row(l, m, l->current_row, action == kOk ? 0x40000 : 0);
    return;
  }
  if (!press) return;
  bool view_mode = l->list_flags & LIST_VIEW_MODE;
  bool no_page = l->list_flags & LIST_NO_PAGE_KEYS;
  uint32_t cur = l->current_row, last = n - 1;
  // A page is one row less than the view touches, so a row stays in sight as an anchor: 5 rows
  // give a page of 4. It is at least 1, or the page keys would stand still in a view that shows a
  // single row.
  uint32_t page = std::max<uint32_t>(1, rows_in_view(l)) - 1;
  if (page == 0) page = 1;
  switch (action) {
    case kIncrement:
    case kDecrement:
    case kUp:
    case kDown:
      m->code = 0;
      if (view_mode) {
        view_mode_move(l, m, action, turn);
        return;
      }
      // Moves stop at row 0 and at the last row instead of going around. The sum is taken in 64
      // bits, so a large turn cannot wrap past the end and land near the top.
      if (action == kIncrement) move_to(l, m, cur > turn ? cur - turn : 0);
      else if (action == kDecrement) move_to(l, m, uint32_t(std::min<uint64_t>(uint64_t(cur) + turn, last)));
      else if (action == kUp) move_to(l, m, cur ? cur - 1 : 0);
      else move_to(l, m, std::min(cur + 1, last));
      return;
    case kPageUp:
      if (no_page) return;
      m->code = 0;
      move_to(l, m, cur > page ? cur - page : 0);
      return;
    case kPageDown:
      if (no_page) return;
      m->code = 0;
      move_to(l, m, uint32_t(std::min<uint64_t>(uint64_t(cur) + page, last)));
      return;
    case kFirst:
      if (no_page) return;
      m->code = 0;
      move_to(l, m, 0);
      return;
    case kLast:
      if (no_page) return;
      m->code = 0;
      move_to(l, m, last);
      return;
    case kLeft:
    case kPageLeft:
    case kRight:
    case kPageRight:
      m->code = 0;
      horizontal_move(l, action == kRight || action == kPageRight,
                      action == kPageLeft || action == kPageRight);
      return;
    default:
      return;
  }
}

// The flag mirrors the timer: it keeps a running repeat from being started again, and the places
// that stop the timer look at it first. Set and clear the two together.
void start_repeat(ListGadget* l) {
  if (l->list_flags & LIST_REPEATING) return;
  l->list_flags |= LIST_REPEATING;
  gadget_timer_restart(&l->repeat_timer, &l->gadget);
}

void stop_transients(ListGadget* l) {
  if (l->list_flags & LIST_REPEATING) timer_stop(&l->repeat_timer);
  l->list_flags &= ~(LIST_REPEATING | LIST_DRAG_SCROLL);
}

// Makes the row at the remembered pointer position current, for motion during a press and for
// timer steps while the pointer rests outside the view. It reads pointer_y rather than the
// message, as timer steps do not update the position. Reaching a row again clears the past-the-end
// state of the press, so its release counts as a choice.
void follow_pointer(ListGadget* l, MessageRecord* m, uint32_t code) {
  bool none;
  uint32_t row = row_at(l, l->pointer_y, &none);
  if (none) {
    l->list_flags |= LIST_NO_ROW;
    return;
  }
  l->list_flags &= ~(LIST_NO_ROW | LIST_PRESSED_PAST_END);
  // Beyond the view's edges the auto-scroll moves one row at a time.
  if (l->pointer_y < l->view.y1 && l->current_row > 0) row = std::min(row, l->current_row - 1);
  if (row != l->current_row) {
    list_select_row(l, row);
    if (l->list_flags & LIST_NOTIFY_MOVES)
      notice_row(l, m, l->current_row, code == MSG_GRAB ? 0 : 0x20000);
  }
}

// Asks the row drawer about a point (mode 16 hit test, 32 tip, 0x2020 pointer left): over a
// row the drawer gets that row's entry and text, else none. Answers the drawer's item.
int32_t ask_drawer(ListGadget* l, uint32_t mode, int32_t row, int32_t x, int32_t y) {
  ListRowDrawer* d = l->row_drawer;
  if (!d || !d->paint) return -1;
  // Has to come first: the entry, text and length below are read from the cache that this call
  // fills.
  if (row >= 0) list_entry_fetch(l, uint32_t(row));
  d->mode = mode;
  d->entry = row >= 0 ? l->cached_entry : nullptr;
  d->text = row >= 0 ? l->cached_text : nullptr;
  d->length = row >= 0 ? l->cached_length : 0;
  d->row = {l->h_offset, 0, view_width(l), row >= 0 ? height_of(l, uint32_t(row)) : l->row_height};
  d->value_word = value_of(l) ? value_of(l)->value : 0;
  d->x = x;
  d->y = y;
  return d->paint(d);
}

// The row a tip is about: the hover row, or none past the last row or in the no-row state.
int32_t tip_row(ListGadget* l, int32_t y) {
  bool none;
  row_at(l, y, &none);
  if (none || l->hover_row < 0 || int64_t(y) >= rows_bottom(l)) return -1;
  return l->hover_row;
}

// Asks the row drawer for the tip: at the middle of the hover row, past the rows at the pointer.
void ask_tip(ListGadget* l, int32_t x, int32_t y) {
  int32_t row = tip_row(l, y);
  if (row >= 0) y = int32_t(row_top(l, uint32_t(row)) + l->row_height / 2);
  ask_drawer(l, 32, row, x, y);
}

// The row under the pointer becomes the hover row: it is redrawn in the hover look, the hover
// callback tells the row drawer, view mode asks the drawer for the item under the pointer, and a
// cursor query over a new row restarts the tip for it (tip id -1) or asks for it at once (-2).
void follow_hover(ListGadget* l, MessageRecord* m, uint32_t code) {
  GadgetRecord* g = &l->gadget;
  bool none;
  uint32_t row = row_at(l, m->y, &none);
  bool leaving = (m->flags & MF_OFF) || !(g->flags & GADGET_HOVER);
  // row_at sets none only under LIST_PRESS_PAST_END, so without that flag a point below the rows
  // hovers the last row.
  int32_t hover = !leaving && !none ? int32_t(row) : -1;
  // The item can change while the row stays the same, so this comes before the early return for an
  // unchanged hover row. If the row changes as well, the redraw is left to the code for old and
  // new rows below.
  if ((l->list_flags & LIST_VIEW_MODE) && l->row_drawer) {
    int32_t item = hover >= 0 ? ask_drawer(l, 16, hover, m->x, m->y) : -1;
    if (item != l->hover_item) {
      l->hover_item = item;
      if (hover >= 0 && hover == l->hover_row) list_redraw_row(l, uint32_t(hover));
    }
  }
  if (hover == l->hover_row) return;
  int32_t old = l->hover_row;
  l->hover_row = hover;
  if (hover >= 0) l->list_flags |= LIST_HOVER_MARKED | LIST_HOVER_DRAWN;
  else l->list_flags &= ~(LIST_HOVER_MARKED | LIST_HOVER_DRAWN);
  if (theme_complexity(l->list_code) >= 2) {
    if (old >= 0) list_redraw_row(l, uint32_t(old));
    if (hover >= 0) list_redraw_row(l, uint32_t(hover));
  }
  if (l->list_flags & LIST_HOVER_CALLBACK) {
    if (hover >= 0)
      ask_drawer(l, 32 | 2, hover, m->x, int32_t(row_top(l, uint32_t(hover)) + l->row_height / 2));
    else
      ask_drawer(l, 0x2020, -1, m->x, m->y);
  }
  if (code != MSG_CURSOR || hover < 0) return;
  if (g->tip_text == 0xFFFFFFFFu) {
    if (g->window) window_overlay_remove(g->window);
    tip_timer_start(drag_record(), g, m->x, m->y, 0);
  } else if (g->tip_text == 0xFFFFFFFEu) {
    ask_tip(l, m->x, m->y);
  }
}

// Brings the flags and running states into line with the gadget first, then serves one case: no
// hover and no press, a running drag scroll, a new press, motion or timer steps during a press,
// and last a release. The cases return, so a later one relies on the earlier ones not applying.
// The code comes as a parameter because list_handler has already cleared it in the message.
void pointer_message(ListGadget* l, MessageRecord* m, uint32_t code) {
  GadgetRecord* g = &l->gadget;
  if (code == MSG_HOVER ||
      (code == MSG_MOTION && (l->list_flags & (LIST_DRAG_SCROLL | LIST_HOVER_CALLBACK)))) {
    if (theme_complexity(l->list_code) >= 2) g->flags |= GADGET_ASKS_CURSOR;
    else g->flags &= ~GADGET_ASKS_CURSOR;
  }
  // The press is over while its timer or drag scroll still runs. Both are stopped, and the same
  // message goes on to the cases below, where a release can still be reported.
  if ((l->list_flags & (LIST_REPEATING | LIST_DRAG_SCROLL)) && !pressed(l)) {
    stop_transients(l);
    list_redraw_row(l, l->current_row);
  }
  // The frame shows the focus through LIST_FOCUS_FRAME, so the whole list is redrawn, but just
  // when the state flips. Looks of complexity 1 or less have no focus frame.
  bool focus = theme_complexity(l->list_code) > 1 && (g->flags & GADGET_GRAB);
  if (focus != bool(l->list_flags & LIST_FOCUS_FRAME)) {
    l->list_flags ^= LIST_FOCUS_FRAME;
    gadget_draw(g);
  }
  // Timer steps keep the position of the last pointer message, which follow_pointer needs to go on
  // scrolling while the pointer rests outside the view.
  if (code != MSG_TIMER_STEP && code != MSG_TIMER_END) {
    l->pointer_x = m->x;
    l->pointer_y = m->y;
  }
  if (list_row_count(l) == 0 || (g->flags & GADGET_TOO_SMALL)) return;
  if (!(g->flags & GADGET_HOVER) && !pressed(l)) {
    if (code == MSG_HOVER || code == MSG_MOTION || code == MSG_CURSOR) follow_hover(l, m, code);
    if (code == MSG_RELEASE_KEPT) {
      value_of(l)->choice = l->current_row;
      notice_row(l, m, l->current_row, MESSAGE_RELEASE);
    }
    return;
  }
  if (l->list_flags & LIST_DRAG_SCROLL) {
    if (code == MSG_MOTION) {
      int32_t old_h = l->h_offset;
      l->h_offset = std::clamp(l->drag_h_offset - (m->x - l->drag_x), 0,
                               std::max(0, l->content_width - view_width(l)));
      // Works from the scroll and pointer positions saved at the press, not from the last motion,
      // so a drag that ran into an end follows the pointer exactly again on the way back. From a
      // start of 100, a pointer 30 pixels above its press point gives position 130.
      int64_t start = int64_t(l->drag_top_row) * l->row_height + l->drag_top_offset;
      int32_t old_offset = l->top_offset;
      uint32_t old_top = l->top_row;
      int64_t position = start - (m->y - l->drag_y);
      int64_t content = content_height(l);
      position = std::clamp<int64_t>(position, 0, std::max<int64_t>(0, content - view_height(l)));
      l->top_row = uint32_t(position / l->row_height);
      l->top_offset = int32_t(position % l->row_height);
      list_scroll_view(l, old_h, old_offset, old_top);
      scrollbars_sync(l);
    }
    if (code == MSG_GRAB && !pressed(l)) stop_transients(l);
    return;
  }
  if (code == MSG_GRAB && pressed(l)) {
    uint32_t action = keymap_lookup_buttons(m->flags, press_context(l));
    bool none;
    uint32_t row = row_at(l, m->y, &none);
    bool in_check = l->check_width > 0 && m->x < l->view.x1 + l->check_width;
    // Both flags describe the press being served, and the release case returns early on them, so
    // those of an earlier press have to go.
    l->list_flags &= ~(LIST_CHECK_PRESS | LIST_MENU_REQUESTED);
    if (context_menu_press(l, m->flags)) {
      if (in_check) l->list_flags |= LIST_CHECK_PRESS;
      l->list_flags |= LIST_MENU_REQUESTED;
      value_of(l)->choice = row;
      notice_row(l, m, row, 0);
      return;
    }
    // The engine marks the second press of a real double click; the bound action stands for it
    // too.
    if (m->flags & MESSAGE_DOUBLE_CLICK) action = kDoubleClick;
    if (action == kDoubleClick) l->list_flags |= LIST_DOUBLE_CLICK;
    // With LIST_CHECK_DRAG a drag press inside the check column counts as a press on the check
    // instead of starting a scroll.
    if (action == kDrag && !(in_check && (l->list_flags & LIST_CHECK_DRAG))) {
      list_drag_begin(l, m);
      return;
    }
    if (in_check) {
      l->list_flags |= LIST_CHECK_PRESS;
      value_of(l)->choice = row;
      notice_row(l, m, row, 0);
      return;
    }
    start_repeat(l);
    // The press is remembered as past the end, so that its release drops out below without
    // choosing a row, unless follow_pointer has reached a row in between.
    if (none) {
      l->list_flags |= LIST_NO_ROW | LIST_PRESSED_PAST_END;
      return;
    }
    l->list_flags &= ~LIST_PRESSED_PAST_END;
    // The first press of a double click makes the row current, so the second finds row equal to
    // current_row and toggles the mark instead of selecting again.
    if (row != l->current_row) {
      list_select_row(l, row);
      if (l->list_flags & LIST_NOTIFY_MOVES) notice_row(l, m, row, 0);
    } else if (action == kDoubleClick) {
      list_toggle_mark(l, row);
    }
    return;
  }
  if (code == MSG_MOTION && pressed(l)) {
    follow_pointer(l, m, code);
    return;
  }
  if ((code == MSG_TIMER_STEP || code == MSG_TIMER_END) && pressed(l)) {
    // Timer steps matter only beyond the view's edges, where a resting pointer sends no motion;
    // inside the view the row under it is current already.
    if (l->pointer_y < l->view.y1 || l->pointer_y >= l->view.y2) follow_pointer(l, m, code);
    return;
  }
  // The release of a click (the list keeps the focus, so it comes as code 64) or a grab that
  // came or ended without a press: the current row is the user's choice. A press in the check
  // column or with the context-menu button has reported its own row already.
  if ((code == MSG_GRAB || code == MSG_RELEASE_KEPT) && !pressed(l)) {
    if (l->list_flags & (LIST_PRESSED_ROW | LIST_CHECK_PRESS | LIST_MENU_REQUESTED)) return;
    if (l->list_flags & LIST_PRESSED_PAST_END) {
      l->list_flags &= ~(LIST_PRESSED_PAST_END | LIST_DOUBLE_CLICK);
      return;
    }
    // A double click adds 0x40000, the same bit key_message sends for kOk, so the receiver can
    // treat both alike.
    uint32_t flags = MESSAGE_RELEASE | ((l->list_flags & LIST_DOUBLE_CLICK) ? 0x40000 : 0);
    l->list_flags &= ~LIST_DOUBLE_CLICK;
    if (!(l->marking & 0x100)) value_of(l)->choice = l->current_row;
    notice_row(l, m, l->current_row, flags);
    return;
  }
  if (code == MSG_HOVER || code == MSG_MOTION || code == MSG_CURSOR) follow_hover(l, m, code);
}

// Odd rows take another role of the look when its complexity is at least 4 and stripes are not
// switched off. The parity is that of the row number, not of the place in the view, so the stripes
// travel with their rows when the view scrolls.
uint32_t row_background(ListGadget* l, uint32_t row) {
  uint32_t look = widget_look(&l->gadget);
  uint32_t code = look;
  bool striped = theme_complexity(look) >= 4 && !(l->list_flags & LIST_NO_STRIPES);
  if (striped && (row & 1)) code = theme_role(look, 3);
  return code;
}

// Draws the part of a row inside area (window coordinates, within the view).
void draw_row_part(ListGadget* l, uint32_t row, int64_t top, int32_t height, const Rect& area) {
  GadgetDrawFrame f;
  if (!gadget_draw_begin(&l->gadget, &area, nullptr, &f)) return;
  bool inactive = l->gadget.flags & GADGET_INACTIVE_LOOK;
  list_entry_fetch(l, row);
  uint32_t look = widget_look(&l->gadget);
  uint32_t background = row_background(l, row);
  // The first match decides: the cursor, then a mark, then the hover look, else the stripe colour
  // stays. In view mode the current row gets no cursor background.
  if (row == l->current_row && !(l->list_flags & LIST_VIEW_MODE)) {
    background = l->cursor_code;
    if (l->gadget.flags & GADGET_GRAB) background = theme_code_on(background);
  } else if (l->list_flags & LIST_ROW_MARKED) {
    background = look | 8;
  } else if (int32_t(row) == l->hover_row && theme_complexity(l->list_code) >= 2) {
    background = theme_code_on(look);
  }
  if (inactive) background = theme_code_inactive(background);
  // The whole row, even where it lies outside the view, because the text and the row drawer are
  // placed from its top; area limits the fill. Subtracting f.ox and f.oy takes window coordinates
  // to those of the draw target.
  Rect full = {l->view.x1, int32_t(top), l->view.x2, int32_t(top + height)};
  widget_fill(&f, area, background);
  if (l->row_drawer) {
    ListRowDrawer* d = l->row_drawer;
    d->mode = (row == l->current_row ? 1u : 0u) | (int32_t(row) == l->hover_row ? 2u : 0u) |
              ((l->list_flags & LIST_ROW_MARKED) ? 8u : 0u) | (inactive ? 4096u : 0u);
    d->entry = l->cached_entry;
    d->text = l->cached_text;
    d->length = l->cached_length;
    d->row = {l->h_offset, 0, view_width(l), height};
    d->text_code = l->row_text_code;
    d->background = background;
    d->foreground = theme_role(background, 2);
    d->value_word = value_of(l)->value;
    d->target = draw_current();
    d->x = full.x1 - f.ox;
    d->y = full.y1 - f.oy;
    int32_t width = d->measure ? d->measure(d) : 0;
    // content_width grows as wider rows are drawn, so it covers the rows seen so far, not the
    // whole source. The bars are not told from here; the flag leaves that to draw_rows.
    if (width > l->content_width) {
      l->content_width = width;
      l->list_flags |= LIST_WIDTH_GREW;
    }
    if (d->paint) d->paint(d);
  } else if (l->cached_text && l->cached_length) {
    draw_set_font(l->row_text_code);
    int32_t x = full.x1 + l->row_text_x - l->h_offset - f.ox;
    int32_t y = full.y1 + l->row_baseline - f.oy;
    // Inactive text is drawn twice at most: the second pass lies one pixel up and left in another
    // colour and leaves an edge of the first showing. At complexity 0 the first pass stands alone.
    if (inactive && theme_complexity(l->row_text_code) < 4) {
      uint32_t dialog = l->row_text_code & 0x10;
      draw_set_colour(dialog | 0x84);
      draw_text(l->cached_text, l->cached_length, x, y);
      if (theme_complexity(l->row_text_code) > 0) {
        draw_set_colour(dialog | 0x87);
        draw_text(l->cached_text, l->cached_length, x - 1, y - 1);
      }
    } else {
      draw_set_colour(theme_role(background, 2));
      draw_text(l->cached_text, l->cached_length, x, y);
    }
    Rect e;
    text_extent(l->cached_text, l->cached_length, &e);
    int32_t width = e.x2 + 2 * l->row_text_x;
    if (width > l->content_width) {
      l->content_width = width;
      l->list_flags |= LIST_WIDTH_GREW;
    }
  }
  gadget_draw_end(&f);
}

// A row drawer draws its whole row, and only a drawing through an off-screen buffer keeps to the
// area: a row part larger than a buffer is drawn in bands that each fit one, so that a tall row
// cut by the view's edge draws nothing over the gadgets beside the list.
void draw_row(ListGadget* l, uint32_t row, const Rect* clip) {
  int64_t top = row_top(l, row);
  const int32_t height = height_of(l, row);
  if (top >= l->view.y2 || top + height <= l->view.y1) return;
  Rect area = {l->view.x1, int32_t(std::max<int64_t>(top, l->view.y1)), l->view.x2,
               int32_t(std::min<int64_t>(top + height, l->view.y2))};
  if (clip) rect_intersect(clip, &area);
  if (rect_empty(area)) return;
  const int64_t width = area.x2 - area.x1;
  // As many pixel lines as keep the part below the limit: a width of 300 with a limit of 1000
  // gives 999 / 300 = 3 lines. The result is at least 1, as this branch needs a width under the
  // limit, so the loop moves on. A row as wide as the limit or wider is drawn in one piece.
  const int64_t band = width < backing_store_limit() ? (backing_store_limit() - 1) / width : area.y2 - area.y1;
  for (int32_t y = area.y1; y < area.y2; y += int32_t(band)) {
    const Rect part = {area.x1, y, area.x2, int32_t(std::min<int64_t>(area.y2, y + band))};
    draw_row_part(l, row, top, height, part);
  }
}

void draw_rows(ListGadget* l, const Rect* clip) {
  if (!(l->gadget.flags & GADGET_ACTIVE) || (l->gadget.flags & GADGET_TOO_SMALL)) return;
  uint32_t n = list_row_count(l);
  Rect area = l->view;
  if (clip) rect_intersect(clip, &area);
  if (rect_empty(area)) return;
  // Turns the area into a range of rows whose end is rounded up and not included. With rows of 20,
  // an offset of 10 and an area covering a view of 50, the range runs from top_row to top_row + 3.
  int64_t first = int64_t(l->top_row) + (area.y1 - l->view.y1 + l->top_offset) / l->row_height;
  int64_t end = int64_t(l->top_row) + (area.y2 - l->view.y1 + l->top_offset + l->row_height - 1) /
                                          l->row_height;
  for (int64_t row = first; row < std::min<int64_t>(end, n); ++row)
    draw_row(l, uint32_t(row), &area);
  // Below the last row the view shows the background.
  int64_t below = rows_bottom(l);
  if (below < area.y2 && l->gadget.window) {
    Rect rest = {area.x1, int32_t(std::max<int64_t>(below, area.y1)), area.x2, area.y2};
    DrawStackEntry entry;
    draw_push(&entry, &l->gadget.window->target);
    draw_set_colour(widget_look(&l->gadget));
    window_fill_rect(&rest, l->gadget.window);
    draw_pop();
  }
  // Waits until the rows are drawn, so one update covers them together. The flag is cleared first,
  // so that a drawing set off by the bars does not repeat the update for the same growth.
  if (l->list_flags & LIST_WIDTH_GREW) {
    l->list_flags &= ~LIST_WIDTH_GREW;
    scrollbars_sync(l);
  }
}

// Draws the frame and the gaps, then the rows. The window's target is popped before draw_rows,
// which sets up drawing for its rows and background by itself. A list that is too small is filled
// with the plain background and shows neither frame nor rows.
void list_draw(ListGadget* l, const Rect* clip) {
  GadgetRecord* g = &l->gadget;
  if (!(g->flags & GADGET_ACTIVE) || !g->window) return;
  Rect area = g->box.rect;
  if (clip) rect_intersect(clip, &area);
  if (rect_empty(area)) return;
  DrawStackEntry entry;
  draw_push(&entry, &g->window->target);
  if (g->flags & GADGET_TOO_SMALL) {
    draw_set_colour(widget_background(g));
    window_fill_rect(&area, g->window);
    draw_pop();
    return;
  }
  // The frame band between the rect and the rows, then the gaps by the scrollbars.
  uint32_t code = widget_look(g) & ~0x10u;
  if (g->flags & GADGET_INACTIVE_LOOK)
    code = theme_complexity(l->list_code) > 2 ? theme_code_inactive(code) : 0xC0;
  if (l->list_flags & LIST_FOCUS_FRAME) code |= 8;
  Rect inner = {g->box.rect.x1 + l->hmargin, g->box.rect.y1 + l->vmargin,
                g->box.rect.x2 - l->hmargin, g->box.rect.y2 - l->vmargin};
  if (l->vscroll.gadget.flags & GADGET_ACTIVE) inner.x2 = l->vscroll.gadget.box.rect.x1 - l->vscroll_gap;
  if (l->hscroll.gadget.flags & GADGET_ACTIVE) inner.y2 = l->hscroll.gadget.box.rect.y1 - l->hscroll_gap;
  // The scrollbars draw themselves: the frame keeps to the part of the rect left of and above
  // them.
  Rect outer = g->box.rect;
  if (l->vscroll.gadget.flags & GADGET_ACTIVE) outer.x2 = l->vscroll.gadget.box.rect.x1;
  if (l->hscroll.gadget.flags & GADGET_ACTIVE) outer.y2 = l->hscroll.gadget.box.rect.y1;
  theme_frame_draw(&outer, &inner, &area, nullptr, code, widget_look(g));
  draw_pop();
  draw_rows(l, &area);
}

// A bar shows only if enough room stays for the rows. With a margin of 3 and a vertical bar of 16,
// a width of 40 leaves 12 and passes the test, while 35 leaves 7 and does not. A bar without room
// is made inactive and the view keeps its space. Where both show, each stops short of the corner
// they would share.
void place_scrollbars(ListGadget* l) {
  const Rect& r = l->gadget.box.rect;
  int32_t w = r.x2 - r.x1, h = r.y2 - r.y1;
  bool vs = (l->list_flags & LIST_WANT_VSCROLL) && w - 4 * l->hmargin - l->vscroll.pref_width > 7;
  bool hs = (l->list_flags & LIST_WANT_HSCROLL) &&
            h - 2 * l->vmargin - l->hscroll.pref_height - l->row_height > 3;
  l->view = {r.x1 + l->hmargin, r.y1 + l->vmargin, r.x2 - l->hmargin, r.y2 - l->vmargin};
  if (vs) {
    int32_t bottom = hs ? r.y2 - l->hscroll.pref_height : r.y2;
    l->vscroll.gadget.box.rect = {r.x2 - l->vscroll.pref_width, r.y1, r.x2, bottom};
    l->vscroll.gadget.flags |= GADGET_ACTIVE;
    l->view.x2 = l->vscroll.gadget.box.rect.x1 - l->vscroll_gap;
  } else {
    l->vscroll.gadget.flags &= ~GADGET_ACTIVE;
  }
  if (hs) {
    int32_t right = vs ? r.x2 - l->vscroll.pref_width : r.x2;
    l->hscroll.gadget.box.rect = {r.x1, r.y2 - l->hscroll.pref_height, right, r.y2};
    l->hscroll.gadget.flags |= GADGET_ACTIVE;
    l->view.y2 = l->hscroll.gadget.box.rect.y1 - l->hscroll_gap;
  } else {
    l->hscroll.gadget.flags &= ~GADGET_ACTIVE;
  }
}

ListGadget* init_look(ListGadget* l, GadgetValue* value, WindowRecord* window, uint32_t element) {
  uint32_t W = window ? window->style : 0;
  uint32_t dialog = W & 0x10;
  widget_init(&l->gadget, value, window, 0x142, list_handler, element | dialog);
  // widget_init has filled the GadgetRecord at the front of the object, so clearing starts behind
  // it. This needs the gadget to stay the first member, and the list's own fields must be set
  // after this line.
  std::memset(reinterpret_cast<char*>(l) + sizeof(GadgetRecord), 0,
              sizeof *l - sizeof(GadgetRecord));
  l->list_flags = 0x80200;
  l->list_code = element;
  l->cursor_code = 0x4C0 | dialog;
  l->row_text_code = element | dialog | 2;
  l->hover_row = -1;
  l->hover_item = -1;
  // The leading 1 and 2 are the numbers by which list_handler tells the two bars apart in
  // MSG_CHANGED; list_update writes the same ones when it resets the values.
  l->hvalue = {1, 0, 0, 0};
  l->vvalue = {2, 0, 0, 0};
  scrollbar_init(&l->hscroll, &l->hvalue, window);
  scrollbar_init(&l->vscroll, &l->vvalue, window);
  l->hscroll.scroll_flags |= SCROLL_HORIZONTAL;
  l->hscroll.gadget.flags &= ~GADGET_ACTIVE;
  l->vscroll.gadget.flags &= ~GADGET_ACTIVE;
  // The bars follow the list in the chain as gadgets of their own, and their focus_next leads back
  // to the list. list_gadgets_attach builds the same chain again.
  l->gadget.next = &l->hscroll.gadget;
  l->hscroll.gadget.next = &l->vscroll.gadget;
  l->hscroll.gadget.focus_next = &l->gadget;
  l->vscroll.gadget.focus_next = &l->gadget;
  timer_init(&l->repeat_timer, nullptr, &l->gadget, 2048);
  uint32_t look = widget_look(&l->gadget);
  int32_t frame = theme_frame(look);
  l->hmargin = frame ? 3 * frame : 3;
  l->vmargin = std::max(1, gui_scale(l->hmargin));
  int32_t sb_frame = theme_frame(0x280 | dialog);
  l->vscroll_gap = std::clamp(4 * sb_frame + 10 - l->vscroll.pref_width, 0, l->hmargin);
  l->hscroll_gap = std::clamp(4 * sb_frame + 10 - l->hscroll.pref_height, 0, l->vmargin);
  int32_t cf = theme_frame(l->cursor_code), cfv = theme_frame_scaled(l->cursor_code);
  l->row_text_x = cf + cf / 2 + 1;
  l->row_text_y = std::max(1, cfv);
  Rect e = {0, 0, 0, 0};
  char sample[16];
  uint32_t written = 0;
  text_encode_into("  _", sample, sizeof sample, &written);
  // Without a draw context nothing can be measured: e stays zero and the text height falls back to
  // 5. list_update does not measure again, so the row height found here stays in use.
  if (window && window->target.context) {
    DrawStackEntry entry;
    draw_push(&entry, &window->target);
    draw_set_font(l->row_text_code);
    text_extent(sample, written, &e);
    draw_pop();
  }
  int32_t text_height = std::max(5, e.y2 - e.y1);
  l->text_height = text_height;
  l->row_height = (cfv ? 2 * cfv : 2) + text_height;
  // The extent starts above the baseline with a negative y1. If that is -11 and row_text_y is 1,
  // the baseline lies 12 below the row's top and the text starts at row_text_y.
  l->row_baseline = l->row_text_y - e.y1;
  // The minimum leaves room for the sample text beside a vertical bar and, in the next line, for
  // two rows above a horizontal one.
  l->gadget.box.min_width = l->vscroll_gap + l->vscroll.pref_width + (e.x2 - e.x1) + 4 * l->hmargin;
  l->gadget.box.min_height = 4 * l->vmargin + 2 * l->row_height + l->hscroll.pref_height + l->hscroll_gap;
  return l;
}

}  // namespace

ListGadget* list_init(ListGadget* l, GadgetValue* v, WindowRecord* w) { return init_look(l, v, w, 0x3A0); }
ListGadget* list_files_init(ListGadget* l, GadgetValue* v, WindowRecord* w) { return init_look(l, v, w, 0x3C0); }
ListGadget* list_objects_init(ListGadget* l, GadgetValue* v, WindowRecord* w) { return init_look(l, v, w, 0x3E0); }

// Walks the source once and keeps the number until LIST_COUNT_KNOWN is cleared, as MSG_VALUE does;
// an array ends at its first null pointer. Counting anew also drops the cached entry, which may
// belong to an older chain.
uint32_t list_row_count(ListGadget* l) {
  if (l->list_flags & LIST_COUNT_KNOWN) return l->row_count;
  uint32_t n = 0;
  GadgetValue* v = value_of(l);
  uint8_t kind = kind_of(l);
  if (v && v->source && linked(kind)) {
    for (auto* e = static_cast<const ChoiceEntry*>(v->source); e; e = e->next) ++n;
  } else if (v && v->source && array(kind)) {
    for (auto* t = static_cast<const char* const*>(v->source); *t; ++t) ++n;
  }
  l->row_count = n;
  l->cached_entry = nullptr;
  l->list_flags |= LIST_COUNT_KNOWN;
  return n;
}

// Leaves the row's text, length and mark in the list's fields for the caller to read. A row out of
// range or without text leaves a null text of length 0. Encoded text lies in the scratch buffer,
// so it has to be used before another row is fetched.
void list_entry_fetch(ListGadget* l, uint32_t row) {
  l->cached_text = nullptr;
  l->cached_length = 0;
  l->list_flags &= ~LIST_ROW_MARKED;
  uint32_t n = list_row_count(l);
  GadgetValue* v = value_of(l);
  if (!v || row >= n) return;
  uint8_t kind = kind_of(l);
  const char* text = nullptr;
  if (array(kind)) {
    text = static_cast<const char* const*>(v->source)[row];
    l->cached_entry = text;
    l->cached_index = row;
  } else if (linked(kind)) {
    // Walk from the cached entry forward, or back through the previous links when the row
    // lies in the upper half between the head and the cached entry, else from the head.
    auto* head = static_cast<const ChoiceEntry*>(v->source);
    auto* e = static_cast<const ChoiceEntry*>(l->cached_entry);
    uint32_t at = l->cached_index;
    if (!e || at >= n) {
      e = head;
      at = 0;
    }
    if (row < at) {
      // Going back costs at - row steps and starting at the head costs row steps, so the shorter
      // way is taken: from entry 100, row 80 is 20 steps back, while row 30 is reached from the
      // head.
      bool back = row > at / 2;
      for (auto* p = e; back && at > row; --at) {
        auto* previous = reinterpret_cast<const ChoiceEntry*>(p->list_words[0]);
        // A back link counts only if its entry still points forward to p. A missing or outdated
        // link ends the walk, and the search starts again from the head.
        if (!previous || previous->next != p) {
          back = false;
          break;
        }
        p = previous;
        e = p;
      }
      if (!back || at != row) {
        e = head;
        at = 0;
      }
    }
    for (; e && at < row; ++at) {
      const ChoiceEntry* next = e->next;
      // Writes the back link that the loop above follows. Word 0 of an entry therefore belongs to
      // this walk, and the entries must be writable although the source is read as const.
      if (next) const_cast<ChoiceEntry*>(next)->list_words[0] = reinterpret_cast<uintptr_t>(e);
      e = next;
    }
    if (!e) return;
    l->cached_entry = e;
    l->cached_index = row;
    if (kind != 3) text = e->text;
    if ((l->marking & 0x200) && (e->list_words[1] & 1)) l->list_flags |= LIST_ROW_MARKED;
  }
  // These marks are bits of choice, which reach rows 0 to 31; the test also keeps the shift within
  // the word. Marking 0x200 uses bit 0 of the entry's own word instead and has no such limit.
  if ((l->marking & 0x100) && row < 32 && ((v->choice >> row) & 1)) l->list_flags |= LIST_ROW_MARKED;
  if (!text) return;
  if (kind == 0 || kind == 4) {
    char* out = static_cast<char*>(scratch_buffer());
    uint32_t written = 0;
    text_encode_into(text, out, 8192, &written);
    l->cached_text = out;
    l->cached_length = written;
  } else {
    l->cached_text = text;
    l->cached_length = text_length(text);
  }
}

// Works out again what depends on the rect and the rows, in an order where the steps build on each
// other: bars and view, hit area, current row, scroll, the bars' numbers, then the drawing. The
// bars are activated last, after the list has drawn itself.
int list_update(ListGadget* l) {
  GadgetRecord* g = &l->gadget;
  if (!(g->flags & GADGET_ACTIVE)) {
    l->hscroll.gadget.flags &= ~GADGET_ACTIVE;
    l->vscroll.gadget.flags &= ~GADGET_ACTIVE;
    list_row_count(l);
    return 0;
  }
  place_scrollbars(l);
  // The pointer belongs to the list only over its rows: its frame is no target, and its
  // scrollbars, after it in the chain, get their own presses.
  g->hit_x0 = l->view.x1 - g->box.rect.x1;
  g->hit_y0 = l->view.y1 - g->box.rect.y1;
  g->hit_x1 = std::max(g->hit_x0, l->view.x2 - g->box.rect.x1);
  g->hit_y1 = std::max(g->hit_y0, l->view.y2 - g->box.rect.y1);
  // Ends here because the scroll code below divides by row_height and needs a view with room in
  // it. The flag then makes input and row drawing return early.
  if (rect_empty(l->view) || l->row_height <= 0) {
    set_too_small(l, true);
    l->hscroll.gadget.flags &= ~GADGET_ACTIVE;
    l->vscroll.gadget.flags &= ~GADGET_ACTIVE;
    list_draw(l, nullptr);
    return 0;
  }
  set_too_small(l, false);
  uint32_t n = list_row_count(l);
  if (!(l->list_flags & LIST_NO_CLAMP) && l->current_row > (n ? n - 1 : 0))
    l->current_row = n ? n - 1 : 0;
  // Runs before show_row, so that the least scroll to the current row is measured from a valid
  // position.
  clamp_scroll(l);
  if (!(l->list_flags & LIST_NO_FORCE_VIEW) && n) show_row(l, l->current_row);
  for (ScrollerGadget* s : {&l->hscroll, &l->vscroll}) {
    if (g->flags & GADGET_INACTIVE_LOOK) s->gadget.flags |= GADGET_INACTIVE_LOOK;
    else s->gadget.flags &= ~GADGET_INACTIVE_LOOK;
  }
  // A reset value differs from the real one, whose visible part is above 0 here, so
  // scrollbars_sync notifies the active bars even if the scroll has not moved.
  l->hvalue = {1, 0, 0, 0};
  l->vvalue = {2, 0, 0, 0};
  scrollbars_sync(l);
  list_draw(l, nullptr);
  if (l->hscroll.gadget.flags & GADGET_ACTIVE) notify_activate(&l->hscroll.gadget);
  if (l->vscroll.gadget.flags & GADGET_ACTIVE) notify_activate(&l->vscroll.gadget);
  return 0;
}

// Hands the visible band of the row to draw_rows, so that the checks for an inactive or too small
// list apply here too. A row outside the view costs no drawing.
void list_redraw_row(ListGadget* l, uint32_t row) {
  int64_t top = row_top(l, row);
  const int32_t height = height_of(l, row);
  if (top >= l->view.y2 || top + height <= l->view.y1) return;
  Rect r = {l->view.x1, int32_t(std::max<int64_t>(top, l->view.y1)), l->view.x2,
            int32_t(std::min<int64_t>(top + height, l->view.y2))};
  draw_rows(l, &r);
}

// Limits the row to the list unless LIST_NO_CLAMP is set, scrolls the least that shows it and
// updates the bars if that moved the view. The row is redrawn last, even if it was current
// already, so that its cursor is drawn at its final place.
void list_select_row(ListGadget* l, uint32_t row) {
  uint32_t n = list_row_count(l);
  if (!(l->list_flags & LIST_NO_CLAMP) && row > (n ? n - 1 : 0)) row = n ? n - 1 : 0;
  uint32_t old = l->current_row;
  l->current_row = row;
  // The old row loses its cursor before a scroll copies the drawn rows to their new places.
  if (old != row) list_redraw_row(l, old);
  int32_t old_h = l->h_offset, old_offset = l->top_offset;
  uint32_t old_top = l->top_row;
  show_row(l, row);
  if (old_top != l->top_row || old_offset != l->top_offset) {
    list_scroll_view(l, old_h, old_offset, old_top);
    scrollbars_sync(l);
  }
  list_redraw_row(l, row);
}

// With marking 0x100 and a row below 32 the mark is a bit of choice: row 5 flips the value 32.
// Otherwise marking 0x200 flips bit 0 of the linked entry's second word, the bit list_entry_fetch
// reads. Answers 1 after a flip and 0 where there was nothing to flip.
int list_toggle_mark(ListGadget* l, uint32_t row) {
  GadgetValue* v = value_of(l);
  if (!v || row >= list_row_count(l)) return 0;
  if ((l->marking & 0x100) && row < 32) {
    v->choice ^= 1u << row;
  } else if ((l->marking & 0x200) && linked(kind_of(l))) {
    list_entry_fetch(l, row);
    auto* e = const_cast<ChoiceEntry*>(static_cast<const ChoiceEntry*>(l->cached_entry));
    if (!e) return 0;
    e->list_words[1] ^= 1;
  } else {
    return 0;
  }
  list_redraw_row(l, row);
  return 1;
}

// Tells which keys the list would take while it has no grab. It asks the same key map as
// key_message and accepts the actions served there, so the two have to change together. Actions 14
// to 17 lie inside the tested range but have no case there, hence the exceptions.
Status list_key_filter(ListGadget* l, MessageRecord* m) {
  if (l->gadget.flags & GADGET_GRAB) return STATUS_DENIED;
  if (m->code != MSG_KEY) return STATUS_REFUSED;
  KeyPayload* k = key_payload(m);
  if (k->key_code == kWheelTurn) return STATUS_OK;
  if (k->key_code == kKeyWheel) return STATUS_NONE;
  KeyInput input{k->key_code, k->character, k->count, m->flags};
  uint32_t a = keymap_lookup(input, 0);
  if (a == kOk || a == kIncrement || a == kDecrement || (a >= kLeft && a <= kLast && a != 14 &&
      a != 15 && a != 16 && a != 17) || a == kSelect)
    return STATUS_OK;
  return STATUS_REFUSED;
}

// Makes the chosen row current again, unless choice holds mark bits, and then starts a scroll only
// for the button bound to kDrag. The pointer and scroll positions saved here are the fixed start
// from which pointer_message measures later motions.
void list_drag_begin(ListGadget* l, MessageRecord* m) {
  GadgetValue* v = value_of(l);
  if (v && v->choice != l->current_row && !(l->marking & 0x100)) list_select_row(l, v->choice);
  if (context_menu_press(l, m->flags)) return;
  if (keymap_lookup_buttons(m->flags, press_context(l)) != kDrag) return;
  l->list_flags |= LIST_DRAG_SCROLL;
  l->drag_x = m->x;
  l->drag_y = m->y;
  l->drag_h_offset = l->h_offset;
  l->drag_top_row = l->top_row;
  l->drag_top_offset = l->top_offset;
  if (theme_complexity(widget_look(&l->gadget)) > 1) l->gadget.cursor = 5;
}

// Keeps the old scroll before writing the new one, as list_scroll_view needs both. With
// LIST_SCROLL_MOVES_ROW the current row goes along by the distance left after clamping: a top row
// going from 10 to 14 takes current row 12 to 16, limited to the last row.
void list_scroll_to(ListGadget* l, uint32_t top_row, int32_t top_offset, int32_t h_offset) {
  int32_t old_h = l->h_offset, old_offset = l->top_offset;
  uint32_t old_top = l->top_row;
  l->top_row = top_row;
  l->top_offset = top_offset;
  l->h_offset = h_offset;
  clamp_scroll(l);
  if (l->list_flags & LIST_SCROLL_MOVES_ROW) {
    int64_t moved = int64_t(l->top_row) - int64_t(old_top);
    int64_t row = std::clamp<int64_t>(int64_t(l->current_row) + moved, 0, last_row(l));
    l->current_row = uint32_t(row);
  }
  list_scroll_view(l, old_h, old_offset, old_top);
}

// Called after the new scroll is stored, with the old one as arguments. dy is how far the drawn
// rows move down: with rows of 20, going from row 5 with offset 0 to row 6 with offset 5 gives -20
// - 5 = -25. Resetting edge_reported here lets an edge be reported again once the view has moved.
void list_scroll_view(ListGadget* l, int32_t old_h, int32_t old_offset, uint32_t old_top) {
  int64_t dy = (int64_t(old_top) - int64_t(l->top_row)) * l->row_height + old_offset - l->top_offset;
  int64_t dx = int64_t(old_h) - l->h_offset;
  if (dx == 0 && dy == 0) return;
  l->edge_reported = 0;
  WindowRecord* w = l->gadget.window;
  if (!w || !(l->gadget.flags & GADGET_ACTIVE)) return;
  // Moving the drawn pixels is used up to half the view in either direction, otherwise the view is
  // redrawn, as it is when the window carries an overlay. The test also keeps the distances small
  // enough for the casts to 32 bits.
  if (std::llabs(dy) * 2 <= view_height(l) && std::llabs(dx) * 2 <= view_width(l) &&
      !(w->flags & WINDOW_OVERLAY)) {
    DrawStackEntry entry;
    draw_push(&entry, &w->target);
    draw_scroll_area(w, &l->view, int32_t(dx), int32_t(dy));
    draw_pop();
  } else {
    redraw_view(l);
  }
}

// The repeat timer refers to this gadget, so it is stopped before the bars and the gadget are let
// go.
void list_release(ListGadget* l) {
  if (l->list_flags & LIST_REPEATING) timer_stop(&l->repeat_timer);
  l->list_flags &= ~LIST_REPEATING;
  scroller_release(&l->hscroll);
  scroller_release(&l->vscroll);
  gadget_forget(&l->gadget);
}

// Links the list, the horizontal and the vertical bar again and ends the chain there, so gadgets
// that followed the bars before are cut off and have to be attached separately.
void list_gadgets_attach(ListGadget* l, WindowRecord* window) {
  l->vscroll.gadget.next = nullptr;
  l->hscroll.gadget.next = &l->vscroll.gadget;
  l->gadget.next = &l->hscroll.gadget;
  gadgets_attach(&l->gadget, window);
}

// Changes flags and redraws nothing. The bars follow the list; once it is active again,
// list_update decides anew which of them show.
void list_disable(ListGadget* l) {
  l->gadget.flags &= ~GADGET_ACTIVE;
  l->hscroll.gadget.flags &= ~GADGET_ACTIVE;
  l->vscroll.gadget.flags &= ~GADGET_ACTIVE;
}

int list_handler(MessageRecord* m, GadgetRecord* g) {
  auto* l = static_cast<ListGadget*>(g->owner);
  if ((l->list_flags & LIST_MENU_SERVED) && g->window && g->window->popup_menu) {
    // Keys and the pointer's presses, moves and releases are the open menu's; anything else
    // (draws, hover and cursor queries) is still the list's and leaves the menu open.
    GadgetRecord* popup = g->window->popup_menu;
    bool open = popup_is_open(popup);
    if (open && popup_serves(m->code)) {
      // Serving the message can close the menu. In that case its answer is dropped and the
      // clean-up below runs on the same message.
      int answer = popup_forward(popup, m, g);
      if (popup_is_open(popup)) return answer;
      open = false;
    }
    if (!open) {
      window_overlay_remove(g->window);
      // A change notice passes on as it is, and LIST_MENU_SERVED stays set in this case. With
      // LIST_MENU_RESET other messages end in a change notice after the menu's choice is emptied;
      // without it they go on to the list itself.
      if (m->code == MSG_CHANGED) return 0;
      l->list_flags &= ~LIST_MENU_SERVED;
      if (l->list_flags & LIST_MENU_RESET) {
        if (auto* pv = static_cast<GadgetValue*>(popup->value)) pv->choice = 0xFFFFFFFFu;
        change_notice(m, g);
        return 0;
      }
    }
  }
  // Kept aside because most cases clear m->code before they work, and notice_row may then write a
  // report into the same record.
  uint32_t code = m->code;
  switch (code) {
    case MSG_KEY:
      key_message(l, m);
      break;
    case MSG_DRAW: {
      m->code = 0;
      Rect clip;
      std::memcpy(&clip, m->payload, sizeof clip);
      list_draw(l, &clip);
      break;
    }
    case MSG_VALUE:
      // The count and the cached entry have to go before list_update runs, since it limits the
      // current row by the count. choice gives the new current row unless marking 0x100 uses it as
      // bits.
      l->list_flags &= ~(LIST_COUNT_KNOWN | LIST_DOUBLE_CLICK | LIST_CHECK_PRESS);
      l->cached_entry = nullptr;
      l->edge_reported = 0;
      if (value_of(l) && !(l->marking & 0x100)) l->current_row = value_of(l)->choice;
      change_notice(m, g);
      list_update(l);
      break;
    case MSG_ACTIVATE:
      m->code = 0;
      list_update(l);
      break;
    case MSG_CHANGED: {
      uint32_t which = payload_u32(m, 0);
      // Tells the bars apart by the numbers at the front of hvalue and vvalue. The bar holds the
      // new position already, so no scrollbars_sync follows here.
      if (which == 1) {
        int32_t old = l->h_offset;
        l->h_offset = int32_t(l->hvalue.position);
        list_scroll_view(l, old, l->top_offset, l->top_row);
        m->code = 0;
      } else if (which == 2) {
        uint32_t old_row = l->current_row;
        // The position has to be read in the unit scrollbars_sync last wrote: pixels here, whole
        // rows in the other case, where the offset becomes 0.
        if (l->list_flags & LIST_PIXEL_SCROLL) {
          scroll_to_position(l, l->vvalue.position);
        } else {
          list_scroll_to(l, l->vvalue.position, 0, l->h_offset);
        }
        if ((l->list_flags & LIST_NOTIFY_MOVES) && old_row != l->current_row)
          notice_row(l, m, l->current_row, 0);
        else
          m->code = 0;
      }
      break;
    }
    case MSG_MOTION:
    case MSG_RELEASE_KEPT:
    case MSG_CURSOR:
    case MSG_HOVER:
    case MSG_GRAB:
    case MSG_TIMER_STEP:
    case MSG_TIMER_END:
      m->code = 0;
      pointer_message(l, m, code);
      break;
    case MSG_TIP_REQUEST:
      m->code = 0;
      ask_tip(l, m->x, m->y);
      break;
    default:
      break;
  }
  return 0;
}
