// The camera window's command hook: keys and wheel, the view controls and the idle poll, and the
// common endings of every mover edit (undo steps, notices, redraw requests).
#include <algorithm>
#include <cmath>
#include <cstring>

#include "camera/mover_edit.h"
#include "camera/mover_path_edit.h"
#include "camera/mover_records.h"
#include "display/draw_target.h"
#include "files/rights_file.h"
#include "foundation/key_map.h"
#include "gui/gadget_services.h"
#include "gui/message_codes.h"
#include "gui/message_routing.h"
#include "scene/number_texts.h"
#include "scene/object_paths.h"
#include "scene/scene_notify.h"
#include "scene/scene_record.h"
#include "windows/camera/mover_mode_commands.h"
#include "windows/camera/mover_undo.h"
#include "windows/camera/mover_value_reference.h"
#include "windows/camera/value_texts.h"
#include "windows/camera/camera_row_path.h"
#include "windows/camera/field_view_print.h"
#include "windows/camera/placement_edit.h"
#include "windows/camera/random_shake_panel.h"

namespace {

// The key map is asked within this context, so the actions found are those of this window.
constexpr uint32_t kCameraKeyContext = 0x2083500;
// These are compared with the raw key code, so the keys work whatever the key map binds to them.
constexpr uint8_t kKeyHelp = 107, kKeyUndo = 110, kKeyPrint = 111, kKeyZero = 173;
constexpr uint32_t kZoomStep = 16;
// The level window's wheel options.
constexpr uint32_t kWheelZooms = 0x800, kWheelInverts = 0x1000;

uint32_t action(const char* name) { return action_by_name(name); }

// Null when no mover is current; callers test it before they read the form or a property.
AttributeRecord* mover_head(CameraWindowState* s) { return mover_state_head(&s->mover_state); }

// False both for a mover of another form and for no mover at all, so code that must tell these
// apart tests mover_head as well.
bool is_path(CameraWindowState* s) {
  AttributeRecord* head = mover_head(s);
  return head && mover_form(head) == kMoverPath;
}

// The row flag alone is not enough, since the mover behind the row may be gone.
// camera_redraw_request clears the flag, so edits that test this wait until the row is attached
// again.
bool on_mover_row(CameraWindowState* s) { return (s->flags & kCamMoverRow) && mover_head(s); }

uint32_t snapshot_options(const CameraWindowState* s) {
  // A stored mover wins over a temporary path, as in camera_mover_sync, so the path goes into the
  // snapshot only when it is the thing being edited.
  return s->temp_path && !s->mover_item_id ? kSnapshotTempPath : 0;
}

// The point, key or segment an edit addresses.
uint32_t edit_index(CameraWindowState* s) {
  if (!is_path(s)) return s->current_key;
  // A segment is addressed by the point at its end: with current point 2, the point is index 2 and
  // the segment after it is index 3.
  return s->current_point + ((s->flags & kCamOnSegment) ? 1 : 0);
}

// Sets the zoom and, with a pointer position, keeps the spot under the pointer where it is. An
// unchanged zoom still syncs the scroll bars and asks for a redraw.
void zoom_change(CameraWindowState* s, int32_t zoom, bool at_pointer, int32_t x, int32_t y) {
  zoom = std::clamp(zoom, 0, int32_t(kCameraZoomMax));
  const uint32_t old = s->zoom_value.position;
  if (uint32_t(zoom) != old) {
    // Kept so that choosing the same fixed zoom a second time can go back to this one.
    s->previous_zoom = old;
    CameraPoint before{0, 0};
    // The spot has to be read before the zoom changes, because the conversion uses the current
    // view. If it fails, the zoom is applied without holding a spot.
    const bool keep = at_pointer &&
                      camera_view_point_to_field(s, x, y, &before, kPointViewUnits) == STATUS_OK;
    s->zoom_value.position = uint32_t(zoom);
    if (s->gadgets_built) scroller_update(&s->zoom_slider);
    camera_view_zoom_apply(s);
    if (keep) {
      const double ratio = camera_zoom_scale(uint32_t(zoom)) / camera_zoom_scale(old);
      ViewTransform& t = s->view_transform;
      const double ox = before.x - t.tx, oy = before.y - t.ty;
      // The offset from the spot grows with the scale: with tx 10, the spot at 30 and a ratio of
      // 2, tx becomes 30 - 20 * 2 = -10. The drag copy must get the same value or it would fall
      // out of step with the view.
      t.tx = s->drag_transform.tx = before.x - ox * ratio;
      t.ty = s->drag_transform.ty = before.y - oy * ratio;
    }
  }
  camera_view_scrollbars_sync(s, false);
  camera_redraw_request(s);
}

void scroll_by(CameraWindowState* s, bool vertical, int32_t notches) {
  RangeValue& bar = vertical ? s->level->vscroll_value : s->level->hscroll_value;
  // One notch moves a sixteenth of the visible part: 320 visible gives a step of 21. The added 1
  // keeps a step from being zero in a very small range.
  const int32_t step = int32_t(bar.visible) / 16 + 1;
  // When everything is visible this is 0 and the bar stays at its start.
  const int32_t most = std::max(int32_t(bar.total) - int32_t(bar.visible), 0);
  bar.position = uint32_t(std::clamp(int32_t(bar.position) + notches * step, 0, most));
  scroller_update(vertical ? &s->level->content_vscroll : &s->level->content_hscroll);
  camera_scroller_copy(s, false);
  camera_view_zoom_apply(s);
}

// Steps through points and segments in turn. With last point 2, forward goes point 0, its segment,
// point 1, its segment, point 2 and then back to point 0; no segment joins the last point to the
// first.
void segment_step(CameraWindowState* s, bool forward) {
  if (!on_mover_row(s)) return;
  if (is_path(s)) {
    const bool seg = (s->flags & kCamOnSegment) != 0;
    if (forward) {
      if (seg) {
        // A segment carries the number of its starting point, so going forward raises the number
        // and going back only clears the flag.
        s->flags &= ~kCamOnSegment;
        ++s->current_point;
      } else if (s->current_point >= s->last_point) {
        s->current_point = 0;
      } else {
        s->flags |= kCamOnSegment;
        // A segment is entered at its middle, whatever fraction was used on the one before.
        s->segment_fraction = 0.5;
      }
    } else if (seg) {
      s->flags &= ~kCamOnSegment;
    } else if (s->current_point == 0) {
      s->current_point = s->last_point;
    } else {
      --s->current_point;
      s->flags |= kCamOnSegment;
      s->segment_fraction = 0.5;
    }
    // Markers of path points start at 5 and those of keys at 1; mover_property_edit takes the same
    // bases off again. A segment has no marker, hence -1.
    s->view.hover_marker = (s->flags & kCamOnSegment) ? -1 : int32_t(s->current_point) + 5;
  } else {
    const uint32_t keys = s->last_point + 1;
    // Adding the count before taking 1 keeps the unsigned value from wrapping: with 4 keys, back
    // from key 0 is (0 + 3) % 4 = 3.
    s->current_key = forward ? (s->current_key + 1) % keys : (s->current_key + keys - 1) % keys;
    s->view.hover_marker = int32_t(s->current_key) + 1;
  }
  s->current_handle = 0;
  camera_redraw_request(s);
}

void mover_delete(CameraWindowState* s) {
  if (!on_mover_row(s)) return;
  const bool path = is_path(s);
  if (path) {
    // A segment is named by its end point here, the same index that edit_index gives.
    s->mover_state.step_offset = s->current_point + ((s->flags & kCamOnSegment) ? 1 : 0);
  } else {
    // A mover made of keys keeps at least one key.
    if (s->last_point + 1 < 2) return;
    s->mover_state.step_offset = s->current_key;
  }
  // Taken before the change, since it holds the state that undo brings back; mover_undo_record
  // runs only after the delete has succeeded.
  mover_undo_snapshot(s, snapshot_options(s));
  if (mover_key_delete(&s->mover_state) != STATUS_OK) {
    camera_redraw_request(s);
    return;
  }
  if (path) {
    // The point before the deleted one becomes current. With a segment chosen, the current point
    // is already its start and stays.
    if (!(s->flags & kCamOnSegment) && s->current_point > 0) --s->current_point;
  } else if (s->current_key > 0) {
    --s->current_key;
  }
  s->flags &= ~kCamOnSegment;
  s->current_handle = 0;
  mover_undo_record(s);
  mover_edit_notice(s);
}

void mover_split(CameraWindowState* s, bool fixed_key) {
  // On a path a split needs a place within a segment, so it works only in the segment panel mode,
  // 11. A mover of keys has no such limit.
  if (on_mover_row(s) && is_path(s) && s->panel_mode != 11) return;
  mover_insert_at_cursor(s, fixed_key, fixed_key);
}

void undo(CameraWindowState* s) {
  // While a new edit is armed undo is ignored, so that the path the edit works on is not replaced
  // under it.
  if (s->flags & kCamEditArmed) return;
  if (s->freehand_capacity >= 2000) freehand_path_finish(s);
  const uint32_t result = mover_undo_replay(s);
  // The replay may answer a panel mode in bits 16 to 23, used only when kReplayMode is set; a
  // result of zero means nothing to draw again.
  if (result & kReplayMode) mover_panel_set_mode(s, (result >> 16) & 0xFF, 1);
  if (result) camera_redraw_request(s);
}

void print_open(CameraWindowState* s) {
  // The print key asks for the same right as the Print button.
  if (read_rights_file() & kRightPrint) {
    display_bell();
    return;
  }
  field_view_print_dialog(s);
}

// Answers 1 for a key used here and 0 to pass it on. Help, print and close only set a mark when
// pressed and act on release; other keys act at once.
int key_message(CameraWindowState* s, MessageRecord* m) {
  const KeyPayload* k = key_payload(m);
  WindowRecord* w = &s->level->window;
  // A wheel message without movement would otherwise count as an action with zero notches.
  if (k->key_code == kKeyWheel && k->count == 0) return 0;
  const KeyInput input{k->key_code, k->character, k->count, m->flags};
  const uint32_t act = keymap_lookup(input, kCameraKeyContext);
  if (m->flags & MESSAGE_RELEASE) {
    // Without the mark the key was not pressed for one of these actions here, so its release is
    // not ours.
    if (!(w->flags & WINDOW_KEY_MARK)) return 0;
    w->flags &= ~WINDOW_KEY_MARK;
    // Help and close go on to the frame.
    if (k->key_code == kKeyHelp || act == action("help") || act == action("close")) return 0;
    if (k->key_code == kKeyPrint || act == action("print")) print_open(s);
    return 1;
  }
  if (k->key_code == kKeyHelp || k->key_code == kKeyPrint) {
    w->flags |= WINDOW_KEY_MARK;
    return 1;
  }
  if (k->key_code == kKeyUndo) {
    undo(s);
    return 1;
  }
  // Sets property 25 to 0, which mover_property_edit applies to the marker under the pointer; the
  // key counts as used even if that fails.
  if (k->key_code == kKeyZero) return mover_property_edit(s, 25, 0), 1;
  // An answer of -1 means the item strip has used the key.
  if (level_window_strip_keys(s->level, m) == -1) return 1;
  // A key counts as one notch, while the wheel gives its signed count.
  const int32_t notches = k->key_code == kKeyWheel ? k->count : 1;
  if (k->key_code == kKeyWheel && (s->level->flags & kWheelZooms)) {
    // Either of two modifier bits turns the direction round: three notches change the zoom by 48,
    // or by -48 with a modifier held.
    const bool invert = (m->flags & 0x11) != 0;
    zoom_change(s, int32_t(s->zoom_value.position) + (invert ? -16 : 16) * notches,
                (m->flags & MESSAGE_POSITION) != 0, m->x, m->y);
    return 1;
  }
  if (!act) return 0;
  if (act == action("help") || act == action("print") || act == action("close")) {
    w->flags |= WINDOW_KEY_MARK;
    return 1;
  }
  // Both the notches and the raw count go along: the zoom action uses the count, the scroll
  // actions use the notches.
  return mover_mode_action(s, act, notches, k->count, (m->flags & MESSAGE_POSITION) != 0, m->x, m->y);
}

}  // namespace

