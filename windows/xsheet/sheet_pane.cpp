// The exposure-sheet pane of a level window: making and placing its table and scroll bar, the
// one column it shows (the level of the x-sheet window's cursor) and the cursor row it pushes
// back to that window.
#include "windows/xsheet/sheet_pane.h"

#include <algorithm>
#include <new>

#include "files/message_texts.h"
#include "gui/graf_settings.h"
#include "gui/theme.h"
#include "gui/window_list.h"
#include "scene/object_store.h"
#include "scene/xsheet_format.h"
#include "windows/level/level_window.h"
#include "windows/level/picture_tip.h"
#include "windows/picture/level_placement.h"
#include "windows/xsheet/xsheet_dialogs.h"
#include "windows/xsheet/xsheet_window.h"

namespace {

TableColumn* pane_column_of(LevelWatcher* w) { return reinterpret_cast<TableColumn*>(w->words[0]); }

void pane_column_changed(LevelWatcher* w) {
  if (TableColumn* c = pane_column_of(w)) xsheet_table_column_changed(c);
}

void pane_column_drop(XsheetTable* t) {
  TableColumn* c = t->columns;
  if (!c) return;
  if (t->flags & kTableEditorOpen) xsheet_table_edit_close(t);
  t->columns = nullptr;
  t->cursor_column = t->hover_column = t->selection_column = t->edit_column = nullptr;
  level_watcher_free(c->watcher);
  delete c;
}

void wanted_width_store(LevelWindow* l, SheetPane* p) {
  const XsheetTable& t = p->table;
  const TableColumn* c = t.columns;
  l->sheet_pane_width = c ? (c->x_end - c->x_start) + 2 * t.column_gap + 3 * t.margin_x +
                                p->scroll.pref_width
                          : 0;
}

// The x-sheet window's table that holds the cursor, when it is there to be followed.
XsheetTable* owner_table(LevelWindow* l) {
  XsheetWindow* w = l->owner;
  return w && w->active_table && w->active_table->cursor_column ? w->active_table : nullptr;
}

// The level-head menu (Level properties, Next level, Previous level) and the cell menu (Extend
// by one frame, Shrink by one frame, End level here, Paste block, Blank); the table adds the
// entries of the level or cell it opens on. A level window without a popup of its own gets the
// pane's.
void menus_connect(LevelWindow* l, SheetPane* p) {
  static const uint32_t kLevel[] = {4385, 4399, 4401};
  for (size_t i = 0; i < 3; ++i) p->level_menu_texts[i] = message_text_or_empty(kLevel[i]);
  p->level_menu_texts[3] = nullptr;
  p->level_menu.entries = p->level_menu_texts;
  static const uint32_t kCell[] = {4159, 4163, 4167, 4357, 4155};
  for (size_t i = 0; i < 5; ++i) p->cell_menu_texts[i] = message_text_or_empty(kCell[i]);
  p->cell_menu_texts[5] = nullptr;
  p->cell_menu.entries = p->cell_menu_texts;
  if (l->window.popup_menu) return;
  p->popup_value = GadgetValue{0, 99, VALUE_ARRAY_RAW, p->cell_menu_texts};
  button_init(&p->popup, &p->popup_value, &l->window);
  p->popup.button_flags |= BUTTON_CHOICE;
  popup_menu_bind(&p->popup, &p->popup_value, &l->window);
  p->popup_bound = true;
}

void popup_release(LevelWindow* l, SheetPane* p) {
  if (!p->popup_bound) return;
  if (l->window.popup_menu == &p->popup.gadget) l->window.popup_menu = nullptr;
  button_release(&p->popup);
  p->popup_bound = false;
}

// The in-place editor: an overlay input, inactive until an entry opens it.
void editor_make(LevelWindow* l, SheetPane* p) {
  p->editor_value = TextValue{kSheetPaneEditorCode, 0, p->editor_text, sizeof p->editor_text, sizeof p->editor_text - 1};
  input_overlay_init(&p->editor, &p->editor_value, &l->window);
  p->editor.input_flags |= INPUT_FLAT_FRAME | INPUT_STEP_AT_CARET | INPUT_EMBEDDED;
  p->editor.gadget.flags &= ~GADGET_ACTIVE;
}

// The table asks for a cell's information tip.
void pane_cell_tip(XsheetTable* t) {
  if (auto* l = static_cast<LevelWindow*>(t->reserved_b)) sheet_pane_control(l, 0, kSheetPaneCellInfo);
}

bool owner_busy(LevelWindow* l) {
  XsheetWindow* w = l->owner;
  if (!w) return false;
  if (w->active_table && (w->active_table->gadget.flags & GADGET_GRAB)) return true;
  return (w->state & kXsheetWindowPlayerOpen) && w->player && w->player->view.open &&
         (w->player->view.play.flags & 0x3) == 0x3;
}

bool on_polled_list(const WindowRecord* window) { return window->list_kind == 2; }

// Work for the level window's next idle pass: unless the window is already polled, it is put
// on the polled list until that pass is done.
void idle_pass_ask(LevelWindow* l) {
  if (on_polled_list(&l->window)) return;
  window_add_polled(&l->window);
  l->flags |= kLevelLeavePolled;
}

}  // namespace

