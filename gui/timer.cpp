// The timer list, step arithmetic and the timer task.
#include "gui/timer.h"

#include "display/display_options.h"
#include "gui/gadget.h"
#include "gui/input_task.h"
#include "gui/message_codes.h"
#include "gui/message_routing.h"
#include <algorithm>
#include <cstring>

// Turns elapsed ticks into whole steps for each timer and sends a notice when a timer's countdown
// runs out. The timers hang in one linked list in g_timer_task, which timer_task_run serves from
// the head, moving a timer to the tail before advancing its counter. A pass breaks off at the
// first notice and keeps the number left in unserved, so a further call at the same tick resumes
// with the next timer. timer_task_start must come first, as it sets up list and clock, and a timer
// needs timer_init before timer_start.
TimerTask g_timer_task;

// A larger divisor means fewer steps a tick: speed 200 gives 128000 and halves the pace, speed 50
// gives 32000 and doubles it. A speed outside 10 to 1000 counts as 100.
int64_t tick_divisor() {
  int32_t speed = g_display_options.speed;
  if (speed < 10 || speed > 1000 || speed == 100) return TICK_DIVISOR;
  int64_t divisor = TICK_DIVISOR * speed / 100;
  return divisor < 1 ? 1 : divisor;
}

int64_t timer_ticks_now() { return ticks_now(&g_timer_task.clock); }

// Leaves last_tick at 0, so the caller sets it before the first advance, as timer_start does;
// otherwise the first advance would count from tick 0.
int64_t step_counter_init(int64_t divisor, int64_t rate, StepCounter* counter) {
  counter->last_tick = 0;
  counter->divisor = divisor;
  counter->rate = rate;
  counter->quotient = rate / divisor;
  counter->remainder = rate % divisor;
  counter->accumulator = 0;
  return divisor * counter->quotient;
}

int64_t step_counter_advance(int64_t tick, StepCounter* c) {
  int64_t d = tick - c->last_tick;
  c->last_tick = tick;
  if (d == 0) return 0;
  if (d == 1) {
    int64_t a = c->accumulator + c->remainder;
    // The paths for one and two ticks avoid a division. They carry only above the divisor, so a
    // sum equal to it stays in the accumulator and gives its step at the next advance.
    if (a > c->divisor) {
      c->accumulator = a - c->divisor;
      return c->quotient + 1;
    }
    c->accumulator = a;
    return c->quotient;
  }
  if (d == 2) {
    int64_t steps = 2 * c->quotient, a = c->accumulator + 2 * c->remainder;
    while (a > c->divisor) {
      a -= c->divisor;
      ++steps;
    }
    c->accumulator = a;
    return steps;
  }
  int64_t x = d * c->rate + c->accumulator;
  c->accumulator = x % c->divisor;
  return x / c->divisor;
}

// Clears link without unlinking, so a listed timer has to be stopped first. The divisor is fixed
// here: a later change of the speed option does not reach this timer until it is set up again.
void timer_init(TimerRecord* timer, WindowRecord* window, GadgetRecord* gadgets, int64_t rate) {
  timer->window = window;
  timer->gadgets = gadgets;
  timer->link = nullptr;
  timer->offset = 0;
  timer->countdown = 1;
  timer->steps = 0;
  timer->flags = 0;
  step_counter_init(tick_divisor(), rate, &timer->counter);
}

void timer_start(TimerRecord* timer) {
  if (timer->link) return;
  TimerTask& t = g_timer_task;
  int64_t now = timer_ticks_now();
  timer->next = t.head;
  timer->link = &t.head;
  if (t.head) t.head->link = &timer->next;
  else t.tail = &timer->next;
  t.head = timer;
  // Counting begins now; time before the start gives no steps.
  timer->counter.last_tick = now;
  if (!timer->next) {
    t.last_tick = now;
    t.unserved = 0;
    t.count = 1;
  } else {
    ++t.count;
  }
}

void timer_stop(TimerRecord* timer) {
  if (!timer->link) return;
  TimerTask& t = g_timer_task;
  *timer->link = timer->next;
  // The link points at whichever pointer leads to this timer, so removal needs no search; for the
  // last timer that same pointer becomes the tail.
  if (timer->next) timer->next->link = timer->link;
  else t.tail = timer->link;
  timer->link = nullptr;
  timer->next = nullptr;
  --t.count;
  if (!t.head) t.count = 0;
}

void timer_set(TimerRecord* timer, int64_t value) {
  // For a stopped timer the value is the new countdown, and a bounded one then ends at its next
  // firing. For a running timer the value is an offset that fire() takes off the steps made.
  if (timer->flags & TIMER_STOPPED) {
    timer->countdown = value;
    timer->flags &= ~TIMER_STOPPED;
    if (timer->flags & TIMER_BOUNDED) timer->flags |= TIMER_END_REACHED;
  } else {
    timer->offset = value;
    timer->flags &= ~TIMER_END_REACHED;
  }
}

int32_t timers_running() { return g_timer_task.count; }

