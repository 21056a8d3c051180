// The clip mask, capture settings and drawing state files: round trips through the files the
// completions write, the section layout from offset 78, the bounds every reader keeps (texts,
// clamps, lengths, rows of another width), and the drawing-state records taken by number.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "capture/capture_settings_files.h"
#include "capture/timelapse_trigger.h"
#include "files/file_requests.h"
#include "foundation/byte_order.h"
#include "tests/capture/capture_fixture.h"
#include "tests/support/log_capture.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Fills the fields with values that differ from one another, so that one read from the wrong place
// shows up. The positions are exact in binary fractions, which lets the round trip be compared
// with ==.
CaptureSettingsValues settings_sample() {
  CaptureSettingsValues v{};
  for (int i = 0; i < kCaptureRememberedCount; ++i) v.parameters[i] = uint16_t(100 + i * 3);
  v.transparency = 77;
  v.flags = kVdefWhitePaper | kVdefNegative | kVdefMirrorY;
  v.sublayer = 5;
  v.field[0] = 150, v.field[1] = 12, v.field[2] = 9, v.field[3] = 33;
  v.centre_x = -0.25, v.centre_y = 1.5, v.half_x = 0, v.half_y = 0.75;
  v.peg1_x = -2.125, v.peg1_y = -1.3125, v.peg2_x = 2.125, v.peg2_y = -1.3125;
  v.deinterlace = 2;
  v.chroma.flags = 0x83;
  // Each member has its own base plus the key's number: keys[1].luma_max is 1 + 200 = 201 and
  // keys[2].removal is 2 + 60 = 62.
  for (int k = 0; k < 4; ++k) v.chroma.keys[k] = ChromaKey{0xFF102030u + uint32_t(k), uint8_t(k + 1),
                                                           uint8_t(k + 10), uint8_t(k + 200),
                                                           uint8_t(k + 40), uint8_t(k + 60)};
  v.timelapse_options = kTimelapseTriggerServer | kTimelapseRenumber;
  v.delay = 42;
  std::strcpy(v.host, "127.0.0.1");
  std::strcpy(v.port, "5451");
  v.crop_options = 0x15;
  v.border = 7;
  v.crop[0] = 100, v.crop[1] = 200, v.crop[2] = 16000, v.crop[3] = 16384;
  return v;
}

// Encodes into a buffer of the largest size and then cuts it to the length the encoder returned,
// so b.size() is the exact file size.
Bytes settings_bytes(const CaptureSettingsValues& v, uint8_t sections) {
  Bytes b(kCaptureSettingsMax);
  b.resize(capture_settings_encode(&v, sections, b.data()));
  return b;
}

