// The centred slider: a horizontal scrollbar with a scale below it (a minus sign at the left, a
// plus sign at the right and a small triangle in the middle). A press on the triangle puts the
// value back to the centre of its range; for settings with a natural middle.
#pragma once
#include <cstdint>

#include "gui/gadget.h"
#include "gui/gadget_value.h"
#include "gui/scroller.h"

struct CentredSlider {
  GadgetRecord gadget;
  ScrollerGadget scrollbar;
  uint32_t mark_code;
  int32_t hmargin, vmargin;
  PolygonPoint triangle[3], triangle_inset[4];
  uint32_t triangle_count;
  Rect triangle_box;  // window coordinates
};

CentredSlider* centred_slider_init(CentredSlider* slider, RangeValue* value, WindowRecord* window);
int centred_slider_update(CentredSlider* slider);
int centred_slider_handler(MessageRecord* message, GadgetRecord* gadget);
void centred_slider_release(CentredSlider* slider);
void centred_slider_disable(CentredSlider* slider);
