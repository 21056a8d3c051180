// Saving a scene as a native scene document: the head and the scene-wide chunks, then the object
// tree in batches bounded by count and bytes (pictures taken back from the swap only for the
// batch being written), then the exposure columns, then the x-sheets with their levels. Records
// are written straight from handle memory: their header is put into file form in place, written
// with the data in one call, and restored at once.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "foundation/byte_order.h"
#include "foundation/crc16.h"
#include "foundation/fd_io.h"
#include "foundation/log.h"
#include "scene/object_paths.h"
#include "scene/picture_swap.h"
#include "scene/run_blocks.h"
#include "scene/scene_record.h"
#include "scene/tks_handler.h"
#include "scene/xsheet_format.h"

namespace {

// A column with this flag takes its number but is not written.
constexpr uint64_t kColumnNotSaved = 0x200;

uint32_t padded(uint32_t size) { return (size + 3) & ~3u; }

// One tagged chunk: head with the masked value, the payload, and zeros up to a whole word.
Status tagged_write(TksHandlerState* state, char a, char b, uint8_t b6, uint8_t b7, uint32_t value,
                    const void* payload, uint32_t size) {
  uint8_t head[TKS_CHUNK_HEAD_SIZE];
  const uint32_t length = uint32_t(TKS_CHUNK_HEAD_SIZE) + padded(size);
  be32_write(head, (uint32_t(TKS_CLASS_TAGGED) << 29) | (length / 4));
  head[4] = uint8_t(a);
  head[5] = uint8_t(b);
  head[6] = b6;
  head[7] = b7;
  be32_write(head + 8, value ^ tks_mask_next(&state->mask));
  static const uint8_t kZeros[4] = {};
  Status status = fd_write_all(state->file, head, sizeof head);
  if (status == STATUS_OK && size) status = fd_write_all(state->file, payload, size);
  if (status == STATUS_OK && padded(size) > size) {
    status = fd_write_all(state->file, kZeros, padded(size) - size);
  }
  return status;
}

// A chunk whose payload is a list of 32-bit words, with their CRC in bytes 6 and 7.
Status words_write(TksHandlerState* state, char a, char b, uint32_t value, const uint8_t* words,
                   uint32_t size) {
  const uint16_t crc = crc16_buffer(words, size);
  return tagged_write(state, a, b, uint8_t(crc >> 8), uint8_t(crc), value, words, size);
}

uint32_t stored_id(const TksHandlerState* state, uint32_t id) {
  return (id & kIdBit) ? id - state->save_base : id;
}

// An object reference as stored; 0 for one that names no object of the scene.
uint32_t stored_object(const TksHandlerState* state, uint32_t id) {
  return tks_object_named(state->scene, id) ? stored_id(state, id) : 0;
}

// The last entry of the column's remap table in use; 0 when it has none.
uint32_t remap_last(const ExposureColumn* column) {
  uint32_t last = 0;
  if (const uint32_t* table = column->remap) {
    for (uint32_t i = 1; i <= TKS_REMAP_WORDS_MAX; ++i)
      if (table[i]) last = i;
  }
  return last;
}

const char* object_name(AttributeRecord* head) {
  return reinterpret_cast<const char*>(attribute_data(head));
}

uint32_t head_length(AttributeRecord* head) {
  return (uint32_t(std::strlen(object_name(head))) + 16) & ~3u;
}

uint32_t record_length(const AttributeRecord* record) { return (record->size + 15) & ~3u; }

// The bytes an object takes in the file: its head and every record that is saved.
uint32_t object_bytes(AttributeRecord* head) {
  uint32_t bytes = head_length(head);
  for (AttributeRecord* r = attribute_record(head->next); r; r = attribute_record(r->next)) {
    if (!(r->flags & kRecordNotSaved)) bytes += record_length(r);
  }
  return bytes;
}

// The object after slot in pre-order: a container's first child, else the next sibling of the
// object or of the nearest container it closes.
ObjectId walk_next(SceneRecord* scene, ObjectSlot* slot, uint32_t* depth) {
  if (object_is_container(slot) && slot->children) {
    *depth += 1;
    return object_id_of(object_slot_of(slot->children));
  }
  while (slot) {
    if (slot->node.next) return object_id_of(object_slot_of(slot->node.next));
    if (*depth == 0) return 0;
    slot = object_container(slot, scene);
    *depth -= 1;
  }
  return 0;
}

Status chain_records_write(TksHandlerState* state, MemHandle first, uint8_t chunk_class) {
  for (AttributeRecord* r = attribute_record(first); r; r = attribute_record(r->next)) {
    if (r->flags & kRecordNotSaved) continue;
    r->flags &= uint8_t(~TKS_RECORD_OBJECT_HEAD);
    Status status = tks_write_chain_run(r, state->file, chunk_class, record_length(r), 0);
    if (status != STATUS_OK) return status;
  }
  return STATUS_OK;
}

Status object_head_write(TksHandlerState* state, ObjectSlot* slot) {
  AttributeRecord* head = object_head(slot);
  uint8_t flags = uint8_t(head->flags & ~(TKS_RECORD_NO_CHILDREN | TKS_RECORD_LAST));
  flags |= TKS_RECORD_OBJECT_HEAD;
  if (!slot->node.next) flags |= TKS_RECORD_LAST;
  if (object_is_container(slot) && !slot->children) flags |= TKS_RECORD_NO_CHILDREN;
  head->flags = flags;
  return tks_write_chain_run(head, state->file, TKS_CLASS_OBJECT, head_length(head),
                             state->save_base);
}

// Writes on with the batch's objects, each its head and then its records, until the batch is
// written or a step's share of bytes has been: of a big record (a big picture's data) or of many
// records of one object (the blocks of a long sound). The rest follows in the next step, from
// where this one stopped.
Status batch_write(TksHandlerState* state) {
  SceneRecord* scene = state->scene;
  uint32_t step_bytes = 0;
  while (state->batch_done < state->batch_count) {
    ObjectSlot* slot = object_slot_find(scene, state->batch[state->batch_done]);
    if (!slot || !object_head(slot)) return STATUS_DAMAGED;
    if (!state->head_written) {
      Status status = object_head_write(state, slot);
      if (status != STATUS_OK) return status;
      state->head_written = true;
      state->record_next = object_head(slot)->next;
      state->record_done = 0;
    }
    while (AttributeRecord* r = attribute_record(state->record_next)) {
      if (r->flags & kRecordNotSaved) {
        state->record_next = r->next;
        continue;
      }
      if (state->record_done == 0) r->flags &= uint8_t(~TKS_RECORD_OBJECT_HEAD);
      const uint32_t length = record_length(r);
      const uint32_t share = kTksWriteSlice - step_bytes;
      const uint32_t end = length - state->record_done > share ? state->record_done + share : length;
      Status status = tks_write_chain_part(r, state->file, TKS_CLASS_OBJECT, length, 0,
                                           state->record_done, end);
      if (status != STATUS_OK) return status;
      step_bytes += end - state->record_done;
      if (end < length) {
        state->record_done = end;
        return STATUS_OK;
      }
      state->record_done = 0;
      state->record_next = r->next;
      if (step_bytes >= kTksWriteSlice) return STATUS_OK;
    }
    state->head_written = false;
    state->batch_done += 1;
  }
  return STATUS_OK;
}

// A column as "XS", its chain, its "IB" and its "DT" chunks; tks_save_chunk_count has readied it.
// References to objects the scene does not have are written as none.
Status column_write(TksHandlerState* state, ExposureColumn* column) {
  SceneRecord* scene = state->scene;
  uint8_t payload[8];
  be32_write(payload, stored_object(state, column->owner_key));
  std::memcpy(payload + 4, column->content_name, 4);
  Status status = tagged_write(state, 'X', 'S', 0, 0, column->number, payload, sizeof payload);
  if (status == STATUS_OK) status = tks_write_chain(state, column->attributes);
  if (status != STATUS_OK) return status;
  if (const uint32_t last = remap_last(column)) {
    uint8_t* words = state->work;
    for (uint32_t i = 1; i <= last; ++i) {
      be32_write(words + 4 * (i - 1), stored_object(state, column->remap[i]));
    }
    status = words_write(state, 'I', 'B', 0, words, last * 4);
    if (status != STATUS_OK) return status;
  }
  uint8_t runs[kRunsPerBlock * sizeof(ExposureRun)];
  for (ExposureBlock* block = column->first_block; block; block = block->next) {
    if (block->count == 0) continue;
    for (uint32_t i = 0; i < block->count; ++i) {
      const uint32_t code = block->runs[i].code;
      be32_write(runs + 8 * i, block->runs[i].length);
      be32_write(runs + 8 * i + 4,
                 tks_cell_names_object(scene, column, code) ? stored_id(state, code) : 0);
    }
    status = words_write(state, 'D', 'T', block->frames, runs, block->count * 8);
    if (status != STATUS_OK) return status;
  }
  return STATUS_OK;
}

Status columns_write(TksHandlerState* state) {
  uint32_t number = 0;
  for (ExposureColumn* column = state->scene->columns; column; column = column->next) {
    column->number = ++number;
    if (column->flags & kColumnNotSaved) continue;
    Status status = column_write(state, column);
    if (status != STATUS_OK) return status;
  }
  return STATUS_OK;
}

// A name chunk's text: the name, its terminator and zeros up to a whole word.
Status named_write(TksHandlerState* state, char a, char b, uint8_t b7, uint32_t value,
                   const uint8_t* fixed, uint32_t fixed_size, const char* name) {
  const uint32_t name_size = name && name[0] ? uint32_t(std::strlen(name)) + 1 : 0;
  auto* payload = static_cast<uint8_t*>(std::malloc(fixed_size + name_size + 4));
  if (!payload) return STATUS_NO_MEMORY;
  std::memcpy(payload, fixed, fixed_size);
  if (name_size) std::memcpy(payload + fixed_size, name, name_size);
  if (name_size) b7 |= 1;
  Status status = tagged_write(state, a, b, 0, b7, value, payload, fixed_size + name_size);
  std::free(payload);
  return status;
}

bool level_column_written(const ColumnEntry* level) {
  return level->column && !(level->column->flags & kColumnNotSaved);
}

}  // namespace

