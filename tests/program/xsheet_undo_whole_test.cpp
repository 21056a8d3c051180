// Undo in the x-sheet window of the program as it is assembled, checked on the whole sheet: after
// an edit of frames and its undo, typed with real keys, the level holds the cells and the frame
// notes it held before, also in the scene saved and opened again; and an edit too large for the
// change history tells the user that it cannot be undone.
#include "tests/program/xsheet_table_driving.h"

#include <X11/keysym.h>

#include <cstdint>
#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include "scene/change_history.h"
#include "scene/column_edits.h"
#include "scene/frame_notes.h"
#include "scene/scene_change.h"
#include "scene/xsheet_ops.h"
#include "tests/program/sound_item_making.h"

namespace {

constexpr uint32_t kTextChangeTooLarge = 0x2000CA;

class XsheetUndoWholeProgram : public XsheetTableDriving {
 protected:
  // The notes of a column's exposure as "frame:text", in frame order.
  static std::vector<std::string> notes_of(XsheetWindow* w, int column) {
    std::vector<std::string> out;
    TableColumn* c = column_at(w->active_table, column);
    ExposureColumn* e = c ? column_level(c)->column : nullptr;
    if (!e) return out;
    for (const auto& [frame, text] : frame_notes_within(e, 0, INT32_MAX)) out.push_back(std::to_string(frame) + ":" + text);
    return out;
  }

  // The steps that close the in-place editor the entries left open on the next cell.
  std::vector<Step> editor_closed(XsheetWindow** w) {
    return {acted([this] { key(XK_Escape); }), {[w] { return !((*w)->active_table->flags & kTableEditorOpen); }, 5}};
  }

  // A note typed on a row of a column as a user writes one: the row clicked, Ctrl+Return, the
  // text, Return, until the row has it.
  std::vector<Step> note_written(XsheetWindow** w, uint32_t row, const std::string& text, int column = 0) {
    std::vector<Step> steps = cursor_to(w, column, row);
    steps.push_back(acted([this] { key(XK_Return, true); }));
    steps.push_back(acted([this, text] {
      type(text);
      key(XK_Return);
    }));
    steps.push_back(settled([w, row, text, column] {
      const char* note = level_frame_note(column_level(column_at((*w)->active_table, column))->column, row);
      return note && note == text;
    }));
    return steps;
  }

  // The frames first .. last of A selected: a click on the first, Shift and a click on the last.
  std::vector<Step> block_selected(XsheetWindow** w, uint32_t first, uint32_t last) {
    std::vector<Step> steps = cursor_to(w, 0, first);
    steps.push_back({[this, w, last] {
      click_cell(*w, 0, last, true);
      return true;
    }});
    steps.push_back({[w, first, last] {
      XsheetTable* t = (*w)->active_table;
      return t->selection_column == t->columns && t->selection_first == first && t->selection_last == last;
    }, 5});
    return steps;
  }

  std::vector<Step> pressed(KeySym sym, bool control = false) {
    return {acted([this, sym, control] { key(sym, control); })};
  }

