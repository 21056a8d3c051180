/*
 * Checks the scene clipboard from fill to paste. A fill walks a column from a cursor and stores
 * entries that hold a length, the code as stored and the code with its remap resolved; the scene
 * that filled it becomes the owner, and other scenes can see its entries. The paste tests feed the
 * same table back into a column and compare frame by frame. The rest covers clearing, the
 * Step-dependent length of picked objects, and ids that are renamed or dropped while entries still
 * name them.
 */
#include "scene/cell_clipboard.h"

#include "tests/scene/object_cells.h"
#include "tests/scene/scene_fixture.h"

namespace {
using CellClipboardTest = SceneTest;

// Copies the entries out, so that a later fill, which may reuse the same table, cannot change what
// a test compares.
std::vector<ClipEntry> entries_of(const SceneRecord* scene) {
  const CellClipboard& clip = scene->clipboard;
  return std::vector<ClipEntry>(clip.table, clip.table + clip.entry_count);
}

TEST_F(CellClipboardTest, FillFromAColumnCutsToTheFramesAsked) {
  // With the cursor at frame 3, 5 - 3 = 2 frames of A are left, and the other 10 - 2 = 8 come out
  // of B's 20.
  ExposureColumn* column = new_column({{5, A}, {20, B}});
  column->owner_key = 0x80777000u;
  ColumnCursor cursor;
  column_cursor_init(&cursor, column, 3);
  clipboard_fill(scene, &cursor, 10);
  std::vector<ClipEntry> entries = entries_of(scene);
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].length, 2u);
  EXPECT_EQ(entries[0].stored, A);
  EXPECT_EQ(entries[0].resolved, A);
  EXPECT_EQ(entries[1].length, 8u);
  EXPECT_EQ(entries[1].stored, B);
  EXPECT_EQ(scene->clipboard.frame_count, 10u);
  EXPECT_EQ(scene->clipboard.source_key, 0x80777000u);
  EXPECT_EQ(clipboard_owner(), scene);
  // Near the end the frame count is cut to what the column has.
  while (scene->columns) column_record_free(scene->columns);
  column = new_column({{100, A}});
  // Frames 95 to 99 are all that is left of 100, so a request for 10 yields 5.
  column_cursor_init(&cursor, column, 95);
  clipboard_fill(scene, &cursor, 10);
  EXPECT_EQ(scene->clipboard.frame_count, 5u);
}

TEST_F(CellClipboardTest, FillWithoutACursorGivesOneEmptyEntryPerFrame) {
  // Set beforehand to show that this fill takes the mark away.
  scene->flags |= kSceneClipboardFromObjects;
  clipboard_fill(scene, nullptr, 4);
  std::vector<ClipEntry> entries = entries_of(scene);
  ASSERT_EQ(entries.size(), 4u);
  for (const ClipEntry& e : entries) {
    EXPECT_EQ(e.length, 1u);
    EXPECT_EQ(e.stored, 0u);
    EXPECT_EQ(e.resolved, 0u);
  }
  EXPECT_FALSE(scene->flags & kSceneClipboardFromObjects);
  // Nothing to copy keeps the old contents.
  clipboard_fill(scene, nullptr, 0);
  EXPECT_EQ(scene->clipboard.entry_count, 4u);
  // A smaller fill reuses the table.
  ClipEntry* table = scene->clipboard.table;
  clipboard_fill(scene, nullptr, 2);
  EXPECT_EQ(scene->clipboard.table, table);
  EXPECT_EQ(scene->clipboard.capacity, 4u);
}

// A copy that begins inside a sound cell has to move the sound's start along. The id form has 12
// low bits, shared by a sub-item number and a start written as 255 + frames. When both are needed,
// or the start exceeds 4095 - 255 = 3840, the remap form takes over and keeps the start above its
// lowest 8 bits. The fourth case reaches 3830 + 20 = 3850 and so needs that form.
TEST_F(CellClipboardTest, CopyInsideASoundCellStartsTheSoundThere) {
  ObjectId voice = add_object("voice", 'S');
  const struct {
    uint32_t code;
    uint32_t offset;
    bool remap;
    uint32_t low;  // id form: low 12 bits; remap form: low 24 bits
  } cases[] = {
      {voice, 10, false, 265},
      {voice | 2, 10, true, (10u << 8) | 2},
      {voice | 2, 0, false, 2},
      {voice | (255 + 3830), 20, true, (3850u << 8)},
      {voice | (255 + 100), 5, false, 255 + 105},
  };
  for (const auto& c : cases) {
    while (scene->columns) column_record_free(scene->columns);
    ExposureColumn* column = new_column({{3, A}, {40, c.code}});
    ColumnCursor cursor;
    // The 3 frames of A come first, so c.offset counts from the sound cell's own first frame.
    column_cursor_init(&cursor, column, 3 + c.offset);
    clipboard_fill(scene, &cursor, 5);
    const ClipEntry& first = scene->clipboard.table[0];
    EXPECT_EQ(cell_is_remap(first.stored), c.remap);
    if (c.remap) {
      EXPECT_EQ(first.stored & 0xFFFFFF, c.low);
      EXPECT_EQ(column_resolve_code(column, first.stored), voice);
      EXPECT_EQ(first.resolved, voice);
    } else {
      EXPECT_EQ(first.stored, voice | c.low);
      EXPECT_EQ(first.resolved, first.stored);
    }
  }
}

