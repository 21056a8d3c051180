/*
 * Checks how a file handler is chosen and how handler options are read and handed out. A choice
 * passes over registered handlers that lack a requested capability bit, then compares the probe
 * scores of the rest: at least 500 is needed, the highest wins, and the latest registration wins a
 * tie. Loading hands the probe a transfer with the file's first twelve bytes, saving hands it
 * null, so one function can answer both questions. The option tests use plain HandlerOptions
 * records and the bit counter that lives in the file module.
 */
#include "files/file_handler.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "files/file_module.h"
#include "files_test_support.h"
#include "foundation/handle_memory.h"
#include "tests/support/fresh_process.h"

namespace {
Status no_op(FileTransfer*) { return STATUS_OK; }

// A null transfer gives false, which makes the readers built on this answer 0 to a save. offset +
// n must stay within the twelve bytes of head; the largest use is 8 + 4.
bool head_is(const FileTransfer* t, const char* bytes, size_t n, size_t offset = 0) {
  return t && std::memcmp(t->head + offset, bytes, n) == 0;
}

int32_t png_probe(FileTransfer* t) { return head_is(t, "\x89PNG\r\n\x1a\n", 8) ? 1000 : 0; }
// The length is passed along because both magics contain a zero byte, which string functions would
// take for the end. II and MM are the two byte orders of TIFF.
int32_t tiff_probe(FileTransfer* t) {
  return head_is(t, "II*\0", 4) || head_is(t, "MM\0*", 4) ? 1000 : 0;
}
// Bytes 4 to 7 hold the RIFF size and vary by file, so they are skipped and the form type is
// compared at offset 8.
int32_t wave_probe(FileTransfer* t) {
  return head_is(t, "RIFF", 4) && head_is(t, "WAVE", 4, 8) ? 1000 : 0;
}
int32_t avi_probe(FileTransfer* t) {
  return head_is(t, "RIFF", 4) && head_is(t, "AVI ", 4, 8) ? 1000 : 0;
}
// Any RIFF file is perhaps an AVI: a weaker claim that an exact magic must beat.
int32_t riff_probe(FileTransfer* t) { return head_is(t, "RIFF", 4) ? 600 : 0; }
// Plain text might be a camera-move file, but only just.
int32_t text_probe(FileTransfer* t) {
  if (!t) return 0;
  // One byte outside printable ASCII, even a line break, rejects the head. The score of 500 is the
  // lowest that can win, so any surer handler goes first.
  for (uint8_t c : t->head) {
    if (c < 0x20 || c > 0x7E) return 0;
  }
  return 500;
}
// One point under the winning score, to test the threshold from below.
int32_t never_probe(FileTransfer*) { return 499; }
int32_t sure_probe(FileTransfer*) { return 1000; }
// Scores only for a save, where the transfer is null. Its 900 lies below the 1000 of
// sequence_probe, so the movie writer loses whenever both are considered.
int32_t writer_probe(FileTransfer* t) { return t ? 0 : 900; }
int32_t sequence_probe(FileTransfer* t) { return t ? 0 : 1000; }

// Probes are plain function pointers and carry no state, so the count has to live outside them; a
// test resets it before its request.
int g_counted_probes = 0;
int32_t counted_probe(FileTransfer*) {
  ++g_counted_probes;
  return 1000;
}

constexpr uint32_t kPictureReader = kFileLevelItem | kFilePicture | kFileReads | kFileOneFile;

// The initialisers go by position and must follow the field order of FileHandler. Only the tag,
// the probe and the capabilities differ between handlers here.
FileHandler handler(Tag tag, int32_t (*probe)(FileTransfer*), uint32_t capabilities) {
  return FileHandler{no_op, no_op, probe, no_op, nullptr, tag, capabilities, "x", nullptr,
                     nullptr};
}

const FileHandler kPng = handler(make_tag("PNGA"), png_probe, kPictureReader);
const FileHandler kTiff = handler(make_tag("TIFF"), tiff_probe, kPictureReader);
const FileHandler kWave =
    handler(make_tag("WAVE"), wave_probe, kFileLevelItem | kFileSound | kFileReads);
const FileHandler kAvi = handler(make_tag("AVIA"), avi_probe, kPictureReader | kFileScene);
const FileHandler kRiff = handler(make_tag("RIFX"), riff_probe, kPictureReader | kFileScene);
const FileHandler kText = handler(make_tag("MVTX"), text_probe, kPictureReader);
const FileHandler kNever = handler(make_tag("NEVR"), never_probe, kPictureReader);

class HandlerRegistry : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(init_mem(), STATUS_OK); }
  // The records belong to the fixture, so they leave the registry before memory handling ends and
  // the fixture is destroyed.
  void TearDown() override {
    for (int i = 0; i < count_; ++i) class_unregister(&records_[i]);
    exit_mem();
  }
  void add(const FileHandler* h) {
    records_[count_] = ClassRecord{};
    // A failed ASSERT_EQ returns from add at once, so count_ covers only records that really were
    // registered and TearDown touches no others.
    ASSERT_EQ(file_handler_register(&records_[count_], h, "name"), STATUS_OK);
    ++count_;
  }
  // head must hold at least twelve bytes, as that many are copied whatever its length. The mask
  // keeps just the request bits that matter for selecting a loader, and kFileReads is added to
  // shut out pure writers.
  static const FileHandler* load_choice(const std::string& head, uint32_t request) {
    FileTransfer t{};
    std::memcpy(t.head, head.data(), 12);
    return file_handler_choose(&t, nullptr, (request & kLoadSelectMask) | kFileReads);
  }

  ClassRecord records_[8];
  int count_ = 0;
};
}  // namespace