// Splits the path at the segment's fraction, or a mover of keys at its current key. The snapshot
// comes first, and the undo step and the notice follow only if the split succeeds.
void mover_insert_at_cursor(CameraWindowState* s, bool key_mark, bool fixed_mark) {
  if (!on_mover_row(s)) return;
  const bool path = is_path(s);
  // The segment is given by its starting point here, not by its end as in mover_delete.
  s->mover_state.step_offset = path ? s->current_point : s->current_key;
  s->mover_state.path_param = s->segment_fraction;
  mover_undo_snapshot(s, snapshot_options(s));
  if (mover_path_split(&s->mover_state) != STATUS_OK) {
    camera_redraw_request(s);
    return;
  }
  if (path) {
    s->flags &= ~kCamOnSegment;
    // The new point lies after the segment's start, so splitting the segment that starts at 2
    // makes point 3 current.
    ++s->current_point;
    if (key_mark) mover_set_property(&s->mover_state, 1, s->current_point, 19);
    if (fixed_mark) mover_set_property(&s->mover_state, 1, s->current_point, 20);
  } else if (key_mark) {
    // A mover of keys takes only the key mark; fixed_mark has no effect on it.
    mover_set_property(&s->mover_state, 1, s->current_key, 19);
  }
  mover_undo_record(s);
  mover_edit_notice(s);
}

