// The file-format handler 'OVMV' of the native scene document ("tks"): one scene with its names,
// time stamp, attribute chains, object tree, exposure columns and x-sheets. A load merges the
// file into the scene record handed over (objects keep their ids when those are free, every
// stored reference follows the ids they got); a save writes the scene as it is in memory. Both
// run in bounded steps through the generic stepped load and save. Every length, count, run and
// id read from a file is checked against the data before use; damage answers 1004, and so does a
// file with fewer objects or chunks than its head promises (a file cut short).
#pragma once
#include <cstdint>

#include "files/file_handler.h"
#include "foundation/fd_io.h"
#include "foundation/handle_memory.h"
#include "foundation/status.h"
#include "scene/exposure_column.h"
#include "scene/object_store.h"
#include "scene/tks_chunk.h"
#include "scene/tks_id_remap.h"

struct SceneRecord;
struct XsheetRecord;
struct ColumnEntry;

// Steps kept in the transfer's handler value.
constexpr int32_t kTksStepHead = 0;
constexpr int32_t kTksStepChunks = 1;
constexpr int32_t kTksStepSaveHead = 2;
constexpr int32_t kTksStepSaveObjects = 3;
constexpr int32_t kTksStepSaveXsheets = 4;

constexpr uint32_t kTksCapabilities = 0x007C0001;
constexpr uint32_t kTksByteBudget = 120000;
constexpr uint32_t kTksBatchObjects = 256;
// The most bytes of one record written in one step of a save: a big picture's data is written
// over several steps, so that the program answers between them.
constexpr uint32_t kTksWriteSlice = 4u << 20;
constexpr uint32_t kTksTextName = 20737;
constexpr uint32_t kTksTextModifyFailed = 0x100002;
constexpr uint32_t kTksTextBusy = 0x100004;
constexpr Status kTksUnknownColumn = 1006;
constexpr Status kTksUnknownStep = 1001;

// Record flag bits a reader keeps and sets, and the writer's marks.
constexpr uint8_t kRecordStoredBits = 0x07;
constexpr uint8_t kRecordNotSaved = 0x10;
constexpr uint8_t kRecordWritten = 0x20;
constexpr uint8_t kRecordLoaded = 0x60;

// Request flags of the native scene document.
constexpr uint32_t kTksRequestFlags = 0x440001;

struct TksHandlerState {
  int file;
  SceneRecord* scene;
  uint64_t remaining;         // load: file bytes not read yet
  MemHandle* chain_end;       // the next-handle field that takes the next record read
  PathContext path;           // where object names are looked up and created
  XsheetRecord* xsheet;       // the x-sheet read last
  XsheetRecord* xsheet_last;  // the last x-sheet of the scene's list
  ColumnEntry* level_last;    // the last level of the current x-sheet
  ExposureColumn* column;     // the column "XS" opened last
  ExposureColumn* column_last;
  ColumnCursor cursor;
  uint32_t remap_words;       // entries of the open column's remap table read from the file
  TksOpenState open;
  bool skipping;              // the records of a skipped item follow
  bool contents_changed, levels_added, columns_read, templates_due;
  uint32_t progress_total, progress_count;
  uint8_t version;
  uint32_t container_depth;
  TksIdRemap remap;           // load: base, version and the remap pages
  uint32_t file_flags;
  uint32_t mask;
  ObjectId held_picture;      // one picture use taken for the object being read
  ExposureColumn* columns_before;  // load: the scene's last column before the load, or none
  uint32_t head_objects;      // load: the objects the head promises
  uint32_t head_chunks;       // load: the counted chunks the head promises (0: not counted)
  uint32_t chunks_read;       // load: the counted chunks read so far
  // Save.
  uint32_t save_base;
  ObjectId next_object;       // 0 when every object is written
  uint32_t next_depth;
  uint32_t chunk_count;       // the counted chunks the save writes, for the head
  // The batch of objects being written, each held in memory until the batch is written: its
  // ids, how many there are and how many are written; of the object being written, whether its
  // head is written, the next record to write and the bytes of that record already written.
  ObjectId batch[kTksBatchObjects];
  uint32_t batch_count, batch_done;
  bool head_written;
  MemHandle record_next;
  uint32_t record_done;
  WriteBehind behind;         // the file's bytes handed to the disk between steps
  uint8_t work[TKS_CHUNK_HEAD_SIZE + 4 + 64 * 32];
};