  // What the first levels show: for each its name, its cells and its notes.
  static std::vector<std::string> sheet(XsheetWindow* w, int levels) {
    std::vector<std::string> out;
    for (int i = 0; i < levels; ++i) {
      const ColumnEntry* level = column_level(column_at(w->active_table, i));
      std::string text = std::string("name ") + (level->name ? level->name : "") + " cells";
      for (const std::string& cell : column_texts(w, i)) text += " " + cell;
      text += " notes";
      for (const std::string& note : notes_of(w, i)) text += " " + note;
      out.push_back(text);
    }
    return out;
  }
};

// Fault: undoing a frame delete moved a note joined on the deleted block's first row (the notes
// of the deleted frames and of the frame after them land there) down by the block's length, where
// the notes belong back on their own rows; saved, the scene kept them there.
TEST_F(XsheetUndoWholeProgram, UndoingAFrameDeleteGivesTheNotesTheirRowsBack) {
  struct Case {
    const char* what;
    std::vector<std::pair<uint32_t, const char*>> notes;
    uint32_t first, last;  // the frames deleted (a block, or the cursor's frame when equal)
    std::vector<std::string> notes_deleted;
  };
  const Case cases[] = {
      {"the cursor's frame with its note", {{1, "x"}, {3, "z"}}, 1, 1, {"1:x", "2:z"}},
      {"a block and the frame after it, all with notes", {{1, "x"}, {2, "y"}, {3, "w"}, {4, "z"}}, 1, 2,
       {"1:x,y,w", "2:z"}},
      {"a block whose first frame has no note", {{2, "y"}, {4, "z"}}, 1, 2, {"1:y", "2:z"}},
  };
  const std::vector<std::string> cells = {"a001", "a002", "a003", "a004", "a005"};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    XsheetWindow* w = nullptr;
    ASSERT_TRUE(run_steps(entered("notes undo", &w, {"a001", "a002", "a003", "a004", "a005"})));
    ASSERT_TRUE(run_steps(editor_closed(&w)));
    std::vector<std::string> notes;
    for (const auto& [frame, text] : c.notes) {
      ASSERT_TRUE(run_steps(note_written(&w, frame, text)));
      notes.push_back(std::to_string(frame) + ":" + text);
    }
    ASSERT_EQ(notes_of(w, 0), notes);
    if (c.first == c.last) {
      ASSERT_TRUE(run_steps(cursor_to(&w, 0, c.first)));
    } else {
      ASSERT_TRUE(run_steps(block_selected(&w, c.first, c.last)));
    }
    ASSERT_TRUE(run_steps(pressed(XK_Delete)));
    ASSERT_EQ(column_texts(w, 0).size(), cells.size() - (c.last - c.first + 1));
    EXPECT_EQ(notes_of(w, 0), c.notes_deleted) << "the notes from the frames deleted are joined";
    ASSERT_TRUE(run_steps(pressed(XK_z, true)));
    EXPECT_EQ(column_texts(w, 0), cells);
    EXPECT_EQ(notes_of(w, 0), notes);
    ASSERT_TRUE(run_steps(saved_and_closed(&w)));
    ASSERT_TRUE(run_steps(xsheet_opening("notes undo", 0, &w)));
    EXPECT_EQ(column_texts(w, 0), cells);
    EXPECT_EQ(notes_of(w, 0), notes) << "as saved";
    EXPECT_TRUE(run_steps(closing(&w)));
    EXPECT_TRUE(scene_removed("notes undo"));
  }
}

