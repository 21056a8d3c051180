// The input task's state machine with the real loop under Xvfb: activation, grabs, hover,
// keys, tips and the selection, driven by synthetic events.
#include "tests/gui/x_engine_support.h"

namespace {

// The tests run the loop with a callback that acts as a small state machine. It sends the next
// synthetic event only once the message caused by the last one has been logged, and returns true
// to end the loop. That keeps the order of messages independent of how many turns the loop takes.
class PointerInput : public XEngineFixture {
 protected:
  // The codes one receiver got, in order, leaving out idle polls.
  std::vector<std::string> sequence(const std::vector<std::string>& whom) {
    std::vector<std::string> out;
    for (const Received& r : received()) {
      bool wanted = false;
      for (const std::string& w : whom) wanted |= r.who == w;
      // Motion and cursor messages are left out as well as idle polls, so tests that compare whole
      // sequences don't have to list them.
      if (!wanted || r.code == MSG_IDLE || r.code == MSG_MOTION || r.code == MSG_CURSOR) continue;
      char text[64];
      // Gives the name, the code in hex and a suffix for MF_OFF, as in "A:20" when a window
      // becomes active and "A:20-off" when it stops being so.
      std::snprintf(text, sizeof text, "%s:%x%s", r.who.c_str(), r.code,
                    (r.flags & MF_OFF) ? "-off" : "");
      out.push_back(text);
    }
    return out;
  }

