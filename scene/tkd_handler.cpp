// The 'OVDT' handler: load and save of one item's attribute chain.
#include "scene/tkd_handler.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "foundation/byte_order.h"
#include "foundation/fd_io.h"
#include "foundation/log.h"
#include "scene/attribute_chain.h"
#include "scene/tks_handler.h"

namespace {

// Loads or saves one item's attribute chain in steps, with the current step held in the transfer's
// user_value. tkd_handler_create picks the first step from the transfer's direction and sets up
// the state that the later calls share. Each tkd_handler_run call on a load then reads one record
// and answers STATUS_CONTINUE until the file ends; a save writes the head in one call and all
// records in the next. tkd_handler_destroy frees the state, but not the records already linked
// into the item.
constexpr int32_t kStepHead = 0, kStepRecords = 1, kStepSaveHead = 2, kStepSaveRecords = 3;

const FileHandler kTkdHandler = {
    tkd_handler_create, tkd_handler_destroy, tkd_probe, tkd_handler_run, nullptr,
    make_tag("OVDT"),   kTkdCapabilities,    "tkd",     nullptr,         nullptr,
};

// Refuses a read beyond the counted rest before touching the file. A rest of UINT64_MAX means no
// limit is known, and nothing is counted down.
Status bytes_read(TkdHandlerState* state, void* data, uint64_t n) {
  if (state->remaining != UINT64_MAX) {
    if (n > state->remaining) return STATUS_DAMAGED;
    state->remaining -= n;
  }
  return fd_read_exact(state->file, data, size_t(n));
}

Status head_read(FileTransfer* transfer, TkdHandlerState* state) {
  const uint8_t entries = transfer->head[9];
  if (entries > TKS_HEAD_ENTRIES_MAX) return STATUS_DAMAGED;
  // The first 12 head bytes are already in transfer->head, so reading resumes at the record count,
  // followed by the entries. The entry limit checked above bounds what goes into the work buffer.
  Status status = bytes_read(state, state->work, 4 + uint64_t(entries) * kTkdEntrySize);
  if (status != STATUS_OK) return status;
  const uint32_t count = be32_read(state->work);
  // The count serves progress only: the load ends at the end of the file, whatever number stands
  // here. A count of 0 is replaced by a guess of 10.
  state->progress_total = count ? count : 10;
  AttributeRecord* item = state->item;
  item->tag = transfer->head[10];
  item->subtag = transfer->head[11];
  const uint8_t version = transfer->head[8];
  // From version 2 on, the upper five bits of the version byte carry an owner: 42 gives 5, kept as
  // 0x85. An item whose owner is nonzero without the 0x80 bit keeps its own.
  if (version >= 2 && (version >> 3) != 0 && (item->owner == 0 || (item->owner & 0x80))) {
    item->owner = uint8_t((version >> 3) | 0x80);
  }
  return STATUS_OK;
}

Status record_read(FileTransfer* transfer, TkdHandlerState* state) {
  uint8_t* bytes = state->work;
  const ssize_t got = fd_read_full(state->file, bytes, TKS_CHUNK_HEAD_SIZE);
  // Ending exactly between two records is the normal end of a load; a partly read chunk head is
  // damage.
  if (got == 0) return STATUS_OK;
  if (got < ssize_t(TKS_CHUNK_HEAD_SIZE)) return STATUS_DAMAGED;
  if (state->remaining != UINT64_MAX) {
    state->remaining -= std::min<uint64_t>(state->remaining, TKS_CHUNK_HEAD_SIZE);
  }
  TksChunkHead head;
  Status status = tks_chunk_head_parse(bytes, state->remaining, &head);
  if (status == TKS_STATUS_NEXT_DOCUMENT) {
    // These bytes are already consumed from the file, so they are handed on as the start of the
    // next document's head.
    std::memcpy(transfer->head, bytes, TKS_CHUNK_HEAD_SIZE);
    return TKS_STATUS_NEXT_DOCUMENT;
  }
  if (status != STATUS_OK || head.chunk_class != TKS_CLASS_OBJECT) return STATUS_DAMAGED;
  // This must pass before the allocation, since the record's size field is taken from the file.
  if (tks_record_check(head) != STATUS_OK) return STATUS_DAMAGED;
  MemHandle handle = 0;
  auto* record = static_cast<AttributeRecord*>(mem4_alloc(head.length, &handle));
  if (!record) return STATUS_NO_MEMORY;
  *record = {0, head.b4, head.b5, head.b6, uint8_t((head.b7 & kRecordStoredBits) | kRecordLoaded),
             head.value};
  status = bytes_read(state, attribute_data(record), tks_payload_size(head));
  if (status != STATUS_OK) {
    // The record is not linked yet, so nothing else would free it.
    mem4_free(handle);
    return status;
  }
  // Records go in behind chain_end, which keeps file order; a chain the item already had stays
  // behind the loaded ones.
  record->next = state->chain_end->next;
  state->chain_end->next = handle;
  state->chain_end = record;
  state->progress_count += 1;
  // With 1000 records the divisor is 1000 / 255 + 1 = 4, so 400 records read show as 100. The cap
  // covers files with more records than the head announced.
  transfer->progress =
      int32_t(std::min<uint32_t>(state->progress_count / (state->progress_total / 255 + 1), 255));
  return STATUS_CONTINUE;
}

bool record_saved(const AttributeRecord* record) { return !(record->flags & kRecordNotSaved); }

Status head_write(TkdHandlerState* state) {
  AttributeRecord* item = state->item;
  uint32_t count = 0;
  for (AttributeRecord* r = attribute_record(item->next); r; r = attribute_record(r->next)) {
    // Must use the same test as records_write, or the count in the head would not match the
    // records that follow.
    if (record_saved(r)) count += 1;
  }
  uint8_t head[kTkdHeadSize];
  std::memcpy(head, "ZEMBOVDT", 8);
  // The reverse of head_read: owner 0x85 is written as 5 << 3 | 2 = 42, and an owner without the
  // 0x80 bit as plain version 1.
  head[8] = (item->owner & 0x80) ? uint8_t(((item->owner & 0x1F) << 3) | 2) : 1;
  head[9] = 0;
  head[10] = item->tag;
  head[11] = item->subtag;
  be32_write(head + 12, count);
  return fd_write_all(state->file, head, sizeof head);
}

Status records_write(TkdHandlerState* state) {
  for (AttributeRecord* r = attribute_record(state->item->next); r; r = attribute_record(r->next)) {
    if (!record_saved(r)) continue;
    r->flags &= uint8_t(~TKS_RECORD_OBJECT_HEAD);
    // The length is the 12-byte chunk head plus the data, rounded up to four bytes: 5 data bytes
    // give 20.
    Status status = tks_write_chain_run(r, state->file, TKS_CLASS_OBJECT, (r->size + 15) & ~3u, 0);
    if (status != STATUS_OK) return status;
  }
  return STATUS_OK;
}

}  // namespace

