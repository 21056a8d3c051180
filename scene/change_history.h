// The change history of a scene: a bounded log of what the exposure edits did to its columns,
// step by step, closed change by change with commit markers, so that the newest committed change
// can be taken back. Steps live in blocks of 300 (at most ten blocks, reused as a ring) with a
// parallel list of the columns the step groups belong to.
#pragma once
#include <cstdint>
#include <vector>

#include "foundation/status.h"
#include "scene/exposure_column.h"

struct SceneRecord;

constexpr uint64_t kHistoryMaxSteps = 3000;
constexpr uint64_t kHistoryMaxColumns = 20000;
constexpr uint32_t kStepInsertion = 0x80000000u;  // word 1 of an insertion marker
constexpr uint32_t kStepGroupEnd = 0x40000000u;   // word 1: last step of a column group
constexpr uint32_t kStepCountMask = 0x3FFFFFFFu;

void change_history_record_insert(ExposureColumn* column, uint32_t frame, uint32_t n);
void change_history_record_delete(ExposureColumn* column, const ExposureRun* runs, uint32_t frame,
                                  uint32_t n);
void change_history_new_block(SceneRecord* scene);
// Empties the history; its watchers are told that it changed and that it was cleared.
void change_history_clear(SceneRecord* scene);
// The place of the history's newest step, counted from the first step recorded since it was last
// emptied: it grows with each step recorded, falls as changes are taken back, and stays when the
// oldest block is reused (the steps held fall then). Editors that keep undo steps of their own
// among the history's changes file them by it.
uint64_t change_history_position(const SceneRecord* scene);
// Whether a step group the history holds belongs to the column.
bool change_history_names_column(const SceneRecord* scene, const ExposureColumn* column);
// The history's part of committing a change step: writes the commit marker closing the steps
// recorded since the last commit (or clears the lost-history flag instead) and tells the
// history-changed watchers when a marker was written; answers whether it was.
bool change_history_commit(SceneRecord* scene);

// Frame notes of a column as they were before the newest committed change moved them: taking
// that change back puts them back whole (notes joined on one frame by a deletion come apart
// again), where following the frames put back would move the joined note instead.
struct KeptNotes {
  KeptNotes* next;
  ExposureColumn* column;
  uint64_t position;  // the steps held with the change's commit marker the newest
  std::vector<uint8_t> data;  // the notes attribute's data bytes, none when it had no notes
};
// Keeps the column's notes data from before the change just committed.
void change_history_keep_notes(SceneRecord* scene, ExposureColumn* column, std::vector<uint8_t> data);
Status xsheet_undo(SceneRecord* scene, ExposureColumn** column_out, int32_t* frame_out);