// Carries out one named action. The answer is 1 for a name known here even when the present state
// leaves nothing to do, and 0 only for an unknown name, so that the key can go on.
int mover_mode_action(CameraWindowState* s, uint32_t act, int32_t notches, int32_t wheel,
                      bool pointer, int32_t x, int32_t y) {
  if (act == action("undo")) {
    undo(s);
  } else if (act == action("zoom_full") || act == action("mover_base_pos")) {
    camera_view_reset(s);
  } else if (act == action("set_pivot")) {
    CameraPoint p;
    if (pointer && camera_view_point_to_field(s, x, y, &p, kPointView) == STATUS_OK) {
      // Setting the pivot on the same spot again changes nothing; a new spot also drops
      // kCamPivotTurn, which belonged to the old one.
      if (!(s->flags & kCamPivotSet) || p.x != s->pivot.x || p.y != s->pivot.y) {
        s->pivot = p;
        s->flags = (s->flags | kCamPivotSet) & ~kCamPivotTurn;
      }
      camera_redraw_request(s);
    } else {
      s->flags &= ~kCamPivotSet;
    }
  } else if (act == action("clear_pivot")) {
    s->flags &= ~kCamPivotSet;
    camera_redraw_request(s);
  } else if (act == action("mover_next_seg") || act == action("mover_prev_seg")) {
    segment_step(s, act == action("mover_next_seg"));
  } else if (act == action("mover_pos_left") || act == action("mover_pos_up") ||
             act == action("mover_pos_right") || act == action("mover_pos_down")) {
    const int32_t direction = act == action("mover_pos_left")    ? 0
                              : act == action("mover_pos_right") ? 1
                              : act == action("mover_pos_up")    ? 2
                                                                 : 3;
    // Panel mode 7 sends the nudge to the level placement even while the mover row is current.
    if (on_mover_row(s) && s->panel_mode != 7) mover_point_nudge(s, direction);
    else if ((s->flags & kCamLevelRow) || s->panel_mode == 7) level_placement_nudge(s, direction);
  } else if (act == action("mover_seg_clr")) {
    if ((s->flags & (kCamMoverRow | kCamLevelRow)) &&
        (s->current_point || s->current_key || (s->flags & kCamOnSegment) || s->current_handle)) {
      s->current_point = 0;
      s->current_key = 0;
      s->flags &= ~kCamOnSegment;
      s->current_handle = 0;
      // The plain poll is used because only the selection changed; the row flags stay set.
      camera_view_poll(s);
    }
  } else if (act == action("mover_next_frame") || act == action("mover_next")) {
    // Wraps to the first frame, and with a frame count of 0 it also gives frame 0.
    camera_frame_change(s, s->current_frame + 1 >= s->frame_count ? 0 : s->current_frame + 1);
  } else if (act == action("mover_prev_frame") || act == action("mover_prev")) {
    // Without the guard an empty count would wrap to a huge frame number when 1 is taken off.
    if (s->frame_count) {
      camera_frame_change(s, s->current_frame == 0 ? s->frame_count - 1 : s->current_frame - 1);
    }
  } else if (act == action("mover_extend")) {
    if (on_mover_row(s)) {
      mover_undo_snapshot(s, snapshot_options(s));
      if (mover_path_extend_at(s, pointer, x, y) == STATUS_OK) {
        mover_undo_record(s);
        mover_edit_notice(s);
      }
    }
  } else if (act == action("mover_central_toggle")) {
    s->central_view_on = !s->central_view_on;
    camera_gadget_set(s, kMoverPanelCentralView, s->central_view_on ? 1 : 0);
    // The mover camera depends on the toggle and is marked invalid so that it is worked out again.
    s->flags &= ~kCamMoverCameraValid;
    camera_redraw_request(s);
  } else if (act == action("mover_split") || act == action("mover_split_fixed_key")) {
    mover_split(s, act == action("mover_split_fixed_key"));
  } else if (act == action("mover_zero")) {
    // Only a marker that stands for a point (from 5) or a key (from 1) may be zeroed; a lower one
    // would end up as index 0 in mover_property_edit and change the first point or key.
    if ((s->panel_mode == 10 && s->view.hover_marker >= 5) ||
        (s->panel_mode == 9 && s->view.hover_marker >= 1)) {
      mover_property_edit(s, 25, 0);
    }
  } else if (act == action("mover_clear_path")) {
    if ((s->flags & kCamOnCameraRow) && !s->mover_item_id && s->temp_path) {
      if (s->freehand_capacity >= 2000) freehand_path_finish(s);
      // The snapshot has to hold the path before the chain is freed, or the clearing could not be
      // undone.
      mover_undo_snapshot(s, kSnapshotTempPath);
      s->undo_pending = 0;
      chain_free(&s->temp_path, 0);
      // The item points at the slot that holds the freed chain; cleared here so that nothing reads
      // it before the next sync.
      s->mover_state.item = nullptr;
      camera_redraw_request(s);
    }
  } else if (act == action("mover_new")) {
    // A temporary path is started only when nothing else is being edited: no panel mode, no stored
    // mover and no path already begun.
    if (s->panel_mode == 0 && !s->mover_item_id && !s->temp_path && temp_path_start(s, 0, 0) == STATUS_OK) {
      s->current_point = 1;
      s->current_handle = 0;
      s->flags &= ~(kCamOnSegment | kCamMoverRow | kCamLevelRow | kCamFreehand | 0x20000000u |
                    0x80000000u);
      s->flags |= kCamSelectPending | kCamEditArmed | kCamRowReload;
      camera_redraw_request(s);
    }
  } else if (act == action("mover_noise")) {
    random_shake_open(s);
    camera_redraw_request(s);
  } else if (act == action("mover_pan_scan")) {
    if (s->mover.pan_scan.built) pan_scan_panel_close(&s->mover.pan_scan, 0);
    // The record is brought up to date before the panel opens, since the panel works from the
    // record and not from this state.
    mover_mode_record_sync(s, s->panel_mode);
    pan_scan_panel(&s->mover, 0);
  } else if (act == action("mover_delete")) {
    mover_delete(s);
  } else if (act == action("mover_seg_set")) {
    if (on_mover_row(s) && is_path(s)) {
      // Goes back to the segment and fraction saved earlier.
      s->segment_fraction = s->saved_fraction;
      s->current_point = s->saved_segment;
      s->flags |= kCamOnSegment;
      s->current_handle = 0;
      camera_view_poll(s);
    }
  } else if (act == action("scroll_left") || act == action("scroll_right")) {
    scroll_by(s, false, act == action("scroll_left") ? -notches : notches);
  } else if (act == action("scroll_up") || act == action("scroll_down")) {
    scroll_by(s, true, act == action("scroll_up") ? -notches : notches);
  } else if (act == action("zoom")) {
    // Here the wheel option inverts the direction, while the wheel handled in key_message looks at
    // the modifiers.
    const int32_t delta = (s->level->flags & kWheelInverts) ? -wheel : wheel;
    zoom_change(s, int32_t(s->zoom_value.position) + int32_t(kZoomStep) * delta, pointer, x, y);
  } else if (act == action("zoom_in") || act == action("zoom_out")) {
    const int32_t sign = act == action("zoom_in") ? 1 : -1;
    zoom_change(s, int32_t(s->zoom_value.position) + sign * int32_t(kZoomStep) * notches, pointer,
                x, y);
  } else if (mover_panel_action(s, act)) {
    return 1;
  } else {
    // The names zoom1 to zoom9 spread evenly over 0 to 455: n = 1 gives 0, n = 5 gives 4 * 455 / 8
    // = 227 and n = 9 gives 455.
    for (uint32_t n = 1; n <= 9; ++n) {
      const char name[] = {'z', 'o', 'o', 'm', char('0' + n), 0};
      if (act != action(name)) continue;
      uint32_t zoom = (n - 1) * 455 / 8;
      // The same fixed zoom chosen twice switches back to the zoom before it.
      if (zoom == s->zoom_value.position) zoom = s->previous_zoom;
      zoom_change(s, int32_t(zoom), false, 0, 0);
      return 1;
    }
    return 0;
  }
  return 1;
}