const FileHandler* tkd_file_handler() { return &kTkdHandler; }

int32_t tkd_probe(FileTransfer* transfer) {
  if (!transfer) return 1000;
  if (std::memcmp(transfer->head, "ZEMBOVDT", 8) != 0) return 0;
  const uint8_t version = transfer->head[8];
  // Only the low three bits tell the format from version 2 on, as the rest is the owner: 42 scores
  // 1000, 3 only 100.
  return version <= 1 || (version & 7) == 2 ? 1000 : 100;
}

Status tkd_handler_create(FileTransfer* transfer) {
  if (!(transfer->flags & kTkdItemKinds)) return STATUS_DENIED;
  auto* item = static_cast<AttributeRecord*>(transfer->object);
  if (!item) return STATUS_DAMAGED;
  const bool load = (transfer->flags & kFileReads) != 0;
  // An item with tag 0 accepts a file of any kind and takes its tag from the head; otherwise the
  // kinds must agree.
  if (load && item->tag && item->tag != transfer->head[10]) return STATUS_DENIED;
  auto* state = static_cast<TkdHandlerState*>(std::calloc(1, sizeof(TkdHandlerState)));
  if (!state) {
    log_error("Image data file: no memory");
    return STATUS_NO_MEMORY;
  }
  state->file = transfer->file;
  state->item = item;
  // Starting at the item itself puts the first record directly behind it.
  state->chain_end = item;
  state->progress_total = 1;
  state->remaining = load ? tks_file_bytes_left(transfer->file) : 0;
  transfer->state = state;
  transfer->user_value = load ? kStepHead : kStepSaveHead;
  return STATUS_OK;
}

Status tkd_handler_destroy(FileTransfer* transfer) {
  std::free(transfer->state);
  // With the pointer cleared, a later run answers kTksUnknownStep instead of using freed memory.
  transfer->state = nullptr;
  return STATUS_OK;
}

Status tkd_handler_run(FileTransfer* transfer) {
  auto* state = static_cast<TkdHandlerState*>(transfer->state);
  if (!state) return kTksUnknownStep;
  Status status;
  switch (transfer->user_value) {
    case kStepHead:
      status = head_read(transfer, state);
      if (status != STATUS_OK) return status;
      transfer->user_value = kStepRecords;
      // The first record is read in the same call, so a file with a head and no records finishes
      // here.
      return record_read(transfer, state);
    case kStepRecords:
      return record_read(transfer, state);
    case kStepSaveHead:
      status = head_write(state);
      if (status != STATUS_OK) return status;
      transfer->progress = 127;
      transfer->user_value = kStepSaveRecords;
      return STATUS_CONTINUE;
    case kStepSaveRecords:
      status = records_write(state);
      if (status != STATUS_OK) return status;
      transfer->progress = 255;
      return STATUS_OK;
    default:
      return kTksUnknownStep;
  }
}
