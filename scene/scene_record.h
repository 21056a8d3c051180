// The records of the document model: a scene holds x-sheets, an x-sheet holds levels, each level
// shows one (possibly shared) exposure column; the scene also holds its exposure columns, its
// object id table, its cell clipboard, its change history and its watchers. Records come from
// free lists grouped in allocation blocks.
#pragma once
#include <cstdint>

#include "foundation/date_stamp.h"
#include "foundation/handle_memory.h"
#include "foundation/status.h"
#include "image/gamma_record.h"
#include "scene/exposure_column.h"
#include "scene/movie_record.h"
#include "scene/object_store.h"
#include "scene/record_pool.h"

struct SceneRecord;
struct XsheetRecord;
struct ColumnEntry;
struct MovieRecord;
struct SceneEntry;

// Scene flag bits used by the document model.
constexpr uint64_t kSceneLevelsChanged = 0x1;
constexpr uint64_t kSceneColumnChanged = 0x2;
constexpr uint64_t kSceneHistoryLost = 0x4;
constexpr uint64_t kSceneExternalFile = 0x8;
constexpr uint64_t kSceneModified = 0x10;
constexpr uint64_t kSceneWriteFailed = 0x40;
constexpr uint64_t kSceneLoading = 0x80;
constexpr uint64_t kSceneEntryMovedOff = 0x100;
// The external file lies in a folder made for it, named as the file without its extension.
constexpr uint64_t kSceneInFolder = 0x800;
constexpr uint64_t kSceneWarned = 0x1000;
constexpr uint64_t kSceneNotInChangedList = 0x2000;
constexpr uint64_t kSceneOwnSlot = 0x4000;
constexpr uint64_t kSceneDestroying = 0x8000;
constexpr uint64_t kSceneChangeBegun = 0x10000;
constexpr uint64_t kSceneClipboardFromObjects = 0x20000;
constexpr uint64_t kSceneStampFromFile = 0x40000;
constexpr uint64_t kSceneSecondModified = 0x100000;
// A change outgrew the change history, which was emptied: that change and the ones before it
// cannot be taken back; set until the windows have told the user.
constexpr uint64_t kSceneChangeOutgrewHistory = 0x400000;

struct SceneWatcher {
  SceneWatcher* next;
  SceneWatcher* previous;
  SceneWatcher** back_link;
  void (*destroy)(SceneWatcher* watcher);
  void (*select_object)(SceneWatcher* watcher, ObjectId id);
  void (*object_changed)(SceneWatcher* watcher, ObjectId id);
  Status (*contents_changed)(SceneWatcher* watcher, ObjectId container);
  void (*object_replaced)(SceneWatcher* watcher, ObjectId gone, ObjectId replacement);
  Status (*numbered_message)(SceneWatcher* watcher, int32_t number, void* object, uint8_t tag,
                             uint8_t subtag);
  void (*modified)(SceneWatcher* watcher, int32_t state);
  void (*step_committed)(SceneWatcher* watcher);
  void (*history_changed)(SceneWatcher* watcher);
  // The change history was emptied (after history_changed): nothing recorded before can be
  // taken back any more.
  void (*history_cleared)(SceneWatcher* watcher);
  void* user_data;
};

struct XsheetWatcher {
  XsheetWatcher* next;
  XsheetWatcher* previous;
  XsheetWatcher** back_link;
  uint32_t group_interest[4];
  uint32_t flags;  // 1 levels changed, 2 group changes, 4, 8 and 16 level changes at commit
  void (*destroy)(XsheetWatcher* watcher);
  void (*change)(XsheetWatcher* watcher, ColumnEntry* level, const uint32_t* groups);
  uint32_t words[2];
};

constexpr uint32_t kXsheetWatchLevels = 0x1;
constexpr uint32_t kXsheetWatchGroups = 0x2;

constexpr int kLevelWatcherDataSize = 64;

struct LevelWatcher {
  LevelWatcher* next;
  LevelWatcher* previous;
  LevelWatcher** back_link;
  void* block;
  ColumnEntry* level;
  void (*destroy)(LevelWatcher* watcher);
  void (*change)(LevelWatcher* watcher);
  uintptr_t words[2];
  uint8_t data[kLevelWatcherDataSize];  // the caller's own data
};