// Copying a stretch and pasting it at another place, or into another column, shows the same
// cells there, remap-form cells included.
TEST_F(CellClipboardTest, CopyPasteRoundTrip) {
  ObjectId drawing = add_object("d", 'P');
  ExposureColumn* source = new_column();
  uint32_t remap = column_remap_entry(source, drawing);
  std::vector<ExposureRun> runs = distinct_runs(1200);
  // One run is put in the remap form, with low bits that would not fit the 12 of the id form.
  runs[600] = {7, remap | 0xABCDE};
  ColumnCursor cursor;
  column_cursor_init(&cursor, source, 0);
  column_insert_runs_raw(&cursor, runs.data(), uint32_t(runs.size()));
  const std::vector<uint32_t> before = column_frames(source);
  const uint32_t from = 1000;
  const uint32_t frames = 900;
  column_cursor_init(&cursor, source, from);
  clipboard_fill(scene, &cursor, frames);
  ASSERT_EQ(clipboard_state(scene), STATUS_OK);
  EXPECT_EQ(sequence_length(scene, 1, 0), frames);

  for (uint32_t at : {0u, 17u, 1250u, uint32_t(before.size())}) {
    SCOPED_TRACE(at);
    while (scene->columns != source) column_record_free(scene->columns);
    ExposureColumn* target = new_column(distinct_runs(1000, 2));
    std::vector<uint32_t> model = column_frames(target);
    ColumnCursor paste_at;
    column_cursor_init(&paste_at, target, at);
    const CellClipboard& clip = scene->clipboard;
    ASSERT_EQ(column_paste_recorded(&paste_at, clip.table, uint32_t(clip.entry_count), 1, 0, 0), STATUS_OK);
    EXPECT_EQ(paste_at.last_length, frames);
    std::vector<uint32_t> pasted = column_frames(target);
    ASSERT_EQ(column_check(target), "");
    ASSERT_EQ(pasted.size(), model.size() + frames);
    // A paste position beyond the target's end lands at the end, so the expected start is clipped
    // to the old length.
    uint32_t start = std::min<uint32_t>(at, uint32_t(model.size()));
    for (uint32_t f = 0; f < frames; ++f) {
      uint32_t want = before[from + f];
      uint32_t got = pasted[start + f];
      // The remap index in the top byte refers to a column's own table and may differ after the
      // paste. The object is therefore compared by its resolved id, and the low bits separately:
      // 24 of them in the remap form, 12 in the id form.
      ASSERT_EQ(column_resolve_code(target, got) & ~0xFFFu, column_resolve_code(source, want) & ~0xFFFu);
      ASSERT_EQ(got & (cell_is_remap(got) ? 0xFFFFFFu : 0xFFFu),
                want & (cell_is_remap(want) ? 0xFFFFFFu : 0xFFFu));
    }
  }
}

// The state is not tied to the scene asked about: `scene` reports STATUS_OK although `other` holds
// the entries. Clearing a scene that is not the owner leaves the owner in place.
TEST_F(CellClipboardTest, StateAndOwnerAcrossScenes) {
  SceneRecord* other = scene_record_new();
  EXPECT_EQ(clipboard_state(scene), STATUS_FAILED);
  EXPECT_EQ(clipboard_state(nullptr), STATUS_FAILED);
  clipboard_fill(other, nullptr, 3);
  EXPECT_EQ(clipboard_owner(), other);
  EXPECT_EQ(clipboard_state(scene), STATUS_OK);
  clipboard_clear(scene);
  EXPECT_EQ(clipboard_owner(), other);
  // Cleared before `other` is freed, so that no owner refers to a freed scene.
  clipboard_clear(other);
  EXPECT_EQ(clipboard_owner(), nullptr);
  EXPECT_EQ(clipboard_state(scene), STATUS_FAILED);
  scene_record_free(other);
}

