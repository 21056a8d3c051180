// Test support for the document model: a scene with columns and objects that is torn down
// after each test, column builders, the frame-by-frame view of a column and the invariant
// checker every edit test runs after each edit.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "foundation/handle_memory.h"
#include "scene/cell_clipboard.h"
#include "scene/change_history.h"
#include "scene/column_edits.h"
#include "scene/run_blocks.h"
#include "scene/scene_list.h"
#include "scene/scene_record.h"
#include "tests/files/file_services_hooks.h"

// Every run of the column in order, ignoring the block layout.
inline std::vector<ExposureRun> column_runs(const ExposureColumn* column) {
  std::vector<ExposureRun> runs;
  for (const ExposureBlock* block = column->first_block; block; block = block->next) {
    runs.insert(runs.end(), block->runs, block->runs + block->count);
  }
  return runs;
}

// The cell code of every frame.
inline std::vector<uint32_t> column_frames(const ExposureColumn* column) {
  std::vector<uint32_t> frames;
  // Each run contributes its code once per frame, so runs of lengths 2 and 1 give three entries.
  for (const ExposureRun& run : column_runs(column)) frames.insert(frames.end(), run.length, run.code);
  return frames;
}

// Gives a plain run list the same per-frame form as column_frames, so the two compare equal even
// when the runs are split differently: lengths 2 and 1 of one code expand like a single run of 3.
inline std::vector<uint32_t> expand(const std::vector<ExposureRun>& runs) {
  std::vector<uint32_t> frames;
  for (const ExposureRun& run : runs) frames.insert(frames.end(), run.length, run.code);
  return frames;
}

// Empty when the column keeps its invariants, else what is wrong.
inline std::string column_check(const ExposureColumn* column) {
  // Even a column without runs must own a block, and everything below relies on that.
  if (!column->first_block) return "no block";
  // A back link holds the address of the pointer that leads to the block: the column's own field
  // for the first block, the predecessor's next field for later ones.
  if (column->first_block->back_link != &column->first_block) return "first block back link";
  uint64_t total = 0;
  int n = 0;
  for (const ExposureBlock* block = column->first_block; block; block = block->next, ++n) {
    std::string where = "block " + std::to_string(n) + ": ";
    // Must come before the loop below, which trusts count as its bound when reading runs.
    if (block->count > kRunsPerBlock) return where + "count above 500";
    uint64_t sum = 0;
    for (uint32_t i = 0; i < block->count; ++i) {
      if (block->runs[i].length == 0) return where + "run of length 0 at " + std::to_string(i);
      sum += block->runs[i].length;
    }
    if (sum != block->frames) {
      return where + "frames " + std::to_string(block->frames) + " but runs " + std::to_string(sum);
    }
    if (block->next && (block->next->previous != block || block->next->back_link != &block->next)) {
      return where + "links";
    }
    total += sum;
  }
  if (total != column->total_length) {
    return "column total " + std::to_string(column->total_length) + " but blocks " +
           std::to_string(total);
  }
  // The cached position is optional. When set, its block, index and frame must agree: with runs of
  // 3, 2 and 4 in one block, index 2 has to carry frame 5. An index equal to the block's count is
  // rejected, because only existing runs are visited.
  if (column->cached_block) {
    uint64_t start = 0;
    bool found = false;
    for (const ExposureBlock* block = column->first_block; block && !found; block = block->next) {
      for (uint32_t i = 0; i < block->count; ++i) {
        if (block == column->cached_block && i == column->cached_index) {
          found = start == column->cached_frame;
          // Leaves only the inner loop. After a wrong frame the outer loop goes on, but no later
          // block can match, so found stays false.
          break;
        }
        start += block->runs[i].length;
      }
    }
    if (!found) return "cached position does not name a run start";
  }
  return "";
}

// The cursor stands where a fresh cursor at its frame would (run and offset).
inline std::string cursor_check(const ColumnCursor& cursor) {
  uint64_t start = 0;
  for (const ExposureBlock* block = cursor.column->first_block; block; block = block->next) {
    for (uint32_t i = 0; i < block->count; ++i) {
      uint32_t length = block->runs[i].length;
      // The strict comparison gives a boundary frame to the run that starts there: with runs of 3
      // and 2, frame 3 is index 1 offset 0, and frame 4 is index 1 offset 1.
      if (cursor.frame < start + length) {
        if (block != cursor.block || i != cursor.index) return "cursor not on its frame's run";
        if (cursor.offset != cursor.frame - start) return "cursor offset wrong";
        return "";
      }
      start += length;
    }
  }
  // Reached only when no run covers the frame, so start is now the sum of all lengths, the one end
  // position allowed.
  if (cursor.frame != start) return "cursor past the end";
  if (cursor.index != cursor.block->count) return "cursor at the end not after a run";
  return "";
}

