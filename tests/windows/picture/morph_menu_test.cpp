// The fill pattern's "Get" and "Morph" menu, paint_whole with Shift in the draw tools and the pen
// transition dialog's command: the pattern taken from the picture, the menu's map entries asking
// for a name, telling that there is no map and reaching the file commands, the dialog opened only
// over a strip selection of two or more items, and "Draw" running the transition.
#include "tests/windows/picture/picture_window_fixture.h"

#include <string>
#include <vector>

#include "files/file_requests.h"
#include "foundation/key_map.h"
#include "gui/message_codes.h"
#include "gui/message_routing.h"
#include "windows/level/pen_transition_dialog.h"
#include "windows/picture/morph_map_commands.h"
#include "windows/picture/panel_store_events.h"
#include "windows/picture/picture_operations.h"
#include "windows/picture/side_panel.h"

namespace {

constexpr int32_t kMenuW = 16, kMenuH = 12;
constexpr uint32_t kMenuInk = 0xFF806040u;


class MorphMenuTest : public PictureWindowTest {
 protected:
  // Paint on an item whose left half is ink and right half transparent.
  PictureWindow* open_inked(const char* name) {
    std::vector<uint32_t> raw(size_t(kMenuW) * kMenuH, 0);
    for (int32_t y = 0; y < kMenuH; ++y)
      for (int32_t x = 0; x < kMenuW / 2; ++x) raw[size_t(y) * kMenuW + x] = kMenuInk;
    const ObjectId item = picture_item(name, raw, kMenuW, kMenuH);
    PictureWindow* w = open_on_item(item);
    if (w) {
      w->state.item_record = object_slot_find(scene_, item)->head;
      w->paint_panel_extent = 760;
      level_window_layout(level_);
    }
    return w;
  }
  // A gadget's message as the level window gets it; a choice button's also names its value.
  void panel_message(uint32_t code, const void* choice_value = nullptr) {
    MessageRecord m{};
    m.target = &level_->window;
    m.code = MSG_CHANGED;
    payload_put_u32(&m, code, 0);
    if (choice_value) payload_put_pointer(&m, choice_value, 8);
    level_->window.handler(&m);
  }
  std::string last_message() { return seen_messages().empty() ? "" : seen_messages().back().text; }
};

TEST_F(MorphMenuTest, GetTakesTheSublayerAsTheFillPattern) {
  PictureWindow* w = open_inked("pattern");
  ASSERT_NE(w, nullptr);
  std::vector<Step> steps = focused();
  steps.push_back(act([&] {
    tool_page_switch(w, kToolFill, 0);
    ASSERT_EQ(w->state.pattern, nullptr);
    panel_message(kPanelPatternGet);
    ASSERT_NE(w->state.pattern, nullptr) << "the picture became the pattern";
    const uint32_t* p = w->state.pattern;
    EXPECT_EQ(p[1], uint32_t(kMenuW) | uint32_t(kMenuH) << 16);
    EXPECT_EQ(p[2], kMenuInk) << "its left half is the ink";
    EXPECT_EQ(p[2 + kMenuW - 1], w->state.canvas_map.buffer[kMenuW - 1]) << "its right half is the picture's too";
    EXPECT_NE(p[2 + kMenuW - 1], kMenuInk);
  }));
  EXPECT_TRUE(run_steps(steps));
}

TEST_F(MorphMenuTest, MapEntriesAskForANameTellAMissingMapAndReachTheFileCommands) {
  PictureWindow* w = open_inked("morphed");
  ASSERT_NE(w, nullptr);
  tool_page_switch(w, kToolMask, 0);
  SidePanel& p = w->panel;
  const std::string no_map = "No morph created yet.";
  const struct {
    const char* what;
    int32_t tool;
    uint32_t entry;
    std::string message;  // the start of what the user is told, empty for nothing
    bool selector;        // the file selector opened
    bool name_asked;
  } cases[] = {
      {"opposite without a map", kToolMask, 5, no_map, false, false},
      {"relaxation without a map", kToolMask, 6, no_map, false, false},
      {"load opens the file selector", kToolMask, 3, "", true, false},
      {"capture asks for a name first", kToolMask, 1, "", false, true},
      {"the fill tool without a pattern does nothing", kToolFill, 3, "", false, false},
  };
  for (const auto& c : cases) {
    tool_page_switch(w, c.tool, 0);
    p.pattern.value.choice = 0;
    level_->item_input.input_flags &= ~INPUT_PROMPT_MASK;
    const size_t seen = seen_messages().size();
    panel_message(c.entry, &p.morph.value);
    if (c.message.empty()) EXPECT_EQ(seen_messages().size(), seen) << c.what;
    else EXPECT_EQ(last_message().rfind(c.message, 0), 0u) << c.what << ": " << last_message();
    EXPECT_EQ(w->files.request.selector != nullptr, c.selector) << c.what;
    if (w->files.request.selector) file_request_close(&w->files.request, 0);
    EXPECT_EQ((level_->item_input.input_flags & INPUT_PROMPT_MASK) != 0, c.name_asked) << c.what;
  }
}

// Shift+paint_whole in the draw tools opens the pen transition dialog only over two or more
// selected items; without Shift the outline runs over the whole picture. The dialog's "Draw"
// command runs the transition.
TEST_F(MorphMenuTest, ShiftWholeOpensThePenTransitionOverASelectionOfSeveralItems) {
  PictureWindow* w = open_inked("whole");
  ASSERT_NE(w, nullptr);
  std::vector<Step> steps = focused();
  steps.push_back(act([&] {
    tool_page_switch(w, kToolOutline, 0);
    level_->selection_first = 0;
    level_->selection_end = 1;
    w->input.operation_code = -1;
    outline_whole_key(w, kInputShift);
    EXPECT_EQ(w->state.pen_transition_dialog, nullptr) << "one selected item: nothing";
    EXPECT_EQ(w->input.operation_code, -1) << "and no outline";

    level_->selection_end = 2;
    outline_whole_key(w, kInputShift);
    auto* dialog = static_cast<PenTransitionDialog*>(w->state.pen_transition_dialog);
    ASSERT_NE(dialog, nullptr) << "two selected items: the dialog";
    EXPECT_TRUE(dialog->window.flags & WINDOW_OPEN);
    EXPECT_GT(screenshot(dialog->window.platform.x_window, "pen_transition_from_whole"), 0);
    outline_whole_key(w, kInputShift);
    dialog = static_cast<PenTransitionDialog*>(w->state.pen_transition_dialog);
    ASSERT_NE(dialog, nullptr) << "opened anew";
    pen_transition_dialog_close(dialog, 0);

    w->input.operation_code = -1;
    panel_message(kPenTransitionCommand);
    EXPECT_EQ(w->input.operation_code, kOpPenTransition) << "the dialog's command runs the transition";
    EXPECT_EQ(w->state.shader_program, nullptr) << "a single run releases its program";

    w->input.operation_code = -1;
    outline_whole_key(w, 0);
    EXPECT_EQ(w->input.operation_code, kOpToolWhole) << "without Shift the outline runs";
  }));
  EXPECT_TRUE(run_steps(steps));
}

}  // namespace