// Edits of frames over a block or the whole sheet, each made as a user makes it with notes on
// every level and a sound on the third, are taken back by one Ctrl+Z to the very sheet from
// before (names, cells and notes of every level), and the scene saved after them all is the
// sheet from before.
TEST_F(XsheetUndoWholeProgram, EachFrameEditIsTakenBackToTheSheetFromBefore) {
  struct Case {
    const char* what;
    std::function<std::vector<Step>(XsheetWindow**)> edit;
  };
  auto block_keyed = [this](uint32_t first, uint32_t last, KeySym sym, bool control) {
    return [this, first, last, sym, control](XsheetWindow** w) {
      std::vector<Step> steps = block_selected(w, first, last);
      steps.push_back(acted([this, sym, control] { key(sym, control); }));
      return steps;
    };
  };
  auto entered_in_mode = [this](uint32_t mode) {
    return [this, mode](XsheetWindow** w) {
      std::vector<Step> steps = mode_chosen(w, mode);
      for (const std::vector<Step>& part : {cursor_to(w, 0, 1), typed_entry(w, "a005", 2), editor_closed(w)})
        steps.insert(steps.end(), part.begin(), part.end());
      return steps;
    };
  };
  auto deleted_in_mode = [this](uint32_t mode) {
    return [this, mode](XsheetWindow** w) {
      std::vector<Step> steps = mode_chosen(w, mode);
      for (const std::vector<Step>& part : {block_selected(w, 1, 2), pressed(XK_Delete)})
        steps.insert(steps.end(), part.begin(), part.end());
      return steps;
    };
  };
  auto block_chosen = [this](uint32_t first, uint32_t last, uint32_t code, int entry) {
    return [this, first, last, code, entry](XsheetWindow** w) {
      std::vector<Step> steps = block_selected(w, first, last);
      for (const Step& s : choice_pick(w, code, entry)) steps.push_back(s);
      steps.push_back(handled());
      return steps;
    };
  };
  auto pasted_in_mode = [this](uint32_t mode, const char* text) {
    return [this, mode, text](XsheetWindow** w) {
      std::vector<Step> steps = mode_chosen(w, mode);
      for (const std::vector<Step>& part : {block_selected(w, 1, 2), pressed(XK_c, true), cursor_to(w, 0, 3)})
        steps.insert(steps.end(), part.begin(), part.end());
      steps.push_back(acted([this, text] {
        type(text);
        key(XK_Return);
      }));
      for (const Step& s : editor_closed(w)) steps.push_back(s);
      return steps;
    };
  };
  const Case cases[] = {
      {"a block pasted over the frames below", pasted_in_mode(0, "/")},
      {"a block pasted in step with every level", pasted_in_mode(2, "/")},
      {"a block pasted above the cursor, inserted", pasted_in_mode(1, "//")},
      {"a block's names incremented", block_chosen(1, 2, kXsPlus, 2)},
      {"a block's names decremented", block_chosen(2, 3, kXsMinus, 2)},
      {"a block's pegbars shifted", block_chosen(1, 3, kXsPlus, 1)},
      {"a block retimed to two frames a drawing", block_chosen(1, 3, kXsPlus, 6)},
      {"a block retimed to none and one frame in turn", block_chosen(1, 3, kXsMinus, 3)},
      {"a block shortened by a frame", block_keyed(1, 3, XK_KP_Subtract, false)},
      {"a block lengthened by a frame", block_keyed(1, 3, XK_KP_Add, false)},
      {"a block reversed", block_keyed(1, 3, XK_r, true)},
      {"a whole column reversed", [this](XsheetWindow** w) {
         std::vector<Step> steps = cursor_to(w, 0, 2);
         steps.push_back(acted([this] { key(XK_r, true); }));
         return steps;
       }},
      {"a block deleted", block_keyed(1, 2, XK_Delete, false)},
      {"an entry inserted", entered_in_mode(1)},
      {"an entry inserted in step with every level", entered_in_mode(2)},
      {"a block deleted in step with every level", deleted_in_mode(2)},
      {"a block mirrored", block_keyed(1, 3, XK_m, true)},
  };
  XsheetWindow* w = nullptr;
  ASSERT_TRUE(run_steps(entered("whole undo", &w, {"a001", "a002", "a003", "a004", "a005"})));
  ASSERT_TRUE(run_steps(editor_closed(&w)));
  // A second level B, as the level commands add one, holds the cells of A the other way round,
  // one frame shorter.
  ASSERT_TRUE(run_steps({{[&] {
                           EXPECT_NE(xsheet_levels_create(w->xsheet, column_level(w->active_table->columns), 1), nullptr);
                           return true;
                         }},
                         settled([&] { return column_at(w->active_table, 1) != nullptr; })}));
  ASSERT_NE(column_at(w->active_table, 1), nullptr);
  ASSERT_TRUE(run_steps(cursor_to(&w, 1, 0)));
  const char* const b_cells[] = {"a004", "a003", "a002", "a001"};
  for (uint32_t i = 0; i < 4; ++i) ASSERT_TRUE(run_steps(typed_entry(&w, b_cells[i], i + 1)));
  ASSERT_TRUE(run_steps(editor_closed(&w)));
  // A third level C holds a sound.
  ASSERT_TRUE(run_steps({{[&] {
                           sound_item_made(w->xsheet->scene, "tone", "1 sine 440 vol 0.9");
                           EXPECT_NE(xsheet_levels_create(w->xsheet, column_level(column_at(w->active_table, 1)), 1), nullptr);
                           return true;
                         }},
                         settled([&] { return column_at(w->active_table, 2) != nullptr; })}));
  ASSERT_NE(column_at(w->active_table, 2), nullptr);
  ASSERT_TRUE(run_steps(cursor_to(&w, 2, 0)));
  ASSERT_TRUE(run_steps({acted([this] {
                           type("tone");
                           key(XK_Return);
                         }),
                         settled([&] { return !column_texts(w, 2).empty(); })}));
  ASSERT_EQ(column_texts(w, 2).front(), "tone");
  ASSERT_TRUE(run_steps(editor_closed(&w)));
  const std::tuple<int, uint32_t, const char*> notes[] = {{0, 1, "x"}, {0, 2, "y"}, {0, 3, "w"}, {1, 2, "v"},
                                                          {1, 3, "u"}, {2, 0, "t"}, {2, 1, "s"}};
  for (const auto& [column, row, text] : notes)
    ASSERT_TRUE(run_steps(note_written(&w, row, text, column)));
  const std::vector<std::string> start = sheet(w, 3);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<std::string> before = sheet(w, 3);
    ASSERT_TRUE(run_steps(c.edit(&w)));
    ASSERT_NE(sheet(w, 3), before) << "the edit changed the sheet";
    ASSERT_TRUE(run_steps(pressed(XK_z, true)));
    EXPECT_EQ(sheet(w, 3), before);
    ASSERT_TRUE(run_steps(mode_chosen(&w, 0)));
  }
  ASSERT_TRUE(run_steps(saved_and_closed(&w)));
  ASSERT_TRUE(run_steps(xsheet_opening("whole undo", 0, &w)));
  EXPECT_EQ(sheet(w, 3), start) << "as saved";
  EXPECT_TRUE(run_steps(closing(&w)));
  EXPECT_TRUE(scene_removed("whole undo"));
}