// kRiff is registered after kAvi and yet loses to it on AVI data, 600 against 1000, so the order
// counts only between equal scores. For WAVE data under a picture request, kWave is filtered out
// and the 600 of kRiff is enough.
TEST_F(HandlerRegistry, ProbingPicksTheHandlerOfTheFirstTwelveBytes) {
  for (const FileHandler* h : {&kPng, &kTiff, &kWave, &kAvi, &kRiff, &kText, &kNever}) add(h);
  struct Case {
    // Heads with zero bytes are built with an explicit length of 12, since a plain literal would
    // end at the first zero.
    std::string head;
    uint32_t request;
    const FileHandler* expected;
  };
  const Case cases[] = {
      {std::string("\x89PNG\r\n\x1a\n\0\0\0\x0d", 12), kFilePicture, &kPng},
      {std::string("II*\0\x08\0\0\0\0\0\0\0", 12), kFilePicture, &kTiff},
      {std::string("MM\0*\0\0\0\x08\0\0\0\0", 12), kFilePicture, &kTiff},
      {std::string("RIFF\x24\0\0\0WAVE", 12), kFileSound, &kWave},
      {std::string("RIFF\x24\0\0\0AVI ", 12), kFilePicture, &kAvi},
      // A sound request never sees the picture readers, a picture request never the WAVE one.
      {std::string("RIFF\x24\0\0\0WAVE", 12), kFilePicture, &kRiff},
      {std::string("RIFF\x24\0\0\0AVI ", 12), kFileSound, nullptr},
      // The scene bit leaves only the handlers that carry it.
      {std::string("RIFF\x24\0\0\0AVI ", 12), kFileScene, &kAvi},
      {"TAMLO CAMERA", kFilePicture, &kText},
      {std::string("\0\0\0\0\0\0\0\0\0\0\0\0", 12), kFilePicture, nullptr},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(load_choice(c.head, c.request), c.expected) << c.head;
  }
}

