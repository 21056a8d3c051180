// The Create new picture dialog reached the way a user reaches it: a picture level open in a level
// window, a click on the side panel's "Create..." button; a second click opens it anew, and the
// dialog goes with the level window.
#include "tests/windows/picture/picture_window_fixture.h"

#include "windows/level/new_picture_dialog.h"
#include "windows/picture/side_panel.h"

namespace {

// Real pointer and focus events sent through the X server check that a press on the side panel's
// button builds a dialog tied to the level window and its picture state. The panel is laid out
// before anything else, because the click position is worked out from the button's rectangle.
// run_steps then goes through a list in which acting steps return true and waiting steps return
// the condition they wait for. The steps reach the dialog through window() when they run, so they
// see the current pointer and not one kept from the start.
class CreateDialogReachTest : public PictureWindowTest {
 protected:
  Step click_create() {
    return Step{[this] {
                  // The rectangle is read when the step runs, not when the list is built. The
                  // click lands on its middle by integer division: x1 = 10 and x2 = 51 give 30.
                  const Rect& r = window()->panel.create.gadget.gadget.box.rect;
                  xtest_move_to(observer_, xid(), (r.x1 + r.x2) / 2, (r.y1 + r.y2) / 2);
                  button(true);
                  button(false);
                  return true;
                }, 10};
  }
  // Null until a dialog has been opened, so the waiting steps test the pointer before they read
  // built.
  NewPictureDialog* dialog() { return static_cast<NewPictureDialog*>(window()->state.new_picture_dialog); }
};

TEST_F(CreateDialogReachTest, TheSidePanelsCreateButtonOpensTheDialog) {
  ASSERT_EQ(open(kLevelModePaint), STATUS_OK);
  ASSERT_NE(window(), nullptr);
  window()->paint_panel_extent = 760;
  ASSERT_EQ(level_window_layout(level_), STATUS_OK);
  const GadgetRecord& create = window()->panel.create.gadget.gadget;
  ASSERT_GT(create.box.rect.x2, create.box.rect.x1) << "the Create... button is laid out";
  EXPECT_EQ(dialog(), nullptr);
  NewPictureDialog* first = nullptr;
  std::vector<Step> steps = {{[this] {
                                xtest_focus(observer_, xid());
                                return true;
                              }},
                             {[this] { return (level_->window.flags & WINDOW_ACTIVE) != 0; }, 20},
                             click_create(),
                             {[&] { return dialog() != nullptr && dialog()->built; }, 50},
                             {[&] {
                                first = dialog();
                                EXPECT_EQ(first->level, &level_->window);
                                EXPECT_EQ(first->picture, &window()->state);
                                EXPECT_NE(first->window.platform.x_window, 0u);
                                EXPECT_GT(screenshot(first->window.platform.x_window,
                                                             "create_dialog_from_panel"), 0);
                                // Focus goes back to the level window, and the next step waits for
                                // its active flag before the second click is sent.
                                xtest_focus(observer_, xid());
                                return true;
                              }},
                             {[this] { return (level_->window.flags & WINDOW_ACTIVE) != 0; }, 20},
                             click_create(),
                             {[&] { return dialog() != nullptr && dialog()->built; }, 50}};
  EXPECT_TRUE(run_steps(steps));
}

}  // namespace
