// The WAV soundtrack export read back by soxi and Python's wave module: sizes of the head for
// each sample format, the mixed samples themselves, the clapper lead-in, the fixed format of
// request flag 0x40000000, the sound classes left out, and the refusals and write failures.
#include "tests/formats/timeline_fixture.h"  // first: gtest before the X headers

#include "formats/soundtrack_export.h"
#include "foundation/byte_order.h"
#include "foundation/class_registry.h"
#include "scene/tkd_handler.h"
#include "sound/sample_codes.h"
#include "sound/sound_item.h"

namespace {

// Exports a timeline at 25 frames a second and reads the WAV file back through outside tools or
// directly. At that speed one frame is 882 samples at 22050 Hz, the number behind most lengths
// expected in these tests.
class SoundtrackExport : public TimelineTest {
 public:
  void SetUp() override {
    TimelineTest::SetUp();
    format(0, 0, 0, kFps25);
  }

  // soxi's "rate channels samples" of a file.
  static std::string soxi(const std::string& path) {
    std::string out = command_output("(soxi -r '" + path + "'; soxi -c '" + path + "'; soxi -s '" + path + "')");
    // Turns the line ends of the three answers into spaces, so every expected text ends with one.
    for (char& c : out) c = c == '\n' ? ' ' : c;
    return out;
  }
  // Python wave's "rate channels width frames".
  static std::string python_wave(const std::string& path) {
    return command_output("/usr/bin/python3 -c \"import wave,sys; w=wave.open(sys.argv[1]); "
                          "print(w.getframerate(), w.getnchannels(), w.getsampwidth(), w.getnframes())\" '" +
                          path + "'");
  }
  // The 16-bit samples of a mono or stereo file's data (interleaved).
  static std::vector<int16_t> samples16(const std::string& path) {
    std::vector<uint8_t> bytes = file_bytes(path);
    std::vector<int16_t> out;
    // Samples start right after the head and are little-endian. The bound i + 1 ignores a single
    // odd byte at the end instead of reading past the data.
    for (size_t i = kWavHeadSize; i + 1 < bytes.size(); i += 2) out.push_back(int16_t(bytes[i] | bytes[i + 1] << 8));
    return out;
  }
};

// Quality bytes selecting the rate levels when the rate option is absent: level x 64.
struct FormatCase {
  uint32_t frames;
  int32_t quality;  // rate level x 64
  uint32_t flags;   // 0x800 8 bits, 0x1000 mono
  bool stereo_sound;
  std::string soxi, wave;
  uint32_t riff, data;
};

// Data size is samples x channels x bytes: 44100 x 2 x 2 = 176400, and the RIFF size adds 36. An
// odd data size gets one pad byte that only the RIFF size counts: 1323 + 1 + 36 = 1360.
TEST_F(SoundtrackExport, HeadSizesMatchEachSampleFormat) {
  const FormatCase cases[] = {
      {25, 128, 0, true, "44100 2 44100 ", "44100 2 2 44100\n", 176436, 176400},
      {3, 0, 0x1800, false, "11025 1 1323 ", "11025 1 1 1323\n", 1360, 1323},
      {25, 64, 0x800, true, "22050 2 22050 ", "22050 2 1 22050\n", 44136, 44100},
      {10, 255, 0x1000, true, "48000 1 19200 ", "48000 1 2 19200\n", 38436, 38400},
  };
  if (!tool_present("soxi")) GTEST_SKIP() << "soxi missing";
  int n = 0;
  for (const FormatCase& c : cases) {
    SCOPED_TRACE(n);
    // The sound is made and exposed on the first pass only; the later cases export the same
    // timeline, so the mono ones also test the mixing down of a stereo sound.
    if (n == 0) {
      ObjectId s = c.stereo_sound ? sound("s", {sine(44100, 90), sine(44100, 41)}, 44100)
                                  : sound("s", {sine(44100, 90)}, 44100);
      expose(0, {{40, s}});
    }
    const std::string name = "track" + std::to_string(n++) + ".wav";
    ASSERT_EQ(export_to(&kWavtHandler, name, [&](FileTransfer& t) {
                // The quality picks the rate by its level of 64 steps: 0 is 11025 Hz, 64 is 22050,
                // 128 is 44100, and 255 falls in level 3, 48000.
                t.quality_word = c.quality;
                t.flags |= c.flags;
                t.last_frame = int32_t(c.frames);
              }),
              STATUS_OK);
    EXPECT_EQ(soxi(file(name)), c.soxi);
    EXPECT_EQ(python_wave(file(name)), c.wave);
    std::vector<uint8_t> bytes = file_bytes(file(name));
    // Must hold before the sizes at offsets 4 and 40 are read.
    ASSERT_GE(bytes.size(), kWavHeadSize);
    EXPECT_EQ(le32_read(bytes.data() + 4), c.riff);
    EXPECT_EQ(le32_read(bytes.data() + 40), c.data);
    EXPECT_EQ(bytes.size(), size_t(c.riff) + 8);
  }
}

// Sound and output both run at 22050 Hz in mono, so the exported samples can be compared one by
// one with the source; a difference of 1 is allowed for rounding.
TEST_F(SoundtrackExport, DataHoldsTheMixedSoundAndTheClapperLeadIn) {
  const Samples wave = sine(22050, 37.5, 12000);
  ObjectId s = sound("s", {wave}, 22050);
  expose(0, {{25, s}});
  for (bool clapper : {false, true}) {
    SCOPED_TRACE(clapper);
    const std::string name = clapper ? "clap.wav" : "plain.wav";
    ASSERT_EQ(export_to(&kWavtHandler, name, [&](FileTransfer& t) {
                t.quality_word = 64;  // 22050 Hz
                t.flags |= 0x1000 | (clapper ? 0x4000 : 0);
              }),
              STATUS_OK);
    std::vector<int16_t> data = samples16(file(name));
    // The clapper flag 0x4000 puts one frame of silence ahead of the sound: 22050 / 25 = 882
    // samples. The sound itself is moved, not shortened, so the data grows to 22932 samples.
    const size_t lead = clapper ? 882 : 0;
    ASSERT_EQ(data.size(), 22050 + lead);
    for (size_t i = 0; i < lead; ++i) ASSERT_EQ(data[i], 0) << i;
    for (size_t i = 0; i < 22050; ++i) ASSERT_NEAR(data[lead + i], wave[i], 1) << i;
  }
}

// Quality 255 would give 48000 Hz, and without 0x800 the samples would be 16 bits wide. The flag
// overrides both: 22050 Hz, mono, one byte a sample, with 5 x 882 = 4410 samples.
TEST_F(SoundtrackExport, FixedFormatFlagIgnoresTheOptions) {
  if (!tool_present("soxi")) GTEST_SKIP() << "soxi missing";
  ObjectId s = sound("s", {sine(4410, 90)}, 44100);
  expose(0, {{5, s}});
  ASSERT_EQ(export_to(&kWavtHandler, "fixed.wav", [](FileTransfer& t) {
              t.quality_word = 255;
              t.flags |= 0x40000000 | 0x1000;
            }),
            STATUS_OK);
  EXPECT_EQ(soxi(file("fixed.wav")), "22050 1 4410 ");
  EXPECT_EQ(python_wave(file("fixed.wav")), "22050 1 1 4410\n");
}

// Exports the same music twice. The first pass must be audible, or the silence of the second would
// prove nothing; leaving the class out must not change the length, 10 x 882 = 8820 samples.
TEST_F(SoundtrackExport, DisabledClassesAreLeftOutOfTheMix) {
  ObjectId s = sound("s", {sine(22050, 50, 9000)}, 22050);
  sound_class(s, 2);  // music
  expose(0, {{10, s}});
  for (bool disable : {false, true}) {
    ASSERT_EQ(export_to(&kWavtHandler, "music.wav", [&](FileTransfer& t) {
                t.quality_word = 64;
                t.flags |= 0x1000 | (disable ? 0x4000000 : 0);
              }),
              STATUS_OK);
    std::vector<int16_t> data = samples16(file("music.wav"));
    ASSERT_EQ(data.size(), 8820u);
    const bool silent = std::all_of(data.begin(), data.end(), [](int16_t v) { return v == 0; });
    EXPECT_EQ(silent, disable);
  }
}

TEST_F(SoundtrackExport, RefusalsAndFailedWrites) {
  ObjectId s = sound("s", {sine(4410, 90)}, 44100);
  expose(0, {{5, s}});
  // The requests that must be refused carry -1 as their file, since create has to answer them
  // without a usable descriptor.
  FileTransfer load = request(&kWavtHandler, -1);
  load.flags &= ~kFileWrites;
  EXPECT_EQ(kWavtHandler.create(&load), STATUS_DENIED);
  FileTransfer item = request(&kWavtHandler, -1);
  item.flags = kFileWrites | kFileLevelItem;
  EXPECT_EQ(kWavtHandler.create(&item), STATUS_DENIED);
  scene->flags |= kSceneLoading;
  FileTransfer busy = request(&kWavtHandler, -1);
  EXPECT_EQ(kWavtHandler.create(&busy), STATUS_REFUSED);
  scene->flags &= ~kSceneLoading;
  // No refused create may keep its use of the scene, as destroy isn't called for it.
  EXPECT_EQ(scene->handler_use_count, 0u);

  // On Linux every write to /dev/full fails for lack of space, so create succeeds here and the
  // error first shows in run.
  const int full = open("/dev/full", O_WRONLY);
  ASSERT_GE(full, 0);
  FileTransfer t = request(&kWavtHandler, full);
  ASSERT_EQ(kWavtHandler.create(&t), STATUS_OK);
  EXPECT_EQ(scene->handler_use_count, 1u);
  EXPECT_EQ(kWavtHandler.run(&t), STATUS_IO);
  // Destroy is needed after a failed run as well: create raised the scene's use count to 1, and
  // only this call brings it back to 0.
  kWavtHandler.destroy(&t);
  EXPECT_EQ(scene->handler_use_count, 0u);
  close(full);
}

// The last argument is the frame rate in 256ths: 6400 is 25, and 7673 is 29.97. One frame at 44100
// Hz gives 44100 x 256 / 7673 = 1471.3, cut to 1471. The last case has a result beyond 32 bits, so
// the calculation must be done in 64.
TEST_F(SoundtrackExport, SampleCountsAreExact) {
  EXPECT_EQ(soundtrack_samples(25, 44100, 6400), 44100u);
  EXPECT_EQ(soundtrack_samples(3, 11025, 6400), 1323u);
  EXPECT_EQ(soundtrack_samples(1, 44100, 7673), 1471u);  // 29.97 frames a second
  EXPECT_EQ(soundtrack_samples(100000000, 48000, 6400), 192000000000u);
}

}  // namespace