void level_pane_on_destroy(LevelWatcher* w) {
  TableColumn* c = pane_column_of(w);
  if (!c || !c->table) return;
  XsheetTable* t = c->table;
  if (t->flags & kTableEditorOpen) xsheet_table_edit_close(t);
  auto* l = static_cast<LevelWindow*>(t->reserved_b);
  // The table drops the column's selection and clears the strip it held.
  xsheet_table_column_gone(c);
  t->cursor_column = nullptr;
  if (!l) return;
  // A watcher's callback only marks the work: the idle pass follows the x-sheet cursor again
  // and lays the pane out.
  l->sheet_pane_width = 0;
  l->flags |= kLevelSheetWork;
  if (l->mode != kLevelModeSound) idle_pass_ask(l);
}

int32_t pane_table_follow(XsheetTable* t, XsheetTable* from, int activate) {
  if (!t) return kSheetPaneNoTable;
  if (!from || !from->cursor_column) return 0;
  ColumnEntry* level = column_level(from->cursor_column);
  const uint32_t row = from->cursor_row;
  if (t->columns && column_level(t->columns) == level) {
    if (t->cursor_row == row) return 0;
    if (t->flags & kTableActive)
      xsheet_table_set_cursor(t, t->columns, row);
    else
      t->cursor_row = row;
    // A row the pane followed is not pushed back to the x-sheet window.
    t->flags &= ~kTableCursorRowChanged;
    return kSheetPaneRowMoved;
  }
  if (t->columns) {
    pane_column_drop(t);
  } else if (activate) {
    t->flags |= kTableActive;
    xsheet_table_update(t);
  }
  TableColumn* c = xsheet_table_column_new(t, level, level_pane_on_destroy, pane_column_changed);
  if (!c) return STATUS_NO_MEMORY;
  c->flags |= kColumnCursor;
  c->link = &t->columns;
  t->columns = c;
  t->cursor_column = c;
  t->cursor_row = row;
  if (t->row_height == 0) xsheet_table_measure_rows(t);
  xsheet_table_measure_columns(c, 0);
  t->row_count = level->column ? level->column->total_length : 0;
  return kSheetPaneChanged;
}

GadgetRecord* sheet_pane_create(LevelWindow* l, GadgetRecord* link, int rebuild) {
  SheetPane* p = l->sheet_pane;
  const bool fresh = !p;
  if (fresh) {
    p = new (std::nothrow) SheetPane{};
    if (!p) return link;
    l->sheet_pane = p;
  }
  p->scroll_value = RangeValue{kSheetPaneScrollCode, 0, 1, 1};
  scrollbar_init(&p->scroll, &p->scroll_value, &l->window);
  p->scroll.gadget.next = link;
  XsheetTable* t = &p->table;
  if (rebuild && !fresh) {
    xsheet_table_layout(t);
    t->flags &= ~kTableFancy;
  } else {
    pane_column_drop(t);
    xsheet_table_create(t, nullptr, &l->window);
    t->flags |= kTableSingleLevel | kTableActive | kTableRightToLeft | kTableCursorShown;
    if (!xsheet_order_setting()) t->flags &= ~kTableRightToLeft;
    t->xsheet = l->xsheet;
    t->reserved_b = l;
    p->row_highlight = 0;
    p->frame_rate = l->xsheet ? int32_t(xsheet_frame_rate(l->xsheet)) : 6400;
  }
  t->gadget.next = &p->scroll.gadget;
  if (t->columns) {
    if (t->row_height == 0) {
      xsheet_table_measure_rows(t);
      xsheet_table_measure_columns(t->columns, 0);
    }
    ExposureColumn* e = column_level(t->columns)->column;
    t->row_count = e ? e->total_length : 0;
  }
  wanted_width_store(l, p);
  if (theme_complexity(t->code_sheet) > 2) t->flags |= kTableFancy;
  t->vscrollbar = &p->scroll;
  p->scroll.scroll_flags |= SCROLL_JUMP_ZONES;
  t->info_out = &p->info;
  t->cell_tip = pane_cell_tip;
  t->row_highlight = &p->row_highlight;
  t->frame_rate = &p->frame_rate;
  menus_connect(l, p);
  t->menu_level = &p->level_menu;
  t->menu_cell = &p->cell_menu;
  editor_make(l, p);
  t->edit_field = &p->editor.gadget;
  return &t->gadget;
}

