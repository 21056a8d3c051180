// The timing a paste of the cell clipboard gives in the x-sheet window of the program as it is
// assembled, with a Step above 1: a block copied from a column pastes with its own holds, and a
// paste ending above the cursor ("//") ends just above it, so the frames at and below the cursor
// stay as they were; items picked in the side list are each held Step frames, or, pasted by name
// numbers, each until the number of the next.
#include "tests/program/xsheet_table_driving.h"

#include <string>
#include <utility>
#include <vector>

#include "scene/scene_notify.h"

namespace {

using Holds = std::vector<std::pair<const char*, uint32_t>>;

// The texts of a column holding each name the given number of frames.
std::vector<std::string> held(const Holds& holds) {
  std::vector<std::string> out;
  for (const auto& [name, frames] : holds) out.insert(out.end(), frames, name);
  return out;
}

class XsheetPasteTimingProgram : public XsheetTableDriving {
 protected:
  // The steps that type the names into A1 and the cells below, each held `hold` frames (the
  // Step typed first), and close the editor.
  std::vector<Step> held_entries(XsheetWindow** w, const std::vector<const char*>& names, uint32_t hold) {
    std::vector<Step> steps = {step_typed(w, std::to_string(hold)), step_is(w, hold)};
    for (const Step& s : cursor_to(w, 0, 0)) steps.push_back(s);
    for (uint32_t i = 0; i < names.size(); ++i)
      for (const Step& s : typed_entry(w, names[i], (i + 1) * hold)) steps.push_back(s);
    for (const Step& s : editor_closing(w)) steps.push_back(s);
    return steps;
  }

  std::vector<Step> editor_closing(XsheetWindow** w) {
    return {acted([this] { key(XK_Escape); }), {[w] { return !((*w)->active_table->flags & kTableEditorOpen); }, 5}};
  }

  // A1 clicked and a Shift+click on the last frame, then Ctrl+C, until the clipboard holds the
  // block.
  std::vector<Step> block_copied(XsheetWindow** w, uint32_t last) {
    std::vector<Step> steps = cursor_to(w, 0, 0);
    steps.push_back({[this, w, last] {
      click_cell(*w, 0, last, true);
      return true;
    }, 5});
    steps.push_back({[w, last] {
      XsheetTable* t = (*w)->active_table;
      return t->selection_column && t->selection_first == 0 && t->selection_last == last;
    }, 5});
    steps.push_back(acted([this] { key(XK_c, true); }));
    steps.push_back({[w, last] { return (*w)->xsheet->scene->clipboard.frame_count == last + 1; }, 5});
    return steps;
  }

  // "//" typed into the cell at the cursor with Return, until the paste has made its block.
  std::vector<Step> pasted_above(XsheetWindow** w, uint32_t row) {
    std::vector<Step> steps = cursor_to(w, 0, row);
    steps.push_back(acted([this] {
      type("//");
      key(XK_Return);
    }));
    steps.push_back({[w] { return (*w)->active_table->selection_column != nullptr; }, 5});
    return steps;
  }

