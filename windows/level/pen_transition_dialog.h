// The "Pen transition on sequence" dialog: prepares a pen action over a sequence of pictures
// whose pen values change from the first picture to the last: a first and a last colour (alpha,
// or the strength of a palette colour, and red, green and blue), pen size and pressure, and an
// interpolation mode. "Draw" hands the values to the picture window, which runs its whole-sequence
// pen action over the selected pictures. One dialog exists per picture window. This unit also
// holds the colour swatch image of the dialog's and the picture window's colour buttons.
#pragma once
#include <cstdint>

#include "display/window_record.h"
#include "foundation/status.h"
#include "gui/button.h"
#include "gui/label.h"
#include "gui/scroller.h"

struct PictureWindowState;

// Gadget ids.
constexpr uint32_t kPenFirstColour = 1, kPenLastColour = 2, kPenSliderFirst = 3, kPenSliderLast = 14,
                   kPenMode = 15, kPenDraw = 16, kPenCancel = 17;
// The pairs of sliders: alpha, red, green, blue, pen size, pressure.
constexpr int32_t kPenPairs = 6;
constexpr int32_t kPenPairAlpha = 0, kPenPairRed = 1, kPenPairSize = 4, kPenPairPressure = 5;
// The level window's command that runs the transition.
constexpr uint32_t kPenTransitionCommand = 406;
// The window placement that remembers the dialog.
constexpr int16_t kPenTransitionPlacement = 4;
// The value-label update of a slider id that also copies the value to its partner.
constexpr int32_t kPenCopyToPartner = 0x80;

struct PenTransitionDialog {
  WindowRecord window;  // first: the engine's window is the record
  WindowRecord* level;  // the level window (owner)
  PictureWindowState* picture;
  ButtonGadget colour_buttons[2];
  GadgetValue colour_values[2];
  LabelGadget arrow;
  GadgetValue arrow_value;
  LabelGadget row_labels[kPenPairs + 1];
  GadgetValue row_label_values[kPenPairs + 1];
  ScrollerGadget sliders[2 * kPenPairs];
  RangeValue slider_values[2 * kPenPairs];  // position: the value 0-255
  LabelGadget value_labels[2 * kPenPairs];
  GadgetValue value_label_values[2 * kPenPairs];
  char value_texts[2 * kPenPairs][20];
  ButtonGadget mode_menu;
  GadgetValue mode_value;
  const char* mode_texts[5];
  ButtonGadget draw_button, cancel_button;
  GadgetValue draw_value, cancel_value;
  uint32_t colour;  // the colour word: direct 0xAARRGGBB or a palette reference
  int32_t mode;
  bool built;
  bool close_armed, draw_armed;
  int (*button_handlers[2])(MessageRecord* message, GadgetRecord* gadget);
};

// Mode 0 opens the dialog of the picture window in the level window; any other mode rebuilds the
// open dialog's gadgets. 0, 1000 without memory, 14 when the window cannot be opened.
Status pen_transition_dialog(WindowRecord* level, PictureWindowState* picture, int32_t mode);
int pen_transition_dialog_handler(MessageRecord* message);
// Releases the gadgets; mode 0 also remembers the geometry and the mode, clears the picture
// window's slot, closes the window and frees the record.
void pen_transition_dialog_teardown(PenTransitionDialog* dialog, int32_t mode);
void pen_transition_dialog_close(PenTransitionDialog* dialog, int32_t mode);
void pen_transition_dialog_layout(PenTransitionDialog* dialog);
// how 0 formats every value label, 1 also redraws them, a slider id updates that slider's label,
// a slider id plus 0x80 also copies the slider's value to its partner.
void pen_transition_value_labels(PenTransitionDialog* dialog, int32_t how);
// Which gadgets take input: the mode and "Draw" only when something changes along the
// sequence, the colour rows only for a direct colour.
void pen_transition_activity(PenTransitionDialog* dialog, int32_t redraw);
// The first and last value of a pair.
uint8_t pen_transition_first(const PenTransitionDialog* dialog, int32_t pair);
uint8_t pen_transition_last(const PenTransitionDialog* dialog, int32_t pair);
// Whether "Draw" can act: something changes along the sequence.
bool pen_transition_changes(const PenTransitionDialog* dialog);
// Writes the parameters into the picture window state.
void pen_transition_parameters_write(const PenTransitionDialog* dialog, PictureWindowState* picture);

// The step functions of the colour and alpha sliders.
uint32_t pen_colour_slider_step(ScrollerGadget* slider, uint32_t mode, uint32_t proposed, uint32_t third, uint32_t jump);
uint32_t pen_alpha_slider_step(ScrollerGadget* slider, uint32_t mode, uint32_t proposed, uint32_t third, uint32_t jump);
// One step from v among the other values: up to the smallest of the next stop (128 below 128,
// else 255) and the values above v; down to the largest of the stop below (0 at 128 or less,
// else 128) and the values below v; 255 up wraps to 0, 0 down to 255.
uint32_t pen_slider_step_value(uint32_t v, bool up, const uint32_t* values, int32_t count);

// The swatch image of colour C on background B, w x h, in run-coded form into output (w * h
// words).
void colour_swatch_image(uint32_t* output, uint32_t colour, uint32_t background, int32_t width, int32_t height);
// The colour buttons' swatch: its box inside the button, and its drawing.
Rect pen_colour_swatch_rect(const ButtonGadget* button);
void pen_colour_swatch_draw(ButtonGadget* button);
// The colour a button's swatch shows for end 0 (first) or 1 (last).
uint32_t pen_swatch_colour(const PenTransitionDialog* dialog, int32_t end);
