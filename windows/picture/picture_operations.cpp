// Picture operations: the numbered edits, the batch step, drawing-state links and the pen
// transition's interpolation.
#include "windows/picture/picture_operations.h"
#include "windows/picture/panel_store_events.h"

#include <algorithm>
#include <cstring>

#include "capture/area_fill.h"
#include "capture/canvas_load.h"
#include "capture/item_switch.h"
#include "capture/palette_unify.h"
#include "capture/picture_item_operation.h"
#include "capture/selection_masks.h"
#include "capture/sublayer_commit.h"
#include "capture/sublayers.h"
#include "files/message_request.h"
#include "foundation/key_map.h"
#include "foundation/log.h"
#include "foundation/text_string.h"
#include "foundation/text_tables.h"
#include "gui/gadget.h"
#include "gui/text_input.h"
#include "gui/timer.h"
#include "display/draw_target.h"
#include "paint/pen_modes.h"
#include "display/window_record.h"
#include "scene/attribute_chain.h"
#include "scene/object_store.h"
#include "scene/picture_swap.h"
#include "scene/scene_notify.h"
#include "scene/scene_record.h"
#include "windows/level/level_window.h"
#include "windows/picture/canvas_refresh.h"
#include "windows/picture/item_memories.h"
#include "windows/picture/painting_input.h"
#include "windows/picture/palette_colours.h"
#include "windows/picture/picture_tools.h"
#include "windows/picture/picture_window.h"
#include "windows/picture/redo_steps.h"

