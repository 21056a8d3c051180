// The camera row's temporary path and the operations that move paths between it and the scene's
// mover items. "Capture" copies the path first and records the target's whole chain before it
// replaces anything, so that a copy or an undo step that cannot be had leaves the target whole.
#include "windows/camera/camera_row_path.h"

#include <cstring>

#include "camera/mover_path_edit.h"
#include "camera/mover_records.h"
#include "display/draw_target.h"
#include "files/message_request.h"
#include "foundation/log.h"
#include "foundation/text_tables.h"
#include "gui/gadget.h"
#include "gui/text_input.h"
#include "scene/cell_texts.h"
#include "scene/fixed17.h"
#include "scene/object_paths.h"
#include "scene/picture_swap.h"
#include "scene/scene_notify.h"
#include "scene/scene_record.h"
#include "windows/camera/mover_mode_commands.h"
#include "windows/camera/mover_undo.h"

namespace {

constexpr uint32_t kTextFolder = 1048658;
constexpr uint32_t kTextConvertWarning = 2097228;
constexpr uint32_t kConvertButtons[3] = {11281, 9, 0};
// "Cancel" (the default), then "Close" for the close or "Continue" for another content.
constexpr uint32_t kCloseButtons[3] = {9, 1, 0}, kLeaveButtons[3] = {9, 13, 0};
constexpr int32_t kLeaveAnswer = 2;
// "The camera move drawn on the camera row has not been captured and will be lost. ..."
constexpr uint32_t kTextMoveNotCaptured = 0x1001CA;
constexpr uint32_t kNewPathBytes = 40;
constexpr uint32_t kFreehandOpen = 2000;
constexpr int64_t kFlashPeriod = 2048;
// The view drawn lit: its area filled in the select form, the first tick still to come.
constexpr uint32_t kViewLit = kFbEmptyArea, kViewFirstTick = kFbFillVariant;

void freehand_finish_open(CameraWindowState* s) {
  if (s->freehand_capacity >= kFreehandOpen) freehand_path_finish(s);
}

// The new path: the point as its start and as its only segment (a line, marked last).
void new_path_write(uint8_t* data, double x, double y) {
  for (int i = 0; i < 2; ++i) {
    uint8_t* p = data + 20 * i;
    fixed17_write(p, x);
    fixed17_write(p + 4, y);
    fixed17_write(p + 8, 0.0);
    fixed17_write(p + 12, 1.0);
    p[16] = p[17] = p[18] = 128;
    p[19] = i == 0 ? 0 : 129;
  }
}

uint32_t chain_length(MemHandle chain) {
  uint32_t n = 0;
  for (AttributeRecord* r = attribute_record(chain); r; r = attribute_record(r->next)) ++n;
  return n;
}

// A whole copy of the chain, or 0 (nothing left allocated) when memory runs out.
MemHandle chain_duplicate(MemHandle source) {
  MemHandle copy = 0;
  if (chain_copy(&source, &copy, 0) != chain_length(source)) {
    chain_free(&copy, 0);
    return 0;
  }
  return copy;
}

PathContext capture_context(CameraWindowState* s) {
  SceneRecord* scene = s->level->scene;
  ObjectSlot* container =
      s->level->container_id ? object_slot_find(scene, s->level->container_id) : nullptr;
  if (!container || !object_is_container(container)) return path_context_root(scene);
  PathContext context{};
  context.scene = scene;
  path_context_enter(container, &context);
  return context;
}

bool is_picture_kind(uint8_t kind) { return kind == 'P' || kind == 'X'; }

// Records the target's whole chain and empties it for the mover; false (target untouched) when
// the step cannot be recorded.
bool target_replace_prepare(CameraWindowState* s, ObjectSlot* slot) {
  SceneRecord* scene = s->level->scene;
  AttributeRecord* head = object_head(slot);
  const ObjectId id = object_id_of(slot);
  const bool picture = is_picture_kind(head->tag);
  const uint32_t use_word = slot->swap[kSwapUseWord];
  if (picture) picture_swap_in(scene, id);
  if (undo_record_object(s, head) != STATUS_OK) {
    if (picture) picture_release(scene, id, 0);
    return false;
  }
  if (picture) slot->swap[kSwapUseWord] = use_word;
  object_empty(scene, slot, 'M');
  return true;
}

// The camera row's path is the one last stored: its records copied (none when it has none).
void stored_path_take(CameraWindowState* s) {
  stored_path_free(s);
  const AttributeRecord* head = attribute_record(s->temp_path);
  if (head && head->next) s->stored_path = chain_duplicate(head->next);
}

void close_unstored_answer(MessageRequest* request, int32_t answer) {
  auto* s = static_cast<CameraWindowState*>(request->data);
  request->data = nullptr;
  request->owner_link = nullptr;
  if (!s) return;
  s->close_question = nullptr;
  // "Close" or "Continue" gives the drawn path up: the window closes, or shows the other content,
  // as asked; "Cancel" keeps it.
  const bool go_on = answer == kLeaveAnswer;
  if (go_on) stored_path_take(s);
  level_window_leave_answered(s->level, go_on);
}

void capture_told(CameraWindowState* s) {
  LevelWindow* level = s->level;
  if (level->flags & kLevelShutterBeep) display_bell();
  if (level->flags & kLevelShutterFlash) camera_view_flash(s);
}

}  // namespace

