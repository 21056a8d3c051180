// The SWF export handler over a small scene in the plain and the structured mode: every file
// walked tag by tag by a walker written from the published format, which plays the display list
// through (depths free or replaced, removals of depths in use, clip layers above their depth,
// ShowFrames against the frame count) and decodes the ADPCM sounds, whose decoding ffmpeg's
// adpcm_swf repeats from a minimal FLV; the decoded sound against the mixed one; the sound spans
// shared and merged; the request options against the tags written; the level files and their
// names; the refusals.
#include "tests/formats/timeline_fixture.h"  // first: gtest before the X headers

#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <sstream>
#include <type_traits>

#include "codecs/jpeg_handler.h"
#include "formats/swf_export.h"
#include "formats/swf_sound.h"
#include "foundation/class_registry.h"
#include "scene/column_edits.h"
#include "scene/exposure_column.h"
#include "scene/picture_swap.h"
#include "scene/scene_life.h"
#include "tests/formats/swf_walk.h"
#include "tests/support/log_capture.h"

namespace {

constexpr int32_t kW = 32, kH = 24;

// The integers of a JSON list of integers that follows `key` in a text.
std::vector<int64_t> json_numbers(const std::string& text, const std::string& key) {
  std::vector<int64_t> out;
  size_t at = text.find(key);
  if (at == std::string::npos) return out;
  at = text.find('[', at);
  const size_t end = text.find(']', at);
  std::istringstream in(text.substr(at + 1, end - at - 1));
  std::string item;
  while (std::getline(in, item, ',')) out.push_back(std::stoll(item));
  return out;
}

// How many times a text occurs.
int count_of(const std::string& text, const std::string& what) {
  int n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

class SwfExportTest : public TimelineTest {
 public:
  void SetUp() override {
    TimelineTest::SetUp();
    handler_options_init(&swfl_options);
    format(kW, kH, square(kW, kH), kFps25);
  }
  void TearDown() override {
    if (jpeg_registered) class_unregister(&jpeg_record);
    TimelineTest::TearDown();
  }

  // Opaque pictures at quality 222 or below become JPEG bitmaps, which ffmpeg's SWF demuxer
  // reads as a video stream.
  void register_jpeg() {
    jpeg_record = ClassRecord{};
    ASSERT_EQ(file_handler_register(&jpeg_record, &kJpegHandler, "JPEG"), STATUS_OK);
    jpeg_registered = true;
  }

  // ffprobe's codec and frame rate of the file's video stream.
  std::string probe(const std::string& name) {
    std::string out = command_output("ffprobe -v error -show_entries stream=codec_name,r_frame_rate "
                                     "-of default=noprint_wrappers=1 '" + file(name) + "' 2>&1");
    for (char& c : out) c = c == '\n' ? ' ' : c;
    return out;
  }

  // Twelve frames of five drawings on level 0: held 1, 4, 1, 3 and 3 frames.
  void drawings() {
    const uint32_t colours[5] = {0xFF102030, 0xFFE0C040, 0xFF3080F0, 0xFF20A020, 0xFF800080};
    const uint32_t lengths[5] = {1, 4, 1, 3, 3};
    std::vector<ExposureRun> runs;
    for (int i = 0; i < 5; ++i) {
      const std::string name = "d" + std::string(size_t(i + 1), 'y');
      runs.push_back({lengths[i], solid(name.c_str(), kW, kH, colours[i])});
    }
    expose(0, runs);
  }

  // Empties the level's exposure.
  void clear(int index) {
    ExposureColumn* column = level(index)->column;
    if (!column->total_length) return;
    ColumnCursor cursor;
    ASSERT_EQ(column_cursor_init(&cursor, column, 0), STATUS_OK);
    ASSERT_EQ(column_delete_frames_raw(&cursor, column->total_length), STATUS_OK);
  }

  // A tone at the mixing rate, so that the mix reproduces its samples.
  ObjectId tone(const char* name, uint32_t samples, double period, double amplitude) {
    return sound(name, {sine(samples, period, amplitude)}, 11025);
  }

  Status swf(const std::string& name, uint32_t flags, int32_t quality = 255,
             const std::string& path = "") {
    return export_to(&kSwfHandler, name, [&](FileTransfer& t) {
      t.flags |= flags;
      t.quality_word = quality;
      t.frame_size_word = kW << 16 | kH;
      std::snprintf(t.path, sizeof t.path, "%s", path.c_str());
    });
  }

  std::string walk(const std::string& name, const std::string& sound_out = "") {
    return command_output(swf_walker() + " '" + file(name) + "'" +
                          (sound_out.empty() ? "" : " '" + file(sound_out) + "'"));
  }

  static void clean(const std::string& walked) {
    EXPECT_NE(walked.find("\"errors\": []"), std::string::npos) << walked;
  }

  ClassRecord jpeg_record{};
  bool jpeg_registered = false;
};

TEST_F(SwfExportTest, PlainModeShowsOneShapeAFrameAtDepthOne) {
  if (!python_present()) GTEST_SKIP() << "python missing";
  drawings();
  ASSERT_EQ(swf("plain.swf", 0), STATUS_OK);
  const std::string walked = walk("plain.swf");
  clean(walked);
  EXPECT_NE(walked.find("\"frames\": 12,"), std::string::npos) << walked;
  EXPECT_NE(walked.find("\"rect\": [0, 640, 0, 480]"), std::string::npos) << walked;
  // Five composed pictures: five shapes, the first placed with its matrix, the others moved in.
  EXPECT_NE(walked.find("\"placements\": 5,"), std::string::npos) << walked;
  EXPECT_EQ(count_of(walked, "\"flags\": 6, \"depth\": 1, \"character\": 1, \"matrix\""), 1) << walked;
  EXPECT_EQ(count_of(walked, "\"flags\": 3, \"depth\": 1"), 4) << walked;
  EXPECT_NE(walked.find("\"sequence\": \"9,22,26,1,22,26,1,1,1,1,22,26,1,22,26,1,1,1,22,26,1,1,1,0\""),
            std::string::npos)
      << walked;
}

TEST_F(SwfExportTest, FfprobeReadsTheBitmapFramesOfBothModes) {
  if (!python_present() || !tool_present("ffprobe")) GTEST_SKIP() << "python or ffprobe missing";
  register_jpeg();
  drawings();
  for (uint32_t mode : {0u, kSwfRequestStructure}) {
    SCOPED_TRACE(mode);
    ASSERT_EQ(swf("jpeg.swf", mode, 128), STATUS_OK);
    const std::string walked = walk("jpeg.swf");
    clean(walked);
    // Five pictures, each a bitmap and the rectangle it fills.
    EXPECT_EQ(count_of(walked, "\"code\": 21,"), 5) << walked;
    const std::string probed = probe("jpeg.swf");
    EXPECT_NE(probed.find("codec_name=mjpeg"), std::string::npos) << probed;
    EXPECT_NE(probed.find("r_frame_rate=25/1"), std::string::npos) << probed;
  }
}

TEST_F(SwfExportTest, StructuredModeDefinesEachDrawingOnceAndReplacesItOnItsDepth) {
  if (!python_present()) GTEST_SKIP() << "python missing";
  drawings();
  ASSERT_EQ(swf("kept.swf", kSwfRequestStructure), STATUS_OK);
  const std::string walked = walk("kept.swf");
  clean(walked);
  EXPECT_NE(walked.find("\"frames\": 12,"), std::string::npos) << walked;
  // The background rectangle and five drawings, each defined once.
  EXPECT_EQ(count_of(walked, "\"code\": 22"), 6) << walked;
  // Frame 1: the frame clip at depth 1, the x-sheet's background at depth 2, level 0's picture at
  // depth 4; then four changes of the picture.
  EXPECT_NE(walked.find("\"placements\": 7,"), std::string::npos) << walked;
  EXPECT_NE(walked.find("\"removals\": 0,"), std::string::npos) << walked;
  EXPECT_EQ(count_of(walked, "\"depth\": 1, \"character\""), 1) << walked;
  EXPECT_EQ(count_of(walked, "\"depth\": 4, \"character\""), 5) << walked;
  // The background colour of the x-sheet (white) is the add term at depth 2.
  EXPECT_NE(walked.find("\"depth\": 2, \"character\": "), std::string::npos) << walked;
  EXPECT_NE(walked.find("\"add\": [255, 255, 255, 0]"), std::string::npos) << walked;
}

TEST_F(SwfExportTest, ALevelThatEmptiesIsRemovedAndAHeldPictureIsPlacedOnce) {
  if (!python_present()) GTEST_SKIP() << "python missing";
  const ObjectId a = solid("a", kW, kH, 0xFF204060);
  expose(0, {{10, a}, {2, 0}, {3, a}});
  ASSERT_EQ(swf("gap.swf", kSwfRequestStructure), STATUS_OK);
  const std::string walked = walk("gap.swf");
  clean(walked);
  EXPECT_NE(walked.find("\"frames\": 15,"), std::string::npos) << walked;
  EXPECT_EQ(count_of(walked, "\"code\": 22"), 2) << walked;  // background and the drawing
  EXPECT_NE(walked.find("\"removals\": 1,"), std::string::npos) << walked;
  // Placed at frame 1 and again after the gap; the ten held frames queue nothing for it.
  EXPECT_EQ(count_of(walked, "\"depth\": 4, \"character\""), 2) << walked;
  EXPECT_NE(walked.find("\"code\": 28, \"length\": 2, \"long\": false, \"depth\": 4"), std::string::npos)
      << walked;
}

TEST_F(SwfExportTest, ALevelFadedFromFrameFiveKeepsItsCharacterAndTakesAColourTransform) {
  if (!python_present()) GTEST_SKIP() << "python missing";
  constexpr uint32_t kFaded = 3;
  const ObjectId a = solid("a", kW, kH, 0xFF806040);
  expose(0, {{10, a}});
  // From frame 5 on, a Fade cell of level 1 takes level 0 to half opacity.
  expose(1, {{4, 0}, {6, effect_cell(0x40, 128, 128, kFaded)}});
  level(0)->groups[0] |= 1u << kFaded;
  ASSERT_EQ(swf("faded.swf", kSwfRequestStructure), STATUS_OK);
  const std::string walked = walk("faded.swf");
  clean(walked);
  // The background rectangle and one drawing: the colour change makes no second character.
  EXPECT_EQ(count_of(walked, "\"code\": 22"), 2) << walked;
  // Placed once at the first frame without a colour transform, and at frame 5 only given the
  // new colour state (move and colour transform, no character, no matrix).
  EXPECT_EQ(count_of(walked, "\"depth\": 4, \"character\""), 1) << walked;
  EXPECT_EQ(count_of(walked, "\"flags\": 6, \"depth\": 4, \"character\": 1, \"matrix\""), 1) << walked;
  EXPECT_NE(walked.find("\"flags\": 9, \"depth\": 4, \"cxform\": {\"mult\": [255, 255, 255, 128]}, "
                        "\"frame\": 4}"),
            std::string::npos)
      << walked;
  EXPECT_EQ(count_of(walked, "\"depth\": 4,"), 2) << walked;

  // The plain mode composes the same frames: its second picture is the drawing at half opacity
  // over the white background.
  ASSERT_EQ(swf("composed.swf", 0), STATUS_OK);
  const std::string composed = walk("composed.swf");
  clean(composed);
  const size_t second = composed.find("\"id\": 2,");
  ASSERT_NE(second, std::string::npos) << composed;
  const std::vector<int64_t> fill = json_numbers(composed.substr(second), "\"solid\"");
  ASSERT_EQ(fill.size(), 3u);
  const int64_t drawn[3] = {0x80, 0x60, 0x40};
  for (int c = 0; c < 3; ++c) EXPECT_NEAR(double(fill[c]), (drawn[c] * 128 + 255 * 127) / 255.0, 2.0) << c;
}

TEST_F(SwfExportTest, AKeyMatteTransitionClipsTheIncomingEntryThroughItsMatte) {
  if (!python_present()) GTEST_SKIP() << "python missing";
  constexpr uint8_t kMatteGroup = 7;
  const ObjectId a = solid("a", kW, kH, 0xFF806040);
  const ObjectId m = solid("m", kW / 2, kH, 0xFFFFFFFF);
  expose(0, {{13, a}});
  expose(1, {{13, m}});
  level(1)->settings[6] = 10;  // the matte level
  level(1)->settings[kLevelOwnGroupByte] = kMatteGroup;
  // Entry A shows frames 0-7; entry B comes in at frame 5 through a three-frame key matte.
  entry(0, 0, 8);
  CompositorEntry* incoming = entry(5, 0, 8);
  incoming->transition_kind = 2;
  incoming->transition_length = 3;
  LogCapture log;
  ASSERT_EQ(export_to(&kSwfHandler, "matte.swf", [&](FileTransfer& t) {
              t.flags = kFileWrites | kFileRendered | kSwfRequestStructure;
              t.object = list();
              t.frame_size_word = kW << 16 | kH;
            }),
            STATUS_OK);
  const std::string walked = walk("matte.swf");
  clean(walked);
  EXPECT_NE(walked.find("\"frames\": 13,"), std::string::npos) << walked;
  // Background, drawing and matte.
  EXPECT_EQ(count_of(walked, "\"code\": 22"), 3) << walked;
  // Eight levels give each entry 18 depths: B's matte sits on its first depth (19) and clips
  // up to its last (36) from frame 6 to frame 8; then B is the only entry and the matte goes.
  const int layers = 8, first = 2 + 2 * layers + 1, clip = first + 1 + 2 * layers;
  const std::string placed = "\"depth\": " + std::to_string(first) + ", \"character\": 1, ";
  EXPECT_EQ(count_of(walked, placed), 1) << walked;
  EXPECT_NE(walked.find("\"clip\": " + std::to_string(clip) + ", \"frame\": 5}"), std::string::npos)
      << walked;
  EXPECT_NE(walked.find("\"code\": 28, \"length\": 2, \"long\": false, \"depth\": " +
                        std::to_string(first) + ", \"frame\": 8}"),
            std::string::npos)
      << walked;
  // The transition is one the file can carry only in part: one warning for the file.
  EXPECT_EQ(count_of(log.text(), "Unable to export some components"), 1) << log.text();
}

TEST_F(SwfExportTest, APictureStateIsItsShownSublayersItsMaskAndItsFullSize) {
  if (!python_present()) GTEST_SKIP() << "python missing";
  // Sublayer 0 all brown, sublayer 1 blue on its left half only.
  const uint32_t brown = 0xFF806040, blue = 0xFF2040C0;
  std::vector<uint32_t> half(size_t(kW) * kH, kTransparentWord);
  for (int32_t i = 0; i < kW * kH; ++i) {
    if (i % kW < kW / 2) half[size_t(i)] = blue;
  }
  const ObjectId p = picture("layered", kW, kH, square(kW, kH));
  store_picture_data(p, std::vector<uint32_t>(size_t(kW) * kH, brown), kW, kH, 0 << 3);
  store_picture_data(p, half, kW, kH, 1 << 3);
  // A reduced picture: 16 x 12 stored, its header marked as a proxy of a 32 x 24 picture.
  const ObjectId r = make("reduced", 'P');
  AttributeRecord* head = object_head(object_slot_find(scene, r));
  AttributeRecord* header = attribute_add(&head->next, kProxyHeaderSize);
  header->tag = 'H';
  uint8_t* d = attribute_data(header);
  std::memset(d, 0, kProxyHeaderSize);
  be16_write(d, kW / 2);
  be16_write(d + 2, kH / 2);
  be16_write(d + 4, uint16_t(square(kW, kH)));
  d[6] = kHeaderIsProxy;
  be16_write(d + 160, kW);
  be16_write(d + 162, kH);
  store_picture_data(r, std::vector<uint32_t>(size_t(kW / 2) * kH / 2, 0xFF10E010), kW / 2, kH / 2);

  struct LevelCase {
    int level;
    ObjectId picture;
    uint8_t sublayers;  // the level's sublayer selection
    uint8_t mask;       // its mask byte
  };
  const LevelCase levels[] = {
      {0, p, 0xFF, 0x88},
      {2, p, 0x03, 0x88},  // selects every sublayer the picture holds: the same state
      {3, p, 0x01, 0x88},  // brown only
      {4, p, 0xFF, 0x81},  // brown where sublayer 1 is opaque
      {5, r, 0xFF, 0x88},
  };
  for (const LevelCase& c : levels) {
    expose(c.level, {{2, c.picture}});
    level(c.level)->settings[5] = c.sublayers;
    level(c.level)->settings[10] = c.mask;
  }
  ASSERT_EQ(swf("states.swf", kSwfRequestStructure), STATUS_OK);
  const std::string walked = walk("states.swf");
  clean(walked);
  // The background and four picture states.
  EXPECT_EQ(count_of(walked, "\"code\": 22"), 5) << walked;
  // Blue is drawn in one state only; brown full-size in two, masked to the left half in one.
  EXPECT_EQ(count_of(walked, "[32, 64, 192]"), 1) << walked;
  EXPECT_EQ(count_of(walked, "\"bounds\": [0, 32, 0, 24], \"moves\": 0, \"straight\": 4, "
                             "\"curved\": 0, \"style_changes\": 1, \"fills\": [{\"solid\": [128, 96, 64]}]"),
            1)
      << walked;
  EXPECT_EQ(count_of(walked, "\"bounds\": [0, 16, 0, 24]"), 1) << walked;
  // The reduced picture is defined at its full size.
  const size_t green = walked.find("[16, 224, 16]");
  ASSERT_NE(green, std::string::npos) << walked;
  EXPECT_NE(walked.rfind("\"bounds\": [0, 32, 0, 24]", green), std::string::npos) << walked;
  EXPECT_EQ(walked.find("\"bounds\": [0, 16, 0, 12]"), std::string::npos) << walked;
}

TEST_F(SwfExportTest, APictureSwappedOutIsDefinedFromItsFullData) {
  if (!python_present()) GTEST_SKIP() << "python missing";
  test_temp_folder();
  // The cache sizes and swap files go back to how they were, whatever the outcome.
  struct Undo {
    std::remove_reference_t<decltype(graphics_options())> options;
    ~Undo() {
      graphics_options() = options;
      test_temp_folder_empty();
    }
  } undo{graphics_options()};
  graphics_options().sizes_in_effect[0] = 1000;
  graphics_options().sizes_in_effect[1] = 100;
  // A checkerboard of two colours: its reduced proxy can only hold their mixtures.
  constexpr int32_t w = 64, h = 48;
  const uint32_t colours[2] = {0xFFF01010, 0xFF1010F0};
  std::vector<uint32_t> checker(size_t(w) * h);
  for (int32_t i = 0; i < w * h; ++i) checker[size_t(i)] = colours[(i % w + i / w) % 2];
  const ObjectId id = picture("checker", w, h, square(w, h));
  store_picture_data(id, checker, w, h);
  picture_unload(scene, id);
  ObjectSlot* slot = object_slot_find(scene, id);
  ASSERT_NE(slot->swap[kSwapFileNumber], 0u);
  const auto* proxy = static_cast<const uint8_t*>(attribute_find_simple(object_head(slot)->next, 'H', 0, nullptr));
  ASSERT_TRUE(proxy && (proxy[6] & kHeaderIsProxy));
  ASSERT_LT(be16_read(proxy), w);
  expose(0, {{2, id}});
  ASSERT_EQ(swf("swapped.swf", kSwfRequestStructure), STATUS_OK);
  const std::string walked = walk("swapped.swf");
  clean(walked);
  EXPECT_NE(walked.find("\"bounds\": [0, " + std::to_string(w) + ", 0, " + std::to_string(h) + "]"),
            std::string::npos)
      << walked;
  EXPECT_NE(walked.find("[240, 16, 16]"), std::string::npos) << walked;
  EXPECT_NE(walked.find("[16, 16, 240]"), std::string::npos) << walked;
  // The use is given back: the proxy is in memory again.
  EXPECT_EQ(slot->swap[kSwapUseWord] & kSwapUseCount, 0u);
  proxy = static_cast<const uint8_t*>(attribute_find_simple(object_head(slot)->next, 'H', 0, nullptr));
  EXPECT_TRUE(proxy && (proxy[6] & kHeaderIsProxy));
}

// Progress of a transfer, read after every run call.
struct ProgressCase {
  const char* name;
  uint32_t flags;
  bool with_sound;
  int files;
  bool full_before_flush;  // the plain mode shows 255 when its frames are done, then flushes
};

TEST_F(SwfExportTest, ProgressRisesThroughItsBandsToTheEnd) {
  drawings();
  expose(2, {{3, 0}, {6, solid("b", kW, kH, 0xFF00FF00)}});
  const ObjectId tone_id = tone("tone", 11025, 40, 6000);
  const ProgressCase cases[] = {
      {"plain.swf", 0, true, 1, true},
      {"kept.swf", kSwfRequestStructure, true, 1, false},
      {"kept_silent.swf", kSwfRequestStructure, false, 1, false},
      {"levels.swf", kSwfRequestLevelFiles, false, 2, false},
  };
  for (const ProgressCase& c : cases) {
    SCOPED_TRACE(c.name);
    clear(1);
    if (c.with_sound) expose(1, {{4, 0}, {8, tone_id}});
    const int fd = open(file(c.name).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0664);
    ASSERT_GE(fd, 0);
    FileTransfer t = request(&kSwfHandler, fd, c.flags);
    t.frame_size_word = kW << 16 | kH;
    std::snprintf(t.path, sizeof t.path, "%s", file(c.name).c_str());
    ASSERT_EQ(kSwfHandler.create(&t), STATUS_OK);
    std::vector<int> seen;
    Status status;
    do {
      status = kSwfHandler.run(&t);
      seen.push_back(t.progress);
    } while (status == STATUS_CONTINUE);
    kSwfHandler.destroy(&t);
    close(fd);
    ASSERT_EQ(status, STATUS_OK);
    std::string text;
    for (int v : seen) text += std::to_string(v) + " ";
    EXPECT_EQ(seen.front(), 0) << text;
    EXPECT_EQ(seen.back(), 255) << text;
    const auto flush = std::find(seen.begin(), seen.end(), 255);
    EXPECT_EQ(flush != seen.end() - 1, c.full_before_flush) << text;
    if (c.full_before_flush) {
      EXPECT_TRUE(std::is_sorted(seen.begin(), flush + 1)) << text;
      EXPECT_GE(flush[1], 240) << text;
      EXPECT_TRUE(std::is_sorted(flush + 1, seen.end())) << text;
    } else {
      EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end())) << text;
    }
    // Every file goes through its frames (up to 15 of its share), its definitions (15 to 239)
    // and its flush (240 and up); with several files each takes its share of the whole.
    for (int f = 0; f < c.files; ++f) {
      const auto band = [&](int low, int high) {
        return std::any_of(seen.begin(), seen.end(), [&](int v) {
          return v >= (low + f * 255) / c.files && v < (high + f * 255) / c.files;
        });
      };
      EXPECT_TRUE(band(1, 15)) << f << ": " << text;
      EXPECT_TRUE(band(16, 240)) << f << ": " << text;
      EXPECT_TRUE(band(240, 255)) << f << ": " << text;
    }
  }
}

