// The "Chrominance to transparency" dialog of the Record variant: four key slots, each a key
// colour with its chrominance threshold, luminance window, softness and colour removal, a
// switch for the whole key and one per slot. The settings themselves are the capture state's
// ChromaKeySettings, which the capture pipeline keys the frames with; the dialog edits them,
// keeps the gadgets and the "Chroma key" toggle of the capture page in step, and takes a key
// colour from the next live frame at a point of the canvas.
#pragma once
#include <cstdint>

#include "display/window_record.h"
#include "foundation/status.h"
#include "gui/button.h"
#include "gui/check_box.h"
#include "gui/label.h"
#include "gui/scroller.h"
#include "gui/text_input.h"

struct MessageRecord;
struct PictureWindow;

// Value codes of the dialog's gadgets.
enum ChromaDialogCode : uint32_t {
  kChromaEnable = 1,
  kChromaOffAll = 2,
  kChromaRed = 3,
  kChromaRedField = 4,
  kChromaGreen = 5,
  kChromaGreenField = 6,
  kChromaBlue = 7,
  kChromaBlueField = 8,
  kChromaSlot1 = 9,
  kChromaThreshold = 13,
  kChromaLumaMin = 14,
  kChromaLumaMax = 15,
  kChromaSoftness = 16,
  kChromaRemoval = 17,
  kChromaClose = 18,
};

// The eight parameter rows: Red, Green, Blue, threshold, luminance minimum and maximum,
// softness, colour removal; the first three have a numeric field beside the slider.
constexpr int32_t kChromaRows = 8;
constexpr int32_t kChromaFields = 3;
constexpr uint8_t kChromaSwitch = 0x80;

// The look of a slot button at the richer theme looks: the slot's key colour as a swatch, or
// its label while the slot is off.
struct KeySwatchLook {
  FaceDrawer drawer;  // first: the button hands the drawer back
  PictureWindow* window;
  int32_t slot;
};

struct ChromaKeyDialog {
  WindowRecord window;  // first: the engine's window is the record
  PictureWindow* owner;
  KeySwatchLook swatches[4];
  CheckBoxGadget enable;
  ButtonGadget slots[4], off_all, close;
  LabelGadget labels[kChromaRows];
  ScrollerGadget sliders[kChromaRows];
  InputGadget fields[kChromaFields];
  GadgetValue enable_value, slot_values[4], off_all_value, close_value, label_values[kChromaRows];
  RangeValue slider_values[kChromaRows];
  NumberValue field_values[kChromaFields];
  int32_t slot;  // the slot shown, 0 ... 3
  int32_t pick_x, pick_y;
  bool chroma_pick_pending;  // a key-colour pick waits for the next live frame
  bool built, close_armed;
};

// Mode 0 opens the dialog over the level window; -1 builds the gadgets again inside the open
// window. 14 when the platform window cannot be opened.
Status chroma_key_dialog_build(PictureWindow* window, int32_t mode);
int chroma_key_dialog_event(MessageRecord* message);
bool chroma_key_dialog_open(const PictureWindow* window);
// Mode 0 releases the gadgets, stores the settings and closes the window; -1 releases only the
// gadgets. The _if_open form does nothing while the dialog is closed.
void chroma_key_dialog_close(PictureWindow* window, int32_t mode);
void chroma_key_dialog_close_if_open(PictureWindow* window, int32_t mode);
// Enables the gadgets by the key's switches and lights the capture page's "Chroma key" toggle;
// redraw 0 draws nothing, 1 redraws what changed and then every parameter gadget and slot
// button, -1 the same without the sliders and fields.
void chroma_key_gadgets_update(PictureWindow* window, int32_t redraw);
// The gadget values take the current slot (a slot number outside 0 ... 3 reads as 0).
void chroma_key_values_load(PictureWindow* window);
// The settings from the display settings (when the capture page is built), and back to them.
void chroma_key_settings_restore(PictureWindow* window, int32_t screen_width, int32_t screen_height);
void chroma_key_settings_store(PictureWindow* window);
// After capture settings were read from a file: the toggle and an open dialog show them.
void chroma_key_settings_refresh(PictureWindow* window);
// The live frame's visible window of the canvas (rows of the visible width): the colour at the
// pick point becomes the current slot's key, its luminance window moved along.
void chroma_key_pick(PictureWindow* window, const uint32_t* pixels);
// The pick key: the pointer's picture point is picked from the next live frame and the key is
// switched on; false when the pointer is not over the canvas.
bool chroma_key_pick_request(PictureWindow* window, const MessageRecord* message);
// The luminance the key works with: R/4 + B/8 + (G + G/4)/2.
int32_t chroma_luminance(uint32_t colour);
// The luminance window [*low, *high] moved from the key colour's luminance to the picked one's,
// keeping its distances to the key and its width within 0 ... 255.
void chroma_luma_window_move(int32_t key_luma, int32_t picked_luma, int32_t* low, int32_t* high);
