// The rules of the camera window's parameter panel that do not depend on its gadgets: which
// gadgets each panel mode shows, when the common mover gadgets stay in place across a mode
// change, which gadgets the current key or point enables, the stepping of the three speed
// sliders, and the 28-byte position data record ('ZEMB' 'CPOS') that "Save" writes.
#pragma once
#include <cstddef>
#include <cstdint>

#include "foundation/status.h"

// Command codes of the panel's gadgets.
enum MoverPanelCode : uint32_t {
  kMoverPanelInsert = 120, kMoverPanelDelete = 121, kMoverPanelClear = 122,
  kMoverPanelOverlayAlone = 123, kMoverPanelSplit = 124, kMoverPanelExtend = 126,
  kMoverPanelSegmentType = 127, kMoverPanelInput1 = 128, kMoverPanelInput2 = 129,
  kMoverPanelInput3 = 130, kMoverPanelInput4 = 131, kMoverPanelMotionSpeed = 132,
  kMoverPanelScaleSpeed = 133, kMoverPanelRotationSpeed = 134, kMoverPanelComplementer = 135,
  kMoverPanelKeyPosition = 136, kMoverPanelFixed = 137, kMoverPanelFieldMotion = 138,
  kMoverPanelInterlaced = 139, kMoverPanelPosition = 141, kMoverPanelTranspose = 142,
  kMoverPanelTransposeMenuOn = 143, kMoverPanelPictureContent = 144, kMoverPanelCentralView = 145,
  kMoverPanelLoad = 147, kMoverPanelSave = 148, kMoverPanelRevert = 149, kMoverPanelPanScan = 150,
  kMoverPanelFreehand = 151, kMoverPanelNewPath = 152, kMoverPanelMotionInput = 154,
  kMoverPanelScaleInput = 155, kMoverPanelRotationInput = 156, kMoverPanelApply3d = 157,
  kMoverPanelLevel3d = 158, kMoverPanelUndo = 159, kMoverPanelBaseOffset = 161,
  kMoverPanelKeepScale = 162, kMoverPanelSubdivision = 164, kMoverPanelFlip = 165,
  kMoverPanelCapture = 113, kMoverPanelConvert = 114, kMoverPanelRelativeRotation = 115,
  kMoverPanelBalancedMotion = 116, kMoverPanelBalancedScale = 117, kMoverPanelStart = 118,
  kMoverPanelLength = 119, kMoverPanelNoise = 163,
};

constexpr int32_t kPanelModes = 15;
constexpr size_t kPanelGadgetsMax = 32;

// What the set of gadgets depends on besides the mode.
struct PanelContext {
  bool camera_row_without_mover;  // the camera row, no mover item: new paths may be started
  bool row_is_level;              // the current row is a level ("Level's 3D position" shows)
  bool on_camera_row;             // "Start:" and "Length:" show
  bool may_read_file;             // the user's rights allow "Load"
  bool may_write_file;            // ... and "Save"
};

// The gadgets a mode shows in order: mode-specific ones (the value inputs as many as the mode
// uses), then the common set. Answers the count written to codes.
size_t panel_mode_gadgets(int32_t mode, const PanelContext& context, uint32_t* codes,
                          size_t* mode_specific);
// How many of the four value inputs the mode uses.
int32_t panel_mode_inputs(int32_t mode);
// Whether the common mover gadgets stay in place when the mode changes from old_mode to new_mode.
bool panel_keeps_common(int32_t old_mode, int32_t new_mode, bool row_changed);

// What a change of the panel's mode asks for. how 0 stores the mode (or only updates the enable
// states when neither the mode nor the row's level-ness changed); how 1 and 2 rebuild the panel
// on a change, and otherwise update the enable states (1) or refresh the values partially (2,
// or rebuild when the row changed).
enum class PanelUpdate { kStore, kEnableStates, kPartialRefresh, kRebuild, kRebuildKeepCommon };
PanelUpdate panel_mode_update(int32_t how, int32_t old_mode, int32_t new_mode, bool row_is_level,
                              bool row_was_level, bool row_changed);

// "Extend" enabled at the index of last_index + 1 keys or points (the first or the last).
bool panel_extend_enabled(int32_t mode, uint32_t index, uint32_t last_index);

// The key step of a speed slider: direction < 0 down, > 0 up; speeds the three slider values.
uint32_t speed_step(int32_t direction, uint32_t value, const uint32_t speeds[3]);

// The position record's values.
struct PositionInputs {
  int32_t mode;
  bool field_motion;
  uint32_t speeds[3];           // motion, scale, rotation of a path point
  const char* texts[4];         // the four value inputs
};
constexpr size_t kPositionRecordSize = 28;
// Fills the 20 bytes after the kind: flags then four 15.17 values. Answers 1004 with the index
// of the first input that does not parse in *bad_input (and writes nothing), else 0.
Status position_data_fill(const PositionInputs& inputs, uint8_t* body, int32_t* bad_input);
// The whole record: 'ZEMB' 'CPOS' and the body.
Status position_record_build(const PositionInputs& inputs, uint8_t* record, int32_t* bad_input);

// The panel mode of a level row: 7 while "Level's 3D position" is on for a level; without a
// pegbar on the row's layer 0; otherwise the registration (level_sub_a: 2, or 5 for the vector
// kinds 9, 11, 15, 17, 18 and 19), the transpose (level_sub_b: 3 or 6) or the pegbar line (1 or 4).
uint32_t level_row_panel_mode(bool has_level, bool pegbar, bool level_3d_on, uint32_t kind,
                              bool sub_a, bool sub_b);
