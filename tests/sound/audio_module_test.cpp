// The audio module: counted start and end with its three registrations, the settings chunk read
// back byte for byte, and the sound snap choice.
#include "sound/audio_module.h"

#include <vector>

#include "foundation/charmap.h"
#include "foundation/class_registry.h"
#include "foundation/text_tables.h"
#include "files/file_handler.h"
#include "sound/srt_handler.h"
#include "sound/wav_handler.h"
#include "tests/sound/sound_fixture.h"
#include "tests/support/x_server.h"

namespace {

// Checks that the audio module counts its starts and ends, and that its class records can be found
// only while a start is still open. The settings tests work on state that lasts between calls:
// audio_settings_chunk takes in a chunk or, given null, hands one back, and sound_snap_setting
// reads or changes one field of the same settings. SetUp prepares the character map and the base
// texts before a test starts the module.
class AudioModule : public SoundTest {
 protected:
  // The framebuffer module under the audio module opens the display.
  static void SetUpTestSuite() { ASSERT_TRUE(process_x_server()); }
  void SetUp() override {
    SoundTest::SetUp();
    charmap_init(charmap_main());
    charmap_finish_order(charmap_main());
    ASSERT_EQ(texts_load(text_set_base(), kBaseKeyTable, kBaseTextTable, 0), STATUS_OK);
  }
  void TearDown() override {
    text_set_release(text_set_base());
    SoundTest::TearDown();
  }
  // The array references accept only four-letter literals with their terminator. A record that is
  // found but has no link counts as not registered.
  static ClassRecord* record(const char (&tag)[5], const char (&base)[5]) {
    ClassRecord* r = nullptr;
    class_handler_find(make_tag(tag), make_tag(base), &r);
    return r && r->link ? r : nullptr;
  }
};

TEST_F(AudioModule, StartsCountAndTheLastEndTearsDown) {
  ASSERT_EQ(init_audio(), STATUS_OK);
  ASSERT_EQ(init_audio(), STATUS_OK);
  ClassRecord* wav = record("WAVE", "FHND");
  ClassRecord* srt = record("SRTF", "FHND");
  ASSERT_NE(record("AUBF", "BASE"), nullptr);
  ASSERT_NE(wav, nullptr);
  ASSERT_NE(srt, nullptr);
  EXPECT_EQ(wav->descriptor, wav_handler());
  EXPECT_EQ(srt->descriptor, srt_handler());
  EXPECT_STREQ(file_handler_display_name(wav), "WAV");
  EXPECT_STREQ(file_handler_display_name(srt), "Subtitle (SRT)");
  EXPECT_STREQ(srt_options()->first_labels[0], "Add frame numbers");
  EXPECT_EQ(srt_options()->text_ids[0], kTextSrtFrameNumbers);
  EXPECT_EQ(srt_options()->more[1], kNoOptionBit);
  exit_audio();
  // One of the two starts is still open here, so the records must stay.
  EXPECT_NE(record("WAVE", "FHND"), nullptr);
  exit_audio();
  EXPECT_EQ(record("AUBF", "BASE"), nullptr);
  EXPECT_EQ(record("WAVE", "FHND"), nullptr);
  EXPECT_EQ(record("SRTF", "FHND"), nullptr);
  // The handlers are found by a load of a WAV head only while the module is up.
  FileTransfer t{};
  std::memcpy(t.head, "RIFF\0\0\0\0WAVE", 12);
  EXPECT_EQ(file_handler_find(&t, nullptr, kFileReads | kFileSound), nullptr);
  ASSERT_EQ(init_audio(), STATUS_OK);
  EXPECT_EQ(file_handler_find(&t, nullptr, kFileReads | kFileSound), wav_handler());
  exit_audio();
}

TEST_F(AudioModule, ASettingsChunkReadsBackByteForByte) {
  ASSERT_EQ(init_audio(), STATUS_OK);
  uint8_t* built = audio_settings_chunk(nullptr, 8, 8);
  EXPECT_EQ(built[4], 155);
  EXPECT_EQ(built[5], 0);
  EXPECT_EQ(built[6], 0x04);
  std::vector<uint8_t> chunk(built, built + kAudioChunkSize);
  chunk[6] = 0xFF;
  // The product is cut to a byte, so 20 * 13 = 260 is stored as 4; the varied values show up a
  // byte that is lost or moved.
  for (uint32_t i = 7; i < kAudioChunkSize; ++i) chunk[i] = uint8_t(i * 13);
  audio_settings_chunk(chunk.data(), 8, 8);
  EXPECT_EQ(sound_snap_setting(0), 4u);
  built = audio_settings_chunk(nullptr, 8, 8);
  EXPECT_EQ(std::vector<uint8_t>(built + 4, built + kAudioChunkSize),
            std::vector<uint8_t>(chunk.begin() + 4, chunk.end()));
  exit_audio();
}

TEST_F(AudioModule, SoundSnapSettingKeepsOtherBits) {
  std::vector<uint8_t> chunk(kAudioChunkSize, 0);
  chunk[6] = 0x04;
  audio_settings_chunk(chunk.data(), 8, 8);
  // The choice sits in bits 2 and 3 of byte 6, stored less one: 0x04 holds 1 there and reads as 2.
  // An argument of 0 only reads, and 5 is out of range and changes nothing.
  EXPECT_EQ(sound_snap_setting(0), 2u);
  EXPECT_EQ(sound_snap_setting(4), 0u);
  EXPECT_EQ(sound_snap_setting(0), 4u);
  EXPECT_EQ(sound_snap_setting(5), 0u);
  EXPECT_EQ(sound_snap_setting(0), 4u);
  chunk[6] = 0xF3;
  audio_settings_chunk(chunk.data(), 8, 8);
  EXPECT_EQ(sound_snap_setting(0), 1u);
  sound_snap_setting(3);
  // Choice 3 is stored as 2, so 0xF3 gains 0x08 and the other bits stay.
  EXPECT_EQ(audio_settings_chunk(nullptr, 8, 8)[6], 0xFB);
}

}  // namespace