int32_t timers_wait_ms() {
  const TimerTask& t = g_timer_task;
  if (!t.head) return -1;
  if (t.unserved > 0) return 0;
  const int64_t now = timer_ticks_now();
  int64_t soonest = -1;
  for (const TimerRecord* timer = t.head; timer; timer = timer->next) {
    if (timer->flags & TIMER_STOPPED) continue;  // counts on, sends nothing
    const StepCounter& c = timer->counter;
    // A timer that steps backwards or has nothing left to count down is served every pass.
    if (c.rate <= 0 || timer->countdown <= 0) return 0;
    // The ticks after its last one at which the counter has made the countdown's steps.
    const int64_t need = timer->countdown * c.divisor - c.accumulator;
    // Rounded up, or the wait would end before the step is made: rate 1024 with divisor 64000 and
    // countdown 1 needs 62.5 ticks, so 63, or 252 ms.
    const int64_t ticks = need <= 0 ? 0 : (need + c.rate - 1) / c.rate;
    const int64_t due = std::max<int64_t>(0, c.last_tick + ticks - now);
    if (soonest < 0 || due < soonest) soonest = due;
  }
  // Only stopped timers, counting on: they send nothing, so the wait is as long as may be.
  constexpr int64_t kLongestMs = 60 * 60 * 1000;
  if (soonest < 0) return int32_t(kLongestMs);
  return int32_t(std::min<int64_t>(soonest * 4, kLongestMs));  // ticks of 4 ms
}

namespace {

// Moves the first timer of the list to its tail.
void rotate_first() {
  TimerTask& t = g_timer_task;
  TimerRecord* first = t.head;
  if (!first || !first->next) return;
  t.head = first->next;
  t.head->link = &t.head;
  first->next = nullptr;
  // The tail still names the old last timer's next field here, so it has to be read before it
  // moves on.
  first->link = t.tail;
  *t.tail = first;
  t.tail = &first->next;
}

// Fills the notice of a firing timer and answers its code.
uint32_t fire(TimerRecord* timer, int64_t n) {
  if (timer->flags & TIMER_END_REACHED) {
    timer->flags |= TIMER_STOPPED | TIMER_END_REACHED;
    return MSG_TIMER_END;
  }
  int64_t k = n - timer->offset;
  if (timer->flags & TIMER_BOUNDED) {
    timer->flags |= TIMER_END_REACHED;
    if (n > 0 ? k < timer->countdown : k > timer->countdown) {
      timer->countdown -= k;
      return MSG_TIMER_STEP;
    }
    timer->flags |= TIMER_STOPPED | TIMER_END_REACHED;
    return MSG_TIMER_END;
  }
  // An unbounded timer keeps a countdown of at least 1 when stepping forwards: countdown 5 with 7
  // steps and offset 0 takes off 4, leaving 1, and it then fires at each advance that makes a
  // step.
  if (n > 0 && k > timer->countdown - 1) k = timer->countdown - 1;
  if (n < 0 && k < timer->countdown + 1) k = timer->countdown + 1;
  timer->countdown -= k;
  return MSG_TIMER_STEP;
}

}  // namespace

int timer_task_run(MessageRecord* message, TaskRecord*, uint32_t code) {
  if (code != 0) return 0;
  TimerTask& t = g_timer_task;
  if (!t.head) return STATUS_FAILED;
  int64_t now = timer_ticks_now();
  int32_t to_serve;
  if (now == t.last_tick) {
    to_serve = t.unserved;
  } else {
    t.last_tick = now;
    to_serve = t.count;
  }
  while (to_serve-- > 0 && t.head) {
    TimerRecord* timer = t.head;
    rotate_first();
    int64_t n = step_counter_advance(now, &timer->counter);
    if (n == 0) continue;
    timer->steps += n;
    if (timer->flags & TIMER_STOPPED) continue;
    if ((n > 0 && timer->countdown > n) || (n < 0 && timer->countdown < n)) {
      timer->countdown -= n;
      continue;
    }
    // Saved before handlers run, since the function returns from here on without finishing the
    // pass.
    t.unserved = to_serve;
    std::memset(message, 0, sizeof *message);
    payload_put_i64(message, timer->steps);
    payload_put_pointer(message, timer, 8);
    timer->steps = 0;
    message->code = fire(timer, n);
    if (timer->flags & TIMER_TIP) {
      timer_stop(timer);
      tip_timer_fired(timer);
      return STATUS_FAILED;
    }
    if (timer->gadgets) {
      message->target = timer->gadgets->window;
      message->flags = MF_NOTICE;
      // The chain ends once a handler sets the code to 0. The next gadget is read after the
      // handler returns, so a handler must leave its gadget in place.
      for (GadgetRecord* g = timer->gadgets; g && message->code; g = g->focus_next)
        g->handler(message, g);
      if (!(message->flags & MF_NO_WINDOW)) return 0;
    }
    if (!timer->window) return STATUS_FAILED;
    message->target = timer->window;
    message->flags = 0;
    return 0;
  }
  t.unserved = 0;
  return STATUS_FAILED;
}

void timer_task_start() {
  TimerTask& t = g_timer_task;
  task_init(&t.task);
  t.task.handler = timer_task_run;
  t.task.owner = &t;
  t.head = nullptr;
  t.tail = &t.head;
  t.count = t.unserved = 0;
  // The clock must run before timer_ticks_now is asked for the first tick.
  tick_clock_start(&t.clock);
  t.divisor = tick_divisor();
  t.last_tick = timer_ticks_now();
  task_add(&t.task);
}

void timer_task_stop() {
  TimerTask& t = g_timer_task;
  while (t.head) timer_stop(t.head);
  task_remove(&t.task);
}
