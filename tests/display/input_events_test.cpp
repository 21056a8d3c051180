// Input events under Xvfb: keys, buttons, wheel and motion sent through the XTEST extension from
// a second client arrive as the engine's input messages with the key map's codes.
#include "tests/display/display_test_support.h"

#include <cstring>

#include "display/input_events.h"
#include "display/key_translation.h"
#include "display/tablets.h"
#include "foundation/key_map.h"
#include "tests/support/log_capture.h"

// After the program's headers, which settle the Status name the X headers define as a macro.
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace {

// The redraw hook is a plain function with no place for a case's own data, so the rectangles go
// into one list for the whole program. It outlives each case, which is why SetUp empties it.
std::vector<Rect>& redrawn() {
  static std::vector<Rect> rects;
  return rects;
}
// Stores a copy of the rectangle, so the list does not depend on how long the caller's one lives.
void record_redraw(WindowRecord*, const Rect* rect) { redrawn().push_back(*rect); }

class InputEventsTest : public DisplayFixture {
 protected:
  // The input state goes back to its own record: this case's record ends with the case.
  void TearDown() override {
    event_state_reset(nullptr);
    DisplayFixture::TearDown();
  }
  void SetUp() override {
    DisplayFixture::SetUp();
    Display* d = XOpenDisplay(server_.name().c_str());
    // With False as its last argument XInternAtom creates a name the server does not have yet, so
    // both atoms exist before open_display runs.
    XInternAtom(d, "WM_PROTOCOLS", False);
    XInternAtom(d, "WM_DELETE_WINDOW", False);
    XCloseDisplay(d);
    open_display({{0, "white"}});
    g_display_hooks.window_redraw_rect = record_redraw;
    redrawn().clear();
    record_ = InputRecord{};
    // From here the input state works on this case's record, so flags set in record_ later in a
    // case reach the translation. TearDown has to undo this before the record goes away.
    event_state_reset(&record_);
    key_ring_clear();
    window_ = make_window(0, 0, 300, 200, "Input");
    ASSERT_NE(window_, nullptr);
    tester_ = observer_->display();
    // The window starts at 0, 0, so screen and window coordinates agree. The pointer rests inside
    // it at 50, 50, the position the button test expects in its messages.
    XTestFakeMotionEvent(tester_, 0, 50, 50, 0);
    // The server sends key events to the focus window; without this the faked keys need not reach
    // the engine's window.
    XSetInputFocus(tester_, window_->platform.x_window, RevertToParent, CurrentTime);
    XSync(tester_, False);
    // Drops what creating the window, moving the pointer and setting the focus have queued, so
    // that the message counts in the cases start from an empty queue. The redraws recorded along
    // the way are cleared next.
    collect();
    redrawn().clear();
  }

  // Every message the queued events give.
  std::vector<MessageRecord> collect() {
    // The order matters: the first call makes the server carry out the tester's requests, the
    // second brings the events they caused into the engine's own queue. Swapped, the last events
    // could still be missing.
    XSync(tester_, False);
    XSync(g_display.main.display, False);
    std::vector<MessageRecord> out;
    // The loop ends at the first answer other than STATUS_OK. The limit of 200 keeps a case from
    // hanging if events never run out. Translations that succeed with code 0 are passed over.
    for (int guard = 0; guard < 200; ++guard) {
      MessageRecord m{};
      if (event_translate(&m, &record_, 0) != STATUS_OK) break;
      if (m.code) out.push_back(m);
    }
    return out;
  }

  // A keysym is looked up as the physical key that carries it, whatever modifiers are held. XK_a
  // is therefore the same key in the plain, Shift and Control cases.
  KeyCode code(KeySym keysym) { return XKeysymToKeycode(tester_, keysym); }
  // The delay is in milliseconds and is waited out by the server before this event, so the delays
  // of successive calls add up.
  void key(KeySym keysym, bool press, unsigned long delay = 0) {
    XTestFakeKeyEvent(tester_, code(keysym), press, delay);
  }
  void tap(KeySym keysym) {
    key(keysym, true);
    key(keysym, false);
  }

  // The presses among the messages, without those of the modifier keys themselves.
  static std::vector<MessageRecord> presses(const std::vector<MessageRecord>& all) {
    std::vector<MessageRecord> out;
    for (const MessageRecord& m : all) {
      // The payload is read as a key's for every message, but the code counts only once m.code is
      // known to be MESSAGE_INPUT. Codes 96 to 101 are left out, so a held Shift does not add to
      // the presses.
      uint8_t code = reinterpret_cast<const KeyPayload*>(m.payload)->key_code;
      if (m.code == MESSAGE_INPUT && !(m.flags & MESSAGE_RELEASE) && (code < 96 || code > 101))
        out.push_back(m);
    }
    return out;
  }

  static const KeyPayload& payload(const MessageRecord& m) {
    return *reinterpret_cast<const KeyPayload*>(m.payload);
  }

  InputRecord record_{};
  WindowRecord* window_ = nullptr;
  Display* tester_ = nullptr;
};

TEST_F(InputEventsTest, KeysGiveTheKeyMapsCodes) {
  struct Case {
    std::vector<KeySym> held;
    KeySym keysym;
    uint8_t key_code;
    uint8_t ascii;  // the character byte too when printable
    uint32_t flags;
  };
  const Case cases[] = {
      {{XK_Control_L}, XK_a, kKeyControlA, 'a', MESSAGE_CONTROL},
      {{}, XK_a, 0, 'a', 0},
      {{XK_Shift_L}, XK_a, 0, 'A', MESSAGE_SHIFT},
      {{}, XK_7, 135, '7', 0},
      {{}, XK_Return, kKeyReturn, 13, 0},
      {{}, XK_Escape, kKeyEscape, 29, 0},
      {{}, XK_space, kKeySpace, ' ', 0},
      {{}, XK_Left, kKeyLeft, 0, 0},
      {{XK_Shift_L}, XK_Left, 124, 0, MESSAGE_SHIFT},
      {{XK_Control_L}, XK_Left, 116, 0, MESSAGE_CONTROL},
      {{}, XK_F1, kKeyF1, 0, 0},
      {{XK_Shift_L}, XK_F3, 162, 0, MESSAGE_SHIFT},
      {{}, XK_Delete, kKeyDelete, 127, 0},
      {{}, XK_KP_Add, 148, '+', 0},
  };
  for (const Case& c : cases) {
    // Modifiers go down before the key and come up after it, so the tapped key's press carries
    // their state. Their own messages are filtered out by presses, which leaves exactly one.
    for (KeySym k : c.held) key(k, true);
    tap(c.keysym);
    for (KeySym k : c.held) key(k, false);
    auto got = presses(collect());
    ASSERT_EQ(got.size(), 1u) << XKeysymToString(c.keysym);
    const MessageRecord& m = got[0];
    EXPECT_EQ(m.target, window_);
    EXPECT_EQ(m.code, MESSAGE_INPUT);
    EXPECT_EQ(payload(m).key_code, c.key_code) << XKeysymToString(c.keysym);
    EXPECT_EQ(payload(m).ascii, c.ascii) << XKeysymToString(c.keysym);
    // The character byte is filled only for codes 32 to 126: Return with 13, Escape with 29 and
    // Delete with 127 all expect 0 there while ascii keeps the value.
    uint8_t printable = c.ascii >= 32 && c.ascii <= 126 ? c.ascii : 0;
    EXPECT_EQ(payload(m).character, printable) << XKeysymToString(c.keysym);
    EXPECT_EQ(payload(m).pressure, 1000);
    // Only the two modifier bits are compared, since the flags also hold others, such as the input
    // mark checked next.
    EXPECT_EQ(m.flags & (MESSAGE_SHIFT | MESSAGE_CONTROL), c.flags);
    EXPECT_EQ(m.flags & MESSAGE_INPUT_MARK, MESSAGE_INPUT_MARK);
    // The key map files the message under a slot.
    KeyInput input{payload(m).key_code, payload(m).character, payload(m).count, m.flags};
    EXPECT_GE(key_slot_of(input), 0) << XKeysymToString(c.keysym);
  }
}

TEST_F(InputEventsTest, KeypadDigitWithNumLock) {
  tap(XK_Num_Lock);
  collect();
  tap(XK_KP_7);
  auto got = presses(collect());
  // Num Lock is a toggle, so a second tap switches it off. This comes before the assertions
  // because a failing ASSERT leaves the function and would skip it.
  tap(XK_Num_Lock);
  collect();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_TRUE(got[0].flags & MESSAGE_MOD2);
  EXPECT_EQ(payload(got[0]).key_code, 145);
  EXPECT_EQ(payload(got[0]).ascii, '7');
}

TEST_F(InputEventsTest, ReleaseAndRepeat) {
  // Counted from the first press, the events fall at 0, 20, 40, 390, 740 and 740 ms. The second
  // press comes 20 ms after a release, the third 350 ms after one, on either side of the 300 ms
  // limit.
  key(XK_b, true);
  key(XK_b, false, 20);
  key(XK_b, true, 20);
  key(XK_b, false, 350);
  key(XK_b, true, 350);
  key(XK_b, false, 0);
  auto all = collect();
  ASSERT_EQ(all.size(), 6u);
  // These hold the masked flag bit itself, not 0 or 1, so they are used only as truth values. Even
  // indexes are presses, odd ones releases.
  uint32_t repeat[6], release[6];
  for (int i = 0; i < 6; ++i) {
    repeat[i] = all[size_t(i)].flags & MESSAGE_REPEAT;
    release[i] = all[size_t(i)].flags & MESSAGE_RELEASE;
    EXPECT_EQ(payload(all[size_t(i)]).pressure, release[i] ? 0 : 1000);
  }
  EXPECT_FALSE(repeat[0]);
  EXPECT_TRUE(release[1]);
  EXPECT_FALSE(repeat[1]);  // a release never carries the repeat flag
  EXPECT_TRUE(repeat[2]);   // pressed again within 300 ms
  EXPECT_FALSE(repeat[4]);  // after more than 300 ms
}

TEST_F(InputEventsTest, TwelveMotionsGiveTwoMessages) {
  // All twelve are queued before anything is translated. The first eleven fold into one message
  // with the place of the eleventh, 10 + 11 = 21 and 20 + 11 = 31; the twelfth arrives by itself
  // at 22, 32.
  for (int i = 1; i <= 12; ++i) XTestFakeMotionEvent(tester_, 0, 10 + i, 20 + i, 0);
  auto all = collect();
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(all[0].code, MESSAGE_POINTER);
  EXPECT_EQ(all[0].x, 21);
  EXPECT_EQ(all[0].y, 31);
  EXPECT_EQ(all[1].x, 22);
  EXPECT_EQ(all[1].y, 32);
  EXPECT_TRUE(all[0].flags & MESSAGE_POSITION);
  uint16_t pressure;
  std::memcpy(&pressure, all[0].payload, 2);
  EXPECT_EQ(pressure, 1000);  // no tablet: the default of the last crossing

  // With this flag in the record motions are no longer folded: three moves give three messages.
  record_.flags |= INPUT_RECORD_LIVE_MOTION;
  for (int i = 1; i <= 3; ++i) XTestFakeMotionEvent(tester_, 0, 40 + i, 40, 0);
  EXPECT_EQ(collect().size(), 3u);
}

TEST_F(InputEventsTest, WheelClicksFoldAndAClickEndsTheRun) {
  // Button 5 counts up and button 4 down, so three clicks become one message with count 3. The
  // releases of the wheel buttons give no message of their own.
  for (int i = 0; i < 3; ++i) {
    XTestFakeButtonEvent(tester_, 5, True, 5);
    XTestFakeButtonEvent(tester_, 5, False, 0);
  }
  XTestFakeButtonEvent(tester_, 1, True, 5);
  XTestFakeButtonEvent(tester_, 1, False, 5);
  XTestFakeButtonEvent(tester_, 4, True, 5);
  XTestFakeButtonEvent(tester_, 4, False, 0);
  auto all = collect();
  // One folded wheel message, the left button's press and release, and one wheel message for
  // button 4 with count -1.
  ASSERT_EQ(all.size(), 4u);
  EXPECT_EQ(payload(all[0]).key_code, kKeyWheel);
  EXPECT_TRUE(all[0].flags & MESSAGE_WHEEL);
  EXPECT_EQ(payload(all[0]).count, 3);
  EXPECT_EQ(payload(all[1]).key_code, kKeyMouseButton);
  EXPECT_TRUE(all[1].flags & MESSAGE_LEFT_BUTTON);
  EXPECT_FALSE(all[1].flags & MESSAGE_RELEASE);
  EXPECT_EQ(payload(all[1]).pressure, 1000);
  EXPECT_EQ(all[1].x, 50);
  EXPECT_EQ(all[1].y, 50);
  EXPECT_TRUE(all[2].flags & MESSAGE_RELEASE);
  EXPECT_EQ(payload(all[2]).pressure, 0);
  EXPECT_EQ(payload(all[3]).count, -1);
  KeyInput wheel{payload(all[0]).key_code, 0, payload(all[0]).count, all[0].flags};
  EXPECT_GE(key_slot_of(wheel), 0);
}

// A key met during a wheel run ends the run: a wheel turned with Shift held and Shift let go
// at once still arrives as a shifted wheel message, followed by the key's own.
TEST_F(InputEventsTest, AKeyEndsAWheelRunAndKeepsItsTurn) {
  key(XK_Shift_L, true);
  XTestFakeButtonEvent(tester_, 5, True, 0);
  XTestFakeButtonEvent(tester_, 5, False, 0);
  key(XK_Shift_L, false);
  auto all = collect();
  ASSERT_EQ(all.size(), 3u);
  EXPECT_NE(payload(all[0]).key_code, kKeyWheel);
  EXPECT_EQ(payload(all[1]).key_code, kKeyWheel);
  EXPECT_EQ(payload(all[1]).count, 1);
  EXPECT_TRUE(all[1].flags & MESSAGE_SHIFT);
  EXPECT_NE(payload(all[2]).key_code, kKeyWheel);
  EXPECT_TRUE(all[2].flags & MESSAGE_RELEASE);
}

TEST_F(InputEventsTest, WheelKeysCountRepeatsAsThree) {
  key(XK_Shift_L, true);
  collect();
  // With Shift held F12 acts as a wheel key. The second press follows the first within 10 ms and
  // counts as a repeat, so the single message carries 1 + 3 = 4.
  key(XK_F12, true, 5);
  key(XK_F12, false, 5);
  key(XK_F12, true, 5);
  key(XK_F12, false, 5);
  auto all = collect();
  // Shift is let go before the assertions, so a failing one does not leave it held down.
  key(XK_Shift_L, false);
  collect();
  ASSERT_EQ(all.size(), 1u);
  EXPECT_EQ(payload(all[0]).key_code, kKeyWheel);
  EXPECT_EQ(payload(all[0]).count, 4);
  EXPECT_EQ(payload(all[0]).ascii, 0);
}

TEST_F(InputEventsTest, ExposuresMergeWhenTheyTouch) {
  auto expose = [&](int x, int y, int w, int h) {
    XEvent e{};
    e.xexpose.type = Expose;
    e.xexpose.window = window_->platform.x_window;
    e.xexpose.x = x;
    e.xexpose.y = y;
    e.xexpose.width = w;
    e.xexpose.height = h;
    XSendEvent(tester_, window_->platform.x_window, False, ExposureMask, &e);
  };
  // The bands cover rows 0 to 10 and 10 to 20 and share an edge, so one redraw reaches y2 = 20.
  // Exposures call the hook and give no message.
  expose(0, 0, 100, 10);
  expose(0, 10, 100, 10);
  EXPECT_TRUE(collect().empty());
  ASSERT_EQ(redrawn().size(), 1u);
  EXPECT_EQ(redrawn()[0].y2, 20);
  redrawn().clear();
  expose(0, 0, 100, 10);
  // Rows 10 to 20 lie between these two bands, so they stay separate redraws.
  expose(0, 20, 100, 10);
  collect();
  EXPECT_EQ(redrawn().size(), 2u);
}

// The record handed in still holds the key message of the last translation: an exposure or a
// move that follows produces no message of its own and must not answer that one again.
TEST_F(InputEventsTest, LeftoverMessageIsNotAnsweredAgain) {
  // The cover lies inside the 300 by 200 window, so unmapping it uncovers part of the window. As
  // the pointer is not under it, no crossing event mixes in.
  Window window = window_->platform.x_window;
  // Away from the pointer, which stays at 50, 50 in the window.
  Window cover =
      XCreateSimpleWindow(tester_, DefaultRootWindow(tester_), 150, 100, 80, 60, 0, 0, 0);
  struct Case {
    const char* name;
    std::function<void()> disturb;
    bool exposes;
  };
  const Case cases[] = {
      {"exposure",
       [&] {
         XMapWindow(tester_, cover);
         XUnmapWindow(tester_, cover);
       },
       true},
      {"move", [&] { XMoveWindow(tester_, window, 40, 30); }, false},
  };
  // After the move to 40, 30 the pointer at 50, 50 is still inside the window, and the window's
  // contents move along, so no redraw is expected.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MessageRecord m{};
    tap(XK_q);
    XSync(tester_, False);
    XSync(g_display.main.display, False);
    ASSERT_EQ(event_translate(&m, &record_, 0), STATUS_OK);
    ASSERT_EQ(m.code, MESSAGE_INPUT);
    // Works on message records of its own, so m keeps the key press that the next translation must
    // not answer again.
    collect();  // the release
    redrawn().clear();
    c.disturb();
    XSync(tester_, False);
    XSync(g_display.main.display, False);
    // Both answers are needed: a failed status, and a code set back to 0 in place of the old
    // MESSAGE_INPUT.
    EXPECT_EQ(event_translate(&m, &record_, 0), STATUS_FAILED);
    EXPECT_EQ(m.code, 0u);
    EXPECT_EQ(!redrawn().empty(), c.exposes);
  }
  XDestroyWindow(tester_, cover);
}

