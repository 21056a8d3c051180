// Label: shows one of the texts of its value inside its rect, aligned as its owner asks, with
// room reserved for the widest and tallest of all the value's texts so that changing the shown
// text never changes the layout. It takes no input.
#pragma once
#include <cstdint>

#include "gui/gadget.h"
#include "gui/gadget_value.h"

struct LabelGadget {
  GadgetRecord gadget;
  uint32_t font_code;
  uint32_t text_code;
  int32_t hmargin, vmargin;
  int32_t text_x, text_y;
  int32_t text_right, text_bottom;
  uint32_t align;
};

// Alignment bits.
constexpr uint32_t LABEL_LEFT = 1, LABEL_RIGHT = 2, LABEL_HCENTRE = 3;
constexpr uint32_t LABEL_TOP = 0x10, LABEL_BOTTOM = 0x20, LABEL_VCENTRE = 0x30;

LabelGadget* label_init(LabelGadget* label, GadgetValue* value, WindowRecord* window);
// Measures the label's text anew after its value changed: its least size and the text's place
// follow the new text (a layout after it gives the label its new width).
void label_measure(LabelGadget* label);
int label_update(LabelGadget* label);
int label_handler(MessageRecord* message, GadgetRecord* gadget);
void label_release(LabelGadget* label);
void label_disable(LabelGadget* label);
