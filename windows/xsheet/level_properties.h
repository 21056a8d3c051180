// The level properties dialog of the x-sheet window: one level's own name, the exposure it shows
// (redirected to another level's exposure after a question) and that exposure's label, its fade,
// focus, colour, alpha and audio values (slider and field each), its stereoscopic visibility and
// stereo audio, its enabled picture sublayers and self-mask, its level type and linear colour
// flag, its group and pegs; it adds levels next to it, unshares or deletes it, opens the level
// templates and level groups dialogs, and applies a change to this level, the enabled levels or
// the levels of its group. Each change is one step of the scene that undo takes back.
#pragma once
#include <cstdint>

#include "display/window_record.h"
#include "foundation/status.h"
#include "gui/button.h"
#include "gui/check_box.h"
#include "gui/label.h"
#include "gui/scroller.h"
#include "gui/text_input.h"
#include "scene/scene_record.h"

struct XsheetWindow;
struct MessageRequest;
struct LevelGroupsDialog;
struct LevelTemplatesDialog;

constexpr int kLevelTypeCount = 26;
constexpr int kLevelValueCount = 8;
constexpr int kRedirectEntries = 32;
constexpr int kSublayerCount = 8;
constexpr int kPegChoiceCount = 16;

// One level type: its text, the mode byte stored and its key letter (0 none).
struct LevelType {
  uint32_t text;
  uint8_t mode;
  char key;
};
extern const LevelType kLevelTypes[kLevelTypeCount];
// The choice index of a mode byte; 0 ("Normal") for a byte not in the table.
int level_type_index(uint8_t mode);
// The type whose key letter (upper case) it is, or -1.
int level_type_of_key(char key);
// The self-mask choice (0 Disabled, 1 Positive, 2 Negative, 3 Shadow) of the self-mask byte, and
// the mode bits a choice stores.
uint32_t self_mask_choice(uint8_t byte);
uint8_t self_mask_bits(uint32_t choice);

// Gadget value codes. A slider's code is its field's code less one.
enum LevelPropertyCode : uint32_t {
  kLpName = 1, kLpRedirect = 2, kLpLabel = 3, kLpFade = 5, kLpFocus = 7, kLpRed = 9, kLpGreen = 11,
  kLpBlue = 13, kLpAlpha = 15, kLpStereo = 16, kLpLeftAudio = 18, kLpRightAudio = 20, kLpStereoAudio = 21,
  kLpNewUnder = 22, kLpTemplates = 23, kLpNewOver = 24, kLpUnshare = 25, kLpDelete = 26, kLpType = 27,
  kLpLinear = 28, kLpGroup = 29, kLpGroups = 30, kLpPegs = 31, kLpSelfMask = 32, kLpSelfMaskLayer = 33,
  kLpScope = 34, kLpHelp = 35, kLpClose = 36, kLpAllSublayers = 37, kLpSublayer1 = 38,
};
// The apply scopes.
constexpr uint32_t kScopeLevel = 0, kScopeEnabled = 1, kScopeGroup = 2;
// The entries of the New under and New over buttons.
constexpr uint32_t kNewLevelButton = 0, kNewLevelEmpty = 1, kNewLevelRedirect = 2, kNewLevelGroup = 3;

// A label with a menu choice beside it.
struct LpChoice {
  LabelGadget label;
  GadgetValue label_value;
  ButtonGadget button;
  GadgetValue value;
  const char* texts[kLevelTypeCount + 1];
};

// The value rows: label, slider and field.
struct LpValueRow {
  LabelGadget label;
  GadgetValue label_value;
  ScrollerGadget slider;
  RangeValue slider_value;
  InputGadget input;
  NumberValue value;
};