// Fault: a Reverse (Ctrl+R) of a whole column of 3,000 frames outgrew the change history: Undo
// then took nothing back and no one said so.
TEST_F(XsheetUndoWholeProgram, AReverseTooLargeToUndoTellsTheUser) {
  XsheetWindow* w = nullptr;
  ASSERT_TRUE(run_steps(opened_at_a1("large reverse", &w, {"a001", "a002"})));
  constexpr uint32_t kFrames = 3000;
  std::vector<std::string> filled;
  ASSERT_TRUE(run_steps({{[&] {
    // The column holds a001 and a002 in turn, one frame each, as pasted.
    PathContext context = path_context_root(w->xsheet->scene);
    uint32_t codes[2];
    for (int i = 0; i < 2; ++i)
      EXPECT_NE(object_path_parse(&context, i ? "a002" : "a001", nullptr, &codes[i], nullptr), nullptr);
    std::vector<ExposureRun> runs(kFrames);
    for (uint32_t f = 0; f < kFrames; ++f) runs[f] = {1, codes[f % 2]};
    ExposureColumn* e = column_level(w->active_table->columns)->column;
    ColumnCursor cursor;
    column_cursor_init(&cursor, e, 0);
    EXPECT_EQ(column_insert_runs(&cursor, runs.data(), kFrames), STATUS_OK);
    scene_commit_pending(w->xsheet->scene);
    return true;
  }}, settled([&] { return column_level(w->active_table->columns)->column->total_length == kFrames; })}));
  filled = column_texts(w, 0);
  ASSERT_EQ(filled.size(), kFrames);
  ASSERT_EQ(filled[0], "a001");
  // No block: Escape cancels one that a click may have begun, and Ctrl+R reverses the column.
  ASSERT_TRUE(run_steps({acted([this] { key(XK_Escape); }), {[&] { return !w->active_table->selection_column; }, 5}}));
  ASSERT_TRUE(run_steps(pressed(XK_r, true)));
  ASSERT_TRUE(run_steps({settled([&] { return message_of(kTextChangeTooLarge) != nullptr; })}));
  EXPECT_NE(message_of(kTextChangeTooLarge), nullptr) << "the user is told";
  const std::vector<std::string> reversed(filled.rbegin(), filled.rend());
  EXPECT_EQ(column_texts(w, 0), reversed);
  ASSERT_TRUE(run_steps(message_answer(kTextChangeTooLarge, 0)));
  ASSERT_TRUE(run_steps(activate(&w->window)));
  ASSERT_TRUE(run_steps(pressed(XK_z, true)));
  EXPECT_EQ(column_texts(w, 0), reversed) << "nothing is half taken back";
  EXPECT_EQ(message_of(kTextChangeTooLarge), nullptr) << "told once";
  EXPECT_TRUE(run_steps(closing_unsaved(&w)));
  EXPECT_TRUE(scene_removed("large reverse"));
}

}  // namespace