namespace {

// A value input's text read by the panel mode: the property it sets and how it is read.
struct InputProperty {
  uint32_t property;  // 0 none
  // Handed to the number reader, so it decides whether the text is read as a plain number, a
  // percentage or an angle.
  uint32_t flags;
  uint32_t field;     // the reference field code, 0 a plain number
};
// Maps a panel mode and an input from 0 to 3 to a property. In modes 9 and 10 the third input is
// the scale, property 14, and the fourth the rotation, property 13, so the codes do not run in
// input order. Property 0 makes the caller ignore the input.
InputProperty input_property(uint32_t mode, uint32_t input) {
  static const InputProperty kMover[4] = {{11, 0, kFieldX}, {12, 0, kFieldY},
                                          {14, kNumberPercent, kFieldScale},
                                          {13, kNumberAngle, kFieldRotation}};
  switch (mode) {
    case 9:
    case 10: return kMover[input];
    case 12: return input == 0 ? InputProperty{17, 0, 0} : InputProperty{};
    case 13: return input < 2 ? InputProperty{21 + input, 0, 0} : InputProperty{};
    case 14: return input < 2 ? InputProperty{23 + input, 0, 0} : InputProperty{};
    default: return {};
  }
}

void value_input_edit(CameraWindowState* s, uint32_t input) {
  InputGadget& in = s->value_inputs[input];
  // Change messages also come while typing; the text is read only when the field has ended, and
  // the flag is cleared so that one ending is handled once.
  if (!(in.input_flags & INPUT_ENDED)) return;
  in.input_flags &= ~INPUT_ENDED;
  camera_value_input_error(s, int32_t(input), false);
  // Values dragged with the pointer were applied during the drag, so only their undo step is
  // closed here.
  if (in.input_flags & INPUT_POINTER_EDIT) {
    in.input_flags &= ~INPUT_POINTER_EDIT;
    mover_undo_record(s);
    s->undo_pending = 0;
  }
  if (in.input_flags & INPUT_CANCELLED) {
    in.input_flags &= ~INPUT_CANCELLED;
    // The typed text is dropped, and the poll lets the view and its values be brought up again.
    camera_view_poll(s);
    return;
  }
  const char* text = s->value_text[input];
  if (s->panel_mode == 11) {
    if (input != 0) return;
    double fraction = 0;
    if (number_text_parse(text, nullptr, &fraction, nullptr, 256, kNumberPercent) != STATUS_OK) return;
    // The fraction stays within the segment: 150 percent typed becomes 1.0.
    fraction = std::clamp(fraction, 0.0, 1.0);
    if (fraction != s->segment_fraction) {
      s->segment_fraction = fraction;
      camera_redraw_request(s);
    } else {
      // Nothing changed, so no redraw will rewrite the field; the text is put back into its usual
      // form here. A fraction of 0.5 is passed as 50 * 131072 = 6553600.
      value_text_format(s->value_text[0], int32_t(std::floor(fraction * 100 * 131072 + 0.5)),
                        kValuePercent);
      input_update(&in);
    }
    return;
  }
  if (s->panel_mode >= 1 && s->panel_mode <= 7) {
    placement_value_typed(s, input, text);
    return;
  }
  const InputProperty p = input_property(s->panel_mode, input);
  if (!p.property || !mover_head(s)) return;
  int32_t value = 0;
  // The present value is read only for properties 11 to 14; the others make a step even when the
  // same value is typed again.
  const bool known = p.property >= 11 && p.property <= 14 &&
                     mover_get_property(&s->mover_state, &value, edit_index(s), p.property) == STATUS_OK;
  const int32_t present = value;
  // value still holds the present one at this point, and a copy is kept because the call writes
  // its result over it.
  const Status status = p.field ? mover_value_reference(s, text, &value, p.flags, p.field)
                                : number_text_parse(text, &value, nullptr, nullptr, 256, p.flags);
  if (status != STATUS_OK) return;
  // A text that gives the present value again (the field ending once more as it loses the
  // keyboard) makes no step.
  if (known && value == present) return;
  mover_property_edit(s, p.property, value);
}

int gadget_event(CameraWindowState* s, MessageRecord* m) {
  LevelWindow* level = s->level;
  // A gadget of the camera's own table is found by its address first; only then is the code in the
  // payload looked at.
  if (const uint32_t code = camera_gadget_code_of(s, payload_pointer(m, 8))) {
    return mover_panel_event(s, code, m);
  }
  switch (payload_u32(m, 0)) {
    case kLevelHScroll:
    case kLevelVScroll:
      camera_scroller_copy(s, false);
      camera_view_zoom_apply(s);
      return 1;
    case kCamZoomSlider:
      // The scroll bars are synced to the new zoom before it is applied to the view.
      camera_view_scrollbars_sync(s, false);
      camera_view_zoom_apply(s);
      return 1;
    case kCamViewScroller:
      // Here the view scroller leads and the frame's two bars follow; in the scroll bar case above
      // the copy runs the other way.
      level->hscroll_value.position = s->scroller_value.x;
      level->vscroll_value.position = s->scroller_value.y;
      scroller_update(&level->content_hscroll);
      scroller_update(&level->content_vscroll);
      camera_view_zoom_apply(s);
      return 1;
    case kCamFrameBar:
      // A bar that reports the frame already shown starts no frame change, so the owner is not
      // told again.
      if (s->frame_value.position != s->current_frame) camera_frame_change(s, s->frame_value.position);
      return 1;
    case kCamLayerList:
      camera_layer_list_event(s, m);
      return 1;
    case kLevelItemChanged:
      // A mover chosen in the item strip is edited in place.
      mover_take_over(s, level->current_item, true);
      return 1;
    case kLevelItemOpened:
    case kLevelNameConfirmed:
      // Return in the item field stores the move under the name typed, as "Capture" does.
      mover_capture(s);
      return 1;
    case kCamValueInput1:
    case kCamValueInput1 + 1:
    case kCamValueInput1 + 2:
    case kCamValueInput1 + 3:
      value_input_edit(s, payload_u32(m, 0) - kCamValueInput1);
      return 1;
    default:
      return 0;
  }
}

}  // namespace