struct CellClipboard {
  ClipEntry* table;
  MemHandle table_handle;
  uint32_t frame_count;
  uint32_t source_key;
  uint64_t entry_count;
  uint64_t capacity;
};

constexpr int kStepsPerBlock = 300;
constexpr int kColumnsPerHistoryBlock = 200;

// A change step is three words; deleted-run steps share the clipboard entry layout, markers use
// the words as {frame or switches, count with flags, kind}.
struct ChangeStepBlock {
  ChangeStepBlock* next;
  ChangeStepBlock* previous;
  ChangeStepBlock** back_link;
  ClipEntry steps[kStepsPerBlock];
};

struct HistoryColumnBlock {
  HistoryColumnBlock* next;
  HistoryColumnBlock* previous;
  HistoryColumnBlock** back_link;
  ExposureColumn* columns[kColumnsPerHistoryBlock];
};

struct KeptNotes;

struct ChangeHistory {
  ChangeStepBlock* first;
  ChangeStepBlock* last;
  uint32_t index;  // next free step of the last block
  uint64_t steps_since_commit;
  uint64_t steps_held;
  int32_t edit_frame;  // -1 = unset
  // Steps of the oldest blocks reused since the history was last emptied: with the steps held,
  // a place in the history that reuse does not shift (change_history_position).
  uint64_t steps_reused;
  // The frame notes committed changes moved, as they were before, newest first; taking a change
  // back gives its columns those notes again (scene/change_history.h).
  KeptNotes* kept_notes;
};

struct HistoryColumns {
  HistoryColumnBlock* first;
  HistoryColumnBlock* last;
  uint32_t index;  // next free entry of the last block
  uint32_t switches;
  uint64_t entries_held;
  ExposureColumn* current;
};

// The scene's undo journal (scene/undo_journal.h holds its records and operations).
struct UndoJournal {
  MemHandle first;  // newest record, 0 = empty
  uint32_t bytes;   // sum of the record sizes, swapped records at their full size
  uint32_t marked_key;
  uint32_t base_key;
};

struct ExternalFile {
  void* handler;
  uint32_t options[4];
  char* path;
  char* option_text;
};

struct SceneRecord {
  SceneRecord* next;
  SceneRecord* previous;
  SceneRecord** back_link;
  char* name;
  SceneRecord* self;
  void* block;
  uint32_t reference_count;
  uint64_t flags;
  MovieRecord* movie;
  SceneEntry* entry;
  XsheetRecord* xsheets;
  ExposureColumn* columns;
  NameNode* root_objects;  // the sorted name list of the objects at the scene's root
  IdTablePage* pages;
  IdTablePage* cached_page;
  uint32_t cached_key;  // 0: none
  uint64_t object_count;
  HistoryColumns history_columns;
  SceneWatcher* watchers;
  CellClipboard clipboard;
  ChangeHistory history;
  UndoJournal undo;
  MemHandle attributes;
  SceneRecord* changed_next;
  SceneRecord* changed_previous;
  SceneRecord** changed_back_link;
  ExternalFile external;
  DateStamp change_start[2];
  uint64_t change_count;  // changes begun or marked: whether anything changed between two moments
  DateStamp time_stamp;
  uint32_t movie_number;
  uint32_t scene_number;
  uint32_t handler_use_count;
  // The modification time (nanoseconds) of the scene's current file in its movie folder as this
  // station last read or wrote it, and the numbers of that file; 0: none known.
  int64_t file_time;
  uint32_t file_movie_number;
  uint32_t file_scene_number;
};

struct XsheetRecord {
  XsheetRecord* next;
  XsheetRecord* previous;
  XsheetRecord** back_link;
  char* name;
  XsheetRecord* self;
  void* block;
  SceneRecord* scene;
  ColumnEntry* levels;
  uint32_t operation_word;
  MemHandle attributes;
  uint32_t undo_key;
  int32_t minus_one_word;
  uint32_t pending_groups[4];
  XsheetWatcher* watchers;
  int32_t window_rect[4];  // where its window opens: left, top, width (negative: none), height
  int32_t side_width;      // its window's side panel, -1 none
};

