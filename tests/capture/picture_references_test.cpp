// The picture window's references and onion skin: references resolved, kept swapped in, cleared
// and named; relative names against the canvas item; onion-skin neighbours from the item's
// siblings and from the exposure sheet, with the display filters; and following the sheet's
// current frame.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "capture/picture_references.h"
#include "paint/picture_window_state.h"
#include "scene/exposure_column.h"
#include "tests/scene/picture_fixture.h"

namespace {

// What the level window's hooks saw.
struct LinkRecord {
  // This field and the three after it are set by a test and are what the hooks answer with; the
  // fields from selected on are filled by the hooks and checked by the test.
  ExposureColumn* column = nullptr;
  int32_t frame = 0;
  bool linked = false;
  bool capturing = false;
  std::vector<uint32_t> selected;
  int picks = 0;
  std::string field;
  std::vector<int32_t> reference_fields;
};
// The hooks are plain functions that receive just the window state, so they find the running
// test's record through this pointer. SetUp sets it and TearDown clears it.
LinkRecord* g_link = nullptr;

bool link_frame(PictureWindowState*, ExposureColumn** column, int32_t* frame) {
  *column = g_link->column;
  *frame = g_link->frame;
  // The outputs are filled in even without a link, so code that ignored the result would pick up a
  // column it should not have.
  return g_link->linked;
}
// The name "first" gives the first selected object, and other names give id 0 with a result of
// true: the link exists but leads to no object.
bool link_name(PictureWindowState*, const char* name, uint32_t* id, uint8_t* sublayer) {
  if (!g_link->linked) return false;
  *id = std::strcmp(name, "first") == 0 ? g_link->selected.empty() ? 0 : g_link->selected[0] : 0;
  *sublayer = 3;
  return true;
}
void field_set(PictureWindowState*, const char* path) { g_link->field = path; }
void reference_field(PictureWindowState*, int32_t slot) { g_link->reference_fields.push_back(slot); }
void select_item(PictureWindowState*, uint32_t id) { g_link->selected.push_back(id); }
void pick(PictureWindowState*) { ++g_link->picks; }
bool capturing(PictureWindowState*) { return g_link->capturing; }

// The fixture is a picture window reduced to its state and hooks, on the scene of PictureTest. The
// tests set fields as the window would, call picture_references_resolve or picture_follow_frame,
// and then look at the slots, at the swap use counts and at what the hooks recorded.
class PictureReferencesTest : public PictureTest {
 public:
  void SetUp() override {
    PictureTest::SetUp();
    g_link = &link;
    hooks.xsheet_link_frame = link_frame;
    hooks.xsheet_link_name = link_name;
    hooks.item_field_set = field_set;
    hooks.reference_field_changed = reference_field;
    hooks.strip_select_item = select_item;
    hooks.strip_pick = pick;
    hooks.capture_running = capturing;
    state.hooks = &hooks;
    state.scene = scene;
    state.item_name = "";
    // The hooks, the scene and the item name are in place before the references are initialised.
    picture_references_init(&state);
  }
  void TearDown() override {
    // The references are released while the scene still exists and the hooks can still reach their
    // record, since resolved pictures are held swapped in.
    picture_references_release(&state);
    g_link = nullptr;
    PictureTest::TearDown();
  }
  ObjectId pic(const char* name, uint8_t mark = 0) {
    const ObjectId id = picture(name, 8, 8, {stored_picture(busy_picture(8, 8), 8, 8)});
    // The mark goes into the head's owner byte, which the onion skin's display filters go by.
    object_head(slot_of(id))->owner = mark;
    return id;
  }
  // The use word is masked to its count part; the count shows how many holders keep the picture
  // swapped in.
  uint32_t uses(ObjectId id) { return slot_of(id)->swap[kSwapUseWord] & kSwapUseCount; }
  void name(int32_t slot, const char* text) { std::strcpy(state.references[slot].name, text); }
  // The slots run from earlier to later pictures with the current one in the middle, at index 3 of
  // 7, and the nearest neighbours beside it.
  std::vector<uint32_t> onion() { return std::vector<uint32_t>(state.onion_ids, state.onion_ids + kOnionSlots); }

