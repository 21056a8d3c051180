// The camera window's undo steps against a real scene: every step code is recorded before a real
// edit and replayed, and the target must come back byte for byte as a copy taken before the edit
// (the mover's whole chain, the level's attributes, the peg lines). Snapshots settle into change
// steps that hold only the changed run; a mover that changed its form keeps its full snapshot; a
// swapped-out step replays from its file; steps of other windows are left alone.
#include "tests/windows/camera/camera_scene_fixture.h"

#include <cstring>
#include <functional>
#include <string>

#include "camera/mover_edit.h"
#include "camera/mover_eval.h"
#include "camera/mover_path_edit.h"
#include "camera/mover_records.h"
#include "files/graphics_options.h"
#include "foundation/byte_order.h"
#include "scene/fixed17.h"
#include "scene/undo_journal.h"
#include "scene/xsheet_ops.h"
#include "windows/camera/mover_undo.h"

namespace {

std::vector<uint8_t> undo_key_bytes(double x, double y, uint8_t flags, double angle = 0,
                                    double scale = 1) {
  // One path point takes 20 bytes: x, y, angle and scale as four-byte fixed-point words at 0, 4, 8
  // and 12, then three bytes of 128 and the flags at 19. The tests' byte and word offsets all rest
  // on this layout.
  std::vector<uint8_t> b(20);
  fixed17_write(&b[0], x);
  fixed17_write(&b[4], y);
  fixed17_write(&b[8], angle);
  fixed17_write(&b[12], scale);
  b[16] = 128;
  b[17] = 128;
  b[18] = 128;
  b[19] = flags;
  return b;
}

// A path of `segments` lines along x.
std::vector<uint8_t> undo_line_path(int segments) {
  // The start point carries flags 0, each later one has bit 1 and the last adds 0x80 as the end
  // mark. A path of n segments therefore has n + 1 points: 4 segments make 100 bytes.
  std::vector<uint8_t> bytes = undo_key_bytes(0, 0, 0);
  for (int i = 1; i <= segments; ++i) {
    std::vector<uint8_t> k =
        undo_key_bytes(0.25 * i, 0.1 * i, uint8_t(1 | (i == segments ? 0x80 : 0)));
    bytes.insert(bytes.end(), k.begin(), k.end());
  }
  return bytes;
}

// Key-list entries: frame n at (n/8, -n/16), turned a little.
std::vector<uint8_t> undo_frames(int first, int count) {
  std::vector<uint8_t> bytes(size_t(count) * 16);
  for (int i = 0; i < count; ++i) {
    // The numbering continues from `first`, so entries stay distinct across blocks and a restored
    // frame in the wrong place shows. Frame 6 lies at (0.75, -0.375) whichever block holds it.
    const int n = first + i;
    fixed17_write(&bytes[16 * i], n / 8.0);
    fixed17_write(&bytes[16 * i + 4], -n / 16.0);
    fixed17_write(&bytes[16 * i + 8], 0.01 * n);
    fixed17_write(&bytes[16 * i + 12], 1.0);
  }
  return bytes;
}

// Everything of a chain a step may touch: each record's header bytes 4 to 11 and its data.
std::string chain_image(const AttributeRecord* head) {
  std::string out;
  for (const AttributeRecord* r = head; r; r = attribute_record(r->next)) {
    // The head gives only its bytes 4 to 7 and no data; the other records give eight header bytes
    // and their data. The bar after each record makes the split into records part of the image, so
    // nine entries held as 4 and 5 differ from nine in one record.
    out.append(reinterpret_cast<const char*>(r) + 4, r == head ? 4 : 8);
    if (r != head) out.append(reinterpret_cast<const char*>(r) + 12, r->size);
    out.push_back('|');
  }
  return out;
}

// The mover as its readers see it: the kind byte, the path, the key list and all entries.
std::string mover_image(const AttributeRecord* head) {
  // The counterpart of chain_image for edits that change the mover's form: it leaves out how the
  // entries are divided, because replay may join them into fewer records.
  std::string out(1, char(head->subtag));
  for (uint8_t subtag : {kMoverPath, kMoverKeyList}) {
    uint32_t size = 0;
    const uint8_t* data = mover_attribute(head, subtag, &size, nullptr);
    // A missing attribute is written as "none", so it cannot be mistaken for one that is there
    // with no bytes.
    out += data ? std::string(reinterpret_cast<const char*>(data), size) + "|" : "none|";
  }
  for (const AttributeRecord* r = attribute_record(head->next); r; r = attribute_record(r->next)) {
    // Entries of successive blocks are joined without a mark, so blocks of 4 and 5 give the same
    // text as a single block of 9.
    if (r->tag == 'M' && r->subtag == kMoverKeyValues) {
      out.append(reinterpret_cast<const char*>(r) + 12, r->size);
    }
  }
  return out;
}

uint8_t* undo_attr_add(AttributeRecord* head, uint8_t tag, uint8_t subtag,
                       const std::vector<uint8_t>& data) {
  // The walk holds a pointer to the link and not to the record, so an empty chain needs no special
  // case: the new record's handle goes into head->next itself.
  MemHandle* link = &head->next;
  while (*link) link = &attribute_record(*link)->next;
  AttributeRecord* r = attribute_add(link, uint32_t(data.size()));
  r->tag = tag;
  r->subtag = subtag;
  // An empty vector may return a null data pointer, which memcpy must not be given even for a
  // length of 0.
  if (!data.empty()) std::memcpy(attribute_data(r), data.data(), data.size());
  return attribute_data(r);
}

// Fixture for all undo tests here. It adds a zeroed camera window state to the real scene; a test
// fills an item with make_path or make_keys, points the window at it with edit_item, and then
// looks at the scene's undo list through newest and records_under.
class MoverUndoTest : public CameraSceneFixture {
 public:
  const char* movie_name() const override { return "camundo"; }
  std::vector<ItemSpec> item_specs() const override {
    // The tests use these by position: item 0 becomes a path mover, item 1 a key list and item 2
    // the drawing for registration and whole-object steps.
    return {{"walk", 'M'}, {"keys", 'M'}, {"drawing", 'P'}};
  }
  void SetUp() override {
    CameraSceneFixture::SetUp();
    // A fatal failure in the base SetUp leaves only that function, so it has to be checked here
    // before the level and scene pointers are used.
    ASSERT_FALSE(HasFatalFailure());
    level_->scene = scene_;
    level_->xsheet = xsheet_;
    // Zeroed memory starts the window with no pending snapshot, no current point and null handles.
    // It comes from calloc, so TearDown has to give it back with free.
    s_ = static_cast<CameraWindowState*>(std::calloc(1, sizeof(CameraWindowState)));
    s_->level = level_;
    s_->has_row = true;
    s_->flags = kCamMoverRow;
    s_->panel_mode = 10;
  }
  void TearDown() override {
    // The mover state is released first, while both the window state that holds it and the scene
    // its item points into still exist.
    mover_state_release(&s_->mover_state);
    std::free(s_);
    CameraSceneFixture::TearDown();
  }
  AttributeRecord* head_of(int n) { return object_head(object_slot_find(scene_, ids_[size_t(n)])); }
  // Makes item n the mover being edited, its row the current row.
  void edit_item(int n) {
    // What the old state holds is released before it is overwritten, since the fresh MoverState
    // below would drop the last reference to it. Fill the item before calling this, as the tests
    // do.
    mover_state_release(&s_->mover_state);
    s_->mover_state = MoverState{};
    s_->mover_state.item = object_slot_find(scene_, ids_[size_t(n)]);
    s_->row = CameraRow{};
    s_->row.mover = ids_[size_t(n)];
    s_->mover_item_id = ids_[size_t(n)];
  }
  void make_path(int n, int segments) {
    AttributeRecord* head = head_of(n);
    // Subtag 0 is the path form. The path is appended to whatever the chain already holds, so an
    // item that is used again must be emptied first.
    head->subtag = 0;
    undo_attr_add(head, 'M', kMoverPath, undo_line_path(segments));
  }
  // Each number in `blocks` becomes one record of key values with that many frames, numbered on
  // from the block before: {4, 5} holds frames 0 to 3 and 4 to 8. The key list follows as
  // big-endian words, and without keys no such record is made.
  void make_keys(int n, std::vector<int> blocks, std::vector<uint32_t> keys) {
    AttributeRecord* head = head_of(n);
    head->subtag = kMoverKindDirect;
    int first = 0;
    for (int count : blocks) {
      undo_attr_add(head, 'M', kMoverKeyValues, undo_frames(first, count));
      first += count;
    }
    if (!keys.empty()) {
      std::vector<uint8_t> words(keys.size() * 4);
      for (size_t i = 0; i < keys.size(); ++i) be32_write(&words[4 * i], keys[i]);
      undo_attr_add(head, 'M', kMoverKeyList, words);
    }
  }
  // Builds the path cache for the frame state the structural edits need.
  void frame_state() {
    uint32_t groups[4] = {0, 0, 0, 0};
    s_->mover_state.run_length = 8;
    camera_frame_state(&s_->mover_state, 0, groups, (0x01 << 10), 0);
  }
  UndoRecord* newest() {
    // The journal links its newest record first, so the head of the list is the last step taken.
    // An empty journal gives null, which callers must test for.
    HandleTable* table = nullptr;
    mem4_root(&table);
    return scene_->undo.first ? static_cast<UndoRecord*>(mem4_block(table, scene_->undo.first))
                              : nullptr;
  }
  int records_under(uint32_t key) {
    HandleTable* table = nullptr;
    mem4_root(&table);
    int n = 0;
    for (MemHandle h = scene_->undo.first; h;) {
      auto* r = static_cast<UndoRecord*>(mem4_block(table, h));
      if (r->key == key) ++n;
      h = r->next;
    }
    return n;
  }
  // The case tables' lambdas and header_image are handed the fixture as a pointer and reach the
  // scene, sheet and ids through these.
  SceneRecord* scene() { return scene_; }
  XsheetRecord* xsheet() { return xsheet_; }
  ObjectId id(int n) { return ids_[size_t(n)]; }
  ColumnEntry* a_level() {
    if (!xsheet_->levels) xsheet_levels_create(xsheet_, nullptr, 1);
    return xsheet_->levels;
  }

