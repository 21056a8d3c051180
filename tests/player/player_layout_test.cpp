// The player window's layout through the server and the engine's loop: full-window mode, a view
// without room, the picture's even corner on the screen as the window moves, the frames measured
// again for full screen, a lost full-screen output window, leaving full screen when the player
// loses the focus, and the "Thumbnails" row.
#include <gtest/gtest.h>

#include "tests/player/player_fixture.h"

#include "compositor/compositor_flags.h"
#include "display/display_framebuffer.h"
#include "display/display_state.h"

namespace {

using namespace player_test;

class PlayerLayoutTest : public PlayerWindowTest {
 protected:
  void SetUp() override {
    PlayerWindowTest::SetUp();
    ASSERT_EQ(keymap_fill_defaults(), STATUS_OK);
  }
  // The picture's top left corner on the screen, from where the server has the window now.
  void picture_on_screen(int* x, int* y) {
    XSync(g_display.main.display, False);
    Window child;
    XTranslateCoordinates(observer_, player_xid(), DefaultRootWindow(observer_), player_.view_x,
                          player_.view_y, x, y, &child);
  }
  // The colour at a point of the screen, read from the root window.
  uint32_t screen_colour(int x, int y) {
    XSync(g_display.main.display, False);
    XImage* image = XGetImage(observer_, DefaultRootWindow(observer_), x, y, 1, 1, AllPlanes, ZPixmap);
    if (!image) return 0;
    const uint32_t p = uint32_t(XGetPixel(image, 0, 0)) & 0xFFFFFF;
    XDestroyImage(image);
    return 0xFF000000u | p;
  }
  Step resize(int32_t width, int32_t height) {
    return {[this, width, height] {
      XResizeWindow(observer_, player_xid(), unsigned(width), unsigned(height));
      XFlush(observer_);
      return true;
    }};
  }
  Step sized(int32_t width, int32_t height) {
    return {[this, width, height] {
              return player_.window.width == width && player_.window.height == height;
            }, 20};
  }
  // The player gets the focus, then its "Full screen" box is clicked.
  std::vector<Step> full_screen_steps() {
    std::vector<Step> steps = focus_player();
    steps.push_back({[this] {
                       click_player(player_.full_box.gadget);
                       return true;
                     }, 20});
    return steps;
  }
  // Binds the W key to "full_window" (no key has it in the player's context by default).
  void full_window_key() {
    const uint32_t list[] = {24, kActionDisable};
    ASSERT_EQ(keymap_set_key(22, list, nullptr), STATUS_OK);
  }
};

// "full_window" gives the view the whole window (every control out of sight, the frame composed
// at the larger size); the key again brings the controls back where they were. In full screen it
// leaves full screen first.
TEST_F(PlayerLayoutTest, FullWindowGivesTheViewTheWholeWindowAndBack) {
  full_window_key();
  ASSERT_EQ(open_player(&player_, scene_.list(), nullptr, 6, 0, 0), STATUS_OK);
  const Rect settings = player_.settings_button.gadget.box.rect;
  const int32_t width = player_.view_width;
  std::vector<Step> steps = focus_player();
  steps.push_back({[&] {
                     key(XK_w);
                     return true;
                   }, 20});
  steps.push_back({[&] {
                     EXPECT_TRUE(player_.full_window);
                     const Rect& area = player_.view_area;
                     EXPECT_EQ(area.x1, 0);
                     EXPECT_EQ(area.y1, 0);
                     EXPECT_EQ(area.x2, player_.window.width);
                     EXPECT_EQ(area.y2, player_.window.height);
                     for (GadgetRecord* g = player_.window.gadgets; g; g = g->next)
                       EXPECT_FALSE(g->flags & GADGET_ACTIVE) << "no control in the window";
                     EXPECT_GT(player_.view_width, width);
                     EXPECT_EQ(player_.screen_head.width, player_.view_width)
                         << "the frame composed at the larger size";
                     EXPECT_EQ(view_colour(), kGreen);
                     EXPECT_TRUE(view_white_bar());
                     key(XK_w);
                     return true;
                   }, 20});
  steps.push_back({[&] {
                     EXPECT_FALSE(player_.full_window);
                     EXPECT_TRUE(player_.settings_button.gadget.flags & GADGET_ACTIVE);
                     const Rect& r = player_.settings_button.gadget.box.rect;
                     EXPECT_TRUE(r.x1 == settings.x1 && r.y1 == settings.y1 && r.x2 == settings.x2 &&
                                 r.y2 == settings.y2);
                     EXPECT_TRUE(player_.layer_list.gadget.flags & GADGET_ACTIVE);
                     EXPECT_TRUE(player_.split_sizers[1].gadget.flags & GADGET_ACTIVE);
                     EXPECT_EQ(player_.view_width, width);
                     EXPECT_EQ(view_colour(), kGreen);
                     click_player(player_.full_box.gadget);
                     return true;
                   }, 20});
  steps.push_back({[&] {
                     EXPECT_TRUE(player_.full_screen);
                     EXPECT_TRUE(player_action(&player_, 24, false));
                     EXPECT_FALSE(player_.full_screen) << "full screen left first";
                     EXPECT_TRUE(player_.full_window);
                     return true;
                   }, 10});
  steps.push_back({[&] {
                     EXPECT_EQ(player_.view_area.x2, player_.window.width);
                     EXPECT_EQ(view_colour(), kGreen);
                     return true;
                   }, 10});
  EXPECT_TRUE(run_steps(steps, 4000));
}

// A window too small for the view composes nothing while it has no room (a step still moves the
// frame); once the view has room again the frame it stands on is composed and shown.
TEST_F(PlayerLayoutTest, AViewWithoutRoomComposesNothingUntilItHasRoomAgain) {
  ASSERT_EQ(open_player(&player_, scene_.list(), nullptr, 4, 0, 0), STATUS_OK);
  const int32_t width = player_.window.width, height = player_.window.height;
  count_renders();
  int composed_small = -1;
  std::vector<Step> steps = focus_player();
  // As wide as before (the list keeps its split): the view takes its old size again after.
  steps.push_back(resize(width, 80));
  steps.push_back(sized(width, 80));
  steps.push_back({[&] {
                     EXPECT_EQ(player_.view_width, 0) << "no room for the view";
                     EXPECT_TRUE(player_.context.flags & kContextComposeNothing);
                     g_renders.count = 0;
                     key(XK_Right);
                     return true;
                   }, 20});
  steps.push_back({[&] {
                     EXPECT_EQ(player_.play.current, 5u) << "the step moved the frame";
                     composed_small = g_renders.count;
                     return true;
                   }});
  steps.push_back(resize(width, height));
  steps.push_back(sized(width, height));
  steps.push_back({[&] {
                     EXPECT_FALSE(player_.context.flags & kContextComposeNothing);
                     EXPECT_GT(g_renders.count, 0) << "the frame composed again";
                     EXPECT_EQ(player_.screen_head.width, player_.view_width) << "at the old size";
                     EXPECT_EQ(view_colour(), kGreen) << "frame 5 on screen";
                     return true;
                   }, 10});
  EXPECT_TRUE(run_steps(steps, 4000));
  EXPECT_EQ(composed_small, 0) << "nothing composed while the view had no room";
}

// Moving the window keeps the picture's top left corner on an even pixel of the screen: a move by
// an odd number of pixels places the picture again, a move by an even number leaves it.
TEST_F(PlayerLayoutTest, AMovedWindowKeepsThePicturesCornerEven) {
  ASSERT_EQ(open_player(&player_, scene_.list(), nullptr, 6, 0, 0), STATUS_OK);
  struct Move {
    int dx, dy;
  };
  const Move moves[] = {{1, 0}, {0, 1}, {3, 3}, {2, 4}, {-1, -2}};
  struct Seen {
    int x, y, view_x, view_y;
    uint32_t colour;
  };
  std::vector<Seen> seen;
  int at_x = 0, at_y = 0;
  std::vector<Step> steps = focus_player();
  steps.push_back({[&] {
                     Window child;
                     XTranslateCoordinates(observer_, player_xid(), DefaultRootWindow(observer_), 0, 0,
                                           &at_x, &at_y, &child);
                     int x, y;
                     picture_on_screen(&x, &y);
                     seen.push_back({x, y, player_.view_x, player_.view_y, view_colour()});
                     return true;
                   }});
  for (const Move& m : moves) {
    steps.push_back({[&, m] {
                       at_x += m.dx;
                       at_y += m.dy;
                       XMoveWindow(observer_, player_xid(), at_x, at_y);
                       XFlush(observer_);
                       return true;
                     }, 20});
    steps.push_back({[&] {
                       int x, y;
                       picture_on_screen(&x, &y);
                       seen.push_back({x, y, player_.view_x, player_.view_y, view_colour()});
                       return true;
                     }});
  }
  EXPECT_TRUE(run_steps(steps, 4000));
  ASSERT_EQ(seen.size(), std::size(moves) + 1);
  for (size_t i = 0; i < seen.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(seen[i].x % 2, 0);
    EXPECT_EQ(seen[i].y % 2, 0);
    EXPECT_EQ(seen[i].colour, kGreen) << "the picture drawn at its place";
  }
  // The even move {2, 4} (the fifth sample) left the picture where it was in the window.
  EXPECT_EQ(seen[4].view_x, seen[3].view_x);
  EXPECT_EQ(seen[4].view_y, seen[3].view_y);
  EXPECT_NE(seen[1].view_x, seen[0].view_x) << "an odd move placed the picture again";
}

// Entering full screen measures the frames again for the output window's size, leaving it for the
// view's: the entry's size follows, and the picture put on screen has that size.
TEST_F(PlayerLayoutTest, FullScreenMeasuresTheFramesForItsSizeAndBack) {
  ASSERT_EQ(open_player(&player_, scene_.list(), nullptr, 6, 0, 0), STATUS_OK);
  const CompositorEntry* entry = scene_.list();
  const int32_t width = player_.view_width, height = player_.view_height;
  ASSERT_EQ(entry->width, width);
  struct Size {
    int32_t entry_width, entry_height, picture_width, picture_height, device_width, device_height;
  };
  std::vector<Size> sizes;
  auto look = [&] {
    sizes.push_back({entry->width, entry->height, player_.screen_head.width,
                     player_.screen_head.height, player_.full_device.head.width,
                     player_.full_device.head.height});
  };
  std::vector<Step> steps = full_screen_steps();
  steps.push_back({[&] {
                     EXPECT_TRUE(player_.full_screen);
                     look();
                     click_player(player_.full_box.gadget);  // the player keeps the focus
                     return true;
                   }, 20});
  steps.push_back({[&] {
                     EXPECT_FALSE(player_.full_screen);
                     look();
                     return true;
                   }});
  EXPECT_TRUE(run_steps(steps, 4000));
  ASSERT_EQ(sizes.size(), 2u);
  const Size& full = sizes[0];
  EXPECT_GT(full.device_width, width);
  EXPECT_EQ(full.entry_width, full.device_width) << "measured for the output window";
  EXPECT_EQ(full.entry_height, full.device_height);
  EXPECT_EQ(full.picture_width, full.device_width);
  EXPECT_EQ(full.picture_height, full.device_height);
  const Size& back = sizes[1];
  EXPECT_EQ(back.entry_width, width) << "measured for the view again";
  EXPECT_EQ(back.entry_height, height);
  EXPECT_EQ(back.picture_width, width);
  EXPECT_EQ(back.picture_height, height);
}

// A layout in full screen opens a lost output window again and goes on in full screen; when
// another device holds the output window, full screen is left and the view shows the frame.
TEST_F(PlayerLayoutTest, ALostFullScreenOutputIsOpenedAgainOrFullScreenLeft) {
  struct Case {
    const char* name;
    bool taken;  // another device holds the output window
  };
  const Case cases[] = {{"free", false}, {"taken", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(open_player(&player_, scene_.list(), nullptr, 6, 0, 0), STATUS_OK);
    const int32_t width = player_.window.width, height = player_.window.height;
    FramebufferDevice other;
    fb_device_init(&other);
    other.aspect = 37449;
    other.size_percent = 100;
    other.draw_target = &player_.window.target;
    bool other_open = false;
    std::vector<Step> steps = full_screen_steps();
    steps.push_back({[&] {
                       EXPECT_TRUE(player_.full_screen);
                       // The output window goes away under the player.
                       FramebufferDevice& d = player_.full_device;
                       d.head.control(d.head.target, kFbClose, 0);
                       if (c.taken) {
                         other_open = display_fb_open(&other) == STATUS_OK;
                         EXPECT_TRUE(other_open && (other.flags & kFbOutputWindowMade));
                       }
                       return true;
                     }});
    steps.push_back(resize(width + 40, height + 20));
    steps.push_back(sized(width + 40, height + 20));
    steps.push_back({[&] {
                       if (c.taken) {
                         EXPECT_FALSE(player_.full_screen) << "full screen left";
                         EXPECT_EQ(player_.full_value.choice, 0u);
                         EXPECT_EQ(player_.screen_head.width, player_.view_width);
                         // The other device's output window covers the player until it closes.
                         other.head.control(other.head.target, kFbClose, 0);
                         other_open = false;
                       } else {
                         EXPECT_TRUE(player_.full_screen);
                         EXPECT_NE(fb_image(&player_.full_device), nullptr) << "opened again";
                         EXPECT_EQ(screen_colour(640, 512), kGreen) << "the frame over the screen";
                         click_player(player_.full_box.gadget);  // full screen left
                       }
                       return true;
                     }, 10});
    // The frame in the view once the server has shown the window again.
    steps.push_back({[&] { return view_colour() == kGreen; }});
    EXPECT_TRUE(run_steps(steps, 4000));
    if (other_open) other.head.control(other.head.target, kFbClose, 0);
    player_close(&player_);
  }
}

// The player losing the focus ends full screen, also while a modifier key is held.
TEST_F(PlayerLayoutTest, LosingTheFocusLeavesFullScreenWhateverKeysAreHeld) {
  ASSERT_EQ(open_player(&player_, scene_.list(), nullptr, 6, 0, 0), STATUS_OK);
  const KeyCode shift = XKeysymToKeycode(observer_, XK_Shift_L);
  std::vector<Step> steps = full_screen_steps();
  steps.push_back({[&] {
                     EXPECT_TRUE(player_.full_screen);
                     XTestFakeKeyEvent(observer_, shift, True, CurrentTime);
                     XFlush(observer_);
                     return true;
                   }, 10});
  steps.push_back({[&] {
                     EXPECT_TRUE(player_.full_screen) << "a modifier alone keeps full screen";
                     xtest_focus(observer_, DefaultRootWindow(observer_));
                     return true;
                   }});
  steps.push_back({[&] { return !(player_.window.flags & WINDOW_ACTIVE); }, 10});
  steps.push_back({[&] {
                     EXPECT_FALSE(player_.full_screen) << "the deactivated player left full screen";
                     EXPECT_EQ(player_.full_value.choice, 0u);
                     XTestFakeKeyEvent(observer_, shift, False, CurrentTime);
                     XFlush(observer_);
                     return true;
                   }, 5});
  EXPECT_TRUE(run_steps(steps, 4000));
}

// "Thumbnails" stands at its measured width with its three buttons after it, or above them when
// the list is too narrow for both; they never overlap and stay inside the list's column.
TEST_F(PlayerLayoutTest, TheThumbnailsLabelAndItsButtonsDoNotOverlap) {
  struct Case {
    const char* name;
    int32_t split;  // the kept split: the width right of the list
    bool beside;    // the buttons after the label
  };
  // The window is 494 wide: lists of 150 (the first opening's), 60 (the narrowest) and 300.
  const Case cases[] = {{"first opening", 0, false}, {"narrowest", 480, false}, {"wide", 178, true}};
  auto overlap = [](const Rect& a, const Rect& b) {
    return a.x1 < b.x2 && b.x1 < a.x2 && a.y1 < b.y2 && b.y1 < a.y2;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fx_settings()->player_split = c.split;
    ASSERT_EQ(open_player(&player_, scene_.list(), nullptr, 0, 0, 0), STATUS_OK);
    ASSERT_TRUE(player_.thumbs_present);
    const int32_t label_width = player_.thumb_label.gadget.box.min_width;
    ASSERT_GT(label_width, 0);
    std::vector<Step> steps = focus_player();
    steps.push_back({[&] {
                       const Rect& list = player_.layer_list.gadget.box.rect;
                       const Rect& label = player_.thumb_label.gadget.box.rect;
                       const Rect& first = player_.thumb_buttons[0].gadget.box.rect;
                       EXPECT_TRUE(player_.thumb_label.gadget.flags & GADGET_ACTIVE);
                       EXPECT_EQ(label.x1, 8);
                       EXPECT_EQ(label.x2 - label.x1, std::min(label_width, list.x2 - 8))
                           << "the text's width";
                       EXPECT_GT(label.y1, list.y2) << "under the list";
                       if (c.beside)
                         EXPECT_LE(label.x2, first.x1) << "the buttons after the label";
                       else
                         EXPECT_LE(label.y2, first.y1) << "the label above its buttons";
                       for (const ButtonGadget& b : player_.thumb_buttons) {
                         const Rect& r = b.gadget.box.rect;
                         EXPECT_FALSE(overlap(label, r));
                         EXPECT_GE(r.x1, 8);
                         EXPECT_LE(r.x2, list.x2);
                         EXPECT_EQ(r.y2, player_.window.height - 8);
                       }
                       if (c.split == 0) {
                         XSync(g_display.main.display, False);
                         server_.screenshot(player_xid(), "player_thumbnails");
                       }
                       return true;
                     }, 10});
    EXPECT_TRUE(run_steps(steps, 4000));
    player_close(&player_);
  }
}

}  // namespace
