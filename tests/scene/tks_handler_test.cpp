// The native scene document handler: a scene with containers, items, attribute chains, columns
// with remap tables, effects and frame notes, x-sheets and levels survives a save and a load
// unchanged; a load into a scene that already holds objects moves the file's objects above them
// and every reference follows; damaged files answer their status and never read out of bounds;
// the save writes its batches, sizes and numbers as the format asks and leaves every record as
// it was.
#include <fcntl.h>
#include <gtest/gtest.h>

#include <algorithm>

#include "image/picture_data.h"
#include "scene/column_edits.h"
#include "scene/frame_notes.h"
#include "scene/morph_map.h"
#include "scene/picture_swap.h"
#include "scene/scene_life.h"
#include "scene/scene_list.h"
#include "scene/xsheet_ops.h"
#include "tests/scene/document_fixture.h"
#include "tests/scene/scene_fixture.h"
#include "tests/scene/tks_fixture.h"

namespace {

// The bytes stop before the terminating zero, so bytes_of("format") holds six bytes and text with
// a zero inside would be cut there.
std::vector<uint8_t> bytes_of(const char* text) {
  return std::vector<uint8_t>(text, text + std::strlen(text));
}

// Adds one attribute record to the chain and fills in its tags, owner and data. The ASSERT leaves
// just this helper, so after a failed allocation the calling test runs on without the record.
void add_record(MemHandle* chain, uint8_t tag, uint8_t subtag, const std::vector<uint8_t>& data,
                uint8_t owner = 0) {
  AttributeRecord* r = attribute_add(chain, uint32_t(data.size()));
  ASSERT_NE(r, nullptr);
  r->tag = tag;
  r->subtag = subtag;
  r->owner = owner;
  std::memcpy(attribute_data(r), data.data(), data.size());
}

class TksHandler : public DocumentTest {
 protected:
  // The retain takes the reference that TearDown gives back, so a test must not release the scene
  // itself. Being the one holder is also what lets a test expect a reference count of 1 after a
  // load.
  SceneRecord* fresh_scene() {
    SceneRecord* s = scene_record_new();
    scene_retain(s);
    others.push_back(s);
    return s;
  }
  void TearDown() override {
    // These scenes go before the fixture's own teardown runs. The fixture's main scene is not in
    // this list.
    for (SceneRecord* s : others) scene_release(s);
    DocumentTest::TearDown();
  }

  // A scene with everything the file carries.
  void build_full_scene() {
    name_buffer_set(&scene->name, "shot 12");
    scene->time_stamp = {740000, 3600};
    add_record(&scene->attributes, 'F', 1, bytes_of("format"), '1');
    add_record(&xsheet->attributes, 'N', 3, bytes_of("sheet"), '2');
    ObjectId chars = make("chars", 'D');
    ObjectId walk1 = make("chars/walk1", 'P');
    ObjectId walk2 = make("chars/walk2", 'P');
    make("chars/empty", 'D');
    make("chars/deep", 'D');
    ObjectId inner = make("chars/deep/run", 'P');
    ObjectId bg = make("bg", 'P');
    ObjectId tune = make("tune", 'S');
    // An id of 0 stands for an object that could not be made. The assertion ends this builder
    // alone, so a test that calls it still runs on with a half-built scene.
    ASSERT_TRUE(chars && walk1 && walk2 && inner && bg && tune);
    for (ObjectId id : {walk1, walk2, inner, bg}) {
      AttributeRecord* head = object_head(object_slot_find(scene, id));
      // The low 12 bits of an id are the cell's modifier, so id >> 12 is the object's own number.
      // The modulo gives lengths from 1000 to 1006, most of them not a multiple of four, so the
      // padding of a payload to whole words is covered.
      std::vector<uint8_t> data(1000 + (id >> 12) % 7);
      // The step between neighbouring bytes is the low byte of the object number, so objects with
      // different low bytes get different data and a mix-up between them shows.
      for (size_t i = 0; i < data.size(); ++i) data[i] = uint8_t(i * (id >> 12));
      add_record(&head->next, 'F', 0, data);
      // 161 is not a multiple of four either, so this record also ends inside a word.
      add_record(&head->next, 'H', 0, std::vector<uint8_t>(161, 3));
    }
    add_record(&object_head(object_slot_find(scene, chars))->next, 'a', 0, bytes_of("folder"));
    object_head(object_slot_find(scene, bg))->owner = 0x85;

    ColumnEntry* l0 = level(0);
    ColumnEntry* l1 = level(1);
    name_buffer_set(&l0->name, "A");
    l0->groups[2] = 0x12345678;
    l0->pegbar[1] = -77;
    l0->settings[6] = 0x12;
    l0->flags = 0x1D70;
    add_record(&l0->attributes, 'P', 2, bytes_of("pegs"), '4');
    // A run is a frame count and a code. These five are walk1 with modifier 5, an empty stretch,
    // walk2 with no modifier, a code that is no object id, and bg with the whole modifier set.
    // Later tests count on five runs with bg in the last.
    fill(l0->column, {{3, walk1 | 5}, {2, 0}, {4, walk2}, {1, 0x40800005}, {6, bg | 0xFFF}});
    // The returned code has the number of a remap table entry in its top byte, counted from 1, and
    // leaves the low 24 bits free for the cell. That is why the next line can add 0x123456, far
    // more than the 12 bits beside a plain id.
    uint32_t remap = column_remap_entry(l1->column, inner);
    fill(l1->column, {{2, remap | 0x123456}, {5, tune}});
    // The owner is an object id as well, here that of a container, so it must follow when a load
    // moves the ids.
    l1->column->owner_key = chars;
    level_frame_note_set(l0->column, "hold", 4);
    level_frame_note_set(l0->column, "cut", 9);
    XsheetRecord* second = xsheet_new(scene, "second", xsheet, 2);
    ASSERT_NE(second, nullptr);
    second->minus_one_word = 77;
    fill(second->levels->column, distinct_runs(1200));
  }

