// The twin lamp: a small indicator split into a left and a right half. A value of 1 lights the
// left half, 2 both; the light goes out by itself after one timer period, so repeated settings
// make it flash. Each half has its own tip.
#pragma once
#include <cstdint>

#include "gui/gadget.h"
#include "gui/timer.h"
#include "gui/gadget_value.h"

struct TwinLamp {
  GadgetRecord gadget;
  TimerRecord flash_timer;
  uint32_t shown;
  uint32_t lamp_flags;
  uint32_t plain_code, lit_code, full_code;
};

constexpr uint32_t LAMP_TIMER_RUNS = 1, LAMP_POINTER_LEFT = 2;

TwinLamp* twin_lamp_init(TwinLamp* lamp, GadgetValue* value, WindowRecord* window);
int twin_lamp_update(TwinLamp* lamp);
int twin_lamp_handler(MessageRecord* message, GadgetRecord* gadget);
void twin_lamp_release(TwinLamp* lamp);
void twin_lamp_disable(TwinLamp* lamp);