TEST_F(HandlerRegistry, EqualScoresGoToTheHandlerRegisteredLast) {
  const FileHandler first = handler(make_tag("ONE_"), sure_probe, kPictureReader);
  const FileHandler second = handler(make_tag("TWO_"), sure_probe, kPictureReader);
  add(&first);
  add(&second);
  EXPECT_EQ(load_choice("abcdefghijkl", kFilePicture), &second);
  // Registering again puts the handler at the end of the order, so the tie now falls to first.
  // Slot 0 is reused and count_ stays 2, which still matches the records TearDown has to remove.
  class_unregister(&records_[0]);
  records_[0] = ClassRecord{};
  ASSERT_EQ(file_handler_register(&records_[0], &first, "again"), STATUS_OK);
  EXPECT_EQ(load_choice("abcdefghijkl", kFilePicture), &first);
}

TEST_F(HandlerRegistry, A499NeverWinsAnd500Does) {
  add(&kNever);
  EXPECT_EQ(load_choice("plain text!!", kFilePicture), nullptr);
  add(&kText);
  EXPECT_EQ(load_choice("plain text!!", kFilePicture), &kText);
  FileTransfer t{};
  std::memcpy(t.head, "plain text!!", 12);
  // Naming a handler does not bypass its probe: 499 is too low here as well.
  EXPECT_EQ(file_handler_find(&t, &kNever, kFilePicture | kFileReads), nullptr);
  EXPECT_EQ(file_handler_find(&t, &kText, kFilePicture | kFileReads), &kText);
  // A given handler must still carry every bit asked for.
  EXPECT_EQ(file_handler_find(&t, &kText, kFileSound | kFileReads), nullptr);
}

// One handler lacks the picture bit and the other the read bit that load_choice adds. A count of 0
// proves that the bits are compared before a probe runs, not merely that the result is dropped.
TEST_F(HandlerRegistry, RequestBitsKeepOtherHandlersFromBeingProbed) {
  const FileHandler no_picture =
      handler(make_tag("SNDX"), counted_probe, kFileLevelItem | kFileSound | kFileReads);
  const FileHandler no_read =
      handler(make_tag("WRTX"), counted_probe, kPictureReader & ~kFileReads);
  add(&no_picture);
  add(&no_read);
  g_counted_probes = 0;
  EXPECT_EQ(load_choice("abcdefghijkl", kFileLevelItem | kFilePicture), nullptr);
  EXPECT_EQ(g_counted_probes, 0);
}

// The sequence writer has the higher score and the later registration, so only its missing
// kFileOneFile bit can make the movie writer win.
TEST_F(HandlerRegistry, OneFileSaveNeverConsidersSequenceWriters) {
  const FileHandler sequence =
      handler(make_tag("SEQX"), sequence_probe, kFileXsheet | kFileRendered | kFileWrites);
  const FileHandler movie = handler(make_tag("MOVX"), writer_probe,
                                    kFileXsheet | kFileRendered | kFileWrites | kFileOneFile);
  add(&movie);
  add(&sequence);
  uint32_t request = kFileXsheet | kFileRendered;
  EXPECT_EQ(file_handler_choose(nullptr, nullptr, request | kFileWrites), &sequence);
  EXPECT_EQ(file_handler_choose(nullptr, nullptr, request | kFileOneFile | kFileWrites), &movie);
  // Readers answer 0 to the save probe and writers are never asked to load.
  EXPECT_EQ(load_choice("abcdefghijkl", request), nullptr);
}

TEST_F(HandlerRegistry, RegisteringATagTwiceIsRefused) {
  add(&kPng);
  const FileHandler other = handler(make_tag("PNGA"), sure_probe, kPictureReader);
  // This record never enters the registry, so it needs no unregistering; the first handler keeps
  // the tag and its display name.
  ClassRecord record{};
  EXPECT_EQ(file_handler_register(&record, &other, "other"), STATUS_EXISTS);
  EXPECT_STREQ(file_handler_display_name(&records_[0]), "name");
}