TEST(CaptureSettingsCodec, AllSectionsRoundTripAndLieWhereTheLayoutPutsThem) {
  const CaptureSettingsValues v = settings_sample();
  const Bytes b = settings_bytes(v, kSectionsChromaTimelapse | kSectionsCrop);
  // Two bytes of section head, and the two texts with a terminator each: 2 + 10 + 5 = 17 for this
  // sample.
  const size_t trigger = std::strlen(v.host) + std::strlen(v.port) + 4;
  // A file head of 12 bytes, the fixed part with 'L' in 82, 'K' and 'T' in 48 together, then 'P'
  // and the crop section: 171 bytes in all.
  ASSERT_EQ(b.size(), 12u + 82 + 48 + trigger + 12);
  EXPECT_EQ(std::string(b.begin(), b.begin() + 8), "ZEMBVDEF");
  // The length in the head counts what follows the head, here 171 - 12 = 159.
  EXPECT_EQ(be32_read(b.data() + 8), b.size() - 12);
  EXPECT_EQ(b[12 + 78], 'L') << "sections start at offset 78";
  EXPECT_EQ(b[12 + 80], 2);
  EXPECT_EQ(b[12 + 82], 'K');
  EXPECT_EQ(b[12 + 82 + 40], 'T');
  EXPECT_EQ(b[12 + 130], 'P');
  // With 17 fraction bits, -0.25 * 131072 = -32768.
  EXPECT_EQ(int32_t(be32_read(b.data() + 12 + 46)), -32768) << "centre x -0.25 in 15.17";
  CaptureSettingsValues r{};
  ASSERT_EQ(capture_settings_decode(b.data(), b.size(), kSectionsChromaTimelapse | kSectionsCrop, &r),
            STATUS_OK);
  // The 'L' section has no flag of its own in found; the other four are reported one by one.
  EXPECT_EQ(r.found, kFoundChroma | kFoundTimelapse | kFoundTrigger | kFoundCrop);
  EXPECT_EQ(0, std::memcmp(r.parameters, v.parameters, sizeof v.parameters));
  EXPECT_EQ(r.flags, v.flags);
  EXPECT_EQ(r.sublayer, 5);
  EXPECT_EQ(r.centre_x, -0.25);
  EXPECT_EQ(r.peg1_x, -2.125);
  EXPECT_EQ(r.peg2_y, -1.3125);
  EXPECT_EQ(r.deinterlace, 2);
  EXPECT_EQ(r.chroma.keys[3].colour, 0xFF102033u);
  EXPECT_EQ(r.chroma.keys[2].removal, 62);
  EXPECT_EQ(r.chroma.keys[1].luma_max, 201);
  EXPECT_EQ(r.delay, 42u);
  EXPECT_STREQ(r.host, "127.0.0.1");
  EXPECT_STREQ(r.port, "5451");
  EXPECT_EQ(r.border, 7);
  EXPECT_EQ(r.crop[2], 16000);
}

TEST(CaptureSettingsCodec, ReadersKeepToTheFileAndTheControlsOffered) {
  CaptureSettingsValues v = settings_sample();
  const Bytes plain = settings_bytes(v, 0);
  ASSERT_EQ(plain.size(), 12u + 82) << "only the 'L' section";
  CaptureSettingsValues r{};
  // Every section is offered here, so what limits the result is the file: found stays 0, yet the
  // deinterlace value is read from 'L'.
  EXPECT_EQ(capture_settings_decode(plain.data(), plain.size(), 0xFF, &r), STATUS_OK);
  EXPECT_EQ(r.found, 0);
  EXPECT_EQ(r.deinterlace, 2);
  // Sections of controls the page does not offer are skipped, the others still read.
  const Bytes all = settings_bytes(v, kSectionsChromaTimelapse | kSectionsCrop);
  // Cleared so that nothing from the decode above can pass for a value of this one.
  r = CaptureSettingsValues{};
  EXPECT_EQ(capture_settings_decode(all.data(), all.size(), kSectionsCrop, &r), STATUS_OK);
  EXPECT_EQ(r.found, kFoundCrop);
  struct Case {
    const char* what;
    Bytes file;
    Status status;
  };
  Bytes short_length = plain;
  // One less than the 78 bytes of the fixed part.
  be32_write(short_length.data() + 8, 77);
  Bytes longer = plain;
  // Only 82 bytes follow the head, so a length of 90 points past the end of the file.
  be32_write(longer.data() + 8, 90);
  Bytes kind = plain;
  kind[7] = 'X';
  const Case cases[] = {
      {"length 77", short_length, STATUS_DAMAGED},
      {"length beyond the file", longer, STATUS_DAMAGED},
      {"another kind", kind, STATUS_DAMAGED},
      {"head cut short", Bytes(plain.begin(), plain.begin() + 11), STATUS_DAMAGED},
      {"fixed part cut short", Bytes(plain.begin(), plain.begin() + 60), STATUS_DAMAGED},
  };
  for (const Case& c : cases)
    EXPECT_EQ(capture_settings_decode(c.file.data(), c.file.size(), 0xFF, &r), c.status) << c.what;
}

