// Blocks of cells in the x-sheet window of the program as it is assembled, made with the real
// pointer: a press dragged over cells, a Shift+click; a block copied goes whole into the
// clipboard, and Ctrl+V pastes all of it at the cursor. A click makes no block; Ctrl+C without a
// block copies the cell under the cursor.
#include "tests/program/xsheet_table_driving.h"

#include <functional>
#include <string>
#include <vector>

#include "scene/scene_record.h"

namespace {

class XsheetBlockProgram : public XsheetTableDriving {
 protected:
  // The steps that open the x-sheet of a new scene and type a001, a002 and a003 into A1 to A3.
  std::vector<Step> filled(const char* scene, XsheetWindow** w) {
    return entered(scene, w, {"a001", "a002", "a003"});
  }

  // A press on one cell, the pointer moved over the cells below while the button is held, the
  // release on the last one.
  std::vector<Step> dragging(XsheetWindow** w, uint32_t from, uint32_t to) {
    return button_held_through(to - from + 1, [this, w, from](size_t i) {
      pointer_to_cell(*w, 0, from + uint32_t(i));
    });
  }

  static bool block_is(XsheetWindow* w, uint32_t first, uint32_t last) {
    XsheetTable* t = w->active_table;
    return t->selection_column == t->columns && t->selection_first == first && t->selection_last == last &&
           !(t->flags & kTableSelecting);
  }

  // Once the block is made, Ctrl+C.
  std::vector<Step> block_copying(XsheetWindow** w, uint32_t first, uint32_t last) {
    return {{[w, first, last] { return block_is(*w, first, last); }, 5},
            {[this] {
              key(XK_c, true);
              return true;
            }, 5}};
  }