  std::vector<SceneRecord*> others;
};

TEST_F(TksHandler, AFullSceneSurvivesSaveAndLoad) {
  build_full_scene();
  std::vector<uint8_t> bytes;
  ASSERT_EQ(tks_save(scene, &bytes), STATUS_OK);
  SceneRecord* loaded = fresh_scene();
  ASSERT_EQ(tks_load_raw(loaded, bytes).status, STATUS_OK);
  // scene_text turns both scenes into text, so one comparison covers the whole content and a
  // failure prints where they differ.
  EXPECT_EQ(scene_text(loaded), scene_text(scene));
  EXPECT_STREQ(level_frame_note(loaded->xsheets->levels->column, 4), "hold");
  // The loading flag and the use count are raised for the time of a load and must be down again
  // after it, or the next save or load of this scene would be refused.
  EXPECT_EQ(loaded->flags & kSceneLoading, 0u);
  EXPECT_EQ(loaded->handler_use_count, 0u);
  EXPECT_EQ(loaded->reference_count, 1u);
  // Saved and loaded again, nothing changes either.
  std::vector<uint8_t> again;
  ASSERT_EQ(tks_save(loaded, &again), STATUS_OK);
  SceneRecord* twice = fresh_scene();
  ASSERT_EQ(tks_load_raw(twice, again).status, STATUS_OK);
  EXPECT_EQ(scene_text(twice), scene_text(scene));
}

TEST_F(TksHandler, ALoadIntoAnOccupiedSceneMovesTheObjectsAboveAndEveryReferenceFollows) {
  build_full_scene();
  std::vector<uint8_t> bytes;
  ASSERT_EQ(tks_save(scene, &bytes), STATUS_OK);
  SceneRecord* target = fresh_scene();
  PathContext context = path_context_root(target);
  AttributeRecord* old_bg = object_create_at_path("bg", &context, 'P', 0);
  ASSERT_NE(old_bg, nullptr);
  ASSERT_NE(object_create_at_path("other", &context, 'P', 0), nullptr);
  // Taken before the load, this is the bound that separates the ids already in the scene from
  // those the file's objects receive.
  const ObjectId highest = object_id_end(target);
  ASSERT_EQ(tks_load_raw(target, bytes).status, STATUS_OK);
  // The file's "bg" met a taken name and became "bg_1"; its cells follow it.
  ObjectSlot* bg = path_context_find(&context, "bg_1");
  ASSERT_NE(bg, nullptr);
  EXPECT_GE(object_id_of(bg), highest);
  // "chars" met no taken name and so keeps its own, while its id still moves above the bound.
  ObjectSlot* chars = path_context_find(&context, "chars");
  ASSERT_NE(chars, nullptr);
  // Entering a container changes the context it is given, so the walk down chars/deep/run works on
  // a copy and the root context stays usable.
  PathContext inside = context;
  path_context_enter(chars, &inside);
  ObjectSlot* deep = path_context_find(&inside, "deep");
  ASSERT_NE(deep, nullptr);
  path_context_enter(deep, &inside);
  ObjectSlot* run = path_context_find(&inside, "run");
  ASSERT_NE(run, nullptr);
  ASSERT_NE(chars, nullptr);
  std::vector<uint32_t> cells;
  ColumnEntry* first_level = target->xsheets->levels;
  for (const ExposureBlock* block = first_level->column->first_block; block; block = block->next)
    for (uint32_t i = 0; i < block->count; ++i) cells.push_back(block->runs[i].code);
  ASSERT_EQ(cells.size(), 5u);
  // The object number was moved but the modifier 0xFFF must come through untouched. A shift added
  // carelessly to the full code would carry out of these bits.
  EXPECT_EQ(cells[4], object_id_of(bg) | 0xFFF);
  ExposureColumn* second = first_level->next->column;
  EXPECT_EQ(second->owner_key, object_id_of(chars));
  // This cell names its object through the remap table, so it is the table entry that has to be
  // moved. Resolving the code and masking off the modifier leaves the bare id to compare.
  EXPECT_EQ(column_resolve_code(second, second->first_block->runs[0].code) & ~kIdModifierMask,
            object_id_of(run));
  for (ExposureColumn* column = target->columns; column; column = column->next)
    for (const ExposureBlock* block = column->first_block; block; block = block->next)
      for (uint32_t i = 0; i < block->count; ++i) {
        uint32_t code = column_resolve_code(column, block->runs[i].code);
        // Empty cells and special codes name no object and have no id to compare. For the others,
        // an id below the bound would mean a cell still points at an object that was there before
        // the load.
        if (cell_is_id(code)) {
          EXPECT_GE(code & ~kIdModifierMask, highest);
        }
      }
}

TEST_F(TksHandler, HeadsAndChunksThatDoNotFitTheDataAreRefused) {
  // Starts from a well-formed head with default settings and lets the case append its chunks, so
  // the refusal comes from those chunks.
  auto with = [](auto change) {
    FileBuilder b;
    change(b);
    return b.bytes;
  };
  // The name is printed with a failed expectation, since the cases share one loop.
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    Status status;
  };
  // A head takes 16 bytes and 32 for each entry. Two promised entries need 80 bytes, so a file cut
  // to 40 ends inside the first. Byte 20 lies in the first entry, and flipping one bit there
  // breaks the CRC, which has its own status.
  std::vector<Case> cases = {
      {"no head entries", FileBuilder(3, 0).bytes, STATUS_DAMAGED},
      {"65 head entries", FileBuilder(3, 65).bytes, STATUS_DAMAGED},
      {"entries shorter than promised",
       [] { auto b = FileBuilder(3, 2).bytes; b.resize(40); return b; }(), STATUS_DAMAGED},
      {"wrong head CRC", [] { auto b = FileBuilder().bytes; b[20] ^= 1; return b; }(), 1002},
      {"chunk shorter than its head",
       with([](FileBuilder& b) { b.raw(5, "TK", 0, 0, 0, {}, 2); }), STATUS_DAMAGED},
      {"chunk longer than the file",
       with([](FileBuilder& b) { b.raw(5, "CA", 0, 0, 0, {}, 40); }), STATUS_DAMAGED},
      {"chunk head cut short", [] { auto b = FileBuilder().bytes; b.resize(b.size() + 5, 0xA0); return b; }(),
       STATUS_DAMAGED},
      {"object name without terminator",
       with([](FileBuilder& b) { b.raw(4, "\0P", 0, 1, 0x80000000u, {'a', 'b', 'c', 'd'}); }),
       STATUS_DAMAGED},
      {"object head without name", with([](FileBuilder& b) { b.raw(4, "\0P", 0, 1, 0x80000000u, {}); }),
       STATUS_DAMAGED},
      {"record data beyond its chunk",
       with([](FileBuilder& b) { b.raw(6, "\0A", 0, 0, 9, {1, 2, 3, 4}); }), STATUS_DAMAGED},
      {"settings record with no chain open", with([](FileBuilder& b) {
         // The open object takes records of class 4. A record of class 6 belongs to a settings
         // chain, which the object does not open.
         b.object('P', "p", 0x80000000u);
         b.record(6, 'A', 1, {1, 2, 3, 4});
       }), STATUS_DAMAGED},
      {"XS of the wrong length", with([](FileBuilder& b) { b.tagged("XS", 0, 0, 1, {0, 0, 0, 0}); }),
       STATUS_DAMAGED},
      {"IB without a column", with([](FileBuilder& b) { b.tagged("IB", 0, 0, 0, {0x80, 0, 0, 0}); }),
       STATUS_DAMAGED},
      {"IB of 64 words", with([](FileBuilder& b) {
         // 256 bytes make 64 entries. Entry numbers count from 1 and must stay below 0x40 in the
         // top byte of a code, so 63 is the highest a cell could name.
         b.column(1);
         b.tagged("IB", 0, 0, 0, std::vector<uint8_t>(256, 0));
       }), STATUS_DAMAGED},
      {"IB after runs", with([](FileBuilder& b) {
         // The table has to come before the runs, because cells are checked against it as the runs
         // are read.
         b.column(1);
         b.runs({{1, 0}});
         b.tagged("IB", 0, 0, 0, {0x80, 0, 0, 0});
       }), STATUS_DAMAGED},
      {"DT without a column", with([](FileBuilder& b) { b.runs({{1, 0}}); }), STATUS_DAMAGED},
      {"DT run of no frames", with([](FileBuilder& b) {
         // The first run is good, so the check must reach past it to the second, whose frame count
         // is 0.
         b.column(1);
         b.runs({{2, 0}, {0, 0}});
       }), STATUS_DAMAGED},
      {"DT runs past 32 bits of frames", with([](FileBuilder& b) {
         // 0xFFFFFFF0 + 0x20 is 0x100000010, which would wrap to 0x10 in 32 bits and make a very
         // long column look like one of 16 frames.
         b.column(1);
         b.runs({{0xFFFFFFF0u, 0}, {0x20, 0}});
       }), STATUS_DAMAGED},
      {"DT not a whole number of runs", with([](FileBuilder& b) {
         // A run takes two words, a count and a code. These four bytes are half of one.
         b.column(1);
         b.tagged("DT", 0, 0, 0, {0, 0, 0, 1});
       }), STATUS_DAMAGED},
      {"DT cell beyond the remap table", with([](FileBuilder& b) {
         // 0x01000000 names entry 1 of a remap table, and this column has none.
         b.column(1);
         b.runs({{1, 0x01000000u}});
       }), STATUS_DAMAGED},
      {"SC name flag without a name", with([](FileBuilder& b) { b.tagged("SC", 0, 1, 0, {0, 0, 0, 0}); }),
       STATUS_DAMAGED},
      {"SC name without the flag", with([](FileBuilder& b) {
         // The payload has room for a name after its first word, but the flag that announces one
         // is 0. Flag and length have to agree in both directions.
         b.tagged("SC", 0, 0, 0, {0, 0, 0, 0, 'n', 0, 0, 0});
       }), STATUS_DAMAGED},
      {"level before any x-sheet", with([](FileBuilder& b) {
         // The column exists, but there is no x-sheet to hang the level on.
         b.column(1);
         b.level(1);
       }), STATUS_DAMAGED},
      {"level naming an unknown column", with([](FileBuilder& b) {
         // Column 1 is defined and the level asks for column 2. This has a status of its own,
         // apart from damaged data.
         b.column(1);
         b.xsheet();
         b.level(2);
       }), kTksUnknownColumn},
      {"level in a scene without columns", with([](FileBuilder& b) {
         b.xsheet();
         b.level(0);
       }), kTksUnknownColumn},
      {"NM name longer than its payload", with([](FileBuilder& b) {
         // The chunk head promises a name of 9 bytes and the payload holds 4, so trusting the
         // promise would read past the end.
         b.tagged("NM", 0, 9, 0, {'a', 'b', 'c', 'd'});
       }), STATUS_DAMAGED},
      {"container with no free name", with([](FileBuilder& b) {
         // Both containers have the same 254-letter name. The second would need a suffix such as
         // "_1", and the name is too long to take one.
         b.object('D', std::string(254, 'n').c_str(), 0x80000000u, 2);
         b.object('D', std::string(254, 'n').c_str(), 0x80001000u, 2);
       }), STATUS_DENIED},
  };
  for (const Case& c : cases) {
    // A scene of its own for each case keeps what a refused file left behind out of the next one.
    SceneRecord* target = fresh_scene();
    EXPECT_EQ(tks_load_raw(target, c.bytes).status, c.status) << c.name;
    // A refused load must clean up like a good one: a count or flag left standing would lock the
    // scene against later saves and loads.
    EXPECT_EQ(target->handler_use_count, 0u) << c.name;
    EXPECT_EQ(target->flags & kSceneLoading, 0u) << c.name;
  }
}