TEST(CaptureSettingsCodec, ValuesFromTheFileAreBounded) {
  Bytes b = settings_bytes(settings_sample(), kSectionsChromaTimelapse | kSectionsCrop);
  // The sublayer is limited to 7.
  b[12 + 36] = 200;                            // sublayer
  // The delay lies 4 bytes into the 'T' section, which itself begins 40 bytes after 'K'. 999 comes
  // back as 120.
  be32_write(b.data() + 12 + 82 + 40 + 4, 999);  // delay
  // The crop section is the last in the file and 12 bytes long; its four edges begin at its byte
  // 4.
  const size_t crop = b.size() - 12;
  be16_write(b.data() + crop + 4, 40000);
  // Masking gives 0x41 & 0x3F = 1, where a limit would have given 63.
  b[crop + 3] = 0x41;  // border: bits 0-5 hold it
  // A 'P' section whose texts have no terminators within it: each ends at the section's end.
  const size_t p = 12 + 130;
  const size_t l = b[p + 1];
  // The section holds l + 2 bytes of text, terminators included, and now none of them is zero. The
  // host may run up to the last byte but one, and the port is left with the last.
  for (size_t i = 0; i < l + 2; ++i) b[p + 2 + i] = 'a';
  CaptureSettingsValues r{};
  ASSERT_EQ(capture_settings_decode(b.data(), b.size(), 0xFF, &r), STATUS_OK);
  EXPECT_EQ(r.sublayer, 7);
  EXPECT_EQ(r.delay, 120u);
  EXPECT_EQ(r.crop[0], 16384);
  EXPECT_EQ(r.border, 1) << "the border is masked, not limited";
  EXPECT_EQ(std::strlen(r.host), l + 1);
  EXPECT_STREQ(r.port, "a") << "the last byte of the section";
  // A 'P' section of 60 text bytes keeps 49 of the host.
  CaptureSettingsValues v = settings_sample();
  // 49 characters and the terminator at index 49 come back complete, and the port after them is
  // still found.
  std::memset(v.host, 'h', 49);
  v.host[49] = 0;
  Bytes long_host = settings_bytes(v, kSectionsChromaTimelapse);
  ASSERT_EQ(capture_settings_decode(long_host.data(), long_host.size(), 0xFF, &r), STATUS_OK);
  EXPECT_EQ(std::string(r.host), std::string(49, 'h'));
  EXPECT_STREQ(r.port, "5451");
}

// When the right edge lies before the left one it is raised to it, and the bottom likewise to the
// top, so the result is an empty crop and never a negative one. For {9000, 100, 4000, 16000} the
// right edge becomes 9000.
TEST(CaptureSettingsCodec, AnInvertedCropTakesItsLeftAndTopEdges) {
  struct Case {
    uint16_t in[4];
    uint16_t want[4];
  } cases[] = {
      {{9000, 100, 4000, 16000}, {9000, 100, 9000, 16000}},  // right before left
      {{100, 9000, 16000, 20}, {100, 9000, 16000, 9000}},    // bottom above top
      {{30000, 30000, 5, 5}, {16384, 16384, 16384, 16384}},  // limited first, then ordered
      {{0, 0, 16384, 16384}, {0, 0, 16384, 16384}},
  };
  for (const Case& c : cases) {
    CaptureSettingsValues v = settings_sample();
    Bytes b = settings_bytes(v, kSectionsCrop);
    // The four edges are the last 8 bytes of the file, two bytes each, in the order left, top,
    // right, bottom.
    const size_t crop = b.size() - 8;
    for (int i = 0; i < 4; ++i) be16_write(b.data() + crop + 2 * i, c.in[i]);
    CaptureSettingsValues r{};
    ASSERT_EQ(capture_settings_decode(b.data(), b.size(), 0xFF, &r), STATUS_OK);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(r.crop[i], c.want[i]) << c.in[0] << "," << c.in[1] << " edge " << i;
  }
}

