// The table's editing operations on a small x-sheet whose columns are written as short texts
// (one letter a frame, the letter naming the item shown, '.' an empty frame): entries in the
// four entry modes, pastes, deletes, lengthening and shortening, run extension, each one undo
// step; and the run boundary drag with its take-back at every move.
#include "tests/windows/xsheet/xsheet_fixture.h"

#include <map>

#include "gui/text_input.h"
#include "scene/change_history.h"
#include "scene/cell_texts.h"
#include "scene/object_paths.h"
#include "scene/run_blocks.h"
#include "sound/sound_markers.h"
#include "windows/xsheet/table/table_input.h"

namespace {

class TableEditingTest : public XsheetFixture {
 protected:
  // An x-sheet whose levels show the texts; the items "a" to "f" exist.
  XsheetRecord* sheet_of(const std::vector<std::string>& columns) {
    XsheetRecord* x = new_xsheet(int32_t(columns.size()));
    if (!x) return nullptr;
    for (char letter = 'a'; letter <= 'f'; ++letter) {
      const char name[2] = {letter, 0};
      ids_[letter] = add_object(name, 'P');
    }
    for (size_t i = 0; i < columns.size(); ++i) {
      std::vector<ExposureRun> runs;
      for (char f : columns[i]) runs.push_back({1, f == '.' ? 0u : item_cell(ids_[f])});
      if (!runs.empty()) expose(level_at(x, int32_t(i)), runs);
      ColumnCursor cursor;
      column_cursor_init(&cursor, level_at(x, int32_t(i))->column, 0);
      column_merge_runs(&cursor);
    }
    return x;
  }

  std::string text_of(ColumnEntry* level) {
    std::string out;
    ExposureColumn* e = level->column;
    for (uint32_t f = 0; f < e->total_length; ++f) {
      ColumnCursor cursor;
      column_cursor_init(&cursor, e, f);
      const ExposureRun* run = column_cursor_run(&cursor);
      char c = '?';
      if (run && run->code == 0) c = '.';
      for (auto& [letter, id] : ids_)
        if (run && run->code == item_cell(id)) c = letter;
      out += c;
    }
    return out;
  }

  std::vector<std::string> texts(XsheetRecord* x) {
    std::vector<std::string> out;
    for (ColumnEntry* l = x->levels; l; l = l->next) out.push_back(text_of(l));
    return out;
  }

  // A table on the x-sheet with an editor and the owner's editing values.
  XsheetTable* editing_table(XsheetRecord* x) {
    if (!window_) window_ = open_window("editing", 0, 0, 500, 400);
    XsheetTable* t = table_on(window_, x, {0, 0, 500, 400}, kTableCursorShown | kTableActive);
    editor_value_ = TextValue{0, 0, editor_text_, sizeof editor_text_, sizeof editor_text_ - 1};
    input_overlay_init(&editor_, &editor_value_, &window_->window);
    t->edit_field = &editor_.gadget;
    t->entry_mode = &mode_;
    t->advance_value = &step_;
    return t;
  }

  static TableColumn* column_at(XsheetTable* t, int32_t n) {
    TableColumn* c = t->columns;
    while (c && n-- > 0) c = c->next;
    return c;
  }

  void TearDown() override {
    input_release(&editor_);
    XsheetFixture::TearDown();
  }

  // Ends one case of a table of cases: its tables, editor and scene go.
  void case_end() {
    for (XsheetTable* table : tables_) xsheet_table_release(table);
    tables_.clear();
    input_release(&editor_);
    scene_destroy(scene_);
    scene_ = nullptr;
  }