TEST(HandlerOptions, ReadsFallBackWithoutAnOptionBit) {
  HandlerOptions options;
  handler_options_init(&options);
  for (uint32_t id : options.text_ids) EXPECT_EQ(id, 0u);
  EXPECT_EQ(options.bits[3], kNoOptionBit);
  EXPECT_EQ(options.more[1], kNoOptionBit);
  EXPECT_EQ(handler_option_bit(0x2000000, 0xFFFFFFFF, nullptr, 0), 0x2000000u);
  EXPECT_EQ(handler_option_bit(0x2000000, 0xFFFFFFFF, &options, 0), 0x2000000u);
  // The slot holds a bit number, not a mask: 5 selects 1 << 5 = 0x20 from the word, and the first
  // argument no longer counts.
  options.bits[0] = 5;
  EXPECT_EQ(handler_option_bit(0x2000000, 0x20, &options, 0), 0x20u);
  EXPECT_EQ(handler_option_bit(0x2000000, 0x10, &options, 0), 0u);

  // Without an option the level from 0 to 255 decides, and 128 is the first value that counts as
  // on.
  EXPECT_EQ(handler_option_flag(128, 0, nullptr), 1u);
  EXPECT_EQ(handler_option_flag(127, 0, nullptr), 0u);
  struct Level {
    int32_t level, levels;
    uint32_t word;
    bool with_option;
    int32_t expected;
  };
  // Without an option the results fit level * levels / 256 rounded down: 200 * 4 / 256 gives 3 and
  // 200 * 3 / 256 gives 2. With one, the value comes from the word starting at bit 6, and a stored
  // 3 with three levels yields 2, the highest level.
  const Level levels[] = {
      {200, 4, 0, false, 3}, {200, 3, 0, false, 2}, {0, 4, 0, false, 0},
      {255, 4, 0, false, 3}, {0, 3, 3u << 6, true, 2}, {0, 4, 1u << 6, true, 1},
  };
  options.more[1] = 6;
  for (const Level& l : levels) {
    EXPECT_EQ(handler_option_level(l.level, l.levels, l.word, l.with_option ? &options : nullptr),
              l.expected)
        << l.level << " " << l.levels;
  }
  EXPECT_EQ(handler_option_flag(0, 1u << 6, &options), 1u);
  EXPECT_EQ(handler_option_flag(255, 0, &options), 0u);
}

// The counter belongs to the file module, so the test needs a process where that module has not
// been started.
TEST(HandlerOptions, BitsAreHandedOutUntilTheWordIsFull) {
  run_in_fresh_process([] {
    Problems p;
    p.expect(handler_option_bit_new() == -1, "a bit without the file module");
    p.expect(handler_option_defaults_set(0x30) == 0x30, "defaults without the module");
    data_tree_use();
    p.expect(init_file() == STATUS_OK, "init_file");
    // Bits 0 to 30 are handed out, 31 in all; the top bit of the word is never given away.
    for (int i = 0; i < 31; ++i) p.expect(handler_option_bit_new() == i, "bit " + std::to_string(i));
    p.expect(handler_option_bit_new() == -1, "a 32nd bit");
    exit_file();
    init_file();
    // Ending and starting the module resets the counter. A pair is named by its lower bit, so
    // fifteen pairs take bits 0 to 29.
    for (int i = 0; i < 15; ++i) {
      p.expect(handler_option_pair_new() == 2 * i, "pair " + std::to_string(i));
    }
    p.expect(handler_option_pair_new() == -1, "a 16th pair");
    // The refused pair used nothing up, so bit 30 is still there for a single option.
    p.expect(handler_option_bit_new() == 30, "the last single bit after the pairs");
    p.expect(handler_option_defaults_set(2u << 4) == 0x20, "defaults");
    // New defaults are joined to the earlier ones: 0x20 and 1 give 0x21.
    p.expect(handler_option_defaults_set(1) == 0x21, "defaults add up");
    exit_file();
    return p.text;
  });
}
