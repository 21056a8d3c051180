// The camera window's parameter panel rules: mode gadgets, enabling, speed steps, position data.
#include "windows/camera/mover_panel_rules.h"

#include <cstring>

#include "files/settings_records.h"
#include "foundation/tag.h"
#include "scene/number_texts.h"

namespace {

// Decides, without touching any gadget, what the parameter panel shows and how its values are
// stored. A mode number, chosen for level rows by level_row_panel_mode, selects a list of command
// codes: first those of the mode, then the common ones. Other functions tell how much to rebuild
// when the mode changes, when \"Extend\" is usable and where a speed slider stops next. The last
// part turns the input texts into a position record with a fixed byte layout. Apart from
// constants, the functions work only on their arguments and share no state.
struct GadgetList {
  uint32_t* codes;
  size_t count;
  // Codes beyond kPanelGadgetsMax are dropped without notice, so the caller's array must have room
  // for that many.
  void add(uint32_t code) {
    if (count < kPanelGadgetsMax) codes[count++] = code;
  }
};

// Relies on the input codes being consecutive from kMoverPanelInput1.
void add_inputs(GadgetList* list, int32_t count) {
  for (int32_t i = 0; i < count; ++i) list->add(kMoverPanelInput1 + uint32_t(i));
}

void add_files(GadgetList* list, const PanelContext& context) {
  if (context.may_read_file) list->add(kMoverPanelLoad);
  if (context.may_write_file) list->add(kMoverPanelSave);
}

// Adds in a fixed order, which is the order of the returned codes. A mode without a case, such as
// 8, gets only the common gadgets.
void add_mode_specific(GadgetList* list, int32_t mode, const PanelContext& context) {
  switch (mode) {
    case 0:
      // Mode 0 has these two among its own gadgets, so add_common leaves them out for mode 0;
      // otherwise they would be listed twice.
      if (context.camera_row_without_mover) {
        list->add(kMoverPanelFreehand);
        list->add(kMoverPanelNewPath);
      }
      break;
    // Modes 4 to 6 are modes 1 to 3 with \"Picture content\" added. \"Revert\" and \"Flip\" come
    // only with the first of each three, modes 1 and 4.
    case 1: case 2: case 3: case 4: case 5: case 6:
      list->add(kMoverPanelTranspose);
      list->add(kMoverPanelTransposeMenuOn);
      if (mode >= 4) list->add(kMoverPanelPictureContent);
      list->add(kMoverPanelBaseOffset);
      add_inputs(list, 4);
      if (mode == 1 || mode == 4) {
        list->add(kMoverPanelRevert);
        list->add(kMoverPanelFlip);
      }
      add_files(list, context);
      break;
    case 7:
      add_inputs(list, 4);
      list->add(kMoverPanelKeepScale);
      list->add(kMoverPanelRevert);
      add_files(list, context);
      break;
    case 9:
      list->add(kMoverPanelInsert);
      list->add(kMoverPanelExtend);
      list->add(kMoverPanelDelete);
      add_inputs(list, 4);
      list->add(kMoverPanelKeyPosition);
      add_files(list, context);
      break;
    case 10:
      list->add(kMoverPanelPosition);
      list->add(kMoverPanelExtend);
      list->add(kMoverPanelDelete);
      add_inputs(list, 4);
      list->add(kMoverPanelKeyPosition);
      list->add(kMoverPanelFixed);
      list->add(kMoverPanelMotionSpeed);
      list->add(kMoverPanelMotionInput);
      list->add(kMoverPanelScaleSpeed);
      list->add(kMoverPanelScaleInput);
      list->add(kMoverPanelRotationSpeed);
      list->add(kMoverPanelRotationInput);
      add_files(list, context);
      break;
    case 11:
      add_inputs(list, 1);
      list->add(kMoverPanelPosition);
      list->add(kMoverPanelDelete);
      list->add(kMoverPanelSplit);
      list->add(kMoverPanelSegmentType);
      list->add(kMoverPanelSubdivision);
      break;
    case 12:
      add_inputs(list, 1);
      list->add(kMoverPanelComplementer);
      break;
    case 13: case 14:
      add_inputs(list, 2);
      break;
    default:
      break;
  }
}

void add_common(GadgetList* list, int32_t mode, const PanelContext& context) {
  if (context.row_is_level) list->add(kMoverPanelLevel3d);
  list->add(kMoverPanelCentralView);
  // Modes up to 8 end here with a short set; the gadgets below need a key list or path mode.
  if (mode <= 8) {
    if (context.camera_row_without_mover && mode != 0) {
      list->add(kMoverPanelFreehand);
      list->add(kMoverPanelNewPath);
    }
    list->add(kMoverPanelUndo);
    return;
  }
  list->add(kMoverPanelCapture);
  // One of the two is present in these modes, never both.
  list->add(context.camera_row_without_mover ? kMoverPanelClear : kMoverPanelOverlayAlone);
  if (mode >= 10) list->add(kMoverPanelConvert);
  list->add(kMoverPanelNoise);
  if (context.on_camera_row) {
    list->add(kMoverPanelStart);
    list->add(kMoverPanelLength);
  }
  list->add(kMoverPanelFieldMotion);
  list->add(kMoverPanelInterlaced);
  if (mode >= 10) {
    list->add(kMoverPanelRelativeRotation);
    list->add(kMoverPanelBalancedMotion);
    list->add(kMoverPanelBalancedScale);
  }
  list->add(kMoverPanelApply3d);
  list->add(kMoverPanelPanScan);
  list->add(kMoverPanelUndo);
}

}  // namespace

