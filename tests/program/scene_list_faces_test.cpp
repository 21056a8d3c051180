// The buttons of the scene list as the program draws them: the text of each, also of the Markers
// menu whose face the dialog draws itself, sits in the middle of its button; a scene made with
// a typed name leaves the name label drawn as it was.
#include "tests/support/program_widgets.h"

#include <X11/keysym.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "app/main_window.h"
#include "scene/movie_contents.h"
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

  // The steps that open the scene list from the main window.
  std::vector<Step> list_opening() {
    MainWindow* main = main_window();
    SceneListDialog* d = &main->scene_list;
    std::vector<Step> steps = activate(&main->window);
    steps.push_back({[this] {
      click_main_button(1);  // "Scenes..."
      return true;
    }});
    steps.push_back({[d] { return (d->window.flags & WINDOW_OPEN) && d->built; }, 20});
    for (const Step& s : activate(&d->window)) steps.push_back(s);
    return steps;
  }
};

TEST_F(SceneListFaces, ButtonTextsSitInTheMiddleOfTheirButtons) {
  SceneListDialog* d = &main_window()->scene_list;
  ASSERT_TRUE(run_steps(list_opening()));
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

TEST_F(SceneListFaces, ANewSceneOfATypedNameLeavesTheNameLabelDrawn) {
  SceneListDialog* d = &main_window()->scene_list;
  ASSERT_TRUE(run_steps(list_opening()));
  ASSERT_TRUE(wait_idle());
  const Rect label = d->name_label.gadget.box.rect;
  const std::vector<uint32_t> before = region_pixels(xid(&d->window), label);
  std::vector<Step> steps =
      field_typing([d] { return &d->window; }, [d] { return &d->name_field; }, "labelled", false);
  steps.push_back({[&] { return std::strcmp(d->name_buffer, "labelled") == 0; }, 10});
  steps.push_back({[&] {
    click_gadget_of(&d->window, d->scene_buttons[kButtonNewScene].gadget);
    return true;
  }, 5});
  steps.push_back({[&] { return scene_entry_find_by_name(movie(), "labelled") != nullptr; }, 10});
  EXPECT_TRUE(run_steps(steps));
  EXPECT_TRUE(wait_idle());
  EXPECT_EQ(region_pixels(xid(&d->window), label), before) << "the name label is not drawn as it was";
  EXPECT_TRUE(scene_removed("labelled"));
}

}  // namespace
