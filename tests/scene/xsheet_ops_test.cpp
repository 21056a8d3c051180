// X-sheet operations and column commands: new x-sheets and their levels' content names, adding
// levels that copy another, renaming, renumbering, reversing, mode stepping and re-timing of
// cells (each taken back exactly by x-sheet undo), and renumbering the objects of a container.
#include "scene/xsheet_ops.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "foundation/byte_order.h"
#include "scene/attribute_chain.h"
#include "scene/change_history.h"
#include "scene/scene_change.h"
#include "tests/scene/allocation_failure.h"
#include "tests/scene/document_fixture.h"
#include "tests/scene/scene_fixture.h"

namespace {

// Exercises x-sheet and level creation, the cell commands on exposure columns, the renumbering of
// objects and the syncing of levels with a movie's template sets. The base fixture supplies a
// scene with one x-sheet of eight levels. Tests change it through the operations and then read
// back names, runs, reference counts and the watcher's log. The cell command tests also undo each
// committed step and compare the runs with those from before, so a command must leave exactly one
// step to take back.
class XsheetOps : public DocumentTest {
 public:
  std::vector<std::string> content_names() {
    std::vector<std::string> names;
    for (ColumnEntry* l = xsheet->levels; l; l = l->next) names.push_back(l->column->content_name);
    return names;
  }
  std::vector<ExposureRun> runs_of(ColumnEntry* l) { return column_runs(l->column); }
};

TEST_F(XsheetOps, ANewSceneHasOneXsheetOfEightLevels) {
  EXPECT_EQ(scene->xsheets, xsheet);
  EXPECT_EQ(xsheet->next, nullptr);
  EXPECT_STREQ(xsheet->name, "xsh");
  EXPECT_EQ(content_names(), (std::vector<std::string>{"A", "B", "C", "D", "E", "F", "G", "H"}));
  EXPECT_EQ(scene->reference_count, 1u);
  EXPECT_FALSE(scene->flags & kSceneModified);
  for (ColumnEntry* l = xsheet->levels; l; l = l->next) {
    EXPECT_EQ(l->column->reference_count, 1u);
    EXPECT_EQ(l->column->owner, scene);
    EXPECT_EQ(l->xsheet, xsheet);
  }
  EXPECT_EQ(xsheet_new(scene, "x", nullptr, -1)->levels, nullptr) << "a negative count makes none";
}

TEST_F(XsheetOps, ContentNamesOfNewLevels) {
  std::strcpy(level(7)->column->content_name, "ABCD");
  std::strcpy(level(6)->column->content_name, "ABCE");
  // The letter step from ABCD would give ABCE, which level 6 already holds, so the new level falls
  // back to the number name 001. A taken one-letter name is handled differently: the copy of B
  // further down becomes C1.
  ColumnEntry* made = xsheet_levels_create(xsheet, level(7), 1);
  ASSERT_NE(made, nullptr);
  EXPECT_STREQ(made->column->content_name, "001");
  EXPECT_EQ(made->next, nullptr);
  EXPECT_EQ(level(7)->next, made);
  // After "H": the next letters, "I" being free.
  std::strcpy(level(6)->column->content_name, "G");
  std::strcpy(level(7)->column->content_name, "H");
  // These two go between H and the level named 001 earlier, so made->next is the second new level
  // and not the older one.
  made = xsheet_levels_create(xsheet, level(7), 2);
  EXPECT_STREQ(made->column->content_name, "I");
  EXPECT_STREQ(made->next->column->content_name, "J");
  // Names with digits step their number.
  std::strcpy(made->next->column->content_name, "007");
  ColumnEntry* numbered = xsheet_levels_create(xsheet, made->next, 1);
  EXPECT_STREQ(numbered->column->content_name, "008");
}

TEST_F(XsheetOps, LinkingAnXsheetTellsTheWatchers) {
  std::vector<std::string> log;
  LoggingWatcher w;
  w.attach(scene, "W", &log);
  XsheetRecord* second = xsheet_new(scene, "two", xsheet, 2);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(xsheet->next, second);
  EXPECT_EQ(std::count(log.begin(), log.end(), "W:message 66"), 1);
  EXPECT_EQ(std::count(log.begin(), log.end(), "W:message 84"), 1);
  EXPECT_TRUE(scene->flags & kSceneModified);
  XsheetRecord* loose = xsheet_record_new();
  log.clear();
  // With no x-sheet to follow, the new one becomes the head of the list. Linking alone sends
  // message 66; message 84 came with the creation by xsheet_new above.
  xsheet_link(loose, scene, nullptr);
  EXPECT_EQ(scene->xsheets, loose);
  EXPECT_EQ(log, (std::vector<std::string>{"W:message 66"}));
}

TEST_F(XsheetOps, AddingACopyOfALevel) {
  ColumnEntry* copied = level(1);
  name_buffer_set(&copied->name, "[bg]walk1");
  copied->settings[3] = 42;
  auto* mask = static_cast<uint8_t*>(level_attribute_add(copied, 4, 'A', 1));
  std::memset(mask, 0x77, 4);
  ColumnEntry* made = xsheet_add_levels(xsheet, copied, copied, nullptr, nullptr, 0, 1,
                                        kAddOwnGroup | kAddClearCopiedMask);
  ASSERT_NE(made, nullptr);
  EXPECT_STREQ(made->name, "[bg]walk2");
  EXPECT_EQ(made->settings[3], 42);
  // Group 1 corresponds to bit 1 of groups[0], the value 2 tested on the next line. The copied
  // level must carry that bit as well, so the source of the copy is changed too.
  EXPECT_EQ(made->settings[kLevelOwnGroupByte], 1) << "the lowest free group";
  EXPECT_TRUE(copied->groups[0] & 2u);
  // The mask belongs to the copied level, not to the new one: the flag clears byte 1 of the
  // source's own attribute, which was filled with 0x77.
  EXPECT_EQ(mask[1], 0);
  // After B comes C, which is taken: its number is stepped.
  EXPECT_STREQ(made->column->content_name, "C1");
}

TEST_F(XsheetOps, APrivateCopyOfASharedColumn) {
  ColumnEntry* owner = level(0);
  fill(owner->column, {{2, 0x80001000u}, {3, 0x80002000u}});
  // Passing a column instead of a level to copy makes the new level show that same column, which
  // raises its reference count to 2.
  ColumnEntry* sharer = xsheet_add_levels(xsheet, owner, nullptr, nullptr, owner->column, 0, 1, 0);
  ASSERT_NE(sharer, nullptr);
  ExposureColumn* shared = owner->column;
  // With kAddPrivateColumn the call adds no level, so null is also the answer on success. Whether
  // it worked shows in the level's column pointer, as the failing case in the next test returns
  // null too.
  EXPECT_EQ(xsheet_add_levels(xsheet, sharer, sharer, nullptr, nullptr, 0, 1, kAddPrivateColumn),
            nullptr);
  EXPECT_NE(sharer->column, shared);
  EXPECT_EQ(shared->reference_count, 1u);
  EXPECT_EQ(expand(runs_of(sharer)), expand(runs_of(owner)));
  EXPECT_EQ(level_has_siblings(sharer), STATUS_NONE);
}

// The new level's column takes its first block, then the block for the copy's second part
// cannot be had: the level keeps the shared column rather than a copy missing frames.
TEST_F(XsheetOps, APrivateCopyThatCannotBeMadeWholeLeavesTheColumnShared) {
  ColumnEntry* owner = level(0);
  // 700 different runs cannot be joined and need more than one ExposureBlock, which gives the copy
  // a second block allocation that can fail.
  fill(owner->column, distinct_runs(700));
  ColumnEntry* sharer = xsheet_add_levels(xsheet, owner, nullptr, nullptr, owner->column, 0, 1, 0);
  ASSERT_NE(sharer, nullptr);
  ExposureColumn* shared = owner->column;
  const std::vector<std::string> names = content_names();
  // The 1 lets one block of this size through and fails the following one, so the copy breaks off
  // when it is half made.
  allocation_fail_once(sizeof(ExposureBlock), 1);
  EXPECT_EQ(xsheet_add_levels(xsheet, sharer, sharer, nullptr, nullptr, 0, 1, kAddPrivateColumn),
            nullptr);
  allocation_fail_reset();
  EXPECT_EQ(sharer->column, shared);
  EXPECT_EQ(shared->reference_count, 2u);
  // Unchanged names show that the level made for the attempt was taken out again.
  EXPECT_EQ(content_names(), names);
  EXPECT_EQ(expand(runs_of(sharer)), expand(distinct_runs(700)));
}

TEST_F(XsheetOps, SelfMaskAndSiblings) {
  EXPECT_EQ(xsheet_has_self_mask(xsheet), 0);
  level(3)->flags |= 0x20;
  EXPECT_EQ(xsheet_has_self_mask(xsheet), 1);
  level(3)->settings[kLevelOwnGroupByte] = 2;
  EXPECT_EQ(xsheet_has_self_mask(xsheet), 0) << "only levels of group 0 count";
  XsheetRecord* single = xsheet_new(scene, "one", nullptr, 1);
  // STATUS_OK is the answer for a level that stands alone in its x-sheet. The sharer above, one of
  // several levels, gave STATUS_NONE, so the result must not be read as a plain yes.
  EXPECT_EQ(level_has_siblings(single->levels), STATUS_OK);
}

class ColumnCommands : public XsheetOps {
 public:
  // Builds a nine-frame column: walk10 on frames 0-1, walk11 on 2, a fade code on 3-5, walk12 on
  // 6-7 and pan on 8. In ids, 0 to 3 are walk9 to walk12, 4 to 6 are run10 to run12 and 7 is pan.
  // The commit closes the setup as a step of its own, so that the undo in check takes back the
  // command alone.
  void SetUp() override {
    XsheetOps::SetUp();
    for (const char* name : {"walk9", "walk10", "walk11", "walk12", "run10", "run11", "run12", "pan"}) {
      ids.push_back(make(name, name[0] == 'p' ? 'M' : 'P'));
    }
    l = level(0);
    fill(l->column, {{2, ids[1] | 0x100}, {1, ids[2]}, {3, 0x4000FF00u}, {2, ids[3] | 0x300},
                     {1, ids[7]}});
    scene_commit_undo_step(scene);
  }

