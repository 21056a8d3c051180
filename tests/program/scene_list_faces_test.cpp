// The buttons of the scene list as the program draws them: the text of each, also of the Markers
// menu whose face the dialog draws itself, sits in the middle of its button.
#include "tests/support/program_widgets.h"

#include <algorithm>
#include <cstdlib>

#include "app/main_window.h"
#include "windows/level/scene_list_dialog.h"

namespace {

class SceneListFaces : public ProgramWidgetFixture {
 protected:
  // The box of the dark (text) pixels of a gadget, relative to its rect; empty when none.
  Rect ink_of(Window window, const Rect& r) {
    const std::vector<uint32_t> pixels = region_pixels(window, r);
    const int32_t w = r.x2 - r.x1;
    Rect ink{w, r.y2 - r.y1, -1, -1};
    for (size_t i = 0; i < pixels.size(); ++i) {
      const uint32_t p = pixels[i];
      const uint32_t light = std::max({p >> 16, (p >> 8) & 0xFF, p & 0xFF});
      if (light >= 0x40) continue;
      const int32_t x = int32_t(i) % w, y = int32_t(i) / w;
      ink = {std::min(ink.x1, x), std::min(ink.y1, y), std::max(ink.x2, x + 1), std::max(ink.y2, y + 1)};
    }
    return ink;
  }
};

TEST_F(SceneListFaces, ButtonTextsSitInTheMiddleOfTheirButtons) {
  MainWindow* main = main_window();
  SceneListDialog* d = &main->scene_list;
  std::vector<Step> steps = activate(&main->window);
  steps.push_back({[this] {
    click_main_button(1);  // "Scenes..."
    return true;
  }});
  steps.push_back({[d] { return (d->window.flags & WINDOW_OPEN) && d->built; }, 20});
  ASSERT_TRUE(run_steps(steps));
  ASSERT_TRUE(wait_idle());
  struct Case {
    int button;
    const char* name;
  };
  static const Case kCases[] = {
      {kButtonNewScene, "New scene"},
      {kButtonMarkers, "Markers"},
      {kButtonLoadFile, "Load file"},
  };
  for (const Case& c : kCases) {
    const Rect r = d->scene_buttons[c.button].gadget.box.rect;
    const Rect ink = ink_of(xid(&d->window), r);
    ASSERT_LT(ink.x1, ink.x2) << c.name << ": no text drawn";
    const int32_t left = ink.x1, right = (r.x2 - r.x1) - ink.x2;
    const int32_t top = ink.y1, bottom = (r.y2 - r.y1) - ink.y2;
    EXPECT_LE(std::abs(left - right), 3) << c.name << ": text " << left << " from the left, "
                                         << right << " from the right";
    EXPECT_LE(std::abs(top - bottom), 3) << c.name << ": text " << top << " from the top, "
                                         << bottom << " from the bottom";
  }
}

}  // namespace