struct ToneCase {
  int32_t quality;
  int format;        // the DefineSound format byte
  int code_bits;
  int64_t count;     // samples of the eight-frame span
  double tolerance;  // the RMS error allowed, as a share of the tone's RMS
};

TEST_F(SwfExportTest, AdpcmDecodesToTheMixedSoundAtEveryQuality) {
  if (!python_present()) GTEST_SKIP() << "python missing";
  drawings();
  // Level 1: silence for four frames, then the tone for eight; at 25 frames a second that is
  // 3,528 samples at 11,025 Hz.
  const Samples wave = sine(11025, 110.25, 9000);
  expose(1, {{4, 0}, {8, sound("tone", {wave}, 11025)}});
  const ToneCase cases[] = {
      {255, 0x16, 4, 3528, 0.08},
      {100, 0x16, 2, 3528, 0.35},
      {40, 0x12, 2, 1764, 0.35},
  };
  for (const ToneCase& c : cases) {
    SCOPED_TRACE(c.quality);
    const std::string name = "tone" + std::to_string(c.quality) + ".swf";
    ASSERT_EQ(swf(name, 0, c.quality), STATUS_OK);
    const std::string walked = walk(name, name + ".sound");
    clean(walked);
    EXPECT_NE(walked.find("\"code\": 14, \"length\": "), std::string::npos) << walked;
    EXPECT_NE(walked.find("\"format\": " + std::to_string(c.format) + ", \"count\": " +
                          std::to_string(c.count) + ", \"code_bits\": " + std::to_string(c.code_bits)),
              std::string::npos)
        << walked;
    // One packet: the body is 7 bytes and the bits of the code size and one full packet.
    const int64_t body = (2 + 1 * (22 + 4095 * c.code_bits) + 7) / 8 + 7;
    EXPECT_NE(walked.find("\"code\": 14, \"length\": " + std::to_string(body) + ", \"long\": true"),
              std::string::npos)
        << walked;
    // The sound starts in the fifth frame.
    EXPECT_NE(walked.find("\"starts\": [[4, 1]]"), std::string::npos) << walked;

    std::ifstream in(file(name + ".sound.json"));
    const std::string decoded_text((std::istreambuf_iterator<char>(in)), {});
    const std::vector<int64_t> decoded = json_numbers(decoded_text, "\"1\"");
    ASSERT_EQ(int64_t(decoded.size()), c.count);
    double error = 0, power = 0;
    for (int64_t i = 0; i < c.count; ++i) {
      const double expected = c.format == 0x12 ? (wave[2 * i] + wave[2 * i + 1]) / 2.0 : wave[i];
      error += (decoded[i] - expected) * (decoded[i] - expected);
      power += expected * expected;
    }
    EXPECT_LT(std::sqrt(error / power), c.tolerance);
    // ffmpeg's own SWF ADPCM decoder reads the same samples from the data in an FLV.
    if (tool_present("ffmpeg")) {
      const std::string raw = file(name + ".raw");
      ASSERT_EQ(shell("ffmpeg -v error -y -f flv -i '" + file(name + ".sound.1.flv") +
                      "' -f s16le -acodec pcm_s16le '" + raw + "'"),
                0);
      std::ifstream pcm(raw, std::ios::binary);
      std::vector<char> bytes((std::istreambuf_iterator<char>(pcm)), {});
      ASSERT_GE(bytes.size(), size_t(c.count) * 2);
      for (int64_t i = 0; i < c.count; ++i) {
        const int16_t v = int16_t(uint8_t(bytes[2 * i]) | uint8_t(bytes[2 * i + 1]) << 8);
        ASSERT_EQ(v, decoded[i]) << i;
      }
    }
  }
}