const FileHandler* tks_file_handler();

int32_t tks_probe(FileTransfer* transfer);
Status tks_handler_create(FileTransfer* transfer);
Status tks_handler_destroy(FileTransfer* transfer);
Status tks_handler_run(FileTransfer* transfer);

// Load steps and their parts.
Status tks_load_head(FileTransfer* transfer, TksHandlerState* state);
Status tks_load_chunk(FileTransfer* transfer, TksHandlerState* state);
Status tks_read_chunk(TksHandlerState* state, const TksChunkHead& head);
Status tks_read_object(TksHandlerState* state, AttributeRecord* record, MemHandle handle);
Status tks_read_level(TksHandlerState* state, const TksChunkHead& head, bool extended);
void tks_load_notices(TksHandlerState* state);

// Save steps.
Status tks_save_head(FileTransfer* transfer, TksHandlerState* state);
Status tks_save_objects(FileTransfer* transfer, TksHandlerState* state);
Status tks_save_xsheets(FileTransfer* transfer, TksHandlerState* state);
// Writes every saved record of a chain as settings records (class 6).
Status tks_write_chain(TksHandlerState* state, MemHandle first);
// Readies every column for writing (remap tables compacted, run blocks packed) and answers the
// number of chunks the head's chunk count counts that the save will write.
uint32_t tks_save_chunk_count(SceneRecord* scene);
// Writes one record in its file form (class and length in the first word, big-endian size,
// for an object head the size word is the id less base) with one write call, and restores it:
// next handle, host-order size, flags bit 5 set. 1008 on a short write.
Status tks_write_chain_run(AttributeRecord* record, int file, uint8_t chunk_class, uint32_t length,
                           uint32_t base);
// The same for the bytes from to end of that file form: writing the bytes of a record in
// parts, from 0 to its length, writes what tks_write_chain_run writes.
Status tks_write_chain_part(AttributeRecord* record, int file, uint8_t chunk_class,
                            uint32_t length, uint32_t base, uint32_t from, uint32_t end);
// Gives back the pictures a save's batch holds in memory; the batch is then empty.
void tks_save_batch_release(TksHandlerState* state);

// Whether a stored id names an object of the scene.
bool tks_object_named(SceneRecord* scene, uint32_t id);
// Whether a cell of the column names an object of the scene, directly or through the column's
// remap table; cells of the other forms (empty, effects) always pass. A cell that names an id no
// object has (a damaged or crafted file, or an object that is gone) is read and written as an
// empty cell.
bool tks_cell_names_object(SceneRecord* scene, const ExposureColumn* column, uint32_t code);

// The bytes of a regular file after its current position; UINT64_MAX when that is not known.
uint64_t tks_file_bytes_left(int file);

// Checks the morph map of a morph item just read; a map that does not fit its picture is
// marked damaged on its data record.
void tks_morph_check(SceneRecord* scene, ObjectId id);

// The progress byte for count of total.
int32_t tks_progress(uint32_t count, uint32_t total);

// The 44 bytes of level settings in an "XL" chunk and the flag bits of its head byte 7.
void tks_level_encode(const ColumnEntry* level, uint8_t* payload, uint8_t* head_b7);
void tks_level_decode(ColumnEntry* level, const uint8_t* payload, uint8_t head_b7);
// The 8 bytes of an older "LV" chunk.
void tks_level_decode_old(ColumnEntry* level, const uint8_t* payload);
