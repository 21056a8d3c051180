// The layout of an x-sheet window: the command area flowing in rows along the top, the side
// panel on the right (tabs, the side list and the page of the selected tab), and the table area
// as a stack of panes sharing its height; inside each pane the rulers, the two tables, the
// scroll bars and the sizers. The sizers split and join panes, move the split between a pane's
// tables and the side panel's edge; a table scrolled sideways takes the tables that showed the
// same place with it.
#include <algorithm>
#include <cstdlib>
#include <vector>

#include "files/message_texts.h"
#include "gui/gadget_services.h"
#include "gui/graf_settings.h"
#include "gui/list_view.h"
#include "gui/size_check.h"
#include "gui/theme.h"
#include "gui/widget_support.h"
#include "gui/window_paint.h"
#include "windows/xsheet/level_properties.h"
#include "windows/xsheet/side_list_rows.h"
#include "windows/xsheet/xsheet_notices.h"
#include "windows/xsheet/xsheet_window.h"

namespace {

constexpr uint64_t kTableFollowed = 0x800000;

XsheetWindow* window_of(WindowRecord* w) { return reinterpret_cast<XsheetWindow*>(w); }

// The last gadget of a compound's own chain (the Thumbnails control's check box and glyph
// buttons follow it, a list's two scroll bars follow it), or the gadget itself.
GadgetRecord* chain_tail(GadgetRecord* g) {
  if (g->handler == list_handler) return &static_cast<ListGadget*>(g->owner)->vscroll.gadget;
  if (g->handler != size_check_handler) return g;
  return &static_cast<SizeCheck*>(g->owner)->buttons[2].gadget;
}

// A gadget placed in the layout: its rectangle, active, linked after the previous one (a
// compound with its parts).
struct Chain {
  GadgetRecord* first = nullptr;
  GadgetRecord* last = nullptr;
  void add(GadgetRecord* g, const Rect& r) {
    g->box.rect = r;
    g->flags |= GADGET_ACTIVE;
    GadgetRecord* tail = chain_tail(g);
    tail->next = nullptr;
    if (last) last->next = g;
    else first = g;
    last = tail;
  }
};

int32_t pref_width(const GadgetRecord* g) { return std::max(g->box.min_width, 8); }
int32_t pref_height(const GadgetRecord* g) { return std::max(g->box.min_height, 8); }

// The widths of the window's frame gap and frame.
int32_t window_gap(const XsheetWindow* w) { return std::max(1, theme_frame_scaled(w->window.style)); }
int32_t window_frame(const XsheetWindow* w) { return theme_frame(w->window.style) + 2; }

// Flows gadgets in rows within [left, right) from top; answers the bottom of the last row.
int32_t flow_rows(Chain* chain, const std::vector<GadgetRecord*>& gadgets, int32_t left, int32_t right,
                  int32_t top, int32_t gap, bool place) {
  int32_t x = left, y = top, row_height = 0;
  for (GadgetRecord* g : gadgets) {
    const int32_t w = pref_width(g), h = pref_height(g);
    if (x > left && x + w > right) {
      x = left;
      y += row_height + gap;
      row_height = 0;
    }
    if (place && chain) chain->add(g, {x, y, std::min(right, x + w), y + h});
    x += w + gap;
    row_height = std::max(row_height, h);
  }
  return gadgets.empty() ? top : y + row_height;
}

std::vector<GadgetRecord*> present(XsheetWindow* w, std::initializer_list<uint32_t> codes) {
  std::vector<GadgetRecord*> out;
  for (uint32_t code : codes)
    if (GadgetRecord* g = xsheet_window_gadget(w, code)) out.push_back(g);
  return out;
}

// The pane's least height: its scroll bar, table B's preferred height and margin, the frames.
int32_t pane_min_height(const XsheetPane* p) {
  return pref_height(&p->hscroll[0].gadget) + p->tables[1].gadget.box.min_height + p->tables[1].margin_y +
         2 * theme_frame(widget_look(&p->divider.gadget)) + 2;
}

// Neighbouring present buttons of the codes (in flow order) that ended in one row are joined:
// the left one on its right side, the right one on its left, meeting in the middle of their gap.
constexpr uint64_t kJoinedLeft = 0x2000, kJoinedRight = 0x8000;
void join_neighbours(XsheetWindow* w, std::initializer_list<uint32_t> codes) {
  const std::vector<GadgetRecord*> row = present(w, codes);
  for (GadgetRecord* g : row) g->flags &= ~(kJoinedLeft | kJoinedRight);
  for (size_t i = 1; i < row.size(); ++i) {
    GadgetRecord* a = row[i - 1];
    GadgetRecord* b = row[i];
    if (a->box.rect.y1 != b->box.rect.y1 || a->box.rect.x2 > b->box.rect.x1) continue;
    a->flags |= kJoinedRight;
    b->flags |= kJoinedLeft;
    const int32_t middle = (a->box.rect.x2 + b->box.rect.x1) / 2;
    a->box.rect.x2 = middle;
    b->box.rect.x1 = middle;
  }
}

// The command area; answers its height.
int32_t command_area(XsheetWindow* w, Chain* chain) {
  const int32_t W = w->window.width, gap = window_gap(w), t = window_frame(w);
  std::vector<GadgetRecord*> gadgets;
  for (uint32_t code = kXsPlay; code <= kXsInsertMode; ++code)
    if (GadgetRecord* g = xsheet_window_gadget(w, code)) gadgets.push_back(g);
  int32_t width = W - W / 4 - 2 * t;
  int32_t bottom = flow_rows(chain, gadgets, gap, gap + width, gap, gap, false);
  const int32_t one_row = gadgets.empty() ? 0 : pref_height(gadgets[0]);
  if (bottom - gap <= one_row + 1) width += (W / 4 + 2 * t) * 7 / 8;
  bottom = flow_rows(chain, gadgets, gap, gap + width, gap, gap, true);
  join_neighbours(w, {kXsPlay, kXsRecord, kXsSave, kXsSaveAs, kXsLoadFrom, kXsStartNew, kXsPrint});
  return std::min(bottom, w->window.height / 2) + gap;
}

// The width the side panel needs for its rows that do not wrap (the tabs and the Thumbnails
// control) beside its sizer and gaps: it opens no narrower, so their texts are whole.
int32_t side_panel_opening_width(XsheetWindow* w) {
  const int32_t gap = window_gap(w);
  int32_t tabs = 0;
  for (GadgetRecord* g : present(w, {kXsTabActions, kXsTabItems, kXsTabEffects})) tabs += pref_width(g);
  int32_t widest = tabs;
  if (GadgetRecord* g = xsheet_window_gadget(w, kXsThumbnails)) widest = std::max(widest, pref_width(g));
  const GadgetRecord* sizer = xsheet_window_gadget(w, kXsSideSizer);
  return widest + (sizer ? std::max(4, sizer->box.min_width) : 0) + 2 * gap;
}

// The side panel from its left edge; answers false when it is hidden.
bool side_panel(XsheetWindow* w, Chain* chain, int32_t left, int32_t top, int32_t bottom) {
  const int32_t W = w->window.width, gap = window_gap(w);
  if (W - left <= 4 * window_frame(w) + 7) return false;
  const int32_t right = W - gap;
  if (GadgetRecord* s = xsheet_window_gadget(w, kXsSideSizer)) {
    const int32_t sw = std::max(4, s->box.min_width);
    chain->add(s, {left, top, left + sw, bottom});
    auto* sizer = reinterpret_cast<SizerGadget*>(s);
    sizer->moved_fn = side_panel_sizer_moved;
    sizer->min_x = W / 4 + 2 * window_frame(w);
    sizer->max_x = W - gap;
    sizer->min_y = sizer->max_y = top;
    left += sw + gap;
  }
  // The tabs head the panel.
  int32_t y = top;
  const std::vector<GadgetRecord*> tabs = present(w, {kXsTabActions, kXsTabItems, kXsTabEffects});
  y = flow_rows(chain, tabs, left, right, y, 0, true) + gap;
  // The rows below the side list, from the bottom up; rows that do not fit are left out.
  const bool actions = w->state & kXsheetWindowActionsTab;
  std::vector<std::vector<GadgetRecord*>> rows;
  auto label_row = [&](uint32_t label, uint32_t input) {
    std::vector<GadgetRecord*> both = present(w, {label, input});
    int32_t need = 0;
    for (GadgetRecord* g : both) need += pref_width(g) + gap;
    if (need <= right - left) {
      rows.push_back(both);
    } else {
      for (GadgetRecord* g : both) rows.push_back({g});
    }
  };
  rows.push_back(present(w, {kXsThumbnails}));
  label_row(1, kXsPath);
  if (actions) {
    rows.push_back(present(w, {kXsLoadItem, kXsSaveItem, kXsNewItem, kXsRevert, kXsRename, kXsEmpty,
                               kXsDeleteItem, kXsMark, kXsEdit, kXsPrintItem}));
    label_row(2, kXsItem);
  } else {
    rows.push_back(present(w, {kXsPaste, kXsNext, kXsBack, kXsBlank, kXsPlus, kXsMinus, kXsDelete, kXsUndo,
                               kXsSearch, kXsParent}));
    label_row(2, kXsItem);
    rows.push_back(present(w, {kXsRelabel, kXsSeries}));
  }
  GadgetRecord* list = xsheet_window_gadget(w, kXsSideList);
  const int32_t list_min = list ? std::max(pref_height(list), 3 * gap + 24) : 0;
  // Heights of the rows as they flow.
  std::vector<int32_t> heights;
  for (auto& r : rows) heights.push_back(flow_rows(nullptr, r, left, right, 0, gap, false));
  size_t keep = rows.size();
  int32_t below = 0;
  for (size_t i = 0; i < rows.size(); ++i) below += heights[i] + gap;
  while (keep > 0 && y + list_min + below > bottom) {
    --keep;
    below -= heights[keep] + gap;
  }
  if (list) {
    chain->add(list, {left, y, right, std::max(y + 1, bottom - below)});
    side_list_view_apply(w);  // thumbnail rows are as high as the list's width asks
  }
  int32_t row_top = bottom - below + gap;
  for (size_t i = 0; i < keep; ++i) {
    flow_rows(chain, rows[i], left, right, row_top, gap, true);
    row_top += heights[i] + gap;
  }
  if (!actions) join_neighbours(w, {kXsPlus, kXsMinus});
  return true;
}

// Lays out one pane in its box [x1, x2) x [top, bottom).
void pane_layout(XsheetWindow* w, XsheetPane* p, Chain* chain, int32_t x1, int32_t x2, bool last) {
  const int32_t top = p->top, bottom = p->bottom;
  const int32_t bar = pref_width(&p->vscroll.gadget), hbar = pref_height(&p->hscroll[0].gadget);
  const int32_t split_w = std::max(4, p->split.gadget.box.min_width);
  const int32_t divider_h = last ? 0 : std::max(4, p->divider.gadget.box.min_height);
  const int32_t table_min = std::max(p->tables[0].gadget.box.min_width, 8);
  for (int i = 0; i < 2; ++i)
    if (p->ruler_width[i] == 0) p->ruler_width[i] = 3 * bar + 10;
  const bool want[2] = {(w->state & kXsheetWindowLeftRulers) != 0, (w->state & kXsheetWindowRightRulers) != 0};
  const int32_t width = x2 - x1;
  const int32_t fixed = bar + split_w + 2 * table_min;
  const bool bars = width >= fixed;
  int32_t ruler[2] = {want[0] && bars ? p->ruler_width[0] : 0, want[1] && bars ? p->ruler_width[1] : 0};
  const int32_t room = std::max(0, width - fixed);
  if (ruler[0] + ruler[1] > room) {
    // The left ruler gives up its part first, then the right one.
    int32_t over = ruler[0] + ruler[1] - room;
    const int32_t give = std::min(ruler[0], over);
    ruler[0] -= give;
    over -= give;
    ruler[1] -= std::min(ruler[1], over);
  }
  for (int i = 0; i < 2; ++i)
    if (ruler[i] < 4 * theme_frame(widget_look(&p->rulers[i].gadget)) + 4) ruler[i] = 0;
  const int32_t cells_bottom = bottom - divider_h - (bars ? hbar : 0);
  int32_t left = x1 + ruler[0];
  const int32_t right = x2 - ruler[1] - (bars ? bar : 0);
  if (p->split_width == 0) p->split_width = (right - left - split_w) / 2;
  const int32_t a_width = std::clamp(p->split_width, table_min, std::max(table_min, right - left - split_w - table_min));
  const int32_t split_x = left + a_width;
  if (ruler[0]) chain->add(&p->rulers[0].gadget, {x1, top, left, cells_bottom});
  chain->add(&p->tables[0].gadget, {left, top, split_x, cells_bottom});
  chain->add(&p->split.gadget, {split_x, top, split_x + split_w, cells_bottom});
  p->split.min_x = x1 + table_min;
  p->split.max_x = std::max(p->split.min_x, right - split_w - table_min);
  p->split.min_y = p->split.max_y = top;
  chain->add(&p->tables[1].gadget, {split_x + split_w, top, right, cells_bottom});
  if (ruler[1]) chain->add(&p->rulers[1].gadget, {right + (bars ? bar : 0), top, x2, cells_bottom});
  if (bars) {
    chain->add(&p->hscroll[0].gadget, {left, cells_bottom, split_x, cells_bottom + hbar});
    chain->add(&p->hscroll[1].gadget, {split_x + split_w, cells_bottom, right, cells_bottom + hbar});
    chain->add(&p->vscroll.gadget, {right, top, right + bar, cells_bottom});
    chain->add(&p->corner.gadget, {right, cells_bottom, right + bar, cells_bottom + hbar});
  } else {
    for (ScrollerGadget* s : {&p->hscroll[0], &p->hscroll[1], &p->vscroll}) s->gadget.flags &= ~GADGET_ACTIVE;
    p->corner.gadget.flags &= ~GADGET_ACTIVE;
  }
  if (!last) {
    chain->add(&p->divider.gadget, {x1, bottom - divider_h, x2, bottom});
  } else {
    p->divider.gadget.flags &= ~GADGET_ACTIVE;
  }
  p->height = bottom - top;
}

// The sizers' limits: each may move between its pane's top plus its minimum and the next
// pane's bottom (the last pane's corner sizer to the window bottom).
void sizer_limits(XsheetWindow* w) {
  for (XsheetPane* p = w->panes; p; p = p->next) {
    const int32_t low = p->top + p->min_height;
    const int32_t high = p->next ? p->next->bottom : w->window.height;
    for (SizerGadget* s : {&p->corner, &p->divider}) {
      const int32_t h = s->gadget.box.rect.y2 - s->gadget.box.rect.y1;
      s->min_y = low - h;
      s->max_y = std::max(s->min_y, high - h);
      s->min_x = s->max_x = s->gadget.box.rect.x1;
    }
    // The last pane's corner sizer may also move sideways: the side panel's edge.
    if (!p->next) {
      p->corner.min_x = w->window.width / 4;
      p->corner.max_x = w->window.width - (p->corner.gadget.box.rect.x2 - p->corner.gadget.box.rect.x1);
    }
  }
}

// A table without a cursor column takes the previous pane's table's place.
void tables_measure(XsheetWindow* w) {
  for (XsheetPane* p = w->panes; p; p = p->next) {
    for (int i = 0; i < 2; ++i) {
      XsheetTable* t = &p->tables[i];
      const bool fresh = t->cursor_column == nullptr;
      xsheet_table_relayout(t);
      if (!fresh || !p->previous) continue;
      XsheetTable* before = &p->previous->tables[i];
      before->flags |= kTableNoReveal;
      t->scroll_x = before->scroll_x;
      t->first_row = before->first_row;
      t->first_row_offset = before->first_row_offset;
      xsheet_table_rows_fit(t);
      TableColumn* c = t->columns;
      for (TableColumn* b = before->columns; b && c; b = b->next) {
        if (b == before->cursor_column) break;
        c = c->next;
      }
      if (c) xsheet_table_move_cursor(t, c, before->cursor_row);
      before->flags &= ~kTableNoReveal;
    }
  }
}

void active_table_choose(XsheetWindow* w) {
  if (w->active_table || !w->panes) return;
  XsheetPane* p = w->panes;
  int32_t columns = 0;
  for (TableColumn* c = p->tables[1].columns; c; c = c->next) ++columns;
  int32_t shown = 0;
  const Rect in = xsheet_table_inner(&p->tables[0]);
  for (TableColumn* c = p->tables[0].columns; c; c = c->next)
    if (c->x_end <= p->tables[0].scroll_x + (in.x2 - in.x1)) ++shown;
  XsheetTable* t = columns > shown ? &p->tables[1] : &p->tables[0];
  if (XsheetTable* other = t->partner) other->flags &= ~(kTableActive | kTableFocused);
  t->flags |= kTableActive | kTableFocused;
  xsheet_table_take_bars(t);
  w->active_table = t;
}

void relayout(XsheetWindow* w, uint32_t request) {
  w->state |= request;
  xsheet_window_build(w);
  w->state &= ~request;
}

XsheetPane* pane_of_sizer(XsheetWindow* w, SizerGadget* s) {
  for (XsheetPane* p = w->panes; p; p = p->next)
    if (s == &p->corner || s == &p->divider || s == &p->split) return p;
  return nullptr;
}

}  // namespace