TEST_F(TksHandler, EndsOfFilesAndFollowingDocuments) {
  SceneRecord* empty = fresh_scene();
  EXPECT_EQ(tks_load_raw(empty, FileBuilder().bytes).status, STATUS_OK);
  EXPECT_EQ(empty->root_objects, nullptr);
  EXPECT_EQ(tks_load_raw(fresh_scene(), FileBuilder(3, 1, false).bytes).status, STATUS_OK)
      << "a CRC of 0 leaves the entries unchecked";

  FileBuilder b;
  b.object('P', "p", 0x80000000u);
  // The first twelve bytes of another document that follows in the same file.
  const std::vector<uint8_t> next = {0x10, 'Z', 'E', 'M', 'B', 'O', 'V', 'D', 'T', 1, 2, 3};
  b.bytes.insert(b.bytes.end(), next.begin(), next.end());
  SceneRecord* target = fresh_scene();
  TksLoad load = tks_load_raw(target, b.bytes);
  // Status 100 says that the scene ended where something else begins. The reader has already taken
  // twelve bytes to find that out and hands them back in the head, so the next reader can start
  // from them.
  EXPECT_EQ(load.status, 100);
  EXPECT_EQ(std::vector<uint8_t>(load.head, load.head + 12), next);
  // What came before the other document is kept.
  EXPECT_NE(target->root_objects, nullptr);
}