  // The MF_OFF state has to match exactly, so waiting for the start of a grab is not satisfied by
  // the message that ends it.
  bool got(const std::string& who, uint32_t code, bool off = false) {
    for (const Received& r : received())
      if (r.who == who && r.code == code && bool(r.flags & MF_OFF) == off) return true;
    return false;
  }
};

TEST_F(PointerInput, PressOnAnInactiveWindowDeactivatesActivatesThenGrabs) {
  TestWindow* a = open_window("A", 10, 10, 200, 150);
  TestWindow* b = open_window("B", 300, 10, 200, 150);
  make_gadget("ga", a, {10, 10, 60, 40});
  make_gadget("gb", b, {20, 20, 80, 60});
  int step = 0;
  run_loop([&](int) {
    // "A" has to be active before the press on "B", or there would be no deactivation to see. The
    // point (30, 30) is inside "gb", so the grab goes to that gadget.
    switch (step) {
      case 0: focus_in(a); ++step; break;
      case 1: if (got("A", MSG_ACTIVATION)) { pointer(b, ButtonPress, 30, 30); ++step; } break;
      case 2:
        if (got("gb", MSG_GRAB)) {
          // In X the state of a button event describes the buttons just before it, so a release of
          // button 1 still carries Button1Mask.
          pointer(b, ButtonRelease, 30, 30, Button1Mask);
          ++step;
        }
        break;
      case 3: return got("gb", MSG_GRAB, true);
    }
    return false;
  }, 20000);
  std::vector<std::string> seq = sequence({"A", "B", "gb"});
  // The old window is told first, then the new one, and only then does the grab start. Both the
  // start and the end of the grab reach the gadget before its window.
  std::vector<std::string> want = {"A:20", "A:20-off", "B:20", "gb:8000", "B:8000", "gb:8000-off",
                                   "B:8000-off"};
  EXPECT_EQ(seq, want);
  EXPECT_EQ(drag_record()->active_window, nullptr);  // forgotten when the windows went
}

TEST_F(PointerInput, ReleaseOverAGadgetThatKeepsTheFocusSendsMessage64) {
  TestWindow* a = open_window("A", 10, 10, 200, 150);
  TestGadget* input = make_gadget("input", a, {10, 10, 100, 40});
  // With this flag cleared the release leaves the focus where it is. The gadget then gets
  // MSG_RELEASE_KEPT and no MSG_GRAB with MF_OFF.
  input->gadget.flags &= ~GADGET_RELEASE_ENDS_GRAB;
  int step = 0;
  GadgetRecord* focus_after = nullptr;
  run_loop([&](int) {
    switch (step) {
      case 0: focus_in(a); ++step; break;
      case 1: if (got("A", MSG_ACTIVATION)) { pointer(a, ButtonPress, 20, 20); ++step; } break;
      case 2:
        if (got("input", MSG_GRAB)) {
          pointer(a, ButtonRelease, 20, 20, Button1Mask);
          ++step;
        }
        break;
      case 3:
        if (got("input", MSG_RELEASE_KEPT)) {
          // Copied inside the loop, because the windows are gone once run_loop returns.
          focus_after = a->window.focus_gadget;
          return true;
        }
    }
    return false;
  }, 20000);
  EXPECT_EQ(focus_after, &input->gadget);
  EXPECT_FALSE(got("input", MSG_GRAB, true));
}

TEST_F(PointerInput, KeysGoToTheFocusChainOrToAHoveredKeyGadget) {
  TestWindow* a = open_window("A", 10, 10, 200, 150);
  TestGadget* keys = make_gadget("keys", a, {10, 10, 100, 40},
                                 GADGET_ACTIVE | GADGET_TAKES_MESSAGES | GADGET_KEYS_UNDER_POINTER);
  int step = 0;
  uint32_t hovered_flags = 0;
  run_loop([&](int) {
    switch (step) {
      case 0: focus_in(a); ++step; break;
      case 1:
        if (got("A", MSG_ACTIVATION)) {
          key(a, XK_a);  // no hover yet: through the (empty) focus chain to the window
          ++step;
        }
        break;
      case 2:
        // The pointer moves only after the first key has arrived; a hover that came earlier could
        // send that key to the gadget instead.
        if (got("A", MSG_KEY)) {
          pointer(a, MotionNotify, 20, 20);
          ++step;
        }
        break;
      case 3:
        if (got("keys", MSG_HOVER)) {
          // Read while the pointer is still over the gadget, as the hover flag describes that
          // moment only.
          hovered_flags = uint32_t(keys->gadget.flags);
          key(a, XK_b);
          ++step;
        }
        break;
      case 4: return received_by("keys", MSG_KEY).size() == 1;
    }
    return false;
  }, 20000);
  EXPECT_TRUE(hovered_flags & GADGET_HOVER);
  auto first = received_by("A", MSG_KEY);
  ASSERT_GE(first.size(), 1u);
  // The flags show which way each key went: through the focus chain for the window, straight to
  // the gadget as an engine notice for the hovered one.
  EXPECT_TRUE(first[0].flags & MF_FOCUS_CHAIN);
  auto to_gadget = received_by("keys", MSG_KEY);
  ASSERT_EQ(to_gadget.size(), 1u);
  EXPECT_TRUE(to_gadget[0].flags & MF_ENGINE_NOTICE);
}

TEST_F(PointerInput, TipAppearsAfterItsDelayAndASecondOneSooner) {
  gui_tips_option_set(1);
  // Tips depend on the help theme's complexity; at 1 none would appear and the loop would wait in
  // vain.
  theme_complexity_set(THEME_HELP, 2);
  theme_frame_set(THEME_HELP, 2);
  theme_style_set(THEME_HELP, 2);
  TestWindow* a = open_window("A", 10, 10, 300, 200);
  TestGadget* one = make_gadget("one", a, {10, 10, 60, 40});
  TestGadget* two = make_gadget("two", a, {100, 10, 160, 40});
  one->gadget.tip_text = 65792;  // "Shortcut: "
  two->gadget.tip_text = 65794;
  int step = 0;
  int64_t first_rate = 0, second_rate = 0;
  Rect tip{};
  run_loop([&](int) {
    switch (step) {
      case 0: focus_in(a); ++step; break;
      case 1: if (got("A", MSG_ACTIVATION)) { pointer(a, MotionNotify, 20, 20); ++step; } break;
      case 2:
        if (got("one", MSG_HOVER)) {
          // The rate is read as soon as the hover is reported, before the tip is up. 256 stands
          // for one second and a higher rate is faster, so 1024 is four times as fast and gives a
          // quarter of a second.
          first_rate = g_input.tip_timer.counter.rate;
          ++step;
        }
        break;
      case 3:
        // The tip must really be up before the pointer moves on, since the shorter delay applies
        // only when a tip has just been taken away. The rect is copied first, as the move removes
        // that tip.
        if (a->window.flags & WINDOW_OVERLAY) {
          tip = a->window.overlay_rect;
          pointer(a, MotionNotify, 120, 20);
          ++step;
        }
        break;
      case 4:
        if (got("two", MSG_HOVER)) {
          second_rate = g_input.tip_timer.counter.rate;
          ++step;
        }
        break;
      case 5: return (a->window.flags & WINDOW_OVERLAY) != 0;
    }
    return false;
  }, 20000);
  EXPECT_EQ(step, 5);
  EXPECT_EQ(first_rate, 256);   // one second
  EXPECT_EQ(second_rate, 1024);  // a quarter of a second, as a tip was just taken away
  EXPECT_TRUE(got("one", MSG_HOVER, true));
  EXPECT_GE(tip.y1, 20 + 4);  // below the pointer
  EXPECT_GT(tip.x2 - tip.x1, 8);
}

TEST_F(PointerInput, TipNearTheBottomGoesAboveThePointer) {
  theme_complexity_set(THEME_HELP, 2);
  theme_frame_set(THEME_HELP, 2);
  TestWindow* a = open_window("A", 10, 10, 300, 200);
  // The window is 300 by 200, so a pointer at (250, 190) leaves 10 rows below it and 50 columns to
  // its right. The tip has to go above and be pushed left.
  show_tip_by_id(&a->window, 65792, 0, 250, 190);
  ASSERT_TRUE(a->window.flags & WINDOW_OVERLAY);
  Rect r = a->window.overlay_rect;
  EXPECT_LE(r.y2, 190);
  EXPECT_LE(r.x2, 300);  // moved left to end at the window's edge
  EXPECT_EQ(pixel(a, r.x1 + (r.x2 - r.x1) / 2, r.y1 + 3), kHelpRgb);
  window_overlay_remove(&a->window);
  EXPECT_FALSE(a->window.flags & WINDOW_OVERLAY);
  // Too plain a theme shows no tips.
  theme_complexity_set(THEME_HELP, 1);
  // This point has plenty of room around it, so only the lower complexity can keep the tip away.
  show_tip_by_id(&a->window, 65792, 0, 20, 20);
  EXPECT_FALSE(a->window.flags & WINDOW_OVERLAY);
}

TEST_F(PointerInput, SelectionFromAnotherGadgetTellsTheOldOwner) {
  TestWindow* a = open_window("A", 10, 10, 300, 200);
  TestGadget* one = make_gadget("one", a, {10, 10, 60, 40});
  TestGadget* two = make_gadget("two", a, {100, 10, 160, 40});
  selection_set(&one->gadget, "first", 5, 0);
  EXPECT_TRUE(one->gadget.flags & GADGET_OWNS_SELECTION);
  EXPECT_TRUE(drag_record()->flags & IR_SELECTION);
  // Only one gadget owns the selection at a time. The old owner loses its flag and is sent
  // MSG_SELECTION_LOST once; the new owner gets the flag and no message.
  selection_set(&two->gadget, "second", 6, 0);
  EXPECT_FALSE(one->gadget.flags & GADGET_OWNS_SELECTION);
  EXPECT_TRUE(two->gadget.flags & GADGET_OWNS_SELECTION);
  EXPECT_EQ(received_by("one", MSG_SELECTION_LOST).size(), 1u);
  EXPECT_EQ(received_by("two", MSG_SELECTION_LOST).size(), 0u);
  // Setting a selection of length 0 gives up the ownership, even for the gadget that holds it.
  selection_set(&two->gadget, "", 0, 0);
  EXPECT_FALSE(two->gadget.flags & GADGET_OWNS_SELECTION);
}

TEST_F(PointerInput, DragStartNeedsAnActiveWindowWithoutFocusGadget) {
  TestWindow* a = open_window("A", 10, 10, 300, 200);
  TestGadget* g = make_gadget("g", a, {10, 10, 60, 40});
  EXPECT_EQ(drag_start(nullptr), STATUS_DAMAGED);
  EXPECT_EQ(drag_start(&g->gadget), STATUS_DENIED);
  // No loop runs in this test to activate the window, so the flag is set by hand and cleared again
  // at the end.
  a->window.flags |= WINDOW_ACTIVE;
  EXPECT_EQ(drag_start(&g->gadget), STATUS_OK);
  EXPECT_EQ(a->window.focus_gadget, &g->gadget);
  EXPECT_TRUE(g->gadget.flags & GADGET_GRAB);
  auto grabs = received_by("g", MSG_GRAB);
  ASSERT_EQ(grabs.size(), 1u);
  // The mask holds three bits and all of them must be set; a plain test for non-zero would pass
  // with just one. Other bits may be set too.
  EXPECT_EQ(grabs[0].flags & 0xC800000u, 0xC800000u);
  // Refused this time because the first start made "g" the focus gadget, although the window is
  // still active.
  EXPECT_EQ(drag_start(&g->gadget), STATUS_DENIED);
  gadget_forget(&g->gadget);
  EXPECT_EQ(a->window.focus_gadget, nullptr);
  a->window.flags &= ~WINDOW_ACTIVE;
}

}  // namespace

