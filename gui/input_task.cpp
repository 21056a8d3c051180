// The input task's state machine: activation, grabs, hover, cursors and key routing.
#include "gui/input_task.h"

#include <cstring>

#include "display/display_state.h"
#include "display/draw_target.h"
#include "display/input_events.h"
#include "display/top_window.h"
#include "foundation/clock.h"
#include "gui/gadget.h"
#include "gui/message_codes.h"
#include "gui/message_routing.h"
#include "gui/window_paint.h"

// Runs a state machine that turns translated display events into at most one delivered message per
// run. State 0 fetches and sorts an event; a press goes through states 1 and 2, an activation
// through 3, 4 and 5, and state 6 tests the pointer against the gadgets. A state function answers
// -1 to go on with the state it has set, or a number from 0 up to end the run. The state stays in
// the shared record, so a chain of messages is spread over several runs. The functions after the
// loop steer it by changing that record between runs.
InputTask g_input;

namespace {

constexpr uint8_t kButtonKey = 102;
constexpr uint32_t kGripCursor = 8;

InputRecord& rec() { return g_input.record; }

// The input hold: whether it lasts, the one window that still takes input, and whether a press
// was dropped whose release is still to come.
bool g_held = false;
const WindowRecord* g_open_to = nullptr;
bool g_press_dropped = false;

// The window that becomes the active one at the next idle pass (window_activate_soon), or none.
WindowRecord* g_handed = nullptr;

// Whether the translated event is dropped by the input hold.
bool held_back(MessageRecord* m) {
  const bool button = m->code == MSG_KEY && key_payload(m)->key_code == kButtonKey;
  const bool release = button && (m->flags & MF_OFF);
  // Tested before g_held, so the release of a dropped press is swallowed even when the hold ended
  // while the button was down.
  if (release && g_press_dropped) {
    g_press_dropped = false;
    return true;
  }
  if (!g_held || (m->code != MSG_KEY && m->code != MSG_MOTION)) return false;
  // A key message without a target counts as meant for the active window. When there is none
  // either, the null test below keeps it from matching an empty g_open_to, and it is dropped.
  const WindowRecord* to = m->target ? m->target : rec().active_window;
  if (to && to == g_open_to) return false;
  // The release of an earlier press has to pass: without it IR_BUTTON_DOWN would stay set and
  // state 6 would go on skipping hover and cursor.
  if (release) return false;
  if (button) {
    g_press_dropped = true;
    display_bell();
  }
  return true;
}

// Bits 8 to 10 count only when 0x40000000 marks them as present. The accepted values are those
// with at least two of the three bits set: 0x300 passes, 0x200 alone does not.
bool tablet_side_button(uint32_t flags) {
  if (!(flags & 0x40000000)) return false;
  uint32_t part = flags & 0x700;
  return part == 0x300 || part == 0x500 || part == 0x600 || part == 0x700;
}

// Merges into the record the parts that the message carries. Each high bit vouches for one group
// of flag bits, and a group whose high bit is missing keeps its old value.
void take_position(const MessageRecord* m) {
  InputRecord& r = rec();
  if (m->flags & MF_POSITION) {
    r.x = m->x;
    r.y = m->y;
  }
  // Replaces the bits under the mask and leaves the rest. With modifiers 0x20000001, flags
  // 0x80002000 and mask 0x8000E000 the result is 0xA0002001.
  auto take = [&](uint32_t mask) { r.modifiers = (r.modifiers & ~mask) | (m->flags & mask); };
  if (m->flags & 0x20000000) take(0x200200FF);
  if (m->flags & 0x40000000) take(0x40021F00);
  if (m->flags & 0x80000000) {
    take(0x8000E000);
    r.buttons = m->flags & 0xE000;
  }
}

// Fills the message for a gadget notice and calls the gadget's handler with it.
int send_to_gadget(MessageRecord* m, GadgetRecord* g, uint32_t code, uint32_t flags) {
  m->code = code;
  m->flags = flags;
  m->x = rec().x;
  m->y = rec().y;
  m->target = g->window;
  return g->handler(m, g);
}

// Fills the message for a window.
void to_window(MessageRecord* m, WindowRecord* w, uint32_t code, uint32_t flags) {
  m->target = w;
  m->code = code;
  m->flags = flags;
  m->x = rec().x;
  m->y = rec().y;
}

// The grab message with the gadget and the pressure as payload.
void grab_payload(MessageRecord* m, GadgetRecord* g) {
  std::memset(m->payload, 0, sizeof m->payload);
  payload_put_pointer(m, g);
  std::memcpy(m->payload + 8, &rec().pressure, sizeof rec().pressure);
}

// Marks messages that come from a requested refresh. It has to be read before state 6 clears
// IR_REFRESH.
uint32_t held_flag() { return (rec().flags & IR_REFRESH) ? MF_HELD : 0; }

// A gadget that asks gets its own cursor number in the payload and may overwrite it; if it leaves
// the payload alone, that number is the answer. The call reuses m, so a caller must fill m again
// before delivering it.
uint32_t gadget_cursor(MessageRecord* m, GadgetRecord* g, uint32_t flags) {
  if (!(g->flags & GADGET_ASKS_CURSOR)) return g->cursor;
  std::memset(m->payload, 0, sizeof m->payload);
  payload_put_u32(m, g->cursor);
  send_to_gadget(m, g, MSG_CURSOR, flags);
  return payload_u32(m);
}

// Calls the handler directly instead of delivering a message, so the state machine can go on in
// the same run. The flag is already off when the handler looks at the gadget.
void hover_off(MessageRecord* m, GadgetRecord* g) {
  g->flags &= ~GADGET_HOVER;
  send_to_gadget(m, g, MSG_HOVER, rec().modifiers | MF_NOTICE | MF_OFF);
}

// The grip is the bottom right corner, in window coordinates. With a 400 x 300 window and a 16 x
// 16 grip it starts at x 385, y 285.
bool in_grip(const WindowRecord* w, int32_t x, int32_t y) {
  return x > w->target.width - g_display.grip_width && y > w->target.height - g_display.grip_height;
}

// State 0: fetch and translate the next event. Answers 0 or 8, or -1 to go on.
int state_idle(MessageRecord* m) {
  InputRecord& r = rec();
  // The handed window is taken out before it is tested, so a request is tried once. It is passed
  // over when the window is no longer open or is active already.
  if (WindowRecord* handed = g_handed) {
    g_handed = nullptr;
    if ((handed->flags & (WINDOW_OPEN | WINDOW_ACTIVE)) == WINDOW_OPEN) {
      r.next_window = handed;
      r.state = 3;
      return -1;
    }
  }
  // With a pointer window, state 6 does the refresh and clears the flag itself. Without one there
  // is no position to test, so just the hovered gadget's cursor is set again.
  if (r.flags & IR_REFRESH) {
    if (r.pointer_window) {
      r.state = 6;
      return -1;
    }
    if (GadgetRecord* h = r.hover_gadget) {
      uint32_t cursor = gadget_cursor(m, h, r.modifiers | MF_NOTICE | MF_HELD);
      window_cursor_set(h->window, cursor);
    }
    r.flags &= ~IR_REFRESH;
  }
  // The loop's record still holds whatever the last task or notice put there: the translation
  // starts from an empty one, so that only the message it produces is delivered.
  std::memset(m, 0, sizeof *m);
  if (event_translate(m, &r, 0) != STATUS_OK || held_back(m)) return STATUS_FAILED;
  WindowRecord* target = m->target;
  KeyPayload* key = key_payload(m);
  if (m->code == MSG_MOTION) {
    // Pressure is kept in the record because state 6 empties the payload and builds the motion
    // message anew.
    std::memcpy(&r.pressure, m->payload, sizeof r.pressure);
    if (m->flags & 0x80000000) {
      r.modifiers = (r.modifiers & ~0x8000E000) | (m->flags & 0x8000E000);
      // A button change that arrives inside a motion event is noted here, so that the next pointer
      // test sends a button message in place of a motion.
      if ((m->flags & 0xE000) != r.buttons) {
        r.flags |= IR_BUTTONS_CHANGED;
        r.buttons = m->flags & 0xE000;
      }
    }
    // Motion matters when a gadget holds the grab or hover is tracked; otherwise it ends here
    // without a message.
    if (target && (target->focus_gadget || (r.flags & IR_HOVER_TRACKING)) &&
        (m->flags & MF_POSITION)) {
      // MF_OFF on a motion means the pointer left the window; state 6 then treats it as being over
      // no gadget, which ends the hover.
      if (m->flags & MF_OFF) r.flags |= IR_NO_GADGET;
      r.pointer_window = target;
      r.x = m->x;
      r.y = m->y;
      r.modifiers |= MF_POSITION;
      r.state = 6;
      return -1;
    }
    return STATUS_FAILED;
  }
  if (m->code == MSG_ACTIVATION) {
    if (m->flags & MF_OFF) {
      r.flags &= ~IR_RETEST;
      // A deactivation that names a window other than the active one is ignored, so it cannot undo
      // an activation that has already moved on. With next_window empty, states 3 to 5 end with no
      // active window.
      if (r.active_window && (!target || target == r.active_window)) {
        r.next_window = nullptr;
        r.state = 3;
        return -1;
      }
      return STATUS_FAILED;
    }
    if (!target) return STATUS_FAILED;
    // The position is stored now and tested after the activation: IR_RETEST makes state 5 go on to
    // state 6 instead of 0.
    if ((r.flags & IR_HOVER_TRACKING) && (m->flags & MF_POSITION)) {
      r.flags |= IR_RETEST;
      r.pointer_window = target;
      r.x = m->x;
      r.y = m->y;
    }
    if (!r.active_window || !(target->flags & WINDOW_ACTIVE)) {
      r.next_window = target;
      r.state = 3;
      return -1;
    }
    // The window is active already, so states 3 to 5 are skipped and the pointer is tested at
    // once.
    if (r.flags & IR_RETEST) {
      r.flags &= ~IR_RETEST;
      r.state = 6;
      return -1;
    }
    return STATUS_FAILED;
  }
  if (m->code == MSG_KEY && key->key_code == kButtonKey) {
    if (m->flags & MF_OFF) {
      r.flags &= ~(IR_BUTTON_DOWN | IR_LIVE_MOTION);
      if (!r.active_window) return 0;
      take_position(m);
      r.pointer_window = r.active_window;
      // Set before the early return below: the release itself is delivered in this run, and the
      // next run begins with the pointer test.
      r.state = 6;
      GadgetRecord* g = r.active_window->focus_gadget;
      if (!g || tablet_side_button(m->flags)) return 0;
      // This gadget's grab ends with the release. State 1 sends the end of the grab, state 2 finds
      // no press gadget and moves on to state 6. IR_RETEST makes state 1 keep the hover, so the
      // gadget does not get a second hover notice.
      if (g->flags & GADGET_RELEASE_ENDS_GRAB) {
        r.flags |= IR_RETEST;
        r.press_gadget = nullptr;
        r.state = 1;
        return -1;
      }
      // The gadget keeps the focus after the release. The two flags make state 6 send
      // MSG_RELEASE_KEPT in place of this key message.
      g->flags &= ~GADGET_PRESS_GRAB;
      r.flags |= IR_FOCUS_KEPT | IR_BUTTONS_CHANGED;
      r.state = 6;
      return -1;
    }
    r.flags &= ~IR_TIP_SHOWN;
    // A press in the grip is used up when a resize starts. It returns before IR_BUTTON_DOWN is
    // set; if no resize starts, the press is handled like one elsewhere.
    if (target && in_grip(target, m->x, m->y) && window_resize_start(m) == STATUS_OK)
      return STATUS_FAILED;
    r.pressure = key->pressure;
    GadgetRecord* g = nullptr;
    if (target) {
      // A side button goes to the gadget that holds the focus, wherever the pointer is, so it does
      // not break a running grab.
      if (tablet_side_button(m->flags) && target->focus_gadget) g = target->focus_gadget;
      else g = window_gadget_at(target, m->x, m->y);
    }
    r.press_gadget = g;
    take_position(m);
    r.flags |= IR_BUTTON_DOWN;
    if (g) {
      // A gadget that already has the grab goes straight to state 2; passing through state 1 would
      // first tell it that its own grab had ended.
      r.state = (g->flags & GADGET_GRAB) ? 2 : 1;
      return -1;
    }
    r.flags |= IR_BUTTON_DOWN | IR_BUTTONS_CHANGED;
    // In an active window the press ends the old grab and then reaches the window as MSG_KEY from
    // state 6. Otherwise the target is activated first; a press over no window leaves next_window
    // empty, so no window stays active.
    if (target && (target->flags & WINDOW_ACTIVE)) {
      r.state = 1;
    } else {
      r.next_window = target;
      r.state = 3;
    }
    return -1;
  }
  if (m->code == MSG_KEY) {
    GadgetRecord* h = r.hover_gadget;
    bool wheel = m->flags & MF_WHEEL;
    // The wheel follows the pointer whenever a gadget is hovered. Other keys do so only when no
    // gadget of the active window holds the focus and the hovered one has
    // GADGET_KEYS_UNDER_POINTER.
    bool to_focus = wheel ? !h
                          : !h || (r.active_window && r.active_window->focus_gadget) ||
                                !(h->flags & GADGET_KEYS_UNDER_POINTER);
    if (to_focus) {
      m->flags |= MF_FOCUS_CHAIN;
      return 0;
    }
    m->target = h->window;
    if (h->flags & GADGET_KEYS_TO_WINDOW) {
      m->flags &= ~(MF_ENGINE_NOTICE | MF_FOCUS_CHAIN | MF_WHEEL);
      return 0;
    }
    m->flags |= MF_ENGINE_NOTICE;
    // Offers the message along the chain from the hovered gadget, until a handler answers non-zero
    // or sets the code to 0 to mark it used.
    for (GadgetRecord* g = h; g; g = g->focus_next) {
      if (!(g->flags & GADGET_TAKES_MESSAGES)) continue;
      if (g->handler(m, g) != 0 || m->code == 0) break;
    }
    m->flags &= ~(MF_ENGINE_NOTICE | MF_FOCUS_CHAIN);
    return 0;
  }
  return 0;
}

// States 1 and 3: end a grab or the hover before a press or an activation.
int state_end_grab(MessageRecord* m) {
  InputRecord& r = rec();
  // The next state is stored before anything returns, because the grab message ends this run and
  // the next one must carry on from there: 1 leads to 2, 3 to 4.
  r.state = r.state == 1 ? 2 : 4;
  WindowRecord* active = r.active_window;
  if (active && active->focus_gadget) {
    GadgetRecord* g = active->focus_gadget;
    active->focus_gadget = nullptr;
    g->flags &= ~(GADGET_PRESS_GRAB | GADGET_GRAB);
    // When the pointer is about to be tested again, the hover stays as it is. Otherwise it is
    // dropped without a hover notice, since the end of the grab is the message sent.
    if (!(r.flags & IR_RETEST)) {
      g->flags &= ~GADGET_HOVER;
      r.hover_window = nullptr;
      r.hover_gadget = nullptr;
    }
    to_window(m, active, MSG_GRAB, r.modifiers | MF_PAYLOAD_CHAIN | MF_OFF);
    grab_payload(m, g);
    return 0;
  }
  GadgetRecord* h = r.hover_gadget;
  // The state has already moved on, so 2 here means a press. The gadget about to be pressed keeps
  // its hover, which avoids an off and on notice around the press.
  if (h && !(r.state == 2 && h == r.press_gadget)) {
    r.hover_window = nullptr;
    r.hover_gadget = nullptr;
    hover_off(m, h);
  }
  return -1;
}

// State 2: the press reaches the press gadget.
int state_press(MessageRecord* m) {
  InputRecord& r = rec();
  r.state = 0;
  GadgetRecord* g = r.press_gadget;
  // No gadget was hit, or the grab was ended on request. The active window, if there is one, gets
  // a pointer test, which also sends a waiting button change.
  if (!g) {
    if (WindowRecord* active = r.active_window) {
      active->focus_gadget = nullptr;
      r.pointer_window = active;
      r.state = 6;
    }
    return -1;
  }
  WindowRecord* w = g->window;
  input_tip_timer_stop();
  window_overlay_remove(w);
  r.pointer_window = w;
  r.state = 6;
  if (w->flags & WINDOW_ACTIVE) {
    w->focus_gadget = g;
    // The hover is recorded together with GADGET_HOVER below, so the pointer test that follows
    // finds it announced already.
    if (r.flags & IR_HOVER_TRACKING) {
      r.hover_gadget = g;
      r.hover_window = w;
    }
    g->flags |= GADGET_PRESS_GRAB | GADGET_GRAB | GADGET_HOVER;
    to_window(m, w, MSG_GRAB, r.modifiers | MF_FOCUS_CHAIN);
    grab_payload(m, g);
    return 0;
  }
  // The window must be active before its gadget can take the press. State 4 deactivates the old
  // window, state 5 activates this one and returns to state 2, where press_gadget still waits.
  r.flags |= IR_PRESS_WAITS;
  r.next_window = w;
  r.state = 4;
  return -1;
}

// State 4: deactivate the active window.
int state_deactivate(MessageRecord* m) {
  InputRecord& r = rec();
  r.state = 5;
  r.flags &= ~IR_LIVE_MOTION;
  // The button is forgotten unless a press is waiting for this change of window; a waiting press
  // still counts as held when state 2 resumes.
  if (!(r.flags & IR_PRESS_WAITS)) r.flags &= ~IR_BUTTON_DOWN;
  GadgetRecord* h = r.hover_gadget;
  // This has to run before WINDOW_ACTIVE is cleared below, as that flag tells whether the hover
  // belongs to the window being deactivated.
  if (h && r.hover_window && (r.hover_window->flags & WINDOW_ACTIVE)) {
    r.hover_window = nullptr;
    r.hover_gadget = nullptr;
    if (h->flags & GADGET_HOVER) {
      input_tip_timer_stop();
      window_overlay_remove(h->window);
      hover_off(m, h);
    }
  }
  if (WindowRecord* active = r.active_window) {
    active->flags &= ~WINDOW_ACTIVE;
    active->focus_gadget = nullptr;
    r.active_window = nullptr;
    to_window(m, active, MSG_ACTIVATION, r.modifiers | MF_OFF);
    return 0;
  }
  return -1;
}

// State 5: activate the next window.
int state_activate(MessageRecord* m) {
  InputRecord& r = rec();
  // A waiting press wins over a re-test; IR_RETEST then stays set for later. The next state is
  // chosen even when there is no window to activate.
  if (r.flags & IR_PRESS_WAITS) {
    r.flags &= ~IR_PRESS_WAITS;
    r.state = 2;
  } else if (r.flags & IR_RETEST) {
    r.flags &= ~IR_RETEST;
    r.state = 6;
  } else {
    r.state = 0;
  }
  if (WindowRecord* next = r.next_window) {
    r.active_window = next;
    next->flags |= WINDOW_ACTIVE;
    next->focus_gadget = nullptr;
    r.next_window = nullptr;
    to_window(m, next, MSG_ACTIVATION, r.modifiers);
    return 0;
  }
  return -1;
}

// State 6: the pointer test in the pointer window.
int state_pointer(MessageRecord* m) {
  InputRecord& r = rec();
  r.state = 0;
  WindowRecord* p = r.pointer_window;
  if (!p) return -1;
  // IR_NO_GADGET holds for one test and is cleared right after.
  GadgetRecord* g = (r.flags & IR_NO_GADGET) ? nullptr : window_gadget_at(p, r.x, r.y);
  r.flags &= ~IR_NO_GADGET;
  // While the button is down, hover and cursor stay frozen, so dragging across other gadgets does
  // not light them up.
  if (!(r.flags & IR_BUTTON_DOWN)) {
    GadgetRecord* h = r.hover_gadget;
    if (h && !(g && (g->flags & GADGET_HOVER))) {
      input_tip_timer_stop();
      if (r.hover_window) window_overlay_remove(r.hover_window);
      hover_off(m, h);
    }
    // GADGET_HOVER stands for "already announced": the hover notice and the tip delay start when
    // the pointer enters, not at each motion.
    bool fresh = g && !(g->flags & GADGET_HOVER);
    r.hover_window = p;
    r.hover_gadget = g;
    if (fresh) {
      g->flags |= GADGET_HOVER;
      send_to_gadget(m, g, MSG_HOVER, r.modifiers | MF_NOTICE | held_flag());
      if (g->tip_text && !(g->flags & (GADGET_GRAB | GADGET_TOO_SMALL)))
        tip_timer_start(nullptr, g, r.x, r.y, 1);
    }
    uint32_t cursor;
    // The grip lies above the gadgets: its cursor wins even where a gadget reaches into the
    // corner.
    if (in_grip(p, r.x, r.y)) cursor = kGripCursor;
    else if (!g) cursor = p->default_cursor;
    else cursor = gadget_cursor(m, g, r.modifiers | MF_NOTICE | held_flag());
    window_cursor_set(p, cursor);
  }
  // A button change goes out before any motion. The payload is emptied first because the hover and
  // cursor calls above may have used it.
  if (r.flags & IR_BUTTONS_CHANGED) {
    std::memset(m->payload, 0, sizeof m->payload);
    if (r.flags & IR_FOCUS_KEPT) {
      to_window(m, p, MSG_RELEASE_KEPT, r.modifiers | MF_FOCUS_CHAIN);
    } else {
      to_window(m, p, MSG_KEY, r.modifiers);
      KeyPayload* key = key_payload(m);
      key->key_code = kButtonKey;
      key->count = 1;
    }
    r.flags &= ~(IR_REFRESH | IR_FOCUS_KEPT | IR_BUTTONS_CHANGED);
    return 0;
  }
  // Motion is delivered just while a gadget of this window holds the focus. Without one the flag
  // is cleared and the loop fetches the next event.
  if (p->focus_gadget) {
    std::memset(m->payload, 0, sizeof m->payload);
    to_window(m, p, MSG_MOTION, r.modifiers | MF_FOCUS_CHAIN | MF_NO_WINDOW | held_flag());
    std::memcpy(m->payload, &r.pressure, sizeof r.pressure);
    r.flags &= ~IR_REFRESH;
    return 0;
  }
  r.flags &= ~IR_REFRESH;
  return -1;
}

// Takes a closed or removed window out of the record, so that no later state follows a pointer to
// it.
void window_forget(WindowRecord* window, uint32_t code) {
  InputRecord& r = rec();
  if (code == TASK_WINDOW_CLOSED || code == TASK_WINDOW_REMOVED) {
    // Losing the active window also drops a half-done press or activation, hence the return to
    // state 0.
    if (window->flags & WINDOW_ACTIVE) {
      window->flags &= ~WINDOW_ACTIVE;
      r.active_window = nullptr;
      r.press_gadget = nullptr;
      r.state = 0;
    }
    if (r.active_window == window) r.active_window = nullptr;
    if (r.next_window == window) r.next_window = nullptr;
    if (g_handed == window) g_handed = nullptr;
    if (r.hover_window && (r.hover_window->flags & WINDOW_CLOSED)) {
      r.hover_window = nullptr;
      r.hover_gadget = nullptr;
    }
    // Cleared whichever window went; the next motion or activation with a position sets it again.
    r.pointer_window = nullptr;
  }
}

}  // namespace

