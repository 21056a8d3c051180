// Exposure columns: what a level shows on every frame, stored as runs {length, cell code} in
// blocks of at most 500 runs, and read and edited through column cursors that remember their
// block and entry. Also the column's remap table of object ids (for cells that need more
// modifier bits than the id form has) and its change window (what changed since the last
// commit).
#pragma once
#include <cstdint>

#include "foundation/handle_memory.h"
#include "foundation/status.h"

struct SceneRecord;

constexpr uint32_t kRunsPerBlock = 500;

struct ExposureRun {
  uint32_t length;  // frames
  uint32_t code;    // stored cell code
};

struct ExposureBlock {
  ExposureBlock* next;
  ExposureBlock* previous;
  ExposureBlock** back_link;
  uint32_t count;   // runs in use, 0-500
  uint32_t flags;   // bit 0: may hold neighbouring runs with equal codes
  uint32_t frames;  // sum of the run lengths
  ExposureRun runs[kRunsPerBlock];
};

constexpr uint32_t kBlockMayHoldEqual = 0x1;

// Clipboard entries, deleted-run steps of the change history and the output of
// column_read_runs share this layout.
struct ClipEntry {
  uint32_t length;
  uint32_t stored;    // the code as stored in the source column
  uint32_t resolved;  // remap-form codes resolved to the object id; otherwise the stored code
};

// Column flag bits.
constexpr uint64_t kColumnEmptyBlocks = 0x100;
constexpr uint64_t kColumnWindowSet = 0x400;
constexpr uint64_t kColumnGroupsChanged = 0x800;
constexpr uint64_t kColumnRunsJoined = 0x1000;
constexpr uint64_t kColumnNotesFollow = 0x4000;

struct ChangeWindow {
  uint32_t start;
  uint32_t length;
  uint32_t inserted;  // frames inserted since the last commit
  uint32_t deleted;   // frames deleted since the last commit
};

constexpr int kContentNameSize = 32;

struct ExposureColumn {
  ExposureColumn* next;
  ExposureColumn* previous;
  ExposureColumn** back_link;
  char content_name[kContentNameSize];
  ExposureColumn* self;
  void* block;  // allocation block while in use
  uint64_t flags;
  uint32_t reference_count;
  SceneRecord* owner;
  ExposureBlock* first_block;
  ChangeWindow window;
  uint32_t total_length;
  uint32_t cached_frame;  // frame at the start of the cached run
  ExposureBlock* cached_block;
  uint32_t cached_index;
  uint32_t owner_key;
  uint32_t number;
  MemHandle attributes;
  uint32_t* remap;  // 64 words in handle memory: word 0 its handle, 1-63 object ids or 0
};

// Cursor flag bits.
constexpr uint32_t kCursorAfterRun = 0x1;    // entries opened last follow the cursor's run
constexpr uint32_t kCursorKeepEmpty = 0x2;   // a merge pass from this cursor keeps empty blocks
constexpr uint32_t kCursorStale = 0x4;       // the next absolute seek restarts

struct ColumnCursor {
  uint32_t frame;
  uint32_t offset;  // frames from the start of the current run
  uint32_t index;   // current run in the block; its count when after the last run
  uint32_t flags;
  ExposureBlock* block;
  uint32_t span_index;
  ExposureBlock* span_block;  // null: no span set
  ExposureColumn* column;
  int64_t block_steps;
  uint32_t last_length;
};

// Cell code forms.
inline bool cell_is_id(uint32_t code) { return (code & 0x80000000u) != 0; }
inline bool cell_is_remap(uint32_t code) { return code >= 0x01000000u && code < 0x40000000u; }
inline bool cell_is_effect(uint32_t code) { return code >= 0x40000000u && code < 0x80000000u; }
inline uint32_t cell_remap_index(uint32_t code) { return (code >> 24) & 0x3F; }
// The code with a remap-form code resolved through the column's table (the plain object id).
uint32_t column_resolve_code(const ExposureColumn* column, uint32_t code);

Status column_cursor_init(ColumnCursor* cursor, ExposureColumn* column, uint32_t frame);
Status column_cursor_seek_forward(ColumnCursor* cursor, uint32_t n);
Status column_cursor_seek_backward(ColumnCursor* cursor, uint32_t n);
Status column_cursor_seek(ColumnCursor* cursor, uint32_t frame);
Status column_cursor_reseek(ColumnCursor* cursor);
Status column_cursor_copy_seek(const ColumnCursor* source, ColumnCursor* target, uint32_t frame);
// The cursor's run, or null when it stands after the last run.
ExposureRun* column_cursor_run(const ColumnCursor* cursor);
void column_cache_clear(ExposureColumn* column);

uint32_t column_remap_entry(ExposureColumn* column, uint32_t id);
void column_remap_compact(ExposureColumn* column, int keep);
void column_note_insert(ExposureColumn* column, uint32_t n, uint32_t frame);
void column_note_delete(ExposureColumn* column, uint32_t e, uint32_t frame);
