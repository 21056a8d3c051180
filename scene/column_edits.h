// The edits that change what an exposure column shows: inserting runs, deleting frames,
// lengthening a run, appending blocks, pasting clipboard entries, changing a level's groups and
// replacing an object id throughout a scene. Recorded variants also add steps to the scene's
// change history and widen the column's change window; raw variants do neither (file readers,
// the history's own take-back). Every edit leaves the frames it inserted or deleted in the
// cursor's last length.
#pragma once
#include <cstdint>

#include "foundation/status.h"
#include "scene/exposure_column.h"

struct XsheetRecord;
struct ColumnEntry;
struct SceneRecord;

Status column_insert_run(ColumnCursor* cursor, uint32_t length, uint32_t code);
Status column_insert_runs(ColumnCursor* cursor, const ExposureRun* runs, uint32_t count);
Status column_insert_runs_raw(ColumnCursor* cursor, const ExposureRun* runs, uint32_t count);
Status column_delete_frames(ColumnCursor* cursor, uint32_t n);
Status column_delete_frames_raw(ColumnCursor* cursor, uint32_t n);
Status column_run_extend(ColumnCursor* cursor, uint32_t n);
uint32_t column_run_extend_raw(ColumnCursor* cursor, uint32_t n);
// Copies the runs of a chain of blocks to the end of the column and records one insertion. 0, or
// the status of the insertion that failed (1000 when no memory): the column then ends with the
// part appended before it, recorded like a whole append.
Status column_append_blocks(const ExposureBlock* chain, ExposureColumn* column);

Status column_paste(ColumnCursor* cursor, const ClipEntry* entries, uint32_t count, uint32_t factor,
                    uint32_t skip, int numbered);
Status column_paste_recorded(ColumnCursor* cursor, const ClipEntry* entries, uint32_t count,
                             uint32_t factor, uint32_t skip, int numbered);
uint32_t column_write_clip_runs(ColumnCursor* cursor, const ClipEntry* entries, uint32_t count,
                                uint32_t skip);
uint32_t column_write_clip_runs_numbered(ColumnCursor* cursor, const ClipEntry* entries,
                                         uint32_t count, uint32_t factor, uint32_t skip);
uint32_t column_write_clip_runs_scaled(ColumnCursor* cursor, const ClipEntry* entries,
                                       uint32_t count, uint32_t factor, uint32_t skip);
// The frames a paste gives entry i of the entries of a scene's objects: as copied, scaled by
// the factor (sounds keep their length) or, numbered, the gap between the numbers in the names
// of the entry's object and the next entry's object.
uint32_t clip_entry_length(SceneRecord* scene, const ClipEntry* entries, uint32_t count,
                           uint32_t i, uint32_t factor, int numbered);

void xsheet_groups_in_use(XsheetRecord* xsheet, uint32_t* set);
void level_set_groups(ColumnEntry* level, const uint32_t* mask, const uint32_t* values);
void scene_replace_id(SceneRecord* scene, uint32_t old_value, uint32_t new_value, uint32_t mask);

// Opens count entries at the cursor for a sequence of runs: on a run, the cursor's run moves
// behind the opened entries and the sequence is written from the cursor's slot on; at the end,
// from the first opened entry. column_sequence_finish moves the cursor behind what was written.
Status column_sequence_open(ColumnCursor* cursor, uint32_t count);
void column_sequence_finish(ColumnCursor* cursor, uint32_t frames);
