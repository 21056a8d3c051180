// Recording column edits as change steps, committing them, and taking the newest committed
// change back. The log is bounded: ten step blocks and 100 column blocks reused as rings, and a
// take-back that meets a reused part finds the counts inconsistent and clears the history. A
// change that outgrows the ring empties the history at once and marks the scene, so that the
// user can be told it cannot be taken back.
#include "scene/change_history.h"

#include <algorithm>
#include <cstdlib>
#include <new>

#include "scene/column_edits.h"
#include "scene/frame_notes.h"
#include "scene/run_blocks.h"
#include "scene/scene_list.h"
#include "scene/scene_record.h"

namespace {
constexpr uint32_t kDeletionKind = 1;
constexpr uint32_t kCommitKindBase = 3;

template <class Block>
void ring_link_last(Block** first, Block** last, Block* block) {
  if (*last) {
    list_link_after(*last, block);
  } else {
    list_link_head(first, block);
  }
  *last = block;
}

// Moves the oldest block of a ring to its end.
template <class Block>
void ring_rotate(Block** first, Block** last) {
  Block* oldest = *first;
  if (oldest == *last) return;
  list_unlink(oldest);
  list_link_after(*last, oldest);
  *last = oldest;
}

// Frees the last block while it is empty; false when no block is left.
template <class Block>
bool ring_drop_empty(Block** first, Block** last, uint32_t* index, uint32_t full) {
  while (*index == 0) {
    Block* block = *last;
    if (!block) return false;
    *last = block->previous;
    list_unlink(block);
    std::free(block);
    if (!*last) {
      *first = nullptr;
      return false;
    }
    *index = full;
  }
  return *last != nullptr;
}

void history_lost(SceneRecord* scene) {
  change_history_clear(scene);
  scene->flags |= kSceneHistoryLost;
}

// The change being recorded has reached the oldest block of a full ring: reusing that block
// would overwrite its own first steps, and the change could never be taken back.
void history_outgrown(SceneRecord* scene) {
  history_lost(scene);
  scene->flags |= kSceneChangeOutgrewHistory;
}

void kept_notes_free(KeptNotes* list) {
  while (KeptNotes* k = list) {
    list = k->next;
    delete k;
  }
}

// The oldest block of steps is reused: the kept notes of the changes whose commit markers it held
// go, and the others count their places from the block after it.
void kept_notes_shift(ChangeHistory* history) {
  for (KeptNotes** link = &history->kept_notes; *link;) {
    KeptNotes* k = *link;
    if (k->position > kStepsPerBlock) {
      k->position -= kStepsPerBlock;
      link = &k->next;
      continue;
    }
    *link = k->next;
    delete k;
  }
}

// The change whose commit marker was the newest step at `position` is taken back: its columns get
// the notes they had before it, which the commit that follows leaves where they are.
void kept_notes_restore(ChangeHistory* history, uint64_t position) {
  while (KeptNotes* k = history->kept_notes) {
    if (k->position < position) break;
    history->kept_notes = k->next;
    if (k->position == position) {
      frame_notes_data_put(k->column, k->data);
      k->column->flags &= ~kColumnNotesFollow;
    }
    delete k;
  }
}

ClipEntry* newest_step(ChangeHistory* history) {
  if (!history->last) return nullptr;
  if (history->index > 0) return &history->last->steps[history->index - 1];
  ChangeStepBlock* before = history->last->previous;
  return before ? &before->steps[kStepsPerBlock - 1] : nullptr;
}

// Makes the column the current one, opening a new column group when it is not; false when the
// history was lost on the way.
bool group_start(SceneRecord* scene, ExposureColumn* column) {
  HistoryColumns& list = scene->history_columns;
  if (list.current == column) return true;
  if (list.current) {
    ClipEntry* step = newest_step(&scene->history);
    if (step) step->stored |= kStepGroupEnd;
  }
  list.current = column;
  list.switches += 1;
  list.entries_held += 1;
  if (list.last && list.index < kColumnsPerHistoryBlock) {
    list.last->columns[list.index++] = column;
    return true;
  }
  if (list.entries_held - 1 < kHistoryMaxColumns) {
    auto* block = static_cast<HistoryColumnBlock*>(std::calloc(1, sizeof(HistoryColumnBlock)));
    if (!block) {
      history_lost(scene);
      return false;
    }
    ring_link_last(&list.first, &list.last, block);
  } else {
    ring_rotate(&list.first, &list.last);
    list.entries_held -= kColumnsPerHistoryBlock;
  }
  list.last->columns[0] = column;
  list.index = 1;
  return true;
}

// Makes room for one more step; false when the history was lost.
bool step_room(SceneRecord* scene) {
  ChangeHistory& history = scene->history;
  if (history.last && history.index < kStepsPerBlock) return true;
  change_history_new_block(scene);
  return !(scene->flags & kSceneHistoryLost);
}

void step_write(SceneRecord* scene, ClipEntry step) {
  ChangeHistory& history = scene->history;
  history.last->steps[history.index++] = step;
  history.steps_since_commit += 1;
  history.steps_held += 1;
}

SceneRecord* recording_scene(ExposureColumn* column, uint32_t n) {
  SceneRecord* scene = column ? column->owner : nullptr;
  if (!scene || (scene->flags & kSceneHistoryLost)) return nullptr;
  if (n > kStepCountMask) {
    history_lost(scene);
    return nullptr;
  }
  return group_start(scene, column) ? scene : nullptr;
}

void merge_at_window(ColumnCursor* cursor) {
  ExposureColumn* column = cursor->column;
  if (!(column->flags & kColumnWindowSet)) return;
  column_cursor_seek(cursor, column->window.start);
  column_cursor_merge_runs(cursor);
}

// Puts k deleted runs, the newest steps of the history, back at the frame; the pieces that lie
// in different step blocks go back newest piece first, each at the same frame.
Status runs_put_back(SceneRecord* scene, ColumnCursor* cursor, uint32_t frame, uint32_t k) {
  ChangeHistory& history = scene->history;
  uint32_t frames = 0;
  while (k > 0) {
    if (!ring_drop_empty(&history.first, &history.last, &history.index, kStepsPerBlock)) {
      return STATUS_DAMAGED;
    }
    uint32_t piece = std::min(k, history.index);
    const ClipEntry* runs = &history.last->steps[history.index - piece];
    column_cursor_seek(cursor, frame);
    Status status;
    if (piece == 1) {
      status = column_insert_run(cursor, runs[0].length, runs[0].stored);
    } else {
      status = column_split_run(cursor);
      if (status == STATUS_OK) status = column_sequence_open(cursor, piece);
      if (status == STATUS_OK) {
        column_sequence_finish(cursor, column_write_clip_runs(cursor, runs, piece, 0));
      }
    }
    if (status != STATUS_OK) return status;
    frames += cursor->last_length;
    history.index -= piece;
    k -= piece;
  }
  column_note_insert(cursor->column, frames, frame);
  return STATUS_OK;
}
}  // namespace

