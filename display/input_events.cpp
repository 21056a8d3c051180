// Input events (see input_events.h).
#include "display/input_events.h"

#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "display/clipboard.h"
#include "display/display_state.h"
#include "display/engine_hooks.h"
#include "display/key_translation.h"
#include "display/tablets.h"
#include "display/top_window.h"
#include "display/ui_ping.h"
#include "display/x11_entries.h"

namespace {

// Turns X events into the engine's messages, reading from the main connection and, when an output
// window lives on another one, from that too. event_next waits and parks one event in the record,
// marked INPUT_EVENT_WAITING; event_translate takes it and goes on reading what is queued, folding
// wheel turns, motions and size changes into one message as a run. An event that ends a run is
// parked again for the next call. The run's own state lives in a Translation, while key, wheel and
// click history, the focused input context and the resize drag are globals that outlast it.
InputRecord g_own_record;
InputRecord* g_record = &g_own_record;

// The last key event: its X key code (0 none) and X time; the time of the last wheel press.
unsigned g_last_key;
Time g_last_key_time;
Time g_last_wheel_time;

// The last press of buttons 1-3: a press of the same button in the same window, soon after and
// close by, is the second press of a double click.
struct LastPress {
  unsigned button;
  Window window;
  Time time;
  int x, y;
};
// Button 0 stands for no remembered press; X numbers its buttons from 1, so that value matches no
// event.
LastPress g_last_press;
constexpr Time kDoubleClickTime = 400;
constexpr int kDoubleClickDistance = 4;

// Records the press as well as testing it, so it must be called once per press. With presses at
// 1000, 1300 and 1500 ms in one spot, the second answers true and empties the record, and the
// third answers false although it came just 200 ms later.
bool double_click_press(const XButtonEvent& button) {
  const LastPress& last = g_last_press;
  bool second = last.button == button.button && last.window == button.window &&
                button.time - last.time <= kDoubleClickTime &&
                std::abs(button.x - last.x) <= kDoubleClickDistance &&
                std::abs(button.y - last.y) <= kDoubleClickDistance;
  // A third quick press starts a new pair.
  g_last_press = second ? LastPress{} : LastPress{button.button, button.window, button.time,
                                                  button.x, button.y};
  return second;
}

// Run states of one translation.
enum RunState : int { kRunNone = 0, kRunWheelKey = 2, kRunWheel = 4, kRunMotion = 6,
                      kRunResize = 22 };

// Counts the first event of a run too: the eleventh motion or size change is answered even if more
// are queued, so a steady stream of them cannot hold the message back.
constexpr int kMergeLimit = 11;

// Without a word supplied from outside, the flag goes to the spare one inside the record, so the
// callers need no null check.
void press_flag_set(InputRecord* record) {
  InputPlatform& p = record->platform;
  if (!p.press_word) p.press_word = &p.press_spare;
  *p.press_word |= INPUT_PRESS_PENDING;
}

void press_flag_clear(InputRecord* record) {
  InputPlatform& p = record->platform;
  if (!p.press_word) p.press_word = &p.press_spare;
  *p.press_word &= ~INPUT_PRESS_PENDING;
}

// The focused input context's mask is added so that the events its input method filters are
// fetched as well.
long focused_mask() { return TOP_WINDOW_EVENT_MASK | g_focused_input.filter_mask; }

bool output_elsewhere(const InputPlatform& p) {
  return p.output_window && p.output_display && p.output_display != p.display;
}

// The open or closed engine window of list 1, then list 2, whose X window this is.
WindowRecord* engine_window_of(Window x_window) {
  if (!x_window) return nullptr;
  for (uint32_t kind = 1; kind <= 2; ++kind)
    for (WindowRecord* w = g_display_hooks.window_list_head(kind); w; w = w->next)
      if (w->platform.x_window == x_window) return w;
  return nullptr;
}

// X reports the state from before the event, so a press does not show its own button here;
// button_event adds that flag itself. The number from tablet_current is put in from bit 13 up, so
// 2 adds 16384.
uint32_t modifier_flags(unsigned state) {
  uint32_t flags = 0;
  if (state & ShiftMask) flags |= MESSAGE_SHIFT;
  if (state & LockMask) flags |= MESSAGE_LOCK;
  if (state & ControlMask) flags |= MESSAGE_CONTROL;
  if (state & Mod1Mask) flags |= MESSAGE_MOD1;
  if (state & Mod4Mask) flags |= MESSAGE_MOD4;
  if (state & Mod2Mask) flags |= MESSAGE_MOD2;
  if (state & Button1Mask) flags |= MESSAGE_LEFT_BUTTON;
  if (state & Button3Mask) flags |= MESSAGE_RIGHT_BUTTON;
  if (state & Button2Mask) flags |= MESSAGE_MIDDLE_BUTTON;
  return flags | key_lock_toggle() | (uint32_t(tablet_current()) << 13);
}

// The rect still to be repainted and its window.
struct PendingExposure {
  WindowRecord* window;
  Rect rect;
};

void exposure_flush(PendingExposure& pending) {
  if (!pending.window) return;
  Rect rect = pending.rect;
  WindowRecord* window = pending.window;
  // Cleared before the hook runs, so a later flush has nothing left to draw.
  pending.window = nullptr;
  g_display_hooks.window_redraw_rect(window, &rect);
}

void exposure_add(PendingExposure& pending, WindowRecord* window, const Rect& rect) {
  if (pending.window == window) {
    Rect& p = pending.rect;
    // Two rects are joined when they share a full edge, so their union is exactly a rect: {0, 0,
    // 100, 20} and {0, 20, 100, 50} become {0, 0, 100, 50}. Rects that merely overlap or touch at
    // a corner are not joined, and the older one is drawn first.
    bool columns = p.x1 == rect.x1 && p.x2 == rect.x2 && (rect.y1 == p.y2 || rect.y2 == p.y1);
    bool rows = p.y1 == rect.y1 && p.y2 == rect.y2 && (rect.x1 == p.x2 || rect.x2 == p.x1);
    if (columns || rows) {
      if (rect.x1 < p.x1) p.x1 = rect.x1;
      if (rect.y1 < p.y1) p.y1 = rect.y1;
      if (rect.x2 > p.x2) p.x2 = rect.x2;
      if (rect.y2 > p.y2) p.y2 = rect.y2;
      return;
    }
  }
  exposure_flush(pending);
  pending.window = window;
  pending.rect = rect;
}

// Takes the next event without blocking; false when none is left.
bool event_take(InputRecord* record) {
  InputPlatform& p = record->platform;
  // The event is already in p.event, left by event_next or put back by event_translate; reading
  // another now would overwrite it.
  if (p.flags & INPUT_EVENT_WAITING) {
    p.flags &= ~INPUT_EVENT_WAITING;
    return true;
  }
  for (;;) {
    bool got = false;
    if (output_elsewhere(p))
      got = x11_call(XCheckWindowEvent)(p.output_display, p.output_window, TOP_WINDOW_EVENT_MASK,
                                        &p.event);
    // The main connection is asked when the output window's connection had nothing, so output
    // events go first.
    if (!got) got = x11_call(XCheckMaskEvent)(p.display, focused_mask(), &p.event);
    if (!got) {
      // Selection traffic and client messages come without a mask.
      got = x11_call(XCheckTypedEvent)(p.display, SelectionRequest, &p.event) ||
            x11_call(XCheckTypedEvent)(p.display, SelectionClear, &p.event) ||
            x11_call(XCheckTypedEvent)(p.display, ClientMessage, &p.event);
    }
    if (!got) return false;
    // A true answer means the input method has consumed the event, so it must not become a message
    // as well.
    if (g_focused_input.context && x11_call(XFilterEvent)(&p.event, None)) continue;
    return true;
  }
}

bool is_key(int type) { return type == KeyPress || type == KeyRelease; }
bool is_button(int type) { return type == ButtonPress || type == ButtonRelease; }

// What one call of event_translate has gathered so far: the message being filled, the kind of run,
// the events merged into it, the net wheel turns and the exposure not yet drawn.
struct Translation {
  MessageRecord* message;
  InputRecord* record;
  int state;
  int merged;
  bool produced;
  int32_t wheel_steps;
  PendingExposure pending;
  bool size_changed = false;  // the resize run under way changes the window's size
};

// What a handler asks of event_translate: kNext to read on with the message as it stands, kAnswer
// to return it at once.
enum class Step { kNext, kAnswer, kEndRun };

void pointer_fields(Translation& t, const XEvent& e, int x, int y, unsigned state) {
  (void)e;
  t.message->x = x;
  t.message->y = y;
  // The flags are added, not replaced, so a release flag set by the caller survives. A handler
  // that wants a fresh set clears them beforehand.
  t.message->flags |= modifier_flags(state) | MESSAGE_INPUT_MARK | MESSAGE_POSITION;
}

void pressure_put(MessageRecord* message, uint16_t pressure) {
  std::memcpy(message->payload, &pressure, sizeof pressure);
}

// Fills one key message and spots auto-repeat by comparing the key code and time with the last key
// event. A wheel key is not answered at once but starts or extends a run.
Step key_event(Translation& t, WindowRecord* window, XKeyEvent& key) {
  MessageRecord* m = t.message;
  bool press = key.type == KeyPress;
  if (press)
    m->flags |= MESSAGE_POSITION;
  else
    m->flags = MESSAGE_RELEASE | MESSAGE_POSITION;
  m->code = MESSAGE_INPUT;
  m->flags |= modifier_flags(key.state) | MESSAGE_INPUT_MARK;
  m->x = key.x;
  m->y = key.y;
  KeyPayload* k = key_payload(m);
  k->count = 1;
  // Time is kept in steps of 32 ms, so an X time of 6400 becomes 200.
  k->time = uint32_t(key.time / 32);
  if (g_last_key && key.keycode == g_last_key) {
    // The same key within 300 ms is a repeat, and releases renew the time too. After a longer gap
    // the key is forgotten, so its next event is recorded as new: presses at 1000, 1500, 1530 and
    // 1560 give a repeat at 1560 but not before.
    if (key.time - g_last_key_time < 301) {
      m->flags |= MESSAGE_REPEAT;
      g_last_key_time = key.time;
    } else {
      g_last_key = 0;
    }
    key_translate(m, window, &key);
    if (press) {
      k->pressure = 1000;
    } else {
      k->pressure = 0;
      m->flags &= ~MESSAGE_REPEAT;
    }
  } else {
    key_translate(m, window, &key);
    k->pressure = press ? 1000 : 0;
    g_last_key = key.keycode;
    g_last_key_time = key.time;
  }
  // Key code 176 is the one button_event gives to wheel buttons, so wheel keys and wheel buttons
  // reach the engine in the same form.
  if (k->key_code != 176) return Step::kAnswer;
  m->flags |= MESSAGE_WHEEL;
  if (press) {
    // A nonzero ascii counts upwards and zero downwards, with 3 steps for a repeat: a first press
    // and one repeat with ascii set add up to 4. The field is cleared below once the direction has
    // been read.
    int32_t step = (m->flags & MESSAGE_REPEAT) ? 3 : 1;
    t.wheel_steps += k->ascii ? step : -step;
  }
  k->ascii = 0;
  t.state = kRunWheelKey;
  k->count = int16_t(t.wheel_steps);
  return Step::kNext;
}

Step button_event(Translation& t, WindowRecord* window, XButtonEvent& button, bool from_output) {
  MessageRecord* m = t.message;
  InputRecord* record = t.record;
  InputPlatform& p = record->platform;
  bool press = button.type == ButtonPress;
  uint16_t fallback = 0;
  if (press) {
    // A press passes 1000 as its fallback pressure, but 0 if the message still carries the release
    // flag. event_translate drops that flag before a press that continues a wheel run.
    fallback = (m->flags & MESSAGE_RELEASE) ? 0 : 1000;
  } else {
    m->flags = MESSAGE_RELEASE;
  }
  m->code = MESSAGE_INPUT;
  KeyPayload* k = key_payload(m);
  uint16_t pressure = tablet_pressure(p.display, fallback);
  pointer_fields(t, reinterpret_cast<XEvent&>(button), button.x, button.y, button.state);
  k->ascii = 0;
  k->key_code = 255;
  k->time = uint32_t(button.time / 32);
  if (button.button <= 3) {
    k->pressure = pressure;
    k->count = 1;
    // Kept in the record because motion_event offers it as the fallback pressure for later
    // motions.
    record->pressure = pressure;
    if (press) {
      press_flag_set(record);
      if (double_click_press(button)) m->flags |= MESSAGE_DOUBLE_CLICK;
    }
    if (output_elsewhere(p) && press) {
      Window focus = None;
      int revert = 0;
      x11_call(XGetInputFocus)(button.display, &focus, &revert);
      Window pressed = button.window;
      // With the output window on its own connection, a press in one of the two windows may find
      // the focus in the other. It then moves the focus and nothing more: the message goes out
      // with key code 255 and without a button flag.
      if (focus != pressed && (pressed == p.output_window || focus == p.output_window)) {
        x11_call(XSetInputFocus)(button.display, pressed, RevertToParent, CurrentTime);
        return Step::kAnswer;
      }
    }
    // The release that ends the window's own resize drag belongs to the drag, so code and flags
    // are wiped and no message comes of it.
    if (g_own_resize_drag.active && !press && button.button == 1) {
      g_own_resize_drag.active = false;
      m->code = 0;
      m->flags = 0;
      return Step::kNext;
    }
    if (from_output) {
      k->key_code = 26;
    } else {
      k->key_code = 102;
      // X numbers the middle button 2 and the right one 3.
      m->flags |= button.button == 1   ? MESSAGE_LEFT_BUTTON
                  : button.button == 3 ? MESSAGE_RIGHT_BUTTON
                                       : MESSAGE_MIDDLE_BUTTON;
    }
    (void)window;
    return Step::kAnswer;
  }
  k->key_code = 176;
  m->flags |= MESSAGE_WHEEL;
  // Releases add no turn, and neither does a press with the same time as the last one counted.
  if (press && button.time != g_last_wheel_time) {
    // Odd buttons count up and even ones down: three presses of button 4 make -3, carried by one
    // message because count is rewritten with the running sum.
    t.wheel_steps += (button.button & 1) ? 1 : -1;
    g_last_wheel_time = button.time;
  }
  t.state = kRunWheel;
  k->count = int16_t(t.wheel_steps);
  return Step::kNext;
}

// The offsets turn the pointer's place into a size: x at 300 with offset_x at 5 asks for a width
// of 305, raised to the minimum if that is larger. The window's own fields stay as they are here;
// configure_event updates them when the server reports the new size.
void own_resize(WindowRecord* window, int x, int y) {
  int32_t width = x + g_own_resize_drag.offset_x;
  int32_t height = y + g_own_resize_drag.offset_y;
  if (width < g_display.min_width) width = g_display.min_width;
  if (height < g_display.min_height) height = g_display.min_height;
  if (width != window->width || height != window->height)
    x11_call(XResizeWindow)(g_display.main.display, window->platform.x_window, unsigned(width),
                            unsigned(height));
}

Step motion_event(Translation& t, WindowRecord* window, XMotionEvent& motion) {
  if (g_own_resize_drag.active) {
    own_resize(window, motion.x, motion.y);
    return Step::kNext;
  }
  MessageRecord* m = t.message;
  // The position follows the latest motion, while code, pressure and modifier flags are set once,
  // when the motion run begins.
  m->x = motion.x;
  m->y = motion.y;
  if (t.state != kRunMotion) {
    m->code = MESSAGE_POINTER;
    uint16_t pressure = tablet_pressure(t.record->platform.display, t.record->pressure);
    t.record->pressure = pressure;
    pressure_put(m, pressure);
    m->flags = 0;
    pointer_fields(t, reinterpret_cast<XEvent&>(motion), motion.x, motion.y, motion.state);
    t.state = kRunMotion;
  }
  // Records that want live motion get a message for the first motion instead of a merged one.
  if (t.record->flags & INPUT_RECORD_LIVE_MOTION) return Step::kAnswer;
  return ++t.merged >= kMergeLimit ? Step::kAnswer : Step::kNext;
}

Step crossing_event(Translation& t, WindowRecord* window, XCrossingEvent& crossing) {
  MessageRecord* m = t.message;
  if (crossing.type == LeaveNotify) {
    // A record may ask not to hear of the pointer leaving; the event is then dropped before it
    // touches the message.
    if (t.record->flags & INPUT_RECORD_NO_LEAVE) return Step::kNext;
    m->flags |= MESSAGE_RELEASE;
  }
  // During the resize drag, crossings steer the size just as motions do, since the pointer may
  // cross the window's edge.
  if (g_own_resize_drag.active) {
    own_resize(window, crossing.x, crossing.y);
    return Step::kNext;
  }
  m->code = MESSAGE_POINTER;
  uint16_t pressure = tablet_pressure(t.record->platform.display, 1000);
  // Entering or leaving also resets the fallback pressure that the following motions start from.
  t.record->pressure = pressure;
  pressure_put(m, pressure);
  pointer_fields(t, reinterpret_cast<XEvent&>(crossing), crossing.x, crossing.y, crossing.state);
  return Step::kAnswer;
}

// A ConfigureNotify also tells of a move (by the user through the window manager, or by another
// program): the window's origin is read again, so that the places windows remember when they
// close, and the dialogs placed over them, follow where the window is now.
Step configure_event(Translation& t, WindowRecord* window, XConfigureEvent& configure) {
  // A bare move sends no message unless the window has asked for size messages; the new origin is
  // still stored.
  if (configure.width == window->width && configure.height == window->height &&
      !(window->flags & WINDOW_SIZE_MESSAGES)) {
    x11_window_position_get(window);
    return Step::kNext;
  }
  MessageRecord* m = t.message;
  if (t.state != kRunResize) {
    t.state = kRunResize;
    m->code = MESSAGE_RESIZED;
    // The payload keeps the rect from before the whole run, so it is written at the first event,
    // ahead of the lines that change the window. If the width goes from 800 to 810 and then 820,
    // the message still tells of 800.
    Rect before{window->x, window->y, window->x + window->width, window->y + window->height};
    std::memcpy(m->payload, &before, sizeof before);
  }
  x11_window_position_get(window);
  // Must be compared before the new size is stored below, or no difference would be left to see.
  if (configure.width != window->width || configure.height != window->height) t.size_changed = true;
  window->width = configure.width;
  window->height = configure.height;
  window->target.width = configure.width;
  window->target.height = configure.height;
  return ++t.merged >= kMergeLimit ? Step::kAnswer : Step::kNext;
}

Step focus_in(Translation& t, WindowRecord* window) {
  XIC context = window->platform.input_context;
  // A window without an input context leaves the former one focused. Otherwise the old context
  // loses the focus first, and the stored mask changes what focused_mask lets through from here
  // on.
  if (context && context != g_focused_input.context) {
    if (g_focused_input.context) x11_call(XUnsetICFocus)(g_focused_input.context);
    g_focused_input = FocusedInput{context, window->platform.input_event_mask};
    x11_call(XSetICFocus)(context);
  }
  t.message->code = MESSAGE_FOCUS;
  return Step::kAnswer;
}

// Whether the event, met during a run, ends it.
bool ends_run(const Translation& t, const XEvent& e, WindowRecord* window) {
  int type = e.type;
  if (t.state == kRunNone) return false;
  // A wheel run folds the wheel's own clicks or keys; any other press or key (a modifier let
  // go) ends it, else that event would take the place of the turns gathered so far.
  if (t.state == kRunWheel) {
    if (is_key(type)) return true;
    if (!is_button(type)) return false;
    // Buttons above 3 are wheel clicks and stay in the run; 1 to 3 are real clicks that need their
    // own message.
    return e.xbutton.button <= 3;
  }
  if (t.state == kRunWheelKey) {
    if (is_button(type)) return true;
    if (!is_key(type)) return false;
    // Another key's event ends the run, including one whose key has just been forgotten in
    // key_event.
    return e.xkey.keycode != g_last_key;
  }
  if (is_key(type) || is_button(type) || type == FocusIn || type == FocusOut ||
      type == GraphicsExpose || type == DestroyNotify || type == ClientMessage)
    return true;
  if (type == EnterNotify || type == LeaveNotify)
    return !(t.state == kRunMotion && t.message->target == window);
  // A motion during a size run, or a size change during a motion run, would replace the message
  // under way: it starts a message of its own.
  if (type == MotionNotify && t.state == kRunResize) return !g_own_resize_drag.active;
  if (type == ConfigureNotify && t.state == kRunMotion)
    return e.xconfigure.width != window->width || e.xconfigure.height != window->height ||
           (window->flags & WINDOW_SIZE_MESSAGES);
  return false;
}

// Whether an event of this type may name the message's target. An exposure of another window met
// during a motion run, for example, must not redirect that run's message.
bool own_kind(int state, int type) {
  switch (state) {
    case kRunNone: return true;
    case kRunWheel: return is_button(type);
    case kRunWheelKey: return is_key(type);
    case kRunMotion: return type == MotionNotify;
    case kRunResize: return type == ConfigureNotify;
  }
  return false;
}

// Waits at most the milliseconds for an event of the connections (the output display's too
// when it is elsewhere); answers whether one is queued. Idle, the program sleeps in poll until
// the next timer is due: no X request and no wake-up in between. A lost connection shows as
// readable, and reading it then runs the X library's fatal I/O handling.
bool events_arrive(InputPlatform& p, bool elsewhere, int32_t wait_ms) {
  auto queued = [&] {
    // Reads what has arrived without blocking and without sending buffered requests, which is why
    // a flush comes before the sleep.
    return x11_call(XEventsQueued)(p.display, QueuedAfterReading) > 0 ||
           (elsewhere && x11_call(XEventsQueued)(p.output_display, QueuedAfterReading) > 0);
  };
  if (queued()) return true;
  if (wait_ms == 0) return false;
  struct sigaction ignore {}, previous {};
  // Writing to a connection the other end has closed raises SIGPIPE, which would end the program
  // during the flush. The former handling is put back after the wait.
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGPIPE, &ignore, &previous);
  x11_call(XFlush)(p.display);
  if (elsewhere) x11_call(XFlush)(p.output_display);
  // poll skips a negative descriptor, so the second entry is inert until an output connection
  // fills it.
  pollfd fds[2] = {{ConnectionNumber(p.display), POLLIN, 0}, {-1, POLLIN, 0}};
  if (elsewhere) fds[1].fd = ConnectionNumber(p.output_display);
  int ready = poll(fds, elsewhere ? 2 : 1, wait_ms);
  // Readable data may be a reply or part of an event, so the queue is asked again before an
  // arrival is reported.
  bool arrived = ready > 0 && queued();
  sigaction(SIGPIPE, &previous, nullptr);
  return arrived;
}

}  // namespace