namespace {

// The TKD soundtrack saved through the native picture data handler, registered for the test,
// and read back with it: header, samples, carried markers and start sections.
class TkdSoundtrack : public SoundtrackExport {
 public:
  void SetUp() override {
    SoundtrackExport::SetUp();
    // The record is a member of the fixture, so it has to be unregistered in TearDown before the
    // fixture goes away.
    ASSERT_EQ(file_handler_register(&record_, tkd_file_handler(), "tkd"), STATUS_OK);
  }
  void TearDown() override {
    class_unregister(&record_);
    chain_free(&loaded_, 0);
    SoundtrackExport::TearDown();
  }

  // Loads the file into a new item; answers its head record.
  AttributeRecord* load(const std::string& name) {
    const int fd = open(file(name).c_str(), O_RDONLY);
    FileTransfer t{};
    EXPECT_EQ(read(fd, t.head, 12), 12);
    t.file = fd;
    t.flags = kFileLevelItem | kFileSound | kFileNative | kFileReads;
    // The item belongs to the chain in loaded_, which TearDown frees; the returned record is valid
    // until then.
    AttributeRecord* item = attribute_add(&loaded_, 0);
    t.object = item;
    Status status = tkd_handler_create(&t);
    if (status == STATUS_OK) {
      // Runs until the handler answers something other than continue; destroy follows only because
      // create succeeded.
      while ((status = tkd_handler_run(&t)) == STATUS_CONTINUE) {
      }
      tkd_handler_destroy(&t);
    }
    close(fd);
    EXPECT_EQ(status, STATUS_OK);
    return item;
  }


