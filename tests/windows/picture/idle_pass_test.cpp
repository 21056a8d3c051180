// The Paint variant's idle pass and outline timer in a picture window on a private X server: a
// morph drag leaves the stale canvas to the morph pointer, a stale model sheet view is drawn on
// its page and forgotten elsewhere, and a timer tick of a polled window runs the idle pass while
// an unpolled one only redraws the outline.
#include "tests/windows/picture/picture_window_fixture.h"

#include <vector>

#include "windows/picture/model_sheet.h"
#include "windows/picture/model_sheet_view.h"
#include "windows/picture/painting_input.h"
#include "windows/picture/panel_events.h"
#include "windows/picture/picture_window.h"
#include "windows/picture/side_panel.h"

namespace {

class IdlePassTest : public PictureWindowTest {
 protected:
  PictureWindow* open_idle(const char* name) {
    PictureWindow* w = open_on_item(picture_item(name, std::vector<uint32_t>(size_t(20) * 10, 0xFFFFFFFF), 20, 10));
    if (!w) return nullptr;
    w->paint_panel_extent = 760;
    EXPECT_EQ(level_window_layout(level_), STATUS_OK);
    return w;
  }
  // A picture item as the window's model sheet: drawing it swaps the picture in (held).
  void sheet_set(PictureWindow* w) {
    const ObjectId sheet = picture_item("model", std::vector<uint32_t>(size_t(16) * 8, 0xFF00FF00), 16, 8);
    w->model_sheet.sheet = int32_t(sheet);
    w->model_sheet.width = 16;
    w->model_sheet.height = 8;
  }
};

// While a morph drag runs (the morph pointer composes the canvas on the idle poll) the idle pass
// leaves the painting's stale canvas alone; without one it composes the canvas.
TEST_F(IdlePassTest, AMorphDragLeavesTheStaleCanvasToTheMorphPointer) {
  PictureWindow* w = open_idle("morphed");
  ASSERT_NE(w, nullptr);
  for (const bool morphing : {true, false}) {
    w->input.canvas_stale = true;
    w->state.flags |= kDisplayEnclosePass;
    if (morphing) w->state.flags |= kInputHandedOff;
    else w->state.flags &= ~kInputHandedOff;
    panel_idle_pass(w);
    EXPECT_EQ(w->input.canvas_stale, morphing) << morphing;
  }
}

TEST_F(IdlePassTest, AStaleModelSheetIsDrawnOnItsPageOnly) {
  PictureWindow* w = open_idle("sheeted");
  ASSERT_NE(w, nullptr);
  sheet_set(w);
  w->model_sheet.stale = true;
  panel_idle_pass(w);
  EXPECT_EQ(w->model_sheet.held, 0) << "another page shows: the sheet is not drawn";
  EXPECT_FALSE(w->model_sheet.stale) << "and the mark is dropped";
  w->panel.model_sheet.value.choice = 1;
  picture_panel_page_set(w, kPageModelSheet);
  w->model_sheet.stale = true;
  panel_idle_pass(w);
  EXPECT_EQ(w->model_sheet.held, w->model_sheet.sheet) << "the sheet was drawn";
  EXPECT_FALSE(w->model_sheet.stale);
}

// With a selection, a tick of a polled window is an idle pass (the stale view is drawn), while
// an unpolled window's tick leaves the idle work to the next pass.
TEST_F(IdlePassTest, ATimerTickOfAPolledWindowRunsTheIdlePass) {
  PictureWindow* w = open_idle("ticked");
  ASSERT_NE(w, nullptr);
  sheet_set(w);
  w->panel.model_sheet.value.choice = 1;
  picture_panel_page_set(w, kPageModelSheet);
  w->state.flags |= kPictureFlagSelectionActive;
  // Unpolled first: the sheet is drawn only by the polled tick.
  for (const bool polled : {false, true}) {
    if (polled) level_window_poll_start(level_);
    else level_window_poll_stop(level_);
    ASSERT_EQ(level_->window.list_kind == 2, polled);
    w->model_sheet.stale = true;
    panel_timer_tick(w, false);
    EXPECT_EQ(w->model_sheet.held == w->model_sheet.sheet, polled) << "polled " << polled;
  }
  w->state.flags &= ~kPictureFlagSelectionActive;
  level_window_poll_stop(level_);
}

}  // namespace
