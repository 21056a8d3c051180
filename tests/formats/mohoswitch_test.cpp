// MohoSwitch data: the lines written from the markers of exposed sounds (changes only, "_" for
// an emptied frame, joined texts of one frame, a sound class left out, a sound starting later on
// the timeline), the file read back into markers on a silent sound (frame 1 read, "_" setting no
// marker, gaps filled), a write read back keeping every frame, and damaged input.
#include "tests/formats/timeline_fixture.h"  // first: gtest before the X headers

#include "formats/mohoswitch.h"
#include "sound/sound_item.h"

namespace {

// Checks a text format of numbered frame lines in both directions. Going out, sounds with markers
// are placed on the timeline and exported, and the bytes of the file are compared. Coming in, text
// is put in a file and run through the handler for single sounds, then the resulting item's
// records are walked for markers, rate and length. Written sounds run at 22050 samples a second
// and read ones at 11025, so the two sides are compared by frame number and not by sample
// position.
constexpr uint32_t kRate = 22050;
constexpr uint32_t kPerFrame = kRate / 25;  // 882 samples a frame

class MohoSwitch : public TimelineTest {
 public:
  void SetUp() override {
    TimelineTest::SetUp();
    // The 25 frames a second that kPerFrame and the 441 in read_back rest on.
    format(0, 0, 0, kFps25);
  }

  std::string written(const std::string& name) {
    std::vector<uint8_t> bytes = file_bytes(file(name));
    return std::string(bytes.begin(), bytes.end());
  }

  // Reads a file into a new item; the markers as "frame:text" at 25 frames a second.
  Status read_back(const std::string& text, std::vector<std::string>* markers,
                   uint32_t* samples = nullptr) {
    const std::string path = file("in.dat");
    {
      std::ofstream out(path, std::ios::binary);
      out << text;
    }
    const int fd = open(path.c_str(), O_RDONLY);
    FileTransfer t{};
    t.handler = &kMoswHandler;
    t.file = fd;
    t.flags = kFileReads | kFileSound;
    // The head must be filled before the run; reading it leaves the descriptor just past those 12
    // bytes, the length of "MohoSwitch1" and its line end.
    if (read(fd, t.head, 12) != 12) {
      close(fd);
      return STATUS_DAMAGED;  // as the generic load answers a file shorter than its head
    }
    items.push_back(0);
    AttributeRecord* item = attribute_add(&items.back(), 0);
    t.object = item;
    const Status status = run(&t);
    close(fd);
    // A failed read leaves the caller's markers and sample count untouched; the item stays in
    // items and is freed by TearDown.
    if (status != STATUS_OK) return status;
    EXPECT_EQ(item->tag, kSoundKind);
    for (MemHandle h = item->next; AttributeRecord* r = attribute_record(h); h = r->next) {
      if (r->tag != kSoundMarkerTag) continue;
      const uint32_t position = sound_marker_position(r);
      // 11025 / 25 = 441 samples a frame, so position 1102 gives frame 2 with 220 left over.
      markers->push_back(std::to_string(position / 441) + ":" + sound_marker_text_of(r));
      EXPECT_EQ(position % 441, 220u) << "marker at a frame's centre";
    }
    const SoundHeader header = sound_header_read(item->next);
    EXPECT_EQ(header.rate, 11025u);
    // The header's length has to equal the samples held by all the block records together.
    uint32_t blocks = 0;
    for (MemHandle h = item->next; AttributeRecord* r = attribute_record(h); h = r->next) {
      if (r->tag == kSoundXorBlockTag) blocks += sound_block_count(r);
    }
    EXPECT_EQ(blocks, header.length);
    if (samples) *samples = header.length;
    return status;
  }

  void TearDown() override {
    // The chains go first, while the base fixture is still set up.
    for (MemHandle& h : items) chain_free(&h, 0);
    TimelineTest::TearDown();
  }

