// The DV handler end to end: ffmpeg's raw DV and DV-in-AVI files imported into x-sheets (cells,
// pictures against ffmpeg's own decode, sound sample for sample), the exposure at x-sheet rates,
// the import folders, uncompressed AVI frames, damaged AVI structures, and our DV and DV-in-AVI
// files read by ffprobe and ffmpeg and by our own reader.
#include "tests/formats/timeline_fixture.h"  // first: gtest before the X headers

#include <algorithm>
#include <cmath>
#include <fstream>
#include <map>
#include <random>

#include "codecs/dv_handler.h"
#include "scene/column_edits.h"
#include "scene/exposure_column.h"
#include "scene/object_paths.h"
#include "sound/sample_codes.h"
#include "sound/sound_item.h"

namespace {

using Bytes = std::vector<uint8_t>;

class DvHandlerTest : public TimelineTest {
 public:
  // Steps the import of a file into the test's x-sheet (or its scene).
  // text receives the status text the reader leaves: the kind of file it refused, or "".
  Status import(const std::string& path, bool into_scene = false, std::string* text = nullptr) {
    FileTransfer t{};
    t.file = open(path.c_str(), O_RDONLY);
    if (t.file < 0) return STATUS_IO;
    if (read(t.file, t.head, 12) != 12) {
      close(t.file);
      return STATUS_DAMAGED;
    }
    t.handler = &kDvHandler;
    t.flags = (into_scene ? kFileScene : kFileXsheet) | kFileReads;
    t.object = into_scene ? static_cast<void*>(scene) : static_cast<void*>(xsheet);
    t.quality_word = 255;
    const Status status = run(&t);
    close(t.file);
    if (text) *text = t.status_text ? t.status_text : "";
    return status;
  }

  // Exports the test's x-sheet as DV into the named file.
  Status save(const std::string& name, uint32_t height, int32_t quality = 255,
              uint32_t flags = 0, uint32_t option_word = 0) {
    return export_to(&kDvHandler, name, [&](FileTransfer& t) {
      t.flags |= flags;
      t.frame_size_word = int32_t(720u << 16 | height);
      t.quality_word = quality;
      t.option_word = option_word;
      std::snprintf(t.path, sizeof t.path, "%s", file(name).c_str());
    });
  }

  ExposureColumn* column_named(const char* name, int which = 0) {
    for (ExposureColumn* c = scene->columns; c; c = c->next)
      if (std::string(c->content_name) == name && which-- == 0) return c;
    return nullptr;
  }

  // The resolved cell code of every frame of a column.
  static std::vector<uint32_t> cells(ExposureColumn* column) {
    std::vector<uint32_t> out;
    for (uint32_t f = 0; f < column->total_length; ++f) {
      ColumnCursor cursor{};
      EXPECT_EQ(column_cursor_init(&cursor, column, f), STATUS_OK);
      ExposureRun* run = column_cursor_run(&cursor);
      out.push_back(run ? column_resolve_code(column, run->code) : 0);
    }
    return out;
  }

  std::string name_of(uint32_t code) {
    ObjectSlot* slot = object_slot_find(scene, code & ~0xFFFu);
    return slot ? reinterpret_cast<const char*>(attribute_data(object_head(slot))) : "";
  }

  // The object's path from the scene's root.
  std::string path_of(uint32_t code) {
    PathContext context = path_context_root(scene);
    char buffer[kPathTextSize];
    ObjectSlot* slot = object_slot_find(scene, code & ~0xFFFu);
    if (!slot || object_path_build(&context, slot, buffer) != STATUS_OK) return "";
    return buffer;
  }

  AttributeRecord* item(uint32_t code) {
    ObjectSlot* slot = object_slot_find(scene, code & ~0xFFFu);
    return slot ? object_head(slot) : nullptr;
  }

  // A stored picture's words, width, height and aspect.
  std::vector<uint32_t> picture_of(uint32_t code, int32_t* w, int32_t* h, uint32_t* aspect) {
    AttributeRecord* head = item(code);
    if (!head) return {};
    auto* header = static_cast<uint8_t*>(attribute_find_simple(head->next, 'H', 0, nullptr));
    auto* layer = static_cast<uint8_t*>(attribute_find_simple(head->next, 'F', 0, nullptr));
    if (!header || !layer) return {};
    *w = be16_read(header);
    *h = be16_read(header + 2);
    *aspect = be16_read(header + 4);
    std::vector<uint32_t> out(size_t(*w) * *h);
    EXPECT_EQ(picture_decode_expand(reinterpret_cast<const uint32_t*>(layer), out.data(),
                                    attribute_header(layer)->size / 4, *w, *h, nullptr),
              STATUS_OK);
    return out;
  }

  // The 16-bit samples of a sound object, channel by channel; the header's rate and count.
  std::vector<Samples> sound_of(uint32_t code, uint32_t* rate, uint32_t* total) {
    AttributeRecord* head = item(code);
    auto* h = static_cast<uint8_t*>(attribute_find_simple(head->next, 'H', 0, nullptr));
    if (!h) return {};
    *rate = be32_read(h);
    *total = be32_read(h + 8);
    return xor_blocks_decode(head, h[14] ? 2 : 1, 16);
  }

