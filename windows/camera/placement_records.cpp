// Placements from outside the pointer: typed values of the panel's four inputs, position data
// records (from a file or kept in memory), "Keep original scale" and the "180 degree flip" of
// a peg line.
#include <cmath>
#include <cstring>

#include "camera/mover_edit.h"
#include "camera/mover_records.h"
#include "camera/pegbar.h"
#include "capture/data_file_requests.h"
#include "files/message_request.h"
#include "foundation/byte_order.h"
#include "scene/fixed17.h"
#include "scene/number_texts.h"
#include "scene/scene_change.h"
#include "scene/scene_notify.h"
#include "scene/scene_record.h"
#include "windows/camera/mover_mode_commands.h"
#include "windows/camera/mover_panel.h"
#include "windows/camera/mover_panel_rules.h"
#include "windows/camera/mover_undo.h"
#include "windows/camera/placement_edit.h"
#include "windows/camera/placement_math.h"
#include "windows/camera/random_shake_panel.h"
#include "windows/camera/value_texts.h"

namespace {

// Turns placement values that arrive as text, as a 20-byte record or as a flip into a
// PlacementInput, whose type tells the edit functions how to read its values. The panel mode then
// picks the pegbar, registration or 3D position edit. Records for modes 9 and 10 take another
// path: they are written straight into the mover's properties, between an undo snapshot and an
// undo record. The camera row is refreshed before an edit, so that the edit works on the current
// row.
constexpr uint32_t kTextLoadFailed = 1048588;
// The top byte of a record's flag word tells how its four values are read; the three bytes below
// it carry the settings that mode 10 stores.
constexpr uint32_t kNoPosition = 0x80000000u, kLineValues = 0x01000000u,
                   kFieldMotion = 0x02000000u, kPairValues = 0x04000000u;

// The texts are filled even while the gadgets are not built; only the update needs them.
// placement_value_typed later reads the third and fourth texts back, so they must hold the current
// values.
void value_texts_from(CameraWindowState* s, const double* v, bool angle_last) {
  for (int i = 0; i < 4; ++i) {
    const bool angle = angle_last && i == 3;
    value_text_format(s->value_text[i], fixed17_from_double(v[i]), angle ? kValueAngle : kValueStored);
    if (s->gadgets_built) input_update(&s->value_inputs[i]);
  }
}

// A path counts by point, with one added on a segment: point 2 with kCamOnSegment set gives 3.
// Other movers count by key.
uint32_t mover_index(CameraWindowState* s) {
  const AttributeRecord* head = mover_state_head(&s->mover_state);
  if (head && mover_form(head) == kMoverPath) {
    return s->current_point + ((s->flags & kCamOnSegment) ? 1 : 0);
  }
  return s->current_key;
}

void mover_values_apply(CameraWindowState* s, uint32_t flags, double* v) {
  if (!mover_state_head(&s->mover_state)) return;
  const uint32_t index = mover_index(s);
  // The snapshot must precede the first property change and mover_undo_record must follow the
  // last, so that the whole record undoes as one step.
  mover_undo_snapshot(s, s->temp_path && !s->mover_item_id ? kSnapshotTempPath : 0);
  const bool pair = (flags & kPairValues) != 0;
  if (v[2] == 0) v[2] = 1;
  mover_set_property(&s->mover_state, fixed17_from_double(v[0]), index, 11);
  mover_set_property(&s->mover_state, fixed17_from_double(v[1]), index, 12);
  // The third and fourth values go to 15 and 16 as a sine and cosine pair, but to 14 (scale) and
  // 13 (angle) otherwise.
  mover_set_property(&s->mover_state, fixed17_from_double(v[2]), index, pair ? 15 : 14);
  mover_set_property(&s->mover_state, fixed17_from_double(v[3]), index, pair ? 16 : 13);
  // The settings are not stored in byte order: flags ending in 0x030201 set property 7 to 1,
  // property 9 to 2 and property 8 to 3.
  if (s->panel_mode == 10) {
    mover_set_property(&s->mover_state, int32_t(flags & 0xFF), index, 7);
    mover_set_property(&s->mover_state, int32_t((flags >> 8) & 0xFF), index, 9);
    mover_set_property(&s->mover_state, int32_t((flags >> 16) & 0xFF), index, 8);
  }
  mover_undo_record(s);
  if ((s->flags & kCamOnCameraRow) && !s->mover_item_id) {
    value_texts_from(s, v, true);
    noise_preview_drop(s);
    camera_redraw_request(s);
  } else {
    mover_edit_notice(s);
  }
}

}  // namespace