TEST_F(CellClipboardTest, SequenceLengthOfObjectsAndColumns) {
  ObjectId a = add_object("a", 'P');
  ObjectId b = add_object("b", 'P');
  ExposureColumn* column = new_column({{3, a}, {5, b}});
  ColumnCursor cursor;
  column_cursor_init(&cursor, column, 0);
  clipboard_fill(scene, &cursor, 8);
  EXPECT_EQ(sequence_length(scene, 2, 0), 8u);
  // Step counts just for picked objects: the same 8 frames become 8 * 2 = 16 at Step 2 and stay 8
  // at Step 1.
  scene->flags |= kSceneClipboardFromObjects;
  EXPECT_EQ(sequence_length(scene, 2, 0), 16u);
  EXPECT_EQ(sequence_length(scene, 1, 0), 8u);
  clipboard_clear(scene);
  EXPECT_EQ(sequence_length(scene, 2, 0), 0u);
}

// The frames a paste inserts are the length that places it: entries copied from a column keep
// their holds whatever the Step, entries of picked objects are held Step frames.
TEST_F(CellClipboardTest, AClipboardPasteInsertsTheSequenceLength) {
  ObjectId a = add_object("a", 'P');
  ObjectId b = add_object("b", 'P');
  const struct {
    const char* what;
    bool from_objects;
    uint32_t step, skip;
    std::vector<uint32_t> pasted;
  } cases[] = {
      {"copied, Step 1", false, 1, 0, {a, a, a, b, b}},
      {"copied, Step 3", false, 3, 0, {a, a, a, b, b}},
      {"copied, Step 3, two frames left out", false, 3, 2, {a, b, b}},
      {"picked, Step 1", true, 1, 0, {a, a, a, b, b}},
      {"picked, Step 2", true, 2, 0, {a, a, a, a, a, a, b, b, b, b}},
      {"picked, Step 2, seven frames left out", true, 2, 7, {b, b, b}},
  };
  // Left-out frames are counted after Step is applied. Picked at Step 2, the entries give 6 frames
  // of a and 4 of b; leaving out 7 drops every a and one b, so 3 remain.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    while (scene->columns) column_record_free(scene->columns);
    ExposureColumn* source = new_column({{3, a}, {2, b}});
    ColumnCursor cursor;
    column_cursor_init(&cursor, source, 0);
    clipboard_fill(scene, &cursor, 5);
    // The mark is set after the fill, since a fill can clear it.
    if (c.from_objects) scene->flags |= kSceneClipboardFromObjects;
    const uint32_t length = sequence_length(scene, c.step, 0);
    ExposureColumn* target = new_column();
    column_cursor_init(&cursor, target, 0);
    const CellClipboard& clip = scene->clipboard;
    ASSERT_EQ(column_insert_clipboard(&cursor, clip.table, uint32_t(clip.entry_count), c.step, c.skip, 0),
              STATUS_OK);
    EXPECT_EQ(column_frames(target), c.pasted);
    EXPECT_EQ(cursor.last_length, length - c.skip);
  }
}

TEST_F(CellClipboardTest, RenameAndDropFollowObjects) {
  ObjectId a = add_object("a", 'P');
  ObjectId b = add_object("b", 'P');
  ObjectId c = add_object("c", 'P');
  ExposureColumn* column = new_column();
  uint32_t remap = column_remap_entry(column, b);
  ExposureRun runs[] = {{1, a | 0x11}, {1, remap | 0x22}};
  ColumnCursor cursor;
  column_cursor_init(&cursor, column, 0);
  column_insert_runs_raw(&cursor, runs, 2);
  column_cursor_init(&cursor, column, 0);
  clipboard_fill(scene, &cursor, 2);
  // The mask limits the match to the upper 20 bits; the low 12, here 0x11, are carried over to the
  // new id.
  clipboard_rename_ids(scene, a, c, 0xFFFFF000u);
  EXPECT_EQ(scene->clipboard.table[0].stored, c | 0x11);
  EXPECT_EQ(scene->clipboard.table[0].resolved, c | 0x11);
  // The second entry names b through the column's remap table, so its stored code keeps the index
  // and just the resolved id changes.
  clipboard_rename_ids(scene, b, c, 0xFFFFF000u);
  EXPECT_EQ(scene->clipboard.table[1].stored, remap | 0x22);
  EXPECT_EQ(scene->clipboard.table[1].resolved, c);
  // Renaming to 0 empties the entry, which is found through its resolved id.
  clipboard_rename_ids(scene, c, 0, 0xFFFFF000u);
  EXPECT_EQ(scene->clipboard.table[1].stored, 0u);
  // The renames left the column alone, so a new fill brings b back into the clipboard.
  clipboard_fill(scene, &cursor, 2);
  clipboard_drop_ids(scene, a + 0x100000, 0xFFFFF000u);
  EXPECT_EQ(clipboard_state(scene), STATUS_OK);
  // One entry that resolves to b is enough to drop the whole clipboard, table included; the id
  // tried before matches no entry and changes nothing.
  clipboard_drop_ids(scene, b, 0xFFFFF000u);
  EXPECT_EQ(clipboard_state(scene), STATUS_FAILED);
  EXPECT_EQ(scene->clipboard.table, nullptr);
}
}  // namespace