void xsheet_side_panel_fit(XsheetWindow* w) {
  if (w->side_width_chosen || w->side_width <= 0) return;
  w->side_width = std::max(w->side_width, side_panel_opening_width(w));
}

uint32_t xsheet_pane_options(XsheetWindow* w) {
  uint32_t options = xsheet_order_setting() ? kPaneRightToLeft : 0;
  for (XsheetGadget& g : w->gadgets)
    if (g.made && g.value.value == kXsEnabledOnly && (g.value.choice & 1)) options |= kPaneEnabledOnly;
  return options;
}

void xsheet_window_attach_gadgets(XsheetWindow* w) {
  WindowRecord* window = &w->window;
  static const uint32_t kCell[] = {4159, 4163, 4167, 4357, 4155};
  for (size_t i = 0; i < 5; ++i) w->cell_menu_texts[i] = message_text_or_empty(kCell[i]);
  w->cell_menu_texts[5] = nullptr;
  w->cell_menu.entries = w->cell_menu_texts;
  static const uint32_t kLevel[] = {4385, 4387, 4389, 4391};
  for (size_t i = 0; i < 4; ++i) w->level_menu_texts[i] = message_text_or_empty(kLevel[i]);
  w->level_menu_texts[4] = nullptr;
  w->level_menu.entries = w->level_menu_texts;
  static const uint32_t kSizer[] = {4417, 4419, 4421};
  for (size_t i = 0; i < 3; ++i) w->sizer_menu_texts[i] = message_text_or_empty(kSizer[i]);
  w->sizer_menu_texts[3] = nullptr;
  w->sizer_menu.entries = w->sizer_menu_texts;
  // A number gadget's own value is its number record (its magnitude where the others keep
  // their choice); every gadget also carries a plain value record under its code.
  auto value_of = [w](uint32_t code) -> GadgetValue* {
    for (XsheetGadget& g : w->gadgets)
      if (g.made && g.number.value == code) return reinterpret_cast<GadgetValue*>(&g.number);
    for (XsheetGadget& g : w->gadgets)
      if (g.made && g.value.value == code) return &g.value;
    return nullptr;
  };
  for (XsheetPane* p = w->panes; p; p = p->next) {
    for (XsheetTable& t : p->tables) {
      t.focus_slot = &w->active_table;
      t.menu_level = &w->level_menu;
      t.menu_cell = &w->cell_menu;
      t.menu_sizer = &w->sizer_menu;
      t.auto_advance = value_of(kXsAdvance);
      t.entry_step_value = value_of(kXsAdvanceValue);
      t.advance_value = value_of(kXsStepValue);
      t.entry_mode = value_of(kXsInsertMode);
      t.edit_field = &w->cell_editor.gadget;
      t.row_highlight = &w->row_highlight;
      t.frame_rate = &w->table_rate;
      t.info_out = theme_complexity(t.code_list) >= 2 ? &w->cell_info : nullptr;
      t.cell_tip = xsheet_table_cell_tip;
      t.on_hscroll = pane_scroll_follow;
      t.level_action = xsheet_level_action;
    }
  }
  window->gadgets = nullptr;
}

