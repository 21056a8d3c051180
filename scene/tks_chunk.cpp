// Checks of the native scene document file's head, chunk heads, record sizes, tagged-chunk
// sizes, chunk order and exposure runs; and the chunk mask sequence.
#include "scene/tks_chunk.h"

#include <cstring>

#include "foundation/byte_order.h"
#include "foundation/crc16.h"
#include "scene/exposure_column.h"

// Checks the pieces of a scene document file before a reader relies on their sizes and order.
// tks_chunk_head_parse comes first for each chunk, because the record, tagged, counting and order
// checks all work on the TksChunkHead it fills. The functions keep nothing between calls: what is
// open at the moment, the frames so far and the mask state are all passed in by the caller.
Status tks_head_check(const uint8_t* bytes, size_t size, TksHead* head) {
  if (size < TKS_HEAD_FIXED_SIZE) return STATUS_DAMAGED;
  uint8_t entries = bytes[9];
  if (entries == 0 || entries > TKS_HEAD_ENTRIES_MAX) return STATUS_DAMAGED;
  size_t entry_bytes = size_t(entries) * TKS_HEAD_ENTRY_SIZE;
  // The first size test keeps this subtraction from wrapping.
  if (size - TKS_HEAD_FIXED_SIZE < entry_bytes) return STATUS_DAMAGED;
  head->version = bytes[8];
  head->entries = entries;
  head->crc = be16_read(bytes + 10);
  head->object_count = be32_read(bytes + 12);
  const uint8_t* entry = bytes + TKS_HEAD_FIXED_SIZE;
  head->chunk_count = std::memcmp(entry, TKS_OWN_ENTRY_MARK, sizeof TKS_OWN_ENTRY_MARK) == 0
                          ? be32_read(entry + TKS_OWN_ENTRY_COUNT_AT)
                          : 0;
  // A stored checksum of 0 means there is none to compare. The sum covers the entries only, not
  // the fixed part, and is tested last, so the head is filled in even when TKS_STATUS_CHECKSUM is
  // answered.
  if (head->crc != 0 && crc16_buffer(bytes + TKS_HEAD_FIXED_SIZE, entry_bytes) != head->crc)
    return TKS_STATUS_CHECKSUM;
  return STATUS_OK;
}

// The first word holds the class in its top three bits and the length in four-byte units below:
// 0x20000005 is class 1 with 20 bytes. The length includes the 12-byte chunk head, while remaining
// counts only the bytes after it. On any answer but STATUS_OK the head is left unfilled.
Status tks_chunk_head_parse(const uint8_t* bytes, uint64_t remaining, TksChunkHead* head) {
  uint32_t word = be32_read(bytes);
  uint8_t stored_class = uint8_t(word >> 29);
  if (stored_class == TKS_CLASS_DOCUMENT) return TKS_STATUS_NEXT_DOCUMENT;
  uint64_t length = uint64_t(word & 0x1FFFFFFFu) * 4;
  if (length < TKS_CHUNK_HEAD_SIZE) return STATUS_DAMAGED;
  if (length - TKS_CHUNK_HEAD_SIZE > remaining) return STATUS_DAMAGED;
  bool record = stored_class == TKS_CLASS_OBJECT || stored_class == TKS_CLASS_SETTINGS;
  // Every class other than the two record classes is folded into the tagged one, so later checks
  // need to tell only three apart.
  head->chunk_class = record ? stored_class : uint8_t(TKS_CLASS_TAGGED);
  head->length = uint32_t(length);
  head->b4 = bytes[4];
  head->b5 = bytes[5];
  head->b6 = bytes[6];
  head->b7 = bytes[7];
  head->value = be32_read(bytes + 8);
  return STATUS_OK;
}

Status tks_record_check(const TksChunkHead& head) {
  // Added in 64 bits, so a huge size from the file cannot wrap past the test. A length of 20
  // allows at most 8 data bytes.
  if (uint64_t(head.value) + TKS_CHUNK_HEAD_SIZE > head.length) return STATUS_DAMAGED;
  return STATUS_OK;
}

Status tks_object_name_check(const uint8_t* payload, size_t size) {
  for (size_t i = 0; i < size; ++i)
    if (payload[i] == 0) return STATUS_OK;
  // A name without a terminating zero inside its payload ends here, as does an empty payload.
  return STATUS_DAMAGED;
}

