// Loading a native scene document: the head, then one chunk per step. Objects are placed in the
// scene's object tree under their stored ids where those are free, and every stored id (object
// heads, cells, remap tables, column owners) is translated through the remap pages. Every chunk
// head is checked against the bytes left in the file, every size and run before anything is
// allocated or linked.
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "foundation/byte_order.h"
#include "foundation/fd_io.h"
#include "foundation/log.h"
#include "foundation/text_string.h"
#include "scene/column_edits.h"
#include "scene/object_paths.h"
#include "scene/picture_swap.h"
#include "scene/movie_watchers.h"
#include "scene/scene_life.h"
#include "scene/scene_list.h"
#include "scene/scene_notify.h"
#include "scene/scene_record.h"
#include "scene/tks_handler.h"
#include "scene/undo_journal.h"

namespace {

// Must equal what tks_file_bytes_left answers for an unknown size; it turns off the byte
// accounting below.
constexpr uint64_t kUnknownSize = UINT64_MAX;
constexpr uint32_t kNameBufferSize = 256;
constexpr uint32_t kDayMax = 18261999;
constexpr uint32_t kSecondMax = 86399;

// Charges the bytes against the file's remainder before reading, so a request beyond the end is
// refused without touching the file. With an unknown size only the read itself can report a short
// file.
Status bytes_read(TksHandlerState* state, void* data, uint64_t n) {
  if (n == 0) return STATUS_OK;
  if (state->remaining != kUnknownSize) {
    if (n > state->remaining) return STATUS_DAMAGED;
    state->remaining -= n;
  }
  return fd_read_exact(state->file, data, size_t(n));
}

Status bytes_skip(TksHandlerState* state, uint64_t n) {
  if (n == 0) return STATUS_OK;
  if (state->remaining != kUnknownSize) {
    if (n > state->remaining) return STATUS_DAMAGED;
    state->remaining -= n;
    // A seek beyond the end of a file succeeds, so only the comparison above catches a short file.
    // If the seek fails, the bytes are read away below; they are already charged and must not be
    // charged again.
    if (lseek(state->file, off_t(n), SEEK_CUR) >= 0) return STATUS_OK;
  }
  uint8_t sink[4096];
  while (n > 0) {
    size_t piece = size_t(std::min<uint64_t>(n, sizeof sink));
    Status status = fd_read_exact(state->file, sink, piece);
    if (status != STATUS_OK) return status;
    n -= piece;
  }
  return STATUS_OK;
}

// A record of L bytes in handle memory with the chunk's header and its payload read from the
// file; the size word keeps the chunk's value (data size, or an object head's stored id).
AttributeRecord* record_read(TksHandlerState* state, const TksChunkHead& head, MemHandle* handle,
                             Status* status) {
  // The record header takes the place of the 12-byte chunk head, so the chunk's whole length is
  // also the size of the record in memory.
  auto* record = static_cast<AttributeRecord*>(mem4_alloc(head.length, handle));
  if (!record) {
    *status = STATUS_NO_MEMORY;
    return nullptr;
  }
  *record = {0, head.b4, head.b5, head.b6, uint8_t((head.b7 & kRecordStoredBits) | kRecordLoaded),
             head.value};
  *status = bytes_read(state, attribute_data(record), tks_payload_size(head));
  // The handle is freed here, so a caller that gets null must leave it alone.
  if (*status != STATUS_OK) {
    mem4_free(*handle);
    return nullptr;
  }
  return record;
}

// A stored id in the loaded scene. An id that no longer carries the id bit after translation
// cannot be placed in the scene: damage.
Status id_translate(const TksHandlerState* state, uint32_t stored, uint32_t* out) {
  const TksIdRemap& remap = state->remap;
  *out = tks_id_remap_lookup(remap.base, remap.version, remap.pages, stored);
  // Adding the base can wrap: stored 0xFFFFF000 with base 0x1000 and no remap page gives 0, which
  // has lost the id bit.
  return (*out & kIdBit) ? STATUS_OK : STATUS_DAMAGED;
}

// A cell code as stored in a "DT" run, in its form in memory.
Status cell_translate(const TksHandlerState* state, uint32_t code, uint32_t* out) {
  if (state->version >= TKS_VERSION_CURRENT) {
    // In the current form only ids depend on the scene; other codes are taken over unchanged.
    if (cell_is_id(code)) return id_translate(state, code, out);
    *out = code;
    return STATUS_OK;
  }
  // Older ids have bit 24 set, so a value that fits in 24 bits is some other kind of cell.
  if (code > 0x00FFFFFFu) return id_translate(state, code, out);
  const bool b22 = code & 0x400000u, b23 = code & 0x800000u;
  // Bits 0-20 stay and bit 21 moves to bit 23. So 0x600005 (bits 22 and 21) becomes 0x40800005,
  // and 0x800005 (bit 23 alone) becomes 0x41000005. With bits 22 and 23 both set the cell becomes
  // empty, with neither the code stays as it is.
  const uint32_t kept = (code & 0x1FFFFFu) | ((code & 0x200000u) ? 0x800000u : 0);
  if (b22 && !b23) {
    *out = 0x40000000u | kept;
  } else if (b23 && !b22) {
    *out = 0x41000000u | kept;
  } else {
    *out = b22 ? 0 : code;
  }
  return STATUS_OK;
}

// Gathers the insertions into one container into a single notice. It reports the container the
// path stands in, so it has to be called before the path moves to another one.
void contents_notice(TksHandlerState* state) {
  if (!state->contents_changed) return;
  state->contents_changed = false;
  scene_notify_contents(state->scene, state->path.container_id);
}

// After an object that was the last in its container: leave that container, and go on leaving
// while the container left was itself the last in its own.
void containers_leave(TksHandlerState* state) {
  while (state->container_depth > 0) {
    contents_notice(state);
    ObjectSlot* left = state->path.container_slot;
    state->container_depth -= 1;
    // At depth 0 the path goes back to the scene's root, which is entered as a null container.
    ObjectSlot* up = state->container_depth && left ? object_container(left, state->scene) : nullptr;
    path_context_enter(up, &state->path);
    // With B last in A, and A not last at the root, the end of B leaves B, goes on to leave A, and
    // stops there.
    if (!left || !(object_head(left)->flags & TKS_RECORD_LAST)) break;
  }
}

// Sends the following records to a new holder. It also ends skipping, since those records no
// longer belong to an object that was refused.
void chain_open_at(TksHandlerState* state, MemHandle* holder) {
  state->chain_end = holder;
  state->open.chain_open = true;
  state->skipping = false;
}

Status object_head_read(TksHandlerState* state, const TksChunkHead& head) {
  const uint32_t payload = tks_payload_size(head);
  if (payload == 0) return STATUS_DAMAGED;
  // Settings records are damage from here until a column, x-sheet or level opens a chain again;
  // the object's own records come as object chunks and do not need an open chain.
  state->open.chain_open = false;
  state->skipping = false;
  MemHandle handle = 0;
  Status status;
  AttributeRecord* record = record_read(state, head, &handle, &status);
  if (!record) return status;
  // The name is later read as a zero-terminated string, so its end must lie inside the payload
  // before the record is passed on.
  if (tks_object_name_check(attribute_data(record), payload) != STATUS_OK) {
    mem4_free(handle);
    return STATUS_DAMAGED;
  }
  return tks_read_object(state, record, handle);
}

Status names_read(TksHandlerState* state, const TksChunkHead& head) {
  const uint32_t payload = tks_payload_size(head);
  // The name's length stands in two head bytes, high byte first. tks_tagged_check has compared it
  // with the payload, which the subtraction below relies on.
  const uint32_t length = uint32_t((head.b6 << 8) | head.b7);
  if (length == 0) return bytes_skip(state, payload);
  char* name = static_cast<char*>(std::malloc(length + 1));
  // Lack of memory costs only the scene's name: the payload is skipped and the load goes on.
  if (!name) return bytes_skip(state, payload);
  Status status = bytes_read(state, name, length);
  if (status == STATUS_OK) {
    name[length] = 0;
    name_buffer_set(&state->scene->name, name);
    status = bytes_skip(state, payload - length);
  }
  std::free(name);
  return status;
}

Status stamp_read(TksHandlerState* state, const TksChunkHead& head) {
  const uint32_t payload = tks_payload_size(head);
  if (head.b6 != 0 || payload == 0) return bytes_skip(state, payload);
  uint8_t bytes[4];
  Status status = bytes_read(state, bytes, 4);
  if (status != STATUS_OK) return status;
  const uint32_t second = be32_read(bytes);
  // Day and second are tested together before either is stored. A stamp out of range leaves the
  // scene's own in place and is not treated as damage.
  if (second <= kSecondMax && head.value <= kDayMax) {
    state->scene->time_stamp = {head.value, second};
    state->scene->flags |= kSceneStampFromFile;
  }
  return bytes_skip(state, payload - 4);
}

Status column_read(TksHandlerState* state, const TksChunkHead& head) {
  uint8_t bytes[8];
  Status status = bytes_read(state, bytes, 8);
  if (status != STATUS_OK) return status;
  uint32_t owner = be32_read(bytes);
  if (owner & kIdBit) {
    // Owners are translated like cells, because the owning object may have received another id in
    // this scene.
    if (id_translate(state, owner, &owner) != STATUS_OK) return STATUS_DAMAGED;
  } else {
    owner = 0;
  }
  ExposureColumn* column = column_record_new();
  if (!column) return STATUS_NO_MEMORY;
  SceneRecord* scene = state->scene;
  // Levels refer to their column by this number, see tks_read_level.
  column->number = head.value;
  std::memcpy(column->content_name, bytes + 4, 4);
  column->content_name[4] = 0;
  column->owner_key = owner;
  column->owner = scene;
  if (state->column_last) {
    list_link_after(state->column_last, column);
  } else {
    list_link_head(&scene->columns, column);
  }
  state->column_last = column;
  state->column = column;
  // Without this reset the runs of a column with no table would be checked against the size of the
  // previous column's table.
  state->remap_words = 0;
  chain_open_at(state, &column->attributes);
  state->open.column_open = state->open.runs_open = state->open.remap_allowed = true;
  state->open.column_has_remap = column->remap != nullptr;
  state->columns_read = true;
  column_cursor_init(&state->cursor, column, 0);
  return STATUS_OK;
}

Status remap_read(TksHandlerState* state, const TksChunkHead& head) {
  // Cleared even for an empty chunk, so a column takes at most one "IB", and that before its runs.
  state->open.remap_allowed = false;
  const uint32_t words = tks_payload_size(head) / 4;
  if (words == 0) return STATUS_OK;
  // The size check allows 63 words, 252 bytes, which fit the work buffer.
  uint8_t* bytes = state->work;
  Status status = bytes_read(state, bytes, words * 4);
  if (status != STATUS_OK) return status;
  ExposureColumn* column = state->column;
  // Asked for its effect: the column must have a table before entries are stored in it.
  if (!column_remap_entry(column, 0) || !column->remap) return STATUS_NO_MEMORY;
  // Entry 0 is not filled from the file: the first stored word goes to remap[1], the second to
  // remap[2].
  for (uint32_t i = 1; i <= words; ++i) {
    uint32_t value = be32_read(bytes + 4 * (i - 1));
    const bool is_id = state->version >= TKS_VERSION_CURRENT ? (value & kIdBit) != 0
                                                              : value > 0x00FFFFFFu;
    if (is_id) {
      if (id_translate(state, value, &value) != STATUS_OK) return STATUS_DAMAGED;
      // Table entries hold the plain id, without modifier bits.
      value &= ~kIdModifierMask;
    } else if (state->version >= TKS_VERSION_CURRENT && value != 0) {
      // In a current file an entry is an id or 0, and anything else is damage; in an older file
      // such a value just becomes an empty entry.
      return STATUS_DAMAGED;
    } else {
      value = 0;
    }
    column->remap[i] = value;
  }
  // tks_runs_check uses this count to refuse cells that name an entry beyond the table.
  state->remap_words = words;
  state->open.column_has_remap = true;
  return STATUS_OK;
}

Status runs_read(TksHandlerState* state, const TksChunkHead& head) {
  state->open.remap_allowed = false;
  const uint32_t count = tks_payload_size(head) / sizeof(ExposureRun);
  if (count == 0) return STATUS_OK;
  auto* runs = static_cast<ExposureRun*>(std::malloc(size_t(count) * sizeof(ExposureRun)));
  if (!runs) return STATUS_NO_MEMORY;
  ExposureColumn* column = state->column;
  Status status = bytes_read(state, runs, uint64_t(count) * sizeof(ExposureRun));
  if (status == STATUS_OK) {
    // The check wants the runs as stored, so it has to come before the loop below rewrites them in
    // place. It also adds their lengths to the column's present total to catch an overflow.
    status = tks_runs_check(reinterpret_cast<const uint8_t*>(runs), count, column->total_length,
                            state->remap_words, state->version);
  }
  // Each run is converted over its own 8 bytes, both words being read before the slot is
  // overwritten. The first id that cannot be translated ends the loop, and then none of the
  // chunk's runs is inserted.
  for (uint32_t i = 0; i < count && status == STATUS_OK; ++i) {
    const uint8_t* stored = reinterpret_cast<const uint8_t*>(&runs[i]);
    const uint32_t length = be32_read(stored);
    uint32_t code = 0;
    status = cell_translate(state, be32_read(stored + 4), &code);
    runs[i] = {length, code};
  }
  if (status == STATUS_OK) {
    // A cursor at the column's end answers that it reached the end.
    column_cursor_init(&state->cursor, column, column->total_length);
    status = column_insert_runs_raw(&state->cursor, runs, count);
    if (status == STATUS_NONE) status = STATUS_OK;  // runs were joined with their neighbours
  }
  std::free(runs);
  return status;
}

// A name of size bytes from the file: taken up to its first zero byte, or whole when it has none.
Status name_read(TksHandlerState* state, uint32_t size, char** name) {
  *name = nullptr;
  // No bytes means no name: the caller gets null with STATUS_OK, and has to test for it.
  if (size == 0) return STATUS_OK;
  char* text = static_cast<char*>(std::malloc(size_t(size) + 1));
  if (!text) return STATUS_NO_MEMORY;
  Status status = bytes_read(state, text, size);
  if (status != STATUS_OK) {
    std::free(text);
    return status;
  }
  text[size] = 0;
  *name = text;
  return STATUS_OK;
}

Status xsheet_read(TksHandlerState* state, const TksChunkHead& head) {
  // 12 bytes of chunk head and 4 of rate come before the name, so a 24-byte chunk has 8 name
  // bytes. A length below 16 would wrap, which is why tks_tagged_check runs first.
  const uint32_t name_size = head.length - 16;
  uint8_t rate[4];
  Status status = bytes_read(state, rate, 4);
  if (status != STATUS_OK) return status;
  char* name = nullptr;
  status = name_read(state, name_size, &name);
  if (status != STATUS_OK) return status;
  XsheetRecord* xsheet = xsheet_record_new();
  if (!xsheet || (name && name[0] && !name_buffer_set(&xsheet->name, name))) {
    if (xsheet) xsheet_record_free(xsheet);
    std::free(name);
    return STATUS_NO_MEMORY;
  }
  std::free(name);
  // The x-sheet's file word is the word that is -1 in a new x-sheet.
  xsheet->minus_one_word = int32_t(head.value);
  SceneRecord* scene = state->scene;
  // Levels read so far belong to the previous x-sheet; their notice has to go out while
  // state->xsheet still points to it.
  if (state->levels_added) {
    state->levels_added = false;
    scene_notify(scene, kNotifyLevelsRead, state->xsheet, 0, 0);
  }
  xsheet->scene = scene;
  if (state->xsheet_last) {
    list_link_after(state->xsheet_last, xsheet);
  } else {
    list_link_head(&scene->xsheets, xsheet);
  }
  state->xsheet_last = state->xsheet = xsheet;
  // The next level starts the new x-sheet's list instead of being linked behind a level of the old
  // one.
  state->level_last = nullptr;
  state->open.xsheet_open = true;
  chain_open_at(state, &xsheet->attributes);
  return STATUS_OK;
}

Status tagged_read(TksHandlerState* state, TksChunkHead& head) {
  // The mask advances for each tagged chunk, also for unknown tags and for chunks refused below.
  // Leaving one out would garble the value words of the chunks after it.
  if (state->version >= 2) head.value ^= tks_mask_next(&state->mask);
  if (tks_tagged_check(head) != STATUS_OK) return STATUS_DAMAGED;
  if (tks_chunk_order_check(state->open, head) != STATUS_OK) return STATUS_DAMAGED;
  switch (tks_chunk_tag(head)) {
    case tks_tag('N', 'M'): return names_read(state, head);
    case tks_tag('T', 'S'): return stamp_read(state, head);
    case tks_tag('T', 'K'):
      // tks_read_object tests bit 0 to decide whether current-form records keep their stored
      // owner.
      state->file_flags = head.value;
      return bytes_skip(state, tks_payload_size(head));
    case tks_tag('C', 'A'): return bytes_skip(state, tks_payload_size(head));
    case tks_tag('X', 'S'): return column_read(state, head);
    case tks_tag('I', 'B'): return remap_read(state, head);
    case tks_tag('D', 'T'): return runs_read(state, head);
    case tks_tag('S', 'C'): return xsheet_read(state, head);
    case tks_tag('X', 'L'): return tks_read_level(state, head, true);
    case tks_tag('L', 'V'): return tks_read_level(state, head, false);
    default:
      log_remark("tks: unknown chunk found");
      return bytes_skip(state, tks_payload_size(head));
  }
}

Status chunk_dispatch(FileTransfer* transfer, TksHandlerState* state, TksChunkHead& head) {
  // Counted before the chunk is handled, so unknown tagged chunks count too, as they do for the
  // writer's total.
  if (tks_chunk_counted(head)) state->chunks_read += 1;
  if (head.chunk_class == TKS_CLASS_SETTINGS) {
    if (!state->open.chain_open) return STATUS_DAMAGED;
    return tks_read_chunk(state, head);
  }
  if (head.chunk_class != TKS_CLASS_OBJECT) return tagged_read(state, head);
  Status status;
  if (tks_is_object_head(head)) {
    status = object_head_read(state, head);
  } else if (state->skipping) {
    // Records of a refused object are passed over but still checked, so damage in them is not
    // missed.
    status = tks_record_check(head) == STATUS_OK ? bytes_skip(state, tks_payload_size(head))
                                                 : STATUS_DAMAGED;
  } else {
    status = tks_read_chunk(state, head);
  }
  transfer->progress = tks_progress(state->progress_count, state->progress_total);
  return status;
}

// A column's owner, remap entries and cells that name no object of the scene become none, 0 and
// empty cells.
void column_dangling_drop(SceneRecord* scene, ExposureColumn* column) {
  if (column->owner_key && !tks_object_named(scene, column->owner_key)) column->owner_key = 0;
  // The table is cleaned before the cells. A cell that goes through an entry set to 0 here then
  // names no object either, and becomes empty in the loop below.
  if (uint32_t* table = column->remap) {
    for (uint32_t i = 1; i <= TKS_REMAP_WORDS_MAX; ++i)
      if (table[i] && !tks_object_named(scene, table[i])) table[i] = 0;
  }
  for (ExposureBlock* block = column->first_block; block; block = block->next) {
    for (uint32_t i = 0; i < block->count; ++i) {
      if (tks_cell_names_object(scene, column, block->runs[i].code)) continue;
      block->runs[i].code = 0;
      // An emptied cell can now equal its neighbour, as when 3 frames of a lost object stand
      // beside 2 empty frames, so the block is marked.
      block->flags |= kBlockMayHoldEqual;
    }
  }
}

// The end of this scene's chunks: fewer objects or counted chunks than the head promises is a
// file cut short; the columns read may name only objects the scene has.
Status load_end(TksHandlerState* state, Status status) {
  // progress_count includes objects that were refused, so a skipped object does not look like a
  // missing one. A promise of 0 switches the test off for either count.
  if (state->progress_count < state->head_objects ||
      (state->head_chunks && state->chunks_read != state->head_chunks)) {
    log_remark("tks: the file ends before its last chunk");
    return STATUS_DAMAGED;
  }
  SceneRecord* scene = state->scene;
  // Starts at the first column this load linked; columns that were in the scene before are left
  // alone. The ids can be judged only now, when the objects have been read.
  ExposureColumn* first = state->columns_before ? state->columns_before->next : scene->columns;
  for (ExposureColumn* column = first; column; column = column->next) {
    column_dangling_drop(scene, column);
  }
  return status;
}

}  // namespace

