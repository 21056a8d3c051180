// The x-sheet window following the scene's numbered messages: a block put into the cell
// clipboard offers it in "Item:" (a selection that copied nothing does not) and closes an open
// paste question; a changed format re-marks the frame rulers and follows the frame rate; a level
// width change measures the columns again.
#include "tests/windows/xsheet/xsheet_message_fixture.h"

#include <cstring>

#include "scene/scene_notify.h"
#include "scene/xsheet_format.h"
#include "windows/xsheet/xsheet_dialogs.h"
#include "windows/xsheet/xsheet_window.h"

namespace {

class XsheetSceneMessagesTest : public XsheetMessageFixture {};

TEST_F(XsheetSceneMessagesTest, AFilledClipboardIsOfferedInTheItemInput) {
  XsheetRecord* x = new_xsheet(1);
  ASSERT_NE(x, nullptr);
  XsheetWindow* w = xsheet_window_open(nullptr, x, nullptr, 0);
  ASSERT_NE(w, nullptr);
  std::strcpy(w->item_text, "walk1");
  ASSERT_EQ(clipboard_paste_question(w, 0), STATUS_OK);
  ASSERT_NE(w->paste_question, nullptr);
  scene_notify(scene_, kNotifyRangeSelected, x, 0, kRangeSelectedCopied);
  EXPECT_STREQ(w->item_text, "/");
  EXPECT_EQ(w->paste_question, nullptr) << "the earlier paste question is closed";
  EXPECT_EQ(open_message(2097280), nullptr);
  // A selection that copied nothing leaves "Item:" as it was, and closes a question too.
  std::strcpy(w->item_text, "walk1");
  ASSERT_EQ(clipboard_paste_question(w, 0), STATUS_OK);
  scene_notify(scene_, kNotifyRangeSelected, x, 0, 0);
  EXPECT_STREQ(w->item_text, "walk1");
  EXPECT_EQ(w->paste_question, nullptr);
  // A message of another record kind leaves "Item:" alone.
  std::strcpy(w->item_text, "walk1");
  scene_notify(scene_, kNotifyColumnAdded, level_at(x, 0)->column, 0, 0);
  EXPECT_STREQ(w->item_text, "walk1");
}

// The format's first frame 5 without a last frame marks the rulers from 4 with an open end; a
// last frame 12 closes it at 11. A new rate lays the window out again.
TEST_F(XsheetSceneMessagesTest, AFormatChangeMarksTheRulersAndFollowsTheRate) {
  XsheetRecord* x = new_xsheet(1);
  ASSERT_NE(x, nullptr);
  XsheetWindow* w = xsheet_window_open(nullptr, x, nullptr, 0);
  ASSERT_NE(w, nullptr);
  ASSERT_NE(w->panes, nullptr);
  FrameFormat f{};
  xsheet_format_get(x, &f);
  f.interval_first = 5;
  f.interval_second = 0;
  ASSERT_EQ(xsheet_format_set(x, &f), STATUS_OK);
  for (const FrameRuler& r : w->panes->rulers) {
    EXPECT_EQ(r.mark_first, 4u);
    EXPECT_EQ(r.mark_last, 0xFFFFFFFFu);
  }
  f.interval_second = 12;
  ASSERT_EQ(xsheet_format_set(x, &f), STATUS_OK);
  for (const FrameRuler& r : w->panes->rulers) {
    EXPECT_EQ(r.mark_first, 4u);
    EXPECT_EQ(r.mark_last, 11u);
  }
  f.speed = f.speed == 25 ? 30 : 25;
  ASSERT_EQ(xsheet_format_set(x, &f), STATUS_OK);
  EXPECT_EQ(w->frame_rate, xsheet_frame_rate(x));
  EXPECT_TRUE(w->state & kXsheetWindowRelayout) << "a new rate lays the window out again";
}

// A level's new width attribute, announced by the scene, measures the tables' columns again at
// once: the column's right edge follows the width.
TEST_F(XsheetSceneMessagesTest, AWidthChangeMeasuresTheColumnsAgain) {
  XsheetRecord* x = new_xsheet(2);
  ASSERT_NE(x, nullptr);
  XsheetWindow* w = xsheet_window_open(nullptr, x, nullptr, 0);
  ASSERT_NE(w, nullptr);
  XsheetTable* t = &w->panes->tables[0];
  ASSERT_NE(t->columns, nullptr);
  TableColumn* c = t->columns;
  const int32_t width_before = c->x_end - c->x_start;
  auto* data = static_cast<uint8_t*>(level_attribute_add(column_level(c), 4, 'A', 1));
  ASSERT_NE(data, nullptr);
  data[0] = 96;
  data[1] = 0;
  w->state &= ~kXsheetWindowRelayout;
  scene_notify(scene_, kNotifyLevelAttribute, column_level(c), 'A', 1);
  EXPECT_GT(c->x_end - c->x_start, width_before);
  EXPECT_TRUE(w->state & kXsheetWindowRelayout);
}

}  // namespace