  // Interleaved 16-bit samples of a file as ffmpeg decodes its first sound stream.
  std::vector<int16_t> ffmpeg_sound(const std::string& path) {
    const std::string pcm = file("sound.s16");
    if (shell("ffmpeg -v error -y -i '" + path + "' -vn -f s16le -c:a pcm_s16le '" + pcm + "'"))
      return {};
    const Bytes bytes = file_bytes(pcm);
    std::vector<int16_t> out(bytes.size() / 2);
    std::memcpy(out.data(), bytes.data(), out.size() * 2);
    return out;
  }

  // ffmpeg's RGB decode of every frame of a file, as 0xFFRRGGBB words.
  std::vector<std::vector<uint32_t>> ffmpeg_frames(const std::string& path, int w, int h) {
    const std::string raw = file("frames.rgb");
    // Chroma interpolated as smoothly as ours before the conversion.
    if (shell("ffmpeg -v error -y -i '" + path + "' -an -sws_flags "
              "bicubic+full_chroma_int+full_chroma_inp+accurate_rnd -pix_fmt rgb24 -f rawvideo '" +
              raw + "'"))
      return {};
    const Bytes bytes = file_bytes(raw);
    const size_t frame = size_t(w) * h * 3;
    std::vector<std::vector<uint32_t>> out;
    for (size_t at = 0; at + frame <= bytes.size(); at += frame) {
      std::vector<uint32_t> words(size_t(w) * h);
      for (size_t i = 0; i < words.size(); ++i) {
        const uint8_t* p = bytes.data() + at + 3 * i;
        words[i] = 0xFF000000u | uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
      }
      out.push_back(std::move(words));
    }
    return out;
  }

  // PSNR over the three colour channels of two pictures.
  static double psnr(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
    if (a.size() != b.size() || a.empty()) return 0;
    double se = 0;
    for (size_t i = 0; i < a.size(); ++i)
      for (int shift : {0, 8, 16}) {
        const double d = double((a[i] >> shift) & 0xFF) - double((b[i] >> shift) & 0xFF);
        se += d * d;
      }
    if (se == 0) return 99;
    return 10 * std::log10(255.0 * 255.0 * 3.0 * double(a.size()) / se);
  }

  static void write_all(const std::string& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  }

  void make(const std::string& arguments, const std::string& out) {
    ASSERT_EQ(shell("ffmpeg -v error -y " + arguments + " '" + out + "'"), 0) << arguments;
  }