constexpr int kLevelSettingBytes = 12;
constexpr int kLevelOwnGroupByte = 7;
constexpr uint32_t kLevelNameChanged = 0x1;
constexpr uint32_t kLevelNotifyingGroups = 0x2;
constexpr uint32_t kLevelSettingsApplied = 0x4;
constexpr uint32_t kLevelContentsReplaced = 0x8;
constexpr uint32_t kLevelFromTemplate = 0x100000;

struct ColumnEntry {
  ColumnEntry* next;
  ColumnEntry* previous;
  ColumnEntry** back_link;
  char* name;  // resizable text buffer
  ColumnEntry* self;
  void* block;
  XsheetRecord* xsheet;
  ExposureColumn* column;
  MemHandle attributes;
  uint32_t groups[4];
  int64_t pegbar[4];
  uint32_t undo_key;
  uint8_t settings[kLevelSettingBytes];
  uint32_t flags;
  LevelWatcher* watchers;
  uint32_t browsed_folder;  // the folder an x-sheet window's side list showed last for it (0 root)
};

struct SceneEntry {
  SceneEntry* next;
  SceneEntry* previous;
  SceneEntry** back_link;
  uint32_t flags;
  char* catalogue;  // scene name and x-sheet names, each zero-terminated, then a second zero
  SceneEntry* self;
  void* block;
  SceneRecord* scene;
  uint32_t key;
  uint32_t scene_id;
  MemHandle settings;
  char data_text[32];
  DateStamp scene_date;
  DateStamp change_date;
};

constexpr int kScenesPerBlock = 16;
constexpr int kXsheetsPerBlock = 16;
constexpr int kLevelsPerBlock = 32;
constexpr int kColumnsPerBlock = 32;
constexpr int kLevelWatchersPerBlock = 32;
constexpr int kSceneEntriesPerBlock = 32;
using SceneBlock = RecordBlock<SceneRecord, kScenesPerBlock>;

SceneRecord* scene_record_new();
XsheetRecord* xsheet_record_new();
ColumnEntry* column_entry_new();
ExposureColumn* column_record_new();
SceneEntry* scene_entry_new();
void column_record_free(ExposureColumn* column);
// Frees the column record as column_record_free does but leaves its scene's change history alone
// (for a column the history does not name).
void column_record_release(ExposureColumn* column);
// Return a record to its allocation block (the scene life cycle unlinks and empties it first).
void scene_record_free(SceneRecord* scene);
void xsheet_record_free(XsheetRecord* xsheet);
void column_entry_free(ColumnEntry* level);
// Frees the entry's texts and settings blocks, unlinks it, destroys its loaded scene and returns
// the record to its block.
void scene_entry_free(SceneEntry* entry);
// Returns the record to its block as it stands.
void scene_entry_release(SceneEntry* entry);

void scene_record_init(SceneRecord* scene);
void xsheet_record_init(XsheetRecord* xsheet);
void column_entry_init(ColumnEntry* level);
void scene_entry_init(SceneEntry* entry);
void scene_retain(SceneRecord* scene);
// The first allocation block of scene records; a record of a block is live when its block
// link is set.
SceneBlock* scene_blocks_first();

void scene_watcher_add(SceneWatcher* watcher, SceneRecord* scene);
void xsheet_watcher_add(XsheetWatcher* watcher, XsheetRecord* xsheet);
LevelWatcher* level_watcher_new(ColumnEntry* level);
void level_watcher_free(LevelWatcher* watcher);
void xsheet_notify_levels(XsheetRecord* xsheet, void* argument);

Status scene_entry_names_update(SceneRecord* scene);
void scene_entries_refresh();
uint32_t text_list_size(const char* list);
void xsheet_default_name_set(const char* text);
const char* xsheet_default_name();
// Names of scenes, x-sheets and levels are resizable text buffers (mem4_resize_buffer). Sets the
// text (null or "" leaves an empty name); false without memory, the old name then gone.
bool name_buffer_set(char** name, const char* text);
void name_buffer_free(char** name);
Status level_settings_copy(const ColumnEntry* source, ColumnEntry* target, const char* name);