TEST_F(TksHandler, UnknownChunksAreSkippedAndStillAdvanceTheMask) {
  for (uint8_t version : {1, 2, 3}) {
    FileBuilder b(version);
    // One unknown chunk has a payload and the other has none. If skipping either failed to advance
    // the mask, the chunk after them would be decoded with the wrong one and its day and second
    // would come out wrong.
    b.tagged("QQ", 0, 0, 5, {1, 2, 3, 4, 5, 6, 7, 8});
    b.raw(7, "ZZ", 0, 0, 9, {});
    // The day travels in the chunk head and the second in the payload as a big-endian word: 0, 0,
    // 1, 0 reads as 256.
    b.tagged("TS", 0, 0, 700001, {0, 0, 1, 0});
    SceneRecord* target = fresh_scene();
    ASSERT_EQ(tks_load_raw(target, b.bytes).status, STATUS_OK) << int(version);
    EXPECT_EQ(target->time_stamp.day, 700001u) << int(version);
    EXPECT_EQ(target->time_stamp.second, 256u) << int(version);
  }
}

TEST_F(TksHandler, OlderVersionsTranslateTheirIdsAndCellCodes) {
  FileBuilder b(1);
  b.object('P', "old", 0x01000203u);
  b.record(4, 'F', 0, {9, 9, 9, 9});
  b.column(1);
  // Version 1 codes and what they become: 0x00600005 turns into 0x40800005, 0x00C00000 into an
  // empty cell, 0x01000203 into the new id of "old" with its low byte 3 as modifier, and
  // 0x00A00001 into 0x41800001.
  b.runs({{2, 0x00600005u}, {1, 0x00C00000u}, {3, 0x01000203u}, {1, 0x00A00001u}});
  b.xsheet();
  b.level(1);
  SceneRecord* target = fresh_scene();
  ASSERT_EQ(tks_load_raw(target, b.bytes).status, STATUS_OK);
  ASSERT_NE(target->root_objects, nullptr);
  ObjectSlot* slot = object_slot_of(target->root_objects);
  const ObjectId id = object_id_of(slot);
  std::vector<uint32_t> cells;
  for (const ExposureBlock* block = target->columns->first_block; block; block = block->next)
    for (uint32_t i = 0; i < block->count; ++i) cells.push_back(block->runs[i].code);
  EXPECT_EQ(cells, (std::vector<uint32_t>{0x40800005u, 0, id | 0x03, 0x41800001u}));
  // The level named its column by number 1 and must point at the very column record in the scene's
  // list, not at a copy.
  EXPECT_EQ(target->xsheets->levels->column, target->columns);
}