// A clip mask of w x h with a diagonal set.
struct DiagonalMask {
  // Owned by this object: allocated in the constructor and freed in the destructor.
  Bitmask mask;
  DiagonalMask(int32_t w, int32_t h) {
    bitmask_init(&mask);
    // EXPECT rather than ASSERT, because a fatal assertion returns from the function and cannot be
    // used in a constructor.
    EXPECT_EQ(bitmask_alloc(&mask, w, h), STATUS_OK);
    for (int32_t y = 0; y < h && y < w; ++y) mask_set(mask, y, y);
    // The extra bit in the top right corner shows whether the last column is carried over.
    mask_set(mask, w - 1, 0);
  }
  ~DiagonalMask() { bitmask_free(&mask); }
};

TEST(ClipMaskCodec, RowsOfAnotherSizeAreReadAsFarAsBothGo) {
  DiagonalMask wide(70, 40);
  size_t size = 0;
  uint8_t* file = clip_mask_encode(&wide.mask, 70, 40, &size);
  ASSERT_NE(file, nullptr);
  // A row of 70 bits takes three 32-bit words, or 12 bytes. With 4 bytes for the two sizes, 40
  // rows make 12 + 4 + 480 = 496.
  EXPECT_EQ(size, 12u + 4 + 12 * 40);
  EXPECT_EQ(be32_read(file + 8), 4u + 12 * 40);
  struct Case {
    int32_t w, h;
  };
  // The same size, then a target narrower and taller than the file, then one wider and shorter.
  for (const Case c : {Case{70, 40}, Case{40, 50}, Case{100, 20}}) {
    // The target begins with a pattern of its own. Its corner bit, at x = 99 for the width of 100,
    // must be gone after decoding, which proves that old bits are cleared and not merged.
    DiagonalMask target(c.w, c.h);
    ASSERT_EQ(clip_mask_decode(file, size, &target.mask, c.w, c.h), STATUS_OK);
    for (int32_t y = 0; y < c.h; ++y)
      for (int32_t x = 0; x < c.w; ++x) {
        const bool expected = y < 40 && x < 70 && (x == y || (x == 69 && y == 0));
        ASSERT_EQ(mask_bit(target.mask, x, y), expected) << c.w << "x" << c.h << " at " << x << "," << y;
      }
    // Nothing past the width in the last word of a row.
    const uint32_t last = target.mask.buffer[target.mask.row_stride / 4 - 1];
    // When the width is a multiple of 32 the last word is full and there is nothing to check.
    if (c.w & 31) EXPECT_EQ(last >> (c.w & 31), 0u) << c.w;
  }
  struct Bad {
    const char* what;
    size_t offset;
    uint8_t value;
    size_t size;
  };
  // Offsets 12 and 14 hold the high bytes of the 16-bit width and height, so 0x80 there makes them
  // negative. "mask bytes short" writes the 0 that is already at offset 8; what is wrong in that
  // case is the size, one byte less.
  const Bad bad[] = {
      {"negative width", 12, 0x80, size},
      {"negative height", 14, 0x80, size},
      {"length 3", 11, 3, size},
      {"mask bytes short", 8, 0, size - 1},
      {"another kind", 7, 'X', size},
  };
  for (const Bad& b : bad) {
    Bytes copy(file, file + size);
    copy[b.offset] = b.value;
    DiagonalMask target(70, 40);
    EXPECT_EQ(clip_mask_decode(copy.data(), b.size, &target.mask, 70, 40), STATUS_DAMAGED) << b.what;
    // The target had this bit set from its own diagonal, so a refused file still clears the mask
    // it was decoding into. Callers that want to keep the old mask must decode into another one.
    EXPECT_FALSE(mask_bit(target.mask, 5, 5)) << b.what << ": the mask is left cleared";
  }
  // The encoder hands over a malloc block, which the caller frees.
  std::free(file);
}

