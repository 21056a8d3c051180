// The WAV handler against independent tools: fixtures made with sox read back to the samples
// Python's wave module or numpy find in them; files it writes pass soxi and ffprobe with the
// right rate, channels, sample count and duration; what it cannot decode is refused with 1004
// and leaves the item as it was.
#include "sound/wav_handler.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "files/load_refusal.h"
#include "foundation/byte_order.h"
#include "tests/sound/wav_test_support.h"

namespace {

// Gives the handler tests a folder of their own below the test temporary directory. It is emptied
// and made again before each test, so a file one test wrote can't be read by the next.
class WavTest : public SoundTest {
 protected:
  void SetUp() override {
    SoundTest::SetUp();
    dir_ = temp_folder("wav");
  }
  std::string path(const std::string& name) const { return dir_ + "/" + name; }

  // Makes a fixture with sox; false when sox refused the arguments.
  bool sox(const std::string& name, const std::string& format, const std::string& synth) {
    // -n gives sox no input file, so synth makes the signal and the format options apply to the
    // output. -V1 keeps it quiet except for failures.
    const std::string command = "sox -V1 -n " + format + " '" + path(name) + "' synth " + synth;
    return std::system(command.c_str()) == 0;
  }

  // An item whose chain holds nothing yet (kind byte 0: a new item).
  AttributeRecord* empty_item() {
    // The tag is cleared by hand because the load tests watch it: a successful load turns it into
    // kSoundKind, while a refused one must leave it 0.
    AttributeRecord* item = new_item();
    item->tag = 0;
    return item;
  }