// Finds the slot of the mover being edited. The idle message runs this before attaching the view,
// so that the view is drawn from the present mover.
void camera_mover_sync(CameraWindowState* s) {
  ObjectSlot* slot = nullptr;
  SceneRecord* scene = s->level->scene;
  if (s->mover_item_id && scene) {
    slot = object_slot_find(scene, s->mover_item_id & ~kIdModifierMask);
    // An id that now belongs to an object of another kind counts as no mover.
    if (slot && object_head(slot)->tag != 'M') slot = nullptr;
  } else if (s->temp_path) {
    // The temporary path has no place in the scene; wrapped in a slot of the state, it can be
    // edited by the same code as a stored mover.
    s->temp_slot.head = s->temp_path;
    slot = &s->temp_slot;
  }
  if (slot != s->mover_state.item) {
    s->mover_state.item = slot;
    // A camera worked out for the previous mover must not be used for the new one.
    s->flags &= ~kCamMoverCameraValid;
  }
  s->has_row = true;
  if (slot) {
    s->row = CameraRow{};
    s->row.mover = s->mover_item_id;
  }
}

// Asks for the view to be attached at the next idle message but keeps the row flags, so the row
// can still be edited meanwhile.
void camera_view_poll(CameraWindowState* s) {
  s->flags &= ~kCamViewCurrent;
  level_window_poll_start(s->level);
}