TEST(ClipMaskLoad, ABadFileLeavesTheMaskAndAGoodOneReplacesIt) {
  DiagonalMask source(64, 20);
  size_t size = 0;
  uint8_t* file = clip_mask_encode(&source.mask, 64, 20, &size);
  ASSERT_NE(file, nullptr);
  CaptureState capture;
  capture_state_init(&capture);
  PictureWindowState state{};
  state.capture = &capture;
  state.picture_width = 64;
  state.picture_height = 20;
  ASSERT_EQ(bitmask_alloc(&capture.clip_mask, 64, 20), STATUS_OK);
  // A bit off the diagonal tells the window's old mask from the one in the file.
  mask_set(capture.clip_mask, 10, 3);
  // Rows cut short: refused, and the mask the window had stays whole.
  EXPECT_EQ(clip_mask_load_bytes(&state, file, size - 4), STATUS_DAMAGED);
  ASSERT_NE(capture.clip_mask.buffer, nullptr);
  EXPECT_TRUE(mask_bit(capture.clip_mask, 10, 3));
  EXPECT_FALSE(mask_bit(capture.clip_mask, 5, 5));
  EXPECT_EQ(clip_mask_load_bytes(&state, file, size), STATUS_OK);
  // The old bit has to disappear: loading replaces the mask and does not add to it.
  EXPECT_FALSE(mask_bit(capture.clip_mask, 10, 3));
  EXPECT_TRUE(mask_bit(capture.clip_mask, 5, 5));
  // Without a mask before, a good file gives one.
  bitmask_free(&capture.clip_mask);
  EXPECT_EQ(clip_mask_load_bytes(&state, file, size), STATUS_OK);
  EXPECT_TRUE(mask_bit(capture.clip_mask, 7, 7));
  capture_state_release(&capture);
  std::free(file);
}

// Byte i of slot s is s * 40 + i, so neighbouring slots differ at every position. The largest, 5 *
// 40 + 55 = 255, still fits a byte.
void drawing_slots_fill(DrawingStateSlots slots) {
  for (int s = 0; s < kDrawingStateSlots; ++s)
    for (int i = 0; i < kDrawingStateSize; ++i) slots[s][i] = uint8_t(s * 40 + i);
  // An extension of 32 bytes that are all 255 counts as none, and the encoder leaves it out.
  std::memset(slots[1] + 24, 255, 32);  // slot 1 has no extension
  slots[0][14] = slots[0][15] = 0;
}

TEST(DrawingStatesCodec, RecordsAreTakenByNumberAndShortRecordsKeepTheExtension) {
  DrawingStateSlots written;
  drawing_slots_fill(written);
  for (auto& s : written) s[14] = s[15] = 0;
  uint8_t all[12 + 6 * 60];
  const uint32_t size = drawing_states_encode(written, 0, 6, all);
  // A full record takes 60 bytes, and slot 1 without its extension takes 28: 12 + 300 + 28 = 340.
  EXPECT_EQ(size, 12u + 5 * 60 + 28);
  EXPECT_EQ(all[12 + 60 + 27], 0) << "slot 1 is written short";
  DrawingStateSlots read;
  // The 9 marks bytes the reader did not touch.
  std::memset(read, 9, sizeof read);
  ASSERT_EQ(drawing_states_read_all(all, size, read), STATUS_OK);
  for (int s = 0; s < 6; ++s) {
    EXPECT_EQ(0, std::memcmp(read[s], written[s], 24)) << s;
    if (s != 1) EXPECT_EQ(0, std::memcmp(read[s] + 24, written[s] + 24, 32)) << s;
  }
  EXPECT_EQ(read[1][24], 9) << "a short record leaves the slot's extension bytes";
  // One state into slot 3 from the six-state file takes the file's fourth record.
  std::memset(read, 0, sizeof read);
  // The fourth record starts 60 + 28 + 60 = 148 bytes into the data and not at 3 * 60 = 180, so
  // the reader has to walk over the records before it to find it.
  ASSERT_EQ(drawing_state_read_one(all, size, read, 3), STATUS_OK);
  EXPECT_EQ(0, std::memcmp(read[3], written[3], kDrawingStateSize));
  // A single-state file goes into any slot.
  uint8_t one[12 + 60];
  // Slot 4 alone; with a single record in the file, the number of the target slot does not matter.
  const uint32_t one_size = drawing_states_encode(written, 4, 1, one);
  ASSERT_EQ(drawing_state_read_one(one, one_size, read, 2), STATUS_OK);
  EXPECT_EQ(0, std::memcmp(read[2], written[4], kDrawingStateSize));
  // Refused: too short for six, another kind, a record beyond the data.
  EXPECT_EQ(drawing_states_read_all(one, one_size, read), STATUS_DAMAGED);
  all[7] = 'X';
  EXPECT_EQ(drawing_state_read_one(all, size, read, 0), STATUS_DAMAGED);
  // Restores the kind, so that the next refusal can only come from the length.
  all[7] = 'S';
  // The data now ends after 180 bytes, while the sixth record would begin at 60 + 28 + 3 * 60 =
  // 268.
  be32_write(all + 8, 60 * 3);
  EXPECT_EQ(drawing_state_read_one(all, size, read, 5), STATUS_DAMAGED);
}