  // Runs the command, checks the result, then takes the step back and checks the exact
  // previous state.
  template <class Command>
  void check(Command command, const std::vector<ExposureRun>& expected) {
    // The command's result is compared frame by frame through expand, so it may split runs
    // differently from the expected list. After the undo the runs themselves must match in number,
    // length and code.
    const std::vector<ExposureRun> before = runs_of(l);
    command();
    EXPECT_EQ(expand(runs_of(l)), expand(expected));
    EXPECT_EQ(column_check(l->column), "");
    EXPECT_FALSE(scene->flags & (kSceneLevelsChanged | kSceneColumnChanged)) << "committed";
    ExposureColumn* column = nullptr;
    int32_t frame = -1;
    ASSERT_EQ(xsheet_undo(scene, &column, &frame), STATUS_OK);
    std::vector<ExposureRun> after = runs_of(l);
    ASSERT_EQ(after.size(), before.size());
    for (size_t i = 0; i < after.size(); ++i) {
      EXPECT_EQ(after[i].length, before[i].length) << i;
      EXPECT_EQ(after[i].code, before[i].code) << i;
    }
    EXPECT_EQ(column_check(l->column), "");
  }

  std::vector<ObjectId> ids;
  ColumnEntry* l = nullptr;
};

TEST_F(ColumnCommands, RenameRenumberReverseStepAndRetime) {
  const uint32_t fade = 0x4000FF00u;
  // Renaming: "run" before each name's number; a name that resolves to nothing stays.
  check([&] { column_cells_rename("run", l, 0, 9); },
        {{2, ids[4] | 0x100}, {1, ids[5]}, {3, fade}, {2, ids[6] | 0x300}, {1, ids[7]}});
  // The range ends before frame 3, so walk10 becomes walk11 and walk11 becomes walk12, while the
  // fade and the later walk12 stay. Modifier bits such as 0x100 move over to the new object.
  check([&] { column_cells_rename("//=//+1", l, 0, 3); },
        {{2, ids[2] | 0x100}, {1, ids[3]}, {3, fade}, {2, ids[3] | 0x300}, {1, ids[7]}});
  // Renumbering by -1: walk10 finds walk9; only the run under frame 0 when end <= first.
  check([&] { column_cells_renumber(l, 1, 0, -1); },
        {{2, ids[0] | 0x100}, {1, ids[2]}, {3, fade}, {2, ids[3] | 0x300}, {1, ids[7]}});
  // Whole runs change places and keep their lengths and modifiers. Frame 8 lies outside the range,
  // so pan stays last.
  check([&] { column_frames_reverse(l, 0, 8); },
        {{2, ids[3] | 0x300}, {3, fade}, {1, ids[2]}, {2, ids[1] | 0x100}, {1, ids[7]}});
  // Reversing up to the column's end (the whole column): the insert point is after the last run.
  check([&] { column_frames_reverse(l, 0, 9); },
        {{1, ids[7]}, {2, ids[3] | 0x300}, {3, fade}, {1, ids[2]}, {2, ids[1] | 0x100}});
  // Stepping up stops at 0x300, and stepping down from 0 goes to 0x500. The fade and pan, the one
  // object made with type M, are passed over by every mode command here.
  check([&] { column_cells_step_mode(l, 0, 9, kStepModeUp); },
        {{2, ids[1] | 0x200}, {1, ids[2] | 0x100}, {3, fade}, {2, ids[3] | 0x300}, {1, ids[7]}});
  check([&] { column_cells_step_mode(l, 0, 9, kStepModeDown); },
        {{2, ids[1]}, {1, ids[2] | 0x500}, {3, fade}, {2, ids[3] | 0x200}, {1, ids[7]}});
  // The toggle flips bit 0x800 and keeps the mode below it, so 0x300 becomes 0xB00. A plain value
  // such as 0x400 replaces the mode instead.
  check([&] { column_cells_step_mode(l, 0, 9, kStepModeToggleR); },
        {{2, ids[1] | 0x900}, {1, ids[2] | 0x800}, {3, fade}, {2, ids[3] | 0xB00}, {1, ids[7]}});
  check([&] { column_cells_step_mode(l, 0, 9, 0x400); },
        {{2, ids[1] | 0x400}, {1, ids[2] | 0x400}, {3, fade}, {2, ids[3] | 0x400}, {1, ids[7]}});
  // A speed of 4 gives the runs 2 and 3 frames in turn, whatever their old lengths: 2, 1, 3, 2
  // become 2, 3, 2, 3. The range grows from 8 to 10 frames and pushes pan back by two.
  check([&] { column_runs_retime(l, 0, 8, 4); },
        {{2, ids[1] | 0x100}, {3, ids[2]}, {2, fade}, {3, ids[3] | 0x300}, {1, ids[7]}});
}

TEST_F(ColumnCommands, RetimeAlternatesAndJoinsEqualNeighbours) {
  ColumnEntry* other = level(1);
  fill(other->column, {{1, ids[0]}, {1, ids[1]}, {1, ids[2]}, {1, ids[3]}});
  // check reads the column through l, so l must point at the level the command changes.
  l = other;
  check([&] { column_runs_retime(other, 0, 4, 4); },
        {{2, ids[0]}, {3, ids[1]}, {2, ids[2]}, {3, ids[3]}});
  // fill adds behind the four runs that the undo brought back, giving five one-frame runs. Frames
  // 3 and 4 already last one frame each, so the expected runs equal the present ones.
  fill(other->column, {{1, ids[0]}});  // ids[3] for 1 frame, then ids[0] again
  check([&] { column_runs_retime(other, 3, 5, 1); },
        {{1, ids[0]}, {1, ids[1]}, {1, ids[2]}, {1, ids[3]}, {1, ids[0]}});
}

TEST_F(ColumnCommands, RenumberAddsALeadingZeroWhenTheShorterNameIsMissing) {
  ObjectId nine = make("pose09", 'P');
  ObjectId ten = make("pose10", 'P');
  ColumnEntry* other = level(2);
  fill(other->column, {{2, ten | 0x018}});
  l = other;
  // Counting down from pose10 gives pose9, which does not exist, so pose09 is tried. The walk10
  // case above finds walk9 directly and needs no zero.
  check([&] { column_cells_renumber(other, 0, 2, -1); }, {{2, nine | 0x018}});
}

TEST_F(ColumnCommands, RenamingARemapCellKeepsItsModifiers) {
  ColumnEntry* other = level(3);
  // A remap cell names its object through an entry of the column, which leaves the low 24 bits of
  // the code for modifiers. Renaming must switch to an entry for run10 and carry 0x123456 over.
  uint32_t index = column_remap_entry(other->column, ids[1]);
  fill(other->column, {{2, index | 0x123456}});
  l = other;
  const std::vector<ExposureRun> before = runs_of(other);
  column_cells_rename("run", other, 0, 2);
  uint32_t code = runs_of(other)[0].code;
  ASSERT_TRUE(cell_is_remap(code));
  EXPECT_EQ(code & 0xFFFFFF, 0x123456u);
  EXPECT_EQ(column_resolve_code(other->column, code), ids[4]);
  ASSERT_EQ(xsheet_undo(scene, nullptr, nullptr), STATUS_OK);
  EXPECT_EQ(runs_of(other)[0].code, before[0].code);
}

TEST_F(XsheetOps, RenumberingObjectsOfAContainer) {
  make("chars", 'D');
  ObjectId two = make("chars/walk2", 'P');
  ObjectId three = make("chars/walk3", 'P');
  ObjectId four = make("chars/walk4", 'P');
  ObjectId other = make("chars/run3", 'P');
  std::vector<std::string> log;
  LoggingWatcher w;
  w.attach(scene, "W", &log);
  // Marks the scene modified beforehand and then clears the log, so that the messages of that
  // change do not mix with those of the renumbering.
  scene_set_modified(scene, 1);
  log.clear();
  // Numbers from 3 upwards move by 1 within the walk names. walk2 lies below the start and run3
  // has another stem, so both keep their names.
  objects_renumber(scene, "chars/walk3", 0, 1);
  PathContext root = path_context_root(scene);
  uint32_t code = 0;
  EXPECT_EQ(object_id_of(object_path_resolve(&root, "chars/walk2", nullptr, &code)), two);
  EXPECT_EQ(object_id_of(object_path_resolve(&root, "chars/walk4", nullptr, &code)), three);
  EXPECT_EQ(object_id_of(object_path_resolve(&root, "chars/walk5", nullptr, &code)), four);
  EXPECT_EQ(object_path_resolve(&root, "chars/walk3", nullptr, &code), nullptr);
  EXPECT_EQ(object_id_of(object_path_resolve(&root, "chars/run3", nullptr, &code)), other);
  // walk4 moves before walk3, so no name is ever taken twice.
  std::vector<std::string> objects;
  for (const std::string& line : log) {
    if (line.rfind("W:object", 0) == 0) objects.push_back(line);
  }
  EXPECT_EQ(objects, (std::vector<std::string>{"W:object " + std::to_string(four),
                                               "W:object " + std::to_string(three)}));
}

TEST_F(XsheetOps, RenumberingKeepsLeadingZerosAndCells) {
  ObjectId five = make("take05", 'P');
  ObjectId nine = make("take09", 'P');
  fill(level(0)->column, {{2, nine | 0x100}});
  // The start is matched by its number, so take5 finds take05. Padding keeps the width of two
  // digits: 05 becomes 06, and 09 becomes 10.
  objects_renumber(scene, "/take5", 0, 1);
  PathContext root = path_context_root(scene);
  uint32_t code = 0;
  ObjectSlot* moved = object_path_resolve(&root, "take06", nullptr, &code);
  ASSERT_NE(moved, nullptr);
  EXPECT_STREQ(moved->node.name, "take06");
  EXPECT_EQ(object_id_of(moved), five);
  EXPECT_STREQ(object_slot_find(scene, nine)->node.name, "take10");
  EXPECT_EQ(runs_of(level(0))[0].code, nine | 0x100) << "ids are kept, so cells still show them";
}

}  // namespace

