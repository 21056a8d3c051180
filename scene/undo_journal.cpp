// Undo records in handle memory, their byte total, the swap files of large records, and dropping
// records by key.
#include "scene/undo_journal.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "files/config_load.h"
#include "foundation/fd_io.h"
#include "foundation/log.h"
#include "scene/scene_record.h"
#include "scene/temp_file_numbers.h"

namespace {
// These four bytes replace the size word at the head of a swap buffer when undo_swap_write sends
// it out, and undo_swap_read refuses a file that begins otherwise.
constexpr uint8_t kMagic[4] = {'U', 'N', 'D', 'O'};
constexpr uint32_t kLastKey = 0x7FFFFFFFu;

// The table is looked up once and kept; while the lookup yields null it is tried again on the next
// call. Handle 0, the end of a list, answers null, so list walks stop on it.
UndoRecord* undo_at(MemHandle handle) {
  static HandleTable* table = nullptr;
  if (!table) mem4_root(&table);
  if (handle == 0 || !table) return nullptr;
  return static_cast<UndoRecord*>(mem4_block(table, handle));
}

void record_free(MemHandle handle) {
  UndoRecord* record = undo_at(handle);
  // The swap number lives in the record itself, so the file must be released before the handle
  // memory goes.
  if (record && record->swap_number) temp_file_release(record->swap_number);
  mem4_free(handle);
}

// Lowers the journal's total; an emptied journal holds 0 bytes.
void total_lower(UndoJournal* journal, uint32_t bytes) {
  // Callers must unlink the records first, because the emptiness test reads journal->first. The
  // subtraction is clamped: lowering 300 by 500 gives 0 instead of wrapping.
  journal->bytes = journal->first ? journal->bytes - std::min(journal->bytes, bytes) : 0;
}

// Drops the older records of the key so that a new record of f bytes fits under the cap; the
// newest record of the key always stays.
void cap_trim(UndoJournal* journal, uint32_t key, uint64_t f, uint64_t cap) {
  // Only this key's records are summed, from the newest back. With cap 1000, f 300 and sizes 400,
  // 200, 150, 100, the 400 stays untested, 600 + 300 still fits, and 750 + 300 reaches the cap, so
  // the 150 and the 100 go.
  uint64_t sum = 0;
  bool newest = true;
  for (MemHandle* link = &journal->first; *link;) {
    UndoRecord* record = undo_at(*link);
    if (!record) return;
    if (record->key == key) {
      sum += record->size;
      if (!newest && sum + f >= cap) {
        // Dropping starts at this link, so the newer records of the key stay. The argument is
        // evaluated first, so total_lower already sees the shortened list.
        total_lower(journal, undo_records_drop_key(link, key));
        return;
      }
      newest = false;
    }
    link = &record->next;
  }
}

bool goes_to_memory(int64_t limit, uint64_t f, uint64_t total) {
  // Here f includes the 40-byte head, so up to 160 bytes of data count as small. A limit of -1
  // means no limit.
  if (limit == -1 || f <= kUndoSmallRecord) return true;
  // The total is the one before the new record is added. With limit 5000 and a total of 900,000,
  // an f of 4040 stays in memory and one of 6040 is swapped.
  return limit >= int64_t(f) && total <= kUndoMemoryTotal;
}

// A record head in handle memory with a swap buffer of data length + 4 bytes whose first word
// holds the record size; answers the data area or null.
void* swap_record_make(uint64_t f, MemHandle* handle, UndoRecord** record, uint32_t* number) {
  *record = static_cast<UndoRecord*>(mem4_alloc(kUndoHeadSize, handle));
  if (!*record) return nullptr;
  // For f = 1040 this is 1004 bytes: the size word and 1000 bytes of data. The handle memory holds
  // just the head.
  auto* buffer = static_cast<uint8_t*>(std::malloc(f - kUndoHeadSize + 4));
  *number = buffer ? temp_file_id_alloc() : 0;
  // Number 0 stands for a failed buffer or a failed file number; both the buffer and the head are
  // given back, so the caller has nothing to undo.
  if (!*number) {
    std::free(buffer);
    mem4_free(*handle);
    return nullptr;
  }
  uint32_t size = uint32_t(f);
  // undo_swap_write gets only the data pointer and the number, and learns the length from this
  // word.
  std::memcpy(buffer, &size, 4);
  return buffer + 4;
}

// Drops the records whose key lies in from..to and whose step lies in first_step..last_step.
void drop_range(UndoJournal* journal, uint32_t from, uint32_t to, uint32_t first_step, uint32_t last_step) {
  uint32_t dropped = 0;
  // The link points at the field holding the current handle, either journal->first or a record's
  // next, so unlinking needs no special case for the front.
  for (MemHandle* link = &journal->first; *link;) {
    UndoRecord* record = undo_at(*link);
    if (!record) break;
    if (record->key >= from && record->key <= to && record->step >= first_step && record->step <= last_step) {
      MemHandle handle = *link;
      dropped += record->size;
      *link = record->next;
      record_free(handle);
    } else {
      link = &record->next;
    }
  }
  // Lowered once, after the last unlinking, so that a journal emptied here ends at exactly 0.
  total_lower(journal, dropped);
}
}  // namespace

