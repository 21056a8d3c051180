// Undo in the x-sheet window of the program as it is assembled, with real keys and the pointer:
// Escape cancels without taking an edit back, Delete takes the cursor's frame, and a level renamed
// in its head or its properties, a row's note, a level switched by its enable box, and a level
// moved or resized by its head's sizer are each one undo step, taken back in its turn among the cell edits and gone from the scene
// saved afterwards.
#include "tests/program/xsheet_table_driving.h"

#include <X11/keysym.h>

#include <memory>
#include <string>
#include <vector>

#include "scene/attribute_chain.h"
#include "scene/frame_notes.h"

namespace {

class XsheetUndoProgram : public XsheetTableDriving {
 protected:
  std::vector<Step> pressed(KeySym sym, bool control = false) {
    return {acted([this, sym, control] { key(sym, control); })};
  }

  // The steps that close the in-place editor the entries left open on the next cell.
  std::vector<Step> editor_closed(XsheetWindow** w) {
    return {acted([this] { key(XK_Escape); }), {[w] { return !((*w)->active_table->flags & kTableEditorOpen); }, 5}};
  }

  // The width a level has of its own ('A' 1 on the level), "" without one.
  static std::string own_width(XsheetWindow* w, int column) {
    TableColumn* c = column_at(w->active_table, column);
    const auto* data = c ? static_cast<const uint8_t*>(attribute_find_exact(column_level(c)->attributes, 'A', 1)) : nullptr;
    return data ? std::to_string(data[0]) + "/" + std::to_string(data[1]) : "";
  }

  // The x-sheet of a new scene with a001 typed into A1, the editor closed.
  std::vector<Step> a001_typed(const char* scene, XsheetWindow** w) {
    std::vector<Step> steps = opened_at_a1(scene, w, {"a001"});
    for (const std::vector<Step>& part : {typed_entry(w, "a001", 1), editor_closed(w)})
      steps.insert(steps.end(), part.begin(), part.end());
    return steps;
  }

  // After the later step was taken back, the a001 typed first is still there and the next Ctrl+Z
  // takes it back; the window is closed and the scene removed.
  void typed_cell_taken_back_next(XsheetWindow** w, const char* scene) {
    EXPECT_EQ(column_texts(*w, 0), (std::vector<std::string>{"a001"})) << "the cell typed before stays";
    EXPECT_TRUE(run_steps(pressed(XK_z, true)));
    EXPECT_EQ(column_texts(*w, 0), (std::vector<std::string>{}));
    EXPECT_TRUE(run_steps(closing_unsaved(w)));
    EXPECT_TRUE(scene_removed(scene));
  }

  // A click on the name zone of A's head, the old name rubbed out, the name typed with Return.
  std::vector<Step> renamed_in_head(XsheetWindow** w, const char* name) {
    return {{[this, w] {
              // The name zone, between the identifier and the right sizer.
              TableColumn* c = (*w)->active_table->columns;
              head_click(*w, 0, (c->id_end + c->x_end - c->x_start - (*w)->active_table->sizer_width) / 2);
              return true;
            }, 5},
            {[w] { return ((*w)->active_table->flags & kTableEditorOpen) && (*w)->active_table->edit_mode == kEditRenameColumn; }, 5},
            acted([this, name] {
              for (int i = 0; i < 8; ++i) key(XK_BackSpace);
              type(name);
              key(XK_Return);
            })};
  }

  // F9 (the cursor's level's properties), the name typed into its field with Return, the dialog
  // closed.
  std::vector<Step> renamed_in_properties(XsheetWindow** w, const char* name) {
    auto d = std::make_shared<LevelPropertiesDialog*>(nullptr);
    std::vector<Step> steps = {acted([this] { key(XK_F9); }),
                               {[w, d] {
                                 *d = (*w)->level_properties;
                                 return *d && (*d)->built && ((*d)->window.flags & WINDOW_OPEN);
                               }, 10}};
    steps.push_back({[this, d] {
      focus_anew((*d)->window.platform.x_window);
      return true;
    }});
    steps.push_back({[d] { return ((*d)->window.flags & WINDOW_ACTIVE) != 0; }, 20});
    for (const Step& s : field_typing([d] { return &(*d)->window; }, [d] { return &(*d)->name_input; }, name))
      steps.push_back(s);
    steps.push_back({[this, d] {
      click_gadget_of(&(*d)->window, (*d)->close_button.gadget);
      return true;
    }, 5});
    steps.push_back({[d] { return !((*d)->window.flags & WINDOW_OPEN); }, 10});
    return steps;
  }

  static std::string level_name(XsheetWindow* w) {
    const ColumnEntry* level = column_level(w->active_table->columns);
    return level->name ? level->name : "";
  }

  static std::string note_of(XsheetWindow* w, uint32_t frame) {
    ExposureColumn* e = column_level(w->active_table->columns)->column;
    const char* note = e ? level_frame_note(e, frame) : nullptr;
    return note ? note : "";
  }

