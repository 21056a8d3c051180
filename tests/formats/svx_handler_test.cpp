// 8SVX sounds: hand-made files for the reader's rules (voice header sizes, block sizes, stereo
// records), the writer's head, rates and pad byte, refused items, and interchange with sox and
// ffmpeg both ways.
#include "formats/svx_handler.h"

#include <cstdio>

#include "sound/sample_arrays.h"
#include "sound/sample_codes.h"
#include "sound/sound_item.h"
#include "tests/formats/format_fixture.h"
#include "tests/support/image_tools.h"

namespace {

using Bytes = std::vector<uint8_t>;
constexpr uint32_t kLoadSound = kFileLevelItem | kFileSound | kFileReads;
constexpr uint32_t kSaveSound = kFileLevelItem | kFileSound | kFileWrites;

Bytes vhdr(uint32_t samples, uint16_t rate, size_t size = 20) {
  // The rate ends at byte 14, so the buffer has at least that size while the fields are written
  // and is brought to the requested size afterwards. A size of 13 thus loses the low byte of the
  // rate, and a larger one is filled up with zeros.
  Bytes b(std::max<size_t>(size, 14), 0);
  be32_write(&b[0], samples);
  be16_write(&b[12], rate);
  b.resize(size);
  return b;
}

Bytes svx_file(const Bytes& voice, const Bytes& body, bool stereo = false) {
  Bytes f = {'F', 'O', 'R', 'M', 0, 0, 0, 0, '8', 'S', 'V', 'X'};
  iff_chunk(&f, "VHDR", voice);
  // The value 6 marks stereo; the writer's test expects 2 for mono. In a stereo file the body
  // holds the whole left channel and then the whole right one.
  if (stereo) iff_chunk(&f, "CHAN", {0, 0, 0, 6});
  iff_chunk(&f, "BODY", body);
  // The size can only be filled in once all chunks are there. It leaves out the 8 bytes of the
  // FORM name and of the size word itself.
  be32_write(&f[4], uint32_t(f.size() - 8));
  return f;
}

// The samples of each channel of a sound item, on the 16-bit scale.
struct Channels {
  uint32_t rate = 0;
  std::vector<int64_t> left, right;
  std::vector<uint32_t> block_counts;
};

// Decodes the item's blocks in record order and joins them per channel, so tests can compare whole
// channels wherever the block borders fall. The block sizes are kept separately for the tests that
// look at them.
Channels item_samples(AttributeRecord* item) {
  Channels out;
  const SoundHeader h = sound_header_read(item->next);
  out.rate = h.rate;
  for (AttributeRecord* r = attribute_record(item->next); r; r = attribute_record(r->next)) {
    // The header's coding decides which tag its sample blocks carry; the header itself and other
    // records are skipped.
    if (r->tag != sound_block_tag(h.coding)) continue;
    const uint32_t n = sound_block_count(r);
    out.block_counts.push_back(n);
    std::vector<int64_t> values(n);
    // The samples follow a 4-byte count.
    const uint8_t* p = attribute_data(r) + 4;
    const uint8_t* end = attribute_data(r) + r->size;
    for (int c = 0; c < (h.stereo ? 2 : 1); ++c) {
      // The decoder returns the place where it stopped, which is where the right channel begins in
      // a stereo block. A null return ends the reading with the samples gathered so far.
      p = sound_samples_decode(p, end, values.data(), h.bits, h.coding, n);
      EXPECT_NE(p, nullptr);
      if (!p) return out;
      (c ? out.right : out.left).insert((c ? out.right : out.left).end(), values.begin(), values.end());
    }
  }
  return out;
}

// Signed 8-bit samples brought to the 16-bit scale: byte 0x01 becomes 256 and byte 0x80 becomes
// -32768.
std::vector<int64_t> scaled(const Bytes& bytes) {
  std::vector<int64_t> v;
  for (uint8_t b : bytes) v.push_back(int64_t(int8_t(b)) * 256);
  return v;
}

Bytes ramp(size_t n, int step) {
  Bytes b;
  // The values wrap at 256: with step 3, index 86 gives 258 and is stored as 2. A step of -2
  // stores 254 at index 1, which reads as -2 when signed.
  for (size_t i = 0; i < n; ++i) b.push_back(uint8_t(int(i) * step));
  return b;
}

class Svx : public FormatTest {
 protected:
  void TearDown() override {
    // The work buffer is given back after each test, before the base fixture is taken down.
    samples_work_buffer_free();
    FormatTest::TearDown();
  }
  // The new item is handed back even when the load fails, so that a test can check what the
  // failure left in it.
  Status load(const Bytes& bytes, AttributeRecord** item, int* runs = nullptr) {
    std::string p = path("in.8svx");
    write_all(p, bytes);
    *item = new_item();
    return step(&kSvxHandler, p, kLoadSound, *item, 255, 0, runs);
  }
  // A sound item of 16-bit samples in XOR-delta blocks of at most block samples.
  AttributeRecord* sound(uint32_t rate, const std::vector<int64_t>& left,
                         const std::vector<int64_t>& right = {}, uint32_t block = 4000) {
    AttributeRecord* item = new_item();
    item->tag = kSoundKind;
    AttributeRecord* header = attribute_add(&item->next, kSoundHeaderSize);
    header->tag = kSoundHeaderTag;
    uint8_t* d = attribute_data(header);
    // Header fields by offset: the rate at 0 and again at 4, the samples per channel at 8, then
    // single bytes for the bits, the coding and the stereo flag.
    be32_write(d, rate);
    be32_write(d + 4, rate);
    be32_write(d + 8, uint32_t(left.size()));
    d[12] = 16;
    d[13] = kCodingXorDelta;
    d[14] = right.empty() ? 0 : 1;
    d[15] = 0;
    AttributeRecord* last = header;
    const int channels = right.empty() ? 1 : 2;
    // The right channel is read at the same positions, so it must be as long as the left one. With
    // the default block, 9000 samples become blocks of 4000, 4000 and 1000.
    for (size_t at = 0; at < left.size(); at += block) {
      const uint32_t n = uint32_t(std::min<size_t>(block, left.size() - at));
      const uint64_t bytes = sound_encoded_size(n, 16, kCodingXorDelta) * channels;
      // Room for the count and for the coded bytes of both channels, rounded up to a multiple of
      // 4: 4001 coded bytes would take 4 + 4004.
      AttributeRecord* r = attribute_add(&last->next, uint32_t(4 + ((bytes + 3) & ~3ull)));
      r->tag = kSoundXorBlockTag;
      uint8_t* p = attribute_data(r);
      be32_write(p, n);
      p += 4;
      // Moving on by the coded size puts the right channel directly behind the left, with no
      // padding between them, as item_samples expects.
      p += sound_samples_encode(left.data() + at, p, n, 16, kCodingXorDelta);
      if (channels == 2) sound_samples_encode(right.data() + at, p, n, 16, kCodingXorDelta);
      // The next block is added behind this one, which keeps the records in playing order.
      last = r;
    }
    return item;
  }
  Bytes save(AttributeRecord* item, int32_t rate = 0, Status* status = nullptr) {
    std::string p = path("out.8svx");
    const Status s = step(&kSvxHandler, p, kSaveSound, item, 255, rate);
    // Without a status pointer a failed save fails the test. With one the caller judges the
    // result, and whatever the file holds is returned in either case.
    if (status) *status = s;
    else EXPECT_EQ(s, STATUS_OK);
    return read_all(p);
  }
};

TEST_F(Svx, Probe) {
  FileTransfer t{};
  // An octal escape takes at most three digits, so the last one is the fourth zero byte and the 8
  // after it is the first letter of 8SVX.
  std::memcpy(t.head, "FORM\0\0\0\0008SVX", 12);
  EXPECT_EQ(svx_probe(&t), 1000);
  std::memcpy(t.head + 8, "ILBM", 4);
  EXPECT_EQ(svx_probe(&t), 0);
  EXPECT_EQ(svx_probe(nullptr), 990);
}

TEST_F(Svx, ReadsBothVoiceHeaderSizes) {
  const Bytes body = ramp(301, 3);
  // Fourteen bytes end right after the rate, the last field these tests fill in.
  for (const size_t size : {size_t(20), size_t(14)}) {
    AttributeRecord* item;
    ASSERT_EQ(load(svx_file(vhdr(301, 8000, size), body), &item), STATUS_OK) << size;
    const Channels c = item_samples(item);
    EXPECT_EQ(c.rate, 8000u);
    EXPECT_EQ(c.left, scaled(body)) << size;
    EXPECT_TRUE(c.right.empty());
  }
}

TEST_F(Svx, BlockSizeFollowsTheRate) {
  // The sizes follow a third of the rate but do not drop below 4096: 48000 gives 16000, 22050
  // gives 7344, a little under 7350, and 12287, whose third is 4095, stays at 4096.
  const struct {
    uint16_t rate;
    uint32_t block;
  } cases[] = {{8000, 4096}, {22050, 7344}, {12287, 4096}, {48000, 16000}};
  for (const auto& c : cases) {
    AttributeRecord* item;
    ASSERT_EQ(load(svx_file(vhdr(20000, c.rate), ramp(20000, 1)), &item), STATUS_OK);
    const Channels s = item_samples(item);
    ASSERT_FALSE(s.block_counts.empty());
    // Only the first block is sure to be full: at 22050, the 20000 samples leave a shorter last
    // block of 5312.
    EXPECT_EQ(s.block_counts[0], c.block) << c.rate;
    EXPECT_EQ(s.left.size(), 20000u);
  }
}

TEST_F(Svx, StereoRecordsHoldBothChannels) {
  Bytes body = ramp(1000, 1);
  const Bytes right = ramp(1000, -2);
  body.insert(body.end(), right.begin(), right.end());
  AttributeRecord* item;
  // The voice header counts samples per channel, so 1000 stands for a body of 2000 bytes.
  ASSERT_EQ(load(svx_file(vhdr(1000, 8000), body, true), &item), STATUS_OK);
  const Channels c = item_samples(item);
  EXPECT_EQ(c.left, scaled(ramp(1000, 1)));
  EXPECT_EQ(c.right, scaled(right));
  EXPECT_EQ(sound_header_read(item->next).stereo, 1);
}

TEST_F(Svx, DamagedFilesLeaveTheItemEmpty) {
  // Put together by hand, since svx_file always adds a BODY.
  Bytes no_body = {'F', 'O', 'R', 'M', 0, 0, 0, 0, '8', 'S', 'V', 'X'};
  iff_chunk(&no_body, "VHDR", vhdr(10, 8000));
  be32_write(&no_body[4], uint32_t(no_body.size() - 8));
  Bytes cut = svx_file(vhdr(100, 8000), ramp(100, 1));
  // Only the file gets shorter; the chunk sizes inside still promise all 100 bytes.
  cut.resize(cut.size() - 40);
  Bytes cut_stereo = svx_file(vhdr(50, 8000), ramp(100, 1), true);
  // Of the 50 bytes per channel the left ones are all there and the right ones end after 40, so
  // the failure comes when half of the sound could already be read.
  cut_stereo.resize(cut_stereo.size() - 10);
  const struct {
    const char* what;
    Bytes file;
  } cases[] = {
      {"voice header of 13 bytes", svx_file(vhdr(10, 8000, 13), ramp(10, 1))},
      {"voice header of 8191 bytes", svx_file(vhdr(10, 8000, 8191), ramp(10, 1))},
      {"rate 0", svx_file(vhdr(10, 0), ramp(10, 1))},
      {"no BODY", no_body},
      {"file ending inside the BODY", cut},
      {"stereo file ending inside the right channel", cut_stereo},
  };
  for (const auto& c : cases) {
    AttributeRecord* item;
    EXPECT_EQ(load(c.file, &item), STATUS_DAMAGED) << c.what;
    // A failed load must leave neither records nor a kind in the item, even if it had begun to
    // read samples.
    EXPECT_EQ(item->next, 0u) << c.what;
    EXPECT_EQ(item->tag, 0) << c.what;
  }
  // A whole BODY shorter than the voice header says gives the samples it holds.
  AttributeRecord* item;
  ASSERT_EQ(load(svx_file(vhdr(100, 8000), ramp(60, 1)), &item), STATUS_OK);
  EXPECT_EQ(item_samples(item).left.size(), 60u);
}

TEST_F(Svx, WriterHeadRateAndPad) {
  std::vector<int64_t> samples(301);
  // Multiples of 256 lose nothing in 8 bits, so the bytes written can be compared exactly.
  for (size_t i = 0; i < samples.size(); ++i) samples[i] = int64_t(i % 200) * 256 - 100 * 256;
  const Bytes f = save(sound(22050, samples));
  // The head is 12 bytes of FORM, 28 of VHDR, 12 of CHAN and 8 of BODY name and size. The 301
  // samples take one more byte to end at an even offset.
  ASSERT_EQ(f.size(), 60u + 302u);
  EXPECT_EQ(std::string(f.begin(), f.begin() + 4), "FORM");
  // The 362 bytes of the file less the first 8, so the pad byte is included here, while the BODY
  // size below remains 301.
  EXPECT_EQ(be32_read(&f[4]), 354u);
  EXPECT_EQ(std::string(f.begin() + 8, f.begin() + 16), "8SVXVHDR");
  EXPECT_EQ(be32_read(&f[16]), 20u);
  EXPECT_EQ(be32_read(&f[20]), 301u);
  EXPECT_EQ(be16_read(&f[32]), 22050u);
  EXPECT_EQ(be32_read(&f[48]), 2u);  // CHAN: mono
  EXPECT_EQ(be32_read(&f[56]), 301u);
  EXPECT_EQ(f.back(), 0);
  for (size_t i = 0; i < samples.size(); ++i) ASSERT_EQ(int8_t(f[60 + i]), samples[i] >> 8) << i;

  // 1000 samples at 22050 written at 11025: 500 samples and the new rate.
  const Bytes half = save(sound(22050, std::vector<int64_t>(1000, 256)), 11025);
  EXPECT_EQ(be32_read(&half[20]), 500u);
  EXPECT_EQ(be16_read(&half[32]), 11025u);
  EXPECT_EQ(be32_read(&half[56]), 500u);
  // An even number of samples gets no pad byte: 60 + 500.
  EXPECT_EQ(half.size(), 560u);
}

TEST_F(Svx, WriterRefusesItemsItCannotWrite) {
  AttributeRecord* no_header = new_item();
  // The item is of the sound kind but has no header record, and the refusal must come before
  // anything is written.
  no_header->tag = kSoundKind;
  Status status;
  EXPECT_TRUE(save(no_header, 0, &status).empty());
  EXPECT_EQ(status, STATUS_DENIED);

  AttributeRecord* three = sound(8000, std::vector<int64_t>(10, 0));
  auto* header = static_cast<uint8_t*>(attribute_find_simple(three->next, 'H', 0, nullptr));
  // Byte 14 is the stereo flag, 0 or 1 in the items made by sound(); the value 2 is refused.
  header[14] = 2;
  save(three, 0, &status);
  EXPECT_EQ(status, STATUS_DENIED);
}

TEST_F(Svx, StereoRoundTrip) {
  std::vector<int64_t> left(9000), right(9000);
  for (size_t i = 0; i < left.size(); ++i) {
    // Runs through all 256 values a signed byte can hold, from -32768 to 32512, so both ends of
    // the range are tested on the way out and back.
    left[i] = int64_t(i % 256) * 256 - 32768;
    right[i] = -int64_t(i % 100) * 256;
  }
  const Bytes f = save(sound(16000, left, right));
  EXPECT_EQ(be32_read(&f[48]), 6u);
  AttributeRecord* item;
  ASSERT_EQ(load(f, &item), STATUS_OK);
  const Channels c = item_samples(item);
  EXPECT_EQ(c.left, left);
  EXPECT_EQ(c.right, right);
}

TEST_F(Svx, SoxAndFfmpegReadOurFiles) {
  std::vector<int64_t> left(3001), right(3001);
  for (size_t i = 0; i < left.size(); ++i) {
    // The factors 7 and 3 are odd, so each channel goes through all 256 values, in different
    // orders; swapped channels would not match.
    left[i] = (int64_t(i * 7 % 256) - 128) * 256;
    right[i] = (int64_t(i * 3 % 256) - 128) * 256;
  }
  std::string interleaved;
  // The tools put out left and right in turn, while the file holds one channel after the other.
  for (size_t i = 0; i < left.size(); ++i) {
    interleaved.push_back(char(left[i] >> 8));
    interleaved.push_back(char(right[i] >> 8));
  }
  std::string mono;
  for (int64_t v : left) mono.push_back(char(v >> 8));
  const struct {
    bool stereo;
    const std::string& expected;
  } cases[] = {{false, mono}, {true, interleaved}};
  for (const auto& c : cases) {
    const std::string p = path(c.stereo ? "sox_stereo.8svx" : "sox_mono.8svx");
    write_all(p, save(c.stereo ? sound(11025, left, right) : sound(11025, left)));
    // Each tool is looked for on its own, so having just one of them still gives a comparison.
    if (tool_present("sox")) {
      EXPECT_EQ(command_output("sox -V1 '" + p + "' -t s8 -"), c.expected) << c.stereo;
      EXPECT_EQ(command_output("soxi -r '" + p + "'"), "11025\n");
    }
    if (tool_present("ffmpeg")) {
      EXPECT_EQ(command_output("ffmpeg -v error -i '" + p + "' -f s8 -"), c.expected) << c.stereo;
    }
  }
}

TEST_F(Svx, ReadsWhatSoxWrites) {
  if (!tool_present("sox")) GTEST_SKIP() << "sox missing";
  for (const char* channels : {"1", "2"}) {
    const std::string p = path("made.8svx");
    ASSERT_EQ(shell("sox -V1 -n -r 8000 -c " + std::string(channels) + " -b 8 '" + p +
                    "' synth 0.3 sine 440 sine 300"),
              0);
    // The expected samples are sox's own reading of the file it made, so the exact wave it
    // generated does not matter.
    const std::string raw = command_output("sox -V1 '" + p + "' -t s8 -");
    AttributeRecord* item;
    ASSERT_EQ(load(read_all(p), &item), STATUS_OK);
    const Channels c = item_samples(item);
    EXPECT_EQ(c.rate, 8000u);
    const bool stereo = channels[0] == '2';
    // Checked before the loop, which reads raw at indexes computed from the length of the left
    // channel: up to 2 * i + 1 in stereo.
    ASSERT_EQ(c.left.size() * (stereo ? 2 : 1), raw.size()) << channels;
    for (size_t i = 0; i < c.left.size(); ++i) {
      ASSERT_EQ(c.left[i], int64_t(int8_t(raw[stereo ? 2 * i : i])) * 256) << i;
      if (stereo) {
        ASSERT_EQ(c.right[i], int64_t(int8_t(raw[2 * i + 1])) * 256) << i;
      }
    }
  }
}

}  // namespace