Status tks_load_head(FileTransfer* transfer, TksHandlerState* state) {
  const uint8_t entries = transfer->head[9];
  // The entry count sizes the read into the work buffer, so it is checked first: 64 entries need
  // 16 + 64 * 32 = 2064 bytes, exactly the buffer's size.
  if (entries == 0 || entries > TKS_HEAD_ENTRIES_MAX) {
    log_remark("tks head loading failed");
    return STATUS_DAMAGED;
  }
  uint8_t* bytes = state->work;
  // The first 12 bytes were read before this step and are taken from the transfer; together with
  // the rest they form the continuous head that the checksum test needs.
  std::memcpy(bytes, transfer->head, TKS_CHUNK_HEAD_SIZE);
  // 4 bytes complete the fixed 16, then come the entries: one entry makes 36.
  const size_t rest = 4 + size_t(entries) * TKS_HEAD_ENTRY_SIZE;
  Status status = bytes_read(state, bytes + TKS_CHUNK_HEAD_SIZE, rest);
  if (status != STATUS_OK) {
    log_remark("tks head loading failed");
    return status;
  }
  TksHead head;
  status = tks_head_check(bytes, TKS_CHUNK_HEAD_SIZE + rest, &head);
  if (status != STATUS_OK) {
    if (status == TKS_STATUS_CHECKSUM) log_remark("file head CRC checksum corrupted");
    log_remark("tks head loading failed");
    return status;
  }
  // An uncounted file gets a total of 100, since tks_progress answers the full 255 for a total of
  // 0.
  state->progress_total = head.object_count ? head.object_count : 100;
  state->head_objects = head.object_count;
  state->head_chunks = head.chunk_count;
  // The mask sequence starts from the head's CRC, so this must be set before the first tagged
  // chunk is read.
  state->mask = head.crc;
  return STATUS_OK;
}

