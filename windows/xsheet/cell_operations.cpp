// The cell operation word and the cell mark and search word of the x-sheet window, processed in a
// fixed order: block reversal, name steps, side-list steps and selections, the entry into the
// cursor cell, frame edits and undo; marks on picture cells and the searches for "Item:".
#include "windows/xsheet/cell_operations.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "display/draw_target.h"
#include "foundation/name_collation.h"
#include "foundation/number_text.h"
#include "scene/cell_texts.h"
#include "scene/object_paths.h"
#include "scene/xsheet_ops.h"
#include "windows/xsheet/effect_cell_dialog.h"
#include "windows/xsheet/side_list_effects.h"
#include "windows/xsheet/side_list_items.h"
#include "windows/xsheet/side_list_menu.h"
#include "windows/xsheet/xsheet_window.h"

namespace {


XsheetTable* cursor_table(XsheetWindow* w) {
  XsheetTable* t = w->active_table;
  return t && t->cursor_column ? t : nullptr;
}

InputGadget* item_input(XsheetWindow* w) {
  XsheetGadget* g = xsheet_gadget_entry(w, kXsItem);
  return g ? &g->input : nullptr;
}

// Walks from the head of the list, row 0; a row past the end gives null, which callers must check.
NameNode* entry_at(XsheetWindow* w, uint32_t row) {
  NameNode* n = w->side_entries;
  for (uint32_t i = 0; n && i < row; ++i) n = n->next;
  return n;
}

uint32_t entry_count(XsheetWindow* w) {
  uint32_t n = 0;
  for (NameNode* e = w->side_entries; e; e = e->next) ++n;
  return n;
}

bool effects_shown(const XsheetWindow* w) { return (w->state & kXsheetWindowEffectsTab) != 0; }

// The Advance value as a signed number.
int32_t advance_of(XsheetWindow* w) {
  XsheetGadget* g = xsheet_gadget_entry(w, kXsAdvanceValue);
  if (!g) return 0;
  // The gadget keeps sign and magnitude apart: magnitude 3 with the negative flag gives -3.
  // Without the gadget the value is 0.
  const int32_t n = int32_t(g->number.magnitude);
  return g->number.negative ? -n : n;
}

// The block of the active table (first frame, end exclusive) on its column's level, or the
// whole cursor column from frame 0 after the scene's current frame takes the cursor row.
}  // namespace

// The selection's last frame is inclusive, the answered end is not: frames 4 to 7 give first 4 and
// end 8. On false the outputs are left unset, and a column without exposure data gives an end of
// 0.
bool table_block_or_column(XsheetTable* t, ColumnEntry** level, uint32_t* first, uint32_t* end) {
  if (t->selection_column) {
    *level = column_level(t->selection_column);
    *first = t->selection_first;
    *end = t->selection_last + 1;
    return true;
  }
  if (!t->cursor_column) return false;
  *level = column_level(t->cursor_column);
  if (t->xsheet && t->xsheet->scene) t->xsheet->scene->history.edit_frame = int32_t(t->cursor_row);
  *first = 0;
  *end = (*level)->column ? (*level)->column->total_length : 0;
  return true;
}

