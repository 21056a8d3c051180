// The SRT handler: subtitle entries from the markers of a sound item, checked line by line and
// read back by ffprobe, with and without frame numbers.
#include "sound/srt_handler.h"

#include <cstring>

#include "foundation/charmap.h"
#include "scene/scene_record.h"
#include "sound/sound_markers.h"
#include "tests/sound/wav_test_support.h"

namespace {

// The position is a sample index, not a frame. An italic mark is stored with kMarkerLine, a plain
// one with no flag, and both kinds may fall on the same frame.
struct Mark {
  uint32_t position;
  const char* text;
  bool italic;
};

class SrtTest : public SoundTest {
 protected:
  // The character map is initialised before its order is finished, and both happen before any
  // marker text is stored or written.
  void SetUp() override {
    SoundTest::SetUp();
    charmap_init(charmap_main());
    charmap_finish_order(charmap_main());
    dir_ = temp_folder("srt");
  }
  // The item gets a header and markers but no sample blocks: the subtitles depend on the header's
  // rate and length and on the markers alone.
  AttributeRecord* sound(uint32_t rate, uint32_t length, const std::vector<Mark>& marks) {
    AttributeRecord* item = new_item();
    add_header(item, rate, length);
    for (const Mark& m : marks) {
      // Storing must succeed even for a marker beyond the sound's length, since one case relies on
      // the writer to leave it out.
      EXPECT_NE(sound_marker_set(item, nullptr, nullptr, m.position, m.text, m.italic ? kMarkerLine : 0), nullptr);
    }
    return item;
  }
  // Saves the item's subtitles and answers the file's text.
  std::string written(AttributeRecord* item, bool frame_numbers, void* context = nullptr) {
    const std::string file = dir_ + "/out.srt";
    // Truncating lets several cases share one file name without text left over from a longer
    // result.
    const int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0664);
    EXPECT_GE(fd, 0);
    // The toggle reads the option word's low byte; the quality word says nothing of it.
    EXPECT_EQ(save_file_fd(fd, kFileLevelItem | kFileSound, frame_numbers ? 0x80 : 0x7F, item, context,
                           frame_numbers ? 0 : 255, 0, file.c_str(), srt_handler(), nullptr),
              STATUS_OK);
    close(fd);
    const std::vector<uint8_t> bytes = file_bytes(file);
    return std::string(bytes.begin(), bytes.end());
  }
  std::string dir_;
};

TEST_F(SrtTest, MarkersBecomeEntriesOfOneFrameEach) {
  // At 44100 samples a second a frame is 1764 samples, or 40 ms, and its entry is moved a quarter
  // frame (10 ms) earlier. Frame 25 thus runs from 990 to 1030 ms, while frame 0 is cut at zero
  // and lasts only 30 ms. Frames 10 to 12 merge into 390 to 510 ms.
  const struct {
    const char* name;
    uint32_t rate, length;
    std::vector<Mark> marks;
    const char* text;
  } cases[] = {
      {"lone plain at 0", 44100, 88200, {{0, "hello", false}},
       "1\r\n00:00:00,000 --> 00:00:00,030\r\nhello\r\n\r\n"},
      {"frame 25", 44100, 88200, {{44100, "one", false}},
       "1\r\n00:00:00,990 --> 00:00:01,030\r\none\r\n\r\n"},
      {"same text on adjacent frames merges", 44100, 88200,
       {{10 * 1764, "la", false}, {11 * 1764 + 5, "la", false}, {12 * 1764, "la", false}},
       "1\r\n00:00:00,390 --> 00:00:00,510\r\nla\r\n\r\n"},
      {"same text apart gives two entries", 44100, 88200,
       {{10 * 1764, "la", false}, {14 * 1764, "la", false}},
       "1\r\n00:00:00,390 --> 00:00:00,430\r\nla\r\n\r\n2\r\n00:00:00,550 --> 00:00:00,590\r\nla\r\n\r\n"},
      {"italic alone", 44100, 88200, {{1764, "sung", true}},
       "1\r\n00:00:00,030 --> 00:00:00,070\r\n<i>sung</i>\r\n<b> </b>\r\n\r\n"},
      {"italic and plain on one frame", 44100, 88200, {{1764, "spoken", false}, {1764, "sung", true}},
       "1\r\n00:00:00,030 --> 00:00:00,070\r\n<i>sung</i>\r\nspoken\r\n\r\n"},
      {"plain run ended by an italic", 44100, 88200,
       {{1764, "a", false}, {2 * 1764, "a", false}, {2 * 1764 + 1, "b", true}},
       "1\r\n00:00:00,030 --> 00:00:00,070\r\na\r\n\r\n2\r\n00:00:00,070 --> 00:00:00,110\r\n<i>b</i>\r\na\r\n\r\n"},
      {"beyond the end not written", 44100, 1000, {{500, "in", false}, {1001, "out", false}},
       "1\r\n00:00:00,000 --> 00:00:00,030\r\nin\r\n\r\n"},
      {"past 32-bit milliseconds", 44100, 8000000, {{100 * 44100, "late", false}},
       "1\r\n00:01:39,990 --> 00:01:40,030\r\nlate\r\n\r\n"},
      {"hours", 8000, 40000000, {{3725 * 8000, "h", false}},
       "1\r\n01:02:04,990 --> 01:02:05,030\r\nh\r\n\r\n"},
  };
  for (const auto& c : cases) {
    AttributeRecord* item = sound(c.rate, c.length, c.marks);
    // The comparison covers the whole file, including the numbering from 1, the CR LF line ends
    // and the blank line after each entry. An italic text without a plain one is followed by a
    // bold space.
    EXPECT_EQ(written(item, false), c.text) << c.name;
  }
}

