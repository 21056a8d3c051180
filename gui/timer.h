// Timers: wall-clock time turned into whole steps at a rate, and notices to gadgets and windows
// when a number of steps has passed. All timers hang in one list that the timer task serves
// from the main loop; a tick is 4 ms, and a timer of rate R advances R / divisor steps a tick
// (R = 256 x steps per second at speed 100).
#pragma once
#include <cstdint>

#include "display/window_record.h"
#include "foundation/clock.h"
#include "gui/task.h"

struct GadgetRecord;

// Stepping without a list: last tick, divisor, rate, quotient, remainder, accumulator.
struct StepCounter {
  int64_t last_tick;
  int64_t divisor;
  int64_t rate;
  int64_t quotient, remainder;
  int64_t accumulator;
};

struct TimerRecord {
  TimerRecord* next;
  TimerRecord** link;       // none while stopped
  WindowRecord* window;     // gets the notices after the gadgets; none: no window notice
  GadgetRecord* gadgets;    // chain (through focus_next) that gets the notices first
  int64_t offset;
  int64_t countdown;
  int64_t steps;
  uint32_t flags;           // TIMER_*
  StepCounter counter;
};

constexpr uint32_t TIMER_STOPPED = 1, TIMER_END_REACHED = 2, TIMER_BOUNDED = 4, TIMER_TIP = 8;

constexpr int64_t TICK_DIVISOR = 64000;

struct TimerTask {
  TaskRecord task;
  TimerRecord* head;
  TimerRecord** tail;
  int64_t last_tick;
  int64_t divisor;
  int32_t count;
  int32_t unserved;
  TickClock clock;
};

// The tick divisor at the present speed option.
int64_t tick_divisor();
// The tick count now, from the timer task's start time.
int64_t timer_ticks_now();

void timer_init(TimerRecord* timer, WindowRecord* window, GadgetRecord* gadgets, int64_t rate);
void timer_start(TimerRecord* timer);
void timer_stop(TimerRecord* timer);
void timer_set(TimerRecord* timer, int64_t value);

int64_t step_counter_init(int64_t divisor, int64_t rate, StepCounter* counter);
int64_t step_counter_advance(int64_t tick, StepCounter* counter);

// The timer task: set up with the present time and added to the idle list, or taken out.
void timer_task_start();
void timer_task_stop();
int timer_task_run(MessageRecord* message, TaskRecord* task, uint32_t code);
// The number of running timers (the input wait polls while it is not 0).
int32_t timers_running();
// Milliseconds until the soonest running timer sends its next notice (0 when one is due now;
// an hour when only stopped ones count on), -1 when no timer runs: how long the loop may wait
// for input.
int32_t timers_wait_ms();

extern TimerTask g_timer_task;
