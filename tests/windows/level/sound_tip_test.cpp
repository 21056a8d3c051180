// The sound item tip: where a cell of the sound starts playing (cues, frame offsets, the codes of
// negative and positive cells), the text with the sound's kind, length and rate, the frame
// offset and the marker words from the start on, and a tip without a usable header.
#include "tests/sound/sound_fixture.h"

#include <cstring>
#include <string>

#include "scene/scene_record.h"
#include "scene/xsheet_format.h"
#include "sound/sound_markers.h"
#include "windows/level/sound_tip.h"

namespace {

constexpr uint32_t kTipRate = 22050;  // 882 samples a frame at 25 frames a second

class SoundTipTest : public SoundTest {
 protected:
  void SetUp() override {
    SoundTest::SetUp();
    scene_record_init(&scene_);
    xsheet_record_init(&xsheet_);
    xsheet_.scene = &scene_;
    ASSERT_EQ(xsheet_frame_rate(&xsheet_), kDefaultFrameRate);
  }
  // A sound of 10 seconds with the kind byte, cue 3 at sample 5000 and marker words.
  AttributeRecord* sound(uint8_t kind) {
    AttributeRecord* item = new_item();
    add_header(item, kTipRate, 10 * kTipRate, 16, 1, 0, kind);
    uint8_t* cue = attribute_data(append(item, '*', 3, 4));
    be32_write(cue, 5000);
    return item;
  }
  static void marker(AttributeRecord* item, uint32_t position, const char* word) {
    ASSERT_NE(sound_marker_set(item, nullptr, nullptr, position, word, kMarkerLine), nullptr);
  }
  SceneRecord scene_{};
  XsheetRecord xsheet_{};
};

TEST_F(SoundTipTest, CellStartsFromCuesAndFrames) {
  AttributeRecord* item = sound(0);
  const struct {
    int32_t code;
    uint32_t offset;
    uint32_t start;
  } cases[] = {
      {int32_t(0x80001000u), 0, 0},              // a negative id: the beginning
      {int32_t(0x80001003u), 0, 5000},           // cue 3
      {int32_t(0x80001003u), 2, 5000 + 2 * 882},  // cue 3 and the frame offset
      {int32_t(0x80001007u), 0, 0},              // a cue that is not there
      {int32_t(0x80001000u + 255 + 4), 1, 5 * 882},  // 4 frames past the offset of 1
      {0x0203, 0, 5000 + 2 * 882},               // high byte frames, low byte cue
      {0x0500, 3, 8 * 882},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(sound_cell_start(item, &xsheet_, c.code, c.offset), c.start)
        << std::hex << c.code << " offset " << c.offset;
  }
}

TEST_F(SoundTipTest, TextGivesKindLengthRateOffsetAndMarkers) {
  const struct {
    uint8_t kind;
    uint32_t offset;
    uint32_t start;
    const char* text;
  } cases[] = {
      {0, 0, 0, "Sound 250 frames, 22050 Hz hello world"},
      {1, 0, 0, "Dialog 250 frames, 22050 Hz hello world"},
      {2, 7, 0, "Music 250 frames, 22050 Hz 7 hello world"},
      {3, 0, 882 * 100, "Sound effect 250 frames, 22050 Hz world"},
      {9, 0, 882 * 240, "Sound 250 frames, 22050 Hz"},  // no marker from there on
  };
  for (const auto& c : cases) {
    AttributeRecord* item = sound(c.kind);
    marker(item, 882 * 10, "hello");
    marker(item, 882 * 200, "world");
    char text[100];
    EXPECT_TRUE(sound_tip_text(item, &xsheet_, c.offset, c.start, text, sizeof text));
    EXPECT_STREQ(text, c.text);
  }
}

TEST_F(SoundTipTest, MarkerWordsStopAtAHundredBytesWithTheSuffix) {
  AttributeRecord* item = sound(3);
  for (uint32_t i = 0; i < 20; ++i) marker(item, 882 * i, "syllable");
  char text[100];
  ASSERT_TRUE(sound_tip_text(item, &xsheet_, 12, 0, text, sizeof text));
  const std::string got = text;
  EXPECT_LT(got.size(), 100u);
  EXPECT_EQ(got.rfind("Sound effect 250 frames, 22050 Hz 12 syllable syllable", 0), 0u) << got;
  EXPECT_EQ(got.substr(got.size() - 4), " ...") << got;
  ASSERT_TRUE(sound_tip_text(item, &xsheet_, 0, 0, text, 20));
  EXPECT_EQ(std::string(text), "Sound effect 250 fr") << "cut to the buffer";
}

TEST_F(SoundTipTest, NoTipWithoutASoundHeader) {
  AttributeRecord* bare = new_item();
  AttributeRecord* short_header = new_item();
  append(short_header, 'H', 0, 8);
  char text[100] = "old";
  for (AttributeRecord* item : {bare, short_header}) {
    EXPECT_FALSE(sound_tip_text(item, &xsheet_, 0, 0, text, sizeof text));
    EXPECT_STREQ(text, "");
    EXPECT_EQ(sound_cell_start(item, &xsheet_, 0x0203, 1), 0u);
  }
}

}  // namespace