TEST_F(SwfExportTest, LongSpansAreCodedInFullPacketsAndCountedInSixtyFourBits) {
  if (!python_present()) GTEST_SKIP() << "python missing";
  // 20 frames at 25 a second: 8,820 samples in three packets, the last one partly used.
  expose(1, {{20, tone("long", 11025, 50, 8000)}});
  ASSERT_EQ(swf("long.swf", 0), STATUS_OK);
  const std::string walked = walk("long.swf");
  clean(walked);
  const int64_t body = (2 + 3 * (22 + 4095 * 4) + 7) / 8 + 7;
  EXPECT_NE(walked.find("\"length\": " + std::to_string(body) + ", \"long\": true, \"id\": 1, "
                        "\"format\": 22, \"count\": 8820, \"code_bits\": 4, \"packets\": 3, "
                        "\"decoded\": 8820"),
            std::string::npos)
      << walked;
  // The count of samples: frames x 2,822,400 / rate, exact where 32 bits would overflow.
  struct CountCase {
    uint64_t frames;
    uint32_t rate;
    bool half;
    uint64_t samples;
  };
  const CountCase counts[] = {
      {1, kFps25, false, 441},          {1, kFps25, true, 220},
      {750, kFps25, false, 330750},     {751, kFps25, false, 331191},
      {3000000, kFps25, false, 1323000000},
      {1, 688, false, 4102},  // just past one packet
      {5, 30000 * 256 / 1001, false, 1839},
      {0, kFps25, false, 0},            {10, 0, false, 0},
  };
  for (const CountCase& c : counts) {
    EXPECT_EQ(swf_sound_sample_count(c.frames, c.rate, c.half), c.samples) << c.frames << " " << c.rate;
  }
}

