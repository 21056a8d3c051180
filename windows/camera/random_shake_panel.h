// The "Random shake" panel of the camera window: a small window over the level window where
// the user sets how much pseudo-random displacement, scale and rotation noise goes into the
// points or keys of a mover; the view previews the shaken path while it is open, and "Finalize
// noise" writes the noise into the mover as one undo step. The settings outlive the panel as
// the program's remembered defaults, with a new seed after every "Finalize noise".
#pragma once
#include <cstdint>

#include "camera/mover_shake.h"
#include "display/window_record.h"
#include "foundation/status.h"
#include "gui/button.h"
#include "gui/label.h"
#include "gui/scroller.h"
#include "gui/text_input.h"
#include "windows/camera/camera_window_state.h"

// Gadget commands of the panel.
constexpr uint32_t kShakePosition = 1, kShakeX = 2, kShakeXBalance = 3, kShakeY = 4,
                   kShakeYBalance = 5, kShakeScale = 6, kShakeFactor = 7,
                   kShakeFactorBalance = 8, kShakeRotation = 9, kShakeAngle = 10,
                   kShakeAngleBalance = 11, kShakeRandomize = 12, kShakeFinalize = 13,
                   kShakeCancel = 14;
constexpr uint32_t kShakeSeedSpan = 1u << 21;

// The panel's settings, also the remembered defaults.
struct ShakeDefaults {
  int32_t amount[4];  // X, Y, factor and angle (radians), 15.17
  uint32_t seed;
  uint32_t position_distribution, x_balance, y_balance;
  uint32_t scale_distribution, factor_balance;
  uint32_t rotation_distribution, angle_balance;
};

struct RandomShakePanel {
  WindowRecord window;  // first: the engine's window is the record
  CameraWindowState* owner;
  ShakeDefaults settings;
  LabelGadget labels[15];
  GadgetValue label_values[15];
  ButtonGadget choices[3];  // position, scale and rotation distributions
  GadgetValue choice_values[3];
  const char* choice_texts[3][5];
  InputGadget inputs[4];
  TextValue input_values[4];
  char input_texts[4][20];
  ScrollerGadget sliders[4];
  RangeValue slider_values[4];
  ButtonGadget randomize, finalize, cancel;
  GadgetValue randomize_value, finalize_value, cancel_value;
  bool built, close_armed;
};

// Opens the panel over the level window (rebuild -1: builds the gadgets of the open panel
// again). 14 when its window cannot open, 1000 without memory.
Status random_shake_panel_build(CameraWindowState* state, int32_t rebuild);
int random_shake_event(MessageRecord* message);
void random_shake_panel_layout(RandomShakePanel* panel);
// keep: release only the gadgets (a language change); otherwise the window goes too.
void random_shake_panel_close(CameraWindowState* state, bool keep);
// "Finalize noise": 0 when the target mover took the noise, else 9 (no mover, nothing changed).
Status random_shake_finalize(CameraWindowState* state);
// "Add noise": the panel opened afresh.
void random_shake_open(CameraWindowState* state);

// The noise preview: made stale and freed; and the path to draw while the panel is open (the
// mover with the panel's shake), or none to draw the mover itself.
void noise_preview_drop(CameraWindowState* state);
ObjectSlot* noise_preview_slot(CameraWindowState* state, ObjectSlot* mover);

// The program's remembered defaults.
ShakeDefaults& shake_defaults();
// The settings as the shake takes them.
ShakeSettings shake_settings_of(const ShakeDefaults& settings);
// "Randomize": the seed a step forward or (back) backward, modulo 2^21.
uint32_t shake_seed_step(uint32_t seed, bool back);
// An amount as the inputs show it: sign, integer part, up to six decimals without trailing zeros.
void shake_amount_text(int32_t value, char* text);
