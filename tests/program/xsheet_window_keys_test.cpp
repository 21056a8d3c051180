// Keys and titles of the x-sheet window of the program as it is assembled, with real keys: the
// key the manual gives for a level's properties opens them while the table holds the cursor,
// and a scene whose name does not fit the title shows as much of it as fits, as text.
#include "tests/program/xsheet_table_driving.h"

#include <X11/keysym.h>

#include <string>
#include <vector>

namespace {

class XsheetWindowKeys : public XsheetTableDriving {};

// Fault: the table took F9 for typing and dropped it, as a key without a character, so the
// level properties never opened from the keyboard.
TEST_F(XsheetWindowKeys, F9OpensThePropertiesOfTheCursorsLevel) {
  XsheetWindow* w = nullptr;
  std::vector<Step> steps = opened_at_a1("properties key", &w, {"a001"});
  for (const Step& s : cursor_to(&w, 0, 2)) steps.push_back(s);
  steps.push_back({[&] {
    key(XK_F9);
    return true;
  }});
  LevelPropertiesDialog* d = nullptr;
  steps.push_back({[&] {
    d = w->level_properties;
    return d && d->built && (d->window.flags & WINDOW_OPEN);
  }, 10});
  ASSERT_TRUE(run_steps(steps)) << "F9 opened no level properties";
  EXPECT_EQ(d->level, column_level(column_at(w->active_table, 0))) << "the properties are of the cursor's level";
  EXPECT_EQ(w->active_table->cursor_row, 2u) << "the cursor stays where it was";
  EXPECT_FALSE(w->active_table->flags & kTableEditorOpen) << "F9 opened the cell editor";
  EXPECT_TRUE(run_steps(properties_closing(d)));
  EXPECT_TRUE(run_steps(closing(&w)));
  EXPECT_TRUE(scene_removed("properties key"));
}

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