  // The test's x-sheet playing at the rate (frames a second x 256).
  void rate(uint32_t r) { format(720, 576, 37449, r); }
};

TEST(DvProbe, HeadsScoreByKind) {
  const struct {
    const char* name;
    Bytes head;
    int32_t score;
  } cases[] = {
      {"AVI", {'R', 'I', 'F', 'F', 1, 2, 3, 4, 'A', 'V', 'I', ' '}, 990},
      {"DIF header", {0x1F, 0x07, 0x00, 0x3F, 0x68, 0x78, 0x78, 0x78, 0xFF, 0xFF, 0xFF, 0xFF}, 950},
      {"DIF header of 625/50", {0x1F, 0x07, 0x00, 0xBF, 0x68, 0, 0, 0, 0, 0, 0, 0}, 950},
      {"bit 6 set", {0x1F, 0x07, 0x00, 0x7F, 0, 0, 0, 0, 0, 0, 0, 0}, 0},
      {"text", {'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd', '!'}, 0},
      {"WAVE", {'R', 'I', 'F', 'F', 1, 2, 3, 4, 'W', 'A', 'V', 'E'}, 0},
  };
  for (const auto& c : cases) {
    FileTransfer t{};
    std::memcpy(t.head, c.head.data(), 12);
    EXPECT_EQ(dv_probe(&t), c.score) << c.name;
  }
  EXPECT_EQ(dv_probe(nullptr), 900);
}

TEST_F(DvHandlerTest, FfmpegRawDvImportsPicturesCellsAndSound) {
  if (!tool_present("ffmpeg")) GTEST_SKIP() << "ffmpeg missing";
  const struct {
    const char* name;
    const char* source;
    const char* options;
    int lines;
    uint32_t aspect;
  } systems[] = {
      {"pal.dv", "size=720x576:rate=25", "-t 0.4 -pix_fmt yuv420p", 576, 37449},
      {"ntsc.dv", "size=720x480:rate=30000/1001", "-t 0.3337 -pix_fmt yuv411p", 480, 37449},
      {"wide.dv", "size=720x576:rate=25", "-t 0.4 -pix_fmt yuv420p -aspect 16:9", 576, 41943},
  };
  for (const auto& sys : systems) {
    SCOPED_TRACE(sys.name);
    const std::string dv = file(sys.name);
    // Ten frames and a stereo sound whose channels differ.
    make(std::string("-f lavfi -i testsrc2=") + sys.source +
             " -f lavfi -i 'aevalsrc=sin(440*2*PI*t)*0.6|0.5*sin(1234*t)*sin(7*t):s=48000' " +
             " -vf gblur=sigma=1.5 " + sys.options + " -ac 2 -f dv",
         dv);
    rate(sys.lines == 576 ? 6400 : 7680);
    ASSERT_EQ(import(dv), STATUS_OK);
    ExposureColumn* v = column_named("V");
    ASSERT_NE(v, nullptr);
    const std::vector<uint32_t> codes = cells(v);
    ASSERT_EQ(codes.size(), 10u);
    for (size_t i = 0; i < codes.size(); ++i)
      EXPECT_EQ(name_of(codes[i]), "DV" + std::to_string(i + 1)) << i;
    // The pictures against ffmpeg's decode of the same file.
    const auto frames = ffmpeg_frames(dv, 720, sys.lines);
    ASSERT_EQ(frames.size(), 10u);
    for (size_t i : {size_t(0), size_t(9)}) {
      int32_t w = 0, h = 0;
      uint32_t aspect = 0;
      const std::vector<uint32_t> ours = picture_of(codes[i], &w, &h, &aspect);
      ASSERT_EQ(w, 720);
      ASSERT_EQ(h, sys.lines);
      EXPECT_EQ(aspect, sys.aspect);
      // The maps match ffmpeg's at 40 dB and more; the pictures differ a little further by
      // the chroma filters of the two conversions to RGB.
      EXPECT_GE(psnr(ours, frames[i]), 33.0) << "frame " << i;
    }
    // The sound, sample for sample, in one stereo object "Snd" exposed beside the pictures.
    ExposureColumn* snd = column_named("Snd");
    ASSERT_NE(snd, nullptr);
    const std::vector<uint32_t> sound_cells = cells(snd);
    ASSERT_EQ(sound_cells.size(), 10u);
    EXPECT_EQ(name_of(sound_cells[0]), "Snd");
    uint32_t stored_rate = 0, total = 0;
    const std::vector<Samples> channels = sound_of(sound_cells[0], &stored_rate, &total);
    ASSERT_EQ(channels.size(), 2u);
    // ffmpeg sets the source pack's bit 7 of PC4: 525/60 sound is stored a little faster so
    // that it keeps in step with pictures exposed at 30 frames a second.
    EXPECT_EQ(stored_rate, sys.lines == 480 ? 48046u : 48000u);
    const std::vector<int16_t> want = ffmpeg_sound(dv);
    ASSERT_EQ(total, want.size() / 2);
    ASSERT_EQ(channels[0].size(), want.size() / 2);
    for (size_t i = 0; i < channels[0].size(); ++i) {
      ASSERT_EQ(channels[0][i], want[2 * i]) << i;
      ASSERT_EQ(channels[1][i], want[2 * i + 1]) << i;
    }
    // Everything of the import lives in its folder.
    EXPECT_EQ(path_of(codes[0]).rfind("DV", 0), 0u) << path_of(codes[0]);
    EXPECT_NE(path_of(codes[0]).find("/DV1"), std::string::npos) << path_of(codes[0]);
    // Clean for the next system: a new test scene is not at hand, so the columns are renamed.
    std::strcpy(v->content_name, "done");
    std::strcpy(snd->content_name, "done");
  }
}

TEST_F(DvHandlerTest, AudioModeTwoMakesAMonoItemOfTheOtherHalf) {
  if (!tool_present("ffmpeg")) GTEST_SKIP() << "ffmpeg missing";
  const std::string dv = file("mono.dv");
  make("-f lavfi -i testsrc2=size=720x576:rate=25 -f lavfi "
       "-i 'aevalsrc=sin(440*2*PI*t)*0.6|0.5*sin(1234*t):s=48000' -t 0.2 -pix_fmt yuv420p -ac 2 "
       "-f dv",
       dv);
  const std::vector<int16_t> want = ffmpeg_sound(dv);
  // The source packs of the second half of each frame's sequences (6-11) say audio mode 2.
  Bytes data = file_bytes(dv);
  int patched = 0;
  for (size_t at = 0; at + 80 <= data.size(); at += 80) {
    uint8_t* b = data.data() + at;
    if ((b[0] >> 5) == 3 && b[3] == 0x50 && (b[1] >> 4) >= 6) {
      b[5] = uint8_t((b[5] & 0xF0) | 2);
      ++patched;
    }
  }
  ASSERT_GT(patched, 0);
  write_all(dv, data);
  rate(6400);
  ASSERT_EQ(import(dv), STATUS_OK);
  ExposureColumn* snd = column_named("Snd");
  ASSERT_NE(snd, nullptr);
  uint32_t stored_rate = 0, total = 0;
  const std::vector<Samples> channels = sound_of(cells(snd)[0], &stored_rate, &total);
  ASSERT_EQ(channels.size(), 1u) << "mono";
  ASSERT_EQ(channels[0].size(), want.size() / 2);
  for (size_t i = 0; i < channels[0].size(); ++i) ASSERT_EQ(channels[0][i], want[2 * i]) << i;
}

TEST_F(DvHandlerTest, ExposureFollowsTheXsheetRate) {
  if (!tool_present("ffmpeg")) GTEST_SKIP() << "ffmpeg missing";
  const std::string pal = file("pal.dv"), ntsc = file("ntsc.dv");
  make("-f lavfi -i testsrc2=size=720x576:rate=25 -frames:v 25 -pix_fmt yuv420p -c:v dvvideo "
       "-f dv", pal);
  make("-f lavfi -i testsrc2=size=720x480:rate=30000/1001 -frames:v 30 -pix_fmt yuv411p "
       "-c:v dvvideo -f dv", ntsc);
  const struct {
    const std::string* path;
    uint32_t rate;
    uint32_t cells;
    bool first_exposed;
  } cases[] = {
      {&pal, 24 * 256, 24, false}, {&pal, 25 * 256, 25, true}, {&pal, 50 * 256, 50, true},
      {&ntsc, 30 * 256, 30, true}, {&ntsc, 24 * 256, 24, false}, {&ntsc, 12 * 256, 12, false},
  };
  int round = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << *c.path << " at " << c.rate / 256);
    rate(c.rate);
    ASSERT_EQ(import(*c.path), STATUS_OK);
    ExposureColumn* v = column_named("V");
    ASSERT_NE(v, nullptr);
    const std::vector<uint32_t> codes = cells(v);
    EXPECT_EQ(codes.size(), c.cells);
    ASSERT_FALSE(codes.empty());
    const std::string first = name_of(codes[0]);
    // Pictures are numbered in every folder from DV1.
    EXPECT_EQ(first == "DV1", c.first_exposed) << first;
    EXPECT_EQ(name_of(codes.back()), c.path == &pal ? "DV25" : "DV30");
    std::strcpy(v->content_name, "done");
    ++round;
  }
  // Each import made a folder of its own: DV, DV_1, DV_2, ...
  PathContext root = path_context_root(scene);
  EXPECT_NE(path_context_find(&root, "DV"), nullptr);
  EXPECT_NE(path_context_find(&root, ("DV_" + std::to_string(round - 1)).c_str()), nullptr);
}