  // Step 1 and Overwrite again for the windows opened after this one, and the window closed.
  std::vector<Step> settings_back_and_closing(XsheetWindow** w) {
    std::vector<Step> steps = mode_chosen(w, kEntryOverwrite);
    steps.push_back(step_typed(w, "1"));
    steps.push_back(step_is(w, 1));
    for (const Step& s : closing_unsaved(w)) steps.push_back(s);
    return steps;
  }
};

// Fault: the paste held every frame of the block Step times: a001 and a002 held 2, pasted with
// Step 2, came out held 4 each.
TEST_F(XsheetPasteTimingProgram, ABlockCopiedFromAColumnPastesWithItsOwnHolds) {
  const struct {
    const char* what;
    uint32_t hold;  // the frames each drawing is held in the block
    uint32_t step;  // the Step when pasting
  } cases[] = {
      {"held 2, Step 2", 2, 2},
      {"held 3, Step 3", 3, 3},
      {"held 1, Step 2", 1, 2},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    XsheetWindow* w = nullptr;
    const std::string scene = "paste hold " + std::to_string(n++);
    std::vector<Step> steps = opened_at_a1(scene.c_str(), &w, {"a001", "a002"});
    for (const Step& s : held_entries(&w, {"a001", "a002"}, c.hold)) steps.push_back(s);
    for (const Step& s : block_copied(&w, 2 * c.hold - 1)) steps.push_back(s);
    steps.push_back(step_typed(&w, std::to_string(c.step)));
    steps.push_back(step_is(&w, c.step));
    for (const Step& s : cursor_to(&w, 0, 2 * c.hold)) steps.push_back(s);
    steps.push_back(acted([this] { key(XK_v, true); }));
    steps.push_back(settled([&] { return column_texts(w, 0).size() > 2 * c.hold; }));
    ASSERT_TRUE(run_steps(steps, 4000));
    ASSERT_TRUE(wait_idle());
    EXPECT_EQ(column_texts(w, 0), held({{"a001", c.hold}, {"a002", c.hold}, {"a001", c.hold}, {"a002", c.hold}}));
    EXPECT_EQ(w->active_table->cursor_row, 4 * c.hold) << "the cursor goes past the pasted frames";
    EXPECT_TRUE(run_steps(settings_back_and_closing(&w)));
  }
}

// A column of a1 on A1-A4, a3 on A5-A8, a5 on A9-A12 and a9 on A13-A16; A1-A8 copied, Step 2,
// "//" typed on A13: the eight frames go to A5-A12, and one Ctrl+Z takes the paste back.
// Fault: the paste was placed for eight frames but inserted sixteen (each held 2), so it ran
// over A13 and below: with Overwrite a5 and a9 were gone.
TEST_F(XsheetPasteTimingProgram, APasteEndingAboveTheCursorLeavesTheFramesFromTheCursorOn) {
  const Holds column = {{"a1", 4}, {"a3", 4}, {"a5", 4}, {"a9", 4}};
  const struct {
    const char* what;
    uint32_t mode;
    Holds after;
  } cases[] = {
      {"Overwrite", kEntryOverwrite, {{"a1", 8}, {"a3", 4}, {"a9", 4}}},
      {"Insert", kEntryInsert, {{"a1", 8}, {"a3", 8}, {"a5", 4}, {"a9", 4}}},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    XsheetWindow* w = nullptr;
    const std::string scene = "paste above " + std::to_string(n++);
    std::vector<Step> steps = opened_at_a1(scene.c_str(), &w, {"a1", "a3", "a5", "a9"});
    for (const Step& s : held_entries(&w, {"a1", "a3", "a5", "a9"}, 4)) steps.push_back(s);
    for (const Step& s : block_copied(&w, 7)) steps.push_back(s);
    steps.push_back(step_typed(&w, "2"));
    steps.push_back(step_is(&w, 2));
    for (const Step& s : mode_chosen(&w, c.mode)) steps.push_back(s);
    for (const Step& s : pasted_above(&w, 12)) steps.push_back(s);
    ASSERT_TRUE(run_steps(steps, 4000));
    ASSERT_TRUE(wait_idle());
    XsheetTable* t = w->active_table;
    EXPECT_EQ(column_texts(w, 0), held(c.after));
    EXPECT_EQ(t->selection_first, 4u) << "the pasted frames";
    EXPECT_EQ(t->selection_last, 11u);
    EXPECT_EQ(t->cursor_row, 12u);
    steps = editor_closing(&w);
    steps.push_back(acted([this] { key(XK_z, true); }));
    steps.push_back(settled([&] { return column_texts(w, 0) == held(column); }));
    EXPECT_TRUE(run_steps(steps));
    EXPECT_EQ(column_texts(w, 0), held(column)) << "after Ctrl+Z";
    EXPECT_TRUE(run_steps(settings_back_and_closing(&w)));
  }
}

// Items p1 to p3 picked in the side list and pasted with "Paste to the X-sheet" at A1 with Step
// 2 are each held 2 frames; "//" on A10 then puts the six frames on A4-A9.
TEST_F(XsheetPasteTimingProgram, ItemsPickedInTheSideListAreEachHeldStepFrames) {
  XsheetWindow* w = nullptr;
  std::vector<Step> steps = opened_at_a1("paste picked", &w, {});
  steps.push_back({[&] {
    items_made(w, {"p1", "p2", "p3"});
    scene_notify_contents(w->xsheet->scene, 0);
    return true;
  }});
  steps.push_back({[&] { return list_row_count(&xsheet_gadget_entry(w, kXsSideList)->list) == 3; }, 10});
  steps.push_back(step_typed(&w, "2"));
  steps.push_back(step_is(&w, 2));
  for (const Step& s : cursor_to(&w, 0, 0)) steps.push_back(s);
  ASSERT_TRUE(run_steps(steps, 4000));
  const ListGadget& list = xsheet_gadget_entry(w, kXsSideList)->list;
  for (const auto& [row, modifier] : {std::pair<uint32_t, KeySym>{0, 0}, {2, XK_Control_L}})
    ASSERT_TRUE(run_steps({{[&, row = row, modifier = modifier] {
                             list_row_press(&w->window, list, row, modifier);
                             return true;
                           }},
                           handled()}));
  ASSERT_EQ(w->range_end - w->range_first, 3u);
  steps = context_menu_choose(xid(&w->window), [&](int* x, int* y) {
    *x = (list.view.x1 + list.view.x2) / 2;
    *y = list.view.y1 + list.row_height + list.row_height / 2 -
         (int32_t(list.top_row) * list.row_height + list.top_offset);
  }, w->popup, 0);  // "Paste to the X-sheet"
  steps.push_back(settled([&] { return column_texts(w, 0).size() == 6; }));
  ASSERT_TRUE(run_steps(steps));
  EXPECT_TRUE(w->xsheet->scene->flags & kSceneClipboardFromObjects);
  EXPECT_EQ(column_texts(w, 0), held({{"p1", 2}, {"p2", 2}, {"p3", 2}}));
  ASSERT_TRUE(run_steps(pasted_above(&w, 9), 4000));
  ASSERT_TRUE(wait_idle());
  EXPECT_EQ(column_texts(w, 0), held({{"p1", 2}, {"p2", 1}, {"p1", 2}, {"p2", 2}, {"p3", 2}}));
  EXPECT_EQ(w->active_table->selection_first, 3u);
  EXPECT_EQ(w->active_table->selection_last, 8u);
  EXPECT_TRUE(run_steps(settings_back_and_closing(&w)));
}

// Items a001, a003 and a007 picked in the side list with Shift+Down go into the clipboard; the
// Paste menu's "By name numbers" at A1 holds each until the next one's number (a001 two frames,
// a003 four), the last one Step frames.
// Fault: the entry pasted each item for one frame, as a plain paste, only in Insert mode.
TEST_F(XsheetPasteTimingProgram, ItemsPastedByNameNumbersAreHeldUntilTheNextNumber) {
  const struct {
    uint32_t step;
    Holds after;
  } cases[] = {
      {1, {{"a001", 2}, {"a003", 4}, {"a007", 1}}},
      {2, {{"a001", 2}, {"a003", 4}, {"a007", 2}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.step);
    XsheetWindow* w = nullptr;
    const std::string scene = "by numbers " + std::to_string(c.step);
    std::vector<Step> steps = opened_at_a1(scene.c_str(), &w, {});
    steps.push_back({[&] {
      items_made(w, {"a001", "a003", "a007", "b001"});
      scene_notify_contents(w->xsheet->scene, 0);
      return true;
    }});
    steps.push_back({[&] { return list_row_count(&xsheet_gadget_entry(w, kXsSideList)->list) == 4; }, 10});
    steps.push_back(step_typed(&w, std::to_string(c.step)));
    steps.push_back(step_is(&w, c.step));
    for (const Step& s : cursor_to(&w, 0, 0)) steps.push_back(s);
    ASSERT_TRUE(run_steps(steps, 4000));
    const ListGadget& list = xsheet_gadget_entry(w, kXsSideList)->list;
    const KeyCode shift_key = XKeysymToKeycode(observer_, XK_Shift_L);
    steps = {acted([&] { list_row_press(&w->window, list, 0); })};
    for (int i = 0; i < 2; ++i)
      steps.push_back(acted([&] {
        XTestFakeKeyEvent(observer_, shift_key, True, CurrentTime);
        key(XK_Down);
        XTestFakeKeyEvent(observer_, shift_key, False, CurrentTime);
        XFlush(observer_);
      }));
    steps.push_back(settled([&] { return w->xsheet->scene->clipboard.frame_count == 3; }));
    ASSERT_TRUE(run_steps(steps));
    ASSERT_STREQ(w->item_text, "/");
    steps = choice_pick(&w, kXsPaste, 1);  // "By name numbers"
    steps.push_back(settled([&] { return !column_texts(w, 0).empty(); }));
    ASSERT_TRUE(run_steps(steps));
    ASSERT_TRUE(wait_idle());
    EXPECT_EQ(column_texts(w, 0), held(c.after));
    EXPECT_EQ(w->active_table->cursor_row, held(c.after).size()) << "the cursor goes past the pasted frames";
    EXPECT_TRUE(run_steps(settings_back_and_closing(&w)));
  }
}

}  // namespace