void change_history_new_block(SceneRecord* scene) {
  ChangeHistory& history = scene->history;
  if (history.steps_held < kHistoryMaxSteps) {
    // Below the limit the ring is not full: reusing its oldest block would overwrite steps of
    // changes (perhaps of the one being recorded) that are still meant to be taken back, so a
    // block that cannot be had loses the whole history, openly.
    auto* block = static_cast<ChangeStepBlock*>(std::calloc(1, sizeof(ChangeStepBlock)));
    if (!block) {
      history_lost(scene);
      return;
    }
    ring_link_last(&history.first, &history.last, block);
    history.index = 0;
    return;
  }
  if (!history.first) {
    history_lost(scene);
    return;
  }
  if (history.steps_since_commit + kStepsPerBlock > history.steps_held) {
    history_outgrown(scene);
    return;
  }
  ring_rotate(&history.first, &history.last);
  history.index = 0;
  const uint64_t reused = std::min<uint64_t>(history.steps_held, kStepsPerBlock);
  history.steps_held -= reused;
  history.steps_reused += reused;
  kept_notes_shift(&history);
}

uint64_t change_history_position(const SceneRecord* scene) {
  return scene->history.steps_held + scene->history.steps_reused;
}

bool change_history_names_column(const SceneRecord* scene, const ExposureColumn* column) {
  const HistoryColumns& list = scene->history_columns;
  if (list.current == column) return true;
  for (const HistoryColumnBlock* block = list.first; block; block = block->next) {
    const uint32_t n = block == list.last ? list.index : uint32_t(kColumnsPerHistoryBlock);
    for (uint32_t i = 0; i < n; ++i)
      if (block->columns[i] == column) return true;
  }
  return false;
}

void change_history_clear(SceneRecord* scene) {
  HistoryColumns& list = scene->history_columns;
  while (list.first) {
    HistoryColumnBlock* block = list.first;
    list_unlink(block);
    std::free(block);
  }
  list = {};
  ChangeHistory& history = scene->history;
  while (history.first) {
    ChangeStepBlock* block = history.first;
    list_unlink(block);
    std::free(block);
  }
  kept_notes_free(history.kept_notes);
  history = {};
  history.edit_frame = -1;
  watcher_walk(&scene->watchers, [](SceneWatcher* watcher) {
    if (watcher->history_changed) watcher->history_changed(watcher);
    if (watcher->history_cleared) watcher->history_cleared(watcher);
  });
}

void change_history_record_insert(ExposureColumn* column, uint32_t frame, uint32_t n) {
  SceneRecord* scene = recording_scene(column, n);
  if (!scene || !step_room(scene)) return;
  step_write(scene, {frame, n | kStepInsertion, 0});
}

