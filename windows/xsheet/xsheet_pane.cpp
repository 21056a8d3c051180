// The first pane of an x-sheet window, as plain as showing and scrolling need: two tables, one
// vertical bar the pair shares, a horizontal bar under each table and a frame ruler at each
// side. Splitting panes, sizers and the pane menu come with the window's full layout.
#include "windows/xsheet/xsheet_pane.h"

#include <algorithm>
#include <new>

#include "gui/gadget_services.h"
#include "gui/message_codes.h"
#include "gui/message_routing.h"

namespace {

void attach(GadgetRecord* g, WindowRecord* window, const Rect& r) {
  g->box.rect = r;
  g->flags |= GADGET_ACTIVE;
  g->next = nullptr;
  gadgets_attach(g, window);
}

}  // namespace

void pane_rows_moved(XsheetTable* t, uint32_t first, int32_t offset) {
  if (t->row_height <= 0) return;
  first += uint32_t(offset / t->row_height);
  offset %= t->row_height;
  if (first == t->first_row && offset == t->first_row_offset) return;
  for (XsheetTable* x : {t, t->partner}) {
    if (!x) continue;
    x->first_row = first;
    x->first_row_offset = offset;
    xsheet_table_rows_fit(x);
    xsheet_table_repaint(x, nullptr);
  }
  xsheet_table_rulers_follow(t);
  xsheet_table_scrollbars_update(t);
}

XsheetPane* pane_create(WindowRecord* window, XsheetRecord* xsheet, int32_t order,
                        int32_t enabled_only) {
  auto* p = new (std::nothrow) XsheetPane{};
  if (!p) return nullptr;
  for (int i = 0; i < 2; ++i) {
    XsheetTable* t = &p->tables[i];
    xsheet_table_create(t, nullptr, window);
    t->gadget.word = kPaneTable + uint32_t(i);
    t->xsheet = xsheet;
    if (order) t->flags |= kTableRightToLeft;
    if (enabled_only) t->flags |= kTableHideDisabled;
    p->hscroll_value[i] = RangeValue{kPaneHScroll + uint32_t(i), 0, 1, 1};
    scrollbar_init(&p->hscroll[i], &p->hscroll_value[i], window);
    p->hscroll[i].scroll_flags |= SCROLL_HORIZONTAL;
    t->hscrollbar = &p->hscroll[i];
    p->ruler_value[i] = RulerValue{kPaneRuler + uint32_t(i), 0, 0, 0};
    frame_ruler_create(&p->rulers[i], &p->ruler_value[i], window);
    p->rulers[i].ruler_flags &= ~kRulerAlongX;
    p->rulers[i].table = &p->tables[0];
  }
  p->tables[0].flags |= kTableActive | kTableCursorShown;
  p->tables[0].partner = &p->tables[1];
  p->tables[1].partner = &p->tables[0];
  p->tables[0].ruler_a = &p->rulers[0];
  p->tables[0].ruler_b = &p->rulers[1];
  p->vscroll_value = RangeValue{kPaneVScroll, 0, 1, 1};
  scrollbar_init(&p->vscroll, &p->vscroll_value, window);
  p->tables[0].vscrollbar = &p->vscroll;
  return p;
}

void pane_free(XsheetPane* p) {
  for (XsheetTable& t : p->tables) xsheet_table_release(&t);
  for (ScrollerGadget& s : p->hscroll) scroller_release(&s);
  scroller_release(&p->vscroll);
  for (FrameRuler& r : p->rulers) frame_ruler_release(&r);
  delete p;
}

void pane_place(XsheetPane* p, WindowRecord* window, const Rect& area) {
  const int32_t ruler_w = std::max(p->rulers[0].gadget.box.min_width, 24);
  const int32_t bar = std::max(p->vscroll.pref_width, 12);
  const int32_t left = area.x1 + ruler_w, right = area.x2 - ruler_w - bar;
  const int32_t split = left + (right - left) * 2 / 3;
  const int32_t bottom = area.y2 - bar;
  attach(&p->rulers[0].gadget, window, {area.x1, area.y1, left, bottom});
  attach(&p->tables[0].gadget, window, {left, area.y1, split, bottom});
  attach(&p->tables[1].gadget, window, {split, area.y1, right, bottom});
  attach(&p->vscroll.gadget, window, {right, area.y1, right + bar, bottom});
  attach(&p->rulers[1].gadget, window, {right + bar, area.y1, area.x2, bottom});
  attach(&p->hscroll[0].gadget, window, {left, bottom, split, area.y2});
  attach(&p->hscroll[1].gadget, window, {split, bottom, right, area.y2});
  for (ScrollerGadget* s : {&p->vscroll, &p->hscroll[0], &p->hscroll[1]}) scroller_update(s);
  for (XsheetTable& t : p->tables) xsheet_table_relayout(&t);
}

bool pane_scroll(XsheetPane* p, MessageRecord* m) {
  if (m->code != MSG_CHANGED) return false;
  const void* value = payload_pointer(m, 8);
  XsheetTable* t = &p->tables[0];
  if (value == &p->vscroll_value) {
    const uint32_t position = p->vscroll_value.position;
    if (t->flags & kTableBarPixels) pane_rows_moved(t, 0, int32_t(std::min<uint32_t>(position, 0x7FFFFFFF)));
    else pane_rows_moved(t, position, 0);
    return true;
  }
  for (int i = 0; i < 2; ++i) {
    if (value == &p->ruler_value[i]) {
      pane_rows_moved(t, p->ruler_value[i].first_frame, p->ruler_value[i].offset);
      return true;
    }
    if (value == &p->hscroll_value[i]) {
      XsheetTable* h = &p->tables[i];
      const int32_t before = h->scroll_x;
      h->scroll_x = h->scroll_x_origin + int32_t(p->hscroll_value[i].position);
      if (h->flags & kTableRightToLeft) {
        const TableColumn* last = h->columns;
        while (last && last->next) last = last->next;
        const Rect in = xsheet_table_inner(h);
        if (last) h->scroll_x = last->x_end - (in.x2 - in.x1) - int32_t(p->hscroll_value[i].position);
      }
      if (h->scroll_x != before) xsheet_table_repaint(h, nullptr);
      return true;
    }
  }
  return false;
}
