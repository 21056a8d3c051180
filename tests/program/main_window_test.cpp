// The main window of the program as it is assembled, worked with real input: Quit with a
// modified scene asks about it, "Save" of a scene without a movie file tells the user and ends
// the quit (a second Quit asks again), "Cancel" keeps the program and the scene's changes; the
// Movies dialog chooses the program's movie; a resize leaves no image of a button behind;
// "Editor..." opens an x-sheet window on a new scene.
#include "tests/support/program_fixture.h"

#include <cstring>
#include <string>

#include "app/layout_record.h"
#include "app/main_window.h"
#include "display/display_state.h"
#include "display/theme_colours.h"
#include "scene/current_movie.h"
#include "scene/movie_ops.h"
#include "scene/movie_record.h"
#include "scene/scene_life.h"
#include "scene/scene_notify.h"
#include "scene/scene_record.h"
#include "scene/xsheet_ops.h"
#include "windows/level/movies_dialog.h"
#include "windows/message/message_window.h"
#include "windows/xsheet/xsheet_window.h"

namespace {

constexpr uint32_t kSaveChangesText = 0x20002E;
constexpr uint32_t kNoSceneFileText = 0x100076;

class MainWindowProgram : public ProgramFixture {};

// The question's "Save" is answered with a click on it, then with Return.
// Fault: Return answered "Quit", the button before "Cancel": the program ended and every unsaved
// scene was lost.
TEST_F(MainWindowProgram, AModifiedSceneStopsTheQuitUntilTheUserAnswers) {
  for (const bool by_return : {false, true}) {
    SCOPED_TRACE(by_return ? "Return" : "a click on Save");
    MainWindow* main = main_window();
    XsheetRecord* xsheet = xsheet_new(nullptr, nullptr, nullptr, 0);
    ASSERT_NE(xsheet, nullptr);
    SceneRecord* scene = xsheet->scene;
    scene_set_modified(scene, 1);
    std::vector<Step> steps = activate(&main->window);
    steps.push_back({[this] {
      click_main_button(5);  // "Quit"
      return true;
    }});
    for (const Step& s : by_return ? message_keyed(kSaveChangesText, XK_Return) : message_answer(kSaveChangesText, 0))
      steps.push_back(s);  // "Save"
    // A scene of no movie has no file to go to: the user is told, and the quit stops there, with
    // no question asked again over the message.
    steps.push_back({[] { return message_of(kNoSceneFileText) != nullptr; }, 10});
    steps.push_back({[&] {
      EXPECT_EQ(message_of(kSaveChangesText), nullptr) << "a question covers the failure's message";
      EXPECT_TRUE(scene->flags & kSceneModified);
      EXPECT_TRUE(main->window.flags & WINDOW_OPEN);
      return true;
    }, 5});
    for (const Step& s : message_answer(kNoSceneFileText, 0)) steps.push_back(s);  // "OK."
    steps.push_back({[] { return message_of(kNoSceneFileText) == nullptr; }, 10});
    // Quit again asks again.
    steps.push_back({[this] {
      click_main_button(5);
      return true;
    }});
    for (const Step& s : message_answer(kSaveChangesText, 4)) steps.push_back(s);  // "Cancel"
    steps.push_back({[] { return message_of(kSaveChangesText) == nullptr; }, 10});
    EXPECT_TRUE(run_steps(steps));
    EXPECT_TRUE(main->window.flags & WINDOW_OPEN) << "the quit ended";
    EXPECT_TRUE(scene->flags & kSceneModified) << "the scene keeps its changes";
    // The case's scene goes again without changes, so that no later quit asks about it.
    scene_set_modified(scene, 0);
    scene_release(scene);
  }
}

TEST_F(MainWindowProgram, TheMoviesDialogChoosesTheProgramsMovie) {
  MainWindow* main = main_window();
  ASSERT_EQ(movie_create("alpha", nullptr, nullptr, 0), STATUS_OK);
  ASSERT_EQ(movie_create("beta", nullptr, nullptr, 0), STATUS_OK);
  MoviesDialog* d = &main->movies;
  std::vector<Step> steps = activate(&main->window);
  for (const Step& s : movie_choosing("beta")) steps.push_back(s);
  steps.push_back({[&] {
    EXPECT_STREQ(main->movie_name, "beta");
    EXPECT_EQ(d->movie, current_movie_get());
    click_gadget_of(&d->window, d->ok_button.gadget);
    return true;
  }});
  steps.push_back({[d] { return !movies_dialog_is_open(d); }, 10});
  EXPECT_TRUE(run_steps(steps));
  EXPECT_GT(layout_values().movies.width, 0) << "the placement is remembered";
}

// A resize lays the buttons out anew and leaves no image of a button at its old place: every
// pixel outside the buttons (and the resize grip) is the window's background. The window gets
// its size back at the end.
TEST_F(MainWindowProgram, AResizeLeavesNoImageOfAButtonAtItsOldPlace) {
  MainWindow* main = main_window();
  const int32_t width = main->window.width, height = main->window.height;
  const Rect old_first = main->buttons[0].gadget.box.rect;
  const int32_t w = width + 60, h = height + 40;
  std::vector<Step> steps = activate(&main->window);
  steps.push_back({[&] {
    XResizeWindow(observer_, xid(&main->window), unsigned(w), unsigned(h));
    XFlush(observer_);
    return true;
  }});
  steps.push_back({[&] { return main->window.width == w && main->window.height == h; }, 40});
  int stray = 0;
  steps.push_back({[&] {
    EXPECT_NE(std::memcmp(&old_first, &main->buttons[0].gadget.box.rect, sizeof old_first), 0);
    XSync(g_display.main.display, False);
    XImage* image = XGetImage(observer_, xid(&main->window), 0, 0, unsigned(w), unsigned(h), AllPlanes, ZPixmap);
    if (!image) return false;
    const uint32_t background = uint32_t(theme_colour_pixel(main->window.style) & 0xFFFFFF);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        bool on_button = false;
        for (const ButtonGadget& b : main->buttons) {
          const Rect& r = b.gadget.box.rect;
          on_button = on_button || (x >= r.x1 && x < r.x2 && y >= r.y1 && y < r.y2);
        }
        const bool on_grip = x >= w - g_display.grip_width && y >= h - g_display.grip_height;
        if (!on_button && !on_grip && uint32_t(XGetPixel(image, x, y) & 0xFFFFFF) != background) ++stray;
      }
    XDestroyImage(image);
    XResizeWindow(observer_, xid(&main->window), unsigned(width), unsigned(height));
    XFlush(observer_);
    return true;
  }});
  steps.push_back({[&] { return main->window.width == width && main->window.height == height; }, 10});
  EXPECT_TRUE(run_steps(steps));
  EXPECT_EQ(stray, 0) << "pixels of the window outside its buttons that are not its background";
}

TEST_F(MainWindowProgram, TheEditorButtonOpensAnXsheetWindowOnANewScene) {
  XsheetWindow* x = nullptr;
  std::vector<Step> steps = editor_opening(&x);
  std::string title;
  steps.push_back({[&] {
    title = x->title ? x->title : "";
    EXPECT_NE(x->xsheet, nullptr);
    click_gadget_of(&x->window, *xsheet_window_gadget(x, kXsClose));
    return true;
  }});
  steps.push_back({[] { return xsheet_windows_first() == nullptr; }, 5});
  EXPECT_TRUE(run_steps(steps));
  EXPECT_NE(title.find("Unsaved scene"), std::string::npos) << title;
}

}  // namespace