TEST_F(TksHandler, LevelSettingsCarryTheFlagBitsBothWays) {
  ColumnEntry* l = level(0);
  l->settings[6] = 0x12;
  l->flags = 0x1D70 | 0x8000;
  uint8_t payload[44];
  uint8_t b7 = 0;
  tks_level_encode(l, payload, &b7);
  EXPECT_EQ(b7 & 0x80, 0x80);
  // Of the setting 0x12 the low five bits of byte 42 show just 0x02. The 0x10 travels elsewhere,
  // and the decoder has to put the two parts together again, as the check on 0x12 below shows.
  EXPECT_EQ(payload[42] & 0x1F, 0x02);
  ColumnEntry* back = column_entry_new();
  tks_level_decode(back, payload, b7);
  EXPECT_EQ(back->settings[6], 0x12);
  EXPECT_EQ(back->flags, l->flags);
  // An older writer set neither mark: its flag bits and bytes 32-35 are not applied.
  payload[42] = 0x05;
  payload[32] = 1;
  ColumnEntry* old = column_entry_new();
  tks_level_decode(old, payload, 0x3C);
  EXPECT_EQ(old->settings[6], 0x05);
  EXPECT_EQ(old->settings[8], 255);
  EXPECT_EQ(old->flags & 0x0F70u, 0u);
  column_entry_free(back);
  column_entry_free(old);
}

TEST_F(TksHandler, SaveBatchesObjectsByCountAndBytes) {
  for (int i = 0; i < 300; ++i) ASSERT_NE(make(("p" + std::to_string(1000 + i)).c_str(), 'P'), 0u);
  std::vector<uint8_t> bytes;
  ASSERT_EQ(tks_save(scene, &bytes), STATUS_OK);
  // A "CA" payload has one word for each object of its batch, so its size divided by 4 is the
  // number of objects. 300 objects split into a full batch of 256 and the remaining 44.
  std::vector<size_t> batches;
  for (const FileChunk& c : file_chunks(bytes))
    if (c.chunk_class == 5 && c.tag == "CA") batches.push_back(c.payload.size() / 4);
  EXPECT_EQ(batches, (std::vector<size_t>{256, 44}));

  SceneRecord* big = fresh_scene();
  PathContext context = path_context_root(big);
  for (const char* name : {"a", "b", "c", "d", "e"}) {
    AttributeRecord* head = object_create_at_path(name, &context, 'P', 0);
    ASSERT_NE(head, nullptr);
    // 200000 bytes are enough to close a batch by size long before it is full by count.
    if (name[0] == 'b') add_record(&head->next, 'F', 0, std::vector<uint8_t>(200000, 1));
  }
  ASSERT_EQ(tks_save(big, &bytes), STATUS_OK);
  std::vector<size_t> sizes;
  for (const FileChunk& c : file_chunks(bytes)) {
    if (c.tag == "CA") sizes.push_back(c.payload.size() / 4);
  }
  // "b" ends the first batch of two (no "CA"); the three after it have one.
  EXPECT_EQ(sizes, (std::vector<size_t>{3}));
}

