// The "Pan & Scan" panel of the camera window's mover mode: edits whether the current mover
// item's framing considers the field aspect ratio (flag 0x40 of its head) and the two field
// aspects of its attribute 'M' 64: the one at which the mover has no influence and the one at
// which it has full influence. Its edits go into the item with the camera window's mover undo
// steps and change records.
#pragma once
#include <cstdint>

#include "display/window_record.h"
#include "foundation/status.h"
#include "gui/button.h"
#include "gui/check_box.h"
#include "gui/label.h"
#include "gui/scroller.h"
#include "scene/attribute_chain.h"
#include "scene/object_store.h"

struct SceneRecord;
struct MoverModeRecord;

// Gadget commands.
constexpr uint32_t kPanScanMode = 1, kPanScanBase = 2, kPanScanField = 3, kPanScanClose = 4;
// Slider values are aspects less 100; the defaults without pan-and-scan data.
constexpr uint32_t kPanScanBaseDefault = 37217, kPanScanFieldDefault = 37349;
constexpr int32_t kMoverModeFirst = 9;
constexpr uint32_t kMoverRefreshPending = 0x200;

struct PanScanPanel {
  WindowRecord window;  // first: the engine's window is the record
  MoverModeRecord* owner;
  CheckBoxGadget mode_box;
  GadgetValue mode_value;
  LabelGadget labels[2];
  GadgetValue label_values[2];
  char label_texts[2][50];
  ScrollerGadget sliders[2];
  RangeValue slider_values[2];
  ButtonGadget close_button;
  GadgetValue close_value;
  uint32_t shown[2];  // the slider values last shown
  bool built, close_armed, dragging;
};

// What the panel needs of the camera window's mover mode: its window, mode number, current
// mover item with its scene and container, the refresh flag, the width of its scroller, the
// x-sheet's field aspect, and its mover undo services.
struct MoverModeRecord {
  WindowRecord* window;
  int32_t mode;
  AttributeRecord* item;
  SceneRecord* scene;
  ObjectId container;
  uint32_t flags;
  int32_t scroller_width;
  uint32_t xsheet_aspect;
  void (*undo_record)(MoverModeRecord* mode);
  // Records a change of the item; consecutive changes with the same nonzero tag merge.
  void (*change_record)(MoverModeRecord* mode, AttributeRecord* item, const uint32_t* old_state, uint32_t tag);
  // Puts the camera window into the polled list.
  void (*poll)(MoverModeRecord* mode);
  PanScanPanel pan_scan;
};

Status pan_scan_panel(MoverModeRecord* camera, int32_t rebuild);
// Reads the item's setting into the gadgets: update 0 only fills the values and answers 1 when
// the item has pan-and-scan data, else 0; update 1 redraws what changed.
int32_t pan_scan_panel_sync(PanScanPanel* panel, AttributeRecord* item, int32_t update);
int pan_scan_panel_handler(MessageRecord* message);
void pan_scan_panel_close(PanScanPanel* panel, int32_t keep);
void pan_scan_panel_layout(PanScanPanel* panel);
// The current mover item, or none below the mover mode or without one.
AttributeRecord* pan_scan_current_item(MoverModeRecord* camera, int32_t mode);
// The slider step: the next smaller (mode 1) or larger (mode 2) field aspect preset.
uint32_t pan_scan_slider_step(ScrollerGadget* slider, uint32_t mode, uint32_t proposed, uint32_t third, uint32_t jump);