namespace {

class LevelTemplates : public XsheetOps {
 public:
  // The set's data is the name with its terminator, a count byte and 32 bytes per entry: 6 + 1 +
  // 64 = 71. Entry 1 therefore starts at 6 + 1 + 32 = 39. Its words are big-endian, and its byte 1
  // stands for the level's settings[0].
  void SetUp() override {
    XsheetOps::SetUp();
    movie.id = 0x100;
    scene->movie = &movie;
    // Set "Chars" with two entries; entry 1 sets setting byte 1 to 77 and pegbar kind 1.
    const char name[] = "Chars";
    uint32_t size = sizeof name + 1 + 2 * 32;
    AttributeRecord* record = attribute_add(&movie.attributes, size);
    record->tag = '+';
    record->subtag = 1;
    uint8_t* data = attribute_data(record);
    std::memset(data, 0, size);
    std::memcpy(data, name, sizeof name);
    data[sizeof name] = 2;
    entry = data + sizeof name + 1 + 32;
    entry[1] = 77;
    entry[13] = 1;
    be32_write(entry + 16, uint32_t(-5));
    be32_write(entry + 28, 9);
    entry[14] = 6;  // above 4: read as 0
    l = level(0);
    l->undo_key = 300;
    link_set(1, 0x10 | 0x04 | 0x80);
  }
  void TearDown() override {
    chain_free(&movie.attributes, 0);
    scene->movie = nullptr;
    XsheetOps::TearDown();
  }
  // Replaces all of the level's attributes by one link: entry index, mask of linked groups, then
  // the set's name. The name is in lower case while the set is called Chars, so the tests also
  // rely on a match that ignores case.
  void link_set(uint8_t index, uint8_t mask) {
    chain_free(&l->attributes, 0);
    auto* link = static_cast<uint8_t*>(level_attribute_add(l, 2 + 6, '+', 2));
    link[0] = index;
    link[1] = mask;
    std::memcpy(link + 2, "chars", 6);
  }
  uint8_t* link() { return static_cast<uint8_t*>(attribute_find_exact(l->attributes, '+', 2)); }