InputRecord* input_record() { return g_record; }

// Puts at most one event into the record for event_translate. A negative wait from the hook means
// waiting without a limit; otherwise the call may return with nothing parked.
void event_next() {
  InputRecord* record = g_record;
  InputPlatform& p = record->platform;
  p.display = g_display.main.display;
  const int32_t wait_ms = g_display_hooks.loop_wait_ms();
  if (!p.display) {
    // Without a connection there is nothing to wait on, so the sleep is capped at 2 ms.
    if (wait_ms >= 0) usleep(useconds_t(std::min(wait_ms, 2) * 1000));
    return;
  }
  // The parked event has not been translated yet, and reading another would overwrite it.
  if (p.flags & INPUT_EVENT_WAITING) return;
  bool elsewhere = output_elsewhere(p);
  if (wait_ms >= 0 && !events_arrive(p, elsewhere, wait_ms)) return;
  if (!elsewhere) {
    do {
      // Blocks until an event comes that the input method does not keep for itself.
      x11_call(XNextEvent)(p.display, &p.event);
    } while (g_focused_input.context && x11_call(XFilterEvent)(&p.event, None));
    p.flags |= INPUT_EVENT_WAITING;
    return;
  }
  // XNextEvent can block on just one connection, so the two are asked in turn with a pause of 1 ms
  // between rounds.
  for (;;) {
    if (x11_call(XCheckWindowEvent)(p.output_display, p.output_window, TOP_WINDOW_EVENT_MASK,
                                    &p.event))
      break;
    if (x11_call(XCheckMaskEvent)(p.display, focused_mask(), &p.event)) {
      if (g_focused_input.context && x11_call(XFilterEvent)(&p.event, None)) continue;
      break;
    }
    // What is left on the main connection matches no mask, such as client messages and selection
    // traffic, and is taken unfiltered.
    if (x11_call(XPending)(p.display)) {
      x11_call(XNextEvent)(p.display, &p.event);
      break;
    }
    usleep(1000);
  }
  p.flags |= INPUT_EVENT_WAITING;
}