void* undo_record(SceneRecord* scene, uint32_t key, uint32_t value1, uint32_t value2,
                  uint32_t value3, uint32_t value4, uint32_t value5, uint32_t step,
                  uint32_t data_length, uint32_t cap, int64_t limit, uint32_t* swap_out) {
  if (swap_out) *swap_out = 0;
  UndoJournal* journal = &scene->undo;
  const uint64_t f = uint64_t(data_length) + kUndoHeadSize;
  // The record keeps its size in 32 bits, so a larger sum is refused before anything changes.
  if (f > 0xFFFFFFFFu) return nullptr;
  if (!journal->first) {
    journal->bytes = 0;
  } else if (journal->bytes + f >= cap) {
    // Trimming comes before the choice between memory and swap file, which then judges the lowered
    // total.
    cap_trim(journal, key, f, cap);
  }
  MemHandle handle = 0;
  UndoRecord* record = nullptr;
  uint32_t number = 0;
  void* data;
  if (goes_to_memory(limit, f, journal->bytes)) {
    record = static_cast<UndoRecord*>(mem4_alloc(f, &handle));
    data = record ? undo_record_data(record) : nullptr;
  } else {
    data = swap_record_make(f, &handle, &record, &number);
  }
  // Nothing has been linked or counted yet, so a failure adds no record, though records trimmed
  // above stay dropped.
  if (!data) return nullptr;
  record->next = journal->first;
  record->swap_number = number;
  record->key = key;
  record->step = step;
  record->size = uint32_t(f);
  const uint32_t values[5] = {value1, value2, value3, value4, value5};
  std::memcpy(record->values, values, sizeof values);
  journal->first = handle;
  // Swapped records count with their full size too, although their data is outside handle memory.
  journal->bytes += uint32_t(f);
  // The key has a record again, so its mark must go; otherwise the next undo_select_key would
  // return early and keep the record.
  if (key == journal->marked_key) journal->marked_key = 0;
  if (swap_out) *swap_out = number;
  return data;
}

Status undo_swap_write(void* data, uint32_t swap_number) {
  if (swap_number == 0) return STATUS_OK;
  uint8_t* buffer = static_cast<uint8_t*>(data) - 4;
  uint32_t size = 0;
  std::memcpy(&size, buffer, 4);
  int fd = temp_file_open_write(swap_number);
  if (fd < 0) return STATUS_IO;
  std::memcpy(buffer, kMagic, 4);
  // The size counts the 40-byte head, but the file gets the 4-byte mark and the data: size 1040
  // writes 1004 bytes.
  bool written = fd_write_all(fd, buffer, uint64_t(size) - (kUndoHeadSize - 4)) == STATUS_OK;
  // A write error may surface only on closing, so a failed close counts as a failed write.
  if (close(fd) != 0) written = false;
  if (!written) {
    // With the size word back in place the caller can try again or discard the buffer.
    std::memcpy(buffer, &size, 4);
    log_error("undo: cannot write an undo swap file");
    return STATUS_IO;
  }
  std::free(buffer);
  return STATUS_OK;
}

void undo_swap_discard(void* data) {
  if (data) std::free(static_cast<uint8_t*>(data) - 4);
}

uint8_t* undo_swap_read(const UndoRecord* record) {
  if (!record->swap_number || record->size < kUndoHeadSize) return nullptr;
  const uint64_t length = uint64_t(record->size) - (kUndoHeadSize - 4);
  int fd = temp_file_open_read(record->swap_number);
  if (fd < 0) return nullptr;
  struct stat info;
  uint8_t* buffer = nullptr;
  // The exact length is checked before allocating, so a truncated or overlong file costs no
  // buffer.
  if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && uint64_t(info.st_size) == length) {
    buffer = static_cast<uint8_t*>(std::malloc(length));
  }
  if (buffer && (fd_read_exact(fd, buffer, length) != STATUS_OK || std::memcmp(buffer, kMagic, 4) != 0)) {
    std::free(buffer);
    buffer = nullptr;
  }
  close(fd);
  return buffer;
}

