// The sound item preview over a test audio backend whose halves the test plays by hand: which
// items play and from where (its first fill checked against a model of the pacing written here),
// and every way the preview stops.
#include "tests/sound/sound_fixture.h"
#include "tests/sound/test_backend.h"

#include "gui/engine_state.h"
#include "gui/message_codes.h"
#include "gui/message_routing.h"
#include "windows/level/sound_preview.h"

namespace {

// Rate written into the item headers and accepted by the test backend, so the pacing model uses
// the same number.
constexpr uint32_t kPreviewRate = 22050;

// The first fill as a player of 25 frames a second makes it: the output's size in 1/256
// frames, turned into samples of the item's rate.
struct PacingModel {
  // Carries what the division by 6400 leaves over, so that fractions of a sample are not lost
  // between fills; a fresh model starts at 0, as the first fill does.
  int64_t remainder = 0;
  // 6400 is 25 frames times 256 parts: 4410 output frames at 44100 a second give 640, which is 2.5
  // frames.
  static int64_t first(int64_t frames, int64_t output_rate) { return 6400 * frames / output_rate; }
  // Turns 1/256 frames into whole samples: 640 at a rate of 22050 is 640 * 22050 / 6400 = 2205,
  // remainder 0.
  int64_t samples(int64_t amount, int64_t rate) {
    const int64_t total = amount * rate + remainder;
    remainder = total % 6400;
    return total / 6400;
  }
};

// Each case starts previews on one scene and then reads the preview's state, the player's source
// list and the scene's watcher list, which have to agree on whether something plays.
class SoundPreviewTest : public SoundTest {
 protected:
  void SetUp() override {
    SoundTest::SetUp();
    GTEST_SKIP() << "the preview plays through an audio backend of the test's own whose halves the "
                    "case plays by hand; the started program has its own output, and the cases are "
                    "to be moved onto the output it offers";
    backend_.accepted = {{kPreviewRate, 2}};
    scope_ = std::make_unique<BackendScope>(&backend_, 0);
    ASSERT_EQ(audio_player_acquire(), STATUS_OK);  // the audio module's hold
    ASSERT_EQ(audio_player_acquire(), STATUS_OK);  // a user's, so that the output's size is known
    player_ = audio_player_get();
    ASSERT_NE(player_->left, nullptr);
    scene_record_init(&scene_);
    xsheet_record_init(&xsheet_);
    xsheet_.scene = &scene_;
  }
  void TearDown() override {
    // A skip in SetUp returns before scope_ is made, yet TearDown still runs; without a scope
    // there is no player hold to give back.
    if (!scope_) {
      SoundTest::TearDown();
      return;
    }
    // The preview stops while the player is still held; the two releases pair with the two
    // acquires of SetUp, and the backend goes last.
    sound_preview_stop();
    audio_player_release();
    audio_player_release();
    scope_.reset();
    SoundTest::TearDown();
  }
  AttributeRecord* constant_item(uint32_t count, int64_t value = 8000, uint32_t rate = kPreviewRate,
                                 uint32_t id = 0x80001000u) {
    return item_of({Samples(count, value)}, rate, 4096, id);
  }
  // Hands the preview's window procedure a message with nothing but its code set and returns the
  // procedure's answer.
  static int send(uint32_t code) {
    MessageRecord m{};
    m.code = code;
    return sound_preview_window(&m);
  }
  bool playing() const { return sound_preview_state()->flags & kPreviewPlaying; }
  uint32_t position() const { return sound_preview_state()->position; }
  int sources() const {
    int n = 0;
    for (SoundSource* s = player_->sources; s; s = s->next) ++n;
    return n;
  }