Status tks_write_chain_run(AttributeRecord* record, int file, uint8_t chunk_class, uint32_t length,
                           uint32_t base) {
  return tks_write_chain_part(record, file, chunk_class, length, base, 0, length);
}

Status tks_write_chain_part(AttributeRecord* record, int file, uint8_t chunk_class,
                            uint32_t length, uint32_t base, uint32_t from, uint32_t end) {
  const bool head = chunk_class == TKS_CLASS_OBJECT && (record->flags & TKS_RECORD_OBJECT_HEAD);
  const uint32_t used = kAttributeHeaderSize +
                        (head ? uint32_t(std::strlen(object_name(record))) + 1 : record->size);
  auto* bytes = reinterpret_cast<uint8_t*>(record);
  // Padding bytes are part of the record's block; they are written as zeros.
  if (from == 0 && length > used) std::memset(bytes + used, 0, length - used);
  Status status;
  if (from < kAttributeHeaderSize) {
    AttributeRecord saved = *record;
    be32_write(bytes, (uint32_t(chunk_class) << 29) | (length / 4));
    be32_write(bytes + 8, head ? record->size - base : record->size);
    status = fd_write_all(file, bytes + from, end - from);
    *record = saved;
  } else {
    status = fd_write_all(file, bytes + from, end - from);
  }
  if (end == length) record->flags |= kRecordWritten;
  return status;
}