TEST_F(DvHandlerTest, LoadIntoSceneMakesAnXsheetAndBusySceneIsRefused) {
  if (!tool_present("ffmpeg")) GTEST_SKIP() << "ffmpeg missing";
  const std::string dv = file("a.dv");
  make("-f lavfi -i testsrc2=size=720x576:rate=25 -frames:v 3 -pix_fmt yuv420p -c:v dvvideo -f dv",
       dv);
  XsheetRecord* before = scene->xsheets;
  ASSERT_EQ(import(dv, true), STATUS_OK);
  int count = 0;
  for (XsheetRecord* x = scene->xsheets; x; x = x->next) ++count;
  EXPECT_EQ(count, 2);
  EXPECT_EQ(scene->xsheets == before ? scene->xsheets->next != nullptr : true, true);
  EXPECT_EQ(scene->handler_use_count, 0u);
  EXPECT_EQ(scene->flags & kSceneLoading, 0u);
  scene->handler_use_count = 1;
  EXPECT_EQ(import(dv), STATUS_REFUSED);
  scene->handler_use_count = 0;
}

TEST_F(DvHandlerTest, RawFilesThatAreNotDv) {
  const struct {
    const char* name;
    Bytes bytes;
    Status want;
  } cases[] = {
      // A first block that is no header block.
      {"not a header", Bytes(80 * 3, 0x7F), STATUS_NONE},
      // A header block and no more: nothing decoded, nothing made.
      {"header only", [] {
         Bytes b(80, 0xFF);
         b[0] = 0x1F, b[1] = 0x07, b[2] = 0, b[3] = 0x3F;
         return b;
       }(), STATUS_OK},
      {"short", Bytes(40, 0x1F), STATUS_IO},
  };
  for (const auto& c : cases) {
    write_all(file("x.dv"), c.bytes);
    EXPECT_EQ(import(file("x.dv")), c.want) << c.name;
    EXPECT_EQ(column_named("V"), nullptr) << c.name;
  }
}

// ---- AVI ----

// A little AVI of chunks built by hand.
struct AviBuilder {
  Bytes data;
  void tag(const char* t) { data.insert(data.end(), t, t + 4); }
  void u32(uint32_t v) {
    for (int i = 0; i < 4; ++i) data.push_back(uint8_t(v >> (8 * i)));
  }
  void u16(uint16_t v) {
    data.push_back(uint8_t(v));
    data.push_back(uint8_t(v >> 8));
  }
  void chunk(const char* t, const Bytes& body) {
    tag(t);
    u32(uint32_t(body.size()));
    data.insert(data.end(), body.begin(), body.end());
    if (body.size() & 1) data.push_back(0);
  }
  static Bytes strh(const char* type, const char* handler) {
    AviBuilder b;
    b.tag(type);
    if (handler)
      b.tag(handler);
    else
      b.u32(0);
    b.data.resize(56, 0);
    return b.data;
  }
  static Bytes bitmap(int32_t w, int32_t h, uint16_t bits, uint32_t size = 40) {
    AviBuilder b;
    b.u32(40);
    b.u32(uint32_t(w));
    b.u32(uint32_t(h));
    b.u16(1);
    b.u16(bits);
    b.data.resize(size, 0);
    return b.data;
  }
  // RIFF, hdrl with one stream, then movi with the given chunks.
  static Bytes file(const Bytes& strh_body, const Bytes& strf_body, const Bytes& movi,
                    uint32_t avih_size = 56) {
    AviBuilder strl;
    strl.tag("strl");
    strl.chunk("strh", strh_body);
    strl.chunk("strf", strf_body);
    AviBuilder hdrl;
    hdrl.tag("hdrl");
    hdrl.chunk("avih", Bytes(avih_size, 0));
    hdrl.chunk("LIST", strl.data);
    AviBuilder m;
    m.tag("movi");
    m.data.insert(m.data.end(), movi.begin(), movi.end());
    AviBuilder body;
    body.tag("AVI ");
    body.chunk("LIST", hdrl.data);
    body.chunk("LIST", m.data);
    AviBuilder riff;
    riff.chunk("RIFF", body.data);
    return riff.data;
  }
};