TEST_F(SwfExportTest, PacketsFollowEachOtherWithoutASlippedSample) {
  if (!python_present()) GTEST_SKIP() << "python missing";
  // 40 frames of a 441 Hz tone: 17,640 samples in five packets. A packet boundary falls between
  // two 1/256 frames, so a packet mixed from a stretch of whole 1/256 frames would stretch or
  // squeeze the sound there and shift it by a sample.
  const Samples wave = sine(17640, 25, 9000);
  expose(1, {{40, sound("slip", {wave}, 11025)}});
  ASSERT_EQ(swf("slip.swf", 0), STATUS_OK);
  const std::string walked = walk("slip.swf", "slip.sound");
  clean(walked);
  std::ifstream in(file("slip.sound.json"));
  const std::string decoded_text((std::istreambuf_iterator<char>(in)), {});
  const std::vector<int64_t> decoded = json_numbers(decoded_text, "\"1\"");
  ASSERT_EQ(decoded.size(), wave.size());
  // Every stretch of 500 samples follows the tone within the coder's error.
  for (size_t from = 0; from + 500 <= wave.size(); from += 250) {
    double error = 0, power = 0;
    for (size_t i = from; i < from + 500; ++i) {
      error += (decoded[i] - wave[i]) * (decoded[i] - wave[i]);
      power += double(wave[i]) * wave[i];
    }
    EXPECT_LT(std::sqrt(error / power), 0.08) << "samples " << from << " to " << from + 500;
  }
}

