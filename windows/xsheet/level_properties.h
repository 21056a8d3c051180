// The level properties dialog of the x-sheet window: one level's own name, the exposure it shows
// (redirected to another level's exposure after a question), its fade, focus, colour, alpha and
// audio values, its level type, and the scope a change applies to (this level, the enabled
// levels, the levels of its group). Each change is committed as one step of the scene.
#pragma once
#include <cstdint>

#include "display/window_record.h"
#include "foundation/status.h"
#include "gui/button.h"
#include "gui/label.h"
#include "gui/text_input.h"
#include "scene/scene_record.h"

struct XsheetWindow;
struct MessageRequest;

constexpr int kLevelTypeCount = 26;
constexpr int kLevelValueCount = 8;
constexpr int kRedirectEntries = 32;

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

// Gadget value codes.
enum LevelPropertyCode : uint32_t {
  kLpName = 1, kLpRedirect = 2, kLpFade = 5, kLpFocus = 7, kLpRed = 9, kLpGreen = 11, kLpBlue = 13,
  kLpAlpha = 15, kLpLeftAudio = 18, kLpRightAudio = 20, kLpUnshare = 25, kLpDelete = 26, kLpType = 27, kLpScope = 34, kLpClose = 36,
};
// The apply scopes.
constexpr uint32_t kScopeLevel = 0, kScopeEnabled = 1, kScopeGroup = 2;

struct LevelPropertiesDialog {
  WindowRecord window;  // first: the engine's window is the record
  XsheetWindow* owner;
  ColumnEntry* level;
  LevelWatcher* watcher;
  MessageRequest* question;
  uint32_t scope;
  bool built;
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
  LabelGadget value_labels[kLevelValueCount];
  GadgetValue value_label_values[kLevelValueCount];
  InputGadget value_inputs[kLevelValueCount];
  NumberValue values[kLevelValueCount];
  LabelGadget type_label;
  GadgetValue type_label_value;
  ButtonGadget type_choice;
  GadgetValue type_value;
  const char* type_texts[kLevelTypeCount + 1];
  ButtonGadget unshare_button, delete_button;
  GadgetValue unshare_value, delete_value;
  ButtonGadget scope_choice;
  GadgetValue scope_value;
  const char* scope_texts[4];
  ButtonGadget close_button;
  GadgetValue close_value;
};

// Opens the dialog for the level near the screen point (closing it first when it shows another
// level): 0, 1000 without a level watcher, 14 when the window cannot be opened.
Status level_properties_dialog(LevelPropertiesDialog* dialog, ColumnEntry* level, XsheetWindow* owner,
                               int32_t x, int32_t y);
void level_properties_close_if_open(LevelPropertiesDialog* dialog);
int level_properties_handler(MessageRecord* message);
// A value change of the dialog's gadget code: the level's property, applied in the dialog's scope
// and committed as one step.
void level_properties_change(LevelPropertiesDialog* dialog, uint32_t code, uint32_t value);
// Unshare: a level whose exposure other levels show too gets an exposure of its own.
void level_properties_unshare(LevelPropertiesDialog* dialog);
// Redirects the level to the exposure column (the question's "Redirect").
void level_properties_redirect(LevelPropertiesDialog* dialog, ExposureColumn* column);
// The kinds of the tables' level-action callback: open the dialog for the level; the drawing
// query of a level head (data: the head's mark byte, which gets kHeadRedirectTarget while the
// dialog is open on a level of another exposure); a head chosen as the redirect target while the
// dialog is open (its exposure selected in the list and the redirect question asked).
constexpr int32_t kLevelActionOpen = 0, kLevelActionHeadQuery = 2, kLevelActionHeadRedirect = 3;
constexpr uint8_t kHeadRedirectTarget = 0x4;
void xsheet_level_action(void* slot, ColumnEntry* level, void* data, int32_t x, int32_t y, int32_t kind);