constexpr const char* kOtherVideo =
    "AVI files with other video than DV or uncompressed pictures are not read.";
constexpr const char* kUncompressedBits =
    "AVI files with uncompressed pictures of other than 24 or 32 bits are not read.";
constexpr const char* kNoVideo = "AVI files without a video stream are not read.";

// Damaged structures end the load; the kinds the reader refuses are named in the status text.
TEST_F(DvHandlerTest, DamagedAviStructures) {
  AviBuilder frame;
  frame.chunk("00db", Bytes(80 * 2, 0));
  const struct {
    const char* name;
    Bytes file;
    Status want;
    const char* text;
  } cases[] = {
      {"mrle video", AviBuilder::file(AviBuilder::strh("vids", "mrle"), AviBuilder::bitmap(8, 8, 8),
                                      frame.data),
       STATUS_DAMAGED, kOtherVideo},
      {"short strh", [&] {
         Bytes f = AviBuilder::file(Bytes(20, 0), AviBuilder::bitmap(8, 8, 24), frame.data);
         return f;
       }(), STATUS_DAMAGED, ""},
      {"short strf", AviBuilder::file(AviBuilder::strh("vids", nullptr), Bytes(20, 0), frame.data),
       STATUS_DAMAGED, ""},
      {"short avih", AviBuilder::file(AviBuilder::strh("vids", "dvsd"), AviBuilder::bitmap(720, 576, 24),
                                      frame.data, 20),
       STATUS_DAMAGED, ""},
      {"8-bit frames", AviBuilder::file(AviBuilder::strh("vids", nullptr), AviBuilder::bitmap(8, 8, 8),
                                        frame.data),
       STATUS_DAMAGED, kUncompressedBits},
      {"UYVY of 24 bits", AviBuilder::file(AviBuilder::strh("vids", "UYVY"),
                                           AviBuilder::bitmap(8, 8, 24), frame.data),
       STATUS_DAMAGED, ""},
      {"zero width", AviBuilder::file(AviBuilder::strh("vids", nullptr), AviBuilder::bitmap(0, 8, 24),
                                      frame.data),
       STATUS_DAMAGED, ""},
      {"no video stream", AviBuilder::file(AviBuilder::strh("auds", nullptr), Bytes(16, 0), frame.data),
       STATUS_IO, kNoVideo},
  };
  for (const auto& c : cases) {
    write_all(file("d.avi"), c.file);
    std::string text = "unset";
    EXPECT_EQ(import(file("d.avi"), false, &text), c.want) << c.name;
    EXPECT_EQ(text, c.text) << c.name;
  }
  // Chunk sizes past the end of the file end the load without reading past it.
  Bytes cut = AviBuilder::file(AviBuilder::strh("vids", "dvsd"), AviBuilder::bitmap(720, 576, 24),
                               frame.data);
  le32_write(cut.data() + cut.size() - 80 * 2 - 4, 0x7FFFFFF0);
  write_all(file("c.avi"), cut);
  EXPECT_EQ(import(file("c.avi")), STATUS_OK);
  EXPECT_EQ(column_named("V"), nullptr);
}

// The kinds of AVI file the reader refuses, as ffmpeg writes them, are named; ffmpeg's
// uncompressed 24- and 32-bit files import with no status text.
TEST_F(DvHandlerTest, RefusedAviKindsFromFfmpegAreNamed) {
  if (!tool_present("ffmpeg")) GTEST_SKIP() << "ffmpeg missing";
  const std::string video = "-f lavfi -i testsrc2=size=32x24:rate=25 -frames:v 2 ";
  const struct {
    const char* name;
    std::string arguments;
    Status status;
    const char* text;
  } cases[] = {
      {"raw bgr24", video + "-c:v rawvideo -pix_fmt bgr24", STATUS_OK, ""},
      {"raw bgra", video + "-c:v rawvideo -pix_fmt bgra", STATUS_OK, ""},
      {"Motion JPEG", video + "-c:v mjpeg", STATUS_DAMAGED, kOtherVideo},
      {"MPEG-4", video + "-c:v mpeg4", STATUS_DAMAGED, kOtherVideo},
      {"FFV1", video + "-c:v ffv1", STATUS_DAMAGED, kOtherVideo},
      {"raw RGB555", video + "-c:v rawvideo -pix_fmt rgb555le", STATUS_DAMAGED, kUncompressedBits},
      {"raw palette", video + "-c:v rawvideo -pix_fmt pal8", STATUS_DAMAGED, kUncompressedBits},
      {"sound only", "-f lavfi -i sine=duration=0.2 -c:a pcm_s16le", STATUS_IO, kNoVideo},
  };
  for (const auto& c : cases) {
    const std::string avi = file("kind.avi");
    make(c.arguments, avi);
    std::string text = "unset";
    EXPECT_EQ(import(avi, false, &text), c.status) << c.name;
    EXPECT_EQ(text, c.text) << c.name;
  }
}