TEST_F(SwfExportTest, OneSoundTwiceIsDefinedOnceAndOverlapsBecomeOneSpan) {
  if (!python_present()) GTEST_SKIP() << "python missing";
  const ObjectId a = tone("a", 11025, 60, 7000), b = tone("b", 11025, 35, 5000);
  // The same cell twice on level 1, three frames each: one definition, two starts.
  expose(1, {{2, 0}, {3, a}, {3, 0}, {3, a}});
  ASSERT_EQ(swf("twice.swf", 0), STATUS_OK);
  std::string walked = walk("twice.swf");
  clean(walked);
  EXPECT_EQ(count_of(walked, "\"code\": 14,"), 1) << walked;
  EXPECT_NE(walked.find("\"starts\": [[2, 1], [8, 1]]"), std::string::npos) << walked;

  // Level 2 runs under both: every stretch touches another, so the mix of frames 0 to 11 is one
  // span, defined and started once (overlapping spans would play their common frames twice).
  expose(2, {{1, 0}, {9, b}});
  ASSERT_EQ(swf("merged.swf", 0), STATUS_OK);
  walked = walk("merged.swf");
  clean(walked);
  EXPECT_EQ(count_of(walked, "\"code\": 14,"), 1) << walked;
  EXPECT_NE(walked.find("\"count\": 4410,"), std::string::npos) << walked;  // frames 1 to 11
  EXPECT_NE(walked.find("\"starts\": [[1, 1]]"), std::string::npos) << walked;
}