void xsheet_window_build(XsheetWindow* w) {
  WindowRecord* window = &w->window;
  const int32_t W = window->width, H = window->height, gap = window_gap(w), t = window_frame(w);
  xsheet_window_attach_gadgets(w);
  for (XsheetGadget& g : w->gadgets)
    if (g.made) g.made->flags &= ~GADGET_ACTIVE;
  Chain chain;
  // 1. The command area.
  w->command_height = command_area(w, &chain);
  const int32_t top = w->command_height;
  // 2. The side panel.
  if (w->side_width <= 0) w->side_width = std::max({120, W / 5, side_panel_opening_width(w)});
  const int32_t side = std::clamp(w->side_width, 0, std::max(0, W - W / 4 - 2 * t));
  int32_t table_right = W - side;
  if (!side_panel(w, &chain, table_right, top, H - gap)) table_right = W;
  w->table_width = table_right;
  // 3. The table area: the panes share its height.
  int32_t total = 0;
  for (XsheetPane* p = w->panes; p; p = p->next) total += std::max(0, p->share);
  if (total == 0) total = 1;
  const int32_t area = std::max(0, H - top);
  int32_t y = top;
  for (XsheetPane* p = w->panes; p; p = p->next) {
    p->min_height = pane_min_height(p);
    const int32_t h = p->next ? int32_t((int64_t(area) * std::max(0, p->share) + total - 1) / total) : H - y;
    p->top = y;
    p->bottom = std::min(H, y + h);
    pane_layout(w, p, &chain, 0, table_right - gap, p->next == nullptr);
    y = p->bottom;
  }
  if (chain.first) gadgets_attach(chain.first, window);
  for (GadgetRecord* g = chain.first; g; g = g->next) notify_activate(g);
  sizer_limits(w);
  // 6. The tables measure their rows and columns.
  tables_measure(w);
  // 7. The observers, the first time an x-sheet is shown.
  xsheet_window_observers_install(w);
  // 8. The active table.
  active_table_choose(w);
  for (XsheetPane* p = w->panes; p; p = p->next)
    for (XsheetTable& table : p->tables) xsheet_table_scrollbars_update(&table);
  Rect all = {0, 0, W, H};
  window_redraw_rect(window, &all);
}