// A record bigger than a step's share (a big picture), or an object of many records that are
// bigger together (the blocks of a long sound), is written over several steps, each within the
// share: the records, the records after them in their object and the objects after it load back
// as they were.
class TksBigObject : public TksHandler {
 protected:
  // Saves a scene with one object of the given number of equal records and watches each step. The
  // total has to exceed two shares for the step count below to hold: 40 records of a sixteenth of
  // a share come to two and a half, though none is big by itself.
  void saved_in_steps(size_t records, size_t bytes) {
    build_full_scene();
    PathContext context = path_context_root(scene);
    AttributeRecord* head = object_create_at_path("big", &context, 'P', 0);
    ASSERT_NE(head, nullptr);
    for (size_t r = 0; r < records; ++r) {
      std::vector<uint8_t> data(bytes);
      // i * 7 alone repeats after 256 bytes, so a slice written at the wrong place could go
      // unnoticed. The i / 4093 term breaks the repeat: in the first record byte 0 is 0 and byte
      // 4096 is 1. Adding r keeps the records apart.
      for (size_t i = 0; i < data.size(); ++i) data[i] = uint8_t(i * 7 + i / 4093 + r);
      add_record(&head->next, 'F', 0, data);
    }
    add_record(&head->next, 'N', 2, bytes_of("after the big one"));
    // An object after the big one shows that the save picks up the right place once the last share
    // is written.
    ASSERT_NE(make("later", 'P'), 0u);
    const std::string before = scene_text(scene);

    int file = memory_file();
    FileTransfer t{};
    t.handler = tks_file_handler();
    t.file = file;
    t.flags = kTksRequestFlags | kFileWrites;
    t.object = scene;
    // The handler is driven by hand here, because a complete save in one call would hide how much
    // a single step writes.
    ASSERT_EQ(tks_handler_create(&t), STATUS_OK);
    Status status;
    int steps = 0;
    off_t written = 0, most = 0;
    while ((status = tks_handler_run(&t)) == STATUS_CONTINUE) {
      // The file position after a step, less the position before it, is what the step wrote. The
      // largest of these is held against the share below.
      const off_t at = lseek(file, 0, SEEK_CUR);
      most = std::max(most, at - written);
      written = at;
      ++steps;
    }
    // The handler is closed before the file is read back and before the scene is compared with its
    // earlier text.
    tks_handler_destroy(&t);
    EXPECT_EQ(status, STATUS_OK);
    const std::vector<uint8_t> file_data = file_bytes(file);
    close(file);
    EXPECT_GE(steps, 3) << "the big object took one step";
    EXPECT_LE(most, off_t(kTksWriteSlice) + off_t(kTksByteBudget) + 4096)
        << "a step wrote more than its share";
    EXPECT_EQ(scene_text(scene), before) << "the save changed the scene";

    SceneRecord* loaded = fresh_scene();
    ASSERT_EQ(tks_load_raw(loaded, file_data).status, STATUS_OK);
    EXPECT_EQ(scene_text(loaded), before);
  }
};

TEST_F(TksBigObject, ABigRecord) { saved_in_steps(1, size_t(kTksWriteSlice) * 2 + 12345); }

// Fault: only a single record was cut into shares; the 32 KB sample blocks of a 25-minute sound
// (345 MB) were written in one step, which held the program for over a second.
TEST_F(TksBigObject, ManyRecordsOfOneObject) { saved_in_steps(40, size_t(kTksWriteSlice) / 16 + 333); }

TEST_F(TksHandler, SaveNumbersColumnsAndLeavesRecordsAsTheyWere) {
  build_full_scene();
  // Keeps the third column of the list out of the save. A column's number is its place in the list
  // counted from 1, so the numbers written run 1, 2, 4 and leave a gap.
  scene->columns->next->next->flags |= 0x200;
  level(3)->column->remap = nullptr;
  // This table's one entry is for an object that no cell shows. It must not be written, which
  // leaves the table used by the cells of the second level as the single "IB".
  column_remap_entry(level(3)->column, make("unused", 'P'));
  ColumnEntry* loose = level(4);
  level_free(loose->next);
  std::vector<uint8_t> bytes;
  ASSERT_EQ(tks_save(scene, &bytes), STATUS_OK);
  std::vector<uint32_t> numbers;
  int remaps = 0;
  for (const FileChunk& c : file_chunks(bytes)) {
    if (c.tag == "XS") numbers.push_back(c.value);
    if (c.tag == "IB") ++remaps;
  }
  ASSERT_GE(numbers.size(), 3u);
  EXPECT_EQ(numbers[2], 4u) << "the third column written is the fourth in the list";
  EXPECT_EQ(remaps, 1) << "a table none of whose entries a cell uses is not written";
  // Every record has been restored with bit 5 set; object heads describe the tree.
  for (IdTablePage* page = scene->pages; page; page = page->next) {
    for (ObjectSlot& slot : page->slots) {
      // A slot without a name holds no object and has no head to look at.
      if (!slot.node.name) continue;
      AttributeRecord* head = object_head(&slot);
      EXPECT_EQ(head->flags & 0x21, 0x21);
      // Bit 2 of the head's flags marks the last object among its siblings.
      EXPECT_EQ(bool(head->flags & 4), slot.node.next == nullptr);
      EXPECT_EQ(head->size & kIdModifierMask, 0u);
      for (AttributeRecord* r = attribute_record(head->next); r; r = attribute_record(r->next)) {
        // Bit 0 tells an object's head from the ordinary records behind it, so it must be clear
        // here while bit 5 is set on both.
        EXPECT_EQ(r->flags & 0x21, 0x20);
      }
    }
  }
}

TEST_F(TksHandler, AFailedWriteAnswers1008AndRestoresTheScene) {
  build_full_scene();
  const std::string before = scene_text(scene);
  // On Linux this device opens normally and fails writes as if the disk were full, so the save is
  // already under way when the error comes and has to undo its changes to the records.
  int full = open("/dev/full", O_WRONLY);
  ASSERT_GE(full, 0);
  EXPECT_EQ(save_file_fd(full, kTksRequestFlags, 0, scene, nullptr, 255, 0, nullptr,
                         tks_file_handler(), nullptr),
            STATUS_IO);
  close(full);
  EXPECT_EQ(scene_text(scene), before);
  EXPECT_EQ(scene->handler_use_count, 0u);
}

