// The 'OVMV' handler: descriptor, probe, create, destroy and the step dispatch.
#include "scene/tks_handler.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <algorithm>

#include "files/message_request.h"
#include "foundation/log.h"
#include "scene/object_paths.h"
#include "scene/picture_swap.h"
#include "scene/scene_life.h"
#include "scene/scene_record.h"

namespace {

// A load and a save share these callbacks: create picks the direction and leaves the first step in
// the transfer's user_value, which the run callback then dispatches on.
const FileHandler kTksHandler = {
    tks_handler_create, tks_handler_destroy, tks_probe, tks_handler_run, nullptr,
    make_tag("OVMV"),   kTksCapabilities,    "tks",     nullptr,         nullptr,
};

// Every object of the tree, walking each container's children.
uint32_t objects_count(NameNode* list) {
  uint32_t count = 0;
  for (NameNode* node = list; node; node = node->next) {
    ObjectSlot* slot = object_slot_of(node);
    count += 1;
    // A container counts itself and then what it holds, so one container with two pictures adds 3.
    if (object_is_container(slot)) count += objects_count(slot->children);
  }
  return count;
}

// Finds the tails of the scene's column and x-sheet lists, so that what the file brings is linked
// behind what is there. With an empty list the tail stays null from the calloc in
// tks_handler_create, and the first item read becomes the list head.
void load_setup(TksHandlerState* state, const FileTransfer* transfer) {
  SceneRecord* scene = state->scene;
  state->version = transfer->head[8];
  state->remap.version = state->version;
  // Stored ids carry kIdBit themselves, so it is taken off the base. With an id end of kIdBit +
  // 0x5000 the base is 0x5000, and stored kIdBit + 0x1000 lands on kIdBit + 0x6000.
  state->remap.base = scene->pages ? object_id_end(scene) - kIdBit : 0;
  for (ExposureColumn* column = scene->columns; column; column = column->next) {
    // tks_read_level finds a level's column by number and takes 0 as "no column", so columns that
    // were here before the load cannot be mistaken for ones from the file.
    column->number = 0;
    state->column_last = column;
  }
  state->columns_before = state->column_last;
  for (XsheetRecord* xsheet = scene->xsheets; xsheet; xsheet = xsheet->next) {
    state->xsheet_last = xsheet;
  }
  state->remaining = tks_file_bytes_left(state->file);
  // Until a column, x-sheet or level is opened, settings records belong to the scene itself.
  state->chain_end = &scene->attributes;
  state->open.chain_open = true;
  state->path.mode = kImportNumbered;
  state->progress_total = 100;
}

void save_setup(TksHandlerState* state) {
  SceneRecord* scene = state->scene;
  // Ids are written less this base: a first id of kIdBit + 0x3000 gives base 0x3000 and is stored
  // as plain kIdBit.
  state->save_base = scene->pages ? object_id_first(scene) - kIdBit : 0;
  NameNode* first = scene->root_objects;
  state->next_object = first ? object_id_of(object_slot_of(first)) : 0;
  state->next_depth = 0;
  state->progress_total = objects_count(scene->root_objects);
  // Counted before the first step because the number goes into the head, which is written ahead of
  // the chunks.
  state->chunk_count = tks_save_chunk_count(scene);
}

}  // namespace

const FileHandler* tks_file_handler() { return &kTksHandler; }

bool tks_object_named(SceneRecord* scene, uint32_t id) {
  return (id & kIdBit) && object_slot_find(scene, id & ~kIdModifierMask);
}

bool tks_cell_names_object(SceneRecord* scene, const ExposureColumn* column, uint32_t code) {
  if (cell_is_id(code)) return tks_object_named(scene, code);
  if (!cell_is_remap(code)) return true;
  // A remap code in a column without a table names nothing.
  return column->remap && tks_object_named(scene, column->remap[cell_remap_index(code)]);
}

uint64_t tks_file_bytes_left(int file) {
  struct stat st;
  off_t at = lseek(file, 0, SEEK_CUR);
  // For a pipe, or when the position is unknown, the load goes without the checks against the
  // file's size.
  if (fstat(file, &st) != 0 || !S_ISREG(st.st_mode) || at < 0) return UINT64_MAX;
  return st.st_size > at ? uint64_t(st.st_size - at) : 0;
}