// Reads a big-endian flag word and four fixed-point values at bytes 4, 8, 12 and 16, then converts
// them to the form the mode's edit takes: a peg line for modes 1 and 4, a sine and cosine pair for
// mode 7, scale and angle for modes 2, 3, 5 and 6. No length is passed, so the caller must supply
// 20 readable bytes.
void position_data_apply(CameraWindowState* s, const uint8_t* record) {
  uint32_t flags = be32_read(record);
  if ((flags & kNoPosition) || s->panel_mode > 10) return;
  double v[4];
  for (int i = 0; i < 4; ++i) v[i] = fixed17_read(record + 4 + 4 * i);
  const uint32_t mode = s->panel_mode;
  camera_row_refresh(s);
  PlacementInput in{};
  if (mode == 1 || mode == 4) {
    if (!(flags & kLineValues)) {
      PlacementPair p{v[0], v[1], 0, 0};
      if (flags & kPairValues) {
        p.a = v[2];
        p.b = v[3];
        // With both parts 0 the two pegs would land on the same point, a line without direction;
        // the tiny value keeps them apart.
        if (p.a == 0 && p.b == 0) p.a = 1e-7;
      } else {
        const double scale = v[2] == 0 ? 1e-7 : v[2];
        // Scale 2 at angle 0 gives a = 0 and b = 2, which puts the pegs at (-1.5, -2.625) and
        // (1.5, -2.625) for a position of (0, 0).
        p.a = scale * std::sin(v[3]);
        p.b = scale * std::cos(v[3]);
      }
      if (flags & kFieldMotion) p = placement_inverse(p);
      const PegLine line = peg_line_of_placement(p);
      v[0] = line.x0;
      v[1] = line.y0;
      v[2] = line.x1;
      v[3] = line.y1;
    }
    value_texts_from(s, v, false);
    in.type = 19;
    std::memcpy(in.values, v, sizeof v);
    pegbar_transpose_edit(s, in);
    return;
  }
  // Modes 0 and 8 end here without an edit.
  if (mode != 2 && mode != 3 && mode != 5 && mode != 6 && mode != 7 && mode != 9 && mode != 10) return;
  // The pair flag is changed together with the values, because the conversions further down choose
  // by it.
  if (flags & kLineValues) {
    const PlacementPair p = placement_of_peg_line({v[0], v[1], v[2], v[3]});
    v[0] = p.x;
    v[1] = p.y;
    if (mode == 7) {
      v[2] = p.a;
      v[3] = p.b;
      flags |= kPairValues;
    } else {
      v[2] = std::hypot(p.a, p.b);
      v[3] = v[2] == 0 ? 0 : std::atan2(p.a, p.b);
      flags &= ~kPairValues;
    }
  }
  // This is one step of the 17-bit fixed-point form, so it is still nonzero after
  // fixed17_from_double.
  if (v[2] == 0) v[2] = 1.0 / 131072;
  if (mode == 9 || mode == 10) {
    mover_values_apply(s, flags, v);
    return;
  }
  if (mode == 7) {
    if (!(flags & kPairValues)) {
      const double scale = v[2], angle = v[3];
      v[2] = scale * std::sin(angle);
      v[3] = scale * std::cos(angle);
    }
  } else if (flags & kPairValues) {
    const double a = v[2], b = v[3];
    v[2] = std::hypot(a, b);
    v[3] = std::atan2(a, b);
  }
  std::memcpy(in.values, v, sizeof v);
  if (mode == 7) {
    in.type = 19;
    level_3d_position_edit(s, in);
  } else if (mode == 2 || mode == 5) {
    in.type = 19;
    registration_edit(s, in);
  } else {
    // Type 20 marks position, scale and angle; the same function gets type 19 for the two ends of
    // a line.
    in.type = 20;
    pegbar_transpose_edit(s, in);
  }
}

// 28 bytes are needed: two four-byte tags and the 20-byte record. The result points into the given
// bytes and lives only as long as they do.
const uint8_t* position_file_record(const uint8_t* bytes, uint32_t size) {
  if (size <= 27 || std::memcmp(bytes, "ZEMB", 4) != 0 || std::memcmp(bytes + 4, "CPOS", 4) != 0) {
    return nullptr;
  }
  return bytes + 8;
}