// Works on any link of a list and leaves the journal's total alone; the caller must pass the
// answered bytes to total_lower.
uint32_t undo_records_drop_key(MemHandle* list, uint32_t key) {
  uint32_t dropped = 0;
  while (*list) {
    UndoRecord* record = undo_at(*list);
    if (!record) break;
    if (record->key != key) {
      list = &record->next;
      continue;
    }
    MemHandle handle = *list;
    dropped += record->size;
    *list = record->next;
    record_free(handle);
  }
  return dropped;
}

void undo_select_key(SceneRecord* scene, uint32_t key) {
  UndoJournal* journal = &scene->undo;
  // A marked key was emptied when it was marked and has had no new record since, so selecting it
  // again costs no walk.
  if (key == journal->marked_key) return;
  total_lower(journal, undo_records_drop_key(&journal->first, key));
  journal->marked_key = key;
}

void undo_drop_xsheet(XsheetRecord* xsheet) {
  SceneRecord* scene = xsheet->scene;
  if (!scene) return;
  UndoJournal* journal = &scene->undo;
  if (xsheet->undo_key != 0) {
    // Summed in 64 bits and clamped, so a key near the top cannot wrap. The range is inclusive:
    // key 1000 drops 1000 to 1130.
    uint64_t last = uint64_t(xsheet->undo_key) + kXsheetUndoKeys;
    drop_range(journal, xsheet->undo_key, uint32_t(std::min<uint64_t>(last, 0xFFFFFFFFu)), 0, 0xFFFFFFFFu);
    xsheet->undo_key = 0;
  }
  for (ColumnEntry* level = xsheet->levels; level; level = level->next) {
    if (level->undo_key == 0) continue;
    // Selecting drops the level's records and also moves the journal's mark to this key.
    undo_select_key(scene, level->undo_key);
    level->undo_key = 0;
  }
}

void undo_drop_steps(SceneRecord* scene, uint32_t key, uint32_t first_step, uint32_t last_step) {
  drop_range(&scene->undo, key, key, first_step, last_step);
}

// The link must be the journal's own field, not a copy of the handle, since it is overwritten to
// take the record out. The size is read before the record is freed.
void undo_record_remove(SceneRecord* scene, MemHandle* link) {
  UndoRecord* record = undo_at(*link);
  if (!record) return;
  const MemHandle handle = *link;
  *link = record->next;
  total_lower(&scene->undo, record->size);
  record_free(handle);
}

// Nothing is reserved: the same key comes back until the caller stores it. With base key 0 and one
// x-sheet at key 16, the candidate moves from 16 to 147, past the sheet's 130 further keys; a
// level at 147 makes it 148.
uint32_t undo_key_next(SceneRecord* scene) {
  uint64_t a = uint64_t(scene->undo.base_key) + 16;
  for (XsheetRecord* xsheet = scene->xsheets; xsheet; xsheet = xsheet->next) {
    if (xsheet->undo_key >= a) a = uint64_t(xsheet->undo_key) + kXsheetUndoKeys + 1;
    for (ColumnEntry* level = xsheet->levels; level; level = level->next) {
      if (level->undo_key >= a) a = uint64_t(level->undo_key) + 1;
    }
  }
  // Room for 256 more keys must remain below the last key, so the highest answer is 0x7FFFFEFF; 0
  // means none is left.
  return a + 256 > kLastKey ? 0 : uint32_t(a);
}

uint32_t undo_records_free(MemHandle first) {
  uint32_t bytes = 0;
  while (first) {
    UndoRecord* record = undo_at(first);
    if (!record) break;
    MemHandle handle = first;
    bytes += record->size;
    // The next handle has to be read before its record is freed.
    first = record->next;
    record_free(handle);
  }
  return bytes;
}

void undo_journal_clear(SceneRecord* scene) {
  // The byte count is ignored because the whole journal, with its total and its mark, is reset
  // next.
  undo_records_free(scene->undo.first);
  scene->undo = UndoJournal{};
}

void undo_picture_cap(uint32_t* cap, int64_t* limit) {
  // Zeroed first, so a size that is not filled in reads as not set.
  uint32_t sizes[2] = {0, 0};
  cache_settings(nullptr, sizes, 1, 0);
  *cap = sizes[1] != 0 ? 100000000u : 1000000u;
  *limit = sizes[1] != 0 ? int64_t(sizes[1]) : -1;
}