  LinkRecord link;
  PictureWindowHooks hooks{};
  PictureWindowState state{};
};

TEST_F(PictureReferencesTest, AReferenceIsResolvedKeptInAndCleared) {
  const ObjectId b = pic("b");
  make("voice", 'S');
  name(0, "b");
  // STATUS_NONE reports that something changed and STATUS_OK that nothing did; the tests below
  // read the two results this way.
  EXPECT_EQ(picture_references_resolve(&state, kResolveOver), STATUS_NONE);
  PictureReference& over = state.references[0];
  EXPECT_EQ(over.id, b);
  EXPECT_EQ(over.field_state, 0u);
  EXPECT_EQ(over.resident_id, b);
  EXPECT_EQ(uses(b), 1u) << "kept swapped in";
  // A placement other than the default is set by hand, so that keeping it and resetting it can be
  // told apart.
  over.placement = {0.5, 0, 0, 1};
  EXPECT_EQ(picture_references_resolve(&state, kResolveOver), STATUS_OK) << "nothing changed";
  EXPECT_EQ(over.placement.x, 0.5) << "an unchanged reference keeps its placement";
  EXPECT_EQ(picture_references_resolve(&state, kResolveUnder), STATUS_OK) << "an empty slot stays empty";

  // Two ways to fail: "voice" exists but is not a picture, and "missing" does not exist. Resolving
  // "b" first in each round gives the failed name a held picture to let go.
  for (const char* other : {"voice", "missing"}) {
    name(0, "b");
    picture_references_resolve(&state, kResolveOver);
    name(0, other);
    EXPECT_EQ(picture_references_resolve(&state, kResolveOver), STATUS_NONE) << other;
    EXPECT_EQ(over.id, 0u) << other;
    EXPECT_EQ(over.field_state, kReferenceFieldEmpty) << other;
    EXPECT_EQ(over.placement.x, 0) << other;
    EXPECT_EQ(over.resident_id, 0u) << other;
    EXPECT_EQ(uses(b), 0u) << other << ": given back";
  }
}

TEST_F(PictureReferencesTest, RelativeNamesFollowTheCanvasItemWhenTheWindowHasNoItemName) {
  const ObjectId walk = pic("walk12"), over = pic("over12");
  // A second numbered picture is there so that a wrong number would find something and be noticed.
  pic("over13");
  state.current_item_id = walk;
  name(1, "//over");
  for (int32_t variant : {kPictureWindowLevel, kPictureWindowReference}) {
    state.window_variant = variant;
    // Starting afresh for each variant makes the second round resolve from nothing; otherwise the
    // reference would be unchanged and the status STATUS_OK. The name is set again after the
    // initialisation for the same reason.
    picture_references_release(&state);
    picture_references_init(&state);
    name(1, "//over");
    EXPECT_EQ(picture_references_resolve(&state, kResolveRelative), STATUS_NONE) << variant;
    // "//over" takes its number from the canvas item: walk12 leads to over12.
    EXPECT_EQ(state.references[1].id, over) << variant;
  }
  // With an item name of its own the window resolves against it.
  state.item_name = "walk13";
  // Now walk13 gives the number, so the reference moves on to over13.
  EXPECT_EQ(picture_references_resolve(&state, kResolveRelative), STATUS_NONE);
  EXPECT_NE(state.references[1].id, over);
  EXPECT_NE(state.references[1].id, 0u);

  // "////" goes through the exposure-sheet link; only an object id counts.
  link.linked = true;
  link.selected = {walk};
  name(0, "////first");
  EXPECT_EQ(picture_references_resolve(&state, kResolveOver), STATUS_NONE);
  EXPECT_EQ(state.references[0].id, walk);
  // The sublayer is the one the link hook handed out with the id.
  EXPECT_EQ(state.references[0].sublayer, 3);
  link.linked = false;
  EXPECT_EQ(picture_references_resolve(&state, kResolveOver), STATUS_NONE) << "no link: nothing referenced";
  EXPECT_EQ(state.references[0].id, 0u);
}

TEST_F(PictureReferencesTest, NamesAreRefreshedFromTheReferencedObjects) {
  const ObjectId b = pic("b");
  name(0, "b");
  name(1, "//b");
  state.item_name = "b";
  picture_references_resolve(&state, kResolveOver | kResolveUnder);
  // The stored text is made to differ from the object's name, so that the refresh has something to
  // put right.
  name(0, "B");  // the name the user typed; the field shows the object's own
  EXPECT_EQ(picture_references_resolve(&state, kResolveNamesOnly | kResolveOver | kResolveUnder), STATUS_OK);
  EXPECT_STREQ(state.references[0].name, "b");
  EXPECT_STREQ(state.references[1].name, "//b") << "relative names stay as typed";
  // One field update, for slot 0; the relative name in slot 1 was not rewritten, so its field is
  // not told.
  EXPECT_EQ(link.reference_fields, std::vector<int32_t>{0});

  state.level_item_id = b;
  picture_references_resolve(&state, kResolveItemName);
  EXPECT_EQ(link.field, "b");
  link.field = "untouched";
  // In this variant the level item set above is not enough: current_item_id is still 0, so no name
  // is written.
  state.window_variant = kPictureWindowPictureOnly;
  picture_references_resolve(&state, kResolveItemName);
  EXPECT_EQ(link.field, "untouched") << "the capture variant without its current item";
}

TEST_F(PictureReferencesTest, OnionNeighboursFromTheSiblingsWithTheFilters) {
  // The marks 0x81 and 0x84 share the bit 0x80, which b and e lack. The sound item is made between
  // e and f, so it lies in the path of the walk.
  const ObjectId a = pic("a", 0x81), b = pic("b"), c = pic("c", 0x84), d = pic("d", 0x81), e = pic("e");
  make("s", 'S');
  const ObjectId f = pic("f", 0x81);
  state.level_item_id = c;
  state.onion_switch = 2;
  state.onion_before = 2;
  state.onion_after = 2;
  state.onion_current = 1;
  // Marked valid by hand, so that dropping the cached compositions shows as a change.
  state.onion_cache_valid[0] = state.onion_cache_valid[1] = 1;
  EXPECT_EQ(picture_references_resolve(&state, kResolveOnion), STATUS_NONE);
  EXPECT_EQ(onion(), (std::vector<uint32_t>{0, a, b, c, d, e, 0}));
  EXPECT_EQ(state.onion_cache_valid[0], 0u) << "the cached compositions are dropped";
  for (ObjectId id : {a, b, c, d, e}) EXPECT_EQ(uses(id), 1u);

  state.onion_after = 3;
  state.onion_cache_valid[0] = 1;
  // One more neighbour moves the window from d, e to d, e, f. The pictures already held must not
  // be counted again, which the use counts below confirm.
  EXPECT_EQ(picture_references_resolve(&state, kResolveOnion), STATUS_NONE);
  EXPECT_EQ(onion(), (std::vector<uint32_t>{0, a, b, c, d, e, f})) << "the sound item is passed over";
  for (ObjectId id : {d, e, f}) EXPECT_EQ(uses(id), 1u) << "each neighbour held once";
  state.onion_cache_valid[0] = 1;
  // With the same neighbours as before the cache stays valid, so an unchanged onion skin is not
  // composed again.
  EXPECT_EQ(picture_references_resolve(&state, kResolveOnion), STATUS_OK);
  EXPECT_EQ(state.onion_cache_valid[0], 1u);

  state.key_pictures_only = 1;
  picture_references_resolve(&state, kResolveOnion);
  // b and e drop out and the walk goes on past them, so a becomes the nearest before c, and d and
  // f follow it.
  EXPECT_EQ(onion(), (std::vector<uint32_t>{0, 0, a, c, d, f, 0})) << "key pictures only";
  state.key_pictures_only = 0;
  state.type_marked_only = 1;
  picture_references_resolve(&state, kResolveOnion);
  EXPECT_EQ(onion(), (std::vector<uint32_t>{0, 0, 0, c, 0, 0, 0})) << "a key mark alone is no type mark";
  state.type_marked_only = 0;

  state.onion_switch = 0;
  EXPECT_EQ(picture_references_resolve(&state, kResolveRelative), STATUS_OK) << "the onion skin is off";
  // Switching off takes effect when the onion part is resolved: it empties the slots and gives
  // back the held pictures.
  EXPECT_EQ(picture_references_resolve(&state, kResolveOnion), STATUS_NONE);
  EXPECT_EQ(onion(), std::vector<uint32_t>(kOnionSlots, 0u));
  for (ObjectId id : {a, b, c, d, e, f}) EXPECT_EQ(uses(id), 0u) << "every neighbour given back";
}

TEST_F(PictureReferencesTest, OnionNeighboursFromTheExposureSheet) {
  const ObjectId a = pic("a"), b = pic("b"), c = pic("c"), d = pic("d");
  ExposureColumn* column = level(0)->column;
  // As frames: a is at 0 and 1, b at 2, c at 3 to 5, empty cells at 6 and 7, and d at 8, so the
  // sheet ends before frame 9.
  fill(column, {{2, a}, {1, b}, {3, c}, {2, 0}, {1, d}});
  link.column = column;
  link.linked = true;
  state.xsheet_mode = 1;
  state.onion_switch = 1;
  state.onion_before = 3;
  // Three on each side can fill the seven slots, so a slot left at 0 means that the walk ran out
  // of cells.
  state.onion_after = 3;
  state.onion_current = 1;
  struct Case {
    int32_t frame;
    uint32_t canvas;
    std::vector<uint32_t> want;
  } cases[] = {
      {4, 0, {0, a, b, c, d, 0, 0}},   // inside c's run; the empty cells are passed over
      {0, 0, {0, 0, 0, a, b, c, d}},
      {12, d, {a, b, c, d, 0, 0, 0}},  // past the end: the canvas item, the last cell, and before it
      {9, b, {b, c, d, b, 0, 0, 0}},   // the last cell is not the canvas item: the walk starts at the end
  };
  for (const Case& k : cases) {
    link.frame = k.frame;
    state.current_item_id = k.canvas;
    picture_references_resolve(&state, kResolveOnion);
    // The walk counts runs and not frames: at frame 4 the neighbour before c is b, although frame
    // 3 also shows c. At frame 9 the canvas item b stands in the middle, and the walk back finds
    // d, c and b, so b appears twice.
    EXPECT_EQ(onion(), k.want) << k.frame;
  }

  // A link without a column to follow gives no neighbours: the canvas item's siblings in the
  // level are no cells of the sheet.
  state.level_item_id = state.current_item_id = b;
  // linked stays true here, so this differs from having no link at all.
  link.column = nullptr;
  link.frame = 4;
  picture_references_resolve(&state, kResolveOnion);
  EXPECT_EQ(onion(), std::vector<uint32_t>(kOnionSlots, 0u));
}

TEST_F(PictureReferencesTest, FollowingTheSheetsCurrentFrame) {
  const ObjectId a = pic("a"), b = pic("b");
  ExposureColumn* column = level(0)->column;
  // a covers frames 0 and 1, b frames 2 and 3, and frame 4 is an empty cell.
  fill(column, {{2, a}, {2, b}, {1, 0}});
  link.column = column;
  link.linked = true;
  state.level_item_id = a;
  EXPECT_EQ(picture_follow_frame(&state), STATUS_OK) << "exposure sheet mode is off";
  state.xsheet_mode = 1;
  link.frame = 1;
  // Frame 1 shows a, which is already the window's item, so the follow picks without selecting.
  EXPECT_EQ(picture_follow_frame(&state), STATUS_NONE);
  EXPECT_TRUE(link.selected.empty()) << "the window's item: nothing to select";
  EXPECT_EQ(link.picks, 1);
  EXPECT_EQ(state.followed_frame, 1);
  EXPECT_EQ(picture_follow_frame(&state), STATUS_OK) << "the same frame again";

  link.frame = 2;
  // Frame 2 shows b, so it is selected first and then picked. The hook just records the id;
  // level_item_id stays a.
  EXPECT_EQ(picture_follow_frame(&state), STATUS_NONE);
  EXPECT_EQ(link.selected, std::vector<uint32_t>{b});
  link.frame = 4;
  EXPECT_EQ(picture_follow_frame(&state), STATUS_OK) << "an empty cell";
  link.frame = 3;
  link.capturing = true;
  // The frame is taken as followed even though the capture holds back the selection, which is why
  // the next call, with the capture over, does nothing for frame 3.
  EXPECT_EQ(picture_follow_frame(&state), STATUS_OK) << "a capture runs";
  link.capturing = false;
  EXPECT_EQ(picture_follow_frame(&state), STATUS_OK) << "the frame was handled already";
  // The two picks belong to frames 1 and 2; the empty cell and the capture added none.
  EXPECT_EQ(link.picks, 2);
}

}  // namespace