  std::string dir_;
};

// The probe needs both marks, "RIFF" at byte 0 and "WAVE" at byte 8. The other heads each break
// one of them: a RIFF file of another type, the big-endian RIFX, and an IFF FORM.
TEST(WavProbe, ScoresTheRiffWaveHeadOnly) {
  const struct {
    const char* head;
    int32_t score;
  } cases[] = {
      {"RIFF\x10\0\0\0WAVE", 1000},
      {"RIFF\x10\0\0\0AVI ", 0},
      {"RIFX\x10\0\0\0WAVE", 0},
      {"FORM\x10\0\0\08SVX", 0},
  };
  for (const auto& c : cases) {
    FileTransfer t{};
    // The heads hold zero bytes in their size field, so a string copy would stop after five bytes.
    // In the last head, \08 is a zero byte followed by the character 8, because 8 is no octal
    // digit, which keeps that head at 12 bytes too.
    std::memcpy(t.head, c.head, 12);
    EXPECT_EQ(wav_probe(&t), c.score) << c.head;
  }
  // With no transfer there is no head to compare, and the expected answer is the fixed score 991,
  // below the 1000 of a real match.
  EXPECT_EQ(wav_probe(nullptr), 991);
}

// Each sample width, integer and float, is loaded and compared sample by sample with what Python
// finds in the same file. The cuts end inside a frame: 3 bytes off 2-byte frames, 5 off 2-byte
// frames and 7 off 6-byte frames. A partial frame must therefore be dropped just as the Python
// reader drops it.
TEST_F(WavTest, SoxFixturesReadBackToTheSamplesOfAnIndependentReader) {
  const struct {
    const char* name;
    const char* format;
    const char* synth;
    bool list_chunks;
    int cut;  // bytes cut off the end
  } cases[] = {
      {"u8_mono.wav", "-r 8000 -c 1 -e unsigned -b 8", "0.7 sine 300-900", false, 0},
      {"s16_stereo.wav", "-r 44100 -c 2 -e signed -b 16", "0.4 sine 440 sine 660", false, 0},
      {"s24_mono.wav", "-r 48000 -c 1 -e signed -b 24", "0.5 whitenoise", false, 0},
      {"s32_stereo.wav", "-r 22050 -c 2 -e signed -b 32", "0.6 sine 100 whitenoise", false, 0},
      {"f32_mono.wav", "-r 44100 -c 1 -e float -b 32", "0.3 sine 1000 vol 0.9", false, 0},
      {"f64_stereo.wav", "-r 8000 -c 2 -e float -b 64", "0.9 sine 50 sine 3000", false, 0},
      {"s16_96k.wav", "-r 96000 -c 1 -e signed -b 16", "0.5 sine 20000", false, 0},
      {"s16_lists.wav", "-r 16000 -c 2 -e signed -b 16", "0.2 whitenoise", true, 0},
      {"s16_cut.wav", "-r 11025 -c 1 -e signed -b 16", "0.3 sine 500", false, 3},
      {"u8_stereo_cut.wav", "-r 8000 -c 2 -e unsigned -b 8", "0.3 sine 200 sine 400", false, 5},
      {"s24_stereo_cut.wav", "-r 32000 -c 2 -e signed -b 24", "0.2 whitenoise", false, 7},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(sox(c.name, c.format, c.synth));
    if (c.list_chunks) {
      ASSERT_EQ(std::system(wav_tool("add-list '" + path(c.name) + "'").c_str()), 0);
    }
    if (c.cut) {
      ASSERT_EQ(std::system(wav_tool("truncate '" + path(c.name) + "' " + std::to_string(c.cut)).c_str()), 0);
    }
    // Read after the chunks were added or the end cut off, so that both readers see the same
    // bytes. The check for more than 0 frames keeps two empty results from passing as agreement.
    const IndependentRead expected = python_read(path(c.name));
    ASSERT_GT(expected.frames, 0u);
    AttributeRecord* item = empty_item();
    ASSERT_EQ(load_path(path(c.name), item, wav_handler()), STATUS_OK);
    EXPECT_EQ(item->tag, kSoundKind);
    const SoundHeader h = sound_header_read(item->next);
    EXPECT_EQ(h.rate, expected.rate);
    EXPECT_EQ(h.stereo, expected.channels == 2 ? 1 : 0);
    EXPECT_EQ(h.length, expected.frames);
    const std::vector<Samples> got = item_samples(item);
    ASSERT_EQ(got.size(), expected.samples.size());
    for (size_t ch = 0; ch < got.size(); ++ch) EXPECT_EQ(got[ch], expected.samples[ch]) << "channel " << ch;
  }
}

// A hand-made file: the 44-byte PCM header of the given format and the data bytes.
std::vector<uint8_t> wav_bytes(uint16_t tag, uint16_t channels, uint32_t rate, uint16_t bits,
                               const std::vector<uint8_t>& data) {
  // The block size rounds the bits up to whole bytes: 16-bit stereo gives 2 * 2 = 4 bytes a frame
  // and, at 8000 Hz, 32000 bytes a second. Nothing checks the arguments, so a test can build
  // headers that make no sense, such as 0 channels or 40 bits. No pad byte follows data of odd
  // length.
  std::vector<uint8_t> f(44);
  std::memcpy(f.data(), "RIFF", 4);
  // The RIFF size leaves out its own 8 bytes of tag and size, so the 44-byte header counts as 36.
  le32_write(f.data() + 4, uint32_t(36 + data.size()));
  std::memcpy(f.data() + 8, "WAVEfmt ", 8);
  le32_write(f.data() + 16, 16);
  le16_write(f.data() + 20, tag);
  le16_write(f.data() + 22, channels);
  le32_write(f.data() + 24, rate);
  le32_write(f.data() + 28, rate * channels * ((bits + 7) / 8));
  le16_write(f.data() + 32, uint16_t(channels * ((bits + 7) / 8)));
  le16_write(f.data() + 34, bits);
  std::memcpy(f.data() + 36, "data", 4);
  le32_write(f.data() + 40, uint32_t(data.size()));
  f.insert(f.end(), data.begin(), data.end());
  return f;
}

// A refused kind is named in the reason the load keeps for its failure message; damage names
// nothing.
TEST_F(WavTest, UndecodableFilesAreRefusedAndLeaveTheItemAsItWas) {
  // Three groups of files go through one loop: formats sox can write, hand-made headers with one
  // bad field, and a file with its chunks in the wrong order. An empty reason stands for damage,
  // where the load must fail without keeping a text.
  constexpr const char* kCompressed =
      "Compressed WAV files (ADPCM, mu-law, A-law, MP3 and others) are not read.";
  constexpr const char* kChannels = "WAV files with more than two channels are not read.";
  constexpr const char* kWide = "WAV files with samples of more than 32 bits are not read.";
  // Formats sox writes that are no linear samples, and more channels than the item holds.
  const struct {
    const char* name;
    const char* format;
    const char* reason;
  } made[] = {
      {"adpcm.wav", "-r 8000 -c 1 -e ima-adpcm", kCompressed},
      {"ms_adpcm.wav", "-r 8000 -c 1 -e ms-adpcm", kCompressed},
      {"alaw.wav", "-r 8000 -c 1 -e a-law", kCompressed},
      {"ulaw.wav", "-r 8000 -c 1 -e u-law", kCompressed},
      {"gsm_sox.wav", "-r 8000 -c 1 -e gsm-full-rate", kCompressed},
      {"three.wav", "-r 8000 -c 3 -e signed -b 16", kChannels},
      {"six.wav", "-r 8000 -c 6 -e signed -b 16", kChannels},
  };
  std::vector<std::pair<std::string, const char*>> files;
  for (const auto& m : made) {
    ASSERT_TRUE(sox(m.name, m.format, "0.1 sine 440")) << m.name;
    files.push_back({m.name, m.reason});
  }
  const std::vector<uint8_t> data(4000, 0x80);
  // The headers carry 4000 bytes of data, so a refusal comes from the format fields and not from
  // missing samples. The 264-bit case is 0x108: a reader that kept just the low byte would take it
  // for 8-bit sound and load it.
  const struct {
    const char* name;
    std::vector<uint8_t> bytes;
    const char* reason;
  } hand[] = {
      {"rate0.wav", wav_bytes(1, 1, 0, 16, data), ""},
      {"rate_high.wav", wav_bytes(1, 1, 800000, 16, data),
       "WAV files with a sample rate above 768,000 Hz are not read."},
      {"no_channels.wav", wav_bytes(1, 0, 8000, 16, data), ""},
      {"bits0.wav", wav_bytes(1, 1, 8000, 0, data), ""},
      {"bits40.wav", wav_bytes(1, 1, 8000, 40, data), kWide},
      {"bits264.wav", wav_bytes(1, 1, 8000, 264, data), kWide},  // low byte 8
      {"float16.wav", wav_bytes(3, 1, 8000, 16, data),
       "WAV files with floating-point samples of other than 32 or 64 bits are not read."},
      {"gsm.wav", wav_bytes(0x31, 1, 8000, 8, data), kCompressed},
  };
  for (const auto& h : hand) {
    file_write(path(h.name), h.bytes);
    files.push_back({h.name, h.reason});
  }
  // The data chunk before any format chunk.
  std::vector<uint8_t> swapped = wav_bytes(1, 1, 8000, 16, data);
  // Bytes 12 to 35 are the format chunk, 8 bytes of tag and size and 16 of fields. They are copied
  // before the erase and put back after the data, so the file keeps its length and its RIFF size
  // stays right.
  std::vector<uint8_t> format(swapped.begin() + 12, swapped.begin() + 36);
  swapped.erase(swapped.begin() + 12, swapped.begin() + 36);
  swapped.insert(swapped.end(), format.begin(), format.end());
  file_write(path("data_first.wav"), swapped);
  files.push_back({"data_first.wav", ""});

  // The order of the list matters too: rate0.wav, which expects no reason, follows six.wav, which
  // leaves the one about channels. A reason carried over from the load before would fail here.
  for (const auto& [name, reason] : files) {
    AttributeRecord* item = empty_item();
    EXPECT_EQ(load_path(path(name), item, wav_handler()), STATUS_DAMAGED) << name;
    const char* kept = load_refusal_text();
    EXPECT_EQ(std::string(kept ? kept : ""), reason) << name;
    EXPECT_EQ(item->next, 0u) << name;
    EXPECT_EQ(item->tag, 0) << name;
  }
  // A file read afterwards leaves no reason behind.
  ASSERT_TRUE(sox("good.wav", "-r 8000 -c 1 -e signed -b 16", "0.1 sine 440"));
  EXPECT_EQ(load_path(path("good.wav"), empty_item(), wav_handler()), STATUS_OK);
  EXPECT_EQ(load_refusal_text(), nullptr);
}

// A program that writes to a stream may leave the data size at 0 or at a huge value, so the
// handler has to go by the end of the file. In each case the 3000 bytes must give 3000 / 4 = 750
// stereo frames. The size 0xFFFFFFF0 would also wrap a 32-bit sum once a chunk offset is added.
TEST_F(WavTest, DataSizeBeyondTheDeclaredEndIsReadToTheEndOfTheFile) {
  std::vector<uint8_t> data(3000);
  for (size_t i = 0; i < data.size(); ++i) data[i] = uint8_t(i * 7);
  const std::vector<uint8_t> good = wav_bytes(1, 2, 8000, 16, data);
  const struct {
    const char* name;
    uint32_t data_size;
  } cases[] = {{"zero.wav", 0}, {"beyond.wav", 100000}, {"huge.wav", 0xFFFFFFF0u}};
  for (const auto& c : cases) {
    std::vector<uint8_t> f = good;
    le32_write(f.data() + 40, c.data_size);
    file_write(path(c.name), f);
    AttributeRecord* item = empty_item();
    ASSERT_EQ(load_path(path(c.name), item, wav_handler()), STATUS_OK) << c.name;
    EXPECT_EQ(sound_header_read(item->next).length, 750u) << c.name;
    const std::vector<Samples> got = item_samples(item);
    ASSERT_EQ(got.size(), 2u);
    ASSERT_EQ(got[0].size(), 750u);
    // Frame 10 starts at byte 40 and its right sample at byte 42. The bytes there are 38 and 45
    // (42 * 7 and 43 * 7, modulo 256), so the sample is 45 * 256 + 38 = 11558. Swapped channels or
    // a shifted start would give another value.
    EXPECT_EQ(got[1][10], int16_t(le16_read(data.data() + 4 * 10 + 2))) << c.name;
  }
}

// The block sizes follow the rate within limits: 96000 Hz mono gives a third of a second, 32000
// samples. A third at 8000 Hz would be 2666, but 4096 is expected, and a third at 768000 Hz would
// be 256000, but 65536 is. The 0.7 seconds of sound are longer than each expected block (5600
// samples at 8000 Hz), so the first block is a full one and not a remainder.
TEST_F(WavTest, StepsReadAThirdOfASecondWithinTheMixerLimit) {
  const struct {
    const char* format;
    uint32_t block;  // samples a channel in the first block
  } cases[] = {
      {"-r 96000 -c 1 -e signed -b 16", 32000},
      {"-r 96000 -c 2 -e signed -b 16", 8000},
      {"-r 8000 -c 1 -e signed -b 16", 4096},
      {"-r 768000 -c 1 -e signed -b 16", 65536},
      {"-r 768000 -c 2 -e signed -b 16", 32768},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(sox("block.wav", c.format, "0.7 sine 440"));
    AttributeRecord* item = empty_item();
    ASSERT_EQ(load_path(path("block.wav"), item, wav_handler()), STATUS_OK);
    const SoundHeader h = sound_header_read(item->next);
    AttributeRecord* first = attribute_header(attribute_find_simple(item->next, kSoundXorBlockTag, 0, nullptr));
    EXPECT_EQ(sound_block_count(first), c.block) << c.format;
    EXPECT_EQ(h.bits, 16);
    EXPECT_EQ(h.coding, 1);
  }
}

// A regular file that ends early still loads, as the cut fixtures show, but on a pipe the same
// shortage must fail the load. The samples that did arrive must then be gone from the item.
TEST_F(WavTest, ALoadCutShortOnAStreamTakesBackWhatItAdded) {
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  std::vector<uint8_t> f = wav_bytes(1, 1, 8000, 16, std::vector<uint8_t>(40000, 1));
  f.resize(44 + 20000);  // the stream ends inside the data it announced
  // The 20044 bytes fit into a Linux pipe's default buffer, so the write returns although nobody
  // reads yet. Closing the write end lets the reader meet the end of the stream instead of waiting
  // for more.
  ASSERT_EQ(write(ends[1], f.data(), f.size()), ssize_t(f.size()));
  close(ends[1]);
  AttributeRecord* item = empty_item();
  EXPECT_EQ(load_file_fd(ends[0], kFileLevelItem | kFileSound, 0, item, nullptr, nullptr, wav_handler(),
                         nullptr, nullptr),
            STATUS_DAMAGED);
  close(ends[0]);
  EXPECT_EQ(item->next, 0u);
  EXPECT_EQ(item->tag, 0);
}

TEST_F(WavTest, CreateRefusesWrongRequests) {
  AttributeRecord* sound = new_item();
  AttributeRecord* picture = new_item();
  picture->tag = 'P';
  // The first request asks for a picture, the next two pass an item tagged as a picture, and the
  // last has no item to write. The state must stay null after a refusal, so nothing is left for a
  // caller to release.
  const struct {
    uint32_t flags;
    AttributeRecord* item;
  } cases[] = {
      {kFileReads | kFilePicture, sound},
      {kFileReads | kFileSound, picture},
      {kFileWrites | kFileSound, picture},
      {kFileWrites | kFileLevelItem, nullptr},
  };
  for (const auto& c : cases) {
    FileTransfer t{};
    t.flags = c.flags;
    t.object = c.item;
    EXPECT_EQ(wav_create(&t), STATUS_DENIED) << std::hex << c.flags;
    EXPECT_EQ(t.state, nullptr);
  }
}

// One form for the answers of both tools, so that the same checks run over each. The samples are
// counted per channel.
struct Probed {
  uint32_t rate, channels, samples;
  double duration;
};

// soxi prints one bare value for each option, hence four runs. An empty answer makes std::stoul or
// std::stod throw, which ends the test as a failure.
Probed soxi(const std::string& file) {
  Probed p{};
  int status = 0;
  p.rate = uint32_t(std::stoul(run_output("soxi -r '" + file + "'", &status)));
  EXPECT_EQ(status, 0);
  p.channels = uint32_t(std::stoul(run_output("soxi -c '" + file + "'")));
  p.samples = uint32_t(std::stoul(run_output("soxi -s '" + file + "'")));
  p.duration = std::stod(run_output("soxi -D '" + file + "'"));
  return p;
}

// The values come as key=value lines and are picked by key, so their order doesn't matter. A key
// that is absent leaves its field 0, which then fails the caller's comparison.
Probed ffprobe(const std::string& file) {
  Probed p{};
  int status = 0;
  const std::string out = run_output(
      "ffprobe -v error -show_entries stream=sample_rate,channels,duration_ts,duration "
      "-of default=noprint_wrappers=1 '" + file + "'", &status);
  EXPECT_EQ(status, 0) << out;
  std::istringstream lines(out);
  std::string line;
  while (std::getline(lines, line)) {
    const auto eq = line.find('=');
    const std::string key = line.substr(0, eq), value = line.substr(eq + 1);
    if (key == "sample_rate") p.rate = uint32_t(std::stoul(value));
    if (key == "channels") p.channels = uint32_t(std::stoul(value));
    // The time base of a WAV stream is one sample, so duration_ts is the sample count per channel.
    if (key == "duration_ts") p.samples = uint32_t(std::stoul(value));
    if (key == "duration") p.duration = std::stod(value);
  }
  return p;
}

// Checks a written file: the tools agree on its format, the RIFF and data sizes match the file.
void expect_written(const std::string& file, uint32_t rate, uint32_t channels, uint32_t frames, uint32_t width) {
  for (const Probed& p : {soxi(file), ffprobe(file)}) {
    EXPECT_EQ(p.rate, rate) << file;
    EXPECT_EQ(p.channels, channels) << file;
    EXPECT_EQ(p.samples, frames) << file;
    EXPECT_NEAR(p.duration, double(frames) / rate, 0.001) << file;
  }
  const std::vector<uint8_t> bytes = file_bytes(file);
  ASSERT_GE(bytes.size(), 44u);
  // RIFF chunks start at even offsets, so an odd data chunk is followed by one pad byte. The RIFF
  // size counts that byte and the data size doesn't: 9999 samples of 8-bit mono give a data size
  // of 9999, a file of 44 + 9999 + 1 = 10044 bytes and a RIFF size of 10036.
  const uint32_t data = frames * channels * width;
  EXPECT_EQ(le32_read(bytes.data() + 40), data) << file;
  EXPECT_EQ(bytes.size(), 44 + data + (data & 1)) << file;
  EXPECT_EQ(le32_read(bytes.data() + 4), bytes.size() - 8) << file;
}

TEST_F(WavTest, WrittenFilesPassSoxiAndFfprobeAndReadBackWhole) {
  // The block sizes don't divide the frame counts, so each item ends in a shorter block: 30001
  // frames in blocks of 4096 leave 1329 for the last.
  const struct {
    const char* name;
    uint32_t rate, frames, block, channels;
    uint32_t flags;
  } cases[] = {
      {"mono16.wav", 44100, 30001, 4096, 1, 0},
      {"stereo16.wav", 48000, 20000, 3000, 2, 0},
      {"mono8_odd.wav", 22050, 9999, 1000, 1, kWavRequest8Bit},
      {"stereo8.wav", 11025, 5000, 777, 2, kWavRequest8Bit},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<Samples> channels = {sine(c.frames, 97.3)};
    if (c.channels == 2) channels.push_back(sine(c.frames, 31.1, 30000, 1.0));
    AttributeRecord* item = item_of(channels, c.rate, c.block);
    ASSERT_EQ(save_path(path(c.name), item, wav_handler(), c.flags), STATUS_OK);
    const uint32_t width = c.flags & kWavRequest8Bit ? 1 : 2;
    expect_written(path(c.name), c.rate, c.channels, c.frames, width);
    const IndependentRead back = python_read(path(c.name));
    ASSERT_EQ(back.samples.size(), c.channels);
    for (uint32_t ch = 0; ch < c.channels; ++ch) {
      Samples want = channels[ch];
      if (width == 1) {
        // What remains of a 16-bit sample after a trip through an unsigned byte, on the 16-bit
        // scale again. It rounds down: 1000 becomes 33768 >> 8 = 131, then 3 * 256 = 768, and -1
        // becomes -256.
        for (int64_t& v : want) v = (((v + 32768) >> 8) - 128) * 256;
      }
      EXPECT_EQ(back.samples[ch], want) << "channel " << ch;
    }
  }
}

TEST_F(WavTest, ATargetRateStretchesEveryBlock) {
  // At twice the rate the 1000 samples become 2000. The blocks hold 300, 300, 300 and 100 samples,
  // so the stretch has to carry on across three joins and a short last block.
  AttributeRecord* item = item_of({sine(1000, 50)}, 22050, 300);
  ASSERT_EQ(save_path(path("up.wav"), item, wav_handler(), 0, 44100), STATUS_OK);
  expect_written(path("up.wav"), 44100, 1, 2000, 2);
  const IndependentRead back = python_read(path("up.wav"));
  ASSERT_EQ(back.samples[0].size(), 2000u);
  // Each block of 300 became 600 samples that follow the same sine.
  for (uint32_t i = 0; i < 2000; i += 97) {
    // Output sample i lies at source position i / 2 on a sine with a period of 50. Its steepest
    // step is 20000 * 2 * pi / 50, about 2513, so the tolerance allows an error of about one
    // source sample. The odd stride of 97 visits both even and odd output samples.
    EXPECT_NEAR(double(back.samples[0][i]), 20000 * std::sin(2 * M_PI * (i / 2.0) / 50), 2600) << i;
  }
}

// The header promises 5000 samples but the two blocks hold 1500 + 1501 = 3001. Sizes written from
// the header would be too large, so they have to be corrected once the data is known.
TEST_F(WavTest, SizesFollowTheDataWhenBlocksHoldLessThanTheHeaderSays) {
  AttributeRecord* item = new_item();
  add_header(item, 16000, 5000, 16, 1, 1);
  add_block(item, {sine(1500, 40), sine(1500, 80)});
  add_block(item, {sine(1501, 40), sine(1501, 80)});
  ASSERT_EQ(save_path(path("short.wav"), item, wav_handler()), STATUS_OK);
  expect_written(path("short.wav"), 16000, 2, 3001, 2);
  // An odd count of 8-bit samples gets its pad byte after the correction too.
  ASSERT_EQ(save_path(path("short8.wav"), item, wav_handler(), kWavRequest8Bit), STATUS_OK);
  expect_written(path("short8.wav"), 16000, 2, 3001, 1);
  // A data chunk of odd length: 333 one-byte samples against a promised 400. The file must be 44 +
  // 333 + 1 = 378 bytes long, with 333 as its data size.
  AttributeRecord* mono = new_item();
  add_header(mono, 8000, 400, 16, 1, 0);
  add_block(mono, {sine(333, 40)});
  ASSERT_EQ(save_path(path("short8m.wav"), mono, wav_handler(), kWavRequest8Bit), STATUS_OK);
  expect_written(path("short8m.wav"), 8000, 1, 333, 1);
}

// Each item lacks one thing the writer needs: a header, a stereo value of 0 or 1, a known coding,
// or a rate other than 0. The file must stay empty, which shows that the refusal comes before the
// first byte is written.
TEST_F(WavTest, ItemsThatCannotBeWrittenAreRefusedNotSavedEmpty) {
  AttributeRecord* no_header = new_item();
  add_block(no_header, {sine(100, 10)});
  AttributeRecord* three = new_item();
  add_header(three, 8000, 100, 16, 1, 2);
  add_block(three, {sine(100, 10)});
  AttributeRecord* unknown_code = new_item();
  add_header(unknown_code, 8000, 100, 16, 5, 0);
  AttributeRecord* no_rate = new_item();
  add_header(no_rate, 0, 100, 16, 1, 0);
  add_block(no_rate, {sine(100, 10)});
  for (AttributeRecord* item : {no_header, three, unknown_code, no_rate}) {
    EXPECT_EQ(save_path(path("refused.wav"), item, wav_handler()), STATUS_DAMAGED);
    EXPECT_TRUE(file_bytes(path("refused.wav")).empty());
  }
}

TEST_F(WavTest, ARoundTripThroughSoxKeepsEverySample) {
  // Written by the handler, converted by sox to 24 bits, read back by the handler.
  AttributeRecord* item = item_of({sine(12000, 123.4, 32000), sine(12000, 17.7, 25000)}, 32000, 5000);
  ASSERT_EQ(save_path(path("ours.wav"), item, wav_handler()), STATUS_OK);
  ASSERT_EQ(std::system(("sox -V1 '" + path("ours.wav") + "' -b 24 '" + path("theirs.wav") + "'").c_str()), 0);
  AttributeRecord* back = empty_item();
  ASSERT_EQ(load_path(path("theirs.wav"), back, wav_handler()), STATUS_OK);
  // Going from 16 to 24 bits only appends a zero byte (1000, 0x03E8, becomes 0x03E800), so reading
  // back to 16 bits must give equal samples. The items may be split into blocks differently, as
  // whole channels are compared.
  EXPECT_EQ(item_samples(back), item_samples(item));
}

}  // namespace