void camera_redraw_request(CameraWindowState* s) {
  // Clearing the row flags as well makes the row count as not attached, and edits that need
  // on_mover_row are ignored until it is.
  s->flags &= ~(kCamMoverRow | kCamLevelRow | kCamViewCurrent);
  camera_view_poll(s);
}

// The common ending of a mover edit, called after the undo step is made.
void mover_edit_notice(CameraWindowState* s) {
  s->mover_state.layer_flags |= kLayerChanged;
  if ((s->flags & kCamOnCameraRow) && !s->mover_item_id) {
    // A temporary path is unknown to the scene, so nobody is notified; only the noise preview made
    // from it is dropped.
    noise_preview_drop(s);
    camera_view_poll(s);
  } else if (SceneRecord* scene = s->level->scene) {
    ObjectSlot* slot = object_slot_find(scene, s->mover_item_id & ~kIdModifierMask);
    // The notice goes to the object that contains the mover, or to 0 when the mover is no longer
    // found.
    scene_notify_contents(scene, slot ? slot->parent & ~kIdModifierMask : 0);
  }
  camera_redraw_request(s);
}

// Brings the frame bar, the frame input and the state to one frame without telling the owner or
// asking for a redraw; camera_frame_change adds both.
void camera_frame_controls_set(CameraWindowState* s, uint32_t frame) {
  s->current_frame = frame;
  s->frame_value.position = frame;
  if (s->gadgets_built) scroller_update(&s->frame_bar);
  if (CameraGadget* input = camera_gadget(s, kCamFrameInput)) {
    // Frames count from 0 inside and from 1 in the input, so frame 0 is shown as 1.
    input->number.magnitude = frame + 1;
    if (input->made) input_update(&input->input);
  }
  s->flags &= ~(kCamViewCurrent | kCamMoverRow | kCamLevelRow);
  s->flags |= kCamRowReload;
}