// Reads events until a handler wants an answer, a run ends or the queue is empty. STATUS_OK means
// the message is to be delivered; STATUS_FAILED means none was made, though exposures may have
// been drawn on the way.
Status event_translate(MessageRecord* message, InputRecord* record, int32_t stop) {
  // The engine hands in the record of its last message: nothing of that message may survive,
  // or an event that makes no message of its own (an exposure) would deliver it a second time.
  message->flags = 0;
  message->code = 0;
  message->target = nullptr;
  std::memset(message->payload, 0, sizeof message->payload);
  InputPlatform& p = record->platform;
  if (!p.display) p.display = g_display.main.display;
  if (stop || !p.display) return STATUS_FAILED;
  // Starts clean; a mouse press or an event put back during this call sets the flag again.
  press_flag_clear(record);
  Translation t{message, record, kRunNone, 0, false, 0, {nullptr, {}}};
  for (;;) {
    if (!event_take(record)) {
      exposure_flush(t.pending);
      return t.produced ? STATUS_OK : STATUS_FAILED;
    }
    XEvent& e = p.event;
    if (e.type == SelectionRequest) {
      clipboard_request_answer(&e.xselectionrequest, record);
      continue;
    }
    if (e.type == SelectionClear) {
      clipboard_selection_lost(&e.xselectionclear, record);
      continue;
    }
    if (ui_ping_take(e)) continue;
    Window x_window = e.xany.window;
    bool from_output = false;
    if (p.output_window && x_window == p.output_window) {
      // The output window is not in the engine's lists, so its keys and buttons are credited to
      // its owner and its other events dropped.
      if (!is_key(e.type) && !is_button(e.type)) continue;
      from_output = true;
      x_window = p.output_owner;
    }
    WindowRecord* window = engine_window_of(x_window);
    // An event for a window the engine does not know stops the reading, but a message already
    // gathered is still delivered.
    if (!window) {
      if (tablet_proximity_event(&e)) continue;
      exposure_flush(t.pending);
      return t.produced ? STATUS_OK : STATUS_FAILED;
    }
    // Exposures are held back just while more of them come for the same window; anything else
    // draws them first.
    if (t.pending.window && !(e.type == Expose && t.pending.window == window))
      exposure_flush(t.pending);
    // A window laid out anew at its new size draws itself whole: its exposures during the run
    // are left out. A run that only moves or restacks the window (a window asking for every
    // configure notice gets one when it is raised) redraws nothing, so its exposures are kept.
    if (t.state == kRunResize && t.size_changed && e.type == Expose && t.message->target == window) continue;
    if (ends_run(t, e, window)) {
      // The event stays in p.event and the mark makes the next event_take hand it out again, so
      // ending a run loses nothing.
      p.flags |= INPUT_EVENT_WAITING;
      press_flag_set(record);
      return STATUS_OK;
    }
    // A press adds to the flags without clearing them, so the release flag of the click before
    // would otherwise stick to the run's message.
    if (t.state == kRunWheel && e.type == ButtonPress) message->flags &= ~MESSAGE_RELEASE;
    if (t.state == kRunWheelKey && e.type == KeyPress) message->flags &= ~MESSAGE_RELEASE;
    if (tablet_proximity_event(&e)) continue;
    bool sets_target = own_kind(t.state, e.type);
    Step step = Step::kNext;
    uint32_t code_before = message->code;
    WindowRecord* target_before = message->target;
    // Set before the handler runs; it is put back below if the event turned out to make no
    // message.
    if (sets_target) message->target = window;
    switch (e.type) {
      case KeyPress:
      case KeyRelease:
        step = key_event(t, window, e.xkey);
        break;
      case ButtonPress:
      case ButtonRelease:
        step = button_event(t, window, e.xbutton, from_output);
        break;
      case MotionNotify:
        step = motion_event(t, window, e.xmotion);
        break;
      case LeaveNotify:
      case EnterNotify:
        step = crossing_event(t, window, e.xcrossing);
        break;
      case FocusIn:
        step = focus_in(t, window);
        break;
      case FocusOut:
        // Focus messages share one code, and the release flag tells losing the focus from gaining
        // it.
        message->code = MESSAGE_FOCUS;
        message->flags = MESSAGE_RELEASE;
        step = Step::kAnswer;
        break;
      case Expose:
        exposure_add(t.pending, window,
                     Rect{e.xexpose.x, e.xexpose.y, e.xexpose.x + e.xexpose.width,
                          e.xexpose.y + e.xexpose.height});
        break;
      case GraphicsExpose: {
        Rect rect{e.xgraphicsexpose.x, e.xgraphicsexpose.y,
                  e.xgraphicsexpose.x + e.xgraphicsexpose.width,
                  e.xgraphicsexpose.y + e.xgraphicsexpose.height};
        g_display_hooks.window_redraw_rect(window, &rect);
        break;
      }
      case DestroyNotify:
        // The notice may concern a child window, which does not close this one. For its own,
        // x_window is cleared so that engine_window_of no longer finds a window X has destroyed.
        if (e.xdestroywindow.window != window->platform.x_window) break;
        window->platform.x_window = None;
        message->code = MESSAGE_CLOSE;
        step = Step::kAnswer;
        break;
      case ConfigureNotify:
        step = configure_event(t, window, e.xconfigure);
        break;
      case ClientMessage:
        // The atom is also tested for being set, since an unset one could equal a message type of
        // 0.
        if (e.xclient.message_type == window->platform.protocols_atom &&
            window->platform.protocols_atom &&
            Atom(e.xclient.data.l[0]) == window->platform.delete_atom) {
          message->code = MESSAGE_CLOSE;
          step = Step::kAnswer;
        }
        break;
      default:
        break;
    }
    if (message->code) {
      t.produced = true;
    } else if (sets_target && !code_before) {
      message->target = target_before;
    }
    if (step == Step::kAnswer) {
      exposure_flush(t.pending);
      return STATUS_OK;
    }
  }
}

void event_output_window_set(Window output_window, Window owner_window, Display* display) {
  InputPlatform& p = g_record->platform;
  p.output_window = output_window;
  // Without an output window the owner and connection are cleared too, so output_elsewhere answers
  // false and no old owner lingers.
  p.output_owner = output_window ? owner_window : None;
  p.output_display = output_window ? display : nullptr;
}

void event_state_reset(InputRecord* record) {
  g_record = record ? record : &g_own_record;
  InputPlatform& p = g_record->platform;
  // The word belongs to whoever set it and must survive the wipe; the remaining platform fields, a
  // parked event's mark and the output window among them, go back to their defaults.
  uint32_t* press_word = p.press_word;
  p = InputPlatform{};
  p.press_word = press_word;
  // The context is forgotten without being unset, so keys are no longer offered to an input method
  // until the next FocusIn with a context.
  g_focused_input = FocusedInput{};
  g_last_wheel_time = 0;
  tablet_current_clear();
  clipboard_state_reset();
}

void key_ring_clear() { key_ring_forget(); }