struct OptionCase {
  const char* name;
  uint32_t flags;
  bool with_sound;
  const char* background;  // the SetBackgroundColor colour
  int frames;
  int sounds;              // DefineSound tags
  const char* start;       // the StartSound list
  bool frame_clip;         // a placement at depth 1 (the structured mode's frame clip)
};

TEST_F(SwfExportTest, RequestOptionsAgainstTheTagsWritten) {
  if (!python_present()) GTEST_SKIP() << "python missing";
  drawings();
  const uint32_t kept = kSwfRequestStructure, clap = kSwfRequestClappers,
                 alpha = kSwfRequestTransparency;
  const OptionCase cases[] = {
      {"plain", 0, true, "[0, 0, 0]", 12, 1, "[[4, 1]]", true},
      {"plain_silent", 0, false, "[0, 0, 0]", 12, 0, "[]", true},
      {"plain_alpha", alpha, true, "[255, 255, 255]", 12, 1, "[[4, 1]]", true},
      {"plain_clap", clap, true, "[0, 0, 0]", 37, 1, "[[29, 1]]", true},
      {"kept", kept, true, "[0, 0, 0]", 12, 1, "[[4, 1]]", true},
      {"kept_silent", kept, false, "[0, 0, 0]", 12, 0, "[]", true},
      {"kept_alpha", kept | alpha, true, "[255, 255, 255]", 12, 1, "[[4, 1]]", false},
      {"kept_clap", kept | clap, true, "[0, 0, 0]", 38, 1, "[[30, 1]]", true},
  };
  ObjectId tone_id = 0;
  for (const OptionCase& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.with_sound && !tone_id) tone_id = tone("tone", 11025, 40, 6000);
    clear(1);
    if (c.with_sound) expose(1, {{4, 0}, {8, tone_id}});
    const std::string name = std::string(c.name) + ".swf";
    ASSERT_EQ(swf(name, c.flags), STATUS_OK);
    const std::string walked = walk(name);
    clean(walked);
    EXPECT_NE(walked.find("\"code\": 9, \"length\": 3, \"long\": false, \"colour\": " +
                          std::string(c.background)),
              std::string::npos)
        << walked;
    EXPECT_NE(walked.find("\"frames\": " + std::to_string(c.frames) + ","), std::string::npos) << walked;
    EXPECT_EQ(count_of(walked, "\"code\": 14,"), c.sounds) << walked;
    EXPECT_NE(walked.find("\"starts\": " + std::string(c.start)), std::string::npos) << walked;
    EXPECT_EQ(walked.find("\"depth\": 1, \"character\"") != std::string::npos, c.frame_clip) << walked;
    // The sound ids come before every other character.
    if (c.sounds) {
      const size_t sound = walked.find("\"code\": 14,"), shape = walked.find("\"code\": 22,");
      EXPECT_LT(sound, shape) << walked;
    }
  }
}