TEST_F(DvHandlerTest, RandomlyDamagedFilesEndCleanly) {
  if (!tool_present("ffmpeg")) GTEST_SKIP() << "ffmpeg missing";
  const std::string avi = file("good.avi"), dv = file("good.dv");
  make("-f lavfi -i testsrc2=size=720x576:rate=25 -f lavfi -i 'aevalsrc=sin(440*2*PI*t):s=48000' "
       "-t 0.08 -pix_fmt yuv420p -c:v dvvideo -c:a pcm_s16le -ac 2",
       avi);
  make("-f lavfi -i testsrc2=size=720x480:rate=30000/1001 -f lavfi "
       "-i 'aevalsrc=sin(440*2*PI*t):s=48000' -t 0.0667 -pix_fmt yuv411p -ac 2 -f dv",
       dv);
  std::mt19937 random(50);
  for (const std::string* source : {&avi, &dv}) {
    const Bytes good = file_bytes(*source);
    ASSERT_GT(good.size(), 4096u);
    for (int round = 0; round < 12; ++round) {
      Bytes bad = good;
      // Damage in the headers and chunk sizes, and in the DIF blocks.
      for (int k = 0; k < 24; ++k) {
        const size_t at = k < 12 ? random() % 2048 : random() % bad.size();
        bad[at] = uint8_t(random());
      }
      if (round % 3 == 0) bad.resize(random() % bad.size());
      write_all(file("bad"), bad);
      const Status status = import(file("bad"));
      EXPECT_TRUE(status == STATUS_OK || status == STATUS_DAMAGED || status == STATUS_IO ||
                  status == STATUS_NONE)
          << status;
      for (ExposureColumn* c = scene->columns; c; c = c->next) {
        uint64_t total = 0;
        for (ExposureBlock* b = c->first_block; b; b = b->next) total += b->frames;
        EXPECT_EQ(total, c->total_length);
        if (std::string(c->content_name) == "V" || std::string(c->content_name) == "Snd")
          std::strcpy(c->content_name, "done");
      }
    }
  }
}

TEST_F(DvHandlerTest, UncompressedAviFramesOfOddRowSizes) {
  if (!tool_present("ffmpeg")) GTEST_SKIP() << "ffmpeg missing";
  const struct {
    const char* format;
    int w;
    bool flip;  // bottom-up rows (a positive height)
  } cases[] = {{"bgr24", 638, false}, {"bgr24", 34, false}, {"bgra", 22, false}, {"bgr24", 638, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.format << " " << c.w);
    const std::string avi = file("raw.avi");
    make("-f lavfi -i testsrc2=size=" + std::to_string(c.w) + "x30:rate=25 -frames:v 3 -c:v rawvideo "
         "-pix_fmt " + c.format, avi);
    if (c.flip) {
      // The same frames stored bottom-up: rows reversed, height made positive.
      Bytes data = file_bytes(avi);
      const size_t strf = find(data, "strf");
      const int32_t h = int32_t(le32_read(data.data() + strf + 16));
      ASSERT_EQ(h, -30);
      le32_write(data.data() + strf + 16, 30);
      const size_t row = (size_t(c.w) * 3 + 3) & ~size_t(3);
      const size_t movi = find(data, "movi");
      ASSERT_NE(movi, std::string::npos);
      ASSERT_EQ(std::memcmp(data.data() + movi + 4, "00dc", 4), 0);
      for (size_t at = movi + 4; at != std::string::npos;) {
        uint8_t* frame = data.data() + at + 8;
        for (size_t r = 0; r < 15; ++r)
          std::swap_ranges(frame + r * row, frame + (r + 1) * row, frame + (29 - r) * row);
        const size_t next = at + 8 + row * 30;
        at = next + 8 <= data.size() && std::memcmp(data.data() + next, "00dc", 4) == 0 ? next
                                                                                        : std::string::npos;
      }
      write_all(avi, data);
    }
    ASSERT_EQ(import(avi), STATUS_OK);
    ExposureColumn* v = column_named("V");
    ASSERT_NE(v, nullptr);
    const std::vector<uint32_t> codes = cells(v);
    ASSERT_EQ(codes.size(), 3u) << "one cell a frame";
    const auto frames = ffmpeg_frames(avi, c.w, 30);
    ASSERT_EQ(frames.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
      int32_t w = 0, h = 0;
      uint32_t aspect = 0;
      const std::vector<uint32_t> ours = picture_of(codes[i], &w, &h, &aspect);
      ASSERT_EQ(w, c.w);
      ASSERT_EQ(h, 30);
      EXPECT_EQ(aspect, uint32_t((int64_t(c.w) * 65537 + 29) / (c.w + 30) - 1));
      EXPECT_EQ(pixels_differing(ours, frames[i]), 0) << "frame " << i;
    }
    std::strcpy(v->content_name, "done");
  }
}

