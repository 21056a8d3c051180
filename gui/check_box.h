// Check box: a small box with a mark and a text to its right; a click toggles the state held in
// the value's choice (0 off, 1 on, and as a three-state box 2 half), reported to the window as a
// change notice. It can also ask its window for a context menu and take the menu's choice.
#pragma once
#include <cstdint>

#include "gui/gadget.h"
#include "gui/gadget_value.h"

struct CheckBoxGadget {
  GadgetRecord gadget;
  uint32_t font_code;  // also the look code of the box
  uint32_t text_code;
  uint32_t mark_code;
  int32_t text_x, text_y;
  int32_t text_right, text_bottom;
  int32_t natural_height;
  int32_t centre_shift;
  uint32_t check_flags;
  int32_t box_x0, box_y0, box_x1, box_y1;
};

// Check flags.
constexpr uint32_t CHECK_BOX_ONLY = 0x1;
constexpr uint32_t CHECK_NO_TEXT_ROOM = 0x2;
constexpr uint32_t CHECK_THREE_STATE = 0x4;
constexpr uint32_t CHECK_SAVED_STATE = 0x30;
constexpr uint32_t CHECK_CONTEXT_MENU = 0x800;
constexpr uint32_t CHECK_MENU_REQUESTED = 0x1000;
constexpr uint32_t CHECK_MENU_SERVED = 0x2000;
constexpr uint32_t CHECK_TAKE_MENU_CHOICE = 0x4000;
// With CHECK_CONTEXT_MENU: every click asks for the menu instead of toggling (a box whose state
// is a choice of the menu).
constexpr uint32_t CHECK_MENU_ON_CLICK = 0x8000;

CheckBoxGadget* control_init(CheckBoxGadget* box, GadgetValue* value, WindowRecord* window);
// Measures the box's text anew after its value changed, as label_measure does for a label.
void control_measure(CheckBoxGadget* box);
int control_update(CheckBoxGadget* box);
int control_handler(MessageRecord* message, GadgetRecord* gadget);
void control_release(CheckBoxGadget* box);
void control_disable(CheckBoxGadget* box);

// The indent at which a text lines up with the labels of check boxes in the window.
int32_t control_label_offset(WindowRecord* window);