Status tks_load_chunk(FileTransfer* transfer, TksHandlerState* state) {
  uint8_t* bytes = state->work;
  ssize_t got = fd_read_full(state->file, bytes, TKS_CHUNK_HEAD_SIZE);
  Status status = STATUS_CONTINUE;
  // No bytes at a chunk boundary is the regular end of the file; a partial chunk head is damage.
  if (got == 0) {
    status = load_end(state, STATUS_OK);
  } else if (got < 0) {
    status = STATUS_IO;
  } else if (size_t(got) < TKS_CHUNK_HEAD_SIZE) {
    status = STATUS_DAMAGED;
  } else {
    if (state->remaining != kUnknownSize) {
      // This read does not go through bytes_read, so its 12 bytes are charged here, before the
      // chunk's length is compared with what is left. The floor of 0 keeps the count from
      // wrapping.
      state->remaining = state->remaining >= TKS_CHUNK_HEAD_SIZE
                             ? state->remaining - TKS_CHUNK_HEAD_SIZE : 0;
    }
    TksChunkHead head;
    status = tks_chunk_head_parse(bytes, state->remaining, &head);
    if (status == TKS_STATUS_NEXT_DOCUMENT) {
      // The 12 bytes are already consumed, so they are handed on in the transfer's head, where
      // tks_probe and tks_load_head look for them.
      std::memcpy(transfer->head, bytes, TKS_CHUNK_HEAD_SIZE);
      status = load_end(state, status);
    } else if (status == STATUS_OK) {
      status = chunk_dispatch(transfer, state, head);
      // STATUS_OK from a chunk means only that this chunk is done; the load asks for another step.
      if (status == STATUS_OK) status = STATUS_CONTINUE;
    }
  }
  // Sent after a failure too, because objects, columns and levels linked by then stay in the
  // scene.
  if (status != STATUS_CONTINUE) tks_load_notices(state);
  return status;
}

