// NEW in shader runs: storing into a new picture item and into an existing one of the same
// geometry, two NEWs in one run, and every refusal with the start item left as it was.
#include <algorithm>

#include "scene/object_paths.h"
#include "tests/vector/run_fixture.h"

namespace {

constexpr uint32_t kBlue = 0xFF0000FF;

class NewTest : public RunTest {
 protected:
  // Looks the name up from the scene root at every call, so it also sees items made by the run
  // just finished. A name without a slot gives nullptr, which the refusal test uses to show that
  // no item was made.
  AttributeRecord* item(const char* name) {
    PathContext context = path_context_root(scene);
    ObjectSlot* slot = path_context_find(&context, name);
    return slot ? object_head(slot) : nullptr;
  }
  // The id sits in the head record's size field above the low twelve bits, which are masked off: a
  // field of 0x5018 would give 0x5000. A missing item gives 0.
  ObjectId id_of(const char* name) {
    AttributeRecord* head = item(name);
    return head ? head->size & ~0xFFFu : 0;
  }
  // The start item: 3 x 2, level 0 with one blue pixel.
  ObjectId start_item() {
    std::vector<uint32_t> raw(6, T);
    raw[1] = kBlue;
    return picture(3, 2, {{0, raw}});
  }
  // What MAPTEST leaves after MAPLEVEL 1 on the start item. In a picture two pixels high every
  // cell is a border cell, and border cells without a colour show opaque red; pixel 1 has a colour
  // of its own and stays blue.
  std::vector<uint32_t> map_test_pixels() {
    std::vector<uint32_t> raw(6, kShaderOpaqueRed);
    raw[1] = kBlue;
    return raw;
  }
};

// Looks for one exact event anywhere in the log, because the watcher may also have been told of
// other changes in the scene.
bool logged(const std::vector<std::string>& log, const std::string& event) {
  return std::find(log.begin(), log.end(), event) != log.end();
}

TEST_F(NewTest, StoresIntoANewItemOfTheRunsGeometry) {
  std::vector<std::string> log;
  LoggingWatcher watcher;
  watcher.attach(scene, "w", &log);
  const ObjectId start = start_item();
  // NEW adds "pic" to the name it is given, so copy_ becomes copy_pic. The map outlives the
  // switch: MAPTEST paints the new item from cells classified on the start item.
  ASSERT_EQ(compile("MAPLEVEL 1; NEW copy_; MAPTEST 1;"), STATUS_OK);
  ASSERT_EQ(shader_run(&window), STATUS_OK);
  // A made item is told as an object and as a change of its container.
  EXPECT_TRUE(logged(log, "w:object " + std::to_string(id_of("copy_pic"))));
  EXPECT_TRUE(logged(log, "w:contents 0"));
  AttributeRecord* head = item("copy_pic");
  ASSERT_NE(head, nullptr);
  EXPECT_EQ(head->tag, 'P');
  auto* header = static_cast<uint8_t*>(attribute_find(head->next, 'H', 0, nullptr));
  ASSERT_NE(header, nullptr);
  EXPECT_EQ(attribute_header(header)->size, 8u);
  // Big-endian 16-bit words: width at offset 0, height at 2, aspect at 4.
  EXPECT_EQ(be16_read(header), 3u);
  EXPECT_EQ(be16_read(header + 2), 2u);
  EXPECT_EQ(be16_read(header + 4), 37449u);
  EXPECT_EQ(level_pixels(id_of("copy_pic"), 0, 3, 2), map_test_pixels());
  EXPECT_NE(level_pixels(start, 0, 3, 2), map_test_pixels());
  EXPECT_TRUE(state->flags & kPictureFlagShaderReplaced);
}

TEST_F(NewTest, ReusesAnExistingItemAndItsLevels) {
  const ObjectId other = picture(3, 2, {{0, {kBlue, T, T, T, T, T}}}, "flip_pic");
  const ObjectId start = start_item();
  std::vector<std::string> log;
  LoggingWatcher watcher;
  watcher.attach(scene, "w", &log);
  ASSERT_EQ(compile("NEW flip_; MIRROR 1;"), STATUS_OK);
  ASSERT_EQ(shader_run(&window), STATUS_OK);
  // An item that was there is told as a change of its contents.
  EXPECT_TRUE(logged(log, "w:contents " + std::to_string(other)));
  EXPECT_FALSE(logged(log, "w:object " + std::to_string(other)));
  EXPECT_EQ(id_of("flip_pic"), other);
  // The levels read after NEW are those of flip_pic: its top row blue, T, T becomes T, T, blue.
  // The start item's row T, blue, T would have kept its blue pixel in the middle.
  EXPECT_EQ(level_pixels(other, 0, 3, 2), (std::vector<uint32_t>{T, T, kBlue, T, T, T}));
  EXPECT_EQ(level_pixels(start, 0, 3, 2), (std::vector<uint32_t>{T, kBlue, T, T, T, T}));
}

TEST_F(NewTest, TwoNewsStoreTheFirstBeforeTheSecond) {
  start_item();
  ASSERT_EQ(compile("MAPLEVEL 1; NEW a_; MAPTEST 1; NEW b_; MAPTEST 2;"), STATUS_OK);
  ASSERT_EQ(shader_run(&window), STATUS_OK);
  // Script levels count from 1 and stored ones from 0, so MAPTEST 1 leaves level 0 and MAPTEST 2
  // leaves level 1. Each item must hold just its own level, which shows that the second NEW starts
  // without the levels painted for a_pic.
  EXPECT_EQ(level_order(id_of("a_pic")), std::vector<int>{0});
  EXPECT_EQ(level_pixels(id_of("a_pic"), 0, 3, 2), map_test_pixels());
  EXPECT_EQ(level_order(id_of("b_pic")), std::vector<int>{1});
  EXPECT_EQ(level_pixels(id_of("b_pic"), 1, 3, 2), map_test_pixels());
}

TEST_F(NewTest, ScratchLevelsEndWithTheStoreOfNew) {
  const ObjectId start = start_item();
  // Level 9 (scratch slot 8) is dropped by the store; the new item's run must not read it.
  ASSERT_EQ(compile("PATCHER 9; NEW scratch_; MIRROR 9; OVER 1 9;"), STATUS_OK);
  ASSERT_EQ(shader_run(&window), STATUS_OK);
  // Fully transparent: had MIRROR 9 still found what PATCHER 9 wrote, OVER would have carried it
  // into level 1.
  EXPECT_EQ(level_pixels(id_of("scratch_pic"), 0, 3, 2), std::vector<uint32_t>(6, T));
  EXPECT_EQ(level_order(start), std::vector<int>{0});
}

TEST_F(NewTest, RefusalsStopTheRunAndLeaveTheStartItem) {
  make("sound_pic", 'S');
  make("bare_pic", 'P');
  picture(4, 2, {}, "wide_pic");
  const ObjectId start = start_item();
  const std::vector<uint32_t> before = level_pixels(start, 0, 3, 2);
  // The rows reach different checks in turn: an item whose tag is not 'P', a 'P' item made without
  // picture(), a width of 4 where the run has 3, and then names with a slash, with dots alone or
  // with a control character.
  struct Refusal {
    const char* script;
    Status status;
    const char* text;
  } refusals[] = {
      {"NEW sound_; MIRROR 1;", STATUS_DENIED, "existing non-picture item"},
      {"NEW bare_; MIRROR 1;", STATUS_DENIED, "damaged picture item"},
      {"NEW wide_; MIRROR 1;", STATUS_DENIED, "different picture item geometry"},
      {"NEW a/; MIRROR 1;", STATUS_DENIED, "picture name not usable"},
      {"NEW ..; MIRROR 1;", STATUS_DENIED, "picture name not usable"},
      {"NEW /; MIRROR 1;", STATUS_DENIED, "picture name not usable"},
      {"NEW x\x01y; MIRROR 1;", STATUS_DENIED, "picture name not usable"},
  };
  for (const Refusal& r : refusals) {
    SCOPED_TRACE(r.script);
    // The names pass the compiler; they are refused when the run reaches NEW.
    ASSERT_EQ(compile(std::string("MIRROR 1; ") + r.script), STATUS_OK);
    EXPECT_EQ(shader_run(&window), r.status);
    EXPECT_STREQ(program()->error_text, r.text);
    EXPECT_EQ(level_pixels(start, 0, 3, 2), before);
  }
  EXPECT_EQ(item("a/pic"), nullptr);
  EXPECT_EQ(item("..pic"), nullptr);
}

}  // namespace
