// The check box with size buttons: a check box followed by three small state buttons for the
// sizes "s", "m" and "l", each drawn as a square ring of one, two or three thirds of its face.
// The check box switches an option; the buttons choose its size and are usable only while the
// option is on. The value's choice holds the option in bit 0 and the size (1 s, 2 m, 3 l, 0
// none) in bits 1 and 2.
#pragma once
#include <cstdint>

#include "gui/button.h"
#include "gui/check_box.h"
#include "gui/gadget.h"
#include "gui/gadget_value.h"

struct SizeCheck {
  GadgetRecord gadget;
  CheckBoxGadget check;
  ButtonGadget buttons[3];
  GadgetValue button_values[3];
  FaceDrawer drawer;
  uint32_t hover_code;
  int32_t gap;
  int32_t check_width;  // the check box's full natural width
};

SizeCheck* size_check_init(SizeCheck* compound, GadgetValue* value, WindowRecord* window);
int size_check_update(SizeCheck* compound);
int size_check_handler(MessageRecord* message, GadgetRecord* gadget);
void size_check_release(SizeCheck* compound);
void size_check_disable(SizeCheck* compound);