  MovieRecord movie{};
  uint8_t* entry = nullptr;
  ColumnEntry* l = nullptr;
};

TEST_F(LevelTemplates, ReportApplyStoreAndUnlink) {
  // Mode 0 reports, 1 applies the entry to the level, 2 stores the level into the entry and 3
  // unlinks what differs. STATUS_NONE means a difference was found, even when the call has just
  // settled it; STATUS_OK means there was none.
  EXPECT_EQ(level_template_sync(l, 0), STATUS_NONE) << "only reports";
  EXPECT_EQ(l->settings[0], 255);
  std::vector<std::string> log;
  LoggingWatcher w;
  w.attach(scene, "W", &log);
  EXPECT_EQ(level_template_sync(l, 1), STATUS_NONE);
  EXPECT_EQ(l->settings[0], 77);
  EXPECT_EQ((l->flags >> 12) & 15, 1u);
  EXPECT_EQ(l->pegbar[0], -5);
  EXPECT_EQ(l->pegbar[3], 9);
  EXPECT_EQ(scene->undo.marked_key, 300u);
  EXPECT_EQ(std::count(log.begin(), log.end(), "W:committed"), 1);
  EXPECT_FALSE(l->flags & (kLevelSettingsApplied | kLevelFromTemplate)) << "announced at commit";
  EXPECT_EQ(level_template_sync(l, 1), STATUS_OK) << "in step now";
  // Storing writes the level's values into the entry.
  l->settings[0] = 12;
  l->flags |= 0x300;
  EXPECT_EQ(level_template_sync(l, 2), STATUS_NONE);
  EXPECT_EQ(entry[1], 12);
  EXPECT_EQ(entry[14], 3);
  EXPECT_EQ(level_template_sync(l, 0), STATUS_OK);
  // Unlinking removes the differing groups from the link mask.
  l->settings[0] = 13;
  EXPECT_EQ(level_template_sync(l, 3), STATUS_NONE);
  // settings[0] belongs to group 0x10, so that bit alone leaves the mask. The entry keeps its 12
  // and the level its 13, and the next report no longer compares them.
  EXPECT_EQ(link()[1], 0x04 | 0x80);
  EXPECT_EQ(log.back(), "W:message 3 +2");
  EXPECT_EQ(level_template_sync(l, 0), STATUS_OK);
}

TEST_F(LevelTemplates, LinksOutsideTheirSetAreIgnored) {
  // The set has entries 0 and 1, so index 2 points past its end. The sync then answers as if
  // nothing were linked, although the mask asks for every group.
  link_set(2, 0xFF);
  EXPECT_EQ(level_template_sync(l, 1), STATUS_OK);
  link_set(1, 0x10);
  // A set whose entries do not fit its data.
  AttributeRecord* set = attribute_record(movie.attributes);
  set->size -= 1;
  EXPECT_EQ(level_template_sync(l, 1), STATUS_OK);
  // With the size restored the same link reports a difference again, which shows that the missing
  // byte alone made the set unusable.
  set->size += 1;
  EXPECT_EQ(level_template_sync(l, 0), STATUS_NONE);
}

}  // namespace