Status tks_write_chain(TksHandlerState* state, MemHandle first) {
  return chain_records_write(state, first, TKS_CLASS_SETTINGS);
}

namespace {

uint32_t chain_saved_count(MemHandle first) {
  uint32_t count = 0;
  for (AttributeRecord* r = attribute_record(first); r; r = attribute_record(r->next)) {
    if (!(r->flags & kRecordNotSaved)) count += 1;
  }
  return count;
}

}  // namespace

uint32_t tks_save_chunk_count(SceneRecord* scene) {
  uint32_t count = 3 + chain_saved_count(scene->attributes);  // "NM", "TS", "TK", the chain
  for (ExposureColumn* column = scene->columns; column; column = column->next) {
    if (column->flags & kColumnNotSaved) continue;
    if (column->remap) column_remap_compact(column, 1);
    column_pack_blocks(column);
    count += 1 + chain_saved_count(column->attributes) + (remap_last(column) ? 1 : 0);
    for (ExposureBlock* block = column->first_block; block; block = block->next) {
      if (block->count) count += 1;
    }
  }
  for (XsheetRecord* xsheet = scene->xsheets; xsheet; xsheet = xsheet->next) {
    count += 1 + chain_saved_count(xsheet->attributes);
    for (ColumnEntry* level = xsheet->levels; level; level = level->next) {
      count += 1 + chain_saved_count(level->attributes);
    }
  }
  return count;
}

