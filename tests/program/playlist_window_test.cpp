// The playlist window the main window's "Playlist" opens: at its first size every button of its
// rows shows its whole text.
#include "tests/support/program_fixture.h"

#include <string>

#include "app/main_window.h"
#include "app/playlist_opening.h"
#include "player/playlist_window.h"
#include "player/playlist_window_ops.h"

namespace {

// The case opens the window by a click in the running main window, waits until it is built and
// idle, then compares the box of each attached, active button with the minimum width held in that
// same box.
class PlaylistWindowProgram : public ProgramFixture {};

TEST_F(PlaylistWindowProgram, OpensWideEnoughForTheTextsOfItsButtons) {
  PlaylistWindow* w = &app_playlist_window();
  std::vector<Step> steps = activate(&main_window()->window);
  steps.push_back({[this] {
    click_main_button(3);  // "Playlist"
    return true;
  }});
  steps.push_back({[w] { return playlist_window_is_open(w) && w->built; }, 20});
  ASSERT_TRUE(run_steps(steps));
  ASSERT_TRUE(wait_idle());
  int shown = 0;
  auto check = [&](const ButtonGadget& b) {
    bool attached = false;
    // Matching is by address, so the buttons must reach this check by reference: a copy's gadget
    // would never be found in the window's list, and the button would be skipped.
    for (const GadgetRecord* g = w->window.gadgets; g; g = g->next) attached = attached || g == &b.gadget;
    if (!attached || !(b.gadget.flags & GADGET_ACTIVE)) return;
    ++shown;
    const Rect& r = b.gadget.box.rect;
    const GadgetValue* v = static_cast<const GadgetValue*>(b.gadget.value);
    EXPECT_GE(r.x2 - r.x1, b.gadget.box.min_width)
        << "\"" << (v ? value_text(v, 0) : "") << "\" is cut in a window " << w->window.width << " wide";
    EXPECT_LE(r.x2, w->window.width);
  };
  for (const ButtonGadget& b : w->edit_buttons) check(b);
  for (const ButtonGadget& b : w->bottom_buttons) check(b);
  // Skipped buttons fail nothing, so without this count the case would pass with no button
  // measured.
  EXPECT_GE(shown, 2);
}

}  // namespace
