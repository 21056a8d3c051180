// Two small option windows of the picture window. "Display settings" chooses how the canvas is
// shown (colour view, quality, stereoscopic mode) and how the onion skin looks (neighbours,
// behind or in front, tinted, which picture sublayers); "Crop to content" sets up the cropping of
// captured frames. Each is built by one function taking the flag 0 (open) or another value
// (rebuild the gadgets after a language change). The records live with the picture window, so
// that their values survive closing and reopening; the display settings hand every change but
// their own closing to the level window's handler, the crop panel's gadgets go to the picture
// window's crop handler.
#pragma once
#include <cstdint>

#include "compositor/fx_module.h"
#include "display/window_record.h"
#include "foundation/status.h"
#include "gui/button.h"
#include "gui/check_box.h"
#include "gui/label.h"
#include "gui/scroller.h"
#include "gui/text_input.h"

// Display settings gadget codes.
constexpr uint32_t kDisplayView = 110, kDisplayQuality = 127, kDisplayStereo = 114, kDisplayStereoMode = 115,
                   kDisplayClosePanel = 126, kDisplayKeysOnly = 128, kDisplayMarkedOnly = 129,
                   kDisplayBehind = 130, kDisplayTinted = 131, kDisplayTintRamp = 132, kDisplayTintToggle = 133,
                   kDisplayTintStrength = 137, kDisplaySublayer = 141;
// Crop panel gadget codes.
constexpr uint32_t kCropKeepAspect = 1, kCropStandalone = 2, kCropBorder = 3, kCropEnabled = 4,
                   kCropSelectAll = 5, kCropActive = 6, kCropManual = 7, kCropEnclose = 8, kCropClose = 9;
constexpr uint32_t kCropBorderMax = 63;
// The inactive look of gadgets that wait for an option.
constexpr uint64_t kPanelInactive = 0x40000;

struct DisplaySettingsPanel {
  WindowRecord window;  // first: the engine's window is the record
  struct DisplayPanels* owner;
  bool built, close_armed;
  LabelGadget labels[4];  // "View:", "Visual quality:", "Stereoscopic:", "Onion skin options:"
  GadgetValue label_values[4];
  ButtonGadget view_menu, quality_menu, stereo_toggle, stereo_mode_menu;
  const char* view_texts[8];
  const char* quality_texts[4];
  const char* stereo_texts[5];
  const char* stereo_mode_texts[8];
  CheckBoxGadget onion_boxes[4];  // 128 to 131
  LabelGadget tint_labels[4];
  GadgetValue tint_label_values[4];
  ButtonGadget tint_toggles[4];  // 133 to 136
  GadgetValue tint_toggle_values[4];
  ScrollerGadget tint_sliders[4];  // 137 to 140
  ButtonGadget tint_ramp;          // 132
  GadgetValue tint_ramp_value;
  LabelGadget sublayer_label;
  GadgetValue sublayer_label_value;
  CheckBoxGadget sublayer_boxes[8];  // 141 to 148
  ButtonGadget close_button;         // 126
  GadgetValue close_value;
};

struct CropToContentPanel {
  WindowRecord window;
  struct DisplayPanels* owner;
  bool built, close_armed;
  CheckBoxGadget boxes[5];  // 1, 2, 4, 6, 7
  GadgetValue box_values[5];
  LabelGadget border_label;
  GadgetValue border_label_value;
  InputGadget border_input;
  TextValue border_value;
  char border_text[8];
  ButtonGadget select_all, enclose, close_button;
  GadgetValue select_all_value, enclose_value, close_value;
};

// The picture window's part: the level window, its tint colours, its variant (0, 1 capture, 2 paint), the
// gadgets' value records, the remembered placement of the display settings (width < 0: none),
// the crop settings and the picture window's crop handler (none: the panel's own closing only).
struct TintControls;

struct DisplayPanels {
  WindowRecord* level;
  // The onion skin's tint colours the tint buttons show (none: plain buttons).
  TintControls* tints;
  int32_t variant;
  GadgetValue view, quality, stereo, stereo_mode;
  GadgetValue onion[4];            // 128 to 131
  RangeValue tint_strength[4];     // 137 to 140
  GadgetValue sublayers[8];        // 141 to 148
  uint8_t onion_switch;            // 1 tinted, 2 untinted
  int32_t x, y, width, height;
  DisplaySettingsPanel display;
  CropPanel crop;
  CropToContentPanel crop_panel;
  int (*crop_handler)(MessageRecord* message);
};

// Sets up the records with their codes (values 0, placement none).
void display_panels_init(DisplayPanels* panels, WindowRecord* level, int32_t variant);

Status display_settings_panel(DisplayPanels* panels, int32_t flag);
int display_settings_panel_handler(MessageRecord* message);
void display_settings_layout(DisplaySettingsPanel* panel);
// Flag 0 releases the gadgets, remembers the placement and closes the window; -1 only releases.
void display_settings_release(DisplaySettingsPanel* panel, int32_t flag);

Status crop_panel(DisplayPanels* panels, int32_t flag);
void crop_panel_layout(CropToContentPanel* panel);
// The crop panel's own handling when the picture window has none: closing stores the settings
// back, "Crop enabled" switches the dependent gadgets, and the two cropping modes exclude each
// other.
int crop_panel_default_handler(MessageRecord* message);
void crop_panel_close(CropToContentPanel* panel);
// Makes the gadgets that depend on "Crop enabled" active or inactive.
void crop_panel_activity(CropToContentPanel* panel);