// Gives each test a temporary folder of its own, since the requests read and write real files.
class CaptureSettingsRequests : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the chosen name over the X's, so this has to be a writable array.
    char folder[] = "/tmp/tamlo_vdef_XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    folder_ = folder;
  }
  void TearDown() override { std::system(("rm -rf " + folder_).c_str()); }
  // Starts the request afresh on each call, which lets a test use one FileRequest for several
  // files. The window travels in data, where the completion finds it.
  void request_for(FileRequest* r, const char* name, CaptureSettingsWindow* w) {
    file_request_init(r);
    std::snprintf(r->folder, sizeof r->folder, "%s", folder_.c_str());
    std::snprintf(r->name, sizeof r->name, "%s", name);
    r->data = w;
  }
  std::string folder_;
};

TEST_F(CaptureSettingsRequests, SavedSettingsAndMaskLoadBackIntoAnotherWindow) {
  CaptureWindow a(96, 40);
  a.parameter(kCapBrightness) = 300;
  a.parameter(kCapMirrorX) = 1;
  a.parameter(kCapTransparency) = 9;
  // The remembered bank of the window's device gets the same brightness as the live value, so the
  // two agree when the settings are saved.
  capture_parameter_set_lookup(&a.capture->memory, a.capture->device_tag)->banks[0][kCapBrightness] = 300;
  a.frames[0].centre_x = 0.5;
  ASSERT_EQ(bitmask_alloc(&a.capture->clip_mask, 96, 40), STATUS_OK);
  mask_set(a.capture->clip_mask, 90, 30);
  // The 3, 1 and 4 are the sublayer, deinterlace and border values expected back in wb below.
  CaptureSettingsWindow wa{a.state.get(), kSectionsCrop, 3, 1, 0x9, 4, 0, 0, nullptr};
  a.capture->crop[0] = 1234;
  FileRequest r;
  request_for(&r, "settings.vdef", &wa);
  vdigi_defaults_save(&r, 0);
  request_for(&r, "mask.vdmk", &wa);
  vdigi_mask_save(&r, 0);

  CaptureWindow b(96, 40);
  int loads = 0;
  CaptureSettingsWindow wb{b.state.get(), kSectionsCrop, 0, 0, 0, 0, 0, 0, nullptr};
  // The loaded callback is a plain function pointer, so its lambda cannot capture anything and
  // counts through this static. It is pointed at the local anew in each run.
  static int* counter;
  counter = &loads;
  wb.loaded = [](CaptureSettingsWindow*, const CaptureSettingsValues*) { ++*counter; };
  request_for(&r, "settings.vdef", &wb);
  vdigi_defaults_load(&r, 0);
  EXPECT_EQ(b.parameter(kCapBrightness), 300);
  EXPECT_EQ(b.parameter(kCapMirrorX), 1);
  EXPECT_EQ(b.parameter(kCapTransparency), 9);
  EXPECT_EQ(b.frames[0].centre_x, 0.5);
  EXPECT_EQ(b.capture->crop[0], 1234);
  // Values without a place in the capture state come back in the settings window itself.
  EXPECT_EQ(wb.sublayer, 3);
  EXPECT_EQ(wb.deinterlace, 1);
  EXPECT_EQ(wb.border, 4);
  request_for(&r, "mask.vdmk", &wb);
  vdigi_mask_load(&r, 0);
  ASSERT_NE(b.capture->clip_mask.buffer, nullptr);
  EXPECT_TRUE(mask_bit(b.capture->clip_mask, 90, 30));
  // One call for the settings and one for the mask.
  EXPECT_EQ(loads, 2);
  // A field aspect above the largest a window takes is held to it.
  CaptureSettingsValues big = settings_sample();
  // The largest value 16 bits can hold, above what a window takes.
  big.field[3] = 65535;
  Bytes wide = settings_bytes(big, kSectionsCrop);
  std::ofstream(folder_ + "/wide.vdef", std::ios::binary).write(reinterpret_cast<const char*>(wide.data()),
                                                                std::streamsize(wide.size()));
  request_for(&r, "wide.vdef", &wb);
  vdigi_defaults_load(&r, 0);
  EXPECT_EQ(b.parameter(kCapFieldAspect), kFieldAspectStoredMax);
  // Set back after the load of the wide file, so that the last check sees only whether the damaged
  // file called loaded.
  loads = 2;
  // A damaged settings file changes nothing and is reported.
  std::ofstream(folder_ + "/bad.vdef", std::ios::binary) << "ZEMBVDEF\0\0\0\x10short";
  // Differs from the 300 loaded before, so an overwritten value would be noticed.
  b.parameter(kCapBrightness) = 11;
  LogCapture log;
  request_for(&r, "bad.vdef", &wb);
  vdigi_defaults_load(&r, 0);
  EXPECT_EQ(b.parameter(kCapBrightness), 11);
  EXPECT_NE(log.text().find("load vdigi defaults: bad file"), std::string::npos);
  EXPECT_EQ(loads, 2);
}