void pane_sizer_moved(SizerGadget* s) {
  XsheetWindow* w = window_of(s->gadget.window);
  XsheetPane* p = w ? pane_of_sizer(w, s) : nullptr;
  if (!p) return;
  auto* v = static_cast<SizerValue*>(s->gadget.value);
  const int32_t sh = s->gadget.box.rect.y2 - s->gadget.box.rect.y1;
  int32_t a = v->y + sh;
  if (s == &p->corner && (p->divider.gadget.flags & GADGET_ACTIVE))
    a += p->divider.gadget.box.rect.y2 - p->divider.gadget.box.rect.y1;
  uint32_t request = kXsheetWindowKeepSides;
  if (s == &p->corner && v->x != s->gadget.box.rect.x1) {
    w->side_width = w->window.width - (v->x + (s->gadget.box.rect.x2 - s->gadget.box.rect.x1));
    w->side_width_chosen = true;
    request = kXsheetWindowStoredSide;
  }
  // Every pane keeps its height as its share; the moved one and its neighbours change.
  for (XsheetPane* q = w->panes; q; q = q->next) q->share = q->bottom - q->top;
  const int32_t limit = p->next ? p->next->bottom : w->window.height;
  const int32_t d = limit - a;
  if (a < p->bottom) {
    p->share = std::max(a - p->top, p->min_height);
    if (p->next) {
      p->next->share = p->next->bottom - a;
    } else if (d > p->min_height) {
      XsheetPane* created = nullptr;
      if (pane_create(&p->next, p, &w->window, w->xsheet, xsheet_pane_options(w), 0) == STATUS_OK) {
        created = p->next;
        created->share = d;
        xsheet_window_attach_gadgets(w);
      }
      if (!created) p->share += d;
    } else {
      p->share += d;
    }
  } else {
    p->share = a - p->top;
    int32_t at = a;
    XsheetPane* q = p->next;
    while (q) {
      const int32_t space = q->bottom - at;
      if (space < q->min_height) {
        // This pane and every pane after it go; the moved pane takes their room.
        while (q) {
          XsheetPane* gone = q;
          q = q->next;
          pane_free(gone);
        }
        p->share += std::max(0, w->window.height - a);
        break;
      }
      q->share = space;
      at = q->bottom;
      q = q->next;
    }
  }
  for (XsheetTable& t : p->tables) t.flags |= kTableNoReveal;
  relayout(w, request);
  for (XsheetTable& t : p->tables) t.flags &= ~kTableNoReveal;
}