  std::map<char, ObjectId> ids_;
  TestWindow* window_ = nullptr;
  InputGadget editor_{};
  TextValue editor_value_{};
  char editor_text_[500] = {};
  GadgetValue mode_{0, 0, 0, nullptr};
  GadgetValue step_{0, 1, 0, nullptr};
};

enum class Op { kEnter, kPaste, kPasteBefore, kDelete, kLengthen, kShorten, kExtendDown, kExtendUp, kEndHere };

struct EditCase {
  const char* what;
  std::vector<std::string> before;
  uint32_t mode;           // entry mode
  uint32_t step;           // frames one entry covers
  int32_t column;
  uint32_t row;
  int64_t select_first;    // -1: no selection
  uint32_t select_last;
  Op op;
  const char* text;
  std::vector<std::string> after;
  uint32_t cursor_after;
};

TEST_F(TableEditingTest, EditsChangeTheColumnsByTheEntryModeAndUndoInOneStep) {
  const EditCase cases[] = {
      // Entries of a name over the following frames, inserted, or with the others in step.
      {"overwrite a name", {"aaaa", "bbbb"}, kEntryOverwrite, 1, 0, 1, -1, 0, Op::kEnter, "c", {"acaa", "bbbb"}, 2},
      {"insert a name", {"aaaa", "bbbb"}, kEntryInsert, 1, 0, 1, -1, 0, Op::kEnter, "c", {"acaaa", "bbbb"}, 2},
      {"sync all", {"aaaa", "bbbb"}, kEntrySyncAll, 1, 0, 1, -1, 0, Op::kEnter, "c", {"acaaa", "bbbbb"}, 2},
      {"sync actives leaves a disabled level", {"aaaa", "bbbb", "dddd"}, kEntrySyncActives, 1, 0, 1, -1, 0,
       Op::kEnter, "c", {"acaaa", "bbbbb", "dddd"}, 2},
      {"three frames a step, inserted", {"ab", "cc"}, kEntryInsert, 3, 0, 1, -1, 0, Op::kEnter, "d", {"adddb", "cc"}, 4},
      {"three frames a step, synced", {"ab", "cc"}, kEntrySyncAll, 3, 0, 1, -1, 0, Op::kEnter, "d", {"adddb", "ccccc"}, 4},
      {"an entry at frame 0", {"aab"}, kEntryOverwrite, 1, 0, 0, -1, 0, Op::kEnter, "b", {"bab"}, 1},
      // Past the end the gap is filled with the entry, from the old end.
      {"past the end", {"aa"}, kEntryOverwrite, 1, 0, 5, -1, 0, Op::kEnter, "c", {"aacccc"}, 6},
      {"past the end, synced, a short level beside", {"aaaaaaaa", "bb"}, kEntrySyncAll, 1, 0, 5, -1, 0, Op::kEnter,
       "c", {"aaaaacaaa", "bb"}, 6},
      {"a hold keeps the frame empty", {"abc"}, kEntryOverwrite, 1, 0, 1, -1, 0, Op::kEnter, "", {"a.c"}, 2},
      {"a selection takes the entry", {"abcde"}, kEntryOverwrite, 1, 0, 4, 1, 3, Op::kEnter, "f", {"afffe"}, 4},
      // Deleting: the frame before the cursor, or the selection.
      {"delete before the cursor", {"abcd"}, kEntryOverwrite, 1, 0, 2, -1, 0, Op::kDelete, nullptr, {"acd"}, 1},
      {"delete at frame 0", {"abcd"}, kEntryOverwrite, 1, 0, 0, -1, 0, Op::kDelete, nullptr, {"bcd"}, 0},
      {"delete a block, synced", {"abcd", "eeee"}, kEntrySyncAll, 1, 0, 3, 1, 2, Op::kDelete, nullptr, {"ad", "ee"}, 1},
      // Lengthening and shortening every run of a selection, or the cursor's run.
      {"lengthen the cursor's run", {"aab"}, kEntryOverwrite, 1, 0, 0, -1, 0, Op::kLengthen, nullptr, {"aaab"}, 0},
      {"lengthen past the end lengthens the last", {"ab"}, kEntryOverwrite, 1, 0, 4, -1, 0, Op::kLengthen, nullptr,
       {"abb"}, 4},
      {"shorten a selection of 1, 3 and 2", {"abbbcc"}, kEntryOverwrite, 1, 0, 0, 0, 5, Op::kShorten, nullptr,
       {"bbc"}, 0},
      {"shorten, synced", {"aab", "cccc"}, kEntrySyncAll, 1, 0, 0, -1, 0, Op::kShorten, nullptr, {"ab", "ccc"}, 0},
      // The run before takes the frames up to the cursor, the run after from it.
      {"extend down", {"aabbb"}, kEntryOverwrite, 1, 0, 3, -1, 0, Op::kExtendDown, nullptr, {"aaaab"}, 3},
      {"extend down in the first run empties it", {"aabbb"}, kEntryOverwrite, 1, 0, 1, -1, 0, Op::kExtendDown, nullptr,
       {"..bbb"}, 1},
      {"extend down past the end", {"ab"}, kEntryOverwrite, 1, 0, 4, -1, 0, Op::kExtendDown, nullptr, {"abbbb"}, 4},
      {"extend up", {"aaabb"}, kEntryOverwrite, 1, 0, 1, -1, 0, Op::kExtendUp, nullptr, {"abbbb"}, 1},
      {"extend up in the last run ends the column", {"aaabb"}, kEntryOverwrite, 1, 0, 3, -1, 0, Op::kExtendUp, nullptr,
       {"aaa"}, 3},
      {"end level here", {"aaabb"}, kEntryOverwrite, 1, 0, 1, -1, 0, Op::kEndHere, nullptr, {"aa"}, 1},
  };
  for (const EditCase& c : cases) {
    SCOPED_TRACE(c.what);
    XsheetRecord* x = sheet_of(c.before);
    ASSERT_NE(x, nullptr);
    if (c.before.size() == 3) level_at(x, 2)->groups[0] &= ~1u;
    XsheetTable* t = editing_table(x);
    mode_.choice = c.mode;
    step_.choice = c.step;
    TableColumn* column = column_at(t, c.column);
    xsheet_table_set_cursor(t, column, c.row);
    if (c.select_first >= 0) xsheet_table_select(t, column, uint32_t(c.select_first), c.select_last);
    uint32_t row = c.row;
    switch (c.op) {
      case Op::kEnter:
        std::snprintf(editor_text_, sizeof editor_text_, "%s", c.text);
        t->edit_mode = kEditEntry;
        t->flags |= kTableEntry;
        xsheet_table_edit_commit(t);
        break;
      case Op::kDelete:
      case Op::kLengthen:
      case Op::kShorten:
        t->edit_mode = c.op == Op::kDelete ? kEditDelete : c.op == Op::kLengthen ? kEditLengthen : kEditShorten;
        t->flags |= kTableEntry;
        xsheet_table_edit_commit(t);
        break;
      case Op::kExtendDown:
        xsheet_table_extend_run(column, &row, 0);
        break;
      case Op::kExtendUp:
        xsheet_table_extend_run(column, &row, 1);
        break;
      case Op::kEndHere:
        xsheet_table_extend_run(column, &row, 2);
        break;
      default:
        break;
    }
    EXPECT_EQ(texts(x), c.after);
    EXPECT_EQ(t->cursor_row, c.cursor_after);
    // One step: a single undo gives the columns back.
    xsheet_table_undo(t, 1);
    EXPECT_EQ(texts(x), c.before) << "after undo";
    case_end();
  }
}

TEST_F(TableEditingTest, PastingPutsTheCopiedBlockAtOrJustAboveTheCursor) {
  struct PasteCase {
    const char* what;
    const char* text;
    uint32_t row;
    std::string after;
    uint32_t selected_first, selected_last;
  } cases[] = {
      {"at the cursor", "/", 2, "xxabcdxx", 2, 5},
      {"past the end: padded first", "/", 6, "xxxx..abcd", 6, 9},
      // The clipboard's last frames end just above the cursor; what would fall before frame 0
      // is left out.
      {"ending above the cursor", "//", 5, "xabcdxxx", 1, 4},
      {"ending above a cursor near the top", "//", 2, "cdxxxx", 0, 1},
  };
  for (const PasteCase& c : cases) {
    SCOPED_TRACE(c.what);
    XsheetRecord* x = sheet_of({"xxxx", "abcd"});
    ASSERT_NE(x, nullptr);
    ids_['x'] = add_object("x", 'P');
    {
      // The first level shows x on four frames.
      ColumnCursor cursor;
      column_cursor_init(&cursor, level_at(x, 0)->column, 0);
      column_delete_frames_raw(&cursor, 4);
      expose(level_at(x, 0), {{4, item_cell(ids_['x'])}});
    }
    XsheetTable* t = editing_table(x);
    mode_.choice = kEntryInsert;
    TableColumn* source = column_at(t, 1);
    xsheet_table_set_cursor(t, source, 0);
    xsheet_table_select_copy(t, source, 0, 3);
    EXPECT_EQ(scene_->clipboard.frame_count, 4u);
    t->advance_value = nullptr;
    xsheet_table_set_cursor(t, column_at(t, 0), c.row);
    std::snprintf(editor_text_, sizeof editor_text_, "%s", c.text);
    t->edit_mode = kEditEntry;
    t->flags |= kTableEntry;
    xsheet_table_edit_commit(t);
    EXPECT_EQ(text_of(level_at(x, 0)), c.after);
    EXPECT_EQ(t->selection_column, column_at(t, 0));
    EXPECT_EQ(t->selection_first, c.selected_first);
    EXPECT_EQ(t->selection_last, c.selected_last);
    case_end();
  }
}

TEST_F(TableEditingTest, AnEntryLeftBehindReplacesTheCursorFrameAndKeepsTheCursor) {
  XsheetRecord* x = sheet_of({"aaaa"});
  ASSERT_NE(x, nullptr);
  XsheetTable* t = editing_table(x);
  xsheet_table_set_cursor(t, t->columns, 2);
  std::snprintf(editor_text_, sizeof editor_text_, "b");
  t->edit_mode = kEditEntry;
  t->flags &= ~kTableEntry;
  // A text no key changed since the editor was placed (an entry's, waiting on the next cell)
  // enters nothing.
  xsheet_table_edit_commit(t);
  EXPECT_EQ(texts(x), (std::vector<std::string>{"aaaa"}));
  t->flags |= kTableEditorTyped;
  xsheet_table_edit_commit(t);
  EXPECT_EQ(texts(x), (std::vector<std::string>{"aaba"}));
  EXPECT_EQ(t->cursor_row, 2u);
  // The same code again without the entry flag changes nothing and adds no step.
  xsheet_table_edit_commit(t);
  xsheet_table_undo(t, 0);
  EXPECT_EQ(texts(x), (std::vector<std::string>{"aaaa"}));
}

TEST_F(TableEditingTest, UndoPutsTheCursorWhereTheStepWasMade) {
  XsheetRecord* x = sheet_of({"aaaa", "bbbb", "cccc"});
  ASSERT_NE(x, nullptr);
  XsheetTable* t = editing_table(x);
  xsheet_table_set_cursor(t, column_at(t, 1), 2);
  std::snprintf(editor_text_, sizeof editor_text_, "d");
  t->edit_mode = kEditEntry;
  t->flags |= kTableEntry;
  xsheet_table_edit_commit(t);
  xsheet_table_set_cursor(t, column_at(t, 2), 0);
  // With the keep flag the cursor stays.
  xsheet_table_undo(t, 1);
  EXPECT_EQ(t->cursor_column, column_at(t, 2));
  EXPECT_EQ(t->cursor_row, 0u);
  t->edit_mode = kEditEntry;
  t->flags |= kTableEntry;
  xsheet_table_set_cursor(t, column_at(t, 1), 2);
  xsheet_table_edit_commit(t);
  xsheet_table_set_cursor(t, column_at(t, 2), 0);
  xsheet_table_undo(t, 0);
  EXPECT_EQ(t->cursor_column, column_at(t, 1));
  EXPECT_EQ(t->cursor_row, 2u);
  EXPECT_EQ(text_of(level_at(x, 1)), "bbbb");
}

TEST_F(TableEditingTest, ARenameAndARowNoteAreWritten) {
  XsheetRecord* x = sheet_of({"aaaa"});
  ASSERT_NE(x, nullptr);
  XsheetTable* t = editing_table(x);
  // The editor stays open while the table holds the pointer (the user clicked it).
  t->gadget.flags |= GADGET_GRAB;
  xsheet_table_set_cursor(t, t->columns, 2);
  t->edit_mode = kEditRenameColumn;
  t->edit_column = t->columns;
  xsheet_table_edit_place(t);
  EXPECT_TRUE(t->flags & kTableEditorOpen);
  std::snprintf(editor_text_, sizeof editor_text_, "walk");
  xsheet_table_edit_close(t);
  EXPECT_FALSE(t->flags & kTableEditorOpen);
  ASSERT_NE(level_at(x, 0)->name, nullptr);
  EXPECT_STREQ(level_at(x, 0)->name, "walk");
  t->edit_mode = kEditNote;
  xsheet_table_edit_place(t);
  std::snprintf(editor_text_, sizeof editor_text_, "hold");
  xsheet_table_edit_close(t);
  const char* note = level_row_note(level_at(x, 0)->column, 2);
  ASSERT_NE(note, nullptr);
  EXPECT_STREQ(note, "hold");
}

// A boundary drag: down, back up, past frame 0; each move replaces the step of the one before.
TEST_F(TableEditingTest, ADraggedBoundaryEndsAsItStartedWhenItComesBack) {
  struct DragCase {
    const char* what;
    uint32_t mode;
    uint32_t boundary;
    std::vector<uint32_t> moves;
    std::vector<std::string> after;
  } cases[] = {
      {"down and back", kEntryInsert, 2, {4, 3, 2}, {"aabbb", "cccc"}},
      {"down then above the run's start keeps one frame", kEntryInsert, 2, {4, 0}, {"abbb", "cccc"}},
      {"down, insert", kEntryInsert, 2, {4}, {"aaaabbb", "cccc"}},
      {"down, overwrite takes from the next run", kEntryOverwrite, 2, {4}, {"aaaab", "cccc"}},
      {"down, sync all", kEntrySyncAll, 2, {4}, {"aaaabbb", "cccccc"}},
      {"up, sync all", kEntrySyncAll, 2, {1}, {"abbb", "ccc"}},
      {"frame 0 down inserts empty frames", kEntryInsert, 0, {2}, {"..aabbb", "cccc"}},
      {"frame 0 down and back to 0", kEntrySyncAll, 0, {3, 1, 0}, {"aabbb", "cccc"}},
      {"frame 0 down, sync all", kEntrySyncAll, 0, {2}, {"..aabbb", "..cccc"}},
  };
  for (const DragCase& c : cases) {
    SCOPED_TRACE(c.what);
    XsheetRecord* x = sheet_of({"aabbb", "cccc"});
    ASSERT_NE(x, nullptr);
    XsheetTable* t = editing_table(x);
    mode_.choice = c.mode;
    t->boundary_column = t->columns;
    t->boundary_row = c.boundary;
    t->selection_anchor = 0xFFFFFFFFu;
    for (uint32_t f : c.moves) xsheet_table_boundary_drag(t, f);
    EXPECT_EQ(texts(x), c.after);
    // One undo takes the whole drag back.
    xsheet_table_undo(t, 1);
    EXPECT_EQ(texts(x), (std::vector<std::string>{"aabbb", "cccc"}));
    case_end();
  }
}

struct HitCase {
  const char* what;
  uint32_t row;
  int32_t dy;  // pixels below the top of the row
  uint32_t part;
  uint32_t frame;
};

// The upper eighth of a row grabs the boundary at its frame, the lower sixteenth the boundary
// below it, each only where a run starts; elsewhere the press is on the cell.
TEST_F(TableEditingTest, TheRowEdgesGrabARunBoundaryWhereARunStarts) {
  for (bool starts : {true, false}) {
    SCOPED_TRACE(starts ? "runs start at 2 and 4" : "one run over 1 to 4");
    XsheetRecord* x = sheet_of({starts ? "aabbcc" : "abbbbc"});
    ASSERT_NE(x, nullptr);
    XsheetTable* t = editing_table(x);
    const int32_t rh = t->row_height;
    ASSERT_GE(rh, 16);
    const int32_t xm = xsheet_table_window_x(t, (t->columns->x_start + t->columns->x_end) / 2);
    const uint32_t edge = kPartCell | kPartBoundary;
    const HitCase cases[] = {
        {"upper eighth", 2, rh >> 3, starts ? edge : kPartCell, 2},
        {"just below the upper eighth", 2, (rh >> 3) + 1, kPartCell, 2},
        {"middle", 2, rh / 2, kPartCell, 2},
        {"just above the lower sixteenth", 3, rh - (rh >> 4) - 1, kPartCell, 3},
        {"lower sixteenth", 3, rh - (rh >> 4), starts ? edge : kPartCell, starts ? 4u : 3u},
    };
    for (const HitCase& c : cases) {
      SCOPED_TRACE(c.what);
      const TableHit hit = xsheet_table_hit(t, xm, xsheet_table_row_y(t, c.row) + c.dy, false);
      EXPECT_EQ(hit.column, t->columns);
      EXPECT_EQ(hit.part, c.part);
      EXPECT_EQ(hit.frame, c.frame);
    }
    case_end();
  }
}

// Series of numbered items from the cursor cell's item to a target: the number steps by the
// Advance value, counts down to a target before the item, and a number that names no item keeps
// the item before it.
TEST_F(TableEditingTest, ASeriesStepsTheNumberUpToTheTarget) {
  struct SeriesCase {
    const char* what;
    const char* start;
    const char* target;
    uint32_t step;
    std::vector<const char*> names;  // the items of the inserted frames
  } cases[] = {
      {"step 2", "a001", "a004", 2, {"a001", "a003", "a004"}},
      {"step 1", "a001", "a003", 1, {"a001", "a002", "a003"}},
      {"down", "a004", "a002", 1, {"a004", "a003", "a002"}},
      {"a missing number keeps the item before", "a001", "a006", 2, {"a001", "a003", "a003", "a006"}},
  };
  for (const SeriesCase& c : cases) {
    SCOPED_TRACE(c.what);
    XsheetRecord* x = new_xsheet(1);
    ASSERT_NE(x, nullptr);
    std::map<std::string, ObjectId> items;
    for (const char* n : {"a001", "a002", "a003", "a004", "a006"}) items[n] = add_object(n, 'P');
    expose(level_at(x, 0), {{1, item_cell(items[c.start])}, {1, item_cell(items["a002"])}});
    XsheetTable* t = editing_table(x);
    mode_.choice = kEntryOverwrite;
    step_.choice = 1;
    NumberValue advance{0, c.step, 9999, 0};
    t->entry_step_value = reinterpret_cast<GadgetValue*>(&advance);
    xsheet_table_set_cursor(t, t->columns, 0);
    xsheet_table_fill_series(c.target, t);
    std::vector<uint32_t> expected, got;
    for (const char* n : c.names) expected.push_back(item_cell(items[n]));
    for (uint32_t f = 0; f < c.names.size(); ++f) {
      ColumnCursor cursor;
      column_cursor_init(&cursor, level_at(x, 0)->column, f);
      got.push_back(column_cursor_run(&cursor)->code);
    }
    EXPECT_EQ(got, expected);
    EXPECT_EQ(t->cursor_row, uint32_t(c.names.size()));
    EXPECT_EQ(t->selection_last, uint32_t(c.names.size()) - 1);
    case_end();
  }
}

// The markers of a sound run become cells naming the items their labels name, one frame each,
// empty frames between; a run without markers in range answers 8 and changes nothing.
TEST_F(TableEditingTest, MarkersOfASoundRunBecomePhonemeCells) {
  XsheetRecord* x = new_xsheet(1);
  ASSERT_NE(x, nullptr);
  const ObjectId ai = add_object("AI", 'P'), e = add_object("E", 'P');
  const ObjectId sound = add_object("line", 'S');
  AttributeRecord* item = item_of(scene_, sound);
  // At 25 frames a second and 22050 samples a second: frames 0, 12 and 12 again.
  ASSERT_NE(sound_marker_set(item, nullptr, nullptr, 0, "AI", 0), nullptr);
  ASSERT_NE(sound_marker_set(item, nullptr, nullptr, 11025, "E", 0), nullptr);
  ASSERT_NE(sound_marker_set(item, nullptr, nullptr, 11100, "AI", 0), nullptr);
  expose(level_at(x, 0), {{2, item_cell(ai)}, {20, item_cell(sound)}});
  XsheetTable* t = editing_table(x);
  xsheet_table_set_cursor(t, t->columns, 5);
  EXPECT_EQ(xsheet_table_phonemes(t, t->columns, 0, 0), STATUS_OK);
  EXPECT_EQ(xsheet_table_phonemes(t, t->columns, 0, 1), STATUS_OK);
  std::vector<uint32_t> got;
  for (uint32_t f = 0; f < level_at(x, 0)->column->total_length; ++f) {
    ColumnCursor cursor;
    column_cursor_init(&cursor, level_at(x, 0)->column, f);
    got.push_back(column_cursor_run(&cursor)->code);
  }
  std::vector<uint32_t> expected(22, 0);
  expected[0] = expected[1] = expected[2] = item_cell(ai);
  expected[2 + 12] = item_cell(e);
  EXPECT_EQ(got, expected);
  // The first run is no sound: nothing to do.
  xsheet_table_set_cursor(t, t->columns, 0);
  EXPECT_EQ(xsheet_table_phonemes(t, t->columns, 0, 0), STATUS_FAILED);
  // One undo takes the whole change back.
  xsheet_table_undo(t, 1);
  ColumnCursor cursor;
  column_cursor_init(&cursor, level_at(x, 0)->column, 5);
  EXPECT_EQ(column_cursor_run(&cursor)->code, item_cell(sound));
}

// Pasting cells copied in another scene whose items are missing here: the window is asked
// first; its refusal pastes nothing, "also copy items" (mode 10) copies them and pastes.
TEST_F(TableEditingTest, PastingAnotherScenesCellsAsksBeforeCopyingItsItems) {
  XsheetRecord* source = sheet_of({"ab"});
  ASSERT_NE(source, nullptr);
  SceneRecord* first_scene = scene_;
  XsheetTable* from = editing_table(source);
  xsheet_table_set_cursor(from, from->columns, 0);
  xsheet_table_select_copy(from, from->columns, 0, 1);
  XsheetRecord* target = xsheet_new(nullptr, "other", nullptr, 1);
  ASSERT_NE(target, nullptr);
  SceneRecord* other = target->scene;
  XsheetTable* to = table_on(window_, target, {0, 0, 500, 400}, kTableCursorShown | kTableActive);
  to->edit_field = &editor_.gadget;
  to->entry_mode = &mode_;
  xsheet_table_set_cursor(to, to->columns, 0);
  received().clear();
  window_->answer = 0;
  std::snprintf(editor_text_, sizeof editor_text_, "/");
  to->edit_mode = kEditEntry;
  to->flags |= kTableEntry;
  xsheet_table_edit_commit(to);
  EXPECT_EQ(level_at(target, 0)->column->total_length, 0u);
  bool asked = false;
  for (const Received& r : received()) {
    uint32_t kind;
    std::memcpy(&kind, r.payload, sizeof kind);
    asked |= r.code == MSG_CHANGED && kind == kAskCopyItems;
  }
  EXPECT_TRUE(asked);
  // The user chose "Also copy items".
  to->edit_mode = kEditPasteCopy;
  to->flags |= kTableEntry;
  xsheet_table_edit_commit(to);
  EXPECT_EQ(level_at(target, 0)->column->total_length, 2u);
  PathContext context = path_context_at(other, 0);
  EXPECT_NE(object_path_parse(&context, "a", nullptr, nullptr, nullptr), nullptr);
  EXPECT_NE(object_path_parse(&context, "b", nullptr, nullptr, nullptr), nullptr);
  for (XsheetTable* table : tables_) xsheet_table_release(table);
  tables_.clear();
  scene_destroy(other);
  scene_ = first_scene;
}

// The head zones from the column's start side: in right-to-left tables the left sizer stands at
// the column's right edge in the window.
TEST_F(TableEditingTest, HeadZonesStartFromTheColumnsStartSide) {
  for (bool rtl : {false, true}) {
    SCOPED_TRACE(rtl ? "right to left" : "left to right");
    XsheetRecord* x = sheet_of({"aa", "bb"});
    ASSERT_NE(x, nullptr);
    XsheetTable* t = editing_table(x);
    if (rtl) {
      t->flags |= kTableRightToLeft;
      xsheet_table_relayout(t);
    }
    TableColumn* c = t->columns;
    const int32_t w = c->x_end - c->x_start;
    const int32_t y = xsheet_table_inner(t).y1 + t->header_height / 2;
    struct Zone {
      int32_t offset;
      uint32_t part;
    } zones[] = {
        {0, kPartLeftSizer},
        {t->sizer_width - 1, kPartLeftSizer},
        {t->sizer_width, kPartEnableBox},
        {t->column_width, kPartIdentifier},
        {c->id_end, kPartName},
        {w - t->sizer_width, kPartRightSizer},
        {w - 1, kPartRightSizer},
    };
    for (const Zone& z : zones) {
      // The window x of the pixel at the offset (in a mirrored table its pixel lies left of it).
      const int32_t wx = xsheet_table_window_x(t, c->x_start + z.offset) - (rtl ? 1 : 0);
      const TableHit hit = xsheet_table_hit(t, wx, y, false);
      EXPECT_EQ(hit.column, c) << z.offset;
      EXPECT_EQ(hit.part, z.part) << z.offset;
    }
    const int32_t left_sizer = xsheet_table_window_x(t, c->x_start + 1);
    const int32_t right_sizer = xsheet_table_window_x(t, c->x_end - 2);
    EXPECT_EQ(left_sizer > right_sizer, rtl);
    case_end();
  }
}

// Dragging a level's right sizer: a standard width (32) stays while the new value lies within
// the sizer's reach of it (its width, in 32nds), and a wider or narrower level stops at 32 on its
// way across.
TEST_F(TableEditingTest, TheWidthDetentHoldsTheStandardWidth) {
  struct DetentCase {
    const char* what;
    int32_t before;   // width byte before, -1 none
    int32_t wanted;   // the drag's value in 32nds, and half reaches added to it
    int32_t half_reaches;
    bool held;        // ends on 32
  } cases[] = {
      {"no attribute, a little wider", -1, 32, 1, true},
      {"standard, just inside the reach", 32, 31, 2, true},
      {"standard, past the reach", 32, 48, 0, false},
      {"standard, narrower within reach", 32, 33, -2, true},
      {"standard, well narrower", 32, 12, 0, false},
      {"wide dragged narrow stops at 32", 60, 10, 0, true},
      {"narrow dragged wide stops at 32", 10, 60, 0, true},
      {"wide dragged less wide moves", 60, 50, 0, false},
  };
  for (const DetentCase& c : cases) {
    SCOPED_TRACE(c.what);
    XsheetRecord* x = sheet_of({"aa", "bb"});
    ASSERT_NE(x, nullptr);
    if (c.before >= 0) width_attribute(level_at(x, 0), uint8_t(c.before), 0);
    XsheetTable* t = editing_table(x);
    ASSERT_GE(t->sizer_width, 2) << "the sizer reaches past the standard width";
    ASSERT_LE(t->sizer_width, 15) << "the well narrower and wider drags lie past the reach";
    const int32_t wanted = c.wanted + c.half_reaches * t->sizer_width / 2;
    TableColumn* col = t->columns;
    t->hover_column = col;
    t->hover_part = kPartRightSizer;
    t->drag_anchor_x = 0;
    const int32_t cw = t->column_width;
    const int32_t strip = col->x_start + 2 * cw - t->sizer_width + (wanted * cw + 31) / 32;
    MessageRecord m{};
    m.x = xsheet_table_window_x(t, strip);
    xsheet_table_resize_apply(t, &m);
    // A level without a width of its own is of standard width, and gets none while it keeps it.
    const auto* data = static_cast<const uint8_t*>(level_attribute_find(level_at(x, 0), 'A', 1));
    if (c.held && c.before < 0) EXPECT_EQ(data, nullptr);
    const int32_t width = data ? data[0] : 32;
    if (c.held) {
      EXPECT_EQ(width, 32);
    } else {
      EXPECT_NEAR(width, c.wanted, 1);
    }
    case_end();
  }
}

// A confirmed entry moves the cursor by the Step value and, with Advance on, the editor stays
// open on the next cell with the name's number stepped.
TEST_F(TableEditingTest, AConfirmedEntryAdvancesTheCursorAndTheName) {
  XsheetRecord* x = new_xsheet(1);
  ASSERT_NE(x, nullptr);
  const ObjectId a1 = add_object("a001", 'P');
  add_object("a002", 'P');
  expose(level_at(x, 0), {{10, 0}});
  XsheetTable* t = editing_table(x);
  t->gadget.flags |= GADGET_GRAB;
  mode_.choice = kEntryOverwrite;
  step_.choice = 2;
  GadgetValue advance_on{0, 1, 0, nullptr};
  NumberValue advance_by{0, 1, 9999, 0};
  t->auto_advance = &advance_on;
  t->entry_step_value = reinterpret_cast<GadgetValue*>(&advance_by);
  xsheet_table_set_cursor(t, t->columns, 3);
  t->edit_mode = kEditEntry;
  xsheet_table_edit_place(t);
  ASSERT_TRUE(t->flags & kTableEditorOpen);
  std::snprintf(editor_text_, sizeof editor_text_, "a001");
  t->flags |= kTableEntry;
  xsheet_table_edit_commit(t);
  EXPECT_EQ(t->cursor_row, 5u);
  EXPECT_STREQ(editor_text_, "a002");
  EXPECT_TRUE(t->flags & kTableEditorOpen);
  EXPECT_EQ(t->edit_mode, kEditEntry);
  for (uint32_t f : {3u, 4u}) {
    ColumnCursor cursor;
    column_cursor_init(&cursor, level_at(x, 0)->column, f);
    EXPECT_EQ(column_cursor_run(&cursor)->code, item_cell(a1)) << f;
  }
  EXPECT_EQ(level_at(x, 0)->column->total_length, 10u);
}

}  // namespace
