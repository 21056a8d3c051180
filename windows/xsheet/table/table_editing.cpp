// How the table changes the exposure of its levels: entering a cell through the in-place
// editor (over the following frames, inserted, or with the other levels kept in step), pasting
// the cell clipboard, deleting frames, lengthening and shortening runs, renaming a level,
// writing a row note and taking back the last step. Every operation is one step of the scene's
// change history.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/name_collation.h"
#include "foundation/number_text.h"
#include "gui/input_task.h"
#include "gui/gadget_services.h"
#include "gui/message_codes.h"
#include "gui/message_routing.h"
#include "gui/rect_ops.h"
#include "gui/text_input.h"
#include "gui/window_paint.h"
#include "scene/cell_clipboard.h"
#include "scene/cell_texts.h"
#include "scene/change_history.h"
#include "scene/column_edits.h"
#include "scene/frame_notes.h"
#include "scene/object_store.h"
#include "scene/picture_swap.h"
#include "scene/run_blocks.h"
#include "scene/attribute_chain.h"
#include "sound/sound_item.h"
#include "sound/sound_markers.h"
#include "foundation/byte_order.h"
#include "scene/scene_change.h"
#include "scene/scene_notify.h"
#include "windows/xsheet/level_property_undo.h"
#include "windows/xsheet/level_structure_undo.h"
#include "windows/xsheet/table/table_input.h"
#include "windows/xsheet/table/xsheet_table.h"

