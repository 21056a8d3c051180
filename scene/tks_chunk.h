// Checks of the native scene document file ("tks") that come before anything is allocated,
// linked or translated: the file head with its entry checksum, every 12-byte chunk head against
// the bytes left in the file, record sizes, object-head names, the payload sizes of the tagged
// chunks, the order in which chunks may come, and the exposure runs of "DT" chunks. Every check
// answers STATUS_DAMAGED (or STATUS_CHECKSUM for the head's entries) for damaged input, so the
// reader never reads past a chunk, allocates from an unchecked length, or links a broken column.
// Also the chunk mask sequence that hides the value words of tagged chunks.
#pragma once
#include <cstddef>
#include <cstdint>

#include "foundation/status.h"

constexpr size_t TKS_CHUNK_HEAD_SIZE = 12;
constexpr size_t TKS_HEAD_FIXED_SIZE = 16;
constexpr size_t TKS_HEAD_ENTRY_SIZE = 32;
constexpr uint32_t TKS_HEAD_ENTRIES_MAX = 64;
constexpr uint32_t TKS_REMAP_WORDS_MAX = 63;
constexpr uint8_t TKS_VERSION_CURRENT = 3;

constexpr Status TKS_STATUS_NEXT_DOCUMENT = 100;  // another document's head follows
constexpr Status TKS_STATUS_CHECKSUM = 1002;      // the head entries do not match their CRC

// Chunk classes as the reader handles them; stored classes 1, 2, 3 and 7 read as tagged.
enum TksChunkClass : uint8_t {
  TKS_CLASS_DOCUMENT = 0,
  TKS_CLASS_OBJECT = 4,
  TKS_CLASS_TAGGED = 5,
  TKS_CLASS_SETTINGS = 6,
};

// Record flag bits as stored.
constexpr uint8_t TKS_RECORD_OBJECT_HEAD = 0x01;
constexpr uint8_t TKS_RECORD_NO_CHILDREN = 0x02;
constexpr uint8_t TKS_RECORD_LAST = 0x04;

// The head entry this program writes: its mark, zero-terminated, and at bytes 24-27 the number
// of tagged and settings chunks in the file, the "CA" size lists left out. Together with the
// head's object count it shows a file cut short after any chunk. Entries of other writers, and
// of this one before it counted, carry no count (0).
constexpr char TKS_OWN_ENTRY_MARK[] = "Tamlo scene document";
constexpr size_t TKS_OWN_ENTRY_COUNT_AT = 24;

struct TksHead {
  uint8_t version;
  uint8_t entries;         // 1 to 64 head entries of 32 bytes
  uint16_t crc;            // CRC-16 of the entries; 0 leaves them unchecked
  uint32_t object_count;   // the objects in the file (0 when the writer did not count)
  uint32_t chunk_count;    // the counted chunks our own entry promises (0: not counted)
};

struct TksChunkHead {
  uint8_t chunk_class;  // TksChunkClass
  uint32_t length;      // whole chunk in bytes, head included; a multiple of 4, at least 12
  uint8_t b4, b5, b6, b7;
  uint32_t value;       // bytes 8-11: data size, stored object id, or the masked value
};

// Two-letter tag of a tagged chunk as one number, first letter high.
constexpr uint16_t tks_tag(char a, char b) { return uint16_t((uint8_t(a) << 8) | uint8_t(b)); }
inline uint16_t tks_chunk_tag(const TksChunkHead& head) { return uint16_t((head.b4 << 8) | head.b5); }
inline uint32_t tks_payload_size(const TksChunkHead& head) {
  return head.length - uint32_t(TKS_CHUNK_HEAD_SIZE);
}
inline bool tks_is_object_head(const TksChunkHead& head) {
  return head.chunk_class == TKS_CLASS_OBJECT && (head.b7 & TKS_RECORD_OBJECT_HEAD);
}

// The file head: `size` bytes from offset 0. Too few head entries or too many, or a head shorter
// than its entries, is damage; a nonzero CRC that differs from the entries' is a checksum fault.
// The chunk count is read from the first entry when that is this program's own.
Status tks_head_check(const uint8_t* bytes, size_t size, TksHead* head);

// One chunk head; `remaining` is the number of file bytes after these 12. A head that starts
// another document answers TKS_STATUS_NEXT_DOCUMENT; a length below 12 bytes or beyond the end
// of the file is damage.
Status tks_chunk_head_parse(const uint8_t* bytes, uint64_t remaining, TksChunkHead* head);

// A settings record or an object record that is not an object head: its data must fit its chunk.
Status tks_record_check(const TksChunkHead& head);

// An object head record's payload: the object's name must end with a zero byte inside it.
Status tks_object_name_check(const uint8_t* payload, size_t size);

// The sizes a tagged chunk's head promises: fixed lengths, name flags against name sizes, the
// word counts of "IB" and "DT", the name length of "NM" and the payload of "TS".
// Unknown tags pass: the reader skips them.
Status tks_tagged_check(const TksChunkHead& head);

// What the chunks read so far have opened.
struct TksOpenState {
  bool chain_open;     // a scene, x-sheet, level or column chain takes settings records
  bool column_open;    // an "XS" has been read
  bool runs_open;      // the open column takes "DT" runs
  bool remap_allowed;  // no "IB" or "DT" yet since the "XS"
  bool column_has_remap;
  bool xsheet_open;    // an "SC" has been read
};

// Whether the chunk is one the head's chunk count counts: settings records and tagged chunks
// other than "CA".
bool tks_chunk_counted(const TksChunkHead& head);

// Whether the chunk may come now: settings records need an open chain, "IB" and "DT" an open
// column (an "IB" only before the column's first runs, and with entries only on a column
// without a table), levels an x-sheet.
Status tks_chunk_order_check(const TksOpenState& open, const TksChunkHead& head);

// The `count` runs of a "DT" payload (8 bytes each) appended to a column that already holds
// `frames` frames and has a remap table of `remap_words` entries (0 for none). A run of zero
// frames, a column total beyond 32 bits, or (version 3 and later) a cell naming a remap entry
// the table does not have is damage.
Status tks_runs_check(const uint8_t* payload, size_t count, uint32_t frames,
                      uint32_t remap_words, uint8_t version);

// The chunk mask sequence: each tagged chunk of a version-2 file or later advances the state
// by one step and its value word is combined with the new state by exclusive-or. The step is
// the 32-bit linear congruential generator x -> 1664525 x + 1013904223 (mod 2^32), which has
// full period, so a state that starts at 0 (a head without CRC) still moves.
uint32_t tks_mask_next(uint32_t* state);