// A non-zero code is a notice about the window in m->target, not a request for a message. The
// record is cleaned before the event translation is told, and the answer STATUS_FAILED means
// nothing is to be delivered.
int input_task_run(MessageRecord* m, TaskRecord*, uint32_t code) {
  if (code != 0) {
    window_forget(m->target, code);
    event_translate(m, &rec(), int32_t(code));
    return STATUS_FAILED;
  }
  for (;;) {
    int answer;
    switch (rec().state) {
      case 0: answer = state_idle(m); break;
      case 1:
      case 3: answer = state_end_grab(m); break;
      case 2: answer = state_press(m); break;
      case 4: answer = state_deactivate(m); break;
      case 5: answer = state_activate(m); break;
      case 6: answer = state_pointer(m); break;
      default: rec().state = 0; answer = -1; break;
    }
    if (answer >= 0) return answer;
  }
}

Status input_task_start() {
  InputRecord& r = rec();
  r = InputRecord{};
  r.flags = IR_HOVER_TRACKING;
  input_hold_end();
  g_press_dropped = false;
  g_handed = nullptr;
  timer_init(&g_input.tip_timer, nullptr, nullptr, 256);
  date_now(&r.last_tip_time);
  event_state_reset(&r);
  task_init(&g_input.task);
  g_input.task.handler = input_task_run;
  g_input.task.owner = &r;
  // Has to follow the emptying of the record above, which would wipe the pointer. The task is
  // added last, when the record and the timer are ready for its first run.
  r.platform.press_word = &g_input.task.flags;
  task_add(&g_input.task);
  return STATUS_OK;
}

