// Top-level windows under Xvfb: placement, properties seen by other clients, titles, cursors.
#include "tests/display/display_test_support.h"

#include "display/draw_target.h"
#include "display/user_attention.h"

namespace {

// The window-manager atoms exist on the server, as a window manager would have made them.
void intern_wm_atoms(const std::string& name) {
  Display* d = XOpenDisplay(name.c_str());
  // False makes the server create a missing atom. Atoms outlast the connection that made them,
  // until the server resets, so this must run before open_display, which looks for them.
  for (const char* atom : {"WM_PROTOCOLS", "WM_DELETE_WINDOW", "_NET_WM_WINDOW_TYPE",
                           "_NET_WM_WINDOW_TYPE_NORMAL", "_MOTIF_WM_HINTS"})
    XInternAtom(d, atom, False);
  XCloseDisplay(d);
}

class TopWindowTest : public DisplayFixture {
 protected:
  TopWindowTest() : DisplayFixture("1920x1080x24") {}
};

// The size is limited before the position. On the 1920x1080 screen a width of 200 leaves 1920 -
// 200 = 1720 as the largest x. A height of 5000 becomes 1080, which leaves only y = 0.
TEST_F(TopWindowTest, PlacementIsClampedToTheScreen) {
  open_display({{0, "white"}});
  WindowRecord* right = make_window(1900, 10, 200, 100, "Right");
  ASSERT_NE(right, nullptr);
  EXPECT_EQ(right->x, 1720);
  EXPECT_EQ(right->y, 10);
  WindowRecord* narrow = make_window(-5, 2000, 10, 5000, "Narrow");
  ASSERT_NE(narrow, nullptr);
  EXPECT_EQ(narrow->width, 24);
  EXPECT_EQ(narrow->height, 1080);
  EXPECT_EQ(narrow->x, 0);
  EXPECT_EQ(narrow->y, 0);
  // Without a window manager the frame offsets are 0 and plausible.
  EXPECT_EQ(right->platform.frame_dx, 0);
  EXPECT_EQ(right->platform.frame_dy, 0);
  EXPECT_EQ(right->platform.flags, 0u);
  std::string info = server_.run("xwininfo -id " + window_hex(right->platform.x_window));
  EXPECT_NE(info.find("Absolute upper-left X:  1720"), std::string::npos) << info;
  EXPECT_NE(info.find("Width: 200"), std::string::npos) << info;
  // Reading the position back from the server must not shift the record, as there is no frame to
  // allow for.
  x11_window_position_get(right);
  EXPECT_EQ(right->x, 1720);
}

TEST_F(TopWindowTest, PropertiesSeenByAnotherClient) {
  intern_wm_atoms(server_.name());
  open_display({{0, "white"}, {0x10, "gray80"}});
  // The grip has a width only when the window-manager atoms were found; without them it is 0, as
  // the next test shows.
  EXPECT_EQ(g_display.grip_width, 17);
  WindowRecord* window = make_window(50, 60, 320, 200, "Exposure sheet", 0x10);
  ASSERT_NE(window, nullptr);
  std::string props = server_.run("xprop -id " + window_hex(window->platform.x_window));
  EXPECT_NE(props.find("WM_CLASS(STRING) = \"Exposure sheet\", \"tamlo\""), std::string::npos)
      << props;
  EXPECT_NE(props.find("WM_PROTOCOLS(ATOM): protocols  WM_DELETE_WINDOW"), std::string::npos)
      << props;
  EXPECT_NE(props.find("_NET_WM_WINDOW_TYPE(ATOM) = _NET_WM_WINDOW_TYPE_NORMAL"),
            std::string::npos)
      << props;
  EXPECT_NE(props.find("_MOTIF_WM_HINTS(_MOTIF_WM_HINTS) = 0x1, 0xfffffffc, 0x0, 0x0"),
            std::string::npos)
      << props;
  EXPECT_NE(props.find("\"Exposure sheet\""), std::string::npos) << props;
  // The same minimum that widens the narrow window in the placement test is announced to the
  // window manager.
  EXPECT_NE(props.find("program specified minimum size: 24 by 24"), std::string::npos) << props;
  EXPECT_NE(props.find("user specified location: 50, 60"), std::string::npos) << props;
  EXPECT_NE(props.find("bitmap id # to use for icon"), std::string::npos) << props;
  // The dialog background is the dialog canvas colour.
  XSync(g_display.main.display, False);
  // gray80 is 80 percent of 255 = 204 = 0xCC in each channel. The window was made with 0x10 as its
  // background, not with the white of code 0.
  EXPECT_EQ(observer_->pixel(window->platform.x_window, 10, 10), 0xCCCCCCu);
}

TEST_F(TopWindowTest, WithoutWindowManagerAtomsTheirStepsAreSkipped) {
  open_display({{0, "white"}});
  // intern_wm_atoms is deliberately not called here, so the lookup yields 0 and the properties
  // that depend on it are left unset.
  EXPECT_EQ(g_display.motif_wm_hints, 0u);
  EXPECT_EQ(g_display.grip_width, 0);
  WindowRecord* window = make_window(0, 0, 100, 100, "Plain");
  ASSERT_NE(window, nullptr);
  std::string props = server_.run("xprop -id " + window_hex(window->platform.x_window));
  EXPECT_EQ(props.find("_MOTIF_WM_HINTS"), std::string::npos) << props;
  EXPECT_EQ(props.find("WM_PROTOCOLS"), std::string::npos) << props;
  // The corner-resize cursor needs the Motif hints: the arrow is shown instead.
  window_cursor_set(window, 8);
  EXPECT_EQ(window->platform.cursor, g_display.cursors[0]);
  window_cursor_set(window, 5);
  EXPECT_EQ(window->platform.cursor, g_display.cursors[5]);
  // An index without a cursor falls back to the arrow as well.
  window_cursor_set(window, 99);
  EXPECT_EQ(window->platform.cursor, g_display.cursors[0]);
  MessageRecord message{};
  message.target = window;
  // The button is tested first: without it the answer is 9. With it the call gets further and
  // answers 14, where the next test, which has the Motif atom, starts a drag and answers 0.
  EXPECT_EQ(window_resize_start(&message), 9);
  message.flags = MESSAGE_LEFT_BUTTON;
  EXPECT_EQ(window_resize_start(&message), 14);
}

TEST_F(TopWindowTest, OwnResizeDragWithoutMoveResize) {
  Display* d = XOpenDisplay(server_.name().c_str());
  // Only this atom is made. With _NET_WM_MOVERESIZE absent the program cannot hand the drag to a
  // window manager and has to follow it itself.
  XInternAtom(d, "_MOTIF_WM_HINTS", False);
  XCloseDisplay(d);
  open_display({{0, "white"}});
  ASSERT_EQ(g_display.net_wm_moveresize, 0u);
  WindowRecord* window = make_window(10, 10, 150, 120, "Resize");
  ASSERT_NE(window, nullptr);
  MessageRecord message{};
  message.target = window;
  message.flags = MESSAGE_LEFT_BUTTON;
  message.x = 140;
  message.y = 100;
  // The drag state is global, so it is cleared to keep leftovers from satisfying the checks below.
  g_own_resize_drag = OwnResizeDrag{};
  EXPECT_EQ(window_resize_start(&message), 0);
  EXPECT_TRUE(g_own_resize_drag.active);
  // The offsets are the distance from the pointer to the lower right corner: 150 - 140 = 10 and
  // 120 - 100 = 20. Keeping them lets the corner follow the pointer without a jump.
  EXPECT_EQ(g_own_resize_drag.offset_x, 10);
  EXPECT_EQ(g_own_resize_drag.offset_y, 20);
  // The corner-resize cursor exists with the Motif hints.
  window_cursor_set(window, 8);
  EXPECT_EQ(window->platform.cursor, g_display.cursors[8]);
}

TEST_F(TopWindowTest, NonLatinTitle) {
  open_display({{0, "white"}});
  WindowRecord* window = make_window(10, 10, 100, 100, "Plain");
  ASSERT_NE(window, nullptr);
  window->title = "Сцена 1 – カット";
  x11_window_title_set(window);
  // xprop is another client and could otherwise read the old title before the server has handled
  // the new one.
  XSync(g_display.main.display, False);
  std::string name =
      server_.run("xprop -id " + window_hex(window->platform.x_window) + " WM_NAME");
  // Checked ahead of the name, so that a missing input method shows up as such and not as a
  // puzzling title mismatch.
  ASSERT_NE(g_display.input_method, nullptr);
  // Through Xutf8SetWMProperties the name keeps every character (not a STRING of Latin-1).
  EXPECT_NE(name.find("\"Сцена 1 – カット\""), std::string::npos) << name;
  EXPECT_EQ(name.find("WM_NAME(STRING)"), std::string::npos) << name;
}

TEST_F(TopWindowTest, DestroyRelinksPredecessors) {
  open_display({{0, "white"}});
  WindowRecord* first = make_window(10, 10, 100, 100, "First");
  WindowRecord* second = make_window(20, 20, 100, 100, "Second");
  WindowRecord* third = make_window(30, 30, 100, 100, "Third");
  ASSERT_TRUE(first && second && third);
  // Each window holds the X id of the one made before it. When the middle one goes, the third must
  // point to the first, or it would keep the id of a destroyed window.
  EXPECT_EQ(second->platform.predecessor, first->platform.x_window);
  EXPECT_EQ(third->platform.predecessor, second->platform.x_window);
  // The id is saved because destroying sets it to 0 in the record. The record itself stays and can
  // still be read.
  Window gone = second->platform.x_window;
  x11_window_destroy(second);
  EXPECT_EQ(second->platform.x_window, 0u);
  EXPECT_EQ(third->platform.predecessor, first->platform.x_window);
  std::string tree = server_.run("xwininfo -root -children");
  EXPECT_EQ(tree.find(window_hex(gone)), std::string::npos);
  window_platform_destroy(second);  // nothing left to destroy
}

TEST_F(TopWindowTest, AttentionSetsTheUrgencyHintOfTheMainWindow) {
  open_display({{0, "white"}});
  request_attention();  // no window: nothing happens
  WindowRecord* main = make_window(10, 10, 100, 100, "Main");
  WindowRecord* other = make_window(200, 10, 100, 100, "Other");
  ASSERT_TRUE(main && other);
  // With two windows open, only the one made first gets the hint.
  request_attention();
  // The request is only flushed; wait until the server has handled it before looking.
  XSync(g_display.main.display, False);
  XWMHints* hints = XGetWMHints(observer_->display(), main->platform.x_window);
  ASSERT_NE(hints, nullptr);
  EXPECT_TRUE(hints->flags & XUrgencyHint);
  // The icon was set when the window was made. Its flag must survive, so the request has to add to
  // the existing hints and not replace them.
  EXPECT_TRUE(hints->flags & IconPixmapHint);
  XFree(hints);
  hints = XGetWMHints(observer_->display(), other->platform.x_window);
  ASSERT_NE(hints, nullptr);
  EXPECT_FALSE(hints->flags & XUrgencyHint);
  XFree(hints);
}

TEST_F(TopWindowTest, GripIsDrawnInTheCorner) {
  // Without these atoms the grip width would be 0 and there would be nothing to draw.
  intern_wm_atoms(server_.name());
  open_display({{0, "white"}, {0x520, "black"}});
  WindowRecord* window = make_window(10, 10, 100, 80, "Grip");
  ASSERT_NE(window, nullptr);
  DrawStackEntry entry{};
  draw_push(&entry, &window->target);
  window_grip_draw(window);  // style 0: a filled triangle
  draw_pop();
  XSync(g_display.main.display, False);
  Window w = window->platform.x_window;
  // The grip fits a 17 pixel square in the corner, x 83 to 99 and y 63 to 79. The first point lies
  // inside it near the corner, the second outside.
  EXPECT_EQ(observer_->pixel(w, 96, 76), 0x000000u);
  EXPECT_EQ(observer_->pixel(w, 80, 60), 0xFFFFFFu);
  int black = observer_->count(w, 70, 50, 30, 30, 0x000000);
  // Half the square is 17 * 17 / 2 = 144 pixels. The count must lie between 124 and 174, which
  // leaves room for how the slanted edge is rasterised but rules out a full square of 289.
  EXPECT_GT(black, 17 * 17 / 2 - 20);
  EXPECT_LT(black, 17 * 17 / 2 + 30);
}

}  // namespace