GadgetRecord* sheet_pane_layout(LevelWindow* l, const Rect* r, GadgetRecord* following) {
  SheetPane* p = l->sheet_pane;
  if (!p) return following;
  XsheetTable* t = &p->table;
  p->scroll.gadget.next = following;
  t->gadget.next = &p->scroll.gadget;
  const int32_t bar = p->scroll.pref_width;
  const int32_t table_right = std::max(r->x1, r->x2 - bar - t->margin_x);
  t->gadget.box.rect = Rect{r->x1, r->y1, table_right, r->y2};
  p->scroll.gadget.box.rect = Rect{std::max(r->x2 - bar, table_right), r->y1, r->x2, r->y2};
  t->gadget.flags |= GADGET_ACTIVE | GADGET_VISIBLE;
  p->scroll.gadget.flags |= GADGET_ACTIVE | GADGET_VISIBLE;
  return &t->gadget;
}

void sheet_pane_show(LevelWindow* l) {
  SheetPane* p = l->sheet_pane;
  if (!p) return;
  XsheetTable* t = &p->table;
  if (TableColumn* c = t->columns)
    t->scroll_x = c->x_end + t->gadget.box.rect.x1 + 2 * t->margin_x - t->gadget.box.rect.x2;
  xsheet_table_update(t);
  scroller_update(&p->scroll);
  t->flags &= ~kTableRevealResized;
}

void sheet_pane_hide(LevelWindow* l) {
  SheetPane* p = l->sheet_pane;
  if (!p) return;
  xsheet_table_disable(&p->table);
  scroller_disable(&p->scroll);
  // A pane the next layout does not place must not answer the pointer where it stood.
  p->table.gadget.box.rect = p->scroll.gadget.box.rect = Rect{0, 0, 0, 0};
  p->table.gadget.flags &= ~GADGET_VISIBLE;
  p->scroll.gadget.flags &= ~GADGET_VISIBLE;
}

void sheet_pane_destroy(LevelWindow* l, int32_t mode) {
  SheetPane* p = l->sheet_pane;
  if (!p) return;
  scroller_release(&p->scroll);
  input_release(&p->editor);
  if (mode) return;
  popup_release(l, p);
  pane_column_drop(&p->table);
  xsheet_table_release(&p->table);
  delete p;
  l->sheet_pane = nullptr;
  l->sheet_pane_width = 0;
}

void sheet_pane_follow_table(LevelWindow* l, XsheetTable* from) {
  SheetPane* p = l->sheet_pane;
  if (!p) {
    if (from) level_window_sheet_follow(l, int32_t(from->cursor_row));
    return;
  }
  const int32_t status = pane_table_follow(&p->table, from, 0);
  if (status == kSheetPaneChanged) {
    wanted_width_store(l, p);
    level_window_sheet_pane_resize(l, 1);
    // A pane of the same width is not laid out again: it is drawn anew with the other level's
    // header and cells.
    if (l->flags & kLevelPaneShown) sheet_pane_show(l);
  } else if (status != kSheetPaneRowMoved) {
    return;
  }
  level_window_sheet_follow(l, int32_t(from->cursor_row));
}

