// The level window's link to its x-sheet window: pane requests, cursor moves, cell entries and
// typed cell references; and the playlist's cursor following.
#include "windows/xsheet/level_link_hook.h"

#include <cctype>
#include <cstring>

#include "gui/gadget_services.h"
#include "gui/message_routing.h"
#include "scene/change_history.h"
#include "scene/column_edits.h"
#include "scene/object_paths.h"
#include "scene/object_store.h"
#include "scene/run_blocks.h"
#include "scene/scene_change.h"
#include "scene/scene_notify.h"
#include "windows/level/level_window.h"
#include "windows/picture/level_placement.h"
#include "windows/xsheet/cell_operations.h"
#include "windows/xsheet/level_window_link.h"
#include "windows/xsheet/sheet_pane.h"
#include "windows/xsheet/side_list_items.h"
#include "windows/xsheet/xsheet_dialogs.h"
#include "windows/xsheet/xsheet_window.h"

namespace {

// The x-sheet window follows its table's cursor at an empty message; its answer.
int notify(XsheetWindow* w) {
  MessageRecord m{};
  m.target = &w->window;
  return xsheet_window_command(&m);
}

// Stands in for a gadget's change notice: the command code goes first in the payload and the
// answer at offset 4. The window handles it before this returns.
void command_send(XsheetWindow* w, uint32_t code, int32_t answer) {
  MessageRecord m{};
  m.target = &w->window;
  m.code = MSG_CHANGED;
  payload_put_u32(&m, code);
  payload_put_u32(&m, uint32_t(answer), 4);
  xsheet_window_command(&m);
}

// The window's active table when the cursor may be moved on it.
XsheetTable* movable_table(XsheetWindow* w) {
  XsheetTable* t = w ? w->active_table : nullptr;
  // Callers rely on this check: relative_move and enter use cursor_column without testing it
  // again.
  if (!t || !(t->gadget.flags & GADGET_ACTIVE) || !t->cursor_column || (t->gadget.flags & GADGET_GRAB)) return nullptr;
  return t;
}

uint32_t level_length(const ColumnEntry* level) { return level->column ? level->column->total_length : 0; }

// The start of the run at the frame (the frame itself past the level's end).
uint32_t run_start(ExposureColumn* e, uint32_t frame) {
  ColumnCursor c;
  if (!e || frame >= e->total_length || column_cursor_init(&c, e, frame) != STATUS_OK) return frame;
  // The cursor's offset counts frames into the run, so frame 7 of a run that begins at 4 has
  // offset 3 and gives 4.
  return frame - c.offset;
}

uint32_t run_length_at(ExposureColumn* e, uint32_t frame) {
  ColumnCursor c;
  if (!e || frame >= e->total_length || column_cursor_init(&c, e, frame) != STATUS_OK) return 0;
  const ExposureRun* r = column_cursor_run(&c);
  return r ? r->length : 0;
}

// n runs forward (or back) from the run at the frame, stopping at the level's first and last run.
uint32_t runs_step(ExposureColumn* e, uint32_t frame, int32_t n) {
  const uint32_t length = e ? e->total_length : 0;
  if (!length) return 0;
  // A frame past the end is first pulled back to the last one. With runs of 4, 4 and 2 frames, one
  // step from frame 5 goes from its run start 4 to 8, and further steps stay at 8 because the next
  // start would be 10, the level's length.
  uint32_t at = run_start(e, frame < length ? frame : length - 1);
  for (; n > 0; --n) {
    const uint32_t next = at + run_length_at(e, at);
    if (next >= length) break;
    at = next;
  }
  // Frame at - 1 is the last one of the run before, so its run start is one whole run back; frame
  // 0 ends the loop.
  for (; n < 0 && at > 0; ++n) at = run_start(e, at - 1);
  return at;
}

TableColumn* column_showing(XsheetTable* t, const ColumnEntry* level) {
  for (TableColumn* c = t->columns; c; c = c->next)
    if (column_level(c) == level) return c;
  return nullptr;
}

// The cursor is set before the notice, since the window reads the new place from the table while
// handling it.
void move_to(XsheetWindow* w, XsheetTable* t, TableColumn* c, uint32_t row) {
  xsheet_table_set_cursor(t, c, row);
  notify(w);
}

void pane_measure(LevelWindow* l, bool always) {
  SheetPane* p = l->sheet_pane;
  if (!p) return;
  XsheetTable* t = &p->table;
  // An open cell editor keeps the present measures unless the caller insists.
  if (!always && (t->flags & kTableEditorOpen)) return;
  xsheet_table_measure_rows(t);
  if (t->columns) xsheet_table_measure_columns(t->columns, 0);
  const TableColumn* c = t->columns;
  // Room for one column with its gaps, margins and scroller: a column of 80, a gap of 2, a margin
  // of 3 and a scroller of 16 make 80 + 4 + 9 + 16 = 109. Without a column the width is 0.
  l->sheet_pane_width = c ? (c->x_end - c->x_start) + 2 * t->column_gap + 3 * t->margin_x + p->scroll.pref_width : 0;
}

void pane_scroll(SheetPane* p) {
  XsheetTable* t = &p->table;
  // Brings the first column's right end two margins inside the right edge of the pane. With x_end
  // 120, a margin of 3 and a box from 10 to 110, the scroll is 120 + 10 + 6 - 110 = 26.
  if (const TableColumn* c = t->columns)
    t->scroll_x = c->x_end + t->gadget.box.rect.x1 + 2 * t->margin_x - t->gadget.box.rect.x2;
}

Status pane_request(LevelWindow* l, XsheetWindow* w, uint8_t request, const int32_t* values) {
  switch (request) {
    case kLinkPaneFollow:
      // The pane takes the active table's level and row; the level window, which asked, lays
      // itself out by the width measured next.
      if (XsheetTable* t = movable_table(w); t && l->sheet_pane) pane_table_follow(&l->sheet_pane->table, t, 1);
      // Measured even when there was no table to follow, so the level window still gets a width to
      // lay out by.
      pane_measure(l, false);
      return STATUS_OK;
    case kLinkPaneMeasure: pane_measure(l, false); return STATUS_OK;
    case kLinkPaneMeasureAlways: pane_measure(l, true); return STATUS_OK;
    case kLinkPaneRedraw:
      level_pane_redraw(l);
      l->flags &= ~0x80000u;
      return STATUS_OK;
    case kLinkPaneCommand:
      command_send(w, values ? uint32_t(values[0]) : 0, 0);
      return STATUS_OK;
    case kLinkPaneScroll:
      if (l->sheet_pane) pane_scroll(l->sheet_pane);
      return STATUS_OK;
    default: return STATUS_NONE;
  }
}

// Overwrite mode with the cursor inside the level: the run at the row takes the code over its
// whole length, as one step.
bool run_replace(XsheetTable* t, ColumnEntry* level, uint32_t code) {
  ExposureColumn* e = level->column;
  const uint32_t row = t->cursor_row;
  if (!e || row >= e->total_length) return false;
  const uint32_t start = run_start(e, row), length = run_length_at(e, row);
  ColumnCursor c;
  if (!length || column_cursor_init(&c, e, start) != STATUS_OK) return false;
  const ExposureRun run{length, code};
  // The new run goes in before the old one, which is pushed to start + length and then deleted
  // there, so the level keeps its length. For a run at 4 to 7, the old frames stand at 8 to 11
  // when they are removed.
  if (column_insert_runs(&c, &run, 1) != STATUS_OK) return false;
  column_cursor_seek(&c, start + length);
  column_delete_frames(&c, length);
  column_cursor_seek(&c, start);
  // Back at the start, the new run is joined with neighbours of the same code, so the column does
  // not keep needless splits.
  column_cursor_merge_runs(&c);
  level->flags |= 0x8;
  level_notify_watchers(level);
  scene_commit_pending(e->owner);
  return true;
}

Status enter(LevelWindow* l, XsheetWindow* w, XsheetTable* t, int32_t value) {
  ColumnEntry* level = column_level(t->cursor_column);
  const GadgetValue* mode = t->entry_mode;
  // A table without an entry mode gadget counts as overwriting.
  const bool overwrite = !mode || mode->choice == kEntryOverwrite;
  // run_replace stores the whole value as the run's code. When it declines, for instance with the
  // cursor past the level's end, the value is entered as an item name below.
  if (overwrite && run_replace(t, level, uint32_t(value))) {
    xsheet_table_update(t);
  } else {
    SceneRecord* scene = w->xsheet ? w->xsheet->scene : nullptr;
    // The low twelve bits are not part of the id: 0x12345 looks up object 0x12000.
    ObjectSlot* slot = scene ? object_slot_find(scene, uint32_t(value) & ~0xFFFu) : nullptr;
    if (!slot) return STATUS_NONE;
    if (t->flags & kTableEditorOpen) xsheet_table_edit_close(t);
    PathContext root = path_context_root(scene);
    char path[kPathTextSize];
    if (object_path_build(&root, slot, path) != STATUS_OK) return STATUS_NONE;
    // The entering operation works from the "Item:" text, so the item's path has to be there
    // before it runs.
    std::strcpy(w->item_text, path);
    cell_operation_run(w, kCellOpEnter | kCellOpKeep);
  }
  if (l->window.flags & WINDOW_OPEN) level_window_pane_follow(w, t);
  xsheet_player_follow(w, t);
  return STATUS_OK;
}

Status place_move(XsheetWindow* w, XsheetTable* t, ColumnEntry** level, const int32_t* values) {
  // values[0] is the row the caller believes the cursor is on, or -1 for no condition; on a
  // mismatch nothing moves.
  if (values[0] != -1 && uint32_t(values[0]) != t->cursor_row) return STATUS_NONE;
  const uint32_t target = uint32_t(values[1] < 0 ? 0 : values[1]);
  TableColumn* c = t->cursor_column;
  if (level && *level && *level != column_level(c)) {
    // A level that no column shows leaves the cursor in its own column, but the row is still
    // taken. Naming another level also skips the same-row test below.
    if (TableColumn* other = column_showing(t, *level)) c = other;
  } else if (target == t->cursor_row) {
    return STATUS_NONE;
  }
  move_to(w, t, c, target);
  return STATUS_OK;
}

Status relative_move(XsheetWindow* w, XsheetTable* t, uint8_t f) {
  ColumnEntry* level = column_level(t->cursor_column);
  ExposureColumn* e = level->column;
  const uint32_t row = t->cursor_row, length = level_length(level);
  uint32_t target = row;
  if (f & kLinkRuns) {
    // From past the end, going back lands on the start of the last run and going forward stays
    // put. Inside the level, going back reaches the start of the run the cursor is in, not the run
    // before, so from a run's first frame nothing moves.
    if (row >= length) target = (f & kLinkBack) && length ? run_start(e, length - 1) : row;
    else target = (f & kLinkBack) ? run_start(e, row) : runs_step(e, row, 1);
    // On the last run runs_step returns that run's own start, which would pull the cursor back.
    // With runs of 4, 4 and 2 and the cursor on 9 it gives 8, so the row is kept.
    if (!(f & kLinkBack) && row < length && target <= row) target = row;
  } else {
    const uint32_t n = f & 0x3F;
    // Moves by up to 63 frames; going back stops at row 0, while going forward may pass the
    // level's end.
    target = (f & kLinkBack) ? (row > n ? row - n : 0) : row + n;
  }
  if (target == row) return STATUS_NONE;
  move_to(w, t, t->cursor_column, target);
  return STATUS_OK;
}

// The text a level is named by in references: its own name, else its exposure's.
const char* level_name(const ColumnEntry* l) {
  if (l->name && l->name[0]) return l->name;
  return l->column ? l->column->content_name : "";
}

// How many characters of the text the name matches ("?" in the text matching "/").
size_t prefix_match(const char* text, const char* name) {
  size_t n = 0;
  while (name[n] && text[n]) {
    const char a = text[n], b = name[n];
    // The casts are needed because tolower takes only values of an unsigned char, and a plain char
    // may be negative.
    if (!(a == b || (a == '?' && b == '/') || std::tolower(uint8_t(a)) == std::tolower(uint8_t(b)))) return 0;
    ++n;
  }
  // The name has to be used up, though the text may go on: "bg+3" matches "BG" with 2, while "b"
  // matches it with 0.
  return name[n] ? 0 : n;
}

// Reads a level name, an optional count of runs, a key letter and sublayer digits, in that order.
// "BG+2/B12" means level BG, two runs on from the cursor, key bits 0x100 and sublayer bits 0x03.
// Whatever is left out comes from the run found or from the level's settings.
Status typed_reference(LevelWindow* l, XsheetWindow* w, ColumnEntry** level, const char* text, int32_t* values,
                       uint8_t* flags) {
  XsheetRecord* x = w->xsheet;
  XsheetTable* t = w->active_table;
  if (!x || !values) return STATUS_NONE;
  ColumnEntry* found = nullptr;
  size_t best = 0;
  for (ColumnEntry* c = x->levels; c; c = c->next) {
    const size_t n = prefix_match(text, level_name(c));
    // The longest name wins, so "BG1" is taken before "BG" when both exist; of equal lengths the
    // first level stays.
    if (n > best) {
      best = n;
      found = c;
    }
  }
  if (!found || !found->column) return STATUS_NONE;
  const uint32_t row = t ? t->cursor_row : 0;
  ColumnCursor cursor;
  if (column_cursor_init(&cursor, found->column, row) != STATUS_OK) return STATUS_NONE;
  if (l->mode == kLevelModePicture) level_window_sheet_follow(l, int32_t(row));
  const char* p = text + best;
  uint32_t frame = row;
  if (*p == '+' || *p == '-' || std::isdigit(uint8_t(*p))) {
    const int sign = *p == '-' ? -1 : 1;
    const char* digits = (*p == '+' || *p == '-') ? p + 1 : p;
    // A sign without a digit after it is not a count; p stays on it, so that it can belong to the
    // key letter.
    if (std::isdigit(uint8_t(*digits))) {
      int32_t n = 0;
      while (std::isdigit(uint8_t(*digits))) n = n * 10 + (*digits++ - '0');
      frame = runs_step(found->column, row, sign * n);
      p = digits;
      // The slash parts the count from sublayer digits, which would otherwise be read as one
      // number: "+2/1" against "+21".
      if (*p == '/') ++p;
    }
  }
  ColumnCursor at;
  const ExposureRun* run = frame < found->column->total_length && column_cursor_init(&at, found->column, frame) == STATUS_OK
                               ? column_cursor_run(&at)
                               : nullptr;
  const uint32_t run_flags = run ? run->code : 0;
  uint32_t word = run_flags;
  uint8_t kind = found->settings[6];
  // Bits 3 to 7 of the run's code, when one is set, replace the low five bits of the level's
  // setting: 0x18 gives 3. The upper three bits are kept.
  if (run_flags & 0xF8) kind = uint8_t((kind & ~0x1F) | ((run_flags >> 3) & 0x1F));
  // The key letters after an optional sign, then the sublayer digits.
  bool minus = false;
  if (*p == '+' || *p == '-') minus = *p++ == '-';
  const char letter = char(std::toupper(uint8_t(*p)));
  if (letter == 'A' || letter == 'B' || letter == 'C' || letter == 'D' || letter == 'N' || letter == 'R') {
    ++p;
    // A letter replaces the run's key state as a whole, so these bits are cleared first; without a
    // letter they pass through unchanged.
    word &= ~(kLinkKeyPairMask | kLinkNoKey | kLinkRepeat);
    if (letter == 'B') word |= 0x100;
    if (letter == 'C') word |= 0x200;
    if (letter == 'D') word |= 0x300;
    // A minus adds the no-key bit to B, C, D and R but not to A.
    if (letter == 'N' || (minus && letter != 'A')) word |= kLinkNoKey;
    if (letter == 'R') word |= kLinkRepeat;
    if (letter == 'A' && std::toupper(uint8_t(*p)) == 'R') {
      word |= kLinkRepeat;
      ++p;
    }
  }
  while (*p == ' ') ++p;
  bool first_digit = true;
  for (; *p >= '1' && *p <= '8'; ++p) {
    // The first digit drops the inherited sublayers, so typed digits replace them and do not add
    // to them: "13" gives 0x05.
    if (first_digit) kind = 0;
    first_digit = false;
    kind |= uint8_t(1u << (*p - '1'));
  }
  // The results are written only after the last failing return, so a refused reference leaves the
  // caller's values as they were.
  if (level) *level = found;
  values[0] = int32_t(word);
  values[1] = int32_t(frame);
  if (flags) *flags = kind;
  return STATUS_OK;
}

}  // namespace