TEST_F(TksHandler, ASceneBeingLoadedCannotBeSavedNorLoadedAgain) {
  scene->flags |= kSceneLoading;
  std::vector<uint8_t> bytes;
  EXPECT_EQ(tks_save(scene, &bytes), STATUS_REFUSED);
  // Cleared before the second half, so that the refused load below is owed to the use count alone.
  scene->flags &= ~kSceneLoading;
  scene->handler_use_count = 1;
  EXPECT_EQ(tks_load_raw(scene, FileBuilder().bytes).status, STATUS_REFUSED);
  scene->handler_use_count = 0;
}

TEST_F(TksHandler, AMorphMapNamingPixelsOutsideItsPictureIsMarkedDamaged) {
  // A 3 x 1 morph map, coded as a morph item holds it; "bad" names pixel 9.
  auto morph = [&](const char* name, uint32_t first_index) {
    ObjectId id = make(name, 'X');
    AttributeRecord* head = object_head(object_slot_find(scene, id));
    // Three pixels with the index of a source pixel in the low 24 bits, here 1, 0 and 2. The three
    // zero words behind them are spare room, since the map is coded in place.
    std::vector<uint32_t> map = {0xFF000001u, 0xFF000000u, 0xFF000002u, 0, 0, 0};
    EXPECT_EQ(morph_map_code(map.data(), 3, 1, 1), STATUS_OK);
    // The index is put in after the coding step. The picture has pixels 0 to 2, so 1 is inside it
    // and 9 is not.
    map[0] = 0xFF000000u | first_index;
    int64_t words = picture_encode(map.data(), picture_pack(map.data(), 3, 1));
    EXPECT_GT(words, 0);
    std::vector<uint8_t> data(reinterpret_cast<uint8_t*>(map.data()),
                              reinterpret_cast<uint8_t*>(map.data()) + words * 4);
    add_record(&head->next, 'F', 1, data);
    // The header gives the size as two big-endian 16-bit numbers, 3 wide and 1 high. The range of
    // valid indices follows from it.
    add_record(&head->next, 'H', 0, {0, 3, 0, 1, 0, 0, 0, 0});
  };
  morph("good", 1);
  morph("bad", 9);
  std::vector<uint8_t> bytes;
  ASSERT_EQ(tks_save(scene, &bytes), STATUS_OK);
  SceneRecord* loaded = fresh_scene();
  ASSERT_EQ(tks_load_raw(loaded, bytes).status, STATUS_OK);
  PathContext context = path_context_root(loaded);
  // Behind the object's head comes the picture's header record and then its data record. The
  // damage mark is read from the data record.
  auto data_flags = [&](const char* name) {
    AttributeRecord* head = object_head(path_context_find(&context, name));
    AttributeRecord* header = attribute_record(head->next);
    return attribute_record(header->next)->flags;
  };
  EXPECT_EQ(data_flags("good") & kPictureDamaged, 0);
  // The bad map does not fail the load, which answered STATUS_OK above. It is kept and marked.
  EXPECT_EQ(data_flags("bad") & kPictureDamaged, kPictureDamaged);
}

// The codes of a column's cells, in order.
std::vector<uint32_t> column_codes(const ExposureColumn* column) {
  std::vector<uint32_t> codes;
  for (const ExposureBlock* block = column->first_block; block; block = block->next)
    for (uint32_t i = 0; i < block->count; ++i) codes.push_back(block->runs[i].code);
  return codes;
}

TEST_F(TksHandler, CellsNamingNoObjectAreDroppedAndTheSaveLoadsAgainUnchanged) {
  // One object high up; the column's owner, a remap entry, an id cell and a remap cell name ids
  // that no object has, and the lowest of them lies below the object (a save would store it
  // relative to the object, outside the id range).
  FileBuilder b;
  b.object('P', "p", 0xF0000000u);
  b.column(1, 0x80002000u);
  std::vector<uint8_t> table(8);
  // Entry 1 names an id without an object and entry 2 names the object itself.
  be32_write(&table[0], 0x80000000u);
  be32_write(&table[4], 0xF0000000u);
  b.tagged("IB", 0, 0, 0, table);
  b.runs({{1, 0x80000000u}, {2, 0xF0000005u}, {3, 0x01000007u}, {4, 0x02000009u}, {5, 0x40000003u}});
  b.xsheet();
  b.level(1);
  SceneRecord* loaded = fresh_scene();
  ASSERT_EQ(tks_load_raw(loaded, b.bytes).status, STATUS_OK);
  ExposureColumn* column = loaded->columns;
  ASSERT_NE(column, nullptr);
  const ObjectId p = 0xF0000000u;
  EXPECT_EQ(column->owner_key, 0u);
  // The first and third cells lead to 0x80000000, one directly and one through entry 1, and become
  // empty. The second keeps its modifier, the fourth still goes through entry 2, and the last
  // names no object to begin with and stays.
  EXPECT_EQ(column_codes(column), (std::vector<uint32_t>{0, p | 5, 0, 0x02000009u, 0x40000003u}));
  EXPECT_EQ(column_resolve_code(column, 0x02000009u), p);

  std::vector<uint8_t> saved, again;
  ASSERT_EQ(tks_save(loaded, &saved), STATUS_OK);
  SceneRecord* reloaded = fresh_scene();
  ASSERT_EQ(tks_load_raw(reloaded, saved).status, STATUS_OK);
  EXPECT_EQ(scene_text(reloaded), scene_text(loaded));
  ASSERT_EQ(tks_save(reloaded, &again), STATUS_OK);
  // Equal bytes ask for more than equal scenes: the dropped references leave nothing behind that a
  // further save would write differently.
  EXPECT_EQ(again, saved);
}