struct LevelPropertiesDialog {
  WindowRecord window;  // first: the engine's window is the record
  XsheetWindow* owner;
  ColumnEntry* level;
  LevelWatcher* watcher;
  MessageRequest* question;
  uint32_t scope;
  uint32_t guard;  // 0x1 while a redirect is committed, 0x2 while a label change is
  uint32_t merge_key;  // while a slider is dragged: its changes join one undo step
  bool built;
  bool key_armed;
  uint32_t armed_action;
  int32_t open_x, open_y;  // the point the dialog was opened at
  // The scene's and the x-sheet's watchers: the group name, the Templates mark, the label, the
  // Unshare state and the redirect list follow them; either going away closes the dialog.
  SceneWatcher scene_watcher;
  XsheetWatcher xsheet_watcher;
  bool watchers_linked;
  LevelGroupsDialog* groups;        // made on first use
  LevelTemplatesDialog* templates;  // made on first use
  LabelGadget name_label;
  GadgetValue name_label_value;
  InputGadget name_input;
  TextValue name_value;
  char name[500];
  LabelGadget redirect_label;
  GadgetValue redirect_label_value;
  ButtonGadget redirect_choice;
  GadgetValue redirect_value;
  const char* redirect_texts[kRedirectEntries + 1];
  char redirect_names[kRedirectEntries][40];
  ExposureColumn* redirect_columns[kRedirectEntries];
  uint32_t redirect_present;
  LabelGadget label_label;
  GadgetValue label_label_value;
  InputGadget label_input;
  TextValue label_value;
  char label[13];  // four characters as typed, each an escape of up to three bytes
  LpValueRow values[kLevelValueCount];
  LpChoice stereo, stereo_audio, self_mask, type, pegs;
  FaceDrawer type_rows, pegs_rows;  // the two menus' rows on richer themes
  ButtonGadget self_mask_layer;
  GadgetValue self_mask_layer_value;
  const char* sublayer_texts[kSublayerCount + 1];
  LabelGadget sublayer_label;
  GadgetValue sublayer_label_value;
  CheckBoxGadget sublayers[kSublayerCount];
  GadgetValue sublayer_values[kSublayerCount];
  ButtonGadget templates_button, unshare_button, delete_button, groups_button, help_button, close_button;
  GadgetValue templates_value, unshare_value, delete_value, groups_value, help_value, close_value;
  ButtonGadget new_under, new_over;
  GadgetValue new_under_value, new_over_value;
  const char* new_under_texts[5];
  const char* new_over_texts[5];
  CheckBoxGadget linear_box;
  GadgetValue linear_value;
  LabelGadget group_label;
  GadgetValue group_label_value;
  InputGadget group_input;
  TextValue group_value;
  char group_name[500];
  // The apply scope: a check box (on for the enabled levels, half for the group) whose click
  // opens the scope menu at the pointer.
  CheckBoxGadget scope_box;
  GadgetValue scope_value;
  ButtonGadget scope_menu;
  GadgetValue scope_menu_value;
  const char* scope_texts[4];
};

// Mode 0 opens the dialog for the level near the screen point (closing it first when it shows
// another level): 0, 1000 without a level watcher, 14 when the window cannot be opened. Mode -1
// makes the gadgets of the open dialog again in place (the build pass of a language change): 0,
// or 14 when the dialog is not open.
Status level_properties_dialog(LevelPropertiesDialog* dialog, ColumnEntry* level, XsheetWindow* owner,
                               int32_t x, int32_t y, int32_t mode);
// Mode 0 closes the dialog when it is open (its size and offset remembered, the level's shared
// level notice given); mode -1 releases its gadgets only, before a rebuild.
void level_properties_close(LevelPropertiesDialog* dialog, int32_t mode);
// Frees what the dialog made on first use (after closing it).
void level_properties_free(LevelPropertiesDialog* dialog);
int level_properties_handler(MessageRecord* message);
// A value change of the dialog's gadget code: the level's property takes the value, the other
// levels of the dialog's scope follow, and the whole is committed as one undoable step. For the
// sublayer codes the value is the box's state; for the choices their index.
void level_properties_change(LevelPropertiesDialog* dialog, uint32_t code, uint32_t value);
// As level_properties_change; with linked set a colour sets all three colours and an audio level
// both audio levels, in one step.
void level_properties_change_linked(LevelPropertiesDialog* dialog, uint32_t code, uint32_t value, bool linked);
// Copies the property of the code from the dialog's level to every other level of its scope
// that differs, then commits the step.
void level_properties_propagate(LevelPropertiesDialog* dialog, uint32_t code);
// Unshare: a level whose exposure other levels show too gets an exposure of its own.
void level_properties_unshare(LevelPropertiesDialog* dialog);
// Deletes the dialog's level (one undo step; the dialog closes as the level goes).
void level_properties_delete(LevelPropertiesDialog* dialog);
// Redirects the level to the exposure column (the question's "Redirect").
void level_properties_redirect(LevelPropertiesDialog* dialog, ExposureColumn* column);
// New under (below = false: under the level's predecessor) or New over, by the button's entry.
ColumnEntry* level_properties_new_level(LevelPropertiesDialog* dialog, bool over, uint32_t entry, bool alt);
// Brings every gadget up to date from the level.
void level_properties_refresh(LevelPropertiesDialog* dialog);
// The level groups dialog's choice: another group becomes the level's group.
void level_group_chosen(LevelGroupsDialog* groups, uint32_t group, int32_t flag);
// The kinds of the tables' level-action callback: open the dialog for the level; toggle the
// level's membership in the group chosen in the open level groups dialog; the drawing query of a
// level head (data: the head's mark byte, which gets kHeadRedirectTarget while the dialog is open
// on a level of another exposure, and kHeadGroupMember or kHeadGroupOther while the level groups
// dialog is open); a head chosen as the redirect target while the dialog is open (its exposure
// selected in the list and the redirect question asked).
constexpr int32_t kLevelActionOpen = 0, kLevelActionToggleGroup = 1, kLevelActionHeadQuery = 2,
                  kLevelActionHeadRedirect = 3;
constexpr uint8_t kHeadGroupMember = 0x1, kHeadGroupOther = 0x2, kHeadRedirectTarget = 0x4;
void xsheet_level_action(void* slot, ColumnEntry* level, void* data, int32_t x, int32_t y, int32_t kind);
