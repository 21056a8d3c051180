// Making and releasing the panes of an x-sheet window: their two tables, scroll bars, frame
// rulers with the x-sheet's marked range, and sizers; and handing the values of a pane's scroll
// bars and rulers to the table they drive.
#include "windows/xsheet/xsheet_pane.h"

#include <initializer_list>
#include <new>

#include "gui/message_routing.h"
#include "gui/theme.h"
#include "scene/xsheet_format.h"

// A pane record sits in a doubly linked list where link holds the address of whichever pointer
// refers to it, so the head needs no special handling. pane_create threads the record in, builds
// gadgets over value records stored inside the pane itself, then connects both tables to those
// gadgets and to each other. pane_value_route later recognises a pane's message by the address of
// such a value record, so a pane must not be moved or copied. pane_release passes the focus on
// before tearing down the gadgets.
void pane_sizer_moved(SizerGadget* sizer);
void pane_split_moved(SizerGadget* sizer);

namespace {

void gadgets_make(XsheetPane* p, WindowRecord* window, uint32_t first, uint32_t last) {
  for (int i = 0; i < 2; ++i) {
    // Both bars carry the same code, as do those of every other pane, so the code alone cannot
    // tell which table a change belongs to.
    p->hscroll_value[i] = RangeValue{kPaneHScroll, 0, 1, 1};
    scrollbar_init(&p->hscroll[i], &p->hscroll_value[i], window);
    p->hscroll[i].scroll_flags |= SCROLL_HORIZONTAL;
  }
  p->vscroll_value = RangeValue{kPaneVScroll, 0, 1, 1};
  scrollbar_init(&p->vscroll, &p->vscroll_value, window);
  for (int i = 0; i < 2; ++i) {
    p->ruler_value[i] = RulerValue{i ? kPaneRulerRight : kPaneRulerLeft, 0, 0, 0};
    frame_ruler_create(&p->rulers[i], &p->ruler_value[i], window);
    p->rulers[i].ruler_flags &= ~kRulerAlongX;
    p->rulers[i].gadget.flags |= GADGET_ACTIVE;
    p->rulers[i].table = &p->tables[0];
    p->rulers[i].number_offset = 1;
    frame_ruler_mark(&p->rulers[i], first, last);
  }
  p->corner_value = SizerValue{kPaneCorner, 0, 0, 0};
  sizer_init(&p->corner, &p->corner_value, window);
  p->corner.moved_fn = pane_sizer_moved;
  p->divider_value = SizerValue{kPaneDivider, 0, 2, 0};
  sizer_init(&p->divider, &p->divider_value, window);
  p->divider.moved_fn = pane_sizer_moved;
  p->split_value = SizerValue{kPaneSplit, 0, 2, 0};
  sizer_init(&p->split, &p->split_value, window);
  p->split.moved_fn = pane_split_moved;
}

// Which table of the window's panes a value record drives.
XsheetTable* driven_table(XsheetPane* p, const void* value) {
  // The table that currently holds the bar or ruler pointer wins, and a table without one is
  // skipped.
  for (XsheetTable& t : p->tables) {
    if (t.vscrollbar && t.vscrollbar->gadget.value == value) return &t;
    if (t.hscrollbar && t.hscrollbar->gadget.value == value) return &t;
    if ((t.ruler_a && t.ruler_a->gadget.value == value) || (t.ruler_b && t.ruler_b->gadget.value == value))
      return &t;
  }
  return nullptr;
}

}  // namespace

void pane_ruler_range(XsheetRecord* xsheet, uint32_t* first, uint32_t* last) {
  FrameFormat f{};
  xsheet_format_get(xsheet, &f);
  const uint32_t a = f.interval_first, b = f.interval_second;
  // Format frames count from 1 with 0 meaning unset, while marks count from 0: 5 and 10 give 4 to
  // 9, 5 and 3 collapse to 4 to 4, and 0 and 0 leave everything open.
  if (a) {
    *first = a - 1;
    *last = b ? (b - 1 < a - 1 ? a - 1 : b - 1) : 0xFFFFFFFFu;
  } else {
    *first = 0;
    *last = b ? b - 1 : 0xFFFFFFFFu;
  }
}


