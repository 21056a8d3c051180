// The undo journal of a scene: records of the state an editor is about to change, each filed
// under a key (a picture's ObjectId, or an x-sheet or level key), newest first, with a step
// number and five values of the caller's. The journal keeps its byte total under the caller's
// cap by dropping a key's oldest records, parks the data of large records in undo swap files
// when memory is tight, and drops a key's records when work on that key begins again.
#pragma once
#include <cstdint>

#include "foundation/handle_memory.h"
#include "foundation/status.h"

struct SceneRecord;
struct XsheetRecord;

struct UndoRecord {
  MemHandle next;        // next older record, 0 at the end
  uint32_t swap_number;  // temporary file holding the data; 0 = data in memory
  uint32_t key;
  uint32_t step;
  uint32_t size;         // 40 + data length, for swapped records too
  uint32_t values[5];
};
static_assert(sizeof(UndoRecord) == 40);

constexpr uint32_t kUndoHeadSize = 40;
constexpr uint32_t kUndoSmallRecord = 200;        // never swapped
constexpr uint32_t kUndoMemoryTotal = 1000000;    // above this, large records are swapped
constexpr uint32_t kXsheetUndoKeys = 130;         // keys an x-sheet keeps above its own

inline uint8_t* undo_record_data(UndoRecord* record) {
  return reinterpret_cast<uint8_t*>(record) + kUndoHeadSize;
}

// Records a new undo record and answers the data area to fill, or null. When the data goes to
// a swap file, *swap_out receives its number (else 0) and the caller fills the area and passes
// it to undo_swap_write.
void* undo_record(SceneRecord* scene, uint32_t key, uint32_t value1, uint32_t value2,
                  uint32_t value3, uint32_t value4, uint32_t value5, uint32_t step,
                  uint32_t data_length, uint32_t cap, int64_t limit, uint32_t* swap_out);
// The byte cap and memory limit picture editing hands to undo_record: 100,000,000 with the
// picture cache's second size as the limit when that size is set, else 1,000,000 and no limit.
void undo_picture_cap(uint32_t* cap, int64_t* limit);
// Writes a filled swap buffer to its file and frees the buffer: 0, or 1008 (the buffer stays
// with the caller). Number 0 does nothing.
Status undo_swap_write(void* data, uint32_t swap_number);
// Frees a swap buffer that undo_swap_write could not write (its record stays to be dropped).
void undo_swap_discard(void* data);
// Reads a swapped record's data back: a buffer whose data starts 4 bytes in (the caller frees it
// with std::free), or null when the record is not swapped or its file is missing, short, longer
// than the record or does not begin with "UNDO".
uint8_t* undo_swap_read(const UndoRecord* record);
void undo_select_key(SceneRecord* scene, uint32_t key);
uint32_t undo_records_drop_key(MemHandle* list, uint32_t key);
void undo_drop_xsheet(XsheetRecord* xsheet);
// Drops the key's records whose step lies in first_step..last_step, their swap files with them.
void undo_drop_steps(SceneRecord* scene, uint32_t key, uint32_t first_step, uint32_t last_step);
// Takes the record *link names out of the journal (its total lowered) and frees it with its
// swap file.
void undo_record_remove(SceneRecord* scene, MemHandle* link);
uint32_t undo_key_next(SceneRecord* scene);
uint32_t undo_records_free(MemHandle first);
void undo_journal_clear(SceneRecord* scene);
