// The model sheet row: the items the window adds to the path input's menu (the name field's
// name, the path kept for a file sheet, a recent path, a missing recent entry) with the view
// resolving the changed path, and the check box cleared.
#include "tests/windows/picture/picture_window_fixture.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "gui/message_codes.h"
#include "gui/message_routing.h"
#include "windows/picture/model_sheet_row.h"
#include "windows/picture/model_sheet_view.h"
#include "windows/picture/side_panel.h"
#include "windows/picture/value_popup.h"

namespace {

constexpr int32_t kRowSheetW = 40, kRowSheetH = 20;
constexpr uint32_t kRowInk = 0xFF3060A0u;

class ModelSheetRowTest : public PictureWindowTest {
 protected:
  // A picture item of one colour, and the window open on another item.
  PictureWindow* open_with_sheet(const char* sheet_name, ObjectId* sheet) {
    *sheet = picture_item(sheet_name, std::vector<uint32_t>(size_t(kRowSheetW) * kRowSheetH, kRowInk), kRowSheetW,
                          kRowSheetH);
    const ObjectId edited =
        picture_item("edited", std::vector<uint32_t>(size_t(kRowSheetW) * kRowSheetH, 0), kRowSheetW, kRowSheetH);
    PictureWindow* w = open_on_item(edited);
    if (!w) return nullptr;
    w->state.item_record = object_slot_find(scene_, edited)->head;
    w->paint_panel_extent = 760;
    level_window_layout(level_);
    return w;
  }
  // The model sheet page shown with the path in its input.
  void sheet_page_show(PictureWindow* w, const char* path) {
    w->panel.model_sheet.value.choice = 1;
    picture_panel_page_set(w, kPageModelSheet);
    level_window_layout(level_);
    std::snprintf(w->panel.model_sheet_path, kPanelTextBytes, "%s", path);
  }
  // An item of the window's part of the path input's menu, as the input reports it.
  void path_menu_item(PictureWindow* w, uint32_t item) {
    static const char* const kItems[] = {"", "", "", "", "", "", "", "", "", "", "", nullptr};
    value_popup_bind(w, kItems);
    w->popup_value.choice = item;
    w->panel.model_path.gadget.input_flags |= INPUT_OWNER_ITEM;
    MessageRecord m{};
    m.target = &level_->window;
    m.code = MSG_CHANGED;
    payload_put_u32(&m, kPanelModelPath, 0);
    level_->window.handler(&m);
  }
};

TEST_F(ModelSheetRowTest, PathMenuItemsSetThePathAndTheViewFollows) {
  ObjectId sheet = 0;
  PictureWindow* w = open_with_sheet("model", &sheet);
  ASSERT_NE(w, nullptr);
  ModelSheetView& v = w->model_sheet;
  const struct {
    const char* what;
    const char* path_before;
    const char* name_field;
    const char* recent_first;
    uint32_t item;
    const char* path_after;
    int32_t sheet_after;
  } cases[] = {
      {"the name field's name", "", "model", "", 5, "model", int32_t(sheet)},
      {"a file sheet stays a file sheet", "/", "model", "", 6, "/", -7},
      {"the first recent path", "elsewhere", "", "model", 9, "model", int32_t(sheet)},
      {"a missing recent entry leaves the path", "elsewhere", "", "model", 10, "elsewhere", -7},
  };
  for (const auto& c : cases) {
    sheet_page_show(w, c.path_before);
    std::snprintf(level_->item_name, kLevelTextBytes, "%s", c.name_field);
    for (RecentSheet& r : v.recent) r = RecentSheet{};
    std::snprintf(v.recent[0].shown, sizeof v.recent[0].shown, "%s", c.recent_first);
    std::snprintf(v.recent[0].path, sizeof v.recent[0].path, "%s", c.recent_first);
    v.sheet = -7;  // a stale view: a changed path must make it resolve again
    path_menu_item(w, c.item);
    EXPECT_STREQ(w->panel.model_sheet_path, c.path_after) << c.what;
    EXPECT_EQ(v.sheet, c.sheet_after) << c.what;
    EXPECT_FALSE(w->panel.model_path.gadget.input_flags & INPUT_ENDED) << c.what << ": the changed mark is used up";
    EXPECT_FALSE(w->panel.model_path.gadget.input_flags & INPUT_OWNER_ITEM) << c.what;
  }
}

// A menu item chosen while the path is being typed ends the typing: the input lets the keyboard
// go, and the chosen path is shown.
TEST_F(ModelSheetRowTest, AMenuItemChosenWhileTypingEndsTheEdit) {
  ObjectId sheet = 0;
  PictureWindow* w = open_with_sheet("typed", &sheet);
  ASSERT_NE(w, nullptr);
  sheet_page_show(w, "elsewhere");
  ModelSheetView& v = w->model_sheet;
  std::snprintf(v.recent[0].shown, sizeof v.recent[0].shown, "typed");
  std::snprintf(v.recent[0].path, sizeof v.recent[0].path, "typed");
  GadgetRecord* input = &w->panel.model_path.gadget.gadget;
  bool typing = false, ended = false;
  std::vector<Step> steps = focused();
  steps.push_back(act([&] {
    const Rect& r = input->box.rect;
    xtest_move_to(observer_, xid(), (r.x1 + r.x2) / 2, (r.y1 + r.y2) / 2);
    button(true);
    button(false);
  }));
  steps.push_back(until([&] { return typing = level_->window.focus_gadget == input; }, 5));
  steps.push_back(act([&] {
    path_menu_item(w, 9);
    const Rect& r = input->box.rect;
    xtest_move_to(observer_, xid(), (r.x1 + r.x2) / 2 + 2, r.y2 + 6);
  }));
  steps.push_back(until([&] {
    ended = level_->window.focus_gadget != input;
    return ended && v.sheet == int32_t(sheet);
  }, 5));
  EXPECT_TRUE(run_steps(steps));
  EXPECT_TRUE(typing) << "a click in the input starts typing";
  EXPECT_TRUE(ended) << "the menu item ends the typing";
}

TEST_F(ModelSheetRowTest, ClearingTheCheckBoxGivesBackTheHeldSheetAndThePage) {
  ObjectId sheet = 0;
  PictureWindow* w = open_with_sheet("held", &sheet);
  ASSERT_NE(w, nullptr);
  sheet_page_show(w, "");
  std::snprintf(level_->item_name, kLevelTextBytes, "held");
  path_menu_item(w, 5);
  ASSERT_EQ(w->model_sheet.sheet, int32_t(sheet));
  w->panel.model_sheet.value.choice = 0;
  MessageRecord m{};
  m.target = &level_->window;
  m.code = MSG_CHANGED;
  payload_put_u32(&m, kPanelModelSheet, 0);
  level_->window.handler(&m);
  EXPECT_NE(w->panel_page, kPageModelSheet);
  EXPECT_EQ(w->model_sheet.held, 0) << "the held picture is given back";
}

}  // namespace