TEST_F(DvHandlerTest, FfmpegDvInAviImports) {
  if (!tool_present("ffmpeg")) GTEST_SKIP() << "ffmpeg missing";
  const std::string avi = file("ff.avi");
  make("-f lavfi -i testsrc2=size=720x576:rate=25 -f lavfi "
       "-i 'aevalsrc=sin(300*2*PI*t)*0.5|0.4*sin(900*t):s=48000' -t 0.48 -vf gblur=sigma=1.5 "
       "-pix_fmt yuv420p "
       "-c:v dvvideo -c:a pcm_s16le -ac 2", avi);
  rate(6400);
  ASSERT_EQ(import(avi), STATUS_OK);
  ExposureColumn* v = column_named("V");
  ASSERT_NE(v, nullptr);
  const std::vector<uint32_t> codes = cells(v);
  ASSERT_EQ(codes.size(), 12u);
  const auto frames = ffmpeg_frames(avi, 720, 576);
  ASSERT_EQ(frames.size(), 12u);
  int32_t w = 0, h = 0;
  uint32_t aspect = 0;
  EXPECT_GE(psnr(picture_of(codes[11], &w, &h, &aspect), frames[11]), 33.0);
}

// ---- Writing ----

class DvWriteTest : public DvHandlerTest {
 public:
  // Ten frames of four drawings, one held for four frames; a stereo tone under them all.
  void scene_fill(uint32_t width, uint32_t height, uint32_t rate, bool with_sound) {
    format(width, height, 37449, rate);
    const uint32_t colours[4] = {0xFF2040C0, 0xFFE0C040, 0xFF30A060, 0xFFC03080};
    const uint32_t lengths[4] = {2, 4, 1, 3};
    std::vector<ExposureRun> runs;
    for (int i = 0; i < 4; ++i) {
      const std::string name = "d" + std::to_string(fills) + "_" + std::to_string(i);
      runs.push_back({lengths[i], solid(name.c_str(), int32_t(width), int32_t(height), colours[i])});
    }
    expose(0, runs);
    if (with_sound) {
      const uint32_t n = 48000;
      const std::string name = "tone" + std::to_string(fills);
      expose(1, {{10, sound(name.c_str(), {sine(n, 96, 8000), sine(n, 40, 5000)}, 48000)}});
    }
    ++fills;
  }
  int fills = 0;
};

TEST_F(DvWriteTest, FfmpegReadsOurRawDvAndAviAndSoWeDo) {
  if (!tool_present("ffmpeg") || !tool_present("ffprobe")) GTEST_SKIP() << "ffmpeg missing";
  const struct {
    const char* name;
    uint32_t height;
    const char* rate;
    size_t frames;  // the sheet's 0.4 seconds at the system's rate, rounded up
    const char* duration;
  } cases[] = {
      {"pal.dv", 576, "25/1", 10, "0.400000"},
      {"ntsc.dv", 480, "30000/1001", 12, "0.400400"},
      {"pal.avi", 576, "25/1", 10, "0.400000"},
      {"ntsc.avi", 480, "30000/1001", 12, "0.400400"},
  };
  scene_fill(720, 576, 6400, true);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(save(c.name, c.height), STATUS_OK);
    const std::string path = file(c.name);
    const std::string video = probe(path, "v:0", "stream=codec_name,width,height,r_frame_rate,nb_read_frames");
    EXPECT_EQ(video, "codec_name=dvvideo width=720 height=" + std::to_string(c.height) +
                         " r_frame_rate=" + c.rate + " nb_read_frames=" + std::to_string(c.frames) + " ");
    EXPECT_EQ(probe(path, "a:0", "stream=sample_rate,channels"), "sample_rate=48000 channels=2 ");
    // The sound comes back as mixed. PAL holds it at 48 kHz, the tone sample for sample; NTSC
    // frames run a thousandth slower than 30 a second, so the tone is mixed that much faster to
    // keep to the pictures and comes back at its level.
    const std::vector<int16_t> pcm = ffmpeg_sound(path);
    ASSERT_GE(pcm.size(), 2u * 1600);
    const Samples left = sine(48000, 96, 8000), right = sine(48000, 40, 5000);
    int64_t worst = 0, left_peak = 0, right_peak = 0;
    for (size_t i = 0; i < 1600; ++i) {
      worst = std::max<int64_t>(worst, std::abs(pcm[2 * i] - left[i]));
      worst = std::max<int64_t>(worst, std::abs(pcm[2 * i + 1] - right[i]));
      left_peak = std::max<int64_t>(left_peak, std::abs(pcm[2 * i]));
      right_peak = std::max<int64_t>(right_peak, std::abs(pcm[2 * i + 1]));
    }
    if (c.height == 576) {
      EXPECT_LE(worst, 1);
    } else {
      EXPECT_NEAR(double(left_peak), 8000.0, 200.0);
      EXPECT_NEAR(double(right_peak), 5000.0, 200.0);
    }
    // The headers count the sound in sample frames: as long as the pictures.
    if (std::string(c.name).find(".avi") != std::string::npos) {
      EXPECT_EQ(probe(path, "v:0", "stream=duration"), std::string("duration=") + c.duration + " ");
      EXPECT_EQ(probe(path, "a:0", "stream=nb_frames"),
                std::string("nb_frames=") + (c.height == 576 ? "19200" : "19218") + " ");
    }
    // Our reader takes our file back: the pictures, colours as composed.
    const auto frames = ffmpeg_frames(path, 720, int(c.height));
    ASSERT_EQ(frames.size(), c.frames);
    ASSERT_EQ(import(path, true), STATUS_OK);
    ExposureColumn* v = column_named("V");
    ASSERT_NE(v, nullptr);
    const std::vector<uint32_t> codes = cells(v);
    ASSERT_GE(codes.size(), 8u);
    // Each exposed picture against ffmpeg's decode of the frame its name numbers.
    for (uint32_t code : {codes.front(), codes.back()}) {
      const std::string name = name_of(code);
      ASSERT_EQ(name.rfind("DV", 0), 0u) << name;
      const size_t k = std::stoul(name.substr(2));
      ASSERT_GE(k, 1u);
      ASSERT_LE(k, frames.size());
      int32_t w = 0, h = 0;
      uint32_t aspect = 0;
      EXPECT_GE(psnr(picture_of(code, &w, &h, &aspect), frames[k - 1]), 40.0) << name;
    }
    std::strcpy(v->content_name, "done");
    if (ExposureColumn* s = column_named("Snd")) std::strcpy(s->content_name, "done");
  }
}