TEST_F(InputEventsTest, ResizeFocusAndClose) {
  XResizeWindow(tester_, window_->platform.x_window, 320, 240);
  auto all = collect();
  ASSERT_EQ(all.size(), 1u);
  EXPECT_EQ(all[0].code, MESSAGE_RESIZED);
  // The message carries the rectangle from before the change, 300 by 200, while the window record
  // and its drawing target already have the new size.
  Rect before;
  std::memcpy(&before, all[0].payload, sizeof before);
  EXPECT_EQ(before.x2 - before.x1, 300);
  EXPECT_EQ(before.y2 - before.y1, 200);
  EXPECT_EQ(window_->width, 320);
  EXPECT_EQ(window_->target.height, 240);

  // Takes the focus away from the window. The loss is reported as MESSAGE_FOCUS with
  // MESSAGE_RELEASE as its only flag.
  XSetInputFocus(tester_, PointerRoot, RevertToParent, CurrentTime);
  all = collect();
  ASSERT_FALSE(all.empty());
  EXPECT_EQ(all[0].code, MESSAGE_FOCUS);
  EXPECT_EQ(all[0].flags, MESSAGE_RELEASE);

  XEvent e{};
  e.xclient.type = ClientMessage;
  e.xclient.window = window_->platform.x_window;
  e.xclient.message_type = window_->platform.protocols_atom;
  e.xclient.format = 32;
  e.xclient.data.l[0] = long(window_->platform.delete_atom);
  // With an empty event mask the server delivers the event to the client that created the window,
  // here the engine.
  XSendEvent(tester_, window_->platform.x_window, False, 0, &e);
  all = collect();
  ASSERT_EQ(all.size(), 1u);
  EXPECT_EQ(all[0].code, MESSAGE_CLOSE);
}