  static int32_t shown_width(XsheetWindow* w, int column) {
    TableColumn* c = column_at(w->active_table, column);
    return c ? c->x_end - c->x_start : -1;
  }
};

// Fault: Escape with no editor open acted as the table's undo and took the last edit back
// (the edit was lost: there is no redo).
TEST_F(XsheetUndoProgram, EscapeWithNoEditorOpenTakesNoEditBack) {
  XsheetWindow* w = nullptr;
  ASSERT_TRUE(run_steps(entered("escape keeps edits", &w, {"a001", "a002"})));
  ASSERT_TRUE(run_steps(editor_closed(&w)));
  ASSERT_EQ(column_texts(w, 0), (std::vector<std::string>{"a001", "a002"}));
  ASSERT_TRUE(run_steps(pressed(XK_Escape)));
  ASSERT_TRUE(run_steps(pressed(XK_Escape)));
  EXPECT_EQ(column_texts(w, 0), (std::vector<std::string>{"a001", "a002"})) << "Escape took an edit back";
  ASSERT_TRUE(run_steps(pressed(XK_z, true)));
  EXPECT_EQ(column_texts(w, 0), (std::vector<std::string>{"a001"})) << "Ctrl+Z undoes";
  EXPECT_TRUE(run_steps(closing_unsaved(&w)));
  EXPECT_TRUE(scene_removed("escape keeps edits"));
}

// Fault: the Delete key in the table deleted the frame above the cursor, where the Delete button
// and the item list's Delete take the cursor's frame.
TEST_F(XsheetUndoProgram, TheDeleteKeyTakesTheCursorsFrameAndUndoGivesItBack) {
  struct Case {
    uint32_t row;
    std::vector<std::string> after;
  };
  const Case cases[] = {{1, {"a001", "a003"}}, {0, {"a002", "a003"}}, {2, {"a001", "a002"}}};
  XsheetWindow* w = nullptr;
  ASSERT_TRUE(run_steps(entered("delete key", &w, {"a001", "a002", "a003"})));
  ASSERT_TRUE(run_steps(editor_closed(&w)));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.row);
    ASSERT_TRUE(run_steps(cursor_to(&w, 0, c.row)));
    ASSERT_TRUE(run_steps(pressed(XK_Delete)));
    EXPECT_EQ(column_texts(w, 0), c.after);
    ASSERT_TRUE(run_steps(pressed(XK_z, true)));
    EXPECT_EQ(column_texts(w, 0), (std::vector<std::string>{"a001", "a002", "a003"}));
  }
  EXPECT_TRUE(run_steps(closing_unsaved(&w)));
  EXPECT_TRUE(scene_removed("delete key"));
}

// Fault: moving a level with Shift on its sizer recorded no undo step, so Ctrl+Z took back the
// cell typed before the move and left the level where it had gone.
TEST_F(XsheetUndoProgram, ALevelMovedIsTakenBackBeforeTheCellsTypedEarlier) {
  XsheetWindow* w = nullptr;
  closed_window_layout_forget();
  ASSERT_TRUE(run_steps(editor_opening(&w)));
  std::vector<Step> steps = editor_items_made(&w, {"a001", "b001"});
  const std::vector<std::vector<Step>> parts = {cursor_to(&w, 0, 0), typed_entry(&w, "a001", 1), cursor_to(&w, 1, 0),
                                                typed_entry(&w, "b001", 1), editor_closed(&w),
                                                sizer_dragging(&w, 0, true, {1, 2}, 0)};
  for (const std::vector<Step>& part : parts) steps.insert(steps.end(), part.begin(), part.end());
  steps.push_back(settled([&] { return first_cells(w, 3) == std::vector<std::string>{"b001", "", "a001"}; }));
  ASSERT_TRUE(run_steps(steps, 4000));
  ASSERT_EQ(first_cells(w, 3), (std::vector<std::string>{"b001", "", "a001"}));
  ASSERT_TRUE(run_steps(pressed(XK_z, true)));
  EXPECT_EQ(first_cells(w, 3), (std::vector<std::string>{"a001", "b001", ""})) << "the move is one step";
  ASSERT_TRUE(run_steps(pressed(XK_z, true)));
  EXPECT_EQ(first_cells(w, 3), (std::vector<std::string>{"a001", "", ""})) << "then the cell typed before it";
  EXPECT_TRUE(run_steps(closing_unsaved(&w)));
}