// The counts must match the add_inputs calls above, or the inputs laid out and the inputs read
// would differ.
int32_t panel_mode_inputs(int32_t mode) {
  if ((mode >= 1 && mode <= 7) || mode == 9 || mode == 10) return 4;
  if (mode == 11 || mode == 12) return 1;
  if (mode == 13 || mode == 14) return 2;
  return 0;
}

// Fills codes and returns their number; mode_specific, if given, gets the index where the common
// ones start. For mode 13 on a row that is neither a level nor a camera row, 2 inputs are followed
// by 13 common gadgets, so it gets 2 and the result is 15. A mode out of range gives 0 for both.
size_t panel_mode_gadgets(int32_t mode, const PanelContext& context, uint32_t* codes,
                          size_t* mode_specific) {
  GadgetList list{codes, 0};
  if (mode < 0 || mode >= kPanelModes) {
    if (mode_specific) *mode_specific = 0;
    return 0;
  }
  add_mode_specific(&list, mode, context);
  if (mode_specific) *mode_specific = list.count;
  add_common(&list, mode, context);
  return list.count;
}

bool panel_keeps_common(int32_t old_mode, int32_t new_mode, bool row_changed) {
  if (row_changed) return false;
  // Modes from 10 up share one common set. Mode 9 lacks \"Convert\" and the rotation and balance
  // boxes, so a step between 9 and 10 cannot keep it.
  return (old_mode >= 10 && new_mode >= 10) || (old_mode == 9 && new_mode == 9);
}

PanelUpdate panel_mode_update(int32_t how, int32_t old_mode, int32_t new_mode, bool row_is_level,
                              bool row_was_level, bool row_changed) {
  const bool unchanged = old_mode == new_mode && row_is_level == row_was_level;
  if (how == 0) return unchanged ? PanelUpdate::kEnableStates : PanelUpdate::kStore;
  if (unchanged) {
    if (how == 1) return PanelUpdate::kEnableStates;
    // With how 2 and a changed row this falls through to a full rebuild, although the mode is the
    // same.
    if (!row_changed) return PanelUpdate::kPartialRefresh;
  }
  return panel_keeps_common(old_mode, new_mode, row_changed) ? PanelUpdate::kRebuildKeepCommon
                                                             : PanelUpdate::kRebuild;
}

bool panel_extend_enabled(int32_t mode, uint32_t index, uint32_t last_index) {
  if (mode != 9 && mode != 10) return true;
  // Only the two ends can be extended: with last_index 4, points 0 and 4 but not 1 to 3.
  return index == 0 || index == last_index;
}

// Finds the nearest stop on the side of direction, among 0, 128, 255 and the three speeds. With
// speeds 40, 128 and 200, going down from 128 gives 40 and going up gives 200. The strict
// comparisons skip stops equal to the value, so a step cannot stick. Past either end it wraps,
// from 0 to 255 and back.
uint32_t speed_step(int32_t direction, uint32_t value, const uint32_t speeds[3]) {
  if (direction < 0) {
    if (value == 0) return 255;
    uint32_t best = value > 128 ? 128 : 0;
    for (int i = 0; i < 3; ++i) {
      if (speeds[i] < value && speeds[i] > best) best = speeds[i];
    }
    return best;
  }
  if (value >= 255) return 0;
  uint32_t best = value >= 128 ? 255 : 128;
  for (int i = 0; i < 3; ++i) {
    if (speeds[i] > value && speeds[i] < best) best = speeds[i];
  }
  return best;
}