TEST_F(SwfExportTest, LevelsToFilesWritesOneNumberedFilePerPictureLevel) {
  if (!python_present()) GTEST_SKIP() << "python missing";
  drawings();
  expose(2, {{3, 0}, {6, solid("b", kW, kH, 0xFF00FF00)}});
  expose(1, {{12, tone("tone", 11025, 40, 6000)}});  // level files carry no sound
  struct NameCase {
    const char* chosen;
    uint32_t flags;
    std::vector<std::string> numbered;  // files after the chosen one
    int chosen_frames;
  };
  const NameCase cases[] = {
      {"film_01.swf", 0, {"film_02.swf"}, 12},
      {"film.SWF", 0, {"film_02.SWF"}, 12},
      {"take-00.swf", 0, {"take-02.swf"}, 12},
      {"reelswf", 0, {"reelswf_02.swf"}, 12},  // no dot: the name keeps its letters
      {"clap.swf", kSwfRequestClappers, {"clap_02.swf", "clap_03.swf"}, 26},
  };
  for (const NameCase& c : cases) {
    SCOPED_TRACE(c.chosen);
    const std::string chosen = file(c.chosen);
    ASSERT_EQ(swf(c.chosen, kSwfRequestLevelFiles | c.flags, 255, chosen), STATUS_OK);
    std::string walked = walk(c.chosen);
    clean(walked);
    EXPECT_NE(walked.find("\"frames\": " + std::to_string(c.chosen_frames) + ","), std::string::npos)
        << walked;
    EXPECT_EQ(count_of(walked, "\"code\": 14,"), 0) << walked;
    if (c.flags & kSwfRequestClappers) {
      // Only the clapper picture, shown for a second and a frame.
      EXPECT_EQ(count_of(walked, "\"code\": 26,"), 1) << walked;
    }
    for (const std::string& n : c.numbered) {
      walked = walk(n);
      clean(walked);
      EXPECT_NE(walked.find("\"frames\": 12,"), std::string::npos) << n << walked;
      EXPECT_EQ(count_of(walked, "\"code\": 14,"), 0) << walked;
    }
    // No file past the last level.
    const std::string last = c.numbered.back();
    char after[64];
    std::snprintf(after, sizeof after, "%s%02d%s", last.substr(0, last.size() - 6).c_str(),
                  std::stoi(last.substr(last.size() - 6, 2)) + 1, last.substr(last.size() - 4).c_str());
    EXPECT_NE(access(file(after).c_str(), F_OK), 0) << after;
  }
  // The last level file holds level 2: shown from frame 4 for six frames, then removed.
  const std::string walked = walk("film_02.swf");
  EXPECT_NE(walked.find("\"removals\": 1,"), std::string::npos) << walked;
}