 private:
  ClassRecord record_{};
  MemHandle loaded_ = 0;
};

// Frame 10 at 22050 Hz is sample 8820, so the file starts with that much silence and everything
// tied to the sound moves by it. Frames 10 to 50 take 35280 samples of the 44100 in the wave; the
// rest is cut off.
TEST_F(TkdSoundtrack, SavesTheMixWithItsMarkersAndSections) {
  const Samples wave = sine(22050 * 2, 60, 10000);
  ObjectId s = sound("s", {wave}, 22050);
  marker(s, 1000, "AI");
  marker(s, 30000, "O");
  AttributeRecord* head = object_head(object_slot_find(scene, s));
  ASSERT_EQ(sound_section_set(head, 26460, "verse", 1), STATUS_OK);  // frame 30
  expose(0, {{10, 0}, {40, s}});  // the sound begins at frame 10
  ASSERT_EQ(export_to(&kTkdtHandler, "mix.tkd", [](FileTransfer& t) {
              t.quality_word = 64;  // 22050 Hz
              t.flags |= 0x1000;    // mono
              t.last_frame = 50;
            }),
            STATUS_OK);
  AttributeRecord* item = load("mix.tkd");
  EXPECT_EQ(item->tag, kSoundKind);
  const SoundHeader header = sound_header_read(item->next);
  EXPECT_EQ(header.rate, 22050u);
  EXPECT_EQ(header.length, 44100u);
  EXPECT_EQ(header.bits, 16);
  EXPECT_EQ(header.stereo, 0);
  std::vector<Samples> channels = xor_blocks_decode(item, 1, 16);
  ASSERT_EQ(channels[0].size(), 44100u);
  for (size_t i = 0; i < 8820; ++i) ASSERT_EQ(channels[0][i], 0) << i;
  for (size_t i = 8820; i < 44100; ++i) ASSERT_NEAR(channels[0][i], wave[i - 8820], 1) << i;
  std::vector<std::string> markers;
  // Markers are gathered in chain order, so their order is checked too. The sound's positions 1000
  // and 30000 become 9820 and 38820.
  for (MemHandle h = item->next; AttributeRecord* r = attribute_record(h); h = r->next) {
    if (r->tag == kSoundMarkerTag) {
      markers.push_back(std::to_string(sound_marker_position(r)) + ":" + sound_marker_text_of(r));
    }
  }
  EXPECT_EQ(markers, (std::vector<std::string>{"9820:AI", "38820:O"}));
  // The section sat at frame 30 of the sound and lands at frame 40 of the track, sample 35280.
  EXPECT_EQ(sound_section_position(item->next, 1), 26460u + 8820);
}

// Both channels stay at the highest 16-bit value, so their mono mix must stop at 0x7FFF and not
// wrap to a negative number. The 2205 samples last longer than the two exported frames (1764), so
// no silence gets into the check.
TEST_F(TkdSoundtrack, MonoOfLoudStereoSaturates) {
  ObjectId s = sound("s", {Samples(2205, 32767), Samples(2205, 32767)}, 22050);
  expose(0, {{5, s}});
  ASSERT_EQ(export_to(&kTkdtHandler, "loud.tkd", [](FileTransfer& t) {
              t.quality_word = 64;
              t.flags |= 0x1000;
              t.last_frame = 2;
            }),
            STATUS_OK);
  std::vector<Samples> channels = xor_blocks_decode(load("loud.tkd"), 1, 16);
  ASSERT_EQ(channels[0].size(), 1764u);
  for (int64_t v : channels[0]) ASSERT_EQ(v, 0x7FFF);
}

}  // namespace
