// The Paint variant's panel events in a picture window on a private X server, driven with XTest
// through the level window's event loop: Help and Close act on their key's release, the shadow
// mask and palette coupling toggles, the "Line smoothing:" menu reaching the painting input, and
// the level window's stop ending a batch.
#include "tests/windows/picture/picture_window_fixture.h"

#include <vector>

#include "foundation/service_hooks.h"
#include "gui/message_codes.h"
#include "gui/message_routing.h"
#include "windows/picture/picture_parts.h"
#include "windows/picture/side_panel.h"

namespace {

class PanelEventsTest : public PictureWindowTest {
 protected:
  // Whether the level window was already closed when the script ended (the fixture closes it
  // then in any case). A loop left without windows ends without asking the script.
  void script_ending() override {
    script_ended_ = true;
    closed_at_end_ = !(level_->window.flags & WINDOW_OPEN);
    PictureWindowTest::script_ending();
  }
  void open_panel() {
    ASSERT_EQ(open(kLevelModePaint), STATUS_OK);
    ASSERT_NE(window(), nullptr);
    window()->paint_panel_extent = 760;
    ASSERT_EQ(level_window_layout(level_), STATUS_OK);
  }
  void key_edge(KeySym sym, bool down) {
    XTestFakeKeyEvent(observer_, XKeysymToKeycode(observer_, sym), down ? True : False, CurrentTime);
    XFlush(observer_);
  }
  void with_modifier(KeySym modifier, KeySym sym) {
    key_edge(modifier, true);
    key_edge(sym, true);
    key_edge(sym, false);
    key_edge(modifier, false);
  }
  Step focused() {
    return {[this] {
              xtest_focus(observer_, xid());
              return (level_->window.flags & WINDOW_ACTIVE) != 0;
            }, 10};
  }
  bool closed_at_end_ = false;
  bool script_ended_ = false;
};

TEST_F(PanelEventsTest, HelpActsOnceOnTheReleaseOfItsKey) {
  open_panel();
  PictureWindow* w = window();
  // The help the key shows is a window of its own: the manual viewer, or the topic's text.
  std::vector<WindowRecord*> before;
  std::vector<Step> steps{focused()};
  steps.push_back(act([&] {
    before = open_windows();
    key_edge(XK_Help, true);
  }));
  steps.push_back(act([&] {
    EXPECT_TRUE(windows_opened_since(before).empty()) << "the press only arms the key";
    EXPECT_TRUE(w->help_key_held);
    key_edge(XK_Help, false);
  }));
  steps.push_back(act([&] {
    EXPECT_EQ(windows_opened_since(before).size(), 1u);
    EXPECT_FALSE(w->help_key_held);
    // A release with nothing armed is left alone.
    key_edge(XK_Shift_L, true);
    key_edge(XK_Shift_L, false);
  }));
  steps.push_back(act([&] { EXPECT_EQ(windows_opened_since(before).size(), 1u); }, 1));
  ASSERT_TRUE(run_steps(steps));
}

TEST_F(PanelEventsTest, CloseKeyClosesTheWindowOnlyWhenReleased) {
  open_panel();
  std::vector<Step> steps{focused()};
  steps.push_back(act([&] {
    key_edge(XK_Control_L, true);
    key_edge(XK_q, true);
  }));
  bool released = false;
  steps.push_back(act([&] {
    EXPECT_TRUE(level_->window.flags & WINDOW_OPEN) << "still open while the key is down";
    key_edge(XK_q, false);
    key_edge(XK_Control_L, false);
    released = true;
  }));
  // The loop ends by itself once its last window has closed.
  steps.push_back({[&] { return !(level_->window.flags & WINDOW_OPEN); }, 1});
  run_steps(steps, 3000);
  EXPECT_TRUE(released);
  EXPECT_TRUE(!script_ended_ || closed_at_end_) << "the release closed the window";
}

TEST_F(PanelEventsTest, ShadowMaskKeyTogglesSignalAndFakeColours) {
  open_panel();
  PictureWindow* w = window();
  // Each press from the mode before it: Space toggles real and signal colours, Shift with it
  // the fake colours.
  const struct {
    bool shift;
    uint32_t mode;
  } presses[] = {{false, 1}, {false, 0}, {true, 2}, {true, 0}, {true, 2}, {false, 0}, {false, 1}, {true, 2}};
  w->panel.shadow.value.choice = 0;
  std::vector<Step> steps{focused()};
  for (const auto& p : presses) {
    steps.push_back(act([&] {
      if (p.shift) with_modifier(XK_Shift_L, XK_space);
      else key(XK_space);
    }));
    steps.push_back(act([&] { EXPECT_EQ(w->panel.shadow.value.choice, p.mode) << "shift " << p.shift; }, 1));
  }
  ASSERT_TRUE(run_steps(steps));
}

TEST_F(PanelEventsTest, CouplingKeyTogglesUnlessTheMovieScopeRowIsCurrent) {
  open_panel();
  PictureWindow* w = window();
  w->state.flags &= ~(kDisplayCoupling | kDisplayMovieScope);
  std::vector<Step> steps{focused()};
  steps.push_back(act([&] { key(XK_k, true); }));
  steps.push_back(act([&] {
    EXPECT_TRUE(w->state.flags & kDisplayCoupling);
    EXPECT_EQ(w->panel.coupling.value.choice, 1u);
    key(XK_k, true);
  }));
  steps.push_back(act([&] {
    EXPECT_FALSE(w->state.flags & kDisplayCoupling);
    EXPECT_EQ(w->panel.coupling.value.choice, 0u);
    w->state.flags |= kDisplayMovieScope;
    key(XK_k, true);
  }));
  steps.push_back(act([&] {
    EXPECT_FALSE(w->state.flags & kDisplayCoupling) << "the movie scope takes no coupling";
    EXPECT_EQ(w->panel.coupling.value.choice, 0u);
  }, 1));
  ASSERT_TRUE(run_steps(steps));
}

TEST_F(PanelEventsTest, LineSmoothingMenuReachesThePaintingInput) {
  open_panel();
  PictureWindow* w = window();
  tool_page_switch(w, kToolDraw, 0);
  ASSERT_EQ(level_window_layout(level_), STATUS_OK);
  ButtonGadget& menu = w->panel.smoothing.gadget;
  ASSERT_TRUE(shown(menu.gadget)) << "the draw page shows the menu";
  w->line_smoothing = 0;
  std::vector<Step> steps{focused()};
  // The menu opens on the press and takes the entry the button is released on.
  steps.push_back(act([&] {
    int x, y;
    hit_centre(menu.gadget, &x, &y);
    xtest_move_to(observer_, xid(), x, y);
    button(true);
  }, 10));
  steps.push_back({[&] {
                     if (!(menu.button_flags & BUTTON_POPUP_OPEN)) return false;
                     int x, y;
                     popup_entry_centre(menu, 2, &x, &y);
                     xtest_move_to(observer_, xid(), x, y);
                     return true;
                   }, 10});
  steps.push_back(act([&] { button(false); }, 10));
  steps.push_back({[&] { return w->panel.smoothing.value.choice != 0; }, 20});
  steps.push_back(act([&] {
    EXPECT_EQ(w->line_smoothing, w->panel.smoothing.value.choice) << "the strokes use the chosen smoothing";
  }, 1));
  ASSERT_TRUE(run_steps(steps));
}

TEST_F(PanelEventsTest, StopEndsARunningBatchAtItsNextStep) {
  open_panel();
  PictureWindow* w = window();
  uint32_t pending[] = {uint32_t(-5), uint32_t(-6), 0};
  level_->pending_list = pending;
  MessageRecord m{};
  m.target = &level_->window;
  m.code = MSG_CHANGED;
  payload_put_u32(&m, kLevelStop, 0);
  // Without a batch the list stays.
  picture_panel_event(&m);
  EXPECT_EQ(pending[0], uint32_t(-5));
  w->state.flags |= kPictureFlagBatch;
  m.code = MSG_CHANGED;
  picture_panel_event(&m);
  EXPECT_EQ(pending[0], 0u);
  EXPECT_EQ(pending[1], uint32_t(-6));
  w->state.flags &= ~kPictureFlagBatch;
  level_->pending_list = nullptr;
}

}  // namespace
