// The level window's item strip in the program as it is assembled: when an item it lists
// changes (a picture painted: the scene hears of the object alone, its folder stays as it was)
// a tip that shows the item's old picture is taken down and the item's row is drawn again.
#include "tests/program/xsheet_table_driving.h"

#include <cstring>

#include "scene/scene_notify.h"
#include "windows/level/item_list_rows.h"
#include "windows/level/level_window.h"

namespace {

class LevelStripProgram : public XsheetTableDriving {};

// Fault: the strip had no row refresh for a changed item; its tip kept the item's old preview.
TEST_F(LevelStripProgram, AChangedItemTakesDownItsTip) {
  ASSERT_NE(scene_made("strip", {"main"}), nullptr);
  XsheetWindow* w = nullptr;
  std::vector<Step> steps = xsheet_opening("strip", 0, &w);
  steps.push_back({[this, &w] {
    items_made(w, {"a001", "a002"});
    click_gadget_of(&w->window, *xsheet_window_gadget(w, kXsRecord));
    return true;
  }, 5});
  steps.push_back({[&w] {
    LevelWindow* l = w->level_window;
    return l && (l->window.flags & WINDOW_OPEN) && l->strip_head && l->strip_head->next;
  }, 20});
  ASSERT_TRUE(run_steps(steps));
  ASSERT_TRUE(wait_idle());
  LevelWindow* l = w->level_window;
  auto id_of = [l](const char* name) -> int32_t {
    for (NameNode* n = l->strip_head; n; n = n->next)
      if (n->name && std::strcmp(n->name, name) == 0) return int32_t(object_id_of(object_slot_of(n)));
    return 0;
  };
  const int32_t shown = id_of("a002"), other = id_of("a001");
  ASSERT_NE(shown, 0);
  ASSERT_NE(other, 0);
  // A tip is up about a002 (item_tip_show keeps its id); a001 changes: the tip stays.
  l->strip_binding.tip_item = shown;
  scene_notify_object(w->xsheet->scene, ObjectId(other));
  ASSERT_TRUE(wait_idle());
  EXPECT_EQ(l->strip_binding.tip_item, shown) << "the tip went for another item's change";
  // a002 changes: its tip goes.
  scene_notify_object(w->xsheet->scene, ObjectId(shown));
  ASSERT_TRUE(wait_idle());
  EXPECT_EQ(l->strip_binding.tip_item, 0) << "the tip still shows the changed item";
  EXPECT_TRUE(run_steps(closing_unsaved(&w)));
  EXPECT_TRUE(scene_removed("strip"));
}

}  // namespace