TEST_F(CaptureSettingsRequests, ATriggerHostFromAFileWaitsForTheUsersAgreement) {
  CaptureSettingsValues v = settings_sample();
  std::strcpy(v.host, "0.0.0.0");
  Bytes b = settings_bytes(v, kSectionsChromaTimelapse);
  std::ofstream(folder_ + "/remote.vdef", std::ios::binary)
      .write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
  CaptureWindow window;
  CaptureSettingsWindow w{window.state.get(), kSectionsChromaTimelapse, 0, 0, 0, 0, 0, 0, nullptr};
  FileRequest r;
  request_for(&r, "remote.vdef", &w);
  vdigi_defaults_load(&r, 0);
  // The other settings of the section apply at once; it is the opening of the link that waits for
  // the agreement.
  EXPECT_EQ(w.delay, 42u);
  EXPECT_EQ(w.timelapse_options, kTimelapseTriggerServer | kTimelapseRenumber);
  TriggerLink link;
  // The link is filled in by hand with the same host as the file. Port 0 lets the system pick a
  // free one, so the test does not collide with a running service.
  trigger_link_init(&link);
  // With no callback to ask the user, an unconfirmed host has to be refused.
  link.confirm_host = nullptr;
  std::strcpy(link.host, "0.0.0.0");
  std::strcpy(link.port, "0");
  EXPECT_EQ(trigger_link_open(&link), STATUS_REFUSED) << "not bound before the user agreed";
  // Confirming is the one change between the two attempts, so it alone turns the refusal into
  // success.
  trigger_host_confirm(&link);
  EXPECT_EQ(trigger_link_open(&link), 0);
  trigger_link_close(&link);
}

}  // namespace