void camera_view_flash(CameraWindowState* s) {
  s->view.device.flags |= kViewLit | kViewFirstTick;
  if (s->flags & kCamTimerOn) timer_stop(&s->timer);
  timer_init(&s->timer, &s->level->window, nullptr, kFlashPeriod);
  timer_start(&s->timer);
  s->flags |= kCamTimerOn;
  if (!(s->flags & kCamPrinting)) view_refresh(&s->view);
}

void camera_view_flash_tick(CameraWindowState* s) {
  if (!(s->flags & kCamTimerOn)) return;
  if (s->view.device.flags & kViewFirstTick) {
    s->view.device.flags &= ~kViewFirstTick;
  } else {
    s->view.device.flags &= ~kViewLit;
    s->flags &= ~kCamTimerOn;
    timer_stop(&s->timer);
  }
  if (!(s->flags & kCamPrinting)) view_refresh(&s->view);
}

void camera_view_flash_stop(CameraWindowState* s) {
  if (!(s->flags & kCamTimerOn)) return;
  timer_stop(&s->timer);
  s->view.device.flags &= ~(kViewLit | kViewFirstTick);
  s->flags &= ~kCamTimerOn;
}

void level_mover_row_read(CameraWindowState* s, const ColumnLayer* layer) {
  if (!(s->flags & kCamRowReload)) return;
  s->flags &= ~(kCamRowReload | kCamInterlacedCell | kCamKeyRange | kCamMoverRow | kCamLevelRow |
                kCamOnCameraRow);
  s->current_key = layer->run_offset;
  s->key_span = layer->run_length;
  const uint32_t code = layer->cell_code;
  if (cell_key_is_single(code) != STATUS_OK) s->flags |= kCamKeyRange;
  // Interlaced cells: an item cell on twos has two fields; a remapped cell names its fields.
  uint32_t fields = 0;
  if (code & 0x80000000u) fields = (code & 0x80) ? 2 : 0;
  else fields = (code >> 7) & 7;
  if (fields) {
    s->flags |= kCamInterlacedCell;
    s->field_count = fields;
  }
}

void mover_take_over(CameraWindowState* s, ObjectId item, bool keep) {
  SceneRecord* scene = s->level->scene;
  if (int32_t(item) >= 0 || !scene) return;
  ObjectSlot* slot = object_slot_find(scene, item & ~kIdModifierMask);
  if (!slot || object_head(slot)->tag != 'M') return;
  AttributeRecord* head = object_head(slot);
  if (keep) {
    s->mover_item_id = item;
  } else {
    s->mover_item_id = 0;
    MemHandle copy = 0;
    if (head->next && !(copy = chain_duplicate(head->next))) return;
    freehand_finish_open(s);
    mover_undo_snapshot(s, kSnapshotTempPath | kSnapshotRamp);
    if (s->temp_path) chain_free(&s->temp_path, 0);
    MemHandle handle = 0;
    auto* temp = static_cast<AttributeRecord*>(mem4_alloc(kAttributeHeaderSize, &handle));
    if (!temp) {
      chain_free(&copy, 0);
      s->mover_state.item = nullptr;
      return;
    }
    *temp = AttributeRecord{copy, 0, 'M', head->subtag, 0, 0};
    s->temp_path = handle;
    s->mover_state.item = nullptr;
    stored_path_take(s);
  }
  camera_mover_sync(s);
  s->view.hover_marker = -1;
  s->current_point = 0;
  s->current_handle = 0;
  s->flags &= ~(kCamLevelSubA | kCamLevelRow | kCamMoverRow | kCamOnSegment);
  s->flags |= kCamSelectPending | kCamRowReload;
  camera_redraw_request(s);
}

Status temp_path_start(CameraWindowState* s, double x, double y) {
  freehand_finish_open(s);
  s->mover_item_id = 0;
  if (s->temp_path) {
    mover_undo_record(s);
    mover_undo_snapshot(s, kSnapshotTempPath | kSnapshotRamp);
    s->undo_pending = 0;
    chain_free(&s->temp_path, 0);
  }
  s->mover_state.item = nullptr;
  MemHandle head_handle = 0;
  auto* head = static_cast<AttributeRecord*>(mem4_alloc(kAttributeHeaderSize, &head_handle));
  if (!head) return STATUS_NO_MEMORY;
  *head = AttributeRecord{0, 0, 'M', 0, 0, 0};
  AttributeRecord* path = attribute_add(&head->next, kNewPathBytes);
  if (!path) {
    mem4_free(head_handle);
    return STATUS_NO_MEMORY;
  }
  path->tag = 'M';
  path->subtag = kMoverPath;
  new_path_write(attribute_data(path), x, y);
  s->temp_path = head_handle;
  s->freehand_capacity = 0;
  camera_mover_sync(s);
  return STATUS_OK;
}