namespace {

void list_redraw(XsheetWindow* w) {
  side_list_attach(w);
}

// After a change of the list selection range: the range goes to the cell clipboard and "Item:"
// becomes "/" (paste from the clipboard).
void range_to_clipboard(XsheetWindow* w) {
  clipboard_items_load(w);
  std::strcpy(w->item_text, "/");
  xsheet_gadget_redraw(w, kXsItem);
}

bool prefix_continues(char c) { return c == 0 || c == '-' || (c >= '0' && c <= '9'); }

// The entries around the selected one whose names continue its name's part before its first
// number with nothing, '-' or a digit.
void same_prefix_range(XsheetWindow* w, uint32_t* first, uint32_t* end) {
  // For "walk12" the cut is 4 and the prefix "walk": "walk", "walk-a" and "walk3" match, "walker1"
  // does not. A name without a number is its own prefix; one that starts with a number has an
  // empty prefix.
  NameNode* selected = entry_at(w, w->side_row);
  *first = *end = w->side_row;
  if (!selected) return;
  NumberField field{};
  text_number_find_first(selected->name, &field);
  const int32_t cut = field.end > field.start ? field.start : int32_t(std::strlen(selected->name));
  const std::string prefix(selected->name, size_t(cut));
  auto matches = [&](NameNode* n) {
    // Shorter names are refused first, since the character at the cut is read below.
    if (std::strlen(n->name) < size_t(cut)) return false;
    const std::string head(n->name, size_t(cut));
    return name_compare(head.c_str(), prefix.c_str(), kNameNatural) == kNameEqual &&
           prefix_continues(n->name[cut]);
  };
  // Both walks stop at the first name that differs, so the range stays in one piece around the
  // selected row.
  for (NameNode* n = selected->previous; n && *first > 0 && matches(n); n = n->previous) --*first;
  *end = w->side_row + 1;
  for (NameNode* n = selected->next; n && matches(n); n = n->next) ++*end;
}

// Step 4: list cursor and selection commands. Answers true when the command ended.
bool list_selection(XsheetWindow* w, uint32_t* word) {
  // The effects tab and an empty list have no range to change, so the command ends.
  const uint32_t count = entry_count(w);
  if (effects_shown(w) || count == 0) return true;
  const uint32_t v = *word;
  // Moves the list cursor by one row and takes the range's edge along; at either end of the list
  // nothing happens.
  if (v & (kCellOpLengthen | kCellOpShorten)) {
    const int64_t row = int64_t(w->side_row) + (v & kCellOpLengthen ? 1 : -1);
    if (row < 0 || row >= int64_t(count)) return true;
    const uint32_t now = uint32_t(row);
    // The edge that sits on the cursor moves. From row 5 without a range, lengthen gives rows 5 to
    // 6, and again 5 to 7; shorten then goes back to 5 to 6. A single-row range is left to the
    // next case, so that shorten from row 5 alone grows upwards to 4 to 5.
    if (w->range_end - w->range_first > 1 && w->range_end == w->side_row + 1) {
      w->range_end = now + 1;
    } else if (w->range_end > w->range_first && w->range_first == w->side_row) {
      w->range_first = now;
    } else {
      w->range_first = std::min(w->side_row, now);
      w->range_end = w->range_first + 2;
    }
    if (w->range_end <= w->range_first) std::swap(w->range_first, w->range_end);
    w->side_row = now;
    w->anchor_a = w->anchor_b = 0;
    list_redraw(w);
    // With the insert bit only the range changes; the clipboard and "Item:" stay as they are.
    if (!(v & kCellOpInsert)) range_to_clipboard(w);
    return true;
  }
  if (v & kCellOpBlank) {
    uint32_t first = 0, end = 0;
    same_prefix_range(w, &first, &end);
    // An unchanged range ends here, which leaves the clipboard and "Item:" untouched.
    if (first == w->range_first && end == w->range_end) return true;
    w->range_first = first;
    w->range_end = end;
    w->anchor_a = w->anchor_b = 0;
    list_redraw(w);
    if (!(v & kCellOpInsert)) range_to_clipboard(w);
    return true;
  }
  // Without the insert bit the whole list is selected.
  if (!(v & kCellOpInsert)) {
    if (w->range_first == 0 && w->range_end == count) return true;
    w->range_first = 0;
    w->range_end = count;
    w->anchor_a = w->anchor_b = 0;
    list_redraw(w);
    range_to_clipboard(w);
    return true;
  }
  // With the insert bit the range is dropped. The word becomes a plain step, so entry_step() puts
  // the selected entry back into "Item:" where a range had left "/".
  if (w->range_end <= w->range_first) return true;
  w->range_first = w->range_end = 0;
  list_redraw(w);
  *word = kCellOpStep;
  return effects_shown(w);
}

// Steps 5 and 6: the selected entry (or the range's first) becomes the current item; a folder
// is stepped into with the word 0x3. Answers true when the command ended.
bool entry_step(XsheetWindow* w, uint32_t* word) {
  // Works on a copy of the word and writes it back at the exits that let the command go on;
  // cell_operation_run then acts on the bits that remain.
  uint32_t v = *word;
  if (effects_shown(w)) {
    // Adjust: the selected effect's parameters in the effect cell dialog, its code into "Item:".
    if ((v & kCellOpAdjust) && w->side_row < uint32_t(kEffectCount))
      effect_cell_dialog_open(w, kEffectCellCodes[w->side_row], nullptr, 0, 1);
    *word = v;
    return false;
  }
  PathContext context = xsheet_window_path_context(w);
  uint32_t row = w->side_row;
  if (v & (kCellOpLengthen | kCellOpShorten)) {
    if (w->range_end > w->range_first) row = w->range_first;
    // Shorten only puts the path into "Item:". Its bits are removed with the enter bit, as
    // otherwise the later steps would write the cell or shorten the frames.
    if (v & kCellOpShorten) {
      if (NameNode* n = entry_at(w, row)) item_relative_path(&context, n, w->item_text);
      xsheet_gadget_redraw(w, kXsItem);
      *word = v & ~(kCellOpShorten | kCellOpLengthen | kCellOpEnter);
      return false;
    }
    // Lengthen goes on to the entry below, but must not reach the frame edit of the same bit or
    // the cell entry.
    v &= ~(kCellOpLengthen | kCellOpEnter);
  }
  NameNode* n = entry_at(w, row);
  if (!n) {
    *word = v;
    return false;
  }
  ObjectSlot* slot = object_slot_of(n);
  if (object_is_container(slot)) {
    // An exact comparison: any further bit in the word keeps the folder closed.
    if (v == (kCellOpStep | kCellOpEnter)) {
      w->side_row = row;
      side_list_enter_folder(w);
      // "/" stands for pasting the clipboard, so it is not left over as the text after the step.
      if (std::strcmp(w->item_text, "/") == 0) w->item_text[0] = 0;
      NameNode* now = entry_at(w, w->side_row);
      // In an empty folder, or with another folder selected in it, there is no item to show and
      // the command ends.
      if (!now || object_is_container(object_slot_of(now))) {
        *word = kCellOpStep;
        return true;
      }
      // The word set below has no enter bit, so stepping into a folder fills "Item:" but leaves
      // the cursor cell alone.
      w->side_select = object_id_of(object_slot_of(now));
      item_text_from_entry(w);
      *word = kCellOpStep | kCellOpKeep;
      return false;
    }
    *word = v;
    return false;
  }
  w->side_select = object_id_of(slot);
  // Adjust on a single 'M' object opens its dialog and leaves "Item:" unchanged; with a range the
  // bit has no such effect.
  if (object_head(slot)->tag == 'M' && w->range_end <= w->range_first && (v & kCellOpAdjust)) {
    effect_cell_dialog_open(w, w->side_select, nullptr, 0, 1);
    *word = v;
    return false;
  }
  // The plain step with enter drops the block and hands on the enter bit alone, so cell_enter()
  // writes the new text at the cursor. Without an active table the command ends before "Item:"
  // changes.
  if (v == (kCellOpStep | kCellOpEnter)) {
    if (!w->active_table) return true;
    xsheet_table_selection_clear(w->active_table);
    item_text_from_entry(w);
    *word = kCellOpEnter;
    return false;
  }
  // The keep bit tells cell_enter(), when the enter bit is also set, to leave the block selected.
  item_text_from_entry(w);
  *word = v | kCellOpKeep;
  return false;
}

// Step 8: an in-place entry of "Item:" (or a blank) into the cursor cell.
void cell_enter(XsheetWindow* w, uint32_t v) {
  XsheetTable* t = w->active_table;
  if (!t) return;
  // Clearing the selection comes before the commit, so without the keep bit the entry is made with
  // no block selected.
  if (!(v & kCellOpKeep)) xsheet_table_selection_clear(t);
  if (!t->cursor_column) return;
  // An edit still open is closed before the editor text is replaced.
  xsheet_table_edit_close(t);
  // The text is copied through "%s", so a percent sign in a name stays a plain character, and a
  // text too long for the editor is cut.
  std::snprintf(w->cell_editor_text, sizeof w->cell_editor_text, "%s", v & kCellOpBlank ? "" : w->item_text);
  t->flags |= kTableEntry;
  // With the insert bit ("By name numbers") a pasted list of items is timed by their names'
  // numbers.
  t->edit_mode = (v & kCellOpInsert) ? kEditSeries : kEditEntry;
  xsheet_table_edit_commit(t);
  // Mode and entry flag hold for this one commit and are taken back at once; frames_commit() does
  // the same with its mode.
  t->edit_mode = kEditNone;
  t->flags &= ~kTableEntry;
}

void frames_commit(XsheetTable* t, uint8_t mode) {
  t->edit_mode = mode;
  xsheet_table_edit_commit(t);
  t->edit_mode = kEditNone;
}

}  // namespace