// Fault: a level renamed, in its head or in its properties, recorded no undo step: Ctrl+Z took
// back the cell typed before and left the name.
TEST_F(XsheetUndoProgram, ALevelRenamedIsTakenBackBeforeTheCellsTypedEarlier) {
  struct Case {
    const char* what;
    bool in_properties;
  };
  const Case cases[] = {{"in the head", false}, {"in the properties", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    XsheetWindow* w = nullptr;
    ASSERT_TRUE(run_steps(a001_typed("level rename undo", &w)));
    for (const char* name : {"walk", "run"}) {
      ASSERT_TRUE(run_steps(c.in_properties ? renamed_in_properties(&w, name) : renamed_in_head(&w, name)));
      ASSERT_EQ(level_name(w), name);
    }
    ASSERT_TRUE(run_steps(activate(&w->window)));
    ASSERT_TRUE(run_steps(pressed(XK_z, true)));
    EXPECT_EQ(level_name(w), "walk");
    ASSERT_TRUE(run_steps(pressed(XK_z, true)));
    EXPECT_EQ(level_name(w), "") << "a level named by no one has no name";
    typed_cell_taken_back_next(&w, "level rename undo");
  }
}

// Fault: a note written on a row (Ctrl+Return, the text, Return) recorded no undo step either.
TEST_F(XsheetUndoProgram, ARowNoteWrittenIsTakenBackBeforeTheCellsTypedEarlier) {
  XsheetWindow* w = nullptr;
  ASSERT_TRUE(run_steps(entered("row note undo", &w, {"a001", "a002"})));
  ASSERT_TRUE(run_steps(editor_closed(&w)));
  ASSERT_TRUE(run_steps(cursor_to(&w, 0, 1)));
  for (const char* text : {"hold", "slow"}) {
    ASSERT_TRUE(run_steps({acted([this] { key(XK_Return, true); }), acted([this, text] {
                             for (int i = 0; i < 6; ++i) key(XK_BackSpace);
                             type(text);
                             key(XK_Return);
                           })}));
    ASSERT_EQ(note_of(w, 1), text);
  }
  ASSERT_TRUE(run_steps(pressed(XK_z, true)));
  EXPECT_EQ(note_of(w, 1), "hold");
  ASSERT_TRUE(run_steps(pressed(XK_z, true)));
  EXPECT_EQ(note_of(w, 1), "");
  EXPECT_EQ(column_texts(w, 0), (std::vector<std::string>{"a001", "a002"})) << "the cells typed before the notes stay";
  ASSERT_TRUE(run_steps(pressed(XK_z, true)));
  EXPECT_EQ(column_texts(w, 0), (std::vector<std::string>{"a001"}));
  EXPECT_TRUE(run_steps(closing_unsaved(&w)));
  EXPECT_TRUE(scene_removed("row note undo"));
}

// Fault: a click on a level's enable box recorded no undo step: Ctrl+Z took back the cell typed
// before and left the level switched.
TEST_F(XsheetUndoProgram, ALevelSwitchedByItsEnableBoxIsTakenBackBeforeTheCellsTypedEarlier) {
  XsheetWindow* w = nullptr;
  ASSERT_TRUE(run_steps(a001_typed("enable box undo", &w)));
  auto enabled = [&] { return (column_level(w->active_table->columns)->groups[0] & 1) != 0; };
  const bool before = enabled();
  ASSERT_TRUE(run_steps({acted([&] {
    head_click(w, 0, (w->active_table->sizer_width + w->active_table->column_width) / 2);
  })}));
  ASSERT_NE(enabled(), before);
  ASSERT_TRUE(run_steps(pressed(XK_z, true)));
  EXPECT_EQ(enabled(), before);
  typed_cell_taken_back_next(&w, "enable box undo");
}

// Fault: resizing a level by its right sizer recorded no undo step either; undone, the level has
// no width of its own again, also in the scene saved and opened again.
TEST_F(XsheetUndoProgram, ALevelResizedIsTakenBackAndTheSavedSceneKeepsNoWidth) {
  XsheetWindow* w = nullptr;
  ASSERT_TRUE(run_steps(a001_typed("level resize undo", &w)));
  const int32_t width = shown_width(w, 0);
  ASSERT_EQ(own_width(w, 0), "");
  std::vector<Step> steps = sizer_dragging(&w, 0, true, {}, width, false);
  steps.push_back(settled([&] { return shown_width(w, 0) > width; }));
  ASSERT_TRUE(run_steps(steps, 4000));
  ASSERT_GT(shown_width(w, 0), width);
  ASSERT_NE(own_width(w, 0), "");
  ASSERT_TRUE(run_steps(pressed(XK_z, true)));
  EXPECT_EQ(shown_width(w, 0), width) << "the resize is one step";
  EXPECT_EQ(own_width(w, 0), "");
  EXPECT_EQ(column_texts(w, 0), (std::vector<std::string>{"a001"})) << "the cell typed before it stays";
  ASSERT_TRUE(run_steps(saved_and_closed(&w)));
  ASSERT_TRUE(run_steps(xsheet_opening("level resize undo", 0, &w)));
  EXPECT_EQ(own_width(w, 0), "");
  EXPECT_EQ(shown_width(w, 0), width);
  EXPECT_EQ(column_texts(w, 0), (std::vector<std::string>{"a001"}));
  EXPECT_TRUE(run_steps(closing(&w)));
  EXPECT_TRUE(scene_removed("level resize undo"));
}

}  // namespace