  CameraWindowState* s_ = nullptr;
};

// One edit in the table: which mover it works on, what it does, and the step code its snapshot
// must end up with.
struct MoverEditCase {
  const char* what;
  bool path;                  // item 0 as a path mover, else item 1 as a key list
  bool form_changes;          // the edit changes the mover's form
  uint32_t settled;           // the code the snapshot settles into
  std::function<void(MoverUndoTest*, CameraWindowState*)> edit;
};

// Each case goes through the same order: image, snapshot, edit, a second snapshot as in a drag,
// settling, replay, image again. Settling compares the snapshot with the edited mover, so it has
// to come after the edit.
TEST_F(MoverUndoTest, EveryMoverEditUndoesBackToTheChainBeforeIt) {
  const MoverEditCase cases[] = {
      {"a point moved", true, false, kUndoPathChange,
       [](MoverUndoTest*, CameraWindowState* s) {
         ASSERT_EQ(mover_set_property(&s->mover_state, fixed17_from_double(0.7), 2, 11), STATUS_OK);
       }},
      {"a segment split", true, false, kUndoPathChange,
       [](MoverUndoTest* t, CameraWindowState* s) {
         t->frame_state();
         s->mover_state.step_offset = 1;
         s->mover_state.path_param = 0.5;
         ASSERT_EQ(mover_path_split(&s->mover_state), STATUS_OK);
       }},
      {"a key deleted", true, false, kUndoPathChange,
       [](MoverUndoTest* t, CameraWindowState* s) {
         t->frame_state();
         s->mover_state.step_offset = 1;
         ASSERT_EQ(mover_key_delete(&s->mover_state), STATUS_OK);
       }},
      {"every word changed", true, false, kUndoPathSnapshot,
       [](MoverUndoTest*, CameraWindowState* s) {
         uint32_t size = 0;
         uint8_t* path = mover_attribute(mover_state_head(&s->mover_state), kMoverPath, &size, nullptr);
         // XOR with a nonzero mask changes each byte, so the changed run would be as long as the
         // path itself. A change step would save nothing, and the full snapshot is expected to
         // stay.
         for (uint32_t i = 0; i < size; ++i) path[i] = uint8_t(path[i] ^ 0x5A);
       }},
      {"nothing changed", true, false, kUndoPathChange, [](MoverUndoTest*, CameraWindowState*) {}},
      {"a frame moved", false, false, kUndoKeysChange,
       [](MoverUndoTest*, CameraWindowState* s) {
         ASSERT_EQ(mover_set_property(&s->mover_state, fixed17_from_double(3.5), 5, 12), STATUS_OK);
       }},
      {"a frame doubled in the first block", false, false, kUndoKeysChange,
       [](MoverUndoTest*, CameraWindowState* s) {
         // Offset 2 lies in the first block of four frames, so the edit lengthens a record that
         // has another one behind it. The deletion below uses offset 6, which falls in the second
         // block.
         s->mover_state.step_offset = 2;
         ASSERT_EQ(mover_path_split(&s->mover_state), STATUS_OK);
       }},
      {"a frame deleted", false, false, kUndoKeysChange,
       [](MoverUndoTest*, CameraWindowState* s) {
         s->mover_state.step_offset = 6;
         ASSERT_EQ(mover_key_delete(&s->mover_state), STATUS_OK);
       }},
      {"the key list changed", false, false, kUndoKeysChange,
       [](MoverUndoTest*, CameraWindowState* s) {
         // The list takes fifteen slots with -1 for the unused ones; here the keys 2 and 5 replace
         // 3 and 7.
         const int32_t keys[15] = {2, 5, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
         mover_key_list_set(mover_state_head(&s->mover_state), keys);
       }},
      {"a path made a key list", true, true, kUndoPathSnapshot,
       [](MoverUndoTest* t, CameraWindowState* s) {
         t->frame_state();
         ASSERT_EQ(mover_path_to_keys(&s->mover_state), STATUS_OK);
         ASSERT_EQ(mover_form(mover_state_head(&s->mover_state)), kMoverKindDirect);
       }},
      {"a key list made a path", false, true, kUndoKeysSnapshot,
       [](MoverUndoTest*, CameraWindowState* s) {
         AttributeRecord* head = mover_state_head(&s->mover_state);
         // This edit replaces the form by hand: the whole chain behind the head goes, the kind
         // byte turns to 0 and a path is added. Replay then has to rebuild records that no longer
         // exist.
         chain_free(&head->next, 0);
         head->subtag = 0;
         undo_attr_add(head, 'M', kMoverPath, undo_line_path(2));
       }},
  };
  for (const MoverEditCase& c : cases) {
    SCOPED_TRACE(c.what);
    const int item = c.path ? 0 : 1;
    // Items are used again from case to case. Only what hangs behind the head is freed; the head
    // belongs to the item and stays.
    chain_free(&head_of(item)->next, 0);
    if (c.path) make_path(item, 4);
    else make_keys(item, {4, 5}, {3, 7});
    edit_item(item);
    // Both are set before the snapshot so that the step can store them. They are cleared again
    // before the replay, so finding 2 or 5 afterwards shows that the step brought them back.
    s_->current_point = 2;
    s_->current_key = 5;
    // A mover that changed its form gets back its words, not its split into records.
    auto image = [&] { return c.form_changes ? mover_image(head_of(item)) : chain_image(head_of(item)); };
    const std::string before = image();
    mover_undo_snapshot(s_, 0);
    // The pending field holds the item's id from the snapshot until it is settled, which is how
    // the second snapshot below knows that one is already open.
    ASSERT_EQ(s_->undo_pending, ids_[size_t(item)]);
    c.edit(this, s_);
    // Many further changes within one drag make no further step.
    mover_undo_snapshot(s_, 0);
    mover_undo_record(s_);
    // A snapshot of another form waits on as it is.
    EXPECT_EQ(s_->undo_pending, c.form_changes ? ids_[size_t(item)] : 0u);
    ASSERT_NE(newest(), nullptr);
    EXPECT_EQ(newest()->step, c.settled);
    // One record under the item's key, although two snapshots were asked for: the whole drag is
    // undone in one go.
    EXPECT_EQ(records_under(ids_[size_t(item)]), 1);
    if (c.settled == kUndoPathChange && std::string(c.what) == "a point moved") {
      // Only the changed word of point 2 is held: its x.
      EXPECT_EQ(newest()->values[4], 1u);
      // The change step stores its start and length in words. Point 2 begins at byte 40, so the
      // start is word 10, and the length checked above is 1.
      EXPECT_EQ(newest()->values[3], (20u + 20u * 1u) / 4u);
    }
    s_->current_point = 0;
    s_->current_key = 0;
    const uint32_t result = mover_undo_replay(s_);
    EXPECT_EQ(result & kReplayFailed, 0u);
    EXPECT_TRUE(result & kReplayMover);
    EXPECT_EQ(image(), before);
    // Replay takes the step off the journal, so the next undo cannot apply it a second time.
    EXPECT_EQ(records_under(ids_[size_t(item)]), 0);
    if (c.path && c.settled != kUndoKeysSnapshot) EXPECT_EQ(s_->current_point, 2u);
    if (!c.path && c.settled != kUndoPathSnapshot) EXPECT_EQ(s_->current_key, 5u);
  }
}

TEST_F(MoverUndoTest, AFlagStepRestoresOnlyTheKindByte) {
  make_keys(1, {3}, {2});
  edit_item(1);
  const std::string before = chain_image(head_of(1));
  // Only the flags are about to change, so this records the kind byte alone instead of a snapshot
  // of the chain.
  mover_undo_flags(s_, head_of(1), nullptr, 0);
  ASSERT_EQ(mover_set_property(&s_->mover_state, 1, 0, 1), STATUS_OK);  // "Field motion"
  // Without this check an edit that did nothing would let the final comparison pass.
  EXPECT_NE(chain_image(head_of(1)), before);
  EXPECT_EQ(newest()->step, kUndoKeysChange);
  // The flag step shares its code with ordinary key-list changes; all ones in this value set it
  // apart.
  EXPECT_EQ(newest()->values[1], 0xFFFFFFFFu);
  // Masking both bits and comparing with one checks two things at once: the mover bit is set and
  // the failure bit is clear.
  EXPECT_EQ(mover_undo_replay(s_) & (kReplayMover | kReplayFailed), kReplayMover);
  EXPECT_EQ(chain_image(head_of(1)), before);
}

TEST_F(MoverUndoTest, APathStepOfAnotherPanelModeReportsItsMode) {
  make_path(0, 3);
  edit_item(0);
  s_->panel_mode = 2;
  s_->current_handle = 1;
  s_->flags |= kCamOnSegment;
  // The snapshot is taken in mode 2 on handle 1 and is never settled before the replay, so the
  // replay must also cope with a step that is still pending.
  mover_undo_snapshot(s_, 0);
  ASSERT_EQ(mover_set_property(&s_->mover_state, fixed17_from_double(-1), 1, 12), STATUS_OK);
  s_->panel_mode = 5;
  s_->current_handle = 0;
  s_->flags &= ~kCamOnSegment;
  const uint32_t result = mover_undo_replay(s_);
  // The low byte says what was restored and must name the mover alone. The mode bit lies above it,
  // and bits 16 to 23 carry the panel mode to return to, here 2 although the window has moved on
  // to 5.
  EXPECT_EQ(result & 0xFF, kReplayMover);
  EXPECT_TRUE(result & kReplayMode);
  EXPECT_EQ((result >> 16) & 0xFF, 2u);
  EXPECT_EQ(s_->current_handle, 1u);
  EXPECT_TRUE(s_->flags & kCamOnSegment);
}

TEST_F(MoverUndoTest, ASwappedOutStepReplaysFromItsFile) {
  const GraphicsOptionBytes saved = graphics_options();
  // The graphics options are shared by the whole process, so they are copied first and put back at
  // the end of the test. The limit of 1000 is below the 1,220 bytes of the path, which is what
  // pushes its snapshot out to a file.
  graphics_options().sizes_in_effect[1] = 1000;
  uint32_t cap = 0;
  int64_t limit = 0;
  undo_picture_cap(&cap, &limit);
  ASSERT_EQ(limit, 1000) << "the cache setting sends large steps to swap files";
  make_path(0, 60);  // 1,220 bytes of path
  edit_item(0);
  const std::string before = chain_image(head_of(0));
  mover_undo_snapshot(s_, 0);
  ASSERT_NE(newest(), nullptr);
  EXPECT_NE(newest()->swap_number, 0u);
  // Every word changes, so the snapshot stays whole (and swapped).
  uint32_t size = 0;
  uint8_t* path = mover_attribute(head_of(0), kMoverPath, &size, nullptr);
  // Inverting flips each byte, so no unchanged words are left to drop and the snapshot cannot
  // shrink to a change step.
  for (uint32_t i = 0; i < size; ++i) path[i] = uint8_t(~path[i]);
  mover_undo_record(s_);
  EXPECT_EQ(newest()->step, kUndoPathSnapshot);
  EXPECT_EQ(mover_undo_replay(s_) & (kReplayMover | kReplayFailed), kReplayMover);
  EXPECT_EQ(chain_image(head_of(0)), before);
  // A swapped snapshot read back settles into a change step of one word.
  mover_undo_snapshot(s_, 0);
  ASSERT_NE(newest()->swap_number, 0u);
  // This time a single word of point 30 changes. Settling has to read the old path back from the
  // file to find that, and then keeps one word.
  ASSERT_EQ(mover_set_property(&s_->mover_state, fixed17_from_double(-2), 30, 12), STATUS_OK);
  mover_undo_record(s_);
  EXPECT_EQ(newest()->step, kUndoPathChange);
  EXPECT_EQ(newest()->values[4], 1u);
  EXPECT_EQ(mover_undo_replay(s_) & (kReplayMover | kReplayFailed), kReplayMover);
  EXPECT_EQ(chain_image(head_of(0)), before);
  graphics_options() = saved;
}

TEST_F(MoverUndoTest, StepsOfOtherWindowsAndEmptyHistoriesAreLeftAlone) {
  make_path(0, 2);
  edit_item(0);
  // Nothing recorded: the row's key becomes the journal's marked key, nothing changes.
  EXPECT_EQ(mover_undo_replay(s_), 0u);
  // Even with nothing to undo, the replay moves the journal's mark to the current row's key, so
  // callers should expect this side effect from a result of 0.
  EXPECT_EQ(scene_->undo.marked_key, ids_[0]);
  // A sound content's step under the same key stays in place.
  uint32_t swap = 0;
  void* data = undo_record(scene_, ids_[0], 0, 0, 0, 0, 0, 515, 0, 1000000, -1, &swap);
  ASSERT_NE(data, nullptr);
  // The key matches but the step code is not one of this window's, so the replay returns 0 and
  // leaves the record alone. Matching by key only would consume another window's step.
  EXPECT_EQ(mover_undo_replay(s_), 0u);
  EXPECT_EQ(records_under(ids_[0]), 1);
  EXPECT_EQ(newest()->step, 515u);
}

TEST_F(MoverUndoTest, TheTemporaryPathOfTheCameraRowUndoesUnderTheXsheetKey) {
  MemHandle handle = 0;
  // This head is built by hand because the temporary path belongs to no scene item; the window
  // state's own slot stands in for the item.
  AttributeRecord* head = attribute_add(&handle, 4);
  head->tag = 'M';
  head->size = 0;
  undo_attr_add(head, 'M', kMoverPath, undo_line_path(2));
  s_->temp_path = handle;
  s_->temp_slot.head = handle;
  s_->mover_state = MoverState{};
  // The item pointer leads into the window state itself, and mover_item_id stays 0, so nothing
  // here can be found by looking up an id.
  s_->mover_state.item = &s_->temp_slot;
  s_->row = CameraRow{};
  s_->mover_item_id = 0;
  s_->flags = kCamMoverRow | kCamOnCameraRow;
  const std::string before = chain_image(head);
  mover_undo_snapshot(s_, kSnapshotTempPath);
  // With no item id to hold, the pending field gets a marker value, and the step is filed under a
  // key derived from the sheet's undo key.
  EXPECT_EQ(s_->undo_pending, kUndoTempPathMarker);
  EXPECT_EQ(newest()->key, xsheet_->undo_key + 130);
  ASSERT_EQ(mover_set_property(&s_->mover_state, fixed17_from_double(2), 1, 11), STATUS_OK);
  EXPECT_EQ(mover_undo_replay(s_) & (kReplayMover | kReplayFailed), kReplayMover);
  // The chain is read through its handle again and not through the pointer taken before the edit
  // and the replay.
  EXPECT_EQ(chain_image(attribute_record(handle)), before);
  // No scene object owns this chain, so the test has to free it.
  chain_free(&handle, 0);
}

// The level, pegbar, registration and whole-object steps: each target is prepared and its step
// recorded, then edited, and the undo must bring back the image taken before the edit.
struct TargetCase {
  const char* what;
  uint32_t code;
  uint32_t result;
  // Preparing and recording are one function because most record calls take a pointer to the data
  // just created, or null where the target does not exist yet.
  std::function<void(MoverUndoTest*, CameraWindowState*, ColumnEntry*)> prepare_and_record;
  std::function<void(MoverUndoTest*, CameraWindowState*, ColumnEntry*)> edit;
  std::function<std::string(MoverUndoTest*, CameraWindowState*, ColumnEntry*)> image;
};

std::string level_attribute_image(ColumnEntry* level, uint8_t subtag) {
  // A missing attribute reads as "absent", which is shorter than the 16 bytes of a present one, so
  // the two cannot be confused. The "added" cases depend on this: their undo must remove the
  // attribute and not just clear it.
  const auto* data = static_cast<const char*>(attribute_find_simple(level->attributes, 'A', subtag, nullptr));
  return data ? std::string(data, 16) : std::string("absent");
}

uint8_t* level_words(ColumnEntry* level, uint8_t subtag) {
  return static_cast<uint8_t*>(attribute_find_simple(level->attributes, 'A', subtag, nullptr));
}

std::string header_image(MoverUndoTest* t, int item) {
  AttributeRecord* head = object_head(object_slot_find(t->scene(), t->id(item)));
  for (AttributeRecord* r = attribute_record(head->next); r; r = attribute_record(r->next)) {
    if (r->tag == 'H') return std::string(reinterpret_cast<char*>(attribute_data(r)), r->size);
  }
  return "none";
}

TEST_F(MoverUndoTest, LevelPegbarRegistrationAndObjectStepsUndo) {
  ColumnEntry* level = a_level();
  ASSERT_NE(level, nullptr);
  // Static, so that the lambdas below can use it without a capture, which also leaves their bodies
  // free of references to this function's locals.
  static const uint8_t words[16] = {0, 1, 0, 0, 0, 0, 0x80, 0, 0xFF, 0xFF, 0, 0, 0, 2, 0, 0};
  using S = CameraWindowState;
  using L = ColumnEntry;
  using T = MoverUndoTest;
  const TargetCase cases[] = {
      {"3D position changed", kUndo3dSet, kReplay3d,
       [](T*, S* s, L* l) {
         auto* data = static_cast<uint8_t*>(level_attribute_add(l, 16, 'A', 3));
         std::memcpy(data, words, 16);
         undo_record_3d_position(s, l, data, 0);
       },
       [](T*, S*, L* l) { level_words(l, 3)[3] = 9; },
       [](T*, S*, L* l) { return level_attribute_image(l, 3); }},
      {"3D position added", kUndo3dAbsent, kReplay3d,
       [](T*, S* s, L* l) { undo_record_3d_position(s, l, nullptr, 0); },
       [](T*, S*, L* l) { std::memcpy(level_attribute_add(l, 16, 'A', 3), words, 16); },
       [](T*, S*, L* l) { return level_attribute_image(l, 3); }},
      {"transpose changed", kUndoTransposeSet, kReplayTranspose,
       [](T*, S* s, L* l) {
         auto* data = static_cast<uint8_t*>(level_attribute_add(l, 16, 'A', 4));
         std::memcpy(data, words, 16);
         undo_record_transpose(s, l, data, 0);
       },
       [](T*, S*, L* l) { level_words(l, 4)[15] = 1; },
       [](T*, S*, L* l) { return level_attribute_image(l, 4); }},
      {"transpose added", kUndoTransposeAbsent, kReplayTranspose,
       [](T*, S* s, L* l) { undo_record_transpose(s, l, nullptr, 0); },
       [](T*, S*, L* l) { std::memcpy(level_attribute_add(l, 16, 'A', 4), words, 16); },
       [](T*, S*, L* l) { return level_attribute_image(l, 4); }},
      {"own peg line", kUndoPegLine, kReplayPegbar,
       [](T*, S* s, L* l) {
         l->pegbar[0] = -98304;
         l->pegbar[2] = 98304;
         s->row.pegbar = true;
         s->row.pegbar_kind = 1;
         undo_record_peg_line(s, l, 0);
       },
       [](T*, S*, L* l) { std::swap(l->pegbar[0], l->pegbar[2]); },
       [](T*, S*, L* l) {
         return std::to_string(l->pegbar[0]) + "," + std::to_string(l->pegbar[2]);
       }},
      {"overlay peg line", kUndoPegLine, kReplayPegbar,
       [](T*, S* s, L*) {
         // With no level in the row, the line being edited is the one in the window state, so a
         // null level is passed to the recorder.
         s->row.level = nullptr;
         s->row.overlay = true;
         s->row.pegbar = true;
         s->overlay_peg_line[0] = -0.75;
         s->overlay_peg_line[1] = -1.3125;
         undo_record_peg_line(s, nullptr, 0);
       },
       [](T*, S* s, L*) { s->overlay_peg_line[0] = 0.5; },
       [](T*, S* s, L*) {
         return std::to_string(s->overlay_peg_line[0]) + "," + std::to_string(s->overlay_peg_line[1]);
       }},
      {"column pegbar", kUndoPegbar, kReplayPegbar,
       [](T* t, S* s, L* l) {
         // The attribute's subtag is the pegbar's number, 3, and has to agree with the row and
         // with the number given to the recorder, as the replay has only these to find the bar
         // again.
         auto* bar = static_cast<uint8_t*>(xsheet_attribute_add(t->xsheet(), 16, '_', 3));
         std::memcpy(bar, words, 16);
         s->row.pegbar = true;
         s->row.pegbar_kind = 2;
         s->row.pegbar_number = 3;
         undo_record_pegbar(s, bar, l, 2, 3, 0);
       },
       [](T* t, S*, L*) {
         static_cast<uint8_t*>(attribute_find_simple(t->xsheet()->attributes, '_', 3, nullptr))[0] = 0x40;
       },
       [](T* t, S*, L*) {
         return std::string(static_cast<const char*>(attribute_find_simple(t->xsheet()->attributes, '_', 3, nullptr)), 16);
       }},
      {"registration line", kUndoRegistration, kReplayRegistration,
       [](T* t, S* s, L*) {
         // In this header the line takes bytes 8 to 23 and byte 6 carries a flag. The edit changes
         // both, so a step that restored only the line would fail.
         std::vector<uint8_t> header(24, 0);
         header[6] = 0x80;
         std::memcpy(&header[8], words, 16);
         uint8_t* data = undo_attr_add(t->head_of(2), 'H', 0, header);
         s->row.picture = t->id(2);
         undo_record_registration(s, attribute_header(data), t->id(2), 0, 0);
       },
       [](T* t, S*, L*) {
         auto* data = static_cast<uint8_t*>(attribute_find_simple(t->head_of(2)->next, 'H', 0, nullptr));
         data[9] = 0x33;
         data[6] = 0;
       },
       [](T* t, S*, L*) { return header_image(t, 2); }},
      {"registration vector", kUndoRegistration, kReplayRegistration,
       [](T* t, S* s, L*) {
         // Here the index 2 chooses the place: the sixteen bytes begin at 16 + 2 * 16 = 48 and the
         // accompanying byte is at 23 + 2 = 25. As above, both are edited and both must come back.
         std::vector<uint8_t> header(160, 0);
         header[6] = 0x20;
         header[23 + 2] = 0x05;
         std::memcpy(&header[16 + 32], words, 16);
         uint8_t* data = undo_attr_add(t->head_of(2), 'H', 0, header);
         s->row.picture = t->id(2);
         undo_record_registration(s, attribute_header(data), t->id(2), 2, 0);
       },
       [](T* t, S*, L*) {
         auto* data = static_cast<uint8_t*>(attribute_find_simple(t->head_of(2)->next, 'H', 0, nullptr));
         data[16 + 32 + 1] = 0x77;
         data[23 + 2] = 0;
       },
       [](T* t, S*, L*) { return header_image(t, 2); }},
      {"whole object", kUndoWholeObject, kReplayObject,
       [](T* t, S* s, L*) {
         AttributeRecord* head = t->head_of(2);
         // An attribute whose subtag and flags differ, with an odd data length.
         uint8_t* data = undo_attr_add(head, 'Q', 7, {1, 2, 3, 4, 5});
         attribute_header(data)->flags = 0x5A;
         attribute_header(data)->owner = 0x11;
         head->subtag = 3;
         s->row.picture = t->id(2);
         undo_record_object(s, head);
       },
       [](T* t, S*, L*) {
         AttributeRecord* head = t->head_of(2);
         AttributeRecord* q = attribute_record(head->next);
         attribute_data(q)[0] = 99;
         q->flags = 0;
         q->subtag = 1;
         head->subtag = 9;
         // The edit also adds a record after the step was taken. Undo must drop it, as the whole
         // chain is compared, not just the attribute that was changed.
         undo_attr_add(head, 'Z', 1, {7, 7, 7, 7});
       },
       [](T* t, S*, L*) { return chain_image(t->head_of(2)); }},
  };
  for (const TargetCase& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case starts from a clean row, no pending snapshot and empty chains on the level and the
    // drawing. The cases that expect an absent attribute would otherwise find the one left by the
    // case before.
    s_->row = CameraRow{};
    s_->row.level = level;
    s_->flags = kCamLevelRow | kCamRowIsLevel;
    s_->undo_pending = 0;
    chain_free(&level->attributes, 0);
    chain_free(&head_of(2)->next, 0);
    // The target is created here, so the image can only be taken after this call. It still shows
    // the recorded state, because the edit follows later.
    c.prepare_and_record(this, s_, level);
    ASSERT_NE(newest(), nullptr);
    EXPECT_EQ(newest()->step, c.code);
    const std::string before = c.image(this, s_, level);
    c.edit(this, s_, level);
    ASSERT_NE(c.image(this, s_, level), before);
    const uint32_t result = mover_undo_replay(s_);
    // The whole result is compared, not single bits, so a failure bit or a stray mode bit fails
    // the case as well.
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(c.image(this, s_, level), before);
    // The step is used up: a second undo finds nothing of it.
    EXPECT_NE(newest() ? newest()->step : 0u, c.code);
  }
}

}  // namespace
