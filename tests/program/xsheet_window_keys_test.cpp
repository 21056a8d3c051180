// Titles of the x-sheet window of the program as it is assembled: a scene whose name does not
// fit the title shows as much of it as fits, as text.
#include "tests/program/xsheet_table_driving.h"

#include <string>

namespace {

class XsheetWindowKeys : public XsheetTableDriving {};

// Fault: a title longer than the window keeps was put up in the texts' own form, so the
// quotation marks round the scene's name showed as the escapes they are stored as.
TEST_F(XsheetWindowKeys, ASceneNameTooLongForTheTitleIsCutAsText) {
  const std::string name(320, 'x');
  ASSERT_NE(scene_made(name.c_str(), {"main"}), nullptr);
  XsheetWindow* w = nullptr;
  ASSERT_TRUE(run_steps(xsheet_opening(name.c_str(), 0, &w)));
  ASSERT_TRUE(wait_idle());
  const std::string title = shown_title(xid(&w->window));
  EXPECT_EQ(title.rfind("Exposure sheet: \"xxxx", 0), 0u) << title.substr(0, 40);
  EXPECT_EQ(title.find('\\'), std::string::npos) << "the title shows an escape: " << title.substr(0, 40);
  EXPECT_GT(title.size(), 200u) << "the title lost the name";
  EXPECT_TRUE(run_steps(closing(&w)));
  EXPECT_TRUE(scene_removed(name.c_str()));
}

}  // namespace