namespace {

constexpr uint32_t kHasVectorText = 0x100062;
constexpr uint32_t kProcessingText = 0x100063;
constexpr uint32_t kBatchBit = 0x4000;
constexpr uint32_t kOwnChange = 0x800;
constexpr uint32_t kCanvasChanged = 0x4000000;
constexpr uint8_t kLinkTag = 'q';
constexpr uint32_t kLinkBytes = 38;
constexpr int32_t kSlots = 6;
constexpr uint64_t kAskForName = 0x20000000;  // the name field's prompt: a name is wanted

SceneRecord* scene_of(PictureWindow* w) { return static_cast<SceneRecord*>(w->state.scene); }

// The pending batch list's byte length (4 bytes an id, the terminator included); 0 without one.
int32_t batch_bytes(const LevelWindow* l) {
  if (!l || !l->pending_list) return 0;
  return int32_t(l->pending_size);
}

bool batch_pending(const LevelWindow* l) {
  return l && l->pending_list && l->pending_cursor && int32_t(*l->pending_cursor) < 0;
}

// After a change of the stored item: the item is decoded anew and the scene told.
void after_change(PictureWindow* w) {
  PictureWindowState& s = w->state;
  s.flags &= ~kInputStrokePending;
  if (SceneRecord* scene = scene_of(w)) {
    picture_unload(scene, ObjectId(s.current_item_id));
    s.flags |= kOwnChange;
    scene_notify_contents(scene, ObjectId(s.current_item_id));
  }
  s.flags &= ~kCanvasChanged;
}

void canvas_reload(PictureWindow* w) {
  picture_load_to_canvas(&w->state, kCanvasLoadNoEnsure | kCanvasLoadInfoLine);
  canvas_refresh(w, kRefreshRequest);
}

// After the item's records were replaced: the sublayer rows are read from it again before the
// canvas is, so that no row points at a freed record.
void canvas_reread(PictureWindow* w) {
  sublayer_list_build(&w->state);
  sublayer_list_refresh(&w->state, 0);
  canvas_reload(w);
}

// Codes 3 to 6: a change or a duplicate of the current sublayer into another layer.
Status sublayer_move(PictureWindow* w, int32_t code) {
  PictureWindowState& s = w->state;
  const int32_t test = code <= 4 ? s.change_to_value : s.duplicate_as_value;
  if (test > 0 && (s.vector_layer_bits >> (test - 1) & 1)) {
    const SublayerEntry* row = sublayer_row_at(&s, s.sublayer_index);
    if (row && row_is_sublayer(row) && ((row->kind >> 18) & 1)) {
      message_show_once(kHasVectorText, &s.messages, w->level ? &w->level->window : nullptr);
      if (batch_pending(w->level)) *w->level->pending_cursor = 0;
      draw_layer_select(&s, int32_t(row_layer(row)));
      return STATUS_OK;
    }
  }
  int32_t& target = code <= 4 ? s.change_to_value : s.duplicate_as_value;
  uint32_t& bits = code <= 4 ? s.change_to_bits : s.duplicate_as_bits;
  if (target == 0) {
    target = s.draw_layer + 1;
    bits = 1u << (s.draw_layer + 1);
    return STATUS_OK;
  }
  static const uint32_t modes[4] = {0, 1, 16, 17};
  sublayer_operation(&s, uint32_t(target - 1), modes[code - 3], 0);
  // A copy is linked into the item after the rows were built: they are read again.
  canvas_reread(w);
  return STATUS_OK;
}

// The level window's name field asks for a name, its prompt shown in place of the empty text,
// unless it carries a mark already.
void name_wanted(LevelWindow* l) {
  InputGadget& field = l->item_input;
  if (field.input_flags & INPUT_PROMPT_MASK) return;
  field.input_flags |= kAskForName;
  if (field.gadget.flags & GADGET_ACTIVE) input_update(&field);
}

// Code 7: the canvas stored in the starter's store mode into the item the level window's name
// field names, in the folder the level window shows (else the scene's root list), then loaded
// again. An empty name stores nothing and the name field asks for one.
Status store_reload(PictureWindow* w) {
  PictureWindowState& s = w->state;
  LevelWindow* l = w->level;
  if (!l) return STATUS_DENIED;
  char name[kLevelTextBytes] = {};
  text_copy_chars(l->item_name, name, sizeof name);
  // The name is looked up where the level window shows its items; the window's own folder, in
  // which its references resolve, is left as it was.
  const int32_t folder = s.container_id;
  s.container_id = int32_t(l->shown_container);
  // The starter chose how the canvas goes into the item: stored as it is, or through one of the
  // item operations (a flip, a copy over or under a layer, ...), and the layer that takes it.
  PictureOperation op{w->input.store_mode, w->input.store_argument, name, l->held_picture, nullptr, nullptr};
  const Status status = picture_item_operation(&s, 0, &op);
  s.container_id = folder;
  const int32_t sub = op.sub & 0x1F;
  if (status == STATUS_DENIED && !name[0] && sub != kOperationDelete && sub != kOperationNewPicture) name_wanted(l);
  canvas_reread(w);
  return status;
}

Status fill_with(PictureWindow* w, const int32_t rect[4]) {
  PictureWindowState& s = w->state;
  s.fill_segment = {rect[0], rect[1], rect[2], rect[3]};
  s.flags |= kInputFillKept;
  s.flags &= ~kInputRepeatRect;
  const Status status = picture_fill(&s);
  w->input.repeat_rect = s.fill_segment;
  w->input.repeat_size[0] = s.canvas_width;
  w->input.repeat_size[1] = s.canvas_height;
  canvas_reload(w);
  return status;
}

}  // namespace

// The buttons a running batch must not be pressed in: "Capture", "Undo" and the outline "Whole".
void picture_batch_buttons_dim(PictureWindow* w, bool dim) {
  SidePanel& p = w->panel;
  for (GadgetRecord* g : {&p.capture.gadget.gadget, &p.undo.gadget.gadget, &p.whole.gadget.gadget}) {
    const bool was = g->flags & GADGET_INACTIVE_LOOK;
    if (was == dim) continue;
    g->flags = dim ? g->flags | GADGET_INACTIVE_LOOK : g->flags & ~GADGET_INACTIVE_LOOK;
    if (p.attached && (g->flags & GADGET_ACTIVE)) notify_value(g);
  }
}

// Codes 17 to 22: the selected region filled with the pen colour or erased to transparent.
void region_compose(PictureWindow* w, const Rect& area, int32_t mode) {
  PictureWindowState& s = w->state;
  s.flags |= kCanvasChanged;
  const int32_t pen_mode = s.pen_mode;
  s.pen_mode = mode;
  picture_compose(&s, &area, kCommitDecode);
  s.pen_mode = pen_mode;
  canvas_reload(w);
}

