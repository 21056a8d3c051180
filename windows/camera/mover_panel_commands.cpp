// What the camera window's top row, output buttons and parameter panel do when used: check boxes
// that set mover flags and segment properties, the speed sliders and their number fields, the
// Insert and Split choices, the segment menus, the "Position %c" menu, the overlay and view
// options, the frame number, and the buttons whose work other modules install.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "camera/mover_path_edit.h"
#include "camera/mover_records.h"
#include "camera/mover_edit.h"
#include "capture/data_file_requests.h"
#include "files/file_requests.h"
#include "files/rights_file.h"
#include "foundation/key_map.h"
#include "gui/input_task.h"
#include "gui/message_codes.h"
#include "gui/message_routing.h"
#include "windows/camera/camera_attach_rules.h"
#include "windows/camera/camera_layer_list.h"
#include "windows/camera/field_view_print.h"
#include "windows/camera/mover_mode_commands.h"
#include "windows/camera/mover_undo.h"
#include "windows/camera/camera_row_path.h"
#include "windows/camera/placement_edit.h"

namespace {

// Carries out what the gadgets of the camera window do when used. mover_panel_event looks up the
// gadget by its command code, reads the value already stored in it, and changes the window state,
// sends a property edit or action, or opens a request. Key actions enter through
// mover_panel_action, which puts a new check box value in place first and then calls the same
// event code, so click and key share one path. Many changes only set flags in the state and ask
// for a redraw. Text fields are acted on when their typing ends, marked by INPUT_ENDED.
constexpr uint32_t kTextSavePosition = 11383, kTextLoadPosition = 11381;

uint32_t action(const char* name) { return action_by_name(name); }

// The alternative binding held with the click ("alt_menu1").
bool alternative(const MessageRecord* m) {
  // Only the buttons and modifiers in the message's flags decide this, so it needs a real message;
  // callers with none must skip it.
  return keymap_lookup_buttons(m->flags, 0x2083500) == action("alt_menu1");
}

// Needs both the row flag and a record in the mover state, since the flag alone does not prove
// that there is a mover to edit.
bool on_mover_row(CameraWindowState* s) {
  return (s->flags & kCamMoverRow) && mover_state_head(&s->mover_state);
}

// Tells paths from key lists, and is false as well when the mover state has no record at all.
bool is_path(CameraWindowState* s) {
  AttributeRecord* head = mover_state_head(&s->mover_state);
  return head && mover_form(head) == kMoverPath;
}

// The undo snapshot covers the temporary path only while no mover item is set; with an item the
// ordinary snapshot is taken.
uint32_t snapshot_options(const CameraWindowState* s) {
  return s->temp_path && !s->mover_item_id ? kSnapshotTempPath : 0;
}

// Point, handle and segment choice belong to the row being left, so they are reset before the
// reload is flagged. Callers set current_row themselves.
void row_change(CameraWindowState* s) {
  s->current_point = 0;
  s->current_handle = 0;
  s->flags &= ~kCamOnSegment;
  s->flags |= kCamRowChanged | kCamRowReload;
  camera_redraw_request(s);
}

// "Insert" (key lists) and "Split" (paths): a point or key added at the cursor, with the marks
// the choice asks for.
void insert_point(CameraWindowState* s, uint32_t choice, bool alt) {
  // Choice 0 is the plain button, which the alternative binding turns into choice 2. On a path,
  // choice 2 sets both marks, 3 only the first and 4 only the second; on a key list only choice 2
  // sets a mark, and the second stays off.
  if (choice == 0 && alt) choice = 2;
  if (is_path(s)) mover_insert_at_cursor(s, choice == 2 || choice == 3, choice == 2 || choice == 4);
  else mover_insert_at_cursor(s, choice == 2, false);
}

// Both segment menus end here, because kind and ease are stored in one byte and have to be written
// together whichever menu was used.
void segment_kind_set(CameraWindowState* s) {
  if (!on_mover_row(s) || !is_path(s)) return;
  // The menu counts from 0 but kinds count from 1, with the ease in steps of 4 above them: menu
  // entry 2 with ease 1 gives kind 3 and the byte 1 * 4 + 3 = 7.
  const uint32_t kind = camera_gadget_value(s, kMoverPanelSegmentType) + 1;
  const uint32_t ease = camera_gadget_value(s, kMoverPanelSubdivision);
  // The mover state must point at the current point before the kind is set, as the call below is
  // given no point of its own.
  s->mover_state.step_offset = s->current_point;
  // The snapshot has to be taken before the edit, while the old segment is still there. It is
  // recorded as an undo step only if the edit succeeds.
  mover_undo_snapshot(s, snapshot_options(s));
  if (mover_segment_set_kind(&s->mover_state, uint8_t(ease * 4 + kind)) == STATUS_OK) {
    mover_undo_record(s);
    mover_edit_notice(s);
  } else {
    camera_redraw_request(s);
  }
}

// Entries alternate between points and segments: entry 4 is point 2 and entry 5 is the segment of
// point 2.
void position_choose(CameraWindowState* s, uint32_t entry) {
  const uint32_t point = entry / 2;
  const bool segment = entry & 1;
  // Choosing what is already current must not drop the current handle or cause a redraw.
  if (point == s->current_point && segment == ((s->flags & kCamOnSegment) != 0)) return;
  s->current_point = point;
  if (segment) {
    s->flags |= kCamOnSegment;
  } else {
    s->flags &= ~kCamOnSegment;
    // Markers of points start at 5 in the view's numbering, so point 2 becomes marker 7. A segment
    // leaves the marker as it was.
    s->view.hover_marker = int32_t(point) + 5;
  }
  s->current_handle = 0;
  camera_redraw_request(s);
}

void overlay_changed(CameraWindowState* s) {
  // Remembered before anything changes, so that switching the check box off redraws only if a
  // picture was actually being overlaid.
  const bool had = s->overlay_picture_id != 0;
  if (camera_gadget_value(s, kCamOverlayCheck)) {
    // An empty overlay name is filled from the level's item name; a name already typed is kept.
    if (!s->overlay_name[0] && s->level->item_name[0]) {
      std::strncpy(s->overlay_name, s->level->item_name, sizeof s->overlay_name - 1);
      if (CameraGadget* input = camera_gadget(s, kCamOverlayInput)) input_update(&input->input);
    }
    camera_overlay_picture_find(s, false);
    if (s->overlay_picture_id) {
      // A found picture moves the selection to row 0, and the row change then clears the old point
      // and asks for the reload.
      s->current_row = 0;
      row_change(s);
    }
  } else if (had) {
    camera_redraw_request(s);
  }
}

// Builds the record once and then either keeps it in the panel for a later alternative "Load" or
// hands it to the file request. The kept copy is replaced on each successful in-memory save, and a
// failed build leaves it untouched.
void position_save(CameraWindowState* s, bool in_memory) {
  uint8_t record[kPositionRecordSize];
  int32_t bad = -1;
  if (position_data_build(s, record, &bad) != STATUS_OK) {
    // Nothing is saved from an input that does not read as a number: the input takes the
    // keyboard so that the user can mend it.
    if (bad >= 0 && bad < 4 && (s->value_inputs[bad].gadget.flags & GADGET_ACTIVE)) {
      camera_value_input_error(s, bad, true);
      drag_start(&s->value_inputs[bad].gadget);
    }
    display_bell();
    return;
  }
  if (in_memory) {
    std::memcpy(s->panel.position_record, record, sizeof record);
    s->panel.position_record_kept = true;
    return;
  }
  // The block holds its own length in the first four bytes, followed by the record, so the request
  // can tell how much to write.
  auto* block = static_cast<uint32_t*>(std::malloc(4 + kPositionRecordSize));
  if (!block) return;
  block[0] = kPositionRecordSize;
  std::memcpy(block + 1, record, kPositionRecordSize);
  s->position_request.title = int32_t(kTextSavePosition);
  if (generic_save_request(&s->position_request, block, &s->level->window) != STATUS_OK) {
    // The request frees the block only when it was taken.
    if (s->position_request.data == block) s->position_request.data = nullptr;
    std::free(block);
  }
}

// "Load": the file selector for a position data file.
void position_load(CameraWindowState* s) {
  FileRequest* r = &s->position_request;
  // Save and Load share this one request record, so a selector still open is closed before the
  // fields are overwritten.
  if (r->selector) file_request_close(r, 0);
  // Here data carries the window state for the completion call, whereas a save puts its memory
  // block in the same field.
  r->data = s;
  r->done = position_file_loaded;
  r->title = int32_t(kTextLoadPosition);
  r->parent = &s->level->window;
  generic_load_request(r, 0);
}

// The on state lives twice, in the value and in the button's flags, and both must change together
// before the redraw or the look and the value disagree.
void toggle_button(CameraGadget* g) {
  g->value.choice = g->value.choice ? 0 : 1;
  if (g->value.choice) g->button.button_flags |= BUTTON_ON;
  else g->button.button_flags &= ~BUTTON_ON;
  button_update(&g->button);
}

}  // namespace