void input_task_stop() {
  timer_stop(&g_input.tip_timer);
  task_remove(&g_input.task);
}

InputRecord* drag_record() { return &rec(); }

void input_hold(const WindowRecord* open_to) {
  g_held = true;
  g_open_to = open_to;
}

// Leaves g_press_dropped alone, so the release of a press dropped during the hold is still
// swallowed afterwards.
void input_hold_end() {
  g_held = false;
  g_open_to = nullptr;
}

bool input_held() { return g_held; }

// There is a single slot: a later call replaces a window still waiting, and null cancels it.
void window_activate_soon(WindowRecord* window) { g_handed = window; }

// Starts a grab without a press. The window must be active with no focus gadget, and the machine
// must be in state 0, so that no half-done press or activation is disturbed. The gadget's handler
// is called at once with a message of its own, not through the task.
Status drag_start(GadgetRecord* gadget) {
  if (!gadget) return STATUS_DAMAGED;
  WindowRecord* w = gadget->window;
  if (!w || !(w->flags & WINDOW_ACTIVE) || w->focus_gadget) return STATUS_DENIED;
  InputRecord& r = rec();
  if (r.state != 0) return STATUS_NONE;
  w->focus_gadget = gadget;
  gadget->flags |= GADGET_GRAB;
  MessageRecord m{};
  grab_payload(&m, gadget);
  send_to_gadget(&m, gadget, MSG_GRAB, r.modifiers | 0xC800000);
  return STATUS_OK;
}