PathContext xsheet_window_path_context(XsheetWindow* w) {
  SceneRecord* scene = w->xsheet ? w->xsheet->scene : nullptr;
  // A side folder of ~0 means none is open and is turned into 0.
  return path_context_at(scene, w->side_folder == ~0u ? 0 : w->side_folder);
}

// Builds the path from the root and then cuts off the open folder's path, so out must have room
// for the full path. A null entry or a path that cannot be built gives an empty text.
void item_relative_path(PathContext* context, NameNode* entry, char* out) {
  out[0] = 0;
  if (!entry) return;
  PathContext root = path_context_root(context->scene);
  if (object_path_build(&root, object_slot_of(entry), out) != STATUS_OK) {
    out[0] = 0;
    return;
  }
  if (context->container_id) {
    char base[kPathTextSize];
    if (context->container_slot && object_path_build(&root, context->container_slot, base) == STATUS_OK) {
      const size_t n = std::strlen(base);
      // In folder "a/bg" the path "a/bg/tree" becomes "tree". The test for '/' keeps "a/bg2/x"
      // whole. The pieces overlap, hence memmove, and the last + 1 takes the ending zero along.
      if (std::strncmp(out, base, n) == 0 && out[n] == '/') std::memmove(out, out + n + 1, std::strlen(out + n + 1) + 1);
    }
  }
}

