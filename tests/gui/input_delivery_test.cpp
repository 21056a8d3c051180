// What a window receives from the real loop when input is typed, clicked and timed through
// XTest: every pass delivers only the message it produced, so exposures, moves and resizes
// that follow keys, clicks or timer notices bring no copy of an earlier message; and the Insert
// key's lock toggle shows on the Insert message itself.
#include "tests/gui/x_engine_support.h"

#include "display/input_events.h"
#include "display/key_translation.h"
#include "tests/support/xtest_input.h"

#include <X11/keysym.h>

namespace {

// One step of a script: an action, then a wait until its condition holds and the engine has
// taken in every event the action caused.
struct Step {
  std::function<void()> act;
  std::function<bool()> done;
};

class InputDelivery : public XEngineFixture {
 protected:
  // Runs the steps in order through the real loop; answers the number of steps finished.
  size_t run_steps(const std::vector<Step>& steps) {
    size_t at = 0;
    bool acted = false;
    run_loop([&](int) {
      if (at == steps.size()) return true;
      if (!acted) {
        if (steps[at].act) steps[at].act();
        XSync(observer_, False);
        acted = true;
        return false;
      }
      if ((!steps[at].done || steps[at].done()) && settled()) {
        ++at;
        acted = false;
      }
      return at == steps.size();
    }, 40000);
    return at;
  }

  // True when the server has handed every event to the engine and the input task has taken
  // them all in.
  bool settled() {
    XSync(observer_, False);
    Display* d = g_display.main.display;
    XSync(d, False);
    return XEventsQueued(d, QueuedAlready) == 0 &&
           !(input_record()->platform.flags & INPUT_EVENT_WAITING) && drag_record()->state == 0;
  }

  void tap(KeySym sym) {
    KeyCode code = XKeysymToKeycode(observer_, sym);
    ASSERT_NE(code, 0) << XKeysymToString(sym);
    XTestFakeKeyEvent(observer_, code, True, CurrentTime);
    XTestFakeKeyEvent(observer_, code, False, CurrentTime);
    XFlush(observer_);
  }

  void click(TestWindow* w, int x, int y) {
    xtest_move_to(observer_, xid(w), x, y);
    xtest_button(observer_, true);
    xtest_button(observer_, false);
  }

  void focus(TestWindow* w) { xtest_focus(observer_, xid(w)); }

  // Parks the pointer at a root point outside every window of the test.
  void pointer_away() {
    XTestFakeMotionEvent(observer_, -1, 1000, 900, CurrentTime);
    XFlush(observer_);
  }

  size_t count(const std::string& who, uint32_t code) { return received_by(who, code).size(); }

