// The level window's item strip in the program as it is assembled: when an item it lists
// changes (a picture painted: the scene hears of the object alone, its folder stays as it was)
// a tip that shows the item's old picture is taken down and the item's row is drawn again; a
// thumbnail row shows its picture however wide the strip is dragged; when the current picture is
// deleted from the strip's menu, the item field follows the row the strip moves to.
#include "tests/program/paint_driving.h"
#include "tests/program/record_driving.h"

#include <algorithm>
#include <cstring>

#include "gui/backing_store.h"
#include "gui/list_view.h"

#include "scene/scene_notify.h"
#include "windows/level/item_list_rows.h"
#include "windows/level/level_window.h"

namespace {

class LevelStripProgram : public XsheetTableDriving {};

class LevelStripThumbnailsProgram : public PaintWindowDriving {};

class LevelStripDeleteProgram : public RecordDriving {
 protected:
  static constexpr uint32_t kAskDeleteItems = 0x2000C4;
  static constexpr int kDeleteEntry = 3;  // "Delete item"
};

// In Record, the current picture a12 deleted through the strip's menu: the strip moves to a11,
// and "Item:" names a11 with it. A capture then goes into a11; no picture comes back under the
// deleted name.
// Fault: the field kept "a12", and the capture made a new picture a12 while the strip showed
// a11.
TEST_F(LevelStripDeleteProgram, TheItemFieldFollowsTheStripPastADeletedPicture) {
  XsheetWindow* w = nullptr;
  LevelWindow* l = nullptr;
  PictureWindow* p = nullptr;
  std::vector<Step> steps = strip_opening("deleted", &w, {"a11", "a12"}, 0);  // Record
  steps.push_back({[&] {
    l = w->level_window;
    p = l && (l->window.flags & WINDOW_OPEN) ? picture_window_of(l) : nullptr;
    return p && p->record.built && list_row_count(&l->item_strip) == 2;
  }, 20});
  int passes = 0;
  steps.push_back({[&] { return list_row_click(&l->window, l->item_strip, 1, &passes); }, 5});
  steps.push_back(settled([&] { return std::strcmp(l->item_name, "a12") == 0; }));
  ASSERT_TRUE(run_steps(steps));
  ASSERT_TRUE(wait_idle());
  ASSERT_STREQ(l->item_name, "a12");
  const ObjectSlot* a11 = level_name_object(l, "a11");
  ASSERT_NE(a11, nullptr);
  const ObjectId a11_id = object_id_of(a11);
  steps = context_menu_choose(xid(&l->window), [&](int* x, int* y) { row_point(l->item_strip, 1, x, y); },
                              l->strip_menu, kDeleteEntry);
  for (const Step& s : message_answer(kAskDeleteItems, 0)) steps.push_back(s);  // "Delete"
  steps.push_back(settled([&] { return level_name_object(l, "a12") == nullptr; }));
  ASSERT_TRUE(run_steps(steps));
  ASSERT_TRUE(wait_idle());
  ASSERT_EQ(level_name_object(l, "a12"), nullptr) << "a12 was deleted";
  EXPECT_EQ(l->item_strip.current_row, 0u);
  EXPECT_EQ(l->current_item & 0xFFFFF000u, a11_id & 0xFFFFF000u);
  EXPECT_STREQ(l->item_name, "a11") << "the item field names the picture the window moved to";
  const ObjectSlot* before = level_name_object(l, "a11");
  ASSERT_NE(before, nullptr);
  const bool a11_empty = !object_head(const_cast<ObjectSlot*>(before))->next;
  ASSERT_TRUE(a11_empty) << "a11 holds no picture yet";
  ASSERT_TRUE(run_steps(first_capture(&l, &p, {}))) << "the capture wrote nothing";
  ASSERT_TRUE(wait_idle());
  EXPECT_EQ(level_name_object(l, "a12"), nullptr) << "the capture made the deleted picture again";
  const ObjectSlot* after = level_name_object(l, "a11");
  ASSERT_NE(after, nullptr);
  EXPECT_TRUE(object_head(const_cast<ObjectSlot*>(after))->next) << "a11 took no picture";
  EXPECT_TRUE(closed_without_saving(&w));
  EXPECT_TRUE(scene_removed("deleted"));
}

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

// The strip widened with the sizer between the picture and the level window's side, then
// "Thumbnails": the rows are tall and wide, more than one off-screen buffer holds, and the new
// picture's thumbnail (white: no level colour) shows in its row.
// Fault: a row larger than a buffer is drawn in bands, and the picture was shown only when its
// box lay whole in the buffer the row was drawn into, so no band showed it: the row held an
// empty frame.
TEST_F(LevelStripThumbnailsProgram, AWideThumbnailRowShowsItsPicture) {
  XsheetWindow* x = nullptr;
  PictureWindow* p = nullptr;
  ASSERT_TRUE(run_steps(picture_shown("wide", &x, &p)));
  ASSERT_TRUE(wait_idle());
  LevelWindow* l = p->level;
  // The sizer that stands between the picture and the side: the taller of the two.
  const auto tall = [](const SizerGadget& s) {
    const Rect& r = s.gadget.box.rect;
    return r.y2 - r.y1 > r.x2 - r.x1;
  };
  ASSERT_TRUE(tall(l->pane_sizer) || tall(l->strip_sizer));
  const GadgetRecord& sizer = tall(l->pane_sizer) ? l->pane_sizer.gadget : l->strip_sizer.gadget;
  int sx = 0, sy = 0;
  hit_centre(sizer, &sx, &sy);
  const Window window = xid(&l->window);
  const int32_t narrow = l->item_strip.view.x2 - l->item_strip.view.x1;
  std::vector<Step> steps = {acted([&] {
                               xtest_move_to(observer_, window, sx, sy);
                               button(true);
                             }),
                             acted([&] { xtest_move_to(observer_, window, sx - 150, sy); }),
                             acted([&] { xtest_move_to(observer_, window, sx - 300, sy); }),
                             acted([&] { button(false); }),
                             acted([&] { click_gadget_of(&l->window, l->thumbnails_control.gadget); }),
                             settled([&] { return level_strip_view_mode(l) == 1; })};
  // The pointer rests where no gadget lights up or opens a tip.
  steps.push_back({[&] {
    int px = 0, py = 0;
    if (!free_point(&l->window, p->panel.area_rects[1], &px, &py)) return false;
    xtest_move_to(observer_, window, px, py);
    return true;
  }, 5});
  ASSERT_TRUE(run_steps(steps));
  ASSERT_TRUE(wait_idle());
  ASSERT_EQ(level_strip_view_mode(l), 1u);
  const ListGadget& list = l->item_strip;
  const int32_t width = list.view.x2 - list.view.x1;
  ASSERT_GT(width, narrow + 200) << "the drag widened the strip";
  ASSERT_GE(int64_t(width) * list.row_height, backing_store_limit()) << "a row fits one buffer";
  ASSERT_EQ(list.top_row, 0u);
  const Rect row = {list.view.x1, list.view.y1, list.view.x2, std::min(list.view.y2, list.view.y1 + list.row_height)};
  const std::vector<uint32_t> pixels = region_pixels(window, row);
  ASSERT_FALSE(pixels.empty());
  const int64_t white = std::count(pixels.begin(), pixels.end(), 0xFFFFFFu);
  // The thumbnail box is about 1.5 times as wide as it is high, less its frame and margins.
  const int64_t box = int64_t(list.row_height) * list.row_height / 2;
  screenshot(window, "level_strip_wide_thumbnail");
  EXPECT_GT(white, box) << "the row shows " << white << " white pixels, no picture";
  EXPECT_TRUE(run_steps(saving(&x)));
}

}  // namespace