void level_pane_redraw(LevelWindow* l) {
  SheetPane* p = l ? l->sheet_pane : nullptr;
  if (!p || !p->table.columns) return;
  XsheetTable* t = &p->table;
  // The scroll position is set first because the table update after it draws from that position.
  pane_scroll(p);
  xsheet_table_update(t);
  scroller_update(&p->scroll);
}

Status level_link_hook(LevelWindow* l, ColumnEntry** level, const char* text, int32_t* values, uint8_t* flags) {
  XsheetWindow* w = l ? l->owner : nullptr;
  if (!w) return STATUS_NONE;
  // The first test that matches decides: text, then a pane request, a placing, a relative move,
  // and with no flags a plain query. The flags byte is both input and output, but only a typed
  // reference writes to it.
  if (text) return typed_reference(l, w, level, text, values, flags);
  const uint8_t f = flags ? *flags : 0;
  if ((f & kLinkPane) == kLinkPane) return pane_request(l, w, f & 7, values);
  XsheetTable* t = movable_table(w);
  if (f & kLinkPlace) {
    if (!t || !values) return STATUS_NONE;
    return (f & kLinkEnter) ? enter(l, w, t, values[0]) : place_move(w, t, level, values);
  }
  if (f) return t ? relative_move(w, t, f) : STATUS_NONE;
  if (level) {
    // The query reads the active table directly, so it also answers while the table is inactive or
    // grabbed, when moves are refused.
    XsheetTable* a = w->active_table;
    *level = a && a->cursor_column ? column_level(a->cursor_column) : nullptr;
    if (values) values[0] = a ? int32_t(a->cursor_row) : 0;
    return STATUS_OK;
  }
  // The list is reloaded before side_row is looked up, so the id belongs to the entry now on that
  // row; with no entry it is 0.
  side_list_reload(w);
  NameNode* entry = side_list_entry(w, w->side_row);
  if (values) values[0] = entry ? int32_t(side_entry_id(entry)) : 0;
  return STATUS_OK;
}