  TestBackend backend_;
  std::unique_ptr<BackendScope> scope_;
  SoundPlayer* player_ = nullptr;
  SceneRecord scene_{};
  XsheetRecord xsheet_{};
};

TEST_F(SoundPreviewTest, PlaysOnlyItemsWhoseHeaderGivesRateAndCount) {
  struct Case {
    const char* name;
    uint32_t header_bytes;  // 0: no header
    uint32_t count;
    bool plays;
  };
  // The block added below has 5000 samples in every case, so the header alone decides whether the
  // item plays.
  const Case cases[] = {{"no header", 0, 0, false},
                        {"short header", 8, 5000, false},
                        {"no samples", 12, 0, false},
                        {"twelve bytes", 12, 5000, true},
                        {"full header", 16, 5000, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AttributeRecord* item = new_item();
    if (c.header_bytes) {
      uint8_t* d = attribute_data(append(item, kSoundHeaderTag, 0, c.header_bytes));
      be32_write(d, kPreviewRate);
      // The count lies at bytes 8 to 11, so an 8 byte header has room for the rate but not for the
      // count.
      if (c.header_bytes >= 12) be32_write(d + 8, c.count);
    }
    add_block(item, {Samples(5000, 100)});
    sound_preview_start(&xsheet_, item, 7);
    EXPECT_EQ(playing(), c.plays);
    EXPECT_EQ(sources(), c.plays ? 1 : 0);
    EXPECT_EQ(scene_.watchers != nullptr, c.plays);
    // Also called where nothing started, so a stop without a running preview must leave the lists
    // empty too.
    sound_preview_stop();
    EXPECT_FALSE(playing());
    EXPECT_EQ(sources(), 0);
    EXPECT_EQ(scene_.watchers, nullptr);
  }
}

TEST_F(SoundPreviewTest, StartPositionWrapsPastTheEnd) {
  const uint32_t count = 100000;
  AttributeRecord* item = constant_item(count);
  // A start equal to the count is kept and not wrapped to 0; 200037 in a sound of 100000 samples
  // becomes 37.
  const struct {
    uint32_t start, first;
  } cases[] = {{500, 500}, {count, count}, {2 * count + 37, 37}};
  for (const auto& c : cases) {
    sound_preview_start(&xsheet_, item, c.start);
    PacingModel model;
    const int64_t wanted = model.samples(model.first(player_->frames, player_->rate), kPreviewRate);
    // The fill ends at the sound's last sample: from 500 the position moves on by the wanted
    // samples, up to 100000 at most, while from 100000 it stays put.
    EXPECT_EQ(position(), std::min<int64_t>(c.first + wanted, c.first < count ? count : c.first))
        << c.start;
  }
}

TEST_F(SoundPreviewTest, StopsWhenItsItemOrSceneChangesOrAnotherStarts) {
  AttributeRecord* item = constant_item(50000, 8000, kPreviewRate, 0x80003000u);
  AttributeRecord* other = constant_item(50000, 8000, kPreviewRate, 0x80005000u);

  sound_preview_start(&xsheet_, item, 0);
  // The preview's watcher is the only one on this scene, so the head of the list can be called
  // directly; each stop unlinks it, hence the new start before the next trigger.
  scene_.watchers->object_changed(scene_.watchers, 0x80005000u);  // another item
  EXPECT_TRUE(playing());
  // 0x80003007 differs from the item's id 0x80003000 only in its low bits and still counts as that
  // item, unlike 0x80005000 above.
  scene_.watchers->object_changed(scene_.watchers, 0x80003007u);  // a part of this item
  EXPECT_FALSE(playing());
  EXPECT_EQ(scene_.watchers, nullptr);
  EXPECT_EQ(sources(), 0);

  sound_preview_start(&xsheet_, item, 0);
  scene_.watchers->object_replaced(scene_.watchers, 0x80003000u, 0x80009000u);
  EXPECT_FALSE(playing());

  sound_preview_start(&xsheet_, item, 0);
  scene_.watchers->destroy(scene_.watchers);
  EXPECT_FALSE(playing());
  EXPECT_EQ(scene_.watchers, nullptr);

  sound_preview_start(&xsheet_, item, 0);
  // Started with no stop in between: one source and a single watcher afterwards show that the
  // first preview was taken down and not merely joined.
  sound_preview_start(&xsheet_, other, 0);
  EXPECT_TRUE(playing());
  EXPECT_EQ(sound_preview_state()->item, other);
  EXPECT_EQ(sources(), 1);
  EXPECT_EQ(scene_.watchers->next, nullptr);

  // Neither close message ends the sound; the preview goes on until its task hears that the window
  // was removed.
  EXPECT_EQ(send(MSG_CLOSE_REQUEST), 11);
  EXPECT_EQ(send(MSG_CLOSE), 11);
  EXPECT_TRUE(playing());
  MessageRecord m{};
  EXPECT_EQ(sound_preview_task(&m, nullptr, 0), 8);
  // The removal is sent with the preview's own window as target; the cast is needed because the
  // state is read through a const pointer.
  m.target = const_cast<WindowRecord*>(&sound_preview_state()->window);
  sound_preview_task(&m, nullptr, TASK_WINDOW_REMOVED);
  EXPECT_FALSE(playing());
  EXPECT_EQ(sources(), 0);
}

}  // namespace