void pane_split_moved(SizerGadget* s) {
  XsheetWindow* w = window_of(s->gadget.window);
  XsheetPane* p = w ? pane_of_sizer(w, s) : nullptr;
  if (!p) return;
  const int32_t pane_left = p->tables[0].gadget.box.rect.x1;
  const int32_t split = static_cast<SizerValue*>(s->gadget.value)->x - pane_left;
  if (split == p->split_width) return;
  p->split_width = split;
  for (int i = 0; i < 2; ++i) {
    XsheetTable* t = &p->tables[i];
    XsheetTable* other = &p->tables[1 - i];
    if (t->scroll_x == 0 && other->columns && other->scroll_x) t->scroll_x = other->scroll_x;
  }
  relayout(w, kXsheetWindowKeepSides | kXsheetWindowStoredSide);
}

void side_panel_sizer_moved(SizerGadget* s) {
  XsheetWindow* w = window_of(s->gadget.window);
  if (!w) return;
  const int32_t edge = static_cast<SizerValue*>(s->gadget.value)->x;
  if (edge == w->table_width) return;
  w->side_width = w->window.width - edge;
  w->side_width_chosen = true;
  if (w->xsheet) w->xsheet->side_width = w->side_width;
  relayout(w, kXsheetWindowStoredSide);
}