// A numbered level file of an earlier export is replaced, never cut and written again in place:
// a link kept to it still holds the earlier export's bytes whole, the name holds the new ones,
// and no file written beside it is left.
TEST_F(SwfExportTest, ANumberedLevelFileIsReplacedWholeNotRewrittenInPlace) {
  drawings();
  expose(2, {{3, 0}, {6, solid("b", kW, kH, 0xFF00FF00)}});
  auto bytes = [](const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  ASSERT_EQ(swf("film.swf", kSwfRequestLevelFiles, 255, file("film.swf")), STATUS_OK);
  const std::string earlier = bytes(file("film_02.swf"));
  ASSERT_FALSE(earlier.empty());
  ASSERT_EQ(link(file("film_02.swf").c_str(), file("kept.swf").c_str()), 0);
  clear(2);
  expose(2, {{2, 0}, {9, solid("c", kW, kH, 0xFF0000FF)}});
  ASSERT_EQ(swf("film.swf", kSwfRequestLevelFiles, 255, file("film.swf")), STATUS_OK);
  EXPECT_EQ(bytes(file("kept.swf")), earlier) << "the earlier file was written in place";
  const std::string now = bytes(file("film_02.swf"));
  EXPECT_FALSE(now.empty());
  EXPECT_NE(now, earlier) << "the second export did not write the level file";
  const std::string folder = file("film.swf").substr(0, file("film.swf").rfind('/'));
  DIR* d = opendir(folder.c_str());
  ASSERT_NE(d, nullptr);
  while (dirent* e = readdir(d)) EXPECT_EQ(std::strstr(e->d_name, ".tmp"), nullptr) << e->d_name;
  closedir(d);
}

TEST_F(SwfExportTest, LevelsToFilesWithoutPictureLevelsWritesNothing) {
  expose(1, {{12, tone("tone", 11025, 40, 6000)}});
  ASSERT_EQ(swf("none.swf", kSwfRequestLevelFiles, 255, file("none.swf")), STATUS_OK);
  std::ifstream in(file("none.swf"), std::ios::binary | std::ios::ate);
  EXPECT_EQ(in.tellg(), 0);
  EXPECT_NE(access(file("none_02.swf").c_str(), F_OK), 0);
}

struct WarningCase {
  const char* name;
  uint32_t level_flags;
  uint8_t sharpness;    // 255 sharp
  uint8_t alpha_curve;  // 255 none
  int warnings;         // in the structured mode
};

TEST_F(SwfExportTest, ALevelTheFileCannotCarryIsWarnedOfOnceAFile) {
  drawings();
  const WarningCase cases[] = {
      {"plain level", 0, 255, 255, 0},
      {"level flag 0x20", 0x20, 255, 255, 1},
      {"focus blur", 0, 128, 255, 1},
      {"alpha curve", 0, 255, 100, 1},
  };
  const uint32_t flags = level(0)->flags;
  for (const WarningCase& c : cases) {
    level(0)->flags = flags | c.level_flags;
    level(0)->settings[1] = c.sharpness;
    level(0)->settings[11] = c.alpha_curve;
    for (uint32_t mode : {kSwfRequestStructure, 0u}) {
      SCOPED_TRACE(std::string(c.name) + (mode ? " kept" : " plain"));
      LogCapture log;
      ASSERT_EQ(swf("warned.swf", mode), STATUS_OK);
      // Without a screen the warning window goes to the log; the plain mode composes the level.
      EXPECT_EQ(count_of(log.text(), "Unable to export some components"), mode ? c.warnings : 0)
          << log.text();
    }
  }
}

TEST_F(SwfExportTest, RefusalsAndAFailedWrite) {
  drawings();
  EXPECT_EQ(kSwfHandler.probe(nullptr), 990);
  FileTransfer probe{};
  EXPECT_EQ(kSwfHandler.probe(&probe), 0);
  FileTransfer load = request(&kSwfHandler, -1);
  load.flags &= ~kFileWrites;
  EXPECT_EQ(kSwfHandler.create(&load), STATUS_DENIED);
  FileTransfer item = request(&kSwfHandler, -1);
  item.flags = kFileWrites | kFileLevelItem;
  EXPECT_EQ(kSwfHandler.create(&item), STATUS_DENIED);
  FileTransfer no_path = request(&kSwfHandler, -1, kSwfRequestLevelFiles);
  EXPECT_EQ(kSwfHandler.create(&no_path), STATUS_DENIED);
  scene->flags |= kSceneLoading;
  FileTransfer busy = request(&kSwfHandler, -1);
  EXPECT_EQ(kSwfHandler.create(&busy), STATUS_REFUSED);
  scene->flags &= ~kSceneLoading;
  EXPECT_EQ(scene->handler_use_count, 0u);

  for (uint32_t mode : {0u, kSwfRequestStructure}) {
    const int full = open("/dev/full", O_WRONLY);
    ASSERT_GE(full, 0);
    FileTransfer t = request(&kSwfHandler, full, mode);
    EXPECT_EQ(run(&t), STATUS_IO);
    close(full);
    EXPECT_EQ(scene->handler_use_count, 0u);
  }
}

}  // namespace