namespace {

// A chunk whose name follows a fixed part: the size must not be negative and bit 0 of byte 7
// must say exactly whether a name is there.
Status named_chunk_check(const TksChunkHead& head, uint32_t fixed) {
  if (head.length < fixed) return STATUS_DAMAGED;
  bool has_name = head.length > fixed;
  if (bool(head.b7 & 1) != has_name) return STATUS_DAMAGED;
  return STATUS_OK;
}

}  // namespace

Status tks_tagged_check(const TksChunkHead& head) {
  uint32_t payload = tks_payload_size(head);
  switch (tks_chunk_tag(head)) {
    case tks_tag('N', 'M'):
      // Bytes 6 and 7 form a 16-bit length, high byte first: 1 and 4 mean 260 bytes, which the
      // payload must hold.
      return uint32_t((head.b6 << 8) | head.b7) > payload ? STATUS_DAMAGED : STATUS_OK;
    case tks_tag('T', 'S'):
      return head.b6 == 0 && payload > 0 && payload < 4 ? STATUS_DAMAGED : STATUS_OK;
    case tks_tag('X', 'S'):
      return head.length == 20 ? STATUS_OK : STATUS_DAMAGED;
    case tks_tag('I', 'B'):
      return payload / 4 > TKS_REMAP_WORDS_MAX ? STATUS_DAMAGED : STATUS_OK;
    case tks_tag('D', 'T'):
      return payload % sizeof(ExposureRun) ? STATUS_DAMAGED : STATUS_OK;
    case tks_tag('S', 'C'):
      // The fixed sizes are compared with the whole chunk length, so they include the 12-byte
      // chunk head.
      return named_chunk_check(head, 16);
    case tks_tag('X', 'L'):
      return named_chunk_check(head, 56);
    case tks_tag('L', 'V'):
      return named_chunk_check(head, 20);
    default:
      // Unknown tags pass, leaving it to the caller whether to skip them.
      return STATUS_OK;
  }
}

bool tks_chunk_counted(const TksChunkHead& head) {
  if (head.chunk_class == TKS_CLASS_SETTINGS) return true;
  return head.chunk_class == TKS_CLASS_TAGGED && tks_chunk_tag(head) != tks_tag('C', 'A');
}

Status tks_chunk_order_check(const TksOpenState& open, const TksChunkHead& head) {
  if (head.chunk_class == TKS_CLASS_SETTINGS) return open.chain_open ? STATUS_OK : STATUS_DAMAGED;
  // Object records are accepted at any point; only settings and the tags below depend on what is
  // open.
  if (head.chunk_class != TKS_CLASS_TAGGED) return STATUS_OK;
  switch (tks_chunk_tag(head)) {
    case tks_tag('I', 'B'):
      if (!open.column_open || !open.remap_allowed) return STATUS_DAMAGED;
      // A column takes one remap with content; a further one passes only when it is empty.
      return open.column_has_remap && tks_payload_size(head) > 0 ? STATUS_DAMAGED : STATUS_OK;
    case tks_tag('D', 'T'):
      return open.column_open && open.runs_open ? STATUS_OK : STATUS_DAMAGED;
    case tks_tag('X', 'L'):
    case tks_tag('L', 'V'):
      return open.xsheet_open ? STATUS_OK : STATUS_DAMAGED;
    default:
      return STATUS_OK;
  }
}

Status tks_runs_check(const uint8_t* payload, size_t count, uint32_t frames,
                      uint32_t remap_words, uint8_t version) {
  // The sum starts from the frames the column already has. Testing after every run keeps the
  // 64-bit total far from wrapping, whatever the count.
  uint64_t total = frames;
  for (size_t i = 0; i < count; ++i) {
    const uint8_t* run = payload + i * sizeof(ExposureRun);
    uint32_t length = be32_read(run);
    uint32_t code = be32_read(run + 4);
    if (length == 0) return STATUS_DAMAGED;
    total += length;
    if (total > UINT32_MAX) return STATUS_DAMAGED;
    // An index equal to remap_words still passes. Files of older versions skip this test.
    if (version >= TKS_VERSION_CURRENT && cell_is_remap(code) &&
        cell_remap_index(code) > remap_words)
      return STATUS_DAMAGED;
  }
  return STATUS_OK;
}

// Each value follows from the one before, modulo 2^32, so the same starting state always gives the
// same sequence; a state of 0 gives 1013904223 first.
uint32_t tks_mask_next(uint32_t* state) {
  *state = *state * 1664525u + 1013904223u;
  return *state;
}