TEST_F(TksHandler, ASaveWritesCellsNamingNoObjectAsEmptyCells) {
  const ObjectId low = make("low", 'P');
  const ObjectId high = make("high", 'P');
  ColumnEntry* l = level(0);
  const uint32_t remap_low = column_remap_entry(l->column, low);
  const uint32_t remap_high = column_remap_entry(l->column, high);
  // The last code names entry 63 of a table that has two. The codes with low and remap_low lose
  // their object below, while those with high must stay.
  fill(l->column, {{1, low | 3}, {2, high | 4}, {3, remap_low | 0x10}, {4, remap_high | 0x20},
                   {5, 0x3F000000u}});
  l->column->owner_key = low;
  // "low" goes away and leaves its cells, the remap entry and the owner behind.
  const MemHandle low_head = object_slot_find(scene, low)->head;
  ASSERT_EQ(object_remove(low, scene), STATUS_OK);
  // object_remove takes the object out of the scene and leaves its chain of records to the caller,
  // so the head's handle had to be fetched while the slot still held it.
  chain_free_at(low_head);
  std::vector<uint8_t> saved;
  ASSERT_EQ(tks_save(scene, &saved), STATUS_OK);
  SceneRecord* loaded = fresh_scene();
  ASSERT_EQ(tks_load_raw(loaded, saved).status, STATUS_OK);
  ExposureColumn* column = loaded->xsheets->levels->column;
  EXPECT_EQ(column->owner_key, 0u);
  const std::vector<uint32_t> codes = column_codes(column);
  // Emptied cells remain as runs of their own, so the ones behind them keep their frames.
  ASSERT_EQ(codes.size(), 5u);
  EXPECT_EQ(codes[0], 0u);
  EXPECT_EQ(object_path_of(loaded, codes[1]), "high");
  EXPECT_EQ(codes[2], 0u);
  EXPECT_EQ(object_path_of(loaded, column_resolve_code(column, codes[3])), "high");
  EXPECT_EQ(codes[4], 0u);
}

// A file written whole and then cut after any of its chunks is damaged: the head's counts
// promise more than the reader finds.
TEST_F(TksHandler, AFileCutAtAChunkBoundaryIsDamaged) {
  build_full_scene();
  std::vector<uint8_t> bytes;
  ASSERT_EQ(tks_save(scene, &bytes), STATUS_OK);
  std::vector<size_t> ends;
  // The first chunk starts behind the 16-byte head and its 32-byte entries, whose number is in
  // byte 9.
  size_t at = 16 + 32 * size_t(bytes[9]);
  while (at < bytes.size()) {
    // The start of a chunk is noted before stepping over it, so the first cut leaves the bare head
    // and the last one lacks a single chunk. The full length is not among the cuts.
    ends.push_back(at);
    // The low 29 bits of a chunk's first word are its length in words, its own head included:
    // 0xA0000003 would mean 12 bytes to the next chunk.
    at += size_t(be32_read(&bytes[at]) & 0x1FFFFFFFu) * 4;
  }
  ASSERT_EQ(at, bytes.size());
  // Makes sure the walk found many places to cut, or the loop below would prove little.
  ASSERT_GT(ends.size(), 40u);
  for (size_t end : ends) {
    SceneRecord* target = fresh_scene();
    const std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + long(end));
    EXPECT_EQ(tks_load_raw(target, cut).status, STATUS_DAMAGED) << "cut at " << end << " of "
                                                                << bytes.size();
  }
  // The uncut file loads, so the refusals above come from the cuts.
  EXPECT_EQ(tks_load_raw(fresh_scene(), bytes).status, STATUS_OK);
}

TEST_F(TksHandler, ProbeScoresTheMagicAndVersion) {
  FileTransfer t{};
  // Without a transfer to look at, the probe answers the full score of 1000.
  EXPECT_EQ(tks_probe(nullptr), 1000);
  std::memcpy(t.head, "ZEMBOVMV", 8);
  t.head[8] = 3;
  EXPECT_EQ(tks_probe(&t), 1000);
  // The magic fits but version 4 lies above those the handler knows, which lowers the score to 100
  // instead of ruling the file out. A wrong letter in the magic gives 0.
  t.head[8] = 4;
  EXPECT_EQ(tks_probe(&t), 100);
  t.head[7] = 'X';
  EXPECT_EQ(tks_probe(&t), 0);
}

}  // namespace