namespace {

// Code 13: the pen values of the present picture of the batch.
void pen_transition(PictureWindow* w) {
  PictureWindowState& s = w->state;
  const int32_t p = transition_position(batch_bytes(w->level), w->batch_counter, s.transition_mode);
  s.transition_pressure = uint8_t(p == 0 ? s.transition_first_pressure
                                         : transition_byte(s.transition_first_pressure, s.transition_last_pressure, p));
  s.transition_size =
      uint8_t(p == 0 ? s.transition_first_size : transition_byte(s.transition_first_size, s.transition_last_size, p));
  s.pen_colour = transition_colour_at(s.transition_first_colour, s.transition_last_colour, s.transition_first_alpha, p);
}

Status run_code(PictureWindow* w, int32_t code, bool batch) {
  PictureWindowState& s = w->state;
  switch (code) {
    case kOpToolWhole:
      return tool_dispatch(w);
    case kOpShader:
      // A run that fails leaves the picture as it was.
      if (shader_compile(&w->shader_view, &s, kShaderRun) != STATUS_OK) return STATUS_NO_MEMORY;
      after_change(w);
      canvas_reread(w);
      return STATUS_OK;
    case kOpDeleteSublayer:
      picture_compose(&s, nullptr, kCommitClear);
      canvas_reload(w);
      return STATUS_OK;
    case kOpChangeToNext:
    case kOpChangeTo:
    case kOpDuplicateAsNext:
    case kOpDuplicateAs:
      return sublayer_move(w, code);
    case kOpStoreReload:
      return store_reload(w);
    case kOpUnify:
    case kOpUnifyAlt:
      if (palette_unify(&s) != STATUS_OK) return STATUS_OK;
      after_change(w);
      canvas_reload(w);
      return STATUS_OK;
    case kOpUndo:
      s.flags &= ~(kInputFillKept | kInputRepeatRect);
      undo_with_redo(w, [](PictureWindow* u) { picture_compose(&u->state, nullptr, kCommitDecode); });
      canvas_reload(w);
      return STATUS_OK;
    case kOpColourSpaceNormal:
    case kOpColourSpaceLinear:
      sublayer_operation(&s, uint32_t(code - kOpColourSpaceNormal), 4, 0);
      canvas_reload(w);
      return STATUS_OK;
    case kOpPenTransition:
      pen_transition(w);
      return tool_dispatch(w);
    case kOpFillWhole:
    case kOpFillBorder: {
      int32_t r[4];
      whole_fill_rect(s.canvas_width, s.canvas_height, code == kOpFillBorder, r);
      const Status status = fill_with(w, r);
      return status != STATUS_OK ? status : tool_dispatch(w);
    }
    case kOpFillRepeat:
      if (w->input.repeat_size[0] == s.canvas_width && w->input.repeat_size[1] == s.canvas_height) {
        const Rect& k = w->input.repeat_rect;
        const int32_t r[4] = {k.x1, k.y1, k.x2, k.y2};
        fill_with(w, r);
      }
      return tool_dispatch(w);
    case kOpRegionFill:
    case kOpRegionErase: {
      const int32_t mode = code == kOpRegionFill ? kPenWriteSelection : kPenClearSelection;
      if (s.piece_mask) {
        region_compose(w, s.piece_rect, mode);
        return STATUS_OK;
      }
      if (s.selection_mask) region_compose(w, s.selection_rect, mode);
      return tool_dispatch(w);
    }
    case kOpRegionSelectFill:
    case kOpRegionSelectErase:
    case kOpRegionInvertFill:
    case kOpRegionInvertErase: {
      const bool invert = code == kOpRegionInvertFill || code == kOpRegionInvertErase;
      const bool erase = code == kOpRegionSelectErase || code == kOpRegionInvertErase;
      const SelectSettings settings{0, int32_t(w->panel.unfocus.value.position), (w->panel.hard_edge.value.choice & 1) != 0};
      const uint32_t options = (w->input.region_select_mode & 0x1Fu) | (invert ? kSelectInvert : 0);
      if (fill_mask_prepare(&s, options, settings) != STATUS_OK) return STATUS_NO_MEMORY;
      selection_operation(&s, s.combine_mode);
      const Rect area = s.piece_mask ? s.piece_rect : s.selection_rect;
      region_compose(w, area, erase ? kPenClearSelection : kPenWriteSelection);
      undo_steps_swap(&s);
      return STATUS_OK;
    }
    default:
      break;
  }
  if (code >= kOpLinkFirst && code < kOpUnlinkFirst) return drawing_state_link(w, code - kOpLinkFirst);
  if (code >= kOpUnlinkFirst && code < kOpUnlinkAll) return drawing_state_link(w, (code - kOpUnlinkFirst) | 0x40);
  if (code == kOpUnlinkAll) return drawing_state_link(w, 0x80);
  (void)batch;
  return STATUS_OK;
}

}  // namespace