Status tks_save_head(FileTransfer*, TksHandlerState* state) {
  SceneRecord* scene = state->scene;
  uint8_t head[TKS_HEAD_FIXED_SIZE + TKS_HEAD_ENTRY_SIZE] = {};
  std::memcpy(head, "ZEMBOVMV", 8);
  uint8_t* entry = head + TKS_HEAD_FIXED_SIZE;
  std::memcpy(entry, TKS_OWN_ENTRY_MARK, sizeof TKS_OWN_ENTRY_MARK);
  be32_write(entry + TKS_OWN_ENTRY_COUNT_AT, state->chunk_count);
  const uint16_t crc = crc16_buffer(head + TKS_HEAD_FIXED_SIZE, TKS_HEAD_ENTRY_SIZE);
  head[8] = TKS_VERSION_CURRENT;
  head[9] = 1;
  be16_write(head + 10, crc);
  be32_write(head + 12, state->progress_total);
  state->mask = crc;
  Status status = fd_write_all(state->file, head, sizeof head);
  if (status != STATUS_OK) return status;

  const char* scene_name = scene->name ? scene->name : "";
  const char* movie_name = scene->movie && scene->movie->name ? scene->movie->name : "";
  const uint32_t scene_length = std::min<uint32_t>(uint32_t(std::strlen(scene_name)), 0xFFFF);
  const uint32_t movie_length = std::min<uint32_t>(uint32_t(std::strlen(movie_name)), 0xFFFF);
  auto* names = static_cast<uint8_t*>(std::malloc(scene_length + movie_length + 1));
  if (!names) return STATUS_NO_MEMORY;
  std::memcpy(names, scene_name, scene_length);
  std::memcpy(names + scene_length, movie_name, movie_length);
  status = tagged_write(state, 'N', 'M', uint8_t(scene_length >> 8), uint8_t(scene_length),
                        movie_length << 16, names, scene_length + movie_length);
  std::free(names);
  if (status != STATUS_OK) return status;
  uint8_t second[4];
  be32_write(second, scene->time_stamp.second);
  status = tagged_write(state, 'T', 'S', 0, 0, scene->time_stamp.day, second, 4);
  if (status == STATUS_OK) status = tagged_write(state, 'T', 'K', 0, 0, 1, nullptr, 0);
  if (status == STATUS_OK) status = tks_write_chain(state, scene->attributes);
  return status;
}

Status tks_save_objects(FileTransfer* transfer, TksHandlerState* state) {
  SceneRecord* scene = state->scene;
  if (state->batch_count == 0) {
    if (!state->next_object) {
      transfer->progress = 255;
      transfer->user_value = kTksStepSaveXsheets;
      Status status = columns_write(state);
      return status == STATUS_OK ? STATUS_CONTINUE : status;
    }
    uint32_t sizes[kTksBatchObjects];
    uint32_t count = 0;
    uint64_t bytes = 0;
    ObjectId next = state->next_object;
    Status status = STATUS_OK;
    while (next && count < kTksBatchObjects && bytes <= kTksByteBudget) {
      ObjectSlot* slot = object_slot_find(scene, next);
      if (!slot || !object_head(slot)) {
        status = STATUS_DAMAGED;
        break;
      }
      const Status brought = picture_swap_in(scene, next);
      state->batch[count] = next;
      sizes[count] = object_bytes(object_head(slot));
      bytes += sizes[count];
      count += 1;
      state->batch_count = count;
      if (brought != STATUS_OK) {
        // The full picture went with its swap file: writing the reduced one in its place would
        // lose the picture from the file while the save reports success.
        log_error("tks: a picture's full data cannot be read back; the scene is not written");
        status = STATUS_IO;
        break;
      }
      next = walk_next(scene, slot, &state->next_depth);
    }
    state->batch_done = 0;
    state->head_written = false;
    state->progress_count += count;
    if (status == STATUS_OK && count > 2) {
      uint8_t* words = state->work;
      for (uint32_t i = 0; i < count; ++i) be32_write(words + 4 * i, sizes[i]);
      status = words_write(state, 'C', 'A', uint32_t(bytes), words, count * 4);
    }
    if (status != STATUS_OK) {
      tks_save_batch_release(state);
      return status;
    }
    state->next_object = next;
  }
  const Status status = batch_write(state);
  if (status != STATUS_OK || state->batch_done == state->batch_count) {
    tks_save_batch_release(state);
  }
  if (status != STATUS_OK) return status;
  if (state->batch_count == 0) {
    transfer->progress = tks_progress(state->progress_count, state->progress_total);
  }
  return STATUS_CONTINUE;
}

void tks_save_batch_release(TksHandlerState* state) {
  for (uint32_t i = 0; i < state->batch_count; ++i) picture_release(state->scene, state->batch[i], 0);
  state->batch_count = state->batch_done = 0;
  state->head_written = false;
}

Status tks_save_xsheets(FileTransfer*, TksHandlerState* state) {
  for (XsheetRecord* xsheet = state->scene->xsheets; xsheet; xsheet = xsheet->next) {
    uint8_t rate[4];
    be32_write(rate, xsheet_frame_rate(xsheet) | 0x80000000u);
    Status status = named_write(state, 'S', 'C', 0, uint32_t(xsheet->minus_one_word), rate, 4,
                                xsheet->name);
    if (status == STATUS_OK) status = tks_write_chain(state, xsheet->attributes);
    for (ColumnEntry* level = xsheet->levels; level && status == STATUS_OK; level = level->next) {
      uint8_t settings[44];
      uint8_t b7 = 0;
      tks_level_encode(level, settings, &b7);
      const uint32_t number = level_column_written(level) ? level->column->number : 0;
      status = named_write(state, 'X', 'L', b7, number, settings, sizeof settings, level->name);
      if (status == STATUS_OK) status = tks_write_chain(state, level->attributes);
    }
    if (status != STATUS_OK) return status;
  }
  return STATUS_OK;
}
