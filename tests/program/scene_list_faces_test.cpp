// The buttons of the scene list as the program draws them: the text of each, also of the Markers
// menu whose face the dialog draws itself, sits in the middle of its button; a scene made with
// a typed name leaves the name label drawn as it was.
#include "tests/support/program_widgets.h"

#include <X11/keysym.h>

#include <cstdlib>
#include <cstring>

#include "app/main_window.h"
#include "scene/movie_contents.h"
#include "windows/level/scene_list_dialog.h"

namespace {

class SceneListFaces : public ProgramWidgetFixture {
 protected:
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
    const Rect ink = dark_ink(xid(&d->window), r);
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
