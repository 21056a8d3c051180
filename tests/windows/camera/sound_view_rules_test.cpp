// The sound content's zoom, speed and category rules.
#include "tests/windows/camera/lipsync_fixture.h"

#include "windows/camera/sound/sound_view_rules.h"

namespace {

TEST(SoundZoom, FromTheWholeSoundToFourPixelsASample) {
  // Four pixels a sample puts the floor at 800 / 4 = 200 samples, reached at position 511;
  // position 0 gives exactly the sound's length, with no 200 on top.
  EXPECT_EQ(sound_zoom_samples(0, 96000, 800), 96000u);
  EXPECT_EQ(sound_zoom_samples(511, 96000, 800), 200u);
  // Half way along, a quarter of the sound is left rather than half: 16384 / 65536 of 96000 is
  // 24000, plus the floor of 200 makes 24200.
  EXPECT_EQ(sound_zoom_samples(256, 96000, 800), 200u + 96000u * (256u * 256u / 4u) / 65536u);
  EXPECT_EQ(sound_zoom_samples(511, 100, 800), 100u) << "never more than the sound";
  // A long sound at a high rate: the product passes 32 bits.
  EXPECT_EQ(sound_zoom_samples(0, 4000000000u, 800), 4000000000u);
  EXPECT_EQ(sound_zoom_samples(256, 4000000000u, 800), 200u + 1000000000u);
}

TEST(SoundZoom, KeysAndPresets) {
  EXPECT_EQ(sound_zoom_preset(0, 0, 5), 255u);
  // The second argument is the zoom to go back to; it counts only when the preset asked for is
  // already the current zoom.
  EXPECT_EQ(sound_zoom_preset(255, 40, 5), 40u) << "the same preset again returns to the zoom before";
  EXPECT_EQ(sound_zoom_preset(40, 0, 9), 511u);
  EXPECT_EQ(sound_zoom_preset(40, 0, 1), 0u);
  // Steps shrink towards the zoomed-in end: one step from 0 moves 32, three from 500 move only 3.
  // Results stay within 0 to 511.
  EXPECT_EQ(sound_zoom_step(0, 1), 32u);
  EXPECT_EQ(sound_zoom_step(500, 3), 503u);
  EXPECT_EQ(sound_zoom_step(500, 20), 511u);
  EXPECT_EQ(sound_zoom_step(10, -2), 0u);
  // Arguments are the old start, old length, new length and sound length. The old centre is 1000 +
  // 2000 / 2 = 2000, so 1000 samples start at 1500.
  EXPECT_EQ(sound_zoom_start(1000, 2000, 1000, 96000), 1500u) << "the centre stays";
  EXPECT_EQ(sound_zoom_start(0, 200, 96000, 96000), 0u);
  // Centre 95500 would give 93500 to 97500, past the end, so the start moves back to 96000 - 4000.
  EXPECT_EQ(sound_zoom_start(95000, 1000, 4000, 96000), 92000u);
}

TEST(SoundSpeed, FollowsItsFormula) {
  EXPECT_EQ(sound_play_rate(126, 6400), 6400u);
  EXPECT_EQ(sound_play_rate(0, 6400), 175u) << "7/256 of the frame rate";
  EXPECT_EQ(sound_play_rate(252, 6400), 25000u);
  // 7/256 of 1 rounds down to 0; the rate is held at 1 at least.
  EXPECT_EQ(sound_play_rate(0, 1), 1u);
}

TEST(SoundPlayPart, TwoSecondsAtTheBeginOrTheEnd) {
  struct Case {
    uint32_t from, to;
    int32_t part;
    uint32_t want_from, want_to;
  } cases[] = {
      {1000, 1000 + 72000, -1, 1000, 73000},  // 1.5 seconds: the whole block
      {1000, 1000 + 72000, 1, 1000, 73000},
      {1000, 1000 + 144000, -1, 1000, 97000},
      {1000, 1000 + 144000, 1, 49000, 145000},
      {1000, 1000 + 144000, 0, 1000, 145000},
  };
  // The range is changed in place, so each case works on copies. Two seconds are 96000 samples
  // here: the last part of the three-second block starts at 145000 - 96000 = 49000.
  for (const Case& c : cases) {
    uint32_t from = c.from, to = c.to;
    sound_play_part(&from, &to, 48000, c.part);
    EXPECT_EQ(from, c.want_from) << c.to << " " << c.part;
    EXPECT_EQ(to, c.want_to) << c.to << " " << c.part;
  }
}

class SoundCategory : public LipsyncFixture {};

TEST_F(SoundCategory, TheClassByteOfTheHeader) {
  AttributeRecord* header = attribute_record(head()->next);
  ASSERT_EQ(header->tag, kSoundHeaderTag);
  // STATUS_NONE reports a changed header, STATUS_OK one left as it was.
  EXPECT_EQ(sound_category_set(head(), 2), STATUS_NONE);
  EXPECT_EQ(attribute_data(attribute_record(head()->next))[15], 2);
  EXPECT_EQ(sound_category_set(head(), 2), STATUS_OK) << "unchanged";
  // A 12-byte header: Undefined leaves it, any other class makes it whole.
  AttributeRecord* item = head();
  chain_free(&item->next, 0);
  AttributeRecord* short_header = attribute_add(&item->next, 12);
  short_header->tag = kSoundHeaderTag;
  be32_write(attribute_data(short_header), 22050);
  be32_write(attribute_data(short_header) + 4, 22051);
  be32_write(attribute_data(short_header) + 8, 777);
  EXPECT_EQ(sound_category_set(item, 0), STATUS_OK);
  EXPECT_EQ(attribute_record(item->next)->size, 12u);
  EXPECT_EQ(sound_category_set(item, 1), STATUS_NONE);
  // The header is fetched from the chain again, since making it whole changes its size from 12 to
  // 16 bytes; the first 12 must survive.
  AttributeRecord* whole = attribute_record(item->next);
  ASSERT_EQ(whole->size, 16u);
  const uint8_t* d = attribute_data(whole);
  EXPECT_EQ(be32_read(d), 22050u);
  EXPECT_EQ(be32_read(d + 4), 22051u);
  EXPECT_EQ(be32_read(d + 8), 777u);
  EXPECT_EQ(d[12], 16);
  EXPECT_EQ(d[13], 0);
  EXPECT_EQ(d[14], 0);
  EXPECT_EQ(d[15], 1);
}

// The short span played around a position: 1/32 second either side, 10 samples at rates below
// 320, cut at the sound's start and end.
TEST(SoundZoom, FrameSpanAroundAPosition) {
  struct Case {
    uint32_t position, rate, n, from, to;
  };
  const Case cases[] = {
      {48000, 48000, 96000, 46500, 49500},
      {100, 48000, 96000, 0, 3000},      // near the start: from 0, still the whole length
      {95900, 48000, 96000, 94400, 96000},  // the end cuts it
      {50, 300, 1000, 40, 60},           // a low rate: 10 samples either side
      {5, 300, 1000, 0, 20},
      {4000000000u, 100000, 4000010000u, 4000000000u - 3125, 4000000000u + 3125},
  };
  for (const Case& c : cases) {
    // No case expects 1, so a bound left unwritten fails the comparison.
    uint32_t from = 1, to = 1;
    sound_frame_span(c.position, c.rate, c.n, &from, &to);
    EXPECT_EQ(from, c.from) << c.position << " at " << c.rate;
    EXPECT_EQ(to, c.to) << c.position << " at " << c.rate;
  }
}

}  // namespace