void item_text_from_entry(XsheetWindow* w) {
  NameNode* n = entry_at(w, w->side_row);
  // Without an entry the text is emptied, but on the effects tab it stays; the redraw and the
  // greying of the buttons happen in each case.
  if (!n || effects_shown(w)) {
    if (!effects_shown(w)) w->item_text[0] = 0;
  } else {
    PathContext context = xsheet_window_path_context(w);
    item_relative_path(&context, n, w->item_text);
  }
  xsheet_gadget_redraw(w, kXsItem);
  item_buttons_grey(w);
}

// The bits stay set on the gadget until item_input_errors_clear() removes them.
void item_input_error(XsheetWindow* w, uint32_t bits) {
  display_bell();
  if (InputGadget* in = item_input(w)) in->input_flags |= bits;
  xsheet_gadget_redraw(w, kXsItem);
}

void item_input_errors_clear(XsheetWindow* w) {
  InputGadget* in = item_input(w);
  if (!in || !(in->input_flags & kItemInputErrors)) return;
  // Widened before the complement, so that flags above the low 32 bits survive the mask.
  in->input_flags &= ~uint64_t(kItemInputErrors);
  xsheet_gadget_redraw(w, kXsItem);
}

// Answers the first frame at or after from that shows the code, or -1. For ids the low 12 bits are
// ignored on both sides, so any cell of the same object matches. A start inside a matching run
// answers from itself, not the run's first frame.
int64_t column_find_code(ExposureColumn* column, uint32_t code, uint32_t from) {
  if (!column || from >= column->total_length) return -1;
  const bool item = cell_is_id(code);
  const uint32_t wanted = item ? code & ~0xFFFu : code;
  ColumnCursor cursor;
  if (column_cursor_init(&cursor, column, from) != STATUS_OK) return -1;
  uint32_t frame = from;
  while (const ExposureRun* run = column_cursor_run(&cursor)) {
    // Compared after resolving, as a run can hold a remapped code instead of the shown one.
    const uint32_t c = column_resolve_code(column, run->code);
    if ((item ? cell_is_id(c) && (c & ~0xFFFu) == wanted : c == wanted)) return frame;
    // Skips to the next run: entered at frame 14, a run over frames 10 to 19 has offset 4 and 6
    // frames left, so the search goes on at 20.
    const uint32_t left = run->length - cursor.offset;
    frame += left;
    if (frame >= column->total_length || column_cursor_seek(&cursor, frame) != STATUS_OK) break;
  }
  return -1;
}