TEST_F(DvWriteTest, AviChunksIndexAndHeaders) {
  const struct {
    bool sound;
    std::vector<std::string> ids;
    uint32_t hdrl, flags, streams;
  } cases[] = {
      {true,
       {"01wb", "00db", "00db", "00db", "00db", "00db", "00db", "00db", "00db", "01wb", "00db", "00db"},
       292, 0x810, 2},
      {false, std::vector<std::string>(10, "00db"), 192, 0x10, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sound);
    scene_fill(720, 576, 6400, c.sound);
    ASSERT_EQ(save("o.avi", 576), STATUS_OK);
    const Bytes data = file_bytes(file("o.avi"));
    ASSERT_GT(data.size(), 1000u);
    EXPECT_EQ(le32_read(data.data() + 4), data.size() - 8) << "RIFF size";
    EXPECT_EQ(le32_read(data.data() + 16), c.hdrl);
    EXPECT_EQ(le32_read(data.data() + 44), c.flags);
    EXPECT_EQ(le32_read(data.data() + 48), 10u);
    EXPECT_EQ(le32_read(data.data() + 56), c.streams);
    EXPECT_EQ(movi_ids(data), c.ids);
    // The index lists the chunks in file order with their offsets from "movi".
    const size_t movi = find(data, "movi");
    const size_t idx = find(data, "idx1");
    ASSERT_NE(idx, std::string::npos);
    ASSERT_EQ(le32_read(data.data() + idx + 4), 16 * c.ids.size());
    for (size_t i = 0; i < c.ids.size(); ++i) {
      const uint8_t* e = data.data() + idx + 8 + 16 * i;
      EXPECT_EQ(std::string(e, e + 4), c.ids[i]);
      EXPECT_EQ(le32_read(e + 4), c.ids[i] == "00db" ? 0x10u : 0u);
      const size_t at = movi + le32_read(e + 8);
      EXPECT_EQ(std::string(data.begin() + long(at), data.begin() + long(at) + 4), c.ids[i]);
      EXPECT_EQ(le32_read(data.data() + at + 4), le32_read(e + 12));
    }
    // The next case builds its exposure afresh.
    for (int i = 0; i < 2; ++i) {
      ColumnCursor cursor{};
      ExposureColumn* column = level(i)->column;
      if (column->total_length == 0) continue;
      ASSERT_EQ(column_cursor_init(&cursor, column, 0), STATUS_OK);
      ASSERT_EQ(column_delete_frames(&cursor, column->total_length), STATUS_OK);
    }
  }
}

// "Encode to AVI" is the option bit the module gave the format (the selector's check box sets
// it), else a quality above 127; a name ending in .dv or .avi decides by itself. Fault: the
// writer read the quality byte alone, so the box did nothing and every best-quality save of a
// name without .dv became an AVI.
TEST_F(DvWriteTest, ContainerFromTheNameAndSystemFromTheHeight) {
  scene_fill(720, 576, 6400, false);
  const uint8_t bit = dv_handler_options.more[1];
  ASSERT_LT(bit, 32) << "the module gave \"Encode to AVI\" an option bit";
  const uint32_t avi_on = 1u << bit;
  const struct {
    const char* name;
    int32_t quality;
    uint32_t option_word;
    uint32_t height;
    bool avi;
    size_t frame;
  } cases[] = {
      {"a.dv", 255, avi_on, 576, false, 144000}, {"a.DV", 0, 0, 480, false, 120000},
      {"a.avi", 0, 0, 576, true, 144000},        {"a.mov", 0, avi_on, 480, true, 120000},
      {"b.mov", 255, 0, 576, false, 144000},     {"c", 0, avi_on, 576, true, 144000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(save(c.name, c.height, c.quality, 0, c.option_word), STATUS_OK);
    const Bytes data = file_bytes(file(c.name));
    ASSERT_GE(data.size(), 12u);
    EXPECT_EQ(std::memcmp(data.data(), "RIFF", 4) == 0, c.avi);
    if (!c.avi) {
      // The sheet's ten frames at 25 a second: 10 PAL frames, 12 NTSC frames.
      EXPECT_EQ(data.size(), (c.frame == 144000 ? 10 : 12) * c.frame);
      // Every frame's header block names the system.
      EXPECT_EQ((data[3] & 0x80) != 0, c.frame == 144000);
    }
  }
}

}  // namespace