namespace {

// Waits here count the entries of received_by, which holds starts and ends of a grab alike, so a
// second MSG_GRAB means that the grab is over.
class PointerMore : public XEngineFixture {};

TEST_F(PointerMore, ProgramEndsAGrabAndHoverLeavesWithThePointer) {
  TestWindow* a = open_window("A", 10, 10, 200, 150);
  TestGadget* g = make_gadget("g", a, {10, 10, 60, 40});
  TestGadget* h = make_gadget("h", a, {100, 10, 150, 40});
  g->gadget.cursor = 3;
  int step = 0;
  run_loop([&](int) {
    switch (step) {
      case 0: focus_in(a); ++step; break;
      case 1: if (!received_by("A", MSG_ACTIVATION).empty()) { pointer(a, ButtonPress, 20, 20); ++step; } break;
      case 2:
        if (!received_by("g", MSG_GRAB).empty()) {
          // The grab is ended while the button is still down. The real release comes only after
          // the end has been logged, and it must not add a third MSG_GRAB.
          grab_end_request();
          ++step;
        }
        break;
      case 3:
        if (received_by("g", MSG_GRAB).size() == 2) {
          pointer(a, ButtonRelease, 20, 20, Button1Mask);
          pointer(a, MotionNotify, 120, 20);
          ++step;
        }
        break;
      case 4:
        if (!received_by("h", MSG_HOVER).empty()) {
          pointer_recheck(nullptr);
          ++step;
        }
        break;
      case 5: return drag_record()->state == 0;
    }
    return false;
  }, 20000);
  auto grabs = received_by("g", MSG_GRAB);
  ASSERT_EQ(grabs.size(), 2u);
  // Both bits of the mask are required in the message that ends the grab.
  EXPECT_EQ(grabs[1].flags & 0x1010000u, 0x1010000u);
  auto hover = received_by("g", MSG_HOVER);
  ASSERT_FALSE(hover.empty());
  // Moving from "g" to "h" must leave an MF_OFF message as the last hover that "g" hears of.
  EXPECT_TRUE(hover.back().flags & MF_OFF);
  EXPECT_EQ(drag_record()->hover_gadget, nullptr);  // the windows are gone
}

TEST_F(PointerMore, RetargetCarriesThePositionAcrossWindows) {
  TestWindow* a = open_window("A", 10, 10, 200, 150);
  TestWindow* b = open_window("B", 300, 40, 200, 150);
  MessageRecord m{};
  m.target = &a->window;
  m.flags = MF_POSITION;
  m.x = 5;
  m.y = 6;
  message_retarget(&m, &b->window);
  EXPECT_EQ(m.target, &b->window);
  // Positions count from the window's own corner, so the old window's place is added and the new
  // one's taken off. With the places asked for above, x is 5 + 10 - 300 = -285 and y is 6 + 10 -
  // 40 = -24. The test reads the real places from the windows.
  EXPECT_EQ(m.x, 5 + a->window.x - b->window.x);
  EXPECT_EQ(m.y, 6 + a->window.y - b->window.y);
  // A point outside the new window stays negative and is not clamped to its edge.
  EXPECT_LT(m.x, 0);
  MessageRecord none{};
  none.flags = MF_POSITION;
  none.x = 9;
  message_retarget(&none, &a->window);
  // Without an old target there is nothing to convert from, so the position becomes 0 and the 9 is
  // dropped.
  EXPECT_EQ(none.x, 0);
}

}  // namespace
