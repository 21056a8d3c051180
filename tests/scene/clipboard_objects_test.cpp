// Copying the objects of another scene's cell clipboard: only objects the target lacks, with
// their whole chain, swapped out at once; asking without copying; nothing within one scene.
#include "scene/picture_swap.h"

#include "scene/cell_clipboard.h"
#include "tests/scene/picture_fixture.h"

namespace {

class ClipboardObjects : public PictureTest {
 public:
  void SetUp() override {
    PictureTest::SetUp();
    pic = picture("pic", 40, 30, {stored_picture(busy_picture(40, 30), 40, 30)});
    full = chain_bytes(object_head(object_slot_find(scene, pic))->next);
    ExposureColumn* column = level(0)->column;
    fill(column, {{2, pic}, {3, 0}, {1, 0x40000040u}, {2, pic | 5}});
    ColumnCursor cursor;
    column_cursor_init(&cursor, column, 0);
    clipboard_fill(scene, &cursor, 8);
    ASSERT_EQ(clipboard_owner(), scene);
    XsheetRecord* other = xsheet_new(nullptr, nullptr, nullptr, 0);
    ASSERT_NE(other, nullptr);
    target = other->scene;
  }
  void TearDown() override {
    scene_release(target);
    PictureTest::TearDown();
  }
  ObjectSlot* target_object(const char* name) {
    PathContext context = path_context_root(target);
    return path_context_find(&context, name);
  }

  ObjectId pic = 0;
  std::vector<std::string> full;
  SceneRecord* target = nullptr;
};

TEST_F(ClipboardObjects, AskingFindsAnObjectToCopyAndCopyingMakesIt) {
  EXPECT_EQ(clipboard_objects_copy(scene, 0, nullptr, 0), STATUS_OK) << "within one scene";
  EXPECT_EQ(clipboard_objects_copy(target, 0, nullptr, 0), STATUS_NONE);
  EXPECT_EQ(target_object("pic"), nullptr) << "asking copies nothing";
  std::vector<std::string> log;
  LoggingWatcher w;
  w.attach(target, "T", &log);
  ASSERT_EQ(clipboard_objects_copy(target, 0, nullptr, 1), STATUS_OK);
  ObjectSlot* copy = target_object("pic");
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(object_head(copy)->tag, 'P');
  const ObjectId copied = object_head(copy)->size & ~0xFFFu;
  EXPECT_NE(std::find(log.begin(), log.end(), "T:object " + std::to_string(copied)), log.end());
  EXPECT_NE(std::find(log.begin(), log.end(), "T:contents 0"), log.end());
  // Swapped out at once; reading it back gives the source's records.
  EXPECT_NE(copy->swap[kSwapFileNumber], 0u);
  picture_swap_in(target, copied);
  EXPECT_EQ(chain_bytes(object_head(copy)->next), full);
  picture_release(target, copied, 0);
  // The source keeps its picture, unused.
  EXPECT_EQ(chain_bytes(object_head(object_slot_find(scene, pic))->next), full);
  EXPECT_EQ(object_slot_find(scene, pic)->swap[kSwapUseWord], 0u);
  // Now the target has the object: nothing more to copy.
  EXPECT_EQ(clipboard_objects_copy(target, 0, nullptr, 0), STATUS_OK);
}

TEST_F(ClipboardObjects, AContainerInTheWayCannotBeReplaced) {
  PathContext context = path_context_root(target);
  ASSERT_NE(object_create_at_path("pic", &context, 'D', 0), nullptr);
  // The folder named like the picture is no object for the cell, so a copy is wanted, and it
  // cannot be made.
  EXPECT_EQ(clipboard_objects_copy(target, 0, nullptr, 1), STATUS_DENIED);
  EXPECT_EQ(object_slot_find(scene, pic)->swap[kSwapUseWord], 0u) << "the use is dropped";
}

}  // namespace