namespace {

constexpr uint32_t kEditBufferSize = 500;

// Null while the table has no editor gadget, so callers test the result before using it.
InputGadget* editor_of(XsheetTable* t) { return reinterpret_cast<InputGadget*>(t->edit_field); }

// Points straight into the editor's own text value, so writing through it changes what the editor
// shows. It is null without an editor or without a value.
char* editor_text(XsheetTable* t) {
  InputGadget* in = editor_of(t);
  auto* v = in ? static_cast<TextValue*>(in->gadget.value) : nullptr;
  return v ? v->text : nullptr;
}

// A table without an entry mode gadget overwrites.
uint32_t entry_mode(const XsheetTable* t) {
  return t->entry_mode ? t->entry_mode->choice : kEntryOverwrite;
}

// Frames one entry covers: the Step value, 0 counting as 1.
uint32_t step_frames(const XsheetTable* t) {
  const uint32_t v = t->advance_value ? t->advance_value->choice : 1;
  return v ? v : 1;
}

SceneRecord* scene_of(const XsheetTable* t) { return t->xsheet ? t->xsheet->scene : nullptr; }

// Several columns can give the same exposure column, and a column can have none. An edit run once
// per table column would therefore hit shared exposures more than once.
ExposureColumn* exposure_of(const TableColumn* c) { return c ? column_level(c)->column : nullptr; }

// Overwrite and insert keep nothing in step, so this is false for both.
bool column_in_sync(const TableColumn* c, uint32_t mode) {
  return mode == kEntrySyncAll || (mode == kEntrySyncActives && (c->flags & kColumnEnabled));
}

// Calls the edit on the exposure column of every other column the entry mode keeps in step,
// each shared exposure column once.
template <typename Edit>
void sync_others(XsheetTable* t, TableColumn* edited, Edit edit) {
  const uint32_t mode = entry_mode(t);
  if (mode != kEntrySyncAll && mode != kEntrySyncActives) return;
  ExposureColumn* own = exposure_of(edited);
  // The edited exposure is marked before the walk, so another column showing the same exposure is
  // skipped. With A and B sharing X, and C and D sharing Y, an edit in A runs the callback once,
  // on Y.
  if (own) own->flags |= kExposureWalkMark;
  for (TableColumn* c = t->columns; c; c = c->next) {
    ExposureColumn* e = exposure_of(c);
    if (c == edited || !e || (e->flags & kExposureWalkMark) || !column_in_sync(c, mode)) continue;
    e->flags |= kExposureWalkMark;
    edit(e);
  }
  // The marks are temporary and must all be gone on return, because a mark left behind would make
  // the next walk skip that exposure. The edited column is in this list too, so its own mark goes
  // as well.
  for (TableColumn* c = t->columns; c; c = c->next)
    if (ExposureColumn* e = exposure_of(c)) e->flags &= ~kExposureWalkMark;
}

// Lengthens the run at a frame by n; a column that ends before the frame is left as it is.
void run_extend_at(ExposureColumn* e, uint32_t frame, uint32_t n) {
  ColumnCursor cursor;
  if (frame >= e->total_length || column_cursor_init(&cursor, e, frame) != STATUS_OK) return;
  column_run_extend(&cursor, n);
}

// Deletes n frames starting at a frame, and does nothing when the column ends at or before it.
// Callers rely on this when they remove pushed-down frames that may not exist.
void frames_delete_at(ExposureColumn* e, uint32_t frame, uint32_t n) {
  ColumnCursor cursor;
  if (frame >= e->total_length || column_cursor_init(&cursor, e, frame) != STATUS_OK) return;
  column_delete_frames(&cursor, n);
}

// Joins equal neighbouring runs around a frame. The frame is clamped to the last one, so it may be
// called with the row of a deletion that took the column's end: after frames 8 and 9 of 10 are
// deleted, row 8 is looked up as 7. Null and empty columns are ignored.
void merge_at(ExposureColumn* e, uint32_t frame) {
  ColumnCursor cursor;
  if (!e || !e->total_length) return;
  if (column_cursor_init(&cursor, e, std::min(frame, e->total_length - 1)) != STATUS_OK) return;
  column_cursor_merge_runs(&cursor);
}

// Pads a column with an empty run up to a frame past its end.
void pad_to(ExposureColumn* e, uint32_t frame) {
  // For a column of 5 frames and a target of 8, three empty frames are appended, and frame 8 is
  // then the position just behind the end.
  if (frame <= e->total_length) return;
  ColumnCursor cursor;
  column_cursor_init(&cursor, e, e->total_length);
  const ExposureRun pad = {frame - e->total_length, 0};
  column_insert_runs(&cursor, &pad, 1);
}

void commit(XsheetTable* t) {
  if (SceneRecord* scene = scene_of(t)) scene_commit_pending(scene);
}

// Opening or closing the editor changes what lies under the pointer: each path ends with
// pointer_recheck, so that the engine tests the pointer again and hover and pointer shape
// follow without the pointer moving.
void editor_deactivate(XsheetTable* t) {
  InputGadget* in = editor_of(t);
  // The flags are cleared even without an editor gadget. With kTableEntry gone, a commit_entry
  // that follows takes its closing path instead of the full entry path.
  t->flags &= ~(kTableEditorOpen | kTableEntry);
  if (!in) return;
  in->gadget.flags &= ~(GADGET_GRAB | GADGET_PRESS_GRAB);
  input_deactivate(in);
  input_disable(in);
}

// Repaints the editor's last place once: the flag is set when the editor is placed and cleared
// here, so calling this again on several paths costs nothing.
void edit_rect_repaint(XsheetTable* t) {
  if (!(t->flags & kTableEditRectPending)) return;
  t->flags &= ~kTableEditRectPending;
  if (t->gadget.window) window_redraw_rect(t->gadget.window, &t->edit_rect);
}

// Parses the text as a name seen from the scene's root. Results below 256 are turned into 0, the
// empty cell, so text that names nothing usable clears the cell.
uint32_t code_of_text(XsheetTable* t, TableColumn* c, const char* text) {
  PathContext context = path_context_at(scene_of(t), 0);
  const uint32_t code = cell_text_parse(&context, text, exposure_of(c));
  return code < 256 ? 0 : code;
}

// Before a paste from another scene's clipboard: in mode 1, and 9 (by name numbers), the owner
// window is asked whether the items the clipboard names that are missing here are to be copied
// too (its answer comes back as mode 10 or 11, by name numbers when asked so; a non-zero answer
// now pastes without copying); mode 10 copies them first.
bool items_ready(XsheetTable* t, bool before) {
  SceneRecord* scene = scene_of(t);
  const SceneRecord* owner = clipboard_owner();
  if (!owner || owner == scene) return true;
  ColumnEntry* level = t->cursor_column ? column_level(t->cursor_column) : nullptr;
  if (t->edit_mode == kEditPasteCopy) {
    clipboard_objects_copy(scene, 0, level, 1);
    return true;
  }
  // This call passes 0 where the copy above passes 1. Any result but STATUS_NONE lets the paste go
  // on without a question.
  if ((t->edit_mode != kEditEntry && t->edit_mode != kEditSeries) ||
      clipboard_objects_copy(scene, 0, level, 0) != STATUS_NONE)
    return true;
  WindowRecord* window = t->gadget.window;
  // Without a window there is nobody to ask, and the paste is refused.
  if (!window) return false;
  MessageRecord question{};
  question.target = window;
  question.code = MSG_CHANGED;
  question.flags = MF_BROADCAST;
  payload_put_u32(&question, before ? kAskCopyItemsBefore : kAskCopyItems);
  payload_put_pointer(&question, t->gadget.value, 8);
  return window_handler_call(&question) != 0;
}

// Entering a cell, or pasting with "/" and "//".
void commit_entry(XsheetTable* t) {
  // The new frames are always inserted first, which pushes the old ones down. Only afterwards does
  // the entry mode decide whether the pushed frames are deleted, left, or matched by longer runs
  // in the other columns. Merging, the commit and the cursor move come last, in that order.
  TableColumn* column = t->cursor_column;
  ExposureColumn* e = exposure_of(column);
  SceneRecord* scene = scene_of(t);
  const char* text = editor_text(t);
  if (!column || !e || !scene || !text) return;
  // Set while the editor is open and cleared by editor_deactivate, so it tells an entry made in
  // the open editor from text taken over while the editor closes.
  const bool entry = (t->flags & kTableEntry) != 0;
  uint32_t row = t->cursor_row;
  const uint32_t length = e->total_length;
  // Recorded before the row is clamped to the column's end, so the history keeps the cursor's real
  // row.
  scene->history.edit_frame = int32_t(row);
  uint32_t pad = 0;
  // A cursor beyond the end moves back to the end, and the gap is added to the entered run. With
  // 10 frames and the cursor on 12, an entry of one frame becomes a run of 3 that covers frames 10
  // to 12.
  if (row > length) {
    pad = row - length;
    row = length;
  }
  const bool paste = std::strcmp(text, "/") == 0 || std::strcmp(text, "//") == 0;
  uint32_t inserted = 0;
  if (!paste) {
    uint32_t count = 1;
    // A selection takes the place of the cursor: frames 4 to 7 selected give row 4 and a count of
    // 4. Its gap past the end is filled with empty frames by pad_to, so pad goes back to 0 and is
    // not added to the run a second time.
    if (TableColumn* s = t->selection_column) {
      column = s;
      e = exposure_of(s);
      row = t->selection_first;
      count = t->selection_last - t->selection_first + 1;
      if (row > e->total_length) {
        pad_to(e, row);
        merge_at(e, row);
      }
      s->flags &= ~kColumnSelected;
      t->selection_column = nullptr;
      t->flags |= kTableSelectionChanged;
      pad = 0;
    } else if (entry && t->advance_value) {
      count = step_frames(t);
    }
    const uint32_t code = code_of_text(t, column, text);
    ColumnCursor cursor;
    // A cursor that cannot be set up is accepted only directly behind the last frame, where a run
    // can still be inserted.
    if (column_cursor_init(&cursor, e, row) != STATUS_OK && row != e->total_length) return;
    // Closing an editor in which nothing was typed must not change the cell.
    if (!entry && !(t->flags & kTableEditorTyped)) return;
    if (pad == 0 && !entry) {
      // Closing over a cell that already holds this code ends here, before anything is inserted or
      // committed.
      const ExposureRun* run = column_cursor_run(&cursor);
      if (run && run->code == code) return;
    }
    const ExposureRun run = {count + pad, code};
    if (pad) row = e->total_length;
    column_cursor_init(&cursor, e, row);
    // The flag covers the insertion, the commit and the cursor move. A return added below this
    // line has to clear it again.
    column->flags |= kColumnOwnCommit;
    if (!entry) {
      column_insert_runs(&cursor, &run, 1);
      // The insertion pushed the old frame from row to row + 1, where it is removed, so the cell
      // is replaced and the column keeps its length. At the column's end there is no old frame,
      // and the column grows by one.
      if (run.length == 1) frames_delete_at(e, row + 1, 1);
      merge_at(e, row);
      commit(t);
      column->flags &= ~kColumnOwnCommit;
      if (t->flags & kTableEditorOpen) {
        t->edit_mode = kEditContinue;
        xsheet_table_edit_place(t);
      }
      return;
    }
    edit_rect_repaint(t);
    column_insert_runs(&cursor, &run, 1);
    // Includes the padding, so row + inserted is the first frame behind the new run.
    inserted = run.length;
  } else {
    // Pasting needs an open entry; closing an editor that holds "/" or "//" does nothing.
    if (!entry) return;
    const bool before = text[1] == '/';
    if (!items_ready(t, before)) return;
    // Comes after items_ready, because in mode 10 the missing items are copied into this scene
    // there. The scene's clipboard is tested only after the translation, and an empty one ends the
    // paste before the column changes.
    clipboard_translate(scene, 0, e);
    if (!scene->clipboard.table || scene->clipboard.entry_count == 0) return;
    // One Step value for the length that places the paste and for the hold of what is inserted,
    // so that a paste ending above the cursor ends there.
    const uint32_t hold = step_frames(t);
    // A paste by name numbers holds each item until the number of the next one.
    const int numbered = t->edit_mode == kEditSeries || t->paste_numbered ? 1 : 0;
    const uint32_t p = sequence_length(scene, hold, numbered);
    xsheet_table_selection_clear(t);
    uint32_t skip = 0;
    row = t->cursor_row;
    // "/" pastes from the cursor down, padding the column up to it if it ends earlier.
    if (!before) {
      pad_to(e, row);
    } else if (p > row) {
      // The paste is longer than the room above the cursor, so its beginning is left out. With a
      // length of 12 and the cursor on 5, the first 7 frames are skipped and the other 5 go in at
      // row 0, ending just above the cursor.
      skip = p - row;
      row = 0;
    } else {
      // With room enough, the paste starts its own length above the cursor: a length of 3 with the
      // cursor on 10 starts at 7.
      row -= p;
      pad_to(e, row);
    }
    ColumnCursor cursor;
    if (column_cursor_init(&cursor, e, row) != STATUS_OK && row != e->total_length) return;
    column->flags |= kColumnOwnCommit;
    edit_rect_repaint(t);
    column_insert_clipboard(&cursor, scene->clipboard.table, uint32_t(scene->clipboard.entry_count), hold, skip,
                            numbered);
    // The number of frames really inserted is read back from the cursor, since skipped frames make
    // it differ from the sequence length.
    inserted = cursor.last_length;
    // The selection's last row is inclusive, so an empty paste must not get here: at row 0 the
    // subtraction below would wrap around.
    if (inserted) {
      t->selection_column = column;
      column->flags |= kColumnSelected;
      t->selection_first = row;
      t->selection_last = row + inserted - 1;
      t->flags |= kTableSelectionChanged;
    }
  }
  const uint32_t mode = entry_mode(t);
  if (mode == kEntryOverwrite) {
    // The old frames now lie right behind the new ones, and as many of them are removed. Three
    // frames inserted at 10 leave the old 10 to 12 at 13 to 15, which are deleted, so everything
    // below returns to its place.
    frames_delete_at(e, row + inserted, inserted);
  } else if (mode != kEntryInsert) {
    // Nothing is deleted in the modes that keep columns in step. The others lengthen their run at
    // the same row by the same amount, so the frames below stay aligned.
    sync_others(t, column, [&](ExposureColumn* other) { run_extend_at(other, row, inserted); });
    scene->flags |= kSceneColumnChanged;
  }
  merge_at(e, row);
  commit(t);
  xsheet_table_set_cursor(t, column, row + inserted);
  column->flags &= ~kColumnOwnCommit;
  if (!(t->flags & kTableEditorOpen)) return;
  // Makes xsheet_table_edit_place keep the text in the editor instead of loading the next cell's
  // content.
  t->edit_mode = kEditContinue;
  // Only bit 0 of the choice switches the stepping on. A paste is left out, so "/" stays in the
  // editor for the next cell. The step is 1 without a step value and can be negative.
  if (t->auto_advance && (t->auto_advance->choice & 1) && !paste) {
    int32_t step = 1;
    if (t->entry_step_value) {
      const auto* v = reinterpret_cast<const NumberValue*>(t->entry_step_value);
      step = int32_t(v->magnitude);
      if (v->negative) step = -step;
    }
    char* buffer = editor_text(t);
    text_number_step(buffer, step, int32_t(kEditBufferSize), int32_t(std::strlen(buffer)), 0, 0);
  }
  xsheet_table_edit_place(t);
}

// Deleting (5 and 6), lengthening (7) and shortening (8).
void commit_frames(XsheetTable* t) {
  // Both deletions run as one mode, and at_cursor remembers which frame they mean. A selection
  // comes before the cursor, even when it lies in another column.
  const uint8_t mode = t->edit_mode == kEditDeleteCursor ? kEditDelete : t->edit_mode;
  const bool at_cursor = t->edit_mode == kEditDeleteCursor;
  TableColumn* column = t->selection_column ? t->selection_column : t->cursor_column;
  ExposureColumn* e = exposure_of(column);
  SceneRecord* scene = scene_of(t);
  if (!column || !e || !scene) return;
  const bool selected = t->selection_column != nullptr;
  uint32_t first, end;
  if (selected) {
    first = t->selection_first;
    end = t->selection_last + 1;
  } else if (mode == kEditDelete) {
    // Without a selection, mode 5 deletes the frame above the cursor, or frame 0 when the cursor
    // is on it, and mode 6 the cursor's own frame. The range is half-open: end is the frame behind
    // the last one.
    first = at_cursor ? t->cursor_row : t->cursor_row ? t->cursor_row - 1 : 0;
    end = first + 1;
  } else {
    // A cursor past the end works on the last frame. An empty column gives 0, which the length
    // test further down turns away.
    first = std::min(t->cursor_row, e->total_length ? e->total_length - 1 : 0);
    end = first + 1;
  }
  scene->history.edit_frame = int32_t(first);
  column->flags |= kColumnOwnCommit;
  if (mode == kEditDelete) {
    frames_delete_at(e, first, end - first);
    merge_at(e, first);
    sync_others(t, column, [&](ExposureColumn* other) {
      frames_delete_at(other, first, end - first);
      merge_at(other, first);
    });
  } else if (first < e->total_length) {
    // Each run in the range changes by one frame, and limit moves with the column. Runs of 3 and 2
    // frames, both selected, are lengthened at 0 and then at 4, while limit goes from 5 to 7.
    // Shortened, they are visited at 0 and then at 2, while limit falls to 3.
    uint32_t limit = std::min(end, e->total_length);
    uint32_t at = first;
    while (at < limit) {
      ColumnCursor cursor;
      if (column_cursor_init(&cursor, e, at) != STATUS_OK) break;
      const uint32_t run_start = at - cursor.offset;
      const ExposureRun* run = column_cursor_run(&cursor);
      if (!run) break;
      // Copied before the edit, because the run pointer leads into the column's runs, which the
      // edit changes. The next position is worked out from the old length.
      const uint32_t run_length = run->length;
      if (mode == kEditLengthen) {
        if (column_run_extend(&cursor, 1) != STATUS_OK) break;
        sync_others(t, column, [&](ExposureColumn* other) { run_extend_at(other, at, 1); });
        ++limit;
        at = run_start + run_length + 1;
      } else {
        if (column_delete_frames(&cursor, 1) != STATUS_OK) break;
        sync_others(t, column, [&](ExposureColumn* other) { frames_delete_at(other, at, 1); });
        --limit;
        // A run of one frame disappears, and the next run then begins at the same frame.
        at = run_length > 1 ? run_start + run_length - 1 : run_start;
      }
    }
    // Merging waits until the walk is over, since joining runs earlier would upset the run starts
    // it counts with.
    for (TableColumn* c = t->columns; c; c = c->next) merge_at(exposure_of(c), first);
  }
  commit(t);
  // Lengthening or shortening without a selection leaves the cursor on its row; the other cases
  // put it on the first frame worked on.
  const uint32_t row = (mode != kEditDelete && !selected) ? t->cursor_row : first;
  if (mode == kEditDelete) xsheet_table_selection_clear(t);
  xsheet_table_set_cursor(t, column, row);
  column->flags &= ~kColumnOwnCommit;
}

// Renaming the level (3) or writing the row note (4).
void commit_name_or_note(XsheetTable* t) {
  // A rename goes to the column the editor was placed on, a note to the cursor's column and row.
  TableColumn* column = t->edit_mode == kEditRenameColumn ? t->edit_column : t->cursor_column;
  const char* text = editor_text(t);
  if (!column || !text) return;
  editor_deactivate(t);
  if (t->edit_mode == kEditNote) {
    if (ExposureColumn* e = exposure_of(column)) {
      level_note_recorded(column_level(column), e, t->cursor_row, text, level_undo_cursor_of(t));
      commit(t);
    }
  } else {
    level_rename_recorded(column_level(column), text, level_undo_cursor_of(t));
  }
  edit_rect_repaint(t);
  pointer_recheck(t->gadget.window);
}

// The band of a row within the inner box, or an empty rectangle when it is not shown.
Rect row_band(const XsheetTable* t, uint32_t row) {
  const Rect in = xsheet_table_inner(t);
  if (row < t->first_row || row > t->last_row) return {0, 0, 0, 0};
  const int32_t y = xsheet_table_row_y(t, row);
  // A row partly scrolled under the header keeps only its visible part. With the header ending at
  // 100, a row of height 20 starting at 90 gives the band from 100 to 110.
  return {in.x1, std::max(y, in.y1 + t->header_height), in.x2, std::min(in.y2, y + t->row_height)};
}

// The code of the item a name names at the scene's root, or 0.
uint32_t item_code(XsheetTable* t, TableColumn* c, const char* name) {
  PathContext context = path_context_at(scene_of(t), 0);
  const uint32_t code = cell_text_parse(&context, name, exposure_of(c));
  return code < 256 || !cell_is_id(code) ? 0 : code;
}

// The item's own name of a cell code, or none.
const char* item_name_of(XsheetTable* t, uint32_t code) {
  SceneRecord* scene = scene_of(t);
  if (!scene || !cell_is_id(code)) return nullptr;
  // The low 12 bits select something within the object and are masked off to find the object
  // itself. The returned name is not copied.
  ObjectSlot* slot = object_slot_find(scene, code & ~0xFFFu);
  return slot ? reinterpret_cast<const char*>(attribute_data(object_head(slot))) : nullptr;
}

// Compares against ASCII digits only, so bytes of other characters in a name are never taken for
// digits, whatever the sign of char.
bool is_digit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

// Inserts a series from the item under the cursor to the target by stepping the number in which
// their names differ. From A1 to A5 with a step of 2, the cells are A1, A3 and A5, each held for
// the Step value. The cursor must be on an existing frame, because the series starts from its
// content.
void xsheet_table_fill_series(const char* target_path, XsheetTable* t) {
  TableColumn* column = t->cursor_column;
  ExposureColumn* e = exposure_of(column);
  SceneRecord* scene = scene_of(t);
  if (!column || !e || !scene || !target_path || t->cursor_row >= e->total_length) return;
  int32_t step = 1;
  if (t->entry_step_value) {
    // Only the size of the step counts here, as the direction comes from the two names. A step of
    // 0 becomes 1, since the number would otherwise never move.
    step = int32_t(reinterpret_cast<const NumberValue*>(t->entry_step_value)->magnitude);
    if (step == 0) step = 1;
  }
  const uint32_t hold = t->advance_value ? step_frames(t) : 1;
  xsheet_table_selection_clear(t);
  // No frame is recorded for this step; a negative frame is what xsheet_table_undo answers by
  // keeping the cursor's row.
  scene->history.edit_frame = -1;
  const uint32_t row = t->cursor_row;
  ColumnCursor cursor;
  if (column_cursor_init(&cursor, e, row) != STATUS_OK) return;
  const ExposureRun* at = column_cursor_run(&cursor);
  const uint32_t cell = at ? column_resolve_code(e, at->code) : 0;
  // The target's own name follows its last '/'.
  const char* slash = std::strrchr(target_path, '/');
  // Keeps the trailing slash, so each stepped name can be appended to it and looked up beside the
  // target.
  const std::string folder = slash ? std::string(target_path, size_t(slash - target_path + 1)) : "";
  const std::string target = slash ? slash + 1 : target_path;
  std::vector<ExposureRun> runs;
  const char* item = item_name_of(t, cell);
  if (item && !target.empty()) {
    // Up to the first difference, moved back to the start of a digit run ending there.
    size_t d = 0;
    while (d < target.size() && item[d] && target[d] == item[d]) ++d;
    while (d > 0 && is_digit(target[d - 1])) --d;
    // The shared beginning is followed by the rest of the item's name. For target A12 and item A15
    // the names first differ at the last digit, but d was moved back to 1, so the whole number 15
    // is stepped and not just its 5.
    std::string working = target.substr(0, d) + (item + d);
    // Without a number at the point of difference there is nothing to step, and only the target is
    // entered.
    if (d < working.size() && is_digit(working[d])) {
      size_t end = d;
      while (end < working.size() && is_digit(working[end])) ++end;
      const bool down = name_compare(target.c_str(), working.c_str(), 0) == kNameBefore;
      const int32_t delta = down ? -step : step;
      uint32_t code = cell;
      // The bound ends the loop even if stepping never reaches or passes the target.
      for (int guard = 0; guard < 100000; ++guard) {
        runs.push_back({hold, code});
        char buffer[kEditBufferSize];
        std::snprintf(buffer, sizeof buffer, "%s", working.c_str());
        text_number_step(buffer, delta, int32_t(sizeof buffer), int32_t(end), 0, 0);
        working = buffer;
        end = d;
        while (end < working.size() && is_digit(working[end])) ++end;
        // Done as soon as the target no longer lies ahead in the direction of the steps.
        const int order = name_compare(target.c_str(), working.c_str(), 0);
        if (order == kNameEqual || (order == kNameBefore) != down) break;
        // A stepped name that names no item keeps the previous code, so the item before it is held
        // through the gap.
        if (const uint32_t next = item_code(t, column, (folder + working).c_str())) code = next;
      }
    }
  }
  // The target closes the series even when the steps jump over it: from A1 to A5 by 3 the cells
  // are A1, A4 and A5. If the path names no item, the starting cell is used instead.
  const uint32_t last = item_code(t, column, target_path);
  runs.push_back({hold, last ? last : cell});
  uint32_t frames = 0;
  for (const ExposureRun& r : runs) frames += r.length;
  column->flags |= kColumnOwnCommit;
  column_cursor_init(&cursor, e, row);
  column_insert_runs(&cursor, runs.data(), uint32_t(runs.size()));
  t->selection_column = column;
  column->flags |= kColumnSelected;
  t->selection_first = row;
  t->selection_last = row + frames - 1;
  t->flags |= kTableSelectionChanged;
  const uint32_t mode = entry_mode(t);
  if (mode == kEntryOverwrite) {
    // Settles the following frames as commit_entry does: overwriting removes as many old frames as
    // were inserted, inserting keeps them, and the other modes lengthen the other columns.
    frames_delete_at(e, row + frames, frames);
  } else if (mode != kEntryInsert) {
    sync_others(t, column, [&](ExposureColumn* other) { run_extend_at(other, row, frames); });
  }
  merge_at(e, row);
  commit(t);
  xsheet_table_set_cursor(t, column, row + frames);
  column->flags &= ~kColumnOwnCommit;
}

// Replaces frames of a sound cell by the cells its markers name. With apply 0 it only tells
// whether there are markers to use, and the column stays untouched.
Status xsheet_table_phonemes(XsheetTable* t, TableColumn* column, uint32_t container, int apply) {
  ExposureColumn* e = exposure_of(column);
  SceneRecord* scene = scene_of(t);
  if (!e || !scene) return STATUS_FAILED;
  const bool selected = t->selection_column == column;
  const uint32_t start = selected ? t->selection_first : t->cursor_row;
  ColumnCursor cursor;
  if (start >= e->total_length || column_cursor_init(&cursor, e, start) != STATUS_OK) return STATUS_FAILED;
  const ExposureRun* run = column_cursor_run(&cursor);
  if (!run) return STATUS_FAILED;
  const uint32_t code = column_resolve_code(e, run->code);
  if (!cell_is_id(code) || object_kind_of(scene, code) != 'S') return STATUS_FAILED;
  ObjectSlot* slot = object_slot_find(scene, code & ~0xFFFu);
  if (!slot) return STATUS_FAILED;
  AttributeRecord* item = object_head(slot);
  // Marker positions count from where the run begins, not from the selection, so the run's start
  // is needed in both cases.
  const uint32_t run_start = start - cursor.offset;
  uint32_t first, end;
  if (selected) {
    first = start;
    // A selection is cut at the end of the run it starts in. In a run of frames 0 to 23, a
    // selection of 10 to 40 works on 10 to 23.
    end = start + std::min(t->selection_last - t->selection_first + 1, run->length - cursor.offset);
  } else {
    first = run_start;
    end = run_start + run->length;
  }
  if (end <= first) return STATUS_DAMAGED;
  // Where the sound starts: a start mark's sample position or a frame offset.
  const uint32_t rate = sound_header_read(item->next).rate;
  XsheetRecord* xsheet = t->xsheet;
  uint32_t start_sample = 0;
  // The low bits say where in the sound the cell begins: 0 is its first sample, 1 to 255 a '*'
  // record with that subtag, and higher values a frame offset, so 256 means one frame in. If
  // several records match, the last one counts.
  const uint32_t low = code & 0xFFF;
  if (low >= 1 && low <= 255) {
    AttributeRecord* mark = nullptr;
    for (AttributeRecord* r = attribute_record(item->next); r; r = attribute_record(r->next))
      if (r->tag == '*' && r->subtag == low) mark = r;
    if (mark && mark->size >= 4) start_sample = be32_read(attribute_data(mark));
  } else if (low > 255) {
    uint32_t unused = 0;
    // Here the returned sample is wanted and the frame output is ignored; the marker loop below
    // uses the same function the other way round.
    start_sample = sound_sample_to_frame(0, rate, xsheet, &unused, low - 255);
  }
  // The markers of the range, as frames of the column.
  struct Marker {
    uint32_t frame;
    const char* label;
  };
  std::vector<Marker> markers;
  for (AttributeRecord* r = attribute_record(item->next); r; r = attribute_record(r->next)) {
    if (r->tag != kSoundMarkerTag || (r->subtag & 0xC0)) continue;
    const uint32_t position = sound_marker_position(r);
    // Markers before the cell's start are dropped, which also keeps the unsigned subtraction below
    // from wrapping.
    if (position < start_sample) continue;
    uint32_t frame = 0;
    sound_sample_to_frame(position - start_sample, rate, xsheet, &frame, 0);
    // Added in 64 bits, so a very large frame cannot wrap round into the range.
    const uint64_t at = uint64_t(run_start) + frame;
    if (at >= first && at < end) markers.push_back({uint32_t(at), sound_marker_text_of(r)});
  }
  if (markers.empty()) return STATUS_FAILED;
  if (!apply) return STATUS_OK;
  PathContext context = path_context_at(scene, container);
  std::vector<ExposureRun> runs;
  size_t next = 0;
  for (uint32_t f = first; f < end; ++f) {
    uint32_t cell = 0;
    // The walk expects markers in rising frame order. Where several fall on one frame, the first
    // one names the cell and the rest are passed over. Frames without a marker become empty:
    // markers at 3 and 6 in frames 0 to 7 give runs of 3 empty, 1, 2 empty, 1 and 1 empty.
    if (next < markers.size() && markers[next].frame == f) {
      const uint32_t named = cell_text_parse(&context, markers[next].label, e);
      cell = named < 256 ? 0 : named;
      while (next < markers.size() && markers[next].frame == f) ++next;
    }
    if (!runs.empty() && runs.back().code == cell) ++runs.back().length;
    else runs.push_back({1, cell});
  }
  column->flags |= kColumnOwnCommit;
  scene->history.edit_frame = int32_t(first);
  column_cursor_init(&cursor, e, first);
  column_insert_runs(&cursor, runs.data(), uint32_t(runs.size()));
  // The runs add up to exactly end - first frames, so the old range now begins at end. Removing
  // the same number leaves the column's length and everything below it unchanged.
  frames_delete_at(e, end, end - first);
  merge_at(e, first);
  commit(t);
  column->flags &= ~kColumnOwnCommit;
  return STATUS_OK;
}

// Works out a rectangle and a text from the edit mode, fits the rectangle into the inner box, and
// then opens the editor or moves it there. Nothing happens unless the cursor is shown.
void xsheet_table_edit_place(XsheetTable* t) {
  InputGadget* in = editor_of(t);
  char* text = editor_text(t);
  if (!t->cursor_column || !(t->flags & kTableCursorShown) || !in || !text) return;
  const Rect inner = xsheet_table_inner(t);
  Rect r = {0, 0, 0, 0};
  if (t->edit_mode == kEditRenameColumn) {
    TableColumn* c = t->edit_column ? t->edit_column : t->cursor_column;
    t->edit_column = c;
    // Lies past any text the buffer can hold, which puts the caret at the end.
    in->cursor = 9999;
    int32_t a = xsheet_table_window_x(t, c->x_start + c->id_end);
    int32_t b = xsheet_table_window_x(t, c->x_end - t->sizer_width);
    if (a > b) std::swap(a, b);
    r = {a, inner.y1, b, inner.y1 + t->header_height};
    const char* name = column_level(c)->name;
    std::snprintf(text, kEditBufferSize, "%s", name ? name : "");
  } else if (t->edit_mode == kEditEntry || t->edit_mode == kEditContinue) {
    // The old scroll position has to be saved before the cursor is brought into view, because the
    // repaint needs it to tell what moved.
    const int32_t old_x = t->scroll_x, old_offset = t->first_row_offset;
    const uint32_t old_first = t->first_row;
    if (xsheet_table_reveal_cursor(t) != STATUS_OK) {
      if (t->scroll_x != old_x && t->on_hscroll) t->on_hscroll(t, old_x);
      xsheet_table_scroll_repaint(t, old_x, old_offset, old_first, 3);
    }
    TableColumn* c = t->cursor_column;
    t->edit_column = c;
    // Taken only after the scrolling, which changes where the row lies.
    Rect band = row_band(t, t->cursor_row);
    int32_t a = xsheet_table_window_x(t, c->x_start), b = xsheet_table_window_x(t, c->x_end);
    if (a > b) std::swap(a, b);
    r = {std::max(a, inner.x1), band.y1, std::min(b, inner.x2), band.y2};
    if (t->edit_mode == kEditContinue) {
      // Keeping the text holds for this one placing; back in entry mode, the next one loads the
      // cell's content.
      t->edit_mode = kEditEntry;
    } else {
      in->cursor = 9999;
      // Cleared first, so a cursor behind the column's end opens an empty editor.
      text[0] = 0;
      ExposureColumn* e = exposure_of(c);
      ColumnCursor cursor;
      if (e && t->cursor_row < e->total_length &&
          column_cursor_init(&cursor, e, t->cursor_row) == STATUS_OK) {
        if (const ExposureRun* run = column_cursor_run(&cursor)) {
          PathContext context = path_context_at(scene_of(t), 0);
          const char* shown = run->code ? cell_text_format(&context, run->code, kCellTextRelative, e->remap, nullptr)
                                        : "";
          std::snprintf(text, kEditBufferSize, "%s", shown ? shown : "");
        }
      }
    }
  } else if (t->edit_mode == kEditNote) {
    in->cursor = 9999;
    const char* note = exposure_of(t->cursor_column) ? level_row_note(exposure_of(t->cursor_column), t->cursor_row)
                                                     : nullptr;
    std::snprintf(text, kEditBufferSize, "%s", note ? note : "");
    Rect band = row_band(t, t->cursor_row);
    int32_t a = xsheet_table_window_x(t, t->cursor_column->x_start);
    if (t->flags & kTableRightToLeft) a = xsheet_table_window_x(t, t->cursor_column->x_end);
    const int32_t shift = t->row_height / 4 + 1;
    // The note's editor is not bound to the column's width. A row height of 20 moves it 6 down and
    // makes it 216 wide before clipping.
    r = {a + t->margin_x, band.y1 + shift, a + t->margin_x + 10 * t->row_height + 16, band.y2 + shift};
  }
  if (rect_empty(r)) r = {inner.x1, inner.y1, inner.x1, inner.y1};
  // Clipped to the inner box and grown to the editor's size, first right and down.
  r.x1 = std::max(r.x1, inner.x1);
  r.y1 = std::max(r.y1, inner.y1);
  r.x2 = std::min(r.x2, inner.x2);
  r.y2 = std::min(r.y2, inner.y2);
  const int32_t want_w = std::max(in->gadget.box.min_width, 8), want_h = std::max(in->gadget.box.min_height, 8);
  if (r.x2 - r.x1 < want_w) {
    // Near the right edge the box grows to the left instead. In an inner box of 0 to 100, a
    // rectangle of 95 to 100 that needs 20 ends up at 80 to 100. The height is handled the same
    // way.
    r.x2 = std::min(inner.x2, r.x1 + want_w);
    r.x1 = std::max(inner.x1, r.x2 - want_w);
  }
  if (r.y2 - r.y1 < want_h) {
    r.y2 = std::min(inner.y2, r.y1 + want_h);
    r.y1 = std::max(inner.y1, r.y2 - want_h);
  }
  // The previous place must be repainted before edit_rect is overwritten, or the old editor would
  // stay visible there.
  if (t->flags & kTableEditRectPending) edit_rect_repaint(t);
  t->flags |= kTableEditRectPending;
  // A freshly placed editor counts as untouched, so closing it without typing enters nothing.
  t->flags &= ~kTableEditorTyped;
  t->edit_rect = r;
  if (!(t->flags & kTableEditorOpen)) {
    in->gadget.flags |= GADGET_ACTIVE;
    t->flags |= kTableEditorOpen | kTableEntry;
  }
  in->gadget.box.rect = r;
  in->gadget.window = t->gadget.window;
  in->input_flags |= INPUT_EDITING | INPUT_EMBEDDED;
  // A cell's editor holds its whole text selected, so that what is typed next replaces the
  // text an entry left behind (or the cell's content) rather than being added to it; a level
  // name and a row note are edited where the caret stands.
  const bool whole = t->edit_mode == kEditEntry;
  if (whole) in->input_flags |= INPUT_REPLACE_WHOLE;
  else in->input_flags &= ~INPUT_REPLACE_WHOLE;
  input_update(in);
  if (whole && text[0]) {
    in->sel_start = 0;
    in->sel_end = uint32_t(std::strlen(text));
    input_layout(in, 41);
  }
  in->gadget.flags |= GADGET_GRAB;
  pointer_recheck(t->gadget.window);
  if (t->flags & kTablePressTracked) {
    t->flags &= ~kTablePressTracked;
    timer_stop(&t->press_timer);
  }
  if (t->gadget.window) window_redraw_rect(t->gadget.window, &r);
}

// Compares the text before and after the key, so keys that only move the caret do not count as
// typing. The copy is needed because the handler edits the same buffer.
void xsheet_table_editor_key(XsheetTable* t, MessageRecord* m) {
  InputGadget* in = editor_of(t);
  const char* text = editor_text(t);
  if (!in || !text) return;
  const std::string before = text;
  input_handler(m, &in->gadget);
  if (before != text) t->flags |= kTableEditorTyped;
}

// Runs whatever edit_mode asks for. Deleting, lengthening and shortening pass through here too,
// although they read no text, and so also need the editor gadget to exist.
void xsheet_table_edit_commit(XsheetTable* t) {
  if (!t->edit_field || t->edit_mode > kEditPasteOnly) return;
  if (TableColumn* h = t->hover_column; h && (h->flags & kColumnHover)) {
    h->flags &= ~kColumnHover;
    xsheet_table_set_hover(t, 0);
  }
  switch (t->edit_mode) {
    case kEditEntry:
    case kEditSeries:
    case kEditPasteCopy:
    case kEditPasteOnly:
      commit_entry(t);
      break;
    case kEditRenameColumn:
    case kEditNote:
      commit_name_or_note(t);
      break;
    case kEditDelete:
    case kEditDeleteCursor:
    case kEditLengthen:
    case kEditShorten:
      commit_frames(t);
      break;
    default:
      break;
  }
}

// Has to run before the cursor moves, because the commit reads the cursor's column and row. Only a
// cell entry checks whether something was typed; a level name or note is written in any case.
void xsheet_table_edit_close(XsheetTable* t) {
  if (!(t->flags & kTableEditorOpen)) return;
  // Closing enters what was typed: without the entry flag it replaces the cursor frame.
  editor_deactivate(t);
  edit_rect_repaint(t);
  xsheet_table_edit_commit(t);
  pointer_recheck(t->gadget.window);
}

// Closes without committing. The text stays in the buffer until the next placing replaces it.
void xsheet_table_edit_cancel(XsheetTable* t) {
  if (!(t->flags & kTableEditorOpen)) return;
  editor_deactivate(t);
  edit_rect_repaint(t);
  pointer_recheck(t->gadget.window);
}

// Takes back one step per call, either a level property step or an exposure step. With keep set,
// the cursor stays where it is.
void xsheet_table_undo(XsheetTable* t, int keep) {
  SceneRecord* scene = scene_of(t);
  if (!scene) return;
  // A level property step newer than the newest exposure step goes back first.
  ColumnEntry* property_level = nullptr;
  int32_t property_row = -1;
  if (level_undo_take(scene, &property_level, &property_row)) {
    scene_set_modified(scene, 1);
    scene_commit_pending(scene);
    if (keep || !property_level) return;
    for (TableColumn* c = t->columns; c; c = c->next)
      if (column_level(c) == property_level) {
        xsheet_table_set_cursor(t, c, property_row < 0 ? t->cursor_row : uint32_t(property_row));
        break;
      }
    return;
  }
  ExposureColumn* changed = nullptr;
  int32_t frame = -1;
  xsheet_undo(scene, &changed, &frame);
  scene_commit_pending(scene);
  if (keep || !changed) return;
  int32_t cursor_at = 0, at = 0, best_distance = -1;
  for (TableColumn* c = t->columns; c; c = c->next, ++at)
    if (c == t->cursor_column) cursor_at = at;
  TableColumn* best = nullptr;
  at = 0;
  // An exposure can be shown by several columns, so the cursor goes to the nearest one. With the
  // cursor in column 5 and the exposure in 2 and 6, column 6 is chosen; at equal distance the
  // earlier column wins.
  for (TableColumn* c = t->columns; c; c = c->next, ++at) {
    if (exposure_of(c) != changed) continue;
    const int32_t d = std::abs(at - cursor_at);
    if (best_distance < 0 || d < best_distance) {
      best = c;
      best_distance = d;
    }
  }
  if (best) xsheet_table_set_cursor(t, best, frame < 0 ? t->cursor_row : uint32_t(frame));
}
