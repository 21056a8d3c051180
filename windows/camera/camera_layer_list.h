// The camera window's layer list: one row for every level the compositor shows, then the overlay
// picture's row (while "Overlay:" shows a picture) and the camera row, drawn by the layer row
// drawer; the two sizers of its pane; the row the user picks becomes the row the window edits.
#pragma once
#include <cstdint>

#include "foundation/rect.h"
#include "gui/list_view.h"
#include "gui/sizer.h"
#include "player/layer_rows.h"

struct CameraWindowState;
struct MessageRecord;

constexpr uint32_t kCamLayerList = 109, kCamListSizer = 110;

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
  bool built;
};

void camera_layer_list_build(CameraWindowState* state);
void camera_layer_list_release(CameraWindowState* state);
// Frees the row tables (at the close).
void camera_layer_rows_free(CameraWindowState* state);

// The rows for the levels the compositor shows, then the overlay and camera rows; answers the
// number of level rows. A pending selection of the camera row (select_pending) is made here.
uint32_t camera_view_rows_build(CameraWindowState* state, int32_t flag);

// Places the list and its sizers in the pane at the left of the content area.
void camera_sheet_pane_layout(CameraWindowState* state, const Rect& pane);
// The callbacks of the two sizers: the new pane width into list_width; the window laid out again.
void camera_list_sizer_moved(SizerGadget* sizer);
void camera_list_sizer_moved_abs(SizerGadget* sizer);

// A gadget event of the list (code 109): a click on a row other than the current one makes it
// the row the window edits.
void camera_layer_list_event(CameraWindowState* state, MessageRecord* message);