// Sets the top bit, puts n from bit 12 up and modifiers in the low 12 bits: id_code(3, 5) is
// 0x80003005. Keep modifiers below 4096 and n below 0x80000, or the parts overlap.
inline uint32_t id_code(uint32_t n, uint32_t modifiers = 0) {
  return 0x80000000u | (n << 12) | modifiers;
}

class SceneTest : public testing::Test {
 public:
  void SetUp() override {
    ASSERT_EQ(init_mem(), STATUS_OK);
    scene = scene_record_new();
    ASSERT_NE(scene, nullptr);
  }

  void TearDown() override {
    if (clipboard_owner() == scene) clipboard_clear(scene);
    clipboard_clear(scene);
    while (scene->columns) column_record_free(scene->columns);
    // Object chains are freed through the handles recorded here, and this has to happen while the
    // memory system is still up.
    for (MemHandle head : objects) chain_free_at(head);
    id_table_free(scene);
    change_history_clear(scene);
    scene_record_free(scene);
    // Undoes init_mem, so it comes after every release above.
    exit_mem();
  }

  // Linking the column into the scene is what lets TearDown find and free it. The runs go in at
  // frame 0 through the raw insert; an empty list leaves the column as created.
  ExposureColumn* new_column(const std::vector<ExposureRun>& runs = {}) {
    ExposureColumn* column = column_record_new();
    EXPECT_NE(column, nullptr);
    column->owner = scene;
    list_link_head(&scene->columns, column);
    if (!runs.empty()) {
      ColumnCursor cursor;
      column_cursor_init(&cursor, column, 0);
      EXPECT_EQ(column_insert_runs_raw(&cursor, runs.data(), uint32_t(runs.size())), STATUS_OK);
    }
    return column;
  }

  // Inserts an object of the kind at the scene's root; answers its id (0 on failure).
  ObjectId add_object(const char* name, uint8_t kind, uint32_t kept_id = 0) {
    // Counts the terminating zero, so the memcpy below stores a complete C string.
    uint32_t length = uint32_t(std::strlen(name)) + 1;
    MemHandle handle = 0;
    auto* head = static_cast<AttributeRecord*>(mem4_alloc(length + 12, &handle));
    if (!head) return 0;
    *head = {0, 0, kind, 0, 0, kept_id};
    std::memcpy(attribute_data(head), name, length);
    PathContext context = {0, scene, nullptr, &scene->root_objects, nullptr, 0};
    last_insert = object_insert(head, handle, &context);
    if (last_insert != STATUS_OK) {
      // A rejected record never reaches objects, so TearDown would not free it. The reason for the
      // failure stays in last_insert.
      mem4_free(handle);
      return 0;
    }
    objects.push_back(handle);
    // After a successful insert the head record's size field holds the object's id.
    return head->size;
  }

  void remove_object(ObjectId id) {
    ObjectSlot* slot = object_slot_find(scene, id);
    ASSERT_NE(slot, nullptr);
    // Copied before the removal, since the slot may no longer be valid afterwards. A failed
    // removal returns from this helper with the handle still in objects, leaving the chain to
    // TearDown.
    MemHandle head = slot->head;
    ASSERT_EQ(object_remove(id, scene), STATUS_OK);
    chain_free_at(head);
    // Without this TearDown would free the same chain a second time.
    std::erase(objects, head);
  }

  // What the commit step does to the history and the columns' change windows.
  void commit() {
    change_history_commit(scene);
    for (ExposureColumn* column = scene->columns; column; column = column->next) {
      // Clears just these four flags; the column's other flags keep their values.
      column->flags &= ~(kColumnWindowSet | kColumnGroupsChanged | kColumnRunsJoined |
                         kColumnNotesFollow);
    }
    scene->flags &= ~kSceneColumnChanged;
  }

  SceneRecord* scene = nullptr;
  // Head handles of the chains TearDown must free; add_object and remove_object keep the list in
  // step with the scene.
  std::vector<MemHandle> objects;
  Status last_insert = STATUS_OK;
};

// Runs whose neighbours always differ, lengths 1 to 4.
inline std::vector<ExposureRun> distinct_runs(uint32_t count, uint32_t salt = 0) {
  std::vector<ExposureRun> runs(count);
  // Lengths cycle through 4 values and codes through 5, so adjacent codes differ and the pattern
  // repeats after 20 runs. Salt shifts the starting point: salt 3 begins with length 4 and
  // id_code(4). This holds while i + salt does not wrap around 32 bits.
  for (uint32_t i = 0; i < count; ++i) runs[i] = {(i + salt) % 4 + 1, id_code((i + salt) % 5 + 1)};
  return runs;
}

// Exposes the block layout that column_runs hides, for tests of splitting and merging. A block
// without runs shows up as 0.
inline std::vector<uint32_t> block_counts(const ExposureColumn* column) {
  std::vector<uint32_t> counts;
  for (const ExposureBlock* block = column->first_block; block; block = block->next) {
    counts.push_back(block->count);
  }
  return counts;
}
