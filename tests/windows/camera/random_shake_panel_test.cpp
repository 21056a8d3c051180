// The random shake panel's own arithmetic and "Finalize noise": the seed steps forward and back
// by 1000 within 2^21, the amounts written as the inputs show them, the noise written into the
// camera row's path exactly as the mover layer's shake makes it, as one undo step, with the
// remembered defaults taking the settings and the next seed; zero amounts leave every point.
#include "tests/windows/camera/camera_scene_fixture.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "camera/mover_records.h"
#include "camera/mover_shake.h"
#include "scene/fixed17.h"
#include "tests/windows/camera/camera_mover_data.h"
#include "windows/camera/camera_row_path.h"
#include "windows/camera/mover_undo.h"
#include "windows/camera/random_shake_panel.h"

namespace {

TEST(ShakeArithmeticTest, SeedStepsStayWithinTheirSpanBothWays) {
  struct Case {
    uint32_t seed;
    bool back;
    uint32_t expected;
  };
  // A step that leaves the range 0 to 2097151 wraps by 2^21: 500 back is 500 - 1000 + 2097152 =
  // 2096652, and 2097000 forward is 2098000 - 2097152 = 848. 1000 back lands on 0 without
  // wrapping.
  const Case cases[] = {
      {0, false, 1000},          {500, true, 2096652},     {2096652, false, 500},
      {2097000, false, 848},     {1000, true, 0},          {2097151, true, 2096151},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(shake_seed_step(c.seed, c.back), c.expected) << c.seed << (c.back ? " back" : "");
  }
  // Forward then back gives the first seed.
  for (uint32_t seed : {0u, 999u, 123456u, 2097151u}) {
    // The last seed crosses the end both ways: 2097151 goes forward to 999, and 999 back gives
    // 2097151 again.
    EXPECT_EQ(shake_seed_step(shake_seed_step(seed, false), true), seed);
  }
}

TEST(ShakeArithmeticTest, AmountsAreWrittenWithUpToSixDecimals) {
  struct Case {
    int32_t value;
    const char* text;
  };
  // The values are 15.17 fixed point, so 131072 is 1. The text is rounded to six decimals and
  // drops trailing zeros: 1/131072 = 0.00000763 gives 0.000008, while 131071 stays just below 1 as
  // 0.999992.
  const Case cases[] = {
      {0, "0"},          {131072, "1"},         {-131072 * 3, "-3"},    {65536, "0.5"},
      {-98304, "-0.75"}, {1, "0.000008"},       {131071, "0.999992"},   {131072 * 12 + 13107, "12.099998"},
  };
  char text[24];
  for (const Case& c : cases) {
    shake_amount_text(c.value, text);
    EXPECT_STREQ(text, c.text) << c.value;
  }
}

// Runs the finalizing on a hand-built window state with a four-point path and a panel record that
// was never opened, so no controls are needed. The shake defaults outlive a single test, so they
// are saved in SetUp and put back in TearDown.
class RandomShakeFinalizeTest : public CameraSceneFixture {
 protected:
  const char* movie_name() const override { return "camshake"; }
  std::vector<ItemSpec> item_specs() const override { return {}; }
  void SetUp() override {
    CameraSceneFixture::SetUp();
    ASSERT_FALSE(HasFatalFailure());
    level_->scene = scene_;
    level_->xsheet = xsheet_;
    s_ = static_cast<CameraWindowState*>(std::calloc(1, sizeof(CameraWindowState)));
    s_->level = level_;
    s_->has_row = true;
    s_->flags = kCamOnCameraRow | kCamMoverRow;
    ASSERT_EQ(temp_path_start(s_, 0, 0), STATUS_OK);
    AttributeRecord* head = attribute_record(s_->temp_path);
    // Whatever the new temporary path starts with is dropped, so the four points added next are
    // the only path record a lookup can find.
    chain_free(&head->next, 0);
    mover_data_add(head, kMoverPath, line_path_bytes({{-1, 0}, {0, 0.5}, {1, 0}, {1.5, -0.5}}));
    saved_defaults_ = shake_defaults();
  }
  void TearDown() override {
    shake_defaults() = saved_defaults_;
    random_shake_panel_close(s_, false);
    // What the state refers to has to go before the state itself, since std::free releases only
    // the struct.
    mover_state_release(&s_->mover_state);
    if (s_->temp_path) chain_free(&s_->temp_path, 0);
    std::free(s_);
    CameraSceneFixture::TearDown();
  }
  // Returns a copy of the path's bytes, so a result stays valid after the record is changed or
  // freed. The explicit size keeps zero bytes in the comparison; without a path record the string
  // is empty.
  std::string path_now() {
    uint32_t size = 0;
    const uint8_t* p = mover_attribute(attribute_record(s_->temp_path), kMoverPath, &size, nullptr);
    return p ? std::string(reinterpret_cast<const char*>(p), size) : std::string();
  }
  // A panel record with the settings, as the open panel would hold them.
  void panel_with(const ShakeDefaults& settings) {
    auto* p = static_cast<RandomShakePanel*>(std::calloc(1, sizeof(RandomShakePanel)));
    p->owner = s_;
    p->settings = settings;
    // Distributions and balances are held twice, in the settings and in the control values. Both
    // must agree here, or the result would depend on which of them is read.
    p->choice_values[0].choice = settings.position_distribution;
    p->choice_values[1].choice = settings.scale_distribution;
    p->choice_values[2].choice = settings.rotation_distribution;
    p->slider_values[0].position = settings.x_balance;
    p->slider_values[1].position = settings.y_balance;
    p->slider_values[2].position = settings.factor_balance;
    p->slider_values[3].position = settings.angle_balance;
    s_->shake_panel = p;
  }
  CameraWindowState* s_ = nullptr;
  ShakeDefaults saved_defaults_{};
};

TEST_F(RandomShakeFinalizeTest, TheNoiseIsTheMoverLayersShakeAsOneUndoStep) {
  ShakeDefaults settings{{fixed17_from_double(0.3), fixed17_from_double(0.2), 0, 0},
                         4242, 1, 120, 60, 0, 120, 0, 120};
  const std::string before = path_now();
  // What the mover layer makes of the same settings on a copy.
  MemHandle copy_head = 0;
  auto* copy = static_cast<AttributeRecord*>(mem4_alloc(kAttributeHeaderSize, &copy_head));
  *copy = *attribute_record(s_->temp_path);
  // The struct assignment also copied the handle of the row's own chain. Clearing it before
  // chain_copy keeps the two chains apart, so that shaking and freeing the copy leaves the row's
  // path alone.
  copy->next = 0;
  const MemHandle source = attribute_record(s_->temp_path)->next;
  chain_copy(&source, &copy->next, 0);
  ASSERT_EQ(mover_random_shake(copy, shake_settings_of(settings)), STATUS_OK);
  uint32_t size = 0;
  const uint8_t* expected = mover_attribute(copy, kMoverPath, &size, nullptr);
  // The bytes are taken out before the chain that holds them is freed.
  const std::string shaken(reinterpret_cast<const char*>(expected), size);
  chain_free(&copy_head, 0);
  // Without a visible change, the later comparison would also pass if finalizing did nothing.
  ASSERT_NE(shaken, before);

  panel_with(settings);
  ASSERT_EQ(random_shake_finalize(s_), STATUS_OK);
  EXPECT_EQ(path_now(), shaken);
  EXPECT_EQ(s_->shake_panel, nullptr) << "the panel closes";
  // The defaults take the settings with the next seed.
  EXPECT_EQ(shake_defaults().amount[0], settings.amount[0]);
  EXPECT_EQ(shake_defaults().y_balance, 60u);
  // This is a different rule from the panel's steps of 1000: 4242 * 1493 + 1789597 = 8122903, and
  // less 3 * 2097152 that leaves 1831447.
  EXPECT_EQ(shake_defaults().seed, (4242u * 1493u + 1789597u) % (1u << 21));
  // One undo brings the path back.
  EXPECT_TRUE(mover_undo_replay(s_) & kReplayMover);
  EXPECT_EQ(path_now(), before);
}

TEST_F(RandomShakeFinalizeTest, ZeroAmountsRecordAStepAndLeaveThePoints) {
  const std::string before = path_now();
  // The newest undo step is at the head of the journal, so a changed head handle shows that a step
  // was added.
  const MemHandle journal = scene_->undo.first;
  panel_with(ShakeDefaults{{0, 0, 0, 0}, 77, 0, 120, 120, 0, 120, 0, 120});
  ASSERT_EQ(random_shake_finalize(s_), STATUS_OK);
  EXPECT_EQ(path_now(), before);
  EXPECT_NE(scene_->undo.first, journal) << "the snapshot is recorded";
}

TEST_F(RandomShakeFinalizeTest, WithoutAMoverNothingChangesAndThePanelStays) {
  chain_free(&s_->temp_path, 0);
  mover_state_release(&s_->mover_state);
  // TearDown releases the mover state a second time, so it is left blank here.
  s_->mover_state = MoverState{};
  const ShakeDefaults defaults = shake_defaults();
  // The amount of 1 makes sure that the refusal comes from the absent mover and not from having no
  // noise to write.
  panel_with(ShakeDefaults{{131072, 0, 0, 0}, 5, 0, 120, 120, 0, 120, 0, 120});
  EXPECT_EQ(random_shake_finalize(s_), STATUS_REFUSED);
  EXPECT_NE(s_->shake_panel, nullptr);
  EXPECT_EQ(shake_defaults().seed, defaults.seed);
  // The refused call leaves the record with its owner. It is freed here as plain memory, and the
  // pointer is cleared so that the close in TearDown does not meet a freed panel.
  std::free(s_->shake_panel);
  s_->shake_panel = nullptr;
}

}  // namespace
