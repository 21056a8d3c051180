// Value references of the camera window's position fields: key numbers, level letters, axis
// letters and paths to other movers give the values they name, an expression after them applies
// to that value, and texts that name nothing usable are read as plain numbers (or refused).
#include "tests/windows/camera/camera_scene_fixture.h"

#include <cstring>

#include "camera/mover_records.h"
#include "foundation/byte_order.h"
#include "scene/fixed17.h"
#include "scene/number_texts.h"
#include "windows/camera/mover_value_reference.h"

namespace {

uint8_t* ref_attr_add(AttributeRecord* head, uint8_t subtag, const std::vector<uint8_t>& data) {
  MemHandle* link = &head->next;
  while (*link) link = &attribute_record(*link)->next;
  AttributeRecord* r = attribute_add(link, uint32_t(data.size()));
  r->tag = 'M';
  r->subtag = subtag;
  std::memcpy(attribute_data(r), data.data(), data.size());
  return attribute_data(r);
}

class MoverValueReferenceTest : public CameraSceneFixture {
 protected:
  const char* movie_name() const override { return "camrefs"; }
  std::vector<ItemSpec> item_specs() const override {
    return {{"walk", 'M'}, {"keys", 'M'}, {"drawing", 'P'}};
  }
  void SetUp() override {
    CameraSceneFixture::SetUp();
    ASSERT_FALSE(HasFatalFailure());
    level_->scene = scene_;
    level_->xsheet = xsheet_;
    // "walk": a path whose point n lies at (n/4, n/10), turned n/2 radians, scale 1 + n.
    AttributeRecord* walk = object_head(object_slot_find(scene_, ids_[0]));
    walk->subtag = 0;
    std::vector<uint8_t> path(80);
    for (int n = 0; n < 4; ++n) {
      fixed17_write(&path[20 * n], n / 4.0);
      fixed17_write(&path[20 * n + 4], n / 10.0);
      fixed17_write(&path[20 * n + 8], n / 2.0);
      fixed17_write(&path[20 * n + 12], 1.0 + n);
      path[20 * n + 19] = n == 0 ? 0 : uint8_t(1 | (n == 3 ? 0x80 : 0));
    }
    ref_attr_add(walk, kMoverPath, path);
    // "keys": frame n at (n/8, -n/16), scale 1; keys B and C at frames 3 and 7.
    AttributeRecord* keys = object_head(object_slot_find(scene_, ids_[1]));
    keys->subtag = kMoverKindDirect;
    std::vector<uint8_t> frames(16 * 9);
    for (int n = 0; n < 9; ++n) {
      fixed17_write(&frames[16 * n], n / 8.0);
      fixed17_write(&frames[16 * n + 4], -n / 16.0);
      fixed17_write(&frames[16 * n + 8], 0.0);
      fixed17_write(&frames[16 * n + 12], 2.0);
    }
    ref_attr_add(keys, kMoverKeyValues, frames);
    std::vector<uint8_t> list(8);
    be32_write(&list[0], 3);
    be32_write(&list[4], 7);
    ref_attr_add(keys, kMoverKeyList, list);
    s_ = static_cast<CameraWindowState*>(std::calloc(1, sizeof(CameraWindowState)));
    s_->level = level_;
  }
  void TearDown() override {
    std::free(s_);
    CameraSceneFixture::TearDown();
  }
  void edit(int item, uint32_t mode) {
    s_->mover_state = MoverState{};
    s_->mover_state.item = object_slot_find(scene_, ids_[size_t(item)]);
    s_->panel_mode = mode;
  }
  CameraWindowState* s_ = nullptr;
};

TEST_F(MoverValueReferenceTest, ReferencesGiveTheValuesTheyName) {
  const struct {
    int item;       // the mover being edited
    uint32_t mode;  // panel mode
    uint32_t field;
    const char* text;
    Status status;
    double value;
  } cases[] = {
      {0, 10, kFieldX, "#3", STATUS_OK, 0.5},           // x of the third point
      {0, 10, kFieldY, "#3", STATUS_OK, 0.2},
      {0, 10, kFieldX, "#3y", STATUS_OK, 0.2},          // an axis letter after the key
      {0, 10, kFieldX, "#2S", STATUS_OK, 2.0},
      {0, 10, kFieldScale, "#4", STATUS_OK, 4.0},
      {0, 10, kFieldX, "#0", STATUS_DAMAGED, 0},         // no key 0: a number, and none
      {0, 10, kFieldX, "#", STATUS_DAMAGED, 0},
      {0, 10, kFieldX, "#3+1", STATUS_OK, 1.5},         // an expression on the value
      {0, 10, kFieldX, "#3*2", STATUS_OK, 1.0},
      {0, 10, kFieldX, "X", STATUS_OK, 0.25},            // the current point (1)
      {0, 10, kFieldX, "y", STATUS_OK, 0.1},
      {0, 10, kFieldX, "0.75", STATUS_OK, 0.75},         // a plain number
      {0, 10, kFieldX, "+0.5", STATUS_OK, 0.5},
      {1, 9, kFieldX, "B", STATUS_OK, 3 / 8.0},          // level B: key B at frame 3
      {1, 9, kFieldX, "bS", STATUS_OK, 2.0},
      {1, 9, kFieldY, "c", STATUS_OK, -7 / 16.0},
      {1, 9, kFieldX, "A+10", STATUS_OK, 10.0},
      {1, 9, kFieldX, "By-1", STATUS_OK, -3 / 16.0 - 1},
      {1, 9, kFieldX, "#5", STATUS_OK, 4 / 8.0},          // key 5 of a key list: frame 4
      {1, 9, kFieldX, "walk", STATUS_OK, 0.25},          // another mover at the current key
      {1, 9, kFieldY, "walk+1", STATUS_OK, 1.1},
      {1, 9, kFieldX, "walk-0.25", STATUS_OK, 0.0},
      {1, 9, kFieldX, "drawing", STATUS_DAMAGED, 0},      // a picture: read as a number
      {1, 9, kFieldX, "nothing", STATUS_DAMAGED, 0},
      {0, 1, kFieldX, "#3", STATUS_DAMAGED, 0},           // outside the mover modes: numbers only
      {0, 1, kFieldX, "1.5", STATUS_OK, 1.5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    edit(c.item, c.mode);
    s_->current_point = 1;
    s_->current_key = 1;
    int32_t value = 0x7777;
    EXPECT_EQ(mover_value_reference(s_, c.text, &value, 0, c.field), c.status);
    if (c.status == STATUS_OK) EXPECT_NEAR(fixed17_to_double(value), c.value, 1.5 / 131072);
    else EXPECT_EQ(value, 0x7777) << "a refused text changes nothing";
  }
}

TEST_F(MoverValueReferenceTest, AnglesReadInDegreesApplyToTheRadiansFound) {
  edit(0, 10);
  int32_t value = 0;
  ASSERT_EQ(mover_value_reference(s_, "#3", &value, kNumberAngle, kFieldRotation), STATUS_OK);
  EXPECT_NEAR(fixed17_to_double(value), 1.0, 1e-5);
  ASSERT_EQ(mover_value_reference(s_, "#3+90", &value, kNumberAngle, kFieldRotation), STATUS_OK);
  EXPECT_NEAR(fixed17_to_double(value), 1.0 + 90 * kDegree, 1e-4);
}

}  // namespace
