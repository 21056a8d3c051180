// The x-sheet window's "Path:" field in the program as it is assembled: it shows the folder the
// item list shows from the window's first drawing on.
#include "tests/program/xsheet_table_driving.h"

#include <vector>

namespace {

class XsheetPathFieldProgram : public XsheetTableDriving {};

// Fault: the window wrote the scene's root "/" into the field's text after the field was laid
// out, and nothing laid it out again, so the field of a window opened from the main window's
// "Editor" stayed blank until a later edit redrew it.
TEST_F(XsheetPathFieldProgram, ThePathFieldShowsTheRootFolderAtOpening) {
  struct Case {
    const char* what;
    bool from_scene_list;
  };
  for (const Case& c : {Case{"Editor", false}, Case{"scene list", true}}) {
    SCOPED_TRACE(c.what);
    XsheetWindow* w = nullptr;
    if (c.from_scene_list) {
      ASSERT_NE(scene_made("path", {"main"}), nullptr);
      ASSERT_TRUE(run_steps(xsheet_opening("path", 0, &w)));
    } else {
      ASSERT_TRUE(run_steps(editor_opening(&w)));
    }
    ASSERT_TRUE(wait_idle());
    EXPECT_STREQ(w->path_text, "/");
    const GadgetRecord* field = xsheet_window_gadget(w, kXsPath);
    ASSERT_NE(field, nullptr);
    const Rect r = field->box.rect;
    const Rect ink = dark_ink(xid(&w->window), Rect{r.x1 + 2, r.y1 + 2, r.x2 - 2, r.y2 - 2});
    EXPECT_LT(ink.x1, ink.x2) << "the field shows no text";
    ASSERT_TRUE(run_steps(closing(&w)));
  }
}

}  // namespace