  std::vector<MemHandle> items;
};

TEST_F(MohoSwitch, LinesFollowTheMarkersOfTheExposedSound) {
  ObjectId s = sound("s", {Samples(kPerFrame * 6)}, kRate);
  marker(s, 10, "AI");
  marker(s, 2 * kPerFrame + 5, "O");
  marker(s, 4 * kPerFrame + 1, "E");
  marker(s, 4 * kPerFrame + 400, "etc");
  expose(0, {{6, s}});
  ASSERT_EQ(export_to(&kMswtHandler, "a.dat", [](FileTransfer& t) { t.last_frame = 6; }), STATUS_OK);
  EXPECT_EQ(written("a.dat"), "MohoSwitch1\n1 AI\n2 _\n3 O\n4 _\n5 Eetc\n6 _\n");
}

TEST_F(MohoSwitch, ASoundExposedLaterShiftsItsLines) {
  ObjectId s = sound("s", {Samples(kPerFrame * 3)}, kRate);
  marker(s, 0, "M");
  marker(s, kPerFrame * 2, "B");
  expose(1, {{4, 0}, {3, s}});
  ASSERT_EQ(export_to(&kMswtHandler, "b.dat", [](FileTransfer& t) { t.last_frame = 8; }), STATUS_OK);
  EXPECT_EQ(written("b.dat"), "MohoSwitch1\n1 _\n5 M\n6 _\n7 B\n8 _\n");
}

TEST_F(MohoSwitch, DisabledMusicIsLeftOut) {
  ObjectId talk = sound("talk", {Samples(kPerFrame * 2)}, kRate);
  ObjectId music = sound("music", {Samples(kPerFrame * 2)}, kRate);
  marker(talk, kPerFrame + 3, "T");
  marker(music, 3, "LA");
  sound_class(music, 2);
  expose(0, {{2, talk}});
  expose(1, {{2, music}});
  ASSERT_EQ(export_to(&kMswtHandler, "c.dat", [](FileTransfer& t) { t.last_frame = 2; }), STATUS_OK);
  EXPECT_EQ(written("c.dat"), "MohoSwitch1\n1 LA\n2 T\n");
  ASSERT_EQ(export_to(&kMswtHandler, "d.dat", [](FileTransfer& t) {
              t.last_frame = 2;
              t.flags |= 0x4000000;
            }),
            STATUS_OK);
  EXPECT_EQ(written("d.dat"), "MohoSwitch1\n1 _\n2 T\n");
}

TEST_F(MohoSwitch, ReadingFillsGapsAndReadsFrameOne) {
  struct Case {
    std::string file;
    std::vector<std::string> markers;
    uint32_t frames;
  };
  // The last numbered line sets the length in frames. A text is repeated up to the next line, but
  // not across the gap from 1 to 150. Of two lines for frame 5 the first counts, and blank or
  // unnumbered lines are passed over.
  const Case cases[] = {
      {"MohoSwitch1\n3 AI\n7 O\n", {"2:AI", "3:AI", "4:AI", "5:AI", "6:O"}, 7},
      {"MohoSwitch1\r\n1 AI\r\n2 _\r\n3 O\r\n", {"0:AI", "2:O"}, 3},
      {"MohoSwitch1\n1 A\n\n5 B\n5 C\nx D\n9 E\n", {"0:A", "1:A", "2:A", "3:A", "4:B", "5:B", "6:B", "7:B", "8:E"}, 9},
      {"MohoSwitch1\n1 A\n150 B\n", {"0:A", "149:B"}, 150},
      {"MohoSwitch1\n", {}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    std::vector<std::string> markers;
    uint32_t samples = 0;
    ASSERT_EQ(read_back(c.file, &markers, &samples), STATUS_OK);
    EXPECT_EQ(markers, c.markers);
    EXPECT_EQ(samples, c.frames * 441);
  }
}

TEST_F(MohoSwitch, AWriteReadBackKeepsEveryFrame) {
  ObjectId s = sound("s", {Samples(kPerFrame * 5)}, kRate);
  marker(s, 10, "AI");
  marker(s, 2 * kPerFrame + 5, "O");
  marker(s, 3 * kPerFrame + 5, "U");
  expose(0, {{5, s}});
  ASSERT_EQ(export_to(&kMswtHandler, "w.dat", [](FileTransfer& t) { t.last_frame = 5; }), STATUS_OK);
  std::vector<std::string> markers;
  ASSERT_EQ(read_back(written("w.dat"), &markers), STATUS_OK);
  // Frame 1 stays without a marker because the file holds "2 _", which stops "AI" from being
  // carried on.
  EXPECT_EQ(markers, (std::vector<std::string>{"0:AI", "2:O", "3:U"}));
}

TEST_F(MohoSwitch, OneSoundItemWrittenByMosw) {
  ObjectId s = sound("s", {Samples(kPerFrame * 3)}, kRate);
  marker(s, 10, "AI");
  marker(s, 2 * kPerFrame + 5, "O");
  const int fd = open(file("item.dat").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0664);
  FileTransfer t{};
  t.handler = &kMoswHandler;
  t.file = fd;
  t.flags = kFileWrites | kFileSound;
  t.object = object_head(object_slot_find(scene, s));
  ASSERT_EQ(run(&t), STATUS_OK);
  close(fd);
  EXPECT_EQ(written("item.dat"), "MohoSwitch1\n1 AI\n2 _\n3 O\n");
}

TEST_F(MohoSwitch, ProbesAndDamagedFiles) {
  FileTransfer t{};
  std::memcpy(t.head, "MohoSwitch1\n", 12);
  EXPECT_EQ(mohoswitch_probe(&t), 1000);
  EXPECT_EQ(mohoswitch_probe(nullptr), 988);
  std::memcpy(t.head, "MohoSwitcH1\n", 12);
  EXPECT_EQ(mohoswitch_probe(&t), 0);
  EXPECT_EQ(mohoswitch_writer_probe(nullptr), 975);
  std::vector<std::string> markers;
  // Long enough to fill the head, but its twelfth byte is a space where the line end belongs.
  EXPECT_EQ(read_back("MohoSwitch1 without a line end", &markers), STATUS_DAMAGED);
  EXPECT_EQ(read_back("MohoSwitch1\n99999999999 A\n", &markers), STATUS_OK);
  EXPECT_TRUE(markers.empty());
  // A frame whose position does not fit the sound's 32-bit sample positions is not used.
  EXPECT_EQ(read_back("MohoSwitch1\n2000000000 A\n", &markers), STATUS_OK);
  EXPECT_TRUE(markers.empty());
}

}  // namespace