void change_history_record_delete(ExposureColumn* column, const ExposureRun* runs, uint32_t frame,
                                  uint32_t n) {
  if (n == 0) return;
  SceneRecord* scene = recording_scene(column, n);
  if (!scene) return;
  for (uint32_t i = 0; i < n; ++i) {
    if (!step_room(scene)) return;
    step_write(scene, {runs[i].length, runs[i].code, column_resolve_code(column, runs[i].code)});
  }
  if (!step_room(scene)) return;
  step_write(scene, {frame, n, kDeletionKind});
}

bool change_history_commit(SceneRecord* scene) {
  if (scene->flags & kSceneHistoryLost) {
    scene->flags &= ~kSceneHistoryLost;
    return false;
  }
  ChangeHistory& history = scene->history;
  if (history.steps_since_commit == 0) return false;
  if (!history.last || history.index >= kStepsPerBlock) {
    change_history_new_block(scene);
    if (scene->flags & kSceneHistoryLost) {
      scene->flags &= ~kSceneHistoryLost;
      return false;
    }
  }
  HistoryColumns& list = scene->history_columns;
  history.last->steps[history.index++] = {list.switches, uint32_t(history.steps_since_commit),
                                          uint32_t(history.edit_frame + int32_t(kCommitKindBase))};
  history.steps_held += 1;
  history.steps_since_commit = 0;
  history.edit_frame = -1;
  list.switches = 0;
  list.current = nullptr;
  watcher_walk(&scene->watchers, [](SceneWatcher* watcher) {
    if (watcher->history_changed) watcher->history_changed(watcher);
  });
  return true;
}

void change_history_keep_notes(SceneRecord* scene, ExposureColumn* column, std::vector<uint8_t> data) {
  ChangeHistory& history = scene->history;
  auto* k = new (std::nothrow) KeptNotes{history.kept_notes, column, history.steps_held, std::move(data)};
  if (k) history.kept_notes = k;
}

Status xsheet_undo(SceneRecord* scene, ExposureColumn** column_out, int32_t* frame_out) {
  if (column_out) *column_out = nullptr;
  ChangeHistory& history = scene->history;
  HistoryColumns& list = scene->history_columns;
  if (!history.first) return STATUS_OK;
  if (!ring_drop_empty(&history.first, &history.last, &history.index, kStepsPerBlock)) {
    change_history_clear(scene);
    return STATUS_OK;
  }
  const uint64_t position = history.steps_held;
  ClipEntry commit = history.last->steps[--history.index];
  history.steps_held -= std::min<uint64_t>(history.steps_held, 1);
  if (commit.resolved < 2 || commit.stored > history.steps_held ||
      commit.length > list.entries_held) {
    history_lost(scene);
    return STATUS_OK;
  }
  uint32_t remaining = commit.stored;
  history.steps_held -= remaining;
  list.entries_held -= commit.length;
  auto column_pop = [&]() -> ExposureColumn* {
    if (!ring_drop_empty(&list.first, &list.last, &list.index, kColumnsPerHistoryBlock)) {
      return nullptr;
    }
    return list.last->columns[--list.index];
  };
  ExposureColumn* column = column_pop();
  if (!column) {
    history_lost(scene);
    return STATUS_DAMAGED;
  }
  ColumnCursor cursor;
  column_cursor_init(&cursor, column, 0);
  int64_t frame = int64_t(commit.resolved) - int64_t(kCommitKindBase);
  bool reported = frame != -1;
  while (remaining > 0) {
    if (!ring_drop_empty(&history.first, &history.last, &history.index, kStepsPerBlock)) {
      history_lost(scene);
      return STATUS_DAMAGED;
    }
    ClipEntry step = history.last->steps[--history.index];
    remaining -= 1;
    if (step.stored & kStepGroupEnd) {
      merge_at_window(&cursor);
      column = column_pop();
      if (!column) {
        history_lost(scene);
        return STATUS_DAMAGED;
      }
      column_cursor_init(&cursor, column, 0);
    }
    if (column_out) *column_out = column;
    Status status;
    if (step.stored & kStepInsertion) {
      column_cursor_seek(&cursor, step.length);
      status = column_delete_frames_raw(&cursor, step.stored & kStepCountMask);
      if (status == STATUS_OK) column_note_delete(column, cursor.last_length, step.length);
    } else if (step.resolved == kDeletionKind) {
      uint32_t runs = step.stored & kStepCountMask;
      if (runs > remaining) {
        history_lost(scene);
        return STATUS_DAMAGED;
      }
      status = runs_put_back(scene, &cursor, step.length, runs);
      remaining -= runs;
    } else {
      status = STATUS_DAMAGED;
    }
    if (status != STATUS_OK) {
      history_lost(scene);
      return status;
    }
    if (!reported) {
      frame = step.length;
      reported = true;
    }
  }
  if (frame_out && reported) *frame_out = int32_t(frame);
  merge_at_window(&cursor);
  kept_notes_restore(&history, position);
  if (history.index == 0) {
    ring_drop_empty(&history.first, &history.last, &history.index, kStepsPerBlock);
  }
  return STATUS_OK;
}