// Returns 1 when the code was handled and 0 when the gadget does not exist or has no case here.
// The gadget's value must already be the new one, except for the toggle buttons \"Pan & Scan\" and
// \"Level's 3D position\", which are flipped here.
int mover_panel_event(CameraWindowState* s, uint32_t code, MessageRecord* m) {
  CameraGadget* g = camera_gadget(s, code);
  if (!g) return 0;
  // Key actions pass no message, which counts as no alternative binding.
  const bool alt = m && alternative(m);
  switch (code) {
    case kCamOverlayCheck:
      overlay_changed(s);
      break;
    case kCamOverlayInput:
      if (!(g->input.input_flags & INPUT_ENDED)) break;
      // The mark is taken off once it has been seen, so one end of typing is acted on once.
      g->input.input_flags &= ~INPUT_ENDED;
      if (camera_overlay_picture_find(s, true) == STATUS_OK || s->overlay_picture_id) {
        camera_redraw_request(s);
      }
      break;
    case kCamSheetMode:
      camera_sheet_mode_follow(s, g->value.choice != 0);
      break;
    case kCamOriginalPictures:
      camera_original_pictures_follow(s);
      break;
    case kCamShowGrid:
      s->grid_on = g->value.choice != 0;
      camera_redraw_request(s);
      break;
    case kCamResetView:
      camera_view_reset(s);
      break;
    case kCamFrameInput: {
      // The number counts when its typing ends (Return, Tab, a click elsewhere): every key
      // in between reports a change too, and the field emptied on the way would show frame 1.
      if (!(g->input.input_flags & INPUT_ENDED)) break;
      g->input.input_flags &= ~INPUT_ENDED;
      const uint32_t last = s->frame_count ? s->frame_count - 1 : 0;
      // The field counts from 1 and the state from 0. With 24 frames, 50 gives min(49, 23) = 23,
      // the last frame, while 0 gives frame 0 instead of wrapping below zero.
      const uint32_t frame = std::min(g->number.magnitude ? g->number.magnitude - 1 : 0, last);
      if (frame != s->current_frame) {
        camera_frame_change(s, frame);
      } else {
        // The frame did not change, so the field is written back here: typing 50 on the last of 24
        // frames shows 24 again.
        g->number.magnitude = frame + 1;
        input_update(&g->input);
      }
      break;
    }
    case kMoverPanelCapture:
      mover_capture(s);
      break;
    case kMoverPanelConvert:
      convert_points_question(s);
      break;
    case kMoverPanelOverlayAlone:
      if (s->flags & kCamOnCameraRow) {
        mover_take_over(s, s->mover_item_id, false);
      } else if (ObjectSlot* slot = s->mover_state.item) {
        if (object_head(slot)) mover_take_over(s, object_head(slot)->size, false);
      }
      break;
    case kMoverPanelRelativeRotation:
    case kMoverPanelBalancedMotion:
    case kMoverPanelBalancedScale:
      // The three check boxes map to properties 4, 5 and 6 by their distance from the first code,
      // so their codes must stay consecutive and in this order.
      mover_property_edit(s, 4 + (code - kMoverPanelRelativeRotation), int32_t(g->value.choice));
      break;
    case kMoverPanelStart:
    case kMoverPanelLength:
      // The number counts when its typing ends: a length typed as "10" is not first taken as 1,
      // which would move the frame shown back to the second frame.
      if (!(g->input.input_flags & INPUT_ENDED)) break;
      g->input.input_flags &= ~INPUT_ENDED;
      (code == kMoverPanelStart ? s->mover_start : s->mover_length) = g->number.magnitude;
      s->flags |= kCamRowReload;
      camera_redraw_request(s);
      break;
    case kMoverPanelInsert:
    case kMoverPanelSplit:
      // A value equal to the gadget's own code means the button itself was used and becomes choice
      // 0; other values are menu choices.
      insert_point(s, g->value.value == code ? 0 : g->value.value, alt);
      // Put back after use, or the next plain click would repeat the last menu choice.
      g->value.value = code;
      break;
    case kMoverPanelDelete:
      if (on_mover_row(s)) mover_mode_action(s, action("mover_delete"), 1, 0, false, 0, 0);
      break;
    case kMoverPanelClear:
      // Asked for without the mover row test that \"Delete\" and \"Extend\" make, since the panel
      // offers it for a camera row that has no mover.
      mover_mode_action(s, action("mover_clear_path"), 1, 0, false, 0, 0);
      break;
    case kMoverPanelExtend:
      if (on_mover_row(s)) mover_mode_action(s, action("mover_extend"), 1, 0, false, 0, 0);
      break;
    case kMoverPanelSegmentType:
    case kMoverPanelSubdivision:
      segment_kind_set(s);
      break;
    case kMoverPanelMotionSpeed:
    case kMoverPanelScaleSpeed:
    case kMoverPanelRotationSpeed: {
      // The properties are not in the order of the codes: motion is 7, scale 9 and rotation 8.
      // With the alternative binding any of the three sliders edits property 10 instead.
      static const uint32_t kProperty[3] = {7, 9, 8};
      const uint32_t property = alt ? 10 : kProperty[code - kMoverPanelMotionSpeed];
      mover_property_edit(s, property, int32_t(g->range.position));
      break;
    }
    case kMoverPanelMotionInput:
    case kMoverPanelScaleInput:
    case kMoverPanelRotationInput: {
      static const uint32_t kProperty[3] = {7, 9, 8};
      if (!(g->input.input_flags & INPUT_ENDED)) break;
      g->input.input_flags &= ~INPUT_ENDED;
      // Speeds fit in one byte, so a typed 300 is taken as 255.
      mover_property_edit(s, kProperty[code - kMoverPanelMotionInput],
                          int32_t(std::min(g->number.magnitude, 255u)));
      break;
    }
    case kMoverPanelComplementer:
      mover_property_edit(s, 18, int32_t(g->value.choice));
      break;
    case kMoverPanelKeyPosition:
    case kMoverPanelFixed:
      // A box with the inactive look is taken as being switched on, whatever value the click left
      // in it.
      if (g->made->flags & GADGET_INACTIVE_LOOK) g->value.choice = 1;
      mover_property_edit(s, code == kMoverPanelKeyPosition ? 19 : 20, int32_t(g->value.choice));
      break;
    case kMoverPanelFieldMotion:
    case kMoverPanelInterlaced:
      mover_property_edit(s, code == kMoverPanelFieldMotion ? 1 : 2, int32_t(g->value.choice));
      break;
    case kMoverPanelApply3d:
      mover_property_edit(s, 3, int32_t(g->value.choice));
      break;
    case kCamFinalQuality:
      // A set bit in the rights word withholds the right: the render request is raised only when
      // the bit is clear. The redraw is asked for either way.
      if (!(read_rights_file() & kRightRender)) s->flags |= kCamRenderRequest;
      camera_redraw_request(s);
      break;
    case kMoverPanelPosition:
      position_choose(s, g->value.choice);
      break;
    case kMoverPanelTranspose:
    case kMoverPanelTransposeMenuOn:
      // The check box and the one beside the menu show the same setting, so the one not used is
      // given the value of the one used.
      camera_gadget_set(s, code == kMoverPanelTranspose ? kMoverPanelTransposeMenuOn : kMoverPanelTranspose,
                        g->value.choice);
      s->flags &= ~kCamLevelSubA;
      // Transpose and base offset exclude each other; the base offset case below clears both
      // transpose boxes in the same way.
      if (camera_gadget_value(s, kMoverPanelBaseOffset)) camera_gadget_set(s, kMoverPanelBaseOffset, 0);
      mover_panel_enable_update(s, true);
      camera_redraw_request(s);
      break;
    case kMoverPanelPictureContent:
      camera_redraw_request(s);
      break;
    case kMoverPanelCentralView:
      s->central_view_on = g->value.choice != 0;
      s->flags &= ~kCamMoverCameraValid;
      camera_redraw_request(s);
      break;
    case kCamPrint:
      if (read_rights_file() & kRightPrint) display_bell();
      else field_view_print_dialog(s);
      break;
    case kMoverPanelLoad:
      // The kept record starts with an 8-byte head, so the values to apply begin at byte 8.
      if (alt && s->panel.position_record_kept) position_data_apply(s, s->panel.position_record + 8);
      else position_load(s);
      break;
    case kMoverPanelSave:
      position_save(s, alt);
      break;
    case kMoverPanelRevert:
      // The choice's entries: 1 the last save, 2 the one before; the button itself the last
      // save, or with "alt_menu1" the one before.
      placement_revert(s, g->value.value == code ? (alt ? 1 : 0) : g->value.value - 1);
      g->value.value = code;
      break;
    case kMoverPanelPanScan:
      toggle_button(g);
      mover_mode_action(s, action("mover_pan_scan"), 1, 0, false, 0, 0);
      break;
    case kMoverPanelFreehand:
      s->freehand_on = g->value.choice != 0;
      break;
    case kMoverPanelNewPath:
      // Starts a path only where there is neither a mover item nor a temporary path; the state is
      // changed only after the start has succeeded.
      if (!s->mover_item_id && !s->temp_path && temp_path_start(s, 0, 0) == STATUS_OK) {
        s->current_point = 1;
        s->current_handle = 0;
        s->flags &= ~(kCamOnSegment | kCamMoverRow | kCamLevelRow | kCamFreehand);
        s->flags |= kCamSelectPending | kCamEditArmed | kCamRowReload;
        camera_redraw_request(s);
      }
      break;
    case kMoverPanelLevel3d:
      toggle_button(g);
      row_change(s);
      break;
    case kMoverPanelUndo:
      mover_mode_action(s, action("undo"), 1, 0, false, 0, 0);
      break;
    case kCamStereo:
      s->eye_selection = camera_eye_selection(g->value.choice);
      s->flags |= kCamRowReload;
      camera_redraw_request(s);
      break;
    case kMoverPanelBaseOffset:
      s->flags &= ~kCamLevelSubB;
      if (camera_gadget_value(s, kMoverPanelTranspose)) {
        camera_gadget_set(s, kMoverPanelTranspose, 0);
        camera_gadget_set(s, kMoverPanelTransposeMenuOn, 0);
        mover_panel_enable_update(s, true);
      }
      camera_redraw_request(s);
      break;
    case kMoverPanelKeepScale:
      keep_scale_toggle(s, g->value.choice != 0);
      break;
    case kMoverPanelNoise:
      mover_mode_action(s, action("mover_noise"), 1, 0, false, 0, 0);
      break;
    case kMoverPanelFlip:
      peg_line_flip(s);
      break;
    default:
      return 0;
  }
  return 1;
}

