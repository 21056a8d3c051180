// Pictures captured from the capture layer's test device, played: the x-sheet window's Record
// opens the level window's Record panel, "Exposure sheet mode" puts the capture into frame 1,
// the level window is closed and the x-sheet window's "Play" shows that frame in the player.
// The test program asks for the test device before the program starts.
#include "tests/program/record_driving.h"

#include <set>
#include <vector>

#include "foundation/byte_order.h"
#include "scene/attribute_chain.h"
#include "scene/object_store.h"
#include "windows/picture/capture_into_level.h"

namespace {

class CapturedPlaybackProgram : public RecordDriving {};

// The aspect fraction in the header of the level's picture of the name; -1 without one.
int64_t stored_aspect_of(LevelWindow* l, const char* name) {
  ObjectSlot* slot = level_name_object(l, name);
  void* header = slot ? attribute_find_simple(object_head(slot)->next, 'H', 0, nullptr) : nullptr;
  return header ? be16_read(static_cast<const uint8_t*>(header) + 4) : -1;
}

// A capture of the test pattern keeps the field aspect the Record panel shows it with, and plays
// as the grey bars it holds, as the level window's thumbnails show it. Fault: the capture stored
// the aspect of the picture last loaded into the canvas, 0 in a level without pictures, and the
// compositor placed such a picture at no width, so the player (and To file, printing and the
// playlist) showed every frame white.
TEST_F(CapturedPlaybackProgram, ThePlayerShowsTheCapturedPicture) {
  XsheetWindow* w = nullptr;
  LevelWindow* l = nullptr;
  PictureWindow* p = nullptr;
  PlayerWindow* player = nullptr;
  int64_t stored_aspect = -1, field_aspect = 0;
  std::vector<Step> steps = record_opening("played", &w, &l, &p);
  // "Exposure sheet mode" on, so the capture goes into frame 1.
  const std::vector<Step> sheet_mode = {{[&] {
                                           click_gadget_of(&l->window, p->top.sheet_mode.gadget);
                                           return true;
                                         }, 5},
                                        {[&] { return (p->top.sheet_mode_value.choice & 1) != 0; }, 5}};
  for (const Step& s : first_capture(&l, &p, sheet_mode)) steps.push_back(s);
  const std::vector<Step> rest = {
      {[&] {
         stored_aspect = stored_aspect_of(l, "a1");
         field_aspect = int64_t(p->canvas_view.device.aspect);
         click_gadget_of(&l->window, l->close_button.gadget);
         return true;
       }, 5},
      {[&] { return !(l->window.flags & WINDOW_OPEN); }, 10},
      {[&] {
         xtest_focus(observer_, xid(&w->window));
         return true;
       }},
      {[&] { return (w->window.flags & WINDOW_ACTIVE) != 0; }, 10},
  };
  steps.insert(steps.end(), rest.begin(), rest.end());
  for (const Step& s : player_opening(&w, &player)) steps.push_back(s);
  steps.push_back({[&] { return player->screen_head.picture.words != nullptr; }, 20});  // a frame on screen
  EXPECT_TRUE(run_steps(steps));
  EXPECT_EQ(stored_aspect, field_aspect) << "the picture keeps the field aspect it was shown at";
  ASSERT_NE(player, nullptr);
  ASSERT_TRUE(wait_idle());
  EXPECT_EQ(player->shown_frame, 0u);
  const std::vector<uint32_t> shown =
      region_pixels(xid(&player->window), Rect{player->view_x, player->view_y, player->view_x + player->view_width,
                                               player->view_y + player->view_height});
  ASSERT_FALSE(shown.empty());
  const std::set<uint32_t> colours(shown.begin(), shown.end());
  EXPECT_GE(colours.size(), 4u) << "the player shows no bars";
  EXPECT_LT(*colours.begin() >> 16, 0x80u) << "the player shows no dark bar";
  std::vector<Step> closing = {{[&] {
                                  click_gadget_of(&player->window, player->close_button.gadget);
                                  return true;
                                }, 5},
                               {[&] { return !(player->window.flags & WINDOW_OPEN); }, 10}};
  for (const Step& s : closing_unsaved(&w)) closing.push_back(s);
  EXPECT_TRUE(run_steps(closing));
}

}  // namespace