Status focus_take(GadgetRecord* gadget) {
  if (!gadget) return STATUS_DAMAGED;
  WindowRecord* w = gadget->window;
  if (!w || !(w->flags & WINDOW_ACTIVE)) return STATUS_DENIED;
  GadgetRecord* held = w->focus_gadget;
  if (held == gadget && (gadget->flags & GADGET_GRAB)) return STATUS_OK;
  // Cleared first because drag_start refuses a window that still has a focus gadget.
  w->focus_gadget = nullptr;
  if (held && held != gadget) {
    held->flags &= ~(GADGET_PRESS_GRAB | GADGET_GRAB);
    MessageRecord m{};
    grab_payload(&m, held);
    send_to_gadget(&m, held, MSG_GRAB, rec().modifiers | MF_OFF | 0xC800000);
  }
  return drag_start(gadget);
}

void grab_end_request() {
  InputRecord& r = rec();
  // Allowed just in states 0 and 6: in the others a press or an activation is under way and its
  // next step would be lost. With press_gadget empty, the path is state 1, then 2, then 6.
  if (r.active_window && r.active_window->focus_gadget && (r.state == 0 || r.state == 6)) {
    r.state = 1;
    r.press_gadget = nullptr;
  }
}

WindowRecord* pointer_recheck(WindowRecord* window) {
  InputRecord& r = rec();
  if (r.state != 0) return nullptr;
  if (window && r.pointer_window && r.pointer_window != window) return r.pointer_window;
  input_tip_timer_stop();
  // The flag makes the coming pointer test mark its notices with MF_HELD, and state 6 makes the
  // next run do it without waiting for an event.
  r.flags |= IR_REFRESH;
  r.state = 6;
  return nullptr;
}

void motion_live_set() { rec().flags |= IR_LIVE_MOTION; }

void tip_shown_set(int shown) {
  if (shown) rec().flags |= IR_TIP_SHOWN;
  else rec().flags &= ~IR_TIP_SHOWN;
}

int tip_shown() { return (rec().flags & IR_TIP_SHOWN) != 0; }

void input_tip_timer_stop() { timer_stop(&g_input.tip_timer); }

void input_tip_taken_away() { date_now(&rec().last_tip_time); }

// To be called before a gadget's memory goes, as the record and the tip timer hold plain pointers
// to it. The timer is stopped before its pointer is emptied.
void input_gadget_forget(GadgetRecord* gadget) {
  InputRecord& r = rec();
  if (r.hover_gadget == gadget && (gadget->flags & GADGET_HOVER)) {
    r.hover_gadget = nullptr;
    r.hover_window = nullptr;
  }
  if (r.press_gadget == gadget) r.press_gadget = nullptr;
  if (g_input.tip_timer.gadgets == gadget) {
    input_tip_timer_stop();
    g_input.tip_timer.gadgets = nullptr;
  }
}