void camera_frame_change(CameraWindowState* s, uint32_t frame) {
  camera_frame_controls_set(s, frame);
  camera_window_tell_owner(s);
  camera_redraw_request(s);
}

// Sets one property of the current point, segment or key, with its undo step and the notice.
// Without a mover it answers STATUS_DENIED and changes nothing.
Status mover_property_edit(CameraWindowState* s, uint32_t code, int32_t value) {
  AttributeRecord* head = mover_head(s);
  if (!head) return STATUS_DENIED;
  uint32_t index = edit_index(s);
  if (code == 25) {
    const int32_t m = s->view.hover_marker;
    // Property 25 goes to the marker under the pointer rather than to the current point: marker 7
    // on a path is point 2, on a mover of keys it is key 6. No marker gives index 0.
    index = uint32_t(std::max(is_path(s) ? m - 5 : m - 1, 0));
  }
  Status status;
  // Values above code 3 are undone through a snapshot taken before the change, and a failed change
  // makes no step.
  if (code > 3) {
    mover_undo_snapshot(s, snapshot_options(s));
    status = mover_set_property(&s->mover_state, value, index, code);
    if (status != STATUS_OK) {
      camera_redraw_request(s);
      return status;
    }
    mover_undo_record(s);
  } else {
    // Codes up to 3 are undone as flags: the pending step is closed first, then the flags are
    // noted from the head before they are set.
    mover_undo_record(s);
    mover_undo_flags(s, head, nullptr, 0);
    status = mover_set_property(&s->mover_state, value, index, code);
  }
  mover_edit_notice(s);
  return status;
}

int mover_mode_handler(MessageRecord* m) {
  auto* level = reinterpret_cast<LevelWindow*>(m->target);
  CameraWindowState* s = camera_state_of(level);
  if (!s) return 0;
  switch (m->code) {
    case MSG_IDLE:
      // The poll is stopped first, so that a request made by the steps below starts it again
      // instead of being cancelled.
      level_window_poll_stop(level);
      field_view_print_pending(s);
      camera_mover_sync(s);
      // Attached only when something marked the view as out of date, and after the sync so that it
      // sees the right mover.
      if (!(s->flags & kCamViewCurrent)) camera_view_attach(s);
      return 0;
    case MSG_KEY:
      return key_message(s, m);
    case MSG_CHANGED:
      return gadget_event(s, m);
    case MSG_TIMER_STEP:
    case MSG_TIMER_END:
      // The timer drives the view's flash; the answer 0 lets the message go on.
      camera_view_flash_tick(s);
      return 0;
    default:
      return 0;
  }
}