TEST_F(InputEventsTest, NoEventAnswersEight) {
  MessageRecord m{};
  // An empty queue gives the same failure whether the last argument is 0 or 1.
  EXPECT_EQ(event_translate(&m, &record_, 0), STATUS_FAILED);
  EXPECT_EQ(event_translate(&m, &record_, 1), STATUS_FAILED);
  // A waiting event is handed over by event_next.
  tap(XK_c);
  XSync(tester_, False);
  // Takes the event into the record and marks it as waiting; event_translate then has to deliver
  // that one. Letters count from a = 0, so c has key code 2.
  event_next();
  EXPECT_TRUE(record_.platform.flags & INPUT_EVENT_WAITING);
  ASSERT_EQ(event_translate(&m, &record_, 0), STATUS_OK);
  EXPECT_EQ(payload(m).key_code, 2);
  EXPECT_STREQ(key_input_text(), "c");
}

}  // namespace

namespace {

class TabletSearchTest : public DisplayFixture {};

// The XTEST devices of the server are extension devices without proximity: no tablet.
TEST_F(TabletSearchTest, ServerWithoutTabletsFindsNone) {
  open_display({{0, "white"}});
  LogCapture log;
  xinput_find(0);
  EXPECT_EQ(g_display.tablet_count, 0);
  std::string text = log.text();
  EXPECT_NE(text.find("XInput devices:"), std::string::npos) << text;
  EXPECT_NE(text.find("No matching XInput device found"), std::string::npos) << text;
  EXPECT_EQ(tablet_pressure(g_display.main.display, 1000), 1000);
  EXPECT_EQ(tablet_pressure(g_display.main.display, 0), 0);
  EXPECT_EQ(tablet_current(), 0);
  // A retry within ten seconds does not search again.
  LogCapture again;
  xinput_find(1);
  EXPECT_EQ(again.text().find("XInput devices:"), std::string::npos);
}

}  // namespace
