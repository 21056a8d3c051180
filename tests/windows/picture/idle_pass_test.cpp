// The Paint variant's idle pass and outline timer in a picture window on a private X server: a
// morph drag takes the pass's pointer step (not while a leak closure is open), a stale model
// sheet view is drawn on its page and forgotten elsewhere, and a timer tick of a polled window
// runs the idle pass while an unpolled one only redraws the outline.
#include "tests/windows/picture/picture_window_fixture.h"

#include <vector>

#include "windows/picture/model_sheet.h"
#include "windows/picture/painting_input.h"
#include "windows/picture/panel_events.h"
#include "windows/picture/side_panel.h"

namespace {

int g_morph_steps = 0;
bool g_morphing = false;
bool morph_active(PictureWindow*) { return g_morphing; }
void morph_step(PictureWindow*) { ++g_morph_steps; }
int g_renders = 0;
void render_count(PictureWindow*) { ++g_renders; }

class IdlePassTest : public PictureWindowTest {
 protected:
  void SetUp() override {
    PictureWindowTest::SetUp();
    g_morph_steps = g_renders = 0;
    g_morphing = false;
  }
  void TearDown() override {
    panel_event_hooks_install(nullptr);
    PictureWindowTest::TearDown();
  }
  PictureWindow* open_idle(const char* name) {
    PictureWindow* w = open_on_item(picture_item(name, std::vector<uint32_t>(size_t(20) * 10, 0xFFFFFFFF), 20, 10));
    if (!w) return nullptr;
    w->paint_panel_extent = 760;
    EXPECT_EQ(level_window_layout(level_), STATUS_OK);
    PanelEventHooks hooks = *panel_event_hooks();
    hooks.morph_drag_active = morph_active;
    hooks.morph_pointer_idle = morph_step;
    hooks.model_sheet_render = render_count;
    panel_event_hooks_install(&hooks);
    return w;
  }
};

TEST_F(IdlePassTest, AMorphDragTakesThePointerStepUnlessAClosureIsOpen) {
  PictureWindow* w = open_idle("morphed");
  ASSERT_NE(w, nullptr);
  const struct {
    bool morphing, closure;
    int steps;
  } cases[] = {{false, false, 0}, {true, false, 1}, {true, true, 0}};
  for (const auto& c : cases) {
    g_morph_steps = 0;
    g_morphing = c.morphing;
    if (c.closure) w->state.flags |= kInputClosure;
    else w->state.flags &= ~kInputClosure;
    panel_idle_pass(w);
    EXPECT_EQ(g_morph_steps, c.steps) << c.morphing << " " << c.closure;
  }
  w->state.flags &= ~kInputClosure;
}

TEST_F(IdlePassTest, AStaleModelSheetIsDrawnOnItsPageOnly) {
  PictureWindow* w = open_idle("sheeted");
  ASSERT_NE(w, nullptr);
  w->model_sheet.stale = true;
  panel_idle_pass(w);
  EXPECT_EQ(g_renders, 0) << "another page shows";
  EXPECT_FALSE(w->model_sheet.stale) << "and the mark is dropped";
  w->panel.model_sheet.value.choice = 1;
  picture_panel_page_set(w, kPageModelSheet);
  w->model_sheet.stale = true;
  panel_idle_pass(w);
  EXPECT_EQ(g_renders, 1);
  EXPECT_FALSE(w->model_sheet.stale);
}

// With a selection, a tick of a polled window is an idle pass (the stale view is drawn), while
// an unpolled window's tick leaves the idle work to the next pass.
TEST_F(IdlePassTest, ATimerTickOfAPolledWindowRunsTheIdlePass) {
  PictureWindow* w = open_idle("ticked");
  ASSERT_NE(w, nullptr);
  w->panel.model_sheet.value.choice = 1;
  picture_panel_page_set(w, kPageModelSheet);
  w->state.flags |= kPictureFlagSelectionActive;
  for (const bool polled : {false, true}) {
    g_renders = 0;
    if (polled) level_window_poll_start(level_);
    else level_window_poll_stop(level_);
    ASSERT_EQ(level_->window.list_kind == 2, polled);
    w->model_sheet.stale = true;
    panel_timer_tick(w, false);
    EXPECT_EQ(g_renders, polled ? 1 : 0) << "polled " << polled;
  }
  w->state.flags &= ~kPictureFlagSelectionActive;
  level_window_poll_stop(level_);
}

}  // namespace