namespace {

// Writes the highest byte first whatever the machine's own byte order, so the record reads the
// same everywhere.
void put_be32(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v >> 24);
  p[1] = uint8_t(v >> 16);
  p[2] = uint8_t(v >> 8);
  p[3] = uint8_t(v);
}

// All three speed bytes at 128, the slider's middle stop, for modes that have no speeds of their
// own.
constexpr uint32_t kSpeedsNeutral = 0x00808080;
constexpr uint32_t kPositionPegbar = 1u << 24, kPositionFieldMotion = 1u << 25,
                   kPositionDepth = 1u << 26, kPositionNone = 1u << 31;

}  // namespace

// Fills the 20-byte body: flags, then four values. The body is written only after all the texts
// have been read, so a failure leaves it as it was.
Status position_data_fill(const PositionInputs& inputs, uint8_t* body, int32_t* bad_input) {
  uint32_t flags;
  bool plain = false;
  switch (inputs.mode) {
    case 1: case 4: flags = kPositionPegbar | kSpeedsNeutral; plain = true; break;
    case 2: case 5: flags = kSpeedsNeutral; break;
    case 7: flags = kPositionDepth | kSpeedsNeutral; plain = true; break;
    case 9: flags = kSpeedsNeutral | (inputs.field_motion ? kPositionFieldMotion : 0); break;
    case 10:
      // Packs the speeds from the low byte up: 10, 20 and 30 give 0x001E140A. The flags start at
      // bit 24, clear of them.
      flags = (inputs.speeds[0] & 0xFF) | (inputs.speeds[1] & 0xFF) << 8 |
              (inputs.speeds[2] & 0xFF) << 16 | (inputs.field_motion ? kPositionFieldMotion : 0);
      break;
    // Modes without a position still succeed: their texts are not read and the four values stay 0.
    default: flags = kPositionNone | kSpeedsNeutral; break;
  }
  int32_t values[4] = {0, 0, 0, 0};
  if (!(flags & kPositionNone)) {
    for (int i = 0; i < 4; ++i) {
      uint32_t options = 0;
      // Unless the mode is plain, the third input is read as a percentage and the fourth as an
      // angle.
      if (!plain && i == 2) options = kNumberPercent;
      if (!plain && i == 3) options = kNumberAngle;
      const char* text = inputs.texts[i] ? inputs.texts[i] : "";
      if (number_text_parse(text, &values[i], nullptr, nullptr, 0, options) != STATUS_OK) {
        // Stops at the first text that cannot be read and names its index, so the caller can point
        // at that input.
        if (bad_input) *bad_input = i;
        return STATUS_DAMAGED;
      }
      // The limit is 2147352576; one more step of 131072 would no longer fit a signed 32-bit
      // value.
      if (values[i] > 16383 * 131072) values[i] = 16383 * 131072;
      if (values[i] < -16383 * 131072) values[i] = -16383 * 131072;
    }
  }
  put_be32(body, flags);
  for (int i = 0; i < 4; ++i) put_be32(body + 4 + 4 * i, uint32_t(values[i]));
  return STATUS_OK;
}

// Joins an 8-byte head and the 20-byte body into 28 bytes. The body is built aside first, so a bad
// input leaves the record untouched.
Status position_record_build(const PositionInputs& inputs, uint8_t* record, int32_t* bad_input) {
  uint8_t body[20];
  Status status = position_data_fill(inputs, body, bad_input);
  if (status != STATUS_OK) return status;
  settings_head_put(record, make_tag("CPOS"), 0);
  std::memcpy(record + 8, body, sizeof body);
  return STATUS_OK;
}

// The order of the tests is the priority: 3D position on a level wins over everything, then a
// missing pegbar gives 0, then sub_a wins over sub_b. The listed kinds shift the result by 3, so
// sub_b gives 6 for kind 9 and 3 for kind 10.
uint32_t level_row_panel_mode(bool has_level, bool pegbar, bool level_3d_on, uint32_t kind,
                              bool sub_a, bool sub_b) {
  if (has_level && level_3d_on) return 7;
  if (!pegbar) return 0;
  const bool vector = kind == 9 || kind == 11 || kind == 15 || kind == 17 || kind == 18 || kind == 19;
  if (sub_a) return vector ? 5 : 2;
  const uint32_t base = sub_b ? 3 : 1;
  return vector ? base + 3 : base;
}
