// The file selector's option panel: the gadgets below the lists that set the options of the file
// to be written or read (quality, frame size, the movie toggles, interlacing, render and
// stereoscopic modes, overlay counter, sample rate, name pattern, number range, gamma, presets).
// The caller's request flags choose the groups; the chosen format decides which gadgets are
// active and may give toggles labels and option bits of its own. Every change goes straight into
// the request.
#pragma once
#include <cstdint>

#include "files/file_selector_option_rules.h"
#include "foundation/file_request.h"
#include "gui/button.h"
#include "gui/check_box.h"
#include "gui/label.h"
#include "gui/scroller.h"
#include "gui/text_input.h"

enum OptionItemId : uint32_t {
  kOptQualityLabel, kOptQualitySlider, kOptQualityBox, kOptQualityMenu,
  kOptWidthLabel, kOptWidth, kOptHeightLabel, kOptHeight,
  kOptToggle0,  // the toggles of slots 0-8 follow in slot order
  kOptInterlace = kOptToggle0 + kToggleSlots, kOptInterlaceMenu,
  kOptRenderLabel, kOptRenderMenu, kOptStereoLabel, kOptStereoMenu,
  kOptCounter, kOptCounterMenu,
  kOptRateLabel, kOptRate,
  kOptPatternLabel, kOptPattern,
  kOptFirstLabel, kOptFirst, kOptLastLabel, kOptLast,
  kOptGammaLabel, kOptGammaMenu, kOptGammaSetup,
  kOptLoadValues, kOptSaveValues,
  kOptCount
};

// Gadget values of the panel: kOptionIdBase + item id.
constexpr uint32_t kOptionIdBase = 100;

enum OptionItemKind : uint8_t { kItemLabel, kItemBox, kItemMenu, kItemNumber, kItemText,
                                kItemSlider, kItemButton };

struct OptionItem {
  uint8_t kind;
  uint8_t row;      // items of one row stand on one line (wrapped when too long)
  bool built;
  bool laid_out;    // placed by the last layout
  union {
    GadgetRecord gadget;
    LabelGadget label;
    CheckBoxGadget box;
    ButtonGadget button;
    InputGadget input;
    ScrollerGadget slider;
  };
  union {
    GadgetValue value;
    NumberValue number;
    TextValue text;
    RangeValue range;
  };
  const int32_t* menu_values;  // numbers of an input's extra menu entries
};

struct SelectorOptionPanel {
  OptionItem items[kOptCount];
  QualityChoice quality;
  uint32_t active_parts;
  char menu_buffer[200];  // formatted menu entries of this window
  uint32_t menu_used;
  const char* width_menu[6 + kSizeMenuMax];
  const char* height_menu[6 + kSizeMenuMax];
  const char* rate_menu[12];
  const char* pattern_menu[7];
  int32_t width_values[kSizeMenuMax], height_values[kSizeMenuMax], rate_values[6];
  const char* interlace_texts[3];
  const char* render_texts[5];
  const char* stereo_texts[15];
  const char* counter_texts[4];
  const char* gamma_texts[6];
  const char* level_texts[5];
};

// What a change did besides writing the request.
constexpr uint32_t kOptionTaken = 0x1, kOptionNameChanged = 0x2, kOptionUpdate = 0x4,
                   kOptionGammaSetup = 0x8, kOptionPresetLoad = 0x10, kOptionPresetSave = 0x20;

// Builds the groups the request asks for (attached to the window in building order).
void options_build(SelectorOptionPanel* panel, FileRequest* request, WindowRecord* window);
void options_release(SelectorOptionPanel* panel);
// Sets active states, labels and values for the chosen format; flags are the selector's (the
// quality mode in bits 14-15, the labelled toggles in bits 4-12).
void options_update(SelectorOptionPanel* panel, FileRequest* request, uint32_t* flags,
                    bool redraw);
// Places the panel's rows from top downwards, each only while it ends above limit; rows that do
// not fit are hidden. Answers the bottom of the last row placed (top when none).
int32_t options_layout(SelectorOptionPanel* panel, int32_t left, int32_t right, int32_t top,
                       int32_t limit, int32_t gap);
// The height of the whole panel laid out within the width.
int32_t options_height(SelectorOptionPanel* panel, int32_t width, int32_t gap);
// A change notice of gadget value id (an input's extra menu entry is read from the window's
// popup). Answers kOption* bits, 0 when the gadget is not the panel's.
uint32_t options_changed(SelectorOptionPanel* panel, FileRequest* request, uint32_t id);
// The choice of an input's own menu entry just taken, or -1; clears the mark.
int32_t input_menu_choice(InputGadget* input);