Status mover_capture(CameraWindowState* s) {
  if (!(s->flags & kCamMoverRow)) return 9;
  LevelWindow* level = s->level;
  SceneRecord* scene = level->scene;
  // With no name typed the user is asked for one before anything changes.
  if (!level->item_name[0]) {
    if (!(level->item_input.input_flags & INPUT_PROMPT_MASK)) {
      level->item_input.input_flags |= 0x20000000;
      if (level->window.flags & WINDOW_OPEN) notify_activate(&level->item_input.gadget);
    }
    return STATUS_OK;
  }
  AttributeRecord* path_head = mover_state_head(&s->mover_state);
  if (!scene || !path_head) return STATUS_OK;
  PathContext context = capture_context(s);
  mover_undo_record(s);
  ObjectSlot* slot = object_path_parse(&context, level->item_name, nullptr, nullptr, nullptr);
  if (slot && slot == s->mover_state.item) return STATUS_OK;
  if (slot && object_is_container(slot)) {
    message_show_text(kTextFolder, level->item_name);
    return STATUS_OK;
  }
  MemHandle copy = 0;
  if (path_head->next && !(copy = chain_duplicate(path_head->next))) {
    log_error("camera: capture, no memory for the copy");
    message_show(kTextNoMemoryForOperation);
    return STATUS_OK;
  }
  bool was_mover = false;
  AttributeRecord* head = nullptr;
  if (slot) {
    was_mover = object_head(slot)->tag == 'M';
    if (!target_replace_prepare(s, slot)) {
      chain_free(&copy, 0);
      log_error("camera: capture, no room for the undo step");
      message_show(kTextNoMemoryForOperation);
      return STATUS_OK;
    }
    head = object_head(slot);
  } else {
    head = object_create_at_path(level->item_name, &context, 'M', 0);
    if (!head) {
      chain_free(&copy, 0);
      message_show(kTextNoMemoryForOperation);
      return STATUS_OK;
    }
  }
  head->next = copy;
  head->subtag = path_head->subtag;
  level->current_item = head->size;
  if (was_mover) {
    ObjectSlot* target = object_slot_find(scene, head->size & ~kIdModifierMask);
    scene_notify_contents(scene, target ? target->parent & ~kIdModifierMask : 0);
  } else {
    scene_notify_object_and_container(scene, head->size);
  }
  if (path_head == attribute_record(s->temp_path)) stored_path_take(s);
  capture_told(s);
  return STATUS_OK;
}

bool temp_path_unstored(const CameraWindowState* s) {
  const AttributeRecord* head = attribute_record(s->temp_path);
  return head && head->next && attribute_chains_equal(head->next, s->stored_path) != STATUS_OK;
}

void stored_path_free(CameraWindowState* s) {
  if (s->stored_path) chain_free(&s->stored_path, 0);
}

void close_unstored_question(CameraWindowState* s) {
  // A question still open is for what the user asked before: it goes without an answer, this
  // one is asked.
  if (MessageRequest* earlier = s->close_question) {
    earlier->data = nullptr;
    s->close_question = nullptr;
    message_window_close(earlier, 0);
  }
  MessageRequest* request = message_request_new();
  if (!request) return;
  request->text_id = kTextMoveNotCaptured;
  request->button_ids = s->level->leave_mode < 0 ? kCloseButtons : kLeaveButtons;
  request->flags |= MESSAGE_ICON_QUESTION;
  request->completion = close_unstored_answer;
  request->data = s;
  request->owner_link = &s->close_question;
  request->parent = &s->level->window;
  s->close_question = request;
  if (message_open(request, 0) != STATUS_OK) {
    s->close_question = nullptr;
    message_window_close(request, 0);
  }
}

void convert_points_question(CameraWindowState* s) {
  if (s->open_question) message_window_close(s->open_question, 0);
  MessageRequest* request = message_request_new();
  if (!request) return;
  request->text_id = kTextConvertWarning;
  request->button_ids = kConvertButtons;
  request->flags |= 0x200000;
  request->completion = convert_points_answer;
  request->data = s;
  request->owner_link = &s->open_question;
  request->parent = &s->level->window;
  s->open_question = request;
  if (message_open(request, 0) != STATUS_OK) {
    s->open_question = nullptr;
    message_window_close(request, 0);
  }
}

void convert_points_answer(MessageRequest* request, int32_t answer) {
  auto* s = static_cast<CameraWindowState*>(request->data);
  request->data = nullptr;
  request->owner_link = nullptr;
  if (!s) return;
  s->open_question = nullptr;
  if (answer != 1 || !mover_state_head(&s->mover_state)) return;
  uint32_t keys = s->key_span;
  if (s->flags & kCamInterlacedCell) {
    const uint32_t fields = s->field_count;
    keys = (fields + 2 * keys + 1) / (fields + 2);
  }
  s->mover_state.run_length = keys;
  mover_undo_record(s);
  mover_undo_snapshot(s, 0);
  s->undo_pending = 0;
  if (mover_path_to_keys(&s->mover_state) != STATUS_OK) return;
  s->flags |= kCamRowReload;
  mover_edit_notice(s);
}
