// The sizer: a handle the user drags to move a boundary inside a window. Its position (the
// top-left corner it asks for) is kept inside the owner's limits; each move calls the owner's
// moved function and sends a change notice. At low theme complexity it shows a rubber band and
// moves at the release; from complexity 2 it moves live.
#pragma once
#include <cstdint>

#include "gui/gadget.h"
#include "gui/gadget_value.h"

struct SizerGadget {
  GadgetRecord gadget;
  int32_t min_x, min_y;
  int32_t max_x, max_y;
  void (*moved_fn)(SizerGadget* sizer);
  int32_t grab_dx, grab_dy;
};

SizerGadget* sizer_init(SizerGadget* sizer, SizerValue* value, WindowRecord* window);
int sizer_update(SizerGadget* sizer);
int sizer_handler(MessageRecord* message, GadgetRecord* gadget);
void sizer_release(SizerGadget* sizer);
void sizer_disable(SizerGadget* sizer);
// Draws a sizer's rubber band for an overlay rect in the window's target (the overlay painter).
int sizer_band_paint(WindowRecord* window);
// Draws the rubber band of a look code over rect in the current target.
void sizer_band_draw(const Rect* rect, uint32_t look, uint32_t background);
