// The camera window's layer list: one row for every level the compositor shows, then the overlay
// picture's row (while "Overlay:" shows a picture) and the camera row, drawn by the layer row
// drawer; the two sizers of its pane; the row the user picks becomes the row the window edits.
#pragma once
#include <cstdint>

#include "foundation/rect.h"
#include "gui/button.h"
#include "gui/list_view.h"
#include "gui/sizer.h"
#include "player/layer_rows.h"

struct CameraWindowState;
struct ColumnEntry;
struct MessageRecord;

constexpr uint32_t kCamLayerList = 109, kCamListSizer = 110;

// The row menu of a level row: "Level properties" (while the owner acts on level rows),
// "Hide" or "Unhide", and with "Original pictures" "Original resolution" or "Cached resolution".
constexpr int kCamRowMenuEntries = 3;
struct CameraRowMenu {
  ButtonGadget popup;
  GadgetValue value;  // its choice is the entry chosen
  const char* texts[kCamRowMenuEntries + 1];
  uint8_t actions[kCamRowMenuEntries];
  int32_t count;
  int32_t row;  // the row the open menu acts on, -1 none
  GadgetRecord* window_popup;  // the window's popup menu before this one opened
};

// Hands a row's level to the level window owner's level action (mode 0 its properties), placed
// by the list's left and top edges. False when the owner has none or the row holds no level.
bool camera_row_level_action(CameraWindowState* state, int32_t mode, uint32_t row);

struct CameraLayerList {
  ListGadget list;
  GadgetValue value;
  SizerGadget sizers[2];  // along the pane's right edge, and its corner grip
  SizerValue sizer_values[2];
  LayerRowAttachment attachment;
  LayerRowItem* rows;  // the level rows, the overlay row and the camera row
  const char** texts;  // one a row, null-ended
  uint32_t capacity;   // rows the two tables hold
  uint32_t count;
  uint32_t level_rows;     // rows before the overlay and camera rows
  int32_t overlay_row;     // -1 none
  char camera_text[64];
  CameraRowMenu menu;
  bool built;
};

void camera_layer_list_build(CameraWindowState* state);
void camera_layer_list_release(CameraWindowState* state);
// Frees the row tables (at the close).
void camera_layer_rows_free(CameraWindowState* state);

// The rows for the levels the compositor shows, then the overlay and camera rows; answers the
// number of level rows. The list is told only of a change of rows; the same level rows are drawn
// again, since each shows its level's cell at the frame composed. A pending selection of the
// camera row (select_pending) is made here.
uint32_t camera_view_rows_build(CameraWindowState* state, int32_t flag);

// Places the list and its sizers in the pane at the left of the content area; in exposure sheet
// mode, when the list keeps room beside it, the level window's exposure-sheet pane first, at the
// pane's left as wide as its extent, and the level window marks the pane shown.
void camera_sheet_pane_layout(CameraWindowState* state, const Rect& pane);
// The callbacks of the two sizers: the new pane width into list_width; the window laid out again.
void camera_list_sizer_moved(SizerGadget* sizer);
void camera_list_sizer_moved_abs(SizerGadget* sizer);

// "Exposure sheet mode" turned on widens the list's pane by the exposure-sheet pane's extent (the
// owner's answer to its request 144, else the width the pane wants); turned off it takes that
// width off again. The window is laid out again.
void camera_sheet_mode_follow(CameraWindowState* state, bool on);
// In exposure sheet mode, tells the level window's owner the frame the window shows (request 128).
void camera_window_tell_owner(CameraWindowState* state);
// The width of the list's pane: list_width, or the default while it has none.
int32_t camera_list_width(const CameraWindowState* state);

// "Original pictures" changed: every layer and its level lose the own-resolution mark, and the
// frame is composed again with the check box's choice of full pictures or reduced copies.
void camera_original_pictures_follow(CameraWindowState* state);

// A gadget event of the list (code 109): a click on a row other than the current one makes it
// the row the window edits; a right click on a level row opens the row menu at the pointer, and
// its answer (also code 109) is carried out: "Hide" and "Unhide" switch the level's layer off
// and on (the level's hidden mark, kLevelPlayerHidden), the resolution entry reverses the
// check box for the one level (kLevelPlayerOriginal), and the frame is composed again.
void camera_layer_list_event(CameraWindowState* state, MessageRecord* message);
