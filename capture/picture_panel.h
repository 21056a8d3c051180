// Small helpers of the picture window's side panel and its display settings: the label lists
// of the panel's choices, the list of recently used item names, gadget refreshes, the button
// rows of the display settings and the packing of their choices, the morph tool's pointer hook,
// the whole-buffer row source, the busy message's completion and the symbol button's drawing.
#pragma once
#include <cstdint>

#include "gui/button.h"
#include "gui/gadget.h"

struct ImageDescriptor;
struct MessageRequest;
struct PictureWindowState;

// The label lists, each ended by a null entry.
enum PictureLabelList : int32_t {
  kLabelsCapture,
  kLabelsRotation,
  kLabelsSublayers,
  kLabelsDisplayMode,
  kLabelsRenderQuality,
  kLabelsStereo,
  kLabelsOverPicture,
  kLabelsUnderPicture,
  kLabelsOnionColours,
  kLabelsPenModes,
  kLabelsPenShapes,
  kLabelsSelectionShapes,
  kLabelsSelectionCombine,
  kLabelsGradients,
  kLabelsSublayerFilter,
  kLabelsPictureOperations,
  kLabelsModelUse,
  kLabelsMorph,
  kLabelsOnionBefore,
  kLabelsOnionAfter,
  kLabelsNameActions,
  kPictureLabelListCount
};

// Builds every list in the current language (again after a language change); the morph list
// leaves out what the user's rights withhold.
void picture_labels_init();
const char* const* picture_labels(int32_t list);

// The recently used names, most recent first. Each entry is one heap block: the display form
// (at most 40 bytes with its zero), then the name with its zero.
constexpr int32_t kRecentNameCount = 5;
constexpr uint32_t kRecentDisplayBytes = 40;
struct RecentNames {
  char* blocks[kRecentNameCount];
  uint32_t capacity[kRecentNameCount];
};

// The panel's own records that the helpers keep in the picture window state.
struct PicturePanel {
  RecentNames recent;
  // The four gadgets panel_gadgets_refresh serves and their flag words (bit 8 changed).
  GadgetRecord* refresh[4];
  uint32_t refresh_flags[4];
  // The morph tool's pointer handler and the handlers of the four gadgets it wraps.
  void (*morph_pointer)(GadgetRecord* gadget, WindowRecord* window);
  int (*wrapped[4])(MessageRecord* message, GadgetRecord* gadget);
  // The side-panel values the remembered settings hand over and take back: the six drawing
  // states with the current one, eight further slot numbers (-1 none), the chunk's side-panel
  // bytes, the 4-bit value kept in capture options A, and the two dialog values (-1 not set).
  uint8_t drawing_states[6][56];
  int32_t drawing_slot;
  int32_t slots[8];
  uint8_t side_panel[7];
  uint8_t panel_value;
  int32_t dialog_values[2];
  // Side-panel values kept outside the chunk: the view-window bytes A, B and C and the three
  // low bits of its byte D, the panel's display flag, and the two picture-window option bits of
  // GUI option byte 7 (bits 0 and 1).
  uint8_t view_values[4];
  uint8_t display_flag;
  uint8_t gui_bits;
};
// The display flag of the picture-display settings the panel keeps, and the bits of GUI option
// byte 7 it owns.
constexpr int32_t kPanelDisplayFlagSelector = 3;
constexpr int32_t kPanelGuiOptionByte = 7;
constexpr uint8_t kPanelGuiOptionBits = 0x03;
constexpr uint32_t kPanelGadgetChanged = 8;

const char* recent_name_display(const char* block);
const char* recent_name_full(const char* block);
// Records a name as the most recent (the picture state's panel must be set).
void recent_name_add(PictureWindowState* state, const char* name);
// Frees the blocks.
void recent_names_free(RecentNames* names);

// For each of the four gadgets selected by bits 0-3 whose changed flag is set: the flag is
// cleared and the gadget told of its value.
void panel_gadgets_refresh(PictureWindowState* state, uint32_t selection);

// The display settings' eight buttons in rows: how many go in a row for the window width, and
// their places (left to right, row below row, from y). Answers the height they take.
int32_t display_buttons_per_row(int32_t width, int32_t gap, int32_t min_width);
int32_t display_buttons_place(ButtonGadget* const buttons[8], int32_t width, int32_t gap, int32_t min_width,
                              int32_t max_width, int32_t height, int32_t y);

// The display settings' choices as the flag word of their remembered placement: bits 0-1 the
// render quality, bit 2 a check box, bits 3-5 the stereo choice, bits 6-9 the display mode, bits
// 10-14 a further choice (only when 6 or less), bit 15 a further check box.
struct DisplaySettingsChoices {
  int32_t quality, stereo, mode, choice;
  bool check, check2;
};
uint32_t display_settings_pack(const DisplaySettingsChoices& choices);
DisplaySettingsChoices display_settings_unpack(uint32_t word);

// The morph tool's hooks, one per wrapped gadget: a button state bound to action 8193 in context
// 0x102000 goes to the morph tool's pointer handler first; then the gadget's own handler.
int morph_pointer_hook0(MessageRecord* message, GadgetRecord* gadget);
int morph_pointer_hook1(MessageRecord* message, GadgetRecord* gadget);
int morph_pointer_hook2(MessageRecord* message, GadgetRecord* gadget);
int morph_pointer_hook3(MessageRecord* message, GadgetRecord* gadget);
// Installs hook i on a gadget whose owner is the picture state, keeping its handler.
void morph_pointer_hook_install(PictureWindowState* state, GadgetRecord* gadget, int32_t i);

// The whole picture as one piece: the descriptor's current data become its stored buffer and
// length, answered both.
uint32_t* full_buffer_source(ImageDescriptor* descriptor, int32_t* length);

// The busy message's completion: the running playback is counted down and an answer goes to
// the parent window's handler as message 53.
constexpr uint32_t kBusyAnswerMessage = 53;
void busy_message_done(MessageRequest* request, int32_t answer);

// Draws two rectangle outlines inside a button's frame.
void symbol_button_draw(ButtonGadget* button);