  // The codes a receiver got from the given entry on, idle polls left out.
  std::vector<uint32_t> codes_since(const std::string& who, size_t from) {
    std::vector<uint32_t> out;
    for (size_t i = from; i < received().size(); ++i)
      if (received()[i].who == who && received()[i].code != MSG_IDLE)
        out.push_back(received()[i].code);
    return out;
  }
};

// Window A is exposed, moved and resized after each kind of input; afterwards it must have
// received nothing but one size message per resize.
TEST_F(InputDelivery, ExposuresMovesAndResizesRepeatNoEarlierMessage) {
  struct Case {
    const char* name;
    // Sends the input to A (T is another window, the timer one the case may start).
    std::function<void(TestWindow* a, TestWindow* t, TimerRecord* timer)> input;
    std::function<bool(TestWindow* a, TestWindow* t)> arrived;
  };
  const Case cases[] = {
      {"key q",
       [&](TestWindow*, TestWindow*, TimerRecord*) { tap(XK_q); },
       [&](TestWindow*, TestWindow*) { return count("A", MSG_KEY) == 2; }},
      {"click",
       [&](TestWindow* a, TestWindow*, TimerRecord*) { click(a, 200, 120); },
       [&](TestWindow*, TestWindow*) { return count("A", MSG_KEY) == 2; }},
      {"timer without a window",
       [&](TestWindow*, TestWindow*, TimerRecord* timer) {
         timer_init(timer, nullptr, nullptr, 64000);
         timer_start(timer);
       },
       [&](TestWindow*, TestWindow*) { return true; }},
      {"timer of another window",
       [&](TestWindow*, TestWindow* t, TimerRecord* timer) {
         timer_init(timer, &t->window, nullptr, 64000);
         timer_start(timer);
       },
       [&](TestWindow*, TestWindow*) { return count("T", MSG_TIMER_STEP) >= 3; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    received().clear();
    TestWindow* a = open_window("A", 10, 10, 300, 200);
    TestWindow* t = open_window("T", 500, 400, 100, 80);
    // A gadget in A's top left corner, where the cover window and the moves expose A, shows
    // that the exposures reached the engine.
    make_gadget("corner", a, {0, 0, 60, 40},
                GADGET_ACTIVE | GADGET_VISIBLE | GADGET_TAKES_MESSAGES);
    Window cover = XCreateSimpleWindow(observer_, DefaultRootWindow(observer_), 0, 0, 120, 90,
                                       0, 0, 0);
    int ax = 0, ay = 0;
    Window child;
    XTranslateCoordinates(observer_, xid(a), DefaultRootWindow(observer_), 0, 0, &ax, &ay, &child);
    TimerRecord timer{};
    size_t mark = 0;
    size_t draws = 0;
    std::vector<Step> steps;
    steps.push_back({[&] { pointer_away(); focus(a); },
                     [&] { return count("A", MSG_ACTIVATION) == 1; }});
    steps.push_back({[&] { c.input(a, t, &timer); }, [&] { return c.arrived(a, t); }});
    steps.push_back({[&] {
                       mark = received().size();
                       draws = count("corner", MSG_DRAW);
                     },
                     nullptr});
    for (int i = 0; i < 10; ++i) {
      steps.push_back({[&] { XMapWindow(observer_, cover); }, nullptr});
      steps.push_back({[&] { XUnmapWindow(observer_, cover); }, nullptr});
    }
    for (int i = 0; i < 3; ++i) {
      steps.push_back({[&] { XMoveWindow(observer_, xid(a), ax - 200, ay); }, nullptr});
      steps.push_back({[&] { XMoveWindow(observer_, xid(a), ax, ay); }, nullptr});
    }
    for (int i = 0; i < 3; ++i) {
      int w = i % 2 ? 300 : 340, h = i % 2 ? 200 : 230;
      steps.push_back({[&, w, h] { XResizeWindow(observer_, xid(a), unsigned(w), unsigned(h)); },
                       nullptr});
    }
    size_t want_steps = steps.size();
    EXPECT_EQ(run_steps(steps), want_steps);
    timer_stop(&timer);
    XDestroyWindow(observer_, cover);
    XSync(observer_, False);

    // The disturbances really exposed A: ten uncoverings and three moves back.
    EXPECT_GE(count("corner", MSG_DRAW) - draws, 13u);
    std::vector<uint32_t> want(3, MESSAGE_RESIZED);
    EXPECT_EQ(codes_since("A", mark), want);
    EXPECT_EQ(received_by("A", MSG_TIMER_STEP).size(), 0u);
    EXPECT_EQ(received_by("corner", MSG_TIMER_STEP).size(), 0u);

    for (auto& w : windows_) window_remove(&w->window);
    windows_.clear();
    gadgets_.clear();
  }
}

// Insert flips the lock toggle for its own message and every later one.
TEST_F(InputDelivery, InsertCarriesTheLockToggleItFlipped) {
  TestWindow* a = open_window("A", 10, 10, 300, 200);
  uint32_t before = key_lock_toggle();
  std::vector<Step> steps;
  steps.push_back({[&] { focus(a); }, [&] { return count("A", MSG_ACTIVATION) == 1; }});
  steps.push_back({[&] { tap(XK_e); }, nullptr});
  steps.push_back({[&] { tap(XK_Insert); }, nullptr});
  steps.push_back({[&] { tap(XK_e); }, nullptr});
  steps.push_back({[&] { tap(XK_Insert); }, nullptr});
  steps.push_back({[&] { tap(XK_e); }, [&] { return count("A", MSG_KEY) == 10; }});
  EXPECT_EQ(run_steps(steps), steps.size());

  struct Want {
    uint8_t key_code;
    uint32_t toggle;
  };
  const uint32_t flipped = before ^ MESSAGE_LOCK_TOGGLE;
  const Want want[] = {{4, before}, {106, flipped}, {4, flipped}, {106, before}, {4, before}};
  std::vector<Received> presses;
  for (const Received& r : received_by("A", MSG_KEY))
    if (!(r.flags & MF_OFF)) presses.push_back(r);
  ASSERT_EQ(presses.size(), std::size(want));
  for (size_t i = 0; i < presses.size(); ++i) {
    const auto* key = reinterpret_cast<const KeyPayload*>(presses[i].payload);
    EXPECT_EQ(key->key_code, want[i].key_code) << "press " << i;
    EXPECT_EQ(presses[i].flags & MESSAGE_LOCK_TOGGLE, want[i].toggle) << "press " << i;
  }
  EXPECT_EQ(key_lock_toggle(), before);
}

}  // namespace