int32_t sheet_pane_control(LevelWindow* l, int32_t a, int32_t code) {
  SheetPane* p = l->sheet_pane;
  if (!p) return 0;
  XsheetTable* t = &p->table;
  switch (code) {
    case kSheetPanePushRow: {
      // Only a row the user moved the pane's cursor to goes back; a row it followed does not.
      if (!(t->flags & kTableCursorRowChanged)) return 0;
      t->flags &= ~kTableCursorRowChanged;
      XsheetTable* o = owner_table(l);
      if (!o || !t->cursor_column || o->cursor_row == t->cursor_row) return 0;
      const uint32_t row = t->cursor_row;
      xsheet_table_set_cursor(o, o->cursor_column, row);
      XsheetWindow* w = l->owner;
      if (w->level_window && (w->level_window->window.flags & WINDOW_OPEN))
        level_window_sheet_follow(w->level_window, int32_t(row));
      if (w->state & kXsheetWindowPlayerOpen) xsheet_player_follow(w, o);
      return kSheetPaneChanged;
    }
    case kSheetPaneItemChanged: {
      // Only a sound item has cells the pane keeps anything of; an unknown id may be anything.
      SceneRecord* scene = l->xsheet ? l->xsheet->scene : nullptr;
      const uint32_t id = uint32_t(a);
      ObjectSlot* slot = scene && cell_is_id(id) ? object_slot_find(scene, id & ~0xFFFu) : nullptr;
      if (!slot || (slot->parent & 0x2)) {
        xsheet_table_sound_cache_forget(t, 0);
        xsheet_table_update(t);
      } else if (object_kind_of(scene, id) == 'S') {
        xsheet_table_sound_cache_forget(t, id & ~0xFFFu);
      }
      return 0;
    }
    case kSheetPaneSoundForget:
      xsheet_table_sound_cache_forget(t, uint32_t(a) & ~0xFFFu);
      return 0;
    case kSheetPaneFollow:
      if (XsheetTable* o = owner_table(l)) sheet_pane_follow_table(l, o);
      // A pane whose column went (the idle pass the destroy asked for) gives its room back
      // when it found nothing to follow.
      if (!t->columns && (l->flags & kLevelSheetWork)) level_window_sheet_pane_resize(l, 0);
      return 0;
    case kSheetPaneBusy:
      if (t->gadget.flags & GADGET_GRAB) return kSheetPaneChanged;
      return owner_busy(l) ? kSheetPaneOwnerBusy : 0;
    case kSheetPaneCellInfo: {
      CellInfo& info = p->info;
      SceneRecord* scene = l->xsheet ? l->xsheet->scene : nullptr;
      const uint32_t id = info.resolved_code;
      if (scene && cell_is_id(id) && object_slot_find(scene, id & ~0xFFFu)) {
        ItemListBinding& b = l->strip_binding;
        b.tip_column = info.level;
        if (b.flags & kBindingNoBackground) b.flags |= kBindingTipColumn | kBindingPaneTip;
        else b.flags = (b.flags | kBindingTipColumn) & ~kBindingPaneTip;
        picture_tip_show(&b, &l->window, id, info.x, info.y);
      }
      info.cell_code = info.resolved_code = 0;
      return 0;
    }
    case kSheetPaneRateCheck: {
      if (!t->xsheet) return 0;
      const int32_t rate = int32_t(xsheet_frame_rate(t->xsheet));
      if (rate == p->frame_rate) return 0;
      p->frame_rate = rate;
      l->flags |= 0xC0000;
      if (!on_polled_list(&l->window)) {
        window_add_polled(&l->window);
        l->flags |= kLevelLeavePolled;
      }
      return kSheetPaneChanged;
    }
    case kSheetPaneReveal: {
      TableColumn* c = t->columns;
      ExposureColumn* e = c ? column_level(c)->column : nullptr;
      ColumnCursor cursor;
      if (!e || t->cursor_row >= e->total_length || column_cursor_init(&cursor, e, t->cursor_row) != STATUS_OK)
        return 0;
      const ExposureRun* run = column_cursor_run(&cursor);
      const uint32_t code = run ? column_resolve_code(e, run->code) : 0;
      if (!cell_is_id(code)) return 0;
      level_window_select_item(l, 1, code & ~0xFFFu);
      return kSheetPaneChanged;
    }
    default:
      return 0;
  }
}