Status picture_operation_run(PictureWindow* w, int32_t step) {
  if (step != kStepOperation) return tool_gesture_step(w, step);
  return run_code(w, w->input.operation_code, false);
}

void picture_operation_finish(PictureWindow* w) {
  PictureWindowState& s = w->state;
  LevelWindow* l = w->level;
  if (l) l->binding_flags |= 0x20;
  if (!(s.flags & kBatchBit)) {
    s.flags |= kBatchBit;
    if (l) picture_progress_show(l, kProcessingText);
    w->batch_counter = 0;
    picture_batch_buttons_dim(w, true);
  }
  const int32_t bytes = batch_bytes(l);
  if (bytes >= 8) ++w->batch_counter;
  int32_t code = w->input.operation_code;
  if ((code == kOpChangeToNext || code == kOpDuplicateAsNext) && !batch_pending(l)) ++code;
  run_code(w, code, true);
  if (l) level_window_poll_start(l);
}

bool picture_batch_pending(const PictureWindow* w) { return batch_pending(w->level); }

void picture_operation_start(PictureWindow* w) {
  if (batch_pending(w->level)) picture_operation_finish(w);
  else picture_operation_run(w, kStepOperation);
}

bool drawing_state_link_run(PictureWindow* w, int32_t word, int32_t operation) {
  if (batch_bytes(w->level) >= 8) {
    w->input.operation_code = operation;
    picture_operation_finish(w);
    return true;
  }
  if (drawing_state_link(w, word) == STATUS_NO_MEMORY) message_show(kTextNoMemoryForOperation);
  return true;
}

Status drawing_state_link(PictureWindow* w, int32_t code) {
  SceneRecord* scene = scene_of(w);
  const ObjectId id = ObjectId(w->state.current_item_id);
  ObjectSlot* slot = scene && id ? object_slot_find(scene, id) : nullptr;
  if (!slot) return 14;
  AttributeRecord* head = object_head(slot);
  AttributeRecord* before = head;
  auto* data = static_cast<uint8_t*>(attribute_find(head->next, kLinkTag, 0, &before));
  AttributeRecord* record = data ? attribute_header(data) : nullptr;
  const bool unlink = code & 0x40, all = code & 0x80;
  const auto remove = [&] { attribute_remove(&head->next, record, before == head ? nullptr : before); };
  if (all) {
    if (record) remove();
  } else if (record && record->size >= 2) {
    const uint8_t bit = uint8_t(1u << (code & 7));
    if (unlink) {
      data[1] &= uint8_t(~bit);
      if (data[1] == 0) remove();
    } else {
      data[1] |= bit;
    }
  } else if (record && unlink) {
    remove();
  } else if (!unlink) {
    if (record) remove();
    AttributeRecord* fresh = attribute_add(&head->next, kLinkBytes);
    if (!fresh) return STATUS_NO_MEMORY;
    fresh->tag = kLinkTag;
    fresh->subtag = 0;
    std::memset(attribute_data(fresh), 0, kLinkBytes);
    attribute_data(fresh)[0] = kSlots;
    attribute_data(fresh)[1] = uint8_t(1u << (code & 7));
    picture_unload(scene, id);
  } else {
    return STATUS_OK;
  }
  scene_notify_contents(scene, id);
  return STATUS_OK;
}

int32_t transition_position(int32_t list_bytes, int32_t counter, int32_t curve) {
  int32_t p = 0;
  if (list_bytes >= 9 && counter > 1) {
    const int64_t n = list_bytes / 4 - 2;
    p = n >= 1048576 ? int32_t((counter - 1) / (n / 1024)) : int32_t(int64_t(counter - 1) * 1024 / n);
  }
  const int64_t q = 1024 - p;
  switch (curve) {
    case 1:
      return int32_t((int64_t(p) * p + 512) >> 10);
    case 2:
      return int32_t(1024 - ((q * q + 512) >> 10));
    case 3:
      return p < 512 ? int32_t((int64_t(p) * p + 256) >> 9) : int32_t(1024 - ((q * q + 256) >> 9));
    default:
      return p;
  }
}

