// The gauge: shows a RangeValue as a horizontal bar with the part before it, the bar and the part
// after it in their own theme codes. It takes no input. It may carry a scroller that fills the
// room before the bar, and in box mode a fixed box closes it at its right end.
#pragma once
#include <cstdint>

#include "gui/gadget.h"
#include "gui/widget_support.h"

struct GaugeGadget {
  GadgetRecord gadget;
  int32_t bar_start, bar_end;
  uint32_t before_code;
  uint32_t bar_code;
  uint32_t after_code;
  GadgetRecord* attached;
  uint32_t gauge_flags;
};

constexpr uint32_t GAUGE_FRAMED = 0x1, GAUGE_BEFORE_BOX = 0x2, GAUGE_BAR_BOX = 0x4,
                   GAUGE_AFTER_BOX = 0x8, GAUGE_BOX_MODE = 0x10, GAUGE_ATTACHED = 0x20;

GaugeGadget* gauge_init(GaugeGadget* gauge, RangeValue* value, WindowRecord* window);
int gauge_update(GaugeGadget* gauge);
int gauge_handler(MessageRecord* message, GadgetRecord* gadget);
void gauge_release(GaugeGadget* gauge);
void gauge_disable(GaugeGadget* gauge);
// Places the bar from the value (and lays out the attached scroller) without drawing the gauge.
void gauge_place(GaugeGadget* gauge);