// Each step either ends the command or rewrites the word for the steps after it, so their order
// decides what a combination of bits means.
void cell_operation_run(XsheetWindow* w, uint32_t v) {
  XsheetTable* t = w->active_table;
  // The button flash is the dispatcher's; the word's other bits are processed here.
  v &= ~kCellOpFlash;
  if (v & kCellOpReverse) {
    ColumnEntry* level = nullptr;
    uint32_t first = 0, end = 0;
    if (t && table_block_or_column(t, &level, &first, &end)) column_frames_reverse(level, first, end);
    return;
  }
  // Must come before the name steps, which test the next bit too. The direction comes from the
  // bits alone: an Advance of -3 counts up by 3 with lengthen and down by 3 with shorten, and 0
  // counts as 1.
  if ((v & kCellOpNext) && (v & (kCellOpLengthen | kCellOpShorten))) {
    if (!cursor_table(w)) return;
    int32_t n = std::abs(advance_of(w));
    if (n == 0) n = 1;
    if (v & kCellOpShorten) n = -n;
    if (t->selection_column) {
      column_cells_renumber(column_level(t->selection_column), t->selection_first, t->selection_last + 1, n);
    } else {
      if (t->xsheet && t->xsheet->scene) t->xsheet->scene->history.edit_frame = int32_t(t->cursor_row);
      column_cells_renumber(column_level(t->cursor_column), t->cursor_row, t->cursor_row, n);
    }
    return;
  }
  if (v & (kCellOpNext | kCellOpBack)) {
    if (effects_shown(w) || !w->xsheet) {
      // Names cannot be stepped here; the emptied word passes the steps below without effect.
      v = 0;
    } else {
      const uint32_t count = entry_count(w);
      bool moved = false;
      if (v & kCellOpNext) {
        // With 5 entries, next on row 3 goes to row 4 and the word becomes step and enter, so
        // entry_step() takes the new name and cell_enter() writes it. On row 4 nothing moves and
        // the enter bit alone writes the present "Item:" text again.
        if (w->side_row + 1 < count) {
          ++w->side_row;
          moved = true;
        }
      } else if (w->side_row > 0) {
        --w->side_row;
        moved = true;
      }
      v &= ~(kCellOpNext | kCellOpBack);
      if (moved) {
        w->anchor_a = w->anchor_b = w->side_row;
        list_redraw(w);
        v |= kCellOpStep | kCellOpEnter;
      } else {
        v |= kCellOpEnter;
      }
    }
  }
  // Tested before entry_step(), which sets the keep bit itself; the other way round its result
  // would be taken for a list selection.
  if ((v & kCellOpStep) && (v & kCellOpKeep) && !(v & kCellOpEnter)) {
    if (list_selection(w, &v)) return;
  }
  if ((v & kCellOpStep) && entry_step(w, &v)) return;
  if (v & kCellOpEnter) {
    cell_enter(w, v);
    return;
  }
  t = w->active_table;
  if (v & kCellOpUndo) {
    // Undo also works without an active table, on the first table of the panes.
    XsheetTable* target = t ? t : w->panes && w->xsheet ? &w->panes->tables[0] : nullptr;
    if (target) xsheet_table_undo(target, v & kCellOpKeep ? 1 : 0);
    return;
  }
  if (!cursor_table(w)) return;
  // A delete takes the cursor frame; with the lengthen bit (the alternative Delete) the frame
  // before it.
  if (v & kCellOpInsert) frames_commit(t, v & kCellOpLengthen ? kEditDelete : kEditDeleteCursor);
  else if (v & kCellOpLengthen) frames_commit(t, kEditLengthen);
  else if (v & kCellOpShorten) frames_commit(t, kEditShorten);
}

