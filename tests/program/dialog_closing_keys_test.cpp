// The keys after a dialog of the x-sheet window closes, in the program as it is assembled, with
// real input: the level properties closed with their Close and the "Save as" picker cancelled
// hand the keys back to the x-sheet window, so Down moves its cursor and a cell typed into takes
// the text without a click first. Both ways the keys reach windows are tried: following the
// pointer (no window manager: the X focus is the pointer root) and held by the dialog (a window
// manager gave it the focus); in the second the pointer rests away from every window.
#include "tests/program/xsheet_table_driving.h"

#include <X11/keysym.h>

#include <string>
#include <vector>

#include "scene/scene_record.h"
#include "windows/level/scene_picker_window.h"

namespace {

enum class KeysWay { kFollowPointer, kHeldByDialog };

class DialogClosingKeys : public XsheetTableDriving {
 protected:
  // The steps that give the open dialog the keys the way asked.
  std::vector<Step> keys_given(std::function<const WindowRecord*()> dialog, KeysWay way) {
    if (way == KeysWay::kHeldByDialog)
      return {{[this, dialog] {
                 focus_anew(xid(dialog()));
                 return true;
               }},
              {[dialog] { return (dialog()->flags & WINDOW_ACTIVE) != 0; }, 20}};
    return {{[this] {
              xtest_focus(observer_, PointerRoot);
              return true;
            }},
            handled()};
  }

  // A point of the screen that no window covers; false when none of the corners is bare.
  bool bare_point(int* x, int* y) {
    Window root = DefaultRootWindow(observer_);
    const int w = DisplayWidth(observer_, DefaultScreen(observer_));
    const int h = DisplayHeight(observer_, DefaultScreen(observer_));
    for (const auto& [px, py] : {std::pair{w - 3, h - 3}, std::pair{w - 3, 3}, std::pair{3, h - 3}}) {
      int rx, ry;
      Window child = None;
      XTranslateCoordinates(observer_, root, root, px, py, &rx, &ry, &child);
      if (child == None) {
        *x = px;
        *y = py;
        return true;
      }
    }
    return false;
  }

  // After the dialog closed: the pointer rests on cell A3 when the keys follow it, else on bare
  // screen; then Down and "a001" typed with Return. The cursor goes from A1 to A2, takes the
  // text there and goes on to A3.
  std::vector<Step> keys_typed(XsheetWindow** w, KeysWay way) {
    return {acted([this, w, way] {
              int x, y;
              if (way == KeysWay::kFollowPointer) {
                pointer_to_cell(*w, 0, 2);
              } else if (bare_point(&x, &y)) {
                xtest_move_to(observer_, DefaultRootWindow(observer_), x, y);
              } else {
                ADD_FAILURE() << "no bare point on the screen";
              }
            }),
            acted([this] { key(XK_Down); }),
            settled([w] { return (*w)->active_table->cursor_row == 1; }),
            acted([this] {
              type("a001");
              key(XK_Return);
            }),
            settled([w] { return (*w)->active_table->cursor_row == 2; })};
  }

  void keys_reached(XsheetWindow* w) {
    EXPECT_TRUE(w->window.flags & WINDOW_ACTIVE) << "the x-sheet window is not the active window";
    EXPECT_EQ(w->active_table->cursor_row, 2u) << "the keys did not reach the x-sheet window";
    const std::vector<std::string> texts = column_texts(w, 0);
    EXPECT_TRUE(texts.size() >= 2 && texts[1] == "a001") << "A2 did not take the typed text";
  }

  // The steps that close the window, dropping the typed change when there is one.
  std::vector<Step> closed(XsheetWindow** w) {
    return (*w)->xsheet->scene->flags & kSceneModified ? closing_unsaved(w) : closing(w);
  }

  static const char* way_name(KeysWay way) {
    return way == KeysWay::kFollowPointer ? "keys follow the pointer" : "keys held by the dialog";
  }
};

TEST_F(DialogClosingKeys, TheLevelPropertiesClosedGiveTheKeysBackToTheXsheetWindow) {
  for (const KeysWay way : {KeysWay::kFollowPointer, KeysWay::kHeldByDialog}) {
    SCOPED_TRACE(way_name(way));
    XsheetWindow* w = nullptr;
    LevelPropertiesDialog* d = nullptr;
    std::vector<Step> steps = opened_at_a1("properties keys", &w, {"a001"});
    steps.push_back(acted([this] { key(XK_F9); }));
    steps.push_back({[&] {
      d = w->level_properties;
      return d && d->built && (d->window.flags & WINDOW_OPEN);
    }, 10});
    for (const Step& s : keys_given([&] { return &d->window; }, way)) steps.push_back(s);
    steps.push_back(acted([&] { click_gadget_of(&d->window, d->close_button.gadget); }));
    steps.push_back({[&] { return !(d->window.flags & WINDOW_OPEN); }, 10});
    for (const Step& s : keys_typed(&w, way)) steps.push_back(s);
    ASSERT_TRUE(run_steps(steps));
    keys_reached(w);
    ASSERT_TRUE(run_steps(closed(&w)));
    EXPECT_TRUE(scene_removed("properties keys"));
  }
}

TEST_F(DialogClosingKeys, TheSaveAsPickerCancelledGivesTheKeysBackToTheXsheetWindow) {
  ScenePicker* picker = &main_window()->scene_picker;
  const auto view = [picker] { return static_cast<ScenePickerWindow*>(picker->view); };
  for (const KeysWay way : {KeysWay::kFollowPointer, KeysWay::kHeldByDialog}) {
    SCOPED_TRACE(way_name(way));
    XsheetWindow* w = nullptr;
    std::vector<Step> steps = opened_at_a1("picker keys", &w, {"a001"});
    steps.push_back(acted([&] { click_gadget_of(&w->window, *xsheet_window_gadget(w, kXsSaveAs)); }));
    steps.push_back({[&] { return picker->window && (picker->window->flags & WINDOW_OPEN) && picker->view; }, 20});
    for (const Step& s : keys_given([&] { return &view()->window; }, way)) steps.push_back(s);
    steps.push_back(acted([&] {
      ScenePickerWindow* v = view();
      click_gadget_of(&v->window, v->buttons[v->button_count - 1].gadget);  // Cancel
    }));
    steps.push_back({[&] { return picker->window == nullptr; }, 10});
    for (const Step& s : keys_typed(&w, way)) steps.push_back(s);
    ASSERT_TRUE(run_steps(steps));
    keys_reached(w);
    ASSERT_TRUE(run_steps(closed(&w)));
    EXPECT_TRUE(scene_removed("picker keys"));
  }
}

}  // namespace