int32_t transition_byte(int32_t a, int32_t b, int32_t p) { return a + int32_t((int64_t(b - a) * p + 512) >> 10); }

uint32_t transition_colour_at(uint32_t first, uint32_t last, uint8_t first_alpha, int32_t p) {
  const bool palette = first >= 0x10000 && first <= 0xFFFFFF;
  if (palette) {
    const int32_t strength = p == 0 ? first_alpha : transition_byte(first_alpha, int32_t(last >> 16 & 255), p);
    if (strength == 0) return 0xFFFF;
    return (first & 0xFF00FFFF) | uint32_t(strength) << 16;
  }
  const int32_t alpha = p == 0 ? first_alpha : transition_byte(first_alpha, int32_t(last >> 24), p);
  if (alpha == 0) return 0xFFFF;
  uint32_t colour = uint32_t(alpha) << 24;
  for (int32_t shift : {16, 8, 0}) {
    const int32_t a = int32_t(first >> shift & 255), b = int32_t(last >> shift & 255);
    colour |= uint32_t(p == 0 ? a : transition_byte(a, b, p)) << shift;
  }
  return colour;
}

void whole_fill_rect(int32_t width, int32_t height, bool border, int32_t* r) {
  if (!border) {
    r[0] = r[1] = 0;
    r[2] = width;
    r[3] = height;
    return;
  }
  r[0] = width >= 3 ? 1 : 0;
  r[1] = height >= 3 ? 1 : 0;
  r[2] = width >= 2 ? width - 1 : width;
  r[3] = height >= 2 ? height - 1 : height;
}

bool painting_key(PictureWindow* w, MessageRecord* m) {
  if (w->picture_window_variant != kVariantPaint || (m->flags & MESSAGE_RELEASE)) return false;
  KeyPayload* k = key_payload(m);
  const KeyInput input{k->key_code, k->character, k->count, m->flags};
  const uint32_t action = keymap_lookup(input, 0x400100);
  PictureWindowState& s = w->state;
  const bool whole = action == action_by_name("paint_whole");
  const bool redo = action == action_by_name("paint_redo");
  if (!whole && !redo) return false;
  k->key_code = 255;
  if ((s.flags & (kInputPressed | kBatchBit)) != 0) return true;
  if (redo) {
    if (redo_step(w)) canvas_reload(w);
    else display_bell();
    return true;
  }
  if (s.tool_page >= 3 && s.tool_page <= 5) {
    outline_whole_key(w, m->flags);
    return true;
  }
  if (s.tool_page != 2) return true;
  w->input.operation_code = (m->flags & kInputShift) ? kOpFillBorder : kOpFillWhole;
  picture_operation_start(w);
  return true;
}

namespace {

PictureWindow* window_of_state(PictureWindowState* s) {
  return s->level_window ? picture_window_of(static_cast<LevelWindow*>(s->level_window)) : nullptr;
}

// The strip's selected item, when the strip has a selection.
uint32_t strip_selected(PictureWindowState* s) {
  PictureWindow* w = window_of_state(s);
  const LevelWindow* l = w ? w->level : nullptr;
  if (!l || l->selection_end <= l->selection_first) return 0;
  return l->anchor_item;
}

// The picture the batch goes on with: the id at the list's read position.
uint32_t batch_next(PictureWindowState* s) {
  PictureWindow* w = window_of_state(s);
  if (!w || !batch_pending(w->level)) return 0;
  return *w->level->pending_cursor & ~0x80000000u;
}

// The store's feedback: the outline timer restarted with a long period and the view redrawn.
void store_flash(PictureWindowState* s) {
  PictureWindow* w = window_of_state(s);
  if (!w) return;
  timer_stop(&w->outline_timer);
  timer_init(&w->outline_timer, &w->level->window, nullptr, 2048);
  timer_start(&w->outline_timer);
  canvas_refresh(w, kRefreshRequest);
}

}  // namespace

void picture_operation_hooks_install() {
  PictureOperationHooks* h = picture_operation_hooks();
  h->list_selected = strip_selected;
  h->next_cell_object = batch_next;
  h->flash = store_flash;
}