void xsheet_table_follow(XsheetTable* t, const ColumnEntry* level, uint32_t frame, int32_t mode) {
  if (!t || (t->flags & kTableSingleLevel) || !(t->gadget.flags & GADGET_ACTIVE) || !t->cursor_column ||
      (t->gadget.flags & GADGET_GRAB))
    return;
  auto* w = reinterpret_cast<XsheetWindow*>(t->gadget.window);
  if (!w) return;
  // While a cell is being edited in the level window's open pane, the cursor stays where it is.
  if (LevelWindow* l = w->level_window; l && (l->window.flags & WINDOW_OPEN) && l->sheet_pane &&
                                        (l->sheet_pane->table.flags & kTableEditorOpen))
    return;
  TableColumn* c = level ? column_showing(t, level) : nullptr;
  // The cursor moves without taking the focus from the player.
  if (c) {
    // An unchanged place returns before any notice, so repeated calls for one frame cost the
    // window nothing.
    if (c == t->cursor_column && frame == t->cursor_row) return;
    xsheet_table_move_cursor(t, c, frame);
  } else {
    // A level that has no column here, or none given, moves only the row.
    if (frame == t->cursor_row) return;
    xsheet_table_move_cursor(t, t->cursor_column, frame);
  }
  // The notice goes first because its answer is part of the command sent after it for a negative
  // mode.
  const int answer = notify(w);
  if (mode < 0) command_send(w, 11, answer);
}