void position_file_loaded(FileRequest* request, int32_t status) {
  auto* s = static_cast<CameraWindowState*>(request->data);
  if (status != STATUS_OK || !s || !request->result) return;
  const auto* block = reinterpret_cast<const uint8_t*>(request->result);
  uint32_t size = 0;
  // The block starts with its size in the machine's own byte order; the file's bytes follow.
  std::memcpy(&size, block, 4);
  if (const uint8_t* record = position_file_record(block + 4, size)) {
    position_data_apply(s, record);
  } else {
    message_show_name(kTextLoadFailed, request->name);
  }
}

void placement_value_typed(CameraWindowState* s, uint32_t input, const char* text) {
  const uint32_t mode = s->panel_mode;
  if (mode < 1 || mode > 7 || input > 3) return;
  camera_row_refresh(s);
  // Modes 2, 3, 5 and 6 read a scale in the third input and an angle in the fourth.
  const bool placement = mode == 2 || mode == 3 || mode == 5 || mode == 6;
  uint32_t options = 0;
  if (placement && input == 2) options = kNumberPercent;
  if (placement && input == 3) options = kNumberAngle;
  double value = 0;
  if (number_text_parse(text, nullptr, &value, nullptr, 256, options) != STATUS_OK) return;
  PlacementInput in{};
  // Inputs 0 and 2 share slot 0, inputs 1 and 3 share slot 1; the type tells them apart. Input 3
  // in mode 1 is type 15 with its value in slot 1.
  in.values[input & 1] = value;
  if (mode == 1 || mode == 4 || mode == 7) {
    in.type = int32_t(12 + input);
  } else if (mode == 2 || mode == 5) {
    in.type = input < 2 ? int32_t(12 + input) : 18;
  } else {
    in.type = input < 2 ? int32_t(16 + input) : 18;
  }
  // Scale and angle are sent together, so the one not typed comes from its text in the panel. Both
  // texts must parse, or nothing is edited.
  if (in.type == 18) {
    double pair[2] = {0, 0};
    for (int i = 0; i < 2; ++i) {
      const uint32_t o = i == 0 ? kNumberPercent : kNumberAngle;
      if (number_text_parse(s->value_text[2 + i], nullptr, &pair[i], nullptr, 256, o) != STATUS_OK) return;
    }
    pair[input - 2] = value;
    // A scale of 0 keeps a factor of 1.
    in.values[2] = pair[0] == 0 ? 1 : pair[0];
    in.values[3] = pair[1];
  }
  if (mode == 7) level_3d_position_edit(s, in);
  else if ((mode == 2 || mode == 5)) registration_edit(s, in);
  else pegbar_transpose_edit(s, in);
}

void keep_scale_toggle(CameraWindowState* s, bool on) {
  s->flags &= ~kCamLevelSubA;
  camera_row_refresh(s);
  ColumnEntry* level = s->row.level;
  if (!level || s->panel_mode != 7) return;
  // A call that asks for the present state ends here, so the scene is not marked modified for
  // nothing.
  if (((level->flags & kColumnKeepScale) != 0) == on) return;
  level->flags ^= kColumnKeepScale;
  level->flags |= kLevelSettingsApplied;
  if (SceneRecord* scene = s->level->scene) {
    scene_set_modified(scene, 1);
    scene_commit_pending(scene);
  }
  camera_redraw_request(s);
}

void peg_line_flip(CameraWindowState* s) {
  s->flags &= ~kCamLevelSubA;
  camera_row_refresh(s);
  const CameraRow& row = s->row;
  PlacementInput in{};
  in.type = 19;
  if (row.level) {
    if (!row.pegbar || row.pegbar_kind == 0) return;
    double line[4];
    if (row.pegbar_kind == 1) {
      for (int i = 0; i < 4; ++i) line[i] = fixed17_to_double(int32_t(row.level->pegbar[i]));
    } else if (pegbar_get(row.level, line) != STATUS_OK) {
      return;
    }
    in.values[0] = line[2];
    in.values[1] = line[3];
    in.values[2] = line[0];
    in.values[3] = line[1];
  } else if (row.overlay) {
    const double* l = s->overlay_peg_line;
    in.values[0] = l[2];
    in.values[1] = l[3];
    in.values[2] = l[0];
    in.values[3] = l[1];
  } else {
    return;
  }
  // The exchange is a step of its own.
  s->undo_pending = 0;
  pegbar_transpose_edit(s, in);
  // Cleared again so that the next edit does not join the flip's undo step.
  s->undo_pending = 0;
}