// Returns 1 for an action that belongs to the panel even when its gadget is hidden or missing, and
// 0 only for actions it does not know.
int mover_panel_action(CameraWindowState* s, uint32_t act) {
  // Key actions that work a check box of the panel as a click would, when it is shown.
  static const struct {
    const char* name;
    uint32_t code;
  } kToggles[] = {{"mover_key_toggle", kMoverPanelKeyPosition},
                  {"mover_fixed_toggle", kMoverPanelFixed},
                  {"mover_overlay_toggle", kCamOverlayCheck},
                  {"mover_grid_toggle", kCamShowGrid},
                  {"xsheet_mode", kCamSheetMode}};
  for (const auto& t : kToggles) {
    if (act != action(t.name)) continue;
    CameraGadget* g = camera_gadget(s, t.code);
    if (!g || !(g->made->flags & GADGET_ACTIVE)) return 1;
    // The value is flipped and redrawn before the event runs, because the event reads the new
    // value from the gadget.
    g->value.choice = g->value.choice ? 0 : 1;
    control_update(&g->check);
    mover_panel_event(s, t.code, nullptr);
    return 1;
  }
  if (act == action("mover_3d")) {
    // No flip here, unlike the check boxes above: the event toggles this button itself, and a
    // second flip would cancel it.
    if (s->flags & kCamRowIsLevel) mover_panel_event(s, kMoverPanelLevel3d, nullptr);
    return 1;
  }
  if (act == action("mover_render_frame")) {
    if (camera_gadget(s, kCamFinalQuality)) mover_panel_event(s, kCamFinalQuality, nullptr);
    return 1;
  }
  if (act == action("mover_capture")) return mover_panel_event(s, kMoverPanelCapture, nullptr), 1;
  for (uint32_t i = 0; i < 4; ++i) {
    // Builds \"mover_inp1\" to \"mover_inp4\" for inputs 0 to 3.
    const char name[] = {'m', 'o', 'v', 'e', 'r', '_', 'i', 'n', 'p', char('1' + i), 0};
    if (act != action(name)) continue;
    GadgetRecord& input = s->value_inputs[i].gadget;
    if ((input.flags & GADGET_ACTIVE) && !(input.flags & GADGET_INACTIVE_LOOK)) drag_start(&input);
    return 1;
  }
  if (act == action("mover_overlay_cam") || act == action("mover_overlay_pic")) {
    // The camera row, or the overlay picture's row when there is one.
    CameraLayerList& l = s->layers;
    // The camera row is the last one. An empty list gives 0 - 1 = -1, which the test below turns
    // into no change.
    const int32_t row = act == action("mover_overlay_cam") ? int32_t(l.count) - 1 : l.overlay_row;
    if (row < 0 || uint32_t(row) == s->current_row) return 1;
    // Both row fields are set alike, so the pending row does not name another row than the current
    // one. The list gadget follows only once it is built.
    s->pending_row = uint32_t(row);
    s->current_row = uint32_t(row);
    if (l.built) list_select_row(&l.list, uint32_t(row));
    row_change(s);
    return 1;
  }
  return 0;
}
