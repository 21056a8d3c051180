// The x-sheet window's Record button in the program as it is assembled: each entry of its menu
// opens the level window in that entry's own mode.
#include "tests/program/xsheet_table_driving.h"

#include <vector>

#include "files/rights_file.h"
#include "windows/level/level_window.h"

namespace {

class XsheetRecordProgram : public XsheetTableDriving {};

// Fault: every entry opened the level window in the mode that follows the current item (an
// empty window without one).
TEST_F(XsheetRecordProgram, EachEntryOfTheRecordMenuOpensTheLevelWindowInItsMode) {
  ASSERT_NE(scene_made("record", {"main"}), nullptr);
  XsheetWindow* w = nullptr;
  ASSERT_TRUE(run_steps(xsheet_opening("record", 0, &w)));
  XsheetGadget* record = xsheet_gadget_entry(w, kXsRecord);
  ASSERT_NE(record, nullptr) << "the user may record";
  // A fresh data root's user may do all four: the menu's entries, in order, and the content
  // each opens (the picture content's capture and paint forms).
  ASSERT_EQ(read_rights_file() & (kRightDigitizePicture | kRightDrawPicture | kRightEditMovements), 0u);
  const struct {
    const char* what;
    int32_t mode, variant;
  } entries[] = {{"Record", kLevelModePicture, 1}, {"Paint", kLevelModePicture, 2},
                 {"Sounds", kLevelModeSound, -1}, {"Movers", kLevelModeMover, -1}};
  for (int entry = 0; entry < 4; ++entry) {
    SCOPED_TRACE(entries[entry].what);
    std::vector<Step> steps = choice_pick(&w, kXsRecord, entry);
    steps.push_back({[&] { return w->level_window && (w->level_window->window.flags & WINDOW_OPEN); }, 10});
    EXPECT_TRUE(run_steps(steps));
    ASSERT_TRUE(wait_idle());
    ASSERT_NE(w->level_window, nullptr);
    EXPECT_EQ(w->level_window->mode, entries[entry].mode);
    if (entries[entry].variant >= 0) EXPECT_EQ(w->level_window->variant, entries[entry].variant);
  }
  std::vector<Step> closing = {{[&] {
    click_gadget_of(&w->window, *xsheet_window_gadget(w, kXsClose));
    return true;
  }, 5}};
  closing.push_back({[] { return xsheet_windows_first() == nullptr; }, 5});
  EXPECT_TRUE(run_steps(closing));
}

}  // namespace