Status pane_create(XsheetPane** link, XsheetPane* previous, WindowRecord* window,
                   XsheetRecord* xsheet, uint32_t options, int rebuild) {
  XsheetPane* p;
  uint32_t first = 0, last = 0xFFFFFFFFu;
  if (rebuild) {
    p = link ? *link : nullptr;
    if (!p || !window) return STATUS_DENIED;
    // Read before gadgets_make marks the rulers anew, so the old range survives a rebuild without
    // an x-sheet.
    first = p->rulers[0].mark_first;
    last = p->rulers[0].mark_last;
  } else {
    p = new (std::nothrow) XsheetPane{};
    if (!p) return STATUS_NO_MEMORY;
    p->next = *link;
    p->previous = previous;
    p->link = link;
    if (p->next) {
      p->next->link = &p->next;
      p->next->previous = p;
    }
    *link = p;
    p->share = 1;
  }
  if (xsheet) pane_ruler_range(xsheet, &first, &last);
  gadgets_make(p, window, first, last);
  XsheetTable* a = &p->tables[0];
  XsheetTable* b = &p->tables[1];
  if (rebuild) {
    for (XsheetTable* t : {a, b}) {
      xsheet_table_layout(t);
      t->flags &= ~kTableFancy;
    }
  } else {
    for (XsheetTable* t : {a, b}) {
      xsheet_table_create(t, nullptr, window);
      t->gadget.flags |= GADGET_ACTIVE;
    }
    b->flags |= kTableActive;
  }
  a->hscrollbar = &p->hscroll[0];
  b->hscrollbar = &p->hscroll[1];
  // In a rebuild table A may already hold the vertical bar; B then must not be given it here. The
  // rulers follow the same rule.
  if (!a->vscrollbar) b->vscrollbar = &p->vscroll;
  if (!a->ruler_a) {
    b->ruler_a = &p->rulers[0];
    b->ruler_b = &p->rulers[1];
  }
  a->partner = b;
  b->partner = a;
  p->margin_x = b->margin_x;
  p->margin_y = b->margin_y;
  if (theme_complexity(b->code_sheet) > 2) {
    a->flags |= kTableFancy;
    b->flags |= kTableFancy;
  }
  // A rebuild keeps each table's x-sheet and ignores options.
  if (rebuild) return STATUS_OK;
  for (XsheetTable* t : {a, b}) {
    t->xsheet = xsheet;
    t->flags |= kTableCursorShown;
    if (options & kPaneRightToLeft) t->flags |= kTableRightToLeft;
    if (options & kPaneEnabledOnly) t->flags |= kTableHideDisabled;
  }
  return STATUS_OK;
}

void pane_release(XsheetPane* p) {
  XsheetTable* a = &p->tables[0];
  XsheetTable* b = &p->tables[1];
  XsheetTable** slot = a->focus_slot ? a->focus_slot : b->focus_slot;
  // The focus moves while both tables still exist, to the previous pane if there is one, otherwise
  // the next; with no other pane the slot stays null.
  if (slot && (*slot == a || *slot == b)) {
    XsheetPane* other = p->previous ? p->previous : p->next;
    *slot = nullptr;
    if (other) {
      XsheetTable* to = (other->tables[0].flags & kTableActive) ? &other->tables[0] : &other->tables[1];
      to->flags |= kTableActive | kTableFocused;
      xsheet_table_take_bars(to);
      *slot = to;
    }
  }
  for (XsheetTable& t : p->tables) xsheet_table_release(&t);
  for (FrameRuler& r : p->rulers) frame_ruler_release(&r);
  sizer_release(&p->corner);
  sizer_release(&p->divider);
  sizer_release(&p->split);
  for (ScrollerGadget& s : p->hscroll) scroller_release(&s);
  scroller_release(&p->vscroll);
}

void pane_free(XsheetPane* p) {
  // Must precede the unlinking, since the release looks for the pane taking the focus through
  // previous and next.
  pane_release(p);
  *p->link = p->next;
  if (p->next) {
    // Freeing the middle of three panes makes the third's link the address of the first's next.
    p->next->link = p->link;
    p->next->previous = p->previous;
  }
  delete p;
}

bool pane_value_route(XsheetPane* panes, MessageRecord* m) {
  if (m->code != MSG_CHANGED) return false;
  const void* value = payload_pointer(m, 8);
  for (XsheetPane* p = panes; p; p = p->next) {
    XsheetTable* t = driven_table(p, value);
    if (!t) continue;
    xsheet_table_handler(m, &t->gadget);
    // Cleared only after the handler has seen the code, which marks the message as consumed.
    m->code = 0;
    return true;
  }
  return false;
}