Status tks_read_chunk(TksHandlerState* state, const TksChunkHead& head) {
  if (tks_record_check(head) != STATUS_OK) return STATUS_DAMAGED;
  MemHandle handle = 0;
  Status status;
  AttributeRecord* record = record_read(state, head, &handle, &status);
  if (!record) return status;
  // The record is put in at the current place and the rest of the chain follows it. If the scene
  // has record X and the file brings A and B, the chain becomes A, B, X.
  record->next = *state->chain_end;
  *state->chain_end = handle;
  state->chain_end = &record->next;
  // An open chain tells settings records from an object's own records, which come here as well.
  // The templates themselves are applied once, at the end of the load.
  if (state->open.chain_open && record->tag == '+' && record->subtag == 2) {
    state->templates_due = true;
  }
  return STATUS_OK;
}

// Takes over the handle: it is freed on each path that does not end with the object in the tree.
// On success the record stays in memory while its further records are read.
Status tks_read_object(TksHandlerState* state, AttributeRecord* record, MemHandle handle) {
  SceneRecord* scene = state->scene;
  record->next = 0;
  record->flags = uint8_t((record->flags & kRecordStoredBits) | kRecordLoaded);
  state->progress_count += 1;
  // The stored id, kind and flags are copied now, since the size word is overwritten and the
  // record may be freed before they are last needed.
  const uint32_t stored = record->size;
  const uint8_t kind = record->tag;
  const uint8_t flags = record->flags;
  uint32_t natural = stored;
  if (state->version < TKS_VERSION_CURRENT) {
    record->owner = 0;
    natural = tks_old_head_id(stored, char(kind));
  } else if (!(state->file_flags & 1)) {
    record->owner = 0;
  }
  // Tested before the base is added, as the sum could gain the id bit that the stored id lacks.
  // The sum is tested again below, where it could have lost it.
  const bool keep_place = (natural & kIdBit) != 0;
  natural = (natural + state->remap.base) & ~kIdModifierMask;

  char name[kNameBufferSize];
  text_copy_chars(reinterpret_cast<const char*>(attribute_data(record)), name, sizeof name);
  // Answers 0 when the object is refused, and may change the name in the buffer.
  const uint32_t answer = path_context_lookup(&state->path, name, sizeof name, kind);
  // The object takes the name it was looked up under: a numbered one, or the stored name cut at
  // a whole character. A name kept as stored would not be the one a later load looks up.
  if (answer != 0 && std::strcmp(name, reinterpret_cast<const char*>(attribute_data(record)))) {
    // Room for the 12-byte header, the name and its zero byte, rounded up to 4: a 5-letter name
    // gives 20, a 3-letter name 16.
    const uint32_t length = (uint32_t(std::strlen(name)) + 16) & ~3u;
    MemHandle renamed_handle = 0;
    auto* renamed = static_cast<AttributeRecord*>(mem4_alloc(length, &renamed_handle));
    if (!renamed) {
      mem4_free(handle);
      return STATUS_NO_MEMORY;
    }
    *renamed = *record;
    std::memset(attribute_data(renamed), 0, length - kAttributeHeaderSize);
    std::memcpy(attribute_data(renamed), name, std::strlen(name));
    mem4_free(handle);
    record = renamed;
    handle = renamed_handle;
  }
  if (answer == 0) {
    mem4_free(handle);
    // A refused container ends the load, since the objects inside it would have no place; other
    // kinds are passed over.
    if (kind == 'D') return STATUS_DENIED;
    // Without this entry a reference to the refused object would translate to its natural place,
    // where an unrelated object may stand.
    Status status = tks_id_remap_set(&state->remap, stored, 0, char(kind));
    if (status != STATUS_OK) return status;
    state->skipping = true;
    // A refused object can still be the last of its container, and the objects that follow belong
    // further up.
    if (flags & TKS_RECORD_LAST) containers_leave(state);
    return STATUS_OK;
  }

  Status status = STATUS_FAILED;
  if (keep_place && (natural & kIdBit)) {
    record->size = natural;
    status = object_insert(record, handle, &state->path);
  }
  if (status != STATUS_OK) {
    // The natural place is missing or could not be used: with a size word of 0 the insertion finds
    // an id, which is read back from the record below.
    record->size = 0;
    status = object_insert(record, handle, &state->path);
  }
  const ObjectId id = record->size & ~kIdModifierMask;
  // Older files are recorded even when the id is unchanged, because the lookup needs the kind
  // letter to convert the low part of movers. Current files need an entry only for an object that
  // moved.
  if (status == STATUS_OK && (state->version < TKS_VERSION_CURRENT || id != natural)) {
    status = tks_id_remap_set(&state->remap, stored, id, char(kind));
    // An object whose references could not be translated is taken out again.
    if (status != STATUS_OK) object_remove(id, scene);
  }
  if (status != STATUS_OK) {
    mem4_free(handle);
    return status;
  }
  state->contents_changed = true;
  if (kind != 'D') {
    undo_select_key(scene, id);
    scene_notify_object(scene, id);
  }
  ObjectSlot* slot = object_slot_find(scene, id);
  // The last-in-container flag is not acted on here for a container with children:
  // containers_leave reads it from the container's head once its last child is done.
  if (kind == 'D' && !(flags & TKS_RECORD_NO_CHILDREN)) {
    contents_notice(state);
    state->container_depth += 1;
    path_context_enter(slot, &state->path);
  } else if (flags & TKS_RECORD_LAST) {
    containers_leave(state);
  }
  // The previous object's records are complete only when the next head arrives, so its morph check
  // waits until now, and its picture use is given back after that.
  if (state->held_picture) {
    tks_morph_check(scene, state->held_picture);
    picture_release(scene, state->held_picture, 1);
  }
  // The use taken here keeps the record in memory, because chain_end below points straight into
  // it.
  picture_swap_in(scene, id);
  state->held_picture = id;
  state->chain_end = &record->next;
  return STATUS_OK;
}