TEST_F(SrtTest, FrameNumbersGiveEveryFrameAnEntryAndKeepBothTexts) {
  // 2.5 frames at 25 frames per second: two whole frames, markers in the third.
  AttributeRecord* item = sound(44100, 4410, {{4000, "plain", false}, {4001, "italic", true}});
  // The italic text comes first although its marker lies one sample later. The third frame is only
  // half filled but gets a full entry, which ends at 110 ms although the sound ends at 100.
  EXPECT_EQ(written(item, true),
            "1\r\n00:00:00,000 --> 00:00:00,030\r\n000001\r\n\r\n"
            "2\r\n00:00:00,030 --> 00:00:00,070\r\n000002\r\n\r\n"
            "3\r\n00:00:00,070 --> 00:00:00,110\r\n<i>italic</i>\r\nplain\r\n000003\r\n\r\n");
  // A length of exactly three frames gives three entries and no empty fourth.
  AttributeRecord* silent = sound(44100, 3 * 1764, {});
  EXPECT_EQ(written(silent, true),
            "1\r\n00:00:00,000 --> 00:00:00,030\r\n000001\r\n\r\n"
            "2\r\n00:00:00,030 --> 00:00:00,070\r\n000002\r\n\r\n"
            "3\r\n00:00:00,070 --> 00:00:00,110\r\n000003\r\n\r\n");
}

TEST_F(SrtTest, TheSheetsFrameRateSetsTheFrames) {
  // The handler finds the frame rate by going from the column entry to its sheet, scene and movie,
  // so each link has to be set before the entry is passed as context.
  XsheetRecord xsheet = {};
  SceneRecord scene = {};
  MovieRecord movie = {};
  scene.movie = &movie;
  xsheet.scene = &scene;
  ColumnEntry level = {};
  level.xsheet = &xsheet;
  AttributeRecord* item = sound(48000, 96000, {{48000, "x", false}});
  movie.frame_rate = 24 * 256;  // 2000 samples a frame: frame 24 from 47500 to 49500
  // Times are cut to whole milliseconds: 47500 / 48 = 989.58 becomes 989, and 49500 / 48 = 1031.25
  // becomes 1031.
  EXPECT_EQ(written(item, false, &level), "1\r\n00:00:00,989 --> 00:00:01,031\r\nx\r\n\r\n");
  movie.frame_rate = 0;  // no rate: 25 frames per second
  EXPECT_EQ(written(item, false, &level), "1\r\n00:00:00,990 --> 00:00:01,030\r\nx\r\n\r\n");
}

TEST_F(SrtTest, FfprobeReadsTheEntries) {
  AttributeRecord* item = sound(44100, 44100 * 200, {{0, "first", false}, {44100, "second", true},
                                                     {150 * 44100, "third", false}});
  written(item, false);
  int status = 0;
  const std::string out = run_output("ffprobe -v error -show_entries packet=pts_time,duration_time "
                                     "-of csv=p=0 '" + dir_ + "/out.srt'", &status);
  EXPECT_EQ(status, 0);
  // Only the first entry is 30 ms long, because its start is cut at zero. The third marker, at 150
  // seconds, appears 10 ms early like the others.
  EXPECT_EQ(out, "0.000000,0.030000\n0.990000,0.040000\n149.990000,0.040000\n");
}

TEST_F(SrtTest, RequestsItCannotServeAreRefused) {
  AttributeRecord* item = sound(44100, 1000, {});
  AttributeRecord* picture = new_item();
  picture->tag = 'P';
  // Each case breaks one condition: a picture is asked for, reading is asked for, or the item's
  // tag is not that of a sound.
  const struct {
    uint32_t flags;
    AttributeRecord* item;
  } cases[] = {
      {kFileWrites | kFilePicture, item},
      {kFileReads | kFileSound, item},
      {kFileWrites | kFileSound, picture},
  };
  for (const auto& c : cases) {
    FileTransfer t{};
    t.flags = c.flags;
    t.object = c.item;
    EXPECT_EQ(srt_create(&t), STATUS_DENIED);
    // A refused request must leave no state behind, as the test never calls srt_destroy for it.
    EXPECT_EQ(t.state, nullptr);
  }
  EXPECT_EQ(srt_probe(nullptr), 950);
  FileTransfer t{};
  EXPECT_EQ(srt_probe(&t), 0);
}

TEST_F(SrtTest, AWriteThatFailsAnswers1008) {
  AttributeRecord* item = sound(44100, 88200, {{0, "hello", false}});
  FileTransfer t{};
  t.flags = kFileWrites | kFileSound;
  t.object = item;
  // On Linux this device opens normally but fails each write for lack of space, so creation
  // succeeds and the error has to come out of srt_write.
  t.file = open("/dev/full", O_WRONLY | O_CLOEXEC);
  ASSERT_GE(t.file, 0);
  ASSERT_EQ(srt_create(&t), STATUS_OK);
  EXPECT_EQ(srt_write(&t), STATUS_IO);
  srt_destroy(&t);
  close(t.file);
}

TEST_F(SrtTest, AnItemWithoutHeaderWritesNothingAndSucceeds) {
  // Without a header there is no rate or length to work from. The item still passes srt_create,
  // and the write must end as a success.
  AttributeRecord* item = new_item();
  FileTransfer t{};
  t.flags = kFileWrites | kFileSound;
  t.object = item;
  t.file = open((dir_ + "/none.srt").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0664);
  ASSERT_EQ(srt_create(&t), STATUS_OK);
  EXPECT_EQ(srt_write(&t), STATUS_OK);
  // Progress must reach its full value even when no entry was written.
  EXPECT_EQ(t.progress, 255);
  srt_destroy(&t);
  close(t.file);
  EXPECT_TRUE(file_bytes(dir_ + "/none.srt").empty());
}

}  // namespace