  // Ctrl+V with the cursor on a cell, until the column has grown to the length.
  std::vector<Step> pasting_at(XsheetWindow** w, uint32_t frame, uint32_t length) {
    std::vector<Step> steps = cursor_to(w, 0, frame);
    steps.push_back({[this] {
      key(XK_v, true);
      return true;
    }});
    steps.push_back({[w, length] { return column_texts(*w, 0).size() == length; }, 5});
    return steps;
  }
};

struct BlockCase {
  const char* what;
  uint32_t cursor;  // the cell clicked first
  bool drag;        // a press on A1 dragged to A3; else a Shift+click on A3
};

// Fault: neither a drag over cells nor a Shift+click made a block; a block copied pasted one
// frame.
TEST_F(XsheetBlockProgram, ABlockDraggedOrShiftClickedIsCopiedAndPastedWhole) {
  const BlockCase cases[] = {
      {"a drag from the cursor cell", 0, true},
      {"a drag from another cell", 3, true},
      {"a Shift+click from the cursor", 0, false},
  };
  int n = 0;
  for (const BlockCase& c : cases) {
    SCOPED_TRACE(c.what);
    XsheetWindow* w = nullptr;
    const std::string scene = "block" + std::to_string(n++);
    std::vector<Step> steps = filled(scene.c_str(), &w);
    for (const Step& s : cursor_to(&w, 0, c.cursor)) steps.push_back(s);
    if (c.drag) {
      for (const Step& s : dragging(&w, 0, 2)) steps.push_back(s);
    } else {
      steps.push_back({[&] {
        click_cell(w, 0, 2, true);
        return true;
      }, 5});
    }
    for (const Step& s : block_copying(&w, 0, 2)) steps.push_back(s);
    for (const Step& s : pasting_at(&w, 4, 7)) steps.push_back(s);
    EXPECT_TRUE(run_steps(steps, 4000));
    EXPECT_TRUE(wait_idle());
    if (w) {
      EXPECT_EQ(w->xsheet->scene->clipboard.frame_count, 3u);
      EXPECT_EQ(column_texts(w, 0), (std::vector<std::string>{"a001", "a002", "a003", "", "a001", "a002", "a003"}));
      EXPECT_TRUE(run_steps(closing_unsaved(&w)));
    }
  }
}

// A block made with Shift and the wheel, copied with Ctrl+C, is pasted whole with Ctrl+V.
// Fault: Ctrl+C left the clipboard as it was, so Ctrl+V pasted the one cell clicked before.
TEST_F(XsheetBlockProgram, ABlockExtendedWithShiftAndTheWheelIsCopiedWithCtrlC) {
  XsheetWindow* w = nullptr;
  std::vector<Step> steps = filled("wheel", &w);
  for (const Step& s : cursor_to(&w, 0, 0)) steps.push_back(s);
  steps.push_back({[&] {
    const KeyCode shift_key = XKeysymToKeycode(observer_, XK_Shift_L);
    XTestFakeKeyEvent(observer_, shift_key, True, CurrentTime);
    button(true, 5);
    button(false, 5);
    XTestFakeKeyEvent(observer_, shift_key, False, CurrentTime);
    XFlush(observer_);
    return true;
  }, 5});
  for (const Step& s : block_copying(&w, 0, 1)) steps.push_back(s);
  for (const Step& s : pasting_at(&w, 4, 6)) steps.push_back(s);
  EXPECT_TRUE(run_steps(steps, 4000));
  EXPECT_TRUE(wait_idle());
  if (!w) return;
  EXPECT_EQ(w->xsheet->scene->clipboard.frame_count, 2u);
  EXPECT_EQ(column_texts(w, 0), (std::vector<std::string>{"a001", "a002", "a003", "", "a001", "a002"}));
  EXPECT_EQ(w->active_table->cursor_row, 6u) << "the cursor goes past the pasted frames";
  EXPECT_TRUE(run_steps(closing_unsaved(&w)));
}

// Fault: a click on a cell of the rows at the bottom edge made a block of two cells: the sheet
// scrolled to keep the cursor clear of the edge, the rows moved under the resting pointer and
// the press took them for a drag, so the next Delete, cut or print took the block instead of the
// cursor's frame. The held press moves the cursor on as the sheet scrolls, and makes no block.
TEST_F(XsheetBlockProgram, AClickOnACellAtTheBottomEdgeMakesNoBlock) {
  XsheetWindow* w = nullptr;
  ASSERT_TRUE(run_steps(filled("bottom edge", &w)));
  XsheetTable* t = w->active_table;
  ASSERT_EQ(t->first_row, 0u);
  const uint32_t row = t->last_row - 1;
  std::vector<Step> steps = {{[&] {
                                pointer_to_cell(w, 0, row);
                                button(true);
                                return true;
                              }},
                             // The sheet has scrolled under the pointer and the press has gone on
                             // over the row that came there.
                             {[&] { return t->first_row > 0 && t->cursor_row > row; }, 5},
                             {[&] {
                               button(false);
                               return true;
                             }},
                             handled()};
  ASSERT_TRUE(run_steps(steps));
  EXPECT_EQ(t->selection_column, nullptr) << "a block of frames " << t->selection_first + 1 << " to "
                                          << t->selection_last + 1;
  EXPECT_EQ(t->cursor_column, t->columns);
  EXPECT_EQ(column_texts(w, 0), (std::vector<std::string>{"a001", "a002", "a003"}));
  EXPECT_TRUE(run_steps(closing_unsaved(&w)));
}

// A click on the cursor's cell copies it into the clipboard, and "Item:" then offers the
// clipboard ("/"); on an empty cell past a level's end it copies nothing, and "Item:" stays empty.
// Fault: every click put "/" into "Item:", so with no item chosen it offered the clipboard for
// pasting, which held nothing or an older block.
TEST_F(XsheetBlockProgram, ItemOffersTheClipboardOnlyForCellsCopied) {
  XsheetWindow* w = nullptr;
  ASSERT_TRUE(run_steps(editor_opening(&w)));
  std::vector<Step> steps = activate(&w->window);
  steps.push_back({[&] {
    items_made(w, {"a001"});
    return true;
  }, 5});
  for (const Step& s : cursor_to(&w, 0, 0)) steps.push_back(s);
  steps.push_back(handled());
  ASSERT_TRUE(run_steps(steps));
  EXPECT_STREQ(w->item_text, "") << "a click on an empty cell";
  steps = typed_entry(&w, "a001", 1);
  for (const Step& s : cursor_to(&w, 0, 0)) steps.push_back(s);
  steps.push_back(acted([&] { click_cell(w, 0, 0); }));
  ASSERT_TRUE(run_steps(steps));
  EXPECT_EQ(w->xsheet->scene->clipboard.frame_count, 1u);
  EXPECT_STREQ(w->item_text, "/") << "a click on a001";
  EXPECT_TRUE(run_steps(closing_unsaved(&w)));
}

struct CellCopyCase {
  const char* what;
  int column;      // where the cell copied is pasted
  uint32_t frame;
  std::vector<std::string> a, b;  // the exposures of A and B after the paste
};

// Fault: Ctrl+C with the cursor on a cell and no block made copied nothing, so Ctrl+V pasted
// nothing. The cell under the cursor is copied, and pasted in its own column or another.
TEST_F(XsheetBlockProgram, CtrlCWithoutABlockCopiesTheCellUnderTheCursor) {
  const CellCopyCase cases[] = {
      {"below in its own column", 0, 4, {"a001", "a002", "a003", "", "a002"}, {}},
      {"into the next column", 1, 0, {"a001", "a002", "a003"}, {"a002"}},
  };
  for (const CellCopyCase& c : cases) {
    SCOPED_TRACE(c.what);
    XsheetWindow* w = nullptr;
    // The main window's "Editor" opens a new scene with the program's levels A, B, ...
    ASSERT_TRUE(run_steps(editor_opening(&w)));
    std::vector<Step> steps = activate(&w->window);
    steps.push_back({[&] {
      items_made(w, {"a001", "a002", "a003"});
      return true;
    }, 5});
    for (const Step& s : cursor_to(&w, 0, 0)) steps.push_back(s);
    for (uint32_t i = 0; i < 3; ++i)
      for (const Step& s : typed_entry(&w, "a00" + std::to_string(i + 1), i + 1)) steps.push_back(s);
    for (const Step& s : cursor_to(&w, 0, 1)) steps.push_back(s);
    steps.push_back(acted([this] { key(XK_c, true); }));
    for (const Step& s : cursor_to(&w, c.column, c.frame)) steps.push_back(s);
    steps.push_back(acted([this] { key(XK_v, true); }));
    steps.push_back(settled([&] { return column_texts(w, 0) == c.a && column_texts(w, 1) == c.b; }));
    EXPECT_TRUE(run_steps(steps, 4000));
    if (!w) continue;
    EXPECT_EQ(w->xsheet->scene->clipboard.frame_count, 1u);
    EXPECT_EQ(column_texts(w, 0), c.a);
    EXPECT_EQ(column_texts(w, 1), c.b);
    EXPECT_TRUE(run_steps(closing_unsaved(&w)));
  }
}

struct CutCase {
  const char* what;
  std::function<void()> extend;  // Shift held while the block grows from the cursor on A2
};

// A block grown from the cursor with Shift and the keys or the wheel, cut with Ctrl+X and pasted
// into B with Ctrl+V: B takes the cut cells. Ctrl+Z takes the cut back and the clipboard keeps
// them.
// Fault: the cut deleted the block without copying it (a block grown with Shift is not copied as
// it grows), so Ctrl+V pasted what the clipboard held before, and the cut cells were gone.
TEST_F(XsheetBlockProgram, ABlockGrownWithShiftIsCutIntoTheClipboard) {
  const KeyCode shift_key = XKeysymToKeycode(observer_, XK_Shift_L);
  auto shifted = [this, shift_key](std::function<void()> f) {
    XTestFakeKeyEvent(observer_, shift_key, True, CurrentTime);
    f();
    XTestFakeKeyEvent(observer_, shift_key, False, CurrentTime);
    XFlush(observer_);
  };
  const CutCase cases[] = {
      {"Shift+Down", [&] { shifted([this] { key(XK_Down); }); }},
      {"Shift and the wheel", [&] { shifted([this] {
         button(true, 5);
         button(false, 5);
       }); }},
  };
  for (const CutCase& c : cases) {
    SCOPED_TRACE(c.what);
    XsheetWindow* w = nullptr;
    ASSERT_TRUE(run_steps(editor_opening(&w)));
    std::vector<Step> steps = editor_items_made(&w, {"a001", "a002", "a003", "b001"});
    const std::vector<std::vector<Step>> parts = {
        cursor_to(&w, 1, 0), typed_entry(&w, "b001", 1), cursor_to(&w, 1, 0), {acted([this] { key(XK_c, true); })},
        cursor_to(&w, 0, 0), typed_entry(&w, "a001", 1), typed_entry(&w, "a002", 2), typed_entry(&w, "a003", 3),
        cursor_to(&w, 0, 1), {acted(c.extend), settled([&] { return block_is(w, 1, 2); })},
        {acted([this] { key(XK_x, true); }), settled([&] { return column_texts(w, 0).size() == 1; })},
        cursor_to(&w, 1, 1), {acted([this] { key(XK_v, true); })}};
    for (const std::vector<Step>& part : parts) steps.insert(steps.end(), part.begin(), part.end());
    steps.push_back(settled([&] { return column_texts(w, 1).size() > 1; }));
    EXPECT_TRUE(run_steps(steps, 4000));
    EXPECT_TRUE(wait_idle());
    if (!w) continue;
    EXPECT_EQ(column_texts(w, 0), (std::vector<std::string>{"a001"}));
    EXPECT_EQ(column_texts(w, 1), (std::vector<std::string>{"b001", "a002", "a003"}));
    steps = {acted([this] { key(XK_z, true); }), acted([this] { key(XK_z, true); }),
             settled([&] { return column_texts(w, 0).size() == 3; })};
    EXPECT_TRUE(run_steps(steps));
    EXPECT_EQ(column_texts(w, 0), (std::vector<std::string>{"a001", "a002", "a003"})) << "after Ctrl+Z twice";
    EXPECT_EQ(w->xsheet->scene->clipboard.frame_count, 2u) << "the clipboard keeps the cut cells";
    EXPECT_TRUE(run_steps(closing_unsaved(&w)));
  }
}

}  // namespace