Status tks_read_level(TksHandlerState* state, const TksChunkHead& head, bool extended) {
  if (!state->xsheet) return STATUS_DAMAGED;
  // 12 bytes of head plus 44 of settings, or 8 in the older chunk; what remains is the name.
  const uint32_t fixed = extended ? 56 : 20;
  if (head.length < fixed) return STATUS_DAMAGED;
  uint8_t settings[44];
  Status status = bytes_read(state, settings, fixed - 12);
  if (status != STATUS_OK) return status;
  char* name = nullptr;
  status = name_read(state, head.length - fixed, &name);
  if (status != STATUS_OK) return status;
  SceneRecord* scene = state->scene;
  ExposureColumn* column = nullptr;
  if (!scene->columns) {
    status = kTksUnknownColumn;
  } else if (head.value != 0) {
    for (column = scene->columns; column && column->number != head.value;) column = column->next;
    if (!column) status = kTksUnknownColumn;
  }
  // Failures are gathered in status up to the free below, so the name has a single place of
  // release.
  ColumnEntry* level = status == STATUS_OK ? column_entry_new() : nullptr;
  if (status == STATUS_OK && !level) status = STATUS_NO_MEMORY;
  if (level && name && name[0] && !name_buffer_set(&level->name, name)) {
    column_entry_free(level);
    status = STATUS_NO_MEMORY;
  }
  std::free(name);
  if (status != STATUS_OK) return status;
  if (extended) {
    tks_level_decode(level, settings, head.b7);
  } else {
    tks_level_decode_old(level, settings);
  }
  if (column) {
    level->column = column;
    // Raised only once nothing can fail any more, so a refused level leaves no stray reference on
    // the column.
    column->reference_count += 1;
  }
  XsheetRecord* xsheet = state->xsheet;
  level->xsheet = xsheet;
  if (state->level_last) {
    list_link_after(state->level_last, level);
  } else {
    list_link_head(&xsheet->levels, level);
  }
  state->level_last = level;
  state->levels_added = true;
  chain_open_at(state, &level->attributes);
  return STATUS_OK;
}

void tks_load_notices(TksHandlerState* state) {
  SceneRecord* scene = state->scene;
  // The last object has no following head to start its check. Its picture use is given back in
  // tks_handler_destroy.
  if (state->held_picture) tks_morph_check(scene, state->held_picture);
  contents_notice(state);
  if (state->levels_added) {
    // The flags here are cleared before their notices go out, so each pending notice is sent once.
    state->levels_added = false;
    scene_notify(scene, kNotifyLevelsRead, state->xsheet, 0, 0);
  }
  if (state->columns_read) {
    state->columns_read = false;
    scene_notify(scene, kNotifyLevelsAdded, scene, 0, 0);
  }
  if (state->templates_due) {
    state->templates_due = false;
    if (scene->movie) movie_templates_apply(scene->movie, scene);
  }
}