void cell_mark_search_run(XsheetWindow* w, uint32_t v) {
  XsheetTable* t = cursor_table(w);
  // Bit 0x10 tells the searches from the marks.
  if (!(v & 0x10)) {
    if (!t) return;
    // A mark word other than these three sets step mode 0.
    const uint32_t value = v == kMarkMirror ? kStepModeToggleR
                           : v == kMarkPegbarNext ? kStepModeUp
                           : v == kMarkPegbarPrevious ? kStepModeDown : 0;
    ColumnEntry* level = nullptr;
    uint32_t first = 0, end = 0;
    if (table_block_or_column(t, &level, &first, &end)) column_cells_step_mode(level, first, end, value);
    return;
  }
  SceneRecord* scene = w->xsheet ? w->xsheet->scene : nullptr;
  if (v == kSearchRevealCell) {
    if (!t) return;
    ExposureColumn* e = column_level(t->cursor_column)->column;
    ColumnCursor cursor;
    if (!e || column_cursor_init(&cursor, e, t->cursor_row) != STATUS_OK) return;
    const ExposureRun* run = column_cursor_run(&cursor);
    if (!run) return;
    // A remap code cannot be resolved without the column's remap table.
    if (cell_is_remap(run->code) && !e->remap) return;
    const uint32_t code = column_resolve_code(e, run->code);
    PathContext context = xsheet_window_path_context(w);
    if (cell_is_id(code)) {
      side_list_reveal_cell(w, code);
      ObjectSlot* slot = scene ? object_slot_find(scene, code & ~0xFFFu) : nullptr;
      // An object that is no longer found empties "Item:".
      std::snprintf(w->item_text, sizeof w->item_text, "%s", slot ? slot->node.name : "");
    } else if (cell_is_effect(code)) {
      side_list_reveal_cell(w, code);
      const char* text = cell_text_format(&context, code, kCellTextWord, nullptr, nullptr);
      std::snprintf(w->item_text, sizeof w->item_text, "%s", text ? text : "");
    } else {
      // Codes that are neither an id nor an effect leave "Item:" and the list as they are.
      return;
    }
    xsheet_gadget_redraw(w, kXsItem);
    return;
  }
  const char* text = w->item_text;
  // The clipboard texts name no single item, so they are refused like an empty one.
  if (!text[0] || std::strcmp(text, "/") == 0 || std::strcmp(text, "//") == 0 || !scene) {
    item_input_error(w, kItemInputRefused);
    return;
  }
  side_list_refresh(w);
  PathContext context = xsheet_window_path_context(w);
  if (v == kSearchReveal) {
    const uint32_t code = cell_text_parse(&context, text, nullptr);
    // Text that gives no cell code above 254 is tried as an object path; only when that fails too
    // is the input refused.
    if (code > 254) {
      side_list_reveal_cell(w, code);
    } else {
      ObjectSlot* slot = object_path_parse(&context, text, nullptr, nullptr, nullptr);
      if (!slot) {
        item_input_error(w, kItemInputRefused);
        return;
      }
      side_list_reveal_item(w, object_id_of(slot) | 0x80000000u);
    }
    item_input_errors_clear(w);
    return;
  }
  // The remaining searches compare cells, so an object path alone is not enough, and they need a
  // cursor to start from.
  const uint32_t code = cell_text_parse(&context, text, nullptr);
  if (code <= 254 || !t) {
    item_input_error(w, kItemInputRefused);
    return;
  }
  const uint32_t f = t->cursor_row;
  ExposureColumn* own = column_level(t->cursor_column)->column;
  // The search starts after the run that holds the cursor row.
  uint32_t after = f;
  ColumnCursor cursor;
  if (own && column_cursor_init(&cursor, own, f) == STATUS_OK) {
    // With the cursor on frame 12 of a run over 10 to 15 the search starts at 12 + 6 - 2 = 16, so
    // repeating it moves on instead of finding the same run. Without a run it starts at the cursor
    // row.
    if (const ExposureRun* run = column_cursor_run(&cursor)) after = f + run->length - cursor.offset;
  }
  const int64_t own_hit = column_find_code(own, code, after);
  if (v == kSearchLevel) {
    // The search in the cursor's column does not wrap round to its top.
    if (own_hit < 0) {
      item_input_error(w, kItemInputRefused);
      return;
    }
    xsheet_table_set_cursor(t, t->cursor_column, uint32_t(own_hit));
    item_input_errors_clear(w);
    return;
  }
  // The search over all columns looks for the earliest frame from the cursor row on; frames above
  // it are not searched. The column's own hit is the first candidate, and ~0 stands for none.
  TableColumn* best_column = own_hit >= 0 ? t->cursor_column : nullptr;
  uint64_t best = own_hit >= 0 ? uint64_t(own_hit) : ~0ull;
  // Table columns can share one exposure column; the mark has it searched once per pass. Old marks
  // are cleared first, as a leftover one would hide a column.
  for (TableColumn* c = t->columns; c; c = c->next)
    if (ExposureColumn* e = column_level(c)->column) e->flags &= ~kExposureWalkMark;
  if (own) own->flags |= kExposureWalkMark;
  // To the right the cursor row itself counts. Only a strictly earlier frame replaces the best, so
  // on a tie the column further left stays, and a hit on row f ends the walk.
  for (TableColumn* c = t->cursor_column->next; c && best != f; c = c->next) {
    ExposureColumn* e = column_level(c)->column;
    if (!e || (e->flags & kExposureWalkMark)) continue;
    e->flags |= kExposureWalkMark;
    const int64_t hit = column_find_code(e, code, f);
    if (hit >= 0 && uint64_t(hit) < best) {
      best = uint64_t(hit);
      best_column = c;
    }
  }
  // Columns left of the cursor count from row f + 1 only, so a hit on row f makes this pass
  // needless. The marks are cleared so that a column shared with the right side is searched again
  // for its place on the left.
  if (best == ~0ull || best > f) {
    for (TableColumn* c = t->columns; c; c = c->next)
      if (ExposureColumn* e = column_level(c)->column) e->flags &= ~kExposureWalkMark;
    bool first_hit = true;
    for (TableColumn* c = t->columns; c && c != t->cursor_column; c = c->next) {
      ExposureColumn* e = column_level(c)->column;
      if (!e || (e->flags & kExposureWalkMark)) continue;
      e->flags |= kExposureWalkMark;
      const int64_t hit = column_find_code(e, code, f + 1);
      if (hit < 0) continue;
      // The first column here with a hit also wins a tie, as it stands further left in the same
      // row: with 14 found on the right, a first hit at 14 takes over. Later columns need a
      // strictly earlier frame.
      if ((first_hit && uint64_t(hit) <= best) || uint64_t(hit) < best) {
        best = uint64_t(hit);
        best_column = c;
      }
      first_hit = false;
      // No hit of this pass can be earlier than f + 1.
      if (uint64_t(hit) == f + 1) break;
    }
  }
  // The marks are taken off before the result is looked at, so a refused search leaves none behind
  // either.
  for (TableColumn* c = t->columns; c; c = c->next)
    if (ExposureColumn* e = column_level(c)->column) e->flags &= ~kExposureWalkMark;
  if (!best_column) {
    item_input_error(w, kItemInputRefused);
    return;
  }
  xsheet_table_set_cursor(t, best_column, uint32_t(best));
  item_input_errors_clear(w);
}