void pane_scroll_follow(XsheetTable* moved, int32_t old) {
  if (!moved->columns || (moved->flags & kTableFollowed)) return;
  auto* w = window_of(moved->gadget.window);
  if (!w) return;
  moved->flags |= kTableFollowed;
  const bool rtl = (moved->flags & kTableRightToLeft) != 0;
  auto edge = [rtl](const XsheetTable* t, int32_t scroll) {
    return rtl ? t->gadget.box.rect.x2 + scroll : t->gadget.box.rect.x1 - scroll;
  };
  const int32_t old_edge = edge(moved, old), new_edge = edge(moved, moved->scroll_x);
  for (XsheetPane* p = w->panes; p; p = p->next) {
    for (XsheetTable& t : p->tables) {
      if (&t == moved || !t.columns || (t.flags & kTableFollowed)) continue;
      if (std::abs(edge(&t, t.scroll_x) - old_edge) > t.margin_x) continue;
      const int32_t before = t.scroll_x;
      t.scroll_x = rtl ? new_edge - t.gadget.box.rect.x2 : t.gadget.box.rect.x1 - new_edge;
      if (t.scroll_x == before) continue;
      t.flags |= kTableFollowed;
      xsheet_table_scroll_repaint(&t, before, t.first_row_offset, t.first_row, 1);
      t.flags &= ~kTableFollowed;
    }
  }
  moved->flags &= ~kTableFollowed;
}

void xsheet_windows_prefs_changed() {
  for (XsheetWindow* w = xsheet_windows_first(); w; w = w->next) {
    const uint32_t options = xsheet_pane_options(w);
    for (XsheetPane* p = w->panes; p; p = p->next) {
      for (XsheetTable& t : p->tables) {
        t.flags &= ~(kTableRightToLeft | kTableHideDisabled);
        if (options & kPaneRightToLeft) t.flags |= kTableRightToLeft;
        if (options & kPaneEnabledOnly) t.flags |= kTableHideDisabled;
        xsheet_table_measure_columns(t.columns, 0);
      }
    }
    relayout(w, kXsheetWindowKeepSides);
  }
}