// An x-sheet has stereoscopic levels when an enabled level with an exposure column shows one
// eye only (either bit of 0x60); disabled levels and levels without a column do not count.
TEST_F(XsheetOps, StereoLevelsAreEnabledLevelsWithAnEyeBit) {
  const struct {
    uint32_t flags, enable;
    bool column;
    int expect;
  } cases[] = {{0, 1, true, 0},     {0x20, 1, true, 1}, {0x40, 1, true, 1}, {0x60, 1, true, 1},
               {0x20, 0, true, 0},  {0x40, 1, false, 0}, {0x10, 1, true, 0}};
  ColumnEntry* l = level(2);
  // The answer covers the whole x-sheet, so the eye bits of all levels are cleared first and level
  // 2 alone decides each case.
  for (ColumnEntry* other = xsheet->levels; other; other = other->next) other->flags &= ~0x60u;
  const uint32_t flags = l->flags, groups = l->groups[0];
  ExposureColumn* column = l->column;
  for (const auto& c : cases) {
    l->flags = (flags & ~0x70u) | c.flags;
    l->groups[0] = (groups & ~1u) | c.enable;
    l->column = c.column ? column : nullptr;
    EXPECT_EQ(xsheet_has_stereo_levels(xsheet), c.expect) << c.flags << " " << c.enable << " " << c.column;
  }
  // The level gets its column back because a case may have left the pointer null, and the level
  // still holds a reference to that column.
  l->flags = flags;
  l->groups[0] = groups;
  l->column = column;
  EXPECT_EQ(xsheet_has_stereo_levels(nullptr), 0);
}