int32_t tks_probe(FileTransfer* transfer) {
  if (!transfer) return 1000;
  if (std::memcmp(transfer->head, "ZEMBOVMV", 8) != 0) return 0;
  return transfer->head[8] < 4 ? 1000 : 100;
}

// Refusals come before the allocation and nothing after it can fail, so no path has to take back
// the use count, the loading flag or the scene reference.
Status tks_handler_create(FileTransfer* transfer) {
  if (!(transfer->flags & kFileScene)) return STATUS_DENIED;
  auto* scene = static_cast<SceneRecord*>(transfer->object);
  if (!scene) return STATUS_DAMAGED;
  const bool load = (transfer->flags & kFileReads) != 0;
  // A load wants the scene free of other handlers, while a save is only turned away during a load.
  if (load && scene->handler_use_count != 0) {
    message_show(kTksTextModifyFailed);
    return STATUS_REFUSED;
  }
  if (!load && (scene->flags & kSceneLoading)) {
    message_show(kTksTextBusy);
    return STATUS_REFUSED;
  }
  auto* state = static_cast<TksHandlerState*>(std::calloc(1, sizeof(TksHandlerState)));
  if (!state) {
    log_error("tks: no memory");
    return STATUS_NO_MEMORY;
  }
  state->file = transfer->file;
  state->scene = scene;
  state->path = path_context_root(scene);
  if (load) {
    load_setup(state, transfer);
    transfer->user_value = kTksStepHead;
  } else {
    save_setup(state);
    transfer->user_value = kTksStepSaveHead;
  }
  transfer->state = state;
  scene->handler_use_count += 1;
  if (load) scene->flags |= kSceneLoading;
  scene_retain(scene);
  return STATUS_OK;
}

Status tks_handler_destroy(FileTransfer* transfer) {
  auto* state = static_cast<TksHandlerState*>(transfer->state);
  // The state pointer is cleared below, so a second call finds nothing to do.
  if (!state) return STATUS_OK;
  SceneRecord* scene = state->scene;
  if (state->held_picture) picture_release(scene, state->held_picture, 1);
  tks_save_batch_release(state);
  if (scene->handler_use_count > 0) scene->handler_use_count -= 1;
  scene->flags &= ~kSceneLoading;
  tks_id_remap_free(&state->remap);
  std::free(state);
  transfer->state = nullptr;
  // Released last, because the steps above still work on the scene.
  scene_release(scene);
  return STATUS_OK;
}

Status tks_handler_run(FileTransfer* transfer) {
  auto* state = static_cast<TksHandlerState*>(transfer->state);
  if (!state) return kTksUnknownStep;
  Status status;
  switch (transfer->user_value) {
    case kTksStepHead:
      status = tks_load_head(transfer, state);
      if (status != STATUS_OK) return status;
      // The step moves on only after a good head, and the first chunk is read in the same call.
      transfer->user_value = kTksStepChunks;
      return tks_load_chunk(transfer, state);
    case kTksStepChunks:
      return tks_load_chunk(transfer, state);
    case kTksStepSaveHead:
      status = tks_save_head(transfer, state);
      if (status != STATUS_OK) return status;
      transfer->user_value = kTksStepSaveObjects;
      return STATUS_CONTINUE;
    case kTksStepSaveObjects:
      status = tks_save_objects(transfer, state);
      fd_write_behind(state->file, &state->behind);
      return status;
    case kTksStepSaveXsheets:
      return tks_save_xsheets(transfer, state);
    default:
      return kTksUnknownStep;
  }
}

int32_t tks_progress(uint32_t count, uint32_t total) {
  if (total == 0) return 255;
  // The count can exceed the total when a file holds more objects than its head says, hence the
  // wide product and the cap. 50 of 200 gives 63.
  if (total <= 100000) return int32_t(std::min<uint64_t>(uint64_t(count) * 255 / total, 255));
  // Dividing first avoids the product; the added 1 keeps the divisor above zero and the result
  // within range: 255000 of 255000 gives 255000 / 1001 = 254.
  return int32_t(std::min<uint32_t>(count / (total / 255 + 1), 255));
}
