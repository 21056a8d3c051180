// The TVPaint CSV exchange: fields and numbers of the text, the probe, the export of an x-sheet
// (the whole file text for small scenes, the PNG files checked with pngcheck and Pillow, the
// text read back with Python's csv module) and the import (layers, runs, pictures loaded once,
// layer folders found beside the file, paths from the file kept inside its folder tree).
#include "tests/formats/timeline_fixture.h"  // first: gtest before the X headers

#include <sys/stat.h>

#include <fstream>
#include <sstream>

#include "codecs/picture_store.h"
#include "codecs/png_handler.h"
#include "display/png_glue.h"
#include "formats/tvpaint_csv.h"
#include "scene/object_paths.h"
#include "scene/scene_life.h"

namespace {

// Blanks and tabs around a plain field are dropped, a doubled quote inside quotes stands for one,
// and text between a closing quote and the separator is ignored. A quote left open takes the rest
// of the line, separators included. A separator at the end is followed by one more empty field, so
// two commas make three fields.
TEST(CsvFields, SplitsQuotedAndPlainFields) {
  struct Case {
    const char* line;
    char separator;
    std::vector<std::string> fields;
  };
  const Case cases[] = {
      {"#Layers, \"A\", \"B\"", ',', {"#Layers", "A", "B"}},
      {"#00001;\"a.png\";\"\";b.png", ';', {"#00001", "a.png", "", "b.png"}},
      {"  x  ,\t y\t,", ',', {"x", "y", ""}},
      {"\"say \"\"hi\"\"\" junk , next", ',', {"say \"hi\"", "next"}},
      {"\"open, quote", ',', {"open, quote"}},
      {",,", ',', {"", "", ""}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> got;
    char field[kTvpcFieldSize];
    int32_t p = 0;
    // The call that reads the last field answers a negative position, so the field has to be
    // stored before the position is tested.
    do {
      p = csv_field_next(c.line, p, field, c.separator);
      got.push_back(field);
    } while (p >= 0);
    EXPECT_EQ(got, c.fields) << c.line;
  }
}

// The excess of a long field is cut from the result but still consumed: the returned position lies
// past the comma, and the next call reads y rather than the remaining 201 bytes.
TEST(CsvFields, LongFieldKeepsItsFirst499Bytes) {
  const std::string line = std::string(700, 'x') + ",y";
  char field[kTvpcFieldSize];
  const int32_t p = csv_field_next(line.c_str(), 0, field, ',');
  EXPECT_EQ(std::string(field), std::string(499, 'x'));
  csv_field_next(line.c_str(), p, field, ',');
  EXPECT_STREQ(field, "y");
}

// Numbers are 16.16 fixed point, 65536 being one. Parsing accepts a decimal comma, answers 0 for
// text without a number and caps the whole part at 32767. Both directions cut off instead of
// rounding: 0xFFFF is 0.9999847 and is written 0.999984, and 0.501953 is 32895.99 and is read as
// 32895.
TEST(CsvFields, DecimalNumbersAsFixedPoint) {
  const std::pair<const char*, int32_t> parsed[] = {
      {"0.5", 32768}, {"1.000000", 65536}, {"-1", -65536}, {" 2,25", 147456},
      {"abc", 0},     {".5", 32768},       {"99999", 32767 * 65536}, {"0.501953", 32895}};
  for (const auto& [text, value] : parsed) EXPECT_EQ(csv_fixed_parse(text), value) << text;
  const std::pair<int64_t, const char*> written[] = {
      {65536, "1.000000"}, {128 * 65536 / 255, "0.501953"}, {6400 << 8, "25.000000"},
      {0, "0.000000"},     {0xFFFF, "0.999984"}};
  for (const auto& [value, text] : written) EXPECT_EQ(csv_fixed_text(value), text) << value;
}

// Slash and backslash both count as separators, and a control character such as a tab is refused
// while a blank is allowed. The dot names are refused only as whole names, so "..png" passes.
TEST(CsvFields, CellFileNamesAreOnePathComponent) {
  for (const char* bad : {"", ".", "..", "../x.png", "a/b.png", "a\\b.png", "/etc/passwd", "a\tb"}) {
    EXPECT_FALSE(csv_file_name_safe(bad)) << bad;
  }
  for (const char* good : {"frame001-00000.png", "a b.png", "..png"}) EXPECT_TRUE(csv_file_name_safe(good));
}

// Twelve bytes decide the score, with either separator. A head that matches only up to "TV" still
// gets 960, and a wrong encoding mark gets 0. Without a transfer the answer is a fixed 900, below
// both matches.
TEST(CsvProbe, HeadBytes) {
  const std::pair<const char*, int32_t> cases[] = {
      {"UTF-8, TVPai", 1000}, {"UTF-8; TVPai", 1000}, {"UTF-8, TVxxx", 960},
      {"UTF-9, TVPai", 0},    {"PK\x03\x04........", 0}};
  for (const auto& [head, score] : cases) {
    FileTransfer t{};
    std::memcpy(t.head, head, 12);
    EXPECT_EQ(tvpaint_csv_probe(&t), score) << head;
  }
  EXPECT_EQ(tvpaint_csv_probe(nullptr), 900);
}

constexpr int32_t kCsvW = 8, kCsvH = 6;

// The raw words of a picture object's first layer and its header's size.
std::vector<uint32_t> picture_words(AttributeRecord* item, int32_t* w, int32_t* h) {
  // The 'H' attribute starts with width and height as big-endian 16-bit numbers; the pictures
  // themselves are 'F' attributes, of which the first is taken.
  auto* header = static_cast<uint8_t*>(attribute_find_simple(item->next, 'H', 0, nullptr));
  uint8_t* layer = nullptr;
  for (AttributeRecord* r = attribute_record(item->next); r && !layer; r = attribute_record(r->next)) {
    if (r->tag == 'F') layer = attribute_data(r);
  }
  // One zero word keeps the callers' look at the first pixel valid when the picture has no data,
  // so the colour comparison fails instead of the program.
  if (!header || !layer) return {0};
  *w = be16_read(header);
  *h = be16_read(header + 2);
  std::vector<uint32_t> out(size_t(*w) * *h);
  // The stored size is in bytes and the decoder counts 32-bit words, hence the division by 4. The
  // output has room for the whole expanded picture.
  EXPECT_EQ(picture_decode_expand(reinterpret_cast<const uint32_t*>(layer), out.data(),
                                  attribute_header(layer)->size / 4, *w, *h, nullptr),
            STATUS_OK);
  return out;
}

// Loads and registers the PNG handler, through which the CSV code writes and reads the cell
// pictures, and sets the scene to 8 x 6 square pixels at 25 frames a second. Export goes through
// save and text, import through load and levels_of.
class TvpaintCsv : public TimelineTest {
 public:
  void SetUp() override {
    TimelineTest::SetUp();
    handler_options_init(&tvpaint_csv_options);
    png_ = png_library_load() == STATUS_OK;
    if (!png_) GTEST_SKIP() << "no PNG library";
    ASSERT_EQ(file_handler_register(&record_, &kPngHandler, "png"), STATUS_OK);
    format(kCsvW, kCsvH, square(kCsvW, kCsvH), 6400);
  }
  void TearDown() override {
    // This also runs after a skipped or failed SetUp, so the class is unregistered only if it was
    // linked and the library unloaded only if it was loaded. The handler goes first because it
    // needs the library.
    if (record_.link) class_unregister(&record_);
    if (png_) png_library_unload();
    TimelineTest::TearDown();
  }

  // Exports the test's x-sheet into folder/name.csv with the request's flags and range.
  Status save(const std::string& name, uint32_t flags = 0, int32_t first = 0, int32_t last = 0) {
    const std::string p = file(name);
    const int fd = open(p.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0664);
    EXPECT_GE(fd, 0);
    FileTransfer t = request(&kTvpaintCsvHandler, fd, flags);
    // The descriptor alone does not tell the exporter its name: the project name and the folder of
    // the pictures come from this path, shot.csv giving "shot" and shot.frames.
    std::snprintf(t.path, sizeof t.path, "%s", p.c_str());
    // The last frame is exclusive, and 0 for both exports everything that is exposed.
    t.first_frame = first;
    t.last_frame = last;
    const Status status = run(&t);
    close(fd);
    return status;
  }
  // Imports the CSV file into the scene (a new x-sheet of it); answers the status.
  Status load(const std::string& p, SceneRecord* target) {
    FileTransfer t{};
    t.file = open(p.c_str(), O_RDONLY);
    if (t.file < 0) return STATUS_IO;
    // The head is what the probe looks at, so a file to import needs at least 12 bytes.
    EXPECT_EQ(read(t.file, t.head, 12), 12);
    t.handler = &kTvpaintCsvHandler;
    t.flags = kFileScene | kFileReads;
    t.object = target;
    std::snprintf(t.path, sizeof t.path, "%s", p.c_str());
    const Status status = run(&t);
    close(t.file);
    return status;
  }
  std::string text(const std::string& name) {
    std::ifstream in(file(name), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  void write_text(const std::string& name, const std::string& body) {
    std::ofstream(file(name), std::ios::binary) << body;
  }
  // A one-colour PNG file written through the PNG handler.
  void png_file(const std::string& p, uint32_t colour, int32_t w = kCsvW, int32_t h = kCsvH) {
    // The picture item hangs on a chain of its own, outside any scene, so writing a file leaves
    // the object counts of the tested scenes alone. The chain is freed at the end.
    MemHandle chain = 0;
    AttributeRecord* item = attribute_add(&chain, 0);
    std::vector<uint32_t> words(size_t(w) * h, colour);
    // Packs the words in place into the run-coded form that the store call expects; the vector
    // stays at full size and serves as its buffer.
    compress_runs(words.data(), w, h);
    StoreImage image{words.data(), w, h, int64_t(w) * h, 1, nullptr};
    ASSERT_EQ(picture_store_image(&image, item, nullptr, 0, 0, square(w, h), 0), STATUS_OK);
    const int fd = open(p.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0664);
    FileTransfer t{};
    t.file = fd;
    t.handler = &kPngHandler;
    t.flags = kFileLevelItem | kFilePicture | kFileWrites;
    t.object = item;
    t.quality_word = 128;
    ASSERT_EQ(run(&t), STATUS_OK);
    close(fd);
    chain_free(&chain, 0);
  }

  // The levels of the scene's first x-sheet other than the test's own: names and runs.
  struct Level {
    // The column is the letter name of the level's column, while the name is the level's own
    // label, empty if it has none.
    std::string column, name;
    std::vector<std::pair<uint32_t, uint32_t>> runs;  // length, code
    ColumnEntry* record;
  };
  // Collects the runs across all blocks of a column, so the result does not depend on where a
  // block ends. Neighbouring runs are not merged: a test that counts runs also checks that the
  // importer joined equal cells.
  static std::vector<Level> levels_of(XsheetRecord* x) {
    std::vector<Level> out;
    for (ColumnEntry* l = x->levels; l; l = l->next) {
      Level v{l->column->content_name, l->name ? l->name : "", {}, l};
      for (ExposureBlock* b = l->column->first_block; b; b = b->next) {
        for (uint32_t i = 0; i < b->count; ++i) v.runs.push_back({b->runs[i].length, b->runs[i].code});
      }
      out.push_back(v);
    }
    return out;
  }

  bool png_ = false;
  ClassRecord record_{};
};

// Two levels in x-sheet order A then B: B shows d1 on frames 0 and 1 and d2 on frame 2, A one
// drawing on frame 0. The file lists B first; a held drawing names the same file.
TEST_F(TvpaintCsv, ExportListsLevelsLastFirstAndWritesEachDrawingOnce) {
  const ObjectId a = solid("a1", kCsvW, kCsvH, 0xFF0000FF);
  const ObjectId d1 = solid("d1", kCsvW, kCsvH, 0xFFFF0000);
  const ObjectId d2 = solid("d2", kCsvW, kCsvH, 0xFF00FF00);
  expose(0, {{1, a}});
  expose(1, {{2, d1}, {1, d2}});
  // Byte 0 is the level's density out of 255, so 128 is written as 0.501953; byte 6 holds the
  // blending mode, where 16 is Multiply and 0 is Color.
  level(1)->settings[0] = 128;
  level(1)->settings[6] = 16;
  ASSERT_EQ(save("shot.csv"), STATUS_OK);
  // A cell name joins the layer's place in the file, from 1, with the frame on which the drawing
  // first appears, from 0. Frame 1 of B therefore repeats frame001-00000, while d2 starts at
  // 00002. A ends after frame 0 and has empty cells from there. The six unexposed levels are left
  // out, which makes the layer count 2.
  EXPECT_EQ(text("shot.csv"),
            "UTF-8, TVPaint, \"CSV 1.0\"\r\n"
            "Project Name, Width, Height, Frame Count, Layer Count, Frame Rate, Pixel Aspect "
            "Ratio, Field Mode\r\n"
            "\"shot\", 8, 6, 3, 2, 25.000000, 1.000000, Progressive\r\n"
            "\r\n#Layers, \"B\", \"A\""
            "\r\n#Density, 0.501953, 1.000000"
            "\r\n#Blending, \"Multiply\", \"Color\""
            "\r\n#Visible, 1, 1"
            "\r\n#00000, \"frame001-00000.png\", \"frame002-00000.png\""
            "\r\n#00001, \"frame001-00000.png\", \"\""
            "\r\n#00002, \"frame001-00002.png\", \"\""
            "\r\n");
  const std::string frames = file("shot.frames");
  std::vector<std::string> written;
  for (const char* n : {"frame001-00000.png", "frame002-00000.png", "frame001-00002.png"}) {
    written.push_back(frames + "/" + n);
    struct stat st;
    ASSERT_EQ(stat(written.back().c_str(), &st), 0) << n;
  }
  if (tool_present("pngcheck")) {
    for (const std::string& p : written) EXPECT_EQ(shell("pngcheck -q '" + p + "'"), 0) << p;
  }
  if (pillow_present()) {
    const std::vector<Rgba> decoded = pillow_decode_all(written);
    // The colours follow the order of the file names above: d1 from B, the drawing of A, then d2.
    const uint32_t colours[] = {0xFFFF0000, 0xFF0000FF, 0xFF00FF00};
    for (size_t i = 0; i < decoded.size(); ++i) {
      ASSERT_EQ(decoded[i].width, kCsvW);
      ASSERT_EQ(decoded[i].height, kCsvH);
      EXPECT_EQ(decoded[i].pixels, std::vector<uint32_t>(size_t(kCsvW * kCsvH), colours[i])) << written[i];
    }
  }
  if (shell("/usr/bin/python3 -c 'import csv'") == 0) {
    // Python's csv module reads the file as the fields we meant (skipinitialspace for ", ").
    const std::string script =
        "import csv,sys\n"
        "rows=[r for r in csv.reader(open(sys.argv[1],newline=''),skipinitialspace=True) if r]\n"
        "assert rows[2]==['shot','8','6','3','2','25.000000','1.000000','Progressive'],rows[2]\n"
        "assert rows[3]==['#Layers','B','A'],rows[3]\n"
        "assert rows[7]==['#00000','frame001-00000.png','frame002-00000.png'],rows[7]\n"
        "assert rows[9]==['#00002','frame001-00002.png',''],rows[9]\n";
    // The script drops blank rows, so the layer line after the empty line is row 3 and the first
    // frame is row 7.
    write_text("check.py", script);
    EXPECT_EQ(shell("/usr/bin/python3 '" + file("check.py") + "' '" + file("shot.csv") + "'"), 0);
  }
}

TEST_F(TvpaintCsv, ExportRangeEmptyLevelsAndNothingExposed) {
  const ObjectId d = solid("d", kCsvW, kCsvH, 0xFF808080);
  expose(0, {{20, d}});
  // Frames 10 to 14 are exported and numbered from 0 again. The picture is named after frame 0 of
  // the range although its exposure began ten frames earlier.
  ASSERT_EQ(save("range.csv", 0, 10, 15), STATUS_OK);
  const std::string range = text("range.csv");
  EXPECT_NE(range.find("\"range\", 8, 6, 5, 1,"), std::string::npos);
  EXPECT_NE(range.find("\r\n#00004, \"frame001-00000.png\"\r\n"), std::string::npos);
  EXPECT_EQ(range.find("#00005"), std::string::npos);

  // "With empty levels" takes the seven empty levels too, each with empty cells.
  ASSERT_EQ(save("empty.csv", kTvpcRequestEmpty, 0, 1), STATUS_OK);
  const std::string empty = text("empty.csv");
  EXPECT_NE(empty.find(", 8, 6, 1, 8,"), std::string::npos);
  // Level 0 is the lowest and comes last in the file, so its drawing belongs to layer 8.
  EXPECT_NE(empty.find("\r\n#00000, \"\", \"\", \"\", \"\", \"\", \"\", \"\", \"frame008-00000.png\"\r\n"),
            std::string::npos) << empty;
}

// No level is exposed, so the header counts no frames and no layers. The layer lines consist of
// their titles alone, and a single frame row without cells still follows.
TEST_F(TvpaintCsv, ExportWithoutExposureWritesOneRow) {
  ASSERT_EQ(save("none.csv"), STATUS_OK);
  const std::string none = text("none.csv");
  EXPECT_NE(none.find("\"none\", 8, 6, 0, 0,"), std::string::npos);
  EXPECT_TRUE(none.ends_with("#Visible\r\n#00000\r\n")) << none;
}

TEST_F(TvpaintCsv, ExportSplitsSublayers) {
  // The drawing gets its data in two calls, for sublayers 0 and 2; the number sits above the low
  // three bits. Splitting turns them into two layers that share the level's name. They are
  // numbered 1 and 2 without a place for the unused sublayer 1, and the lower sublayer comes
  // first.
  const ObjectId d = picture("two", kCsvW, kCsvH, square(kCsvW, kCsvH));
  store_picture_data(d, std::vector<uint32_t>(size_t(kCsvW * kCsvH), 0xFF112233), kCsvW, kCsvH, 0 << 3);
  store_picture_data(d, std::vector<uint32_t>(size_t(kCsvW * kCsvH), 0xFF445566), kCsvW, kCsvH, 2 << 3);
  expose(0, {{1, d}});
  name_buffer_set(&level(0)->name, "Ink");
  ASSERT_EQ(save("split.csv", kTvpcRequestSplit), STATUS_OK);
  const std::string split = text("split.csv");
  EXPECT_NE(split.find("#Layers, \"Ink\", \"Ink\""), std::string::npos) << split;
  EXPECT_NE(split.find("#00000, \"frame001-00000.png\", \"frame002-00000.png\""), std::string::npos);
  if (pillow_present()) {
    const std::vector<Rgba> decoded = pillow_decode_all(
        {file("split.frames/frame001-00000.png"), file("split.frames/frame002-00000.png")});
    EXPECT_EQ(decoded[0].pixels[0], 0xFF112233u);
    EXPECT_EQ(decoded[1].pixels[0], 0xFF445566u);
  }
}

TEST_F(TvpaintCsv, ExportAndImportRoundTrip) {
  const ObjectId d1 = solid("d1", kCsvW, kCsvH, 0xFFFF0000);
  const ObjectId d2 = solid("d2", kCsvW, kCsvH, 0xFF00FF00);
  expose(0, {{2, d1}, {1, 0}, {1, d2}});
  name_buffer_set(&level(0)->name, "Lines");
  level(0)->settings[0] = 128;
  ASSERT_EQ(save("trip.csv"), STATUS_OK);

  SceneRecord* target = scene_record_new();
  ASSERT_NE(target, nullptr);
  scene_retain(target);
  ASSERT_EQ(load(file("trip.csv"), target), STATUS_OK);
  ASSERT_NE(target->xsheets, nullptr);
  const std::vector<Level> got = levels_of(target->xsheets);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].column, "A");
  EXPECT_EQ(got[0].name, "Lines");
  // The density survives the cut-off digits: 128 is written as 0.501953 and read as 32895, and
  // 32895 * 255 / 65536 is 127.996, which rounds back to 128.
  EXPECT_EQ(got[0].record->settings[0], 128);
  ASSERT_EQ(got[0].runs.size(), 3u);
  EXPECT_EQ(got[0].runs[0].first, 2u);
  // An empty cell comes back as a run with code 0, not as a missing run.
  EXPECT_EQ(got[0].runs[1], std::make_pair(1u, 0u));
  EXPECT_EQ(got[0].runs[2].first, 1u);
  // The low 12 bits of a cell code are not part of the object's id and have to be masked off
  // before the lookup.
  ObjectSlot* slot = object_slot_find(target, got[0].runs[2].second & ~0xFFFu);
  ASSERT_NE(slot, nullptr);
  // An imported drawing is named after its column and the frame of its first use, counted from 1:
  // d2 stands on frame 3 of column A and becomes A4.
  EXPECT_STREQ(reinterpret_cast<const char*>(attribute_data(object_head(slot))), "A4");
  int32_t w, h;
  const std::vector<uint32_t> words = picture_words(object_head(slot), &w, &h);
  ASSERT_EQ(w, kCsvW);
  EXPECT_EQ(words[0], 0xFF00FF00u);
  scene_release(target);
}

// Gives each test an empty scene to import into and the folder in.frames beside in.csv, where the
// importer looks for cells when the file has no folder line. The tests put a header from head in
// front of their own sections and pass the whole to import.
class TvpaintCsvImport : public TvpaintCsv {
 public:
  void SetUp() override {
    TvpaintCsv::SetUp();
    // The skip in the base SetUp only leaves that function, so it has to be asked for here; target
    // then stays null, which TearDown allows for.
    if (IsSkipped()) return;
    target = scene_record_new();
    ASSERT_NE(target, nullptr);
    scene_retain(target);
    mkdir(file("in.frames").c_str(), 0775);
  }
  void TearDown() override {
    if (target) scene_release(target);
    TvpaintCsv::TearDown();
  }
  Status import(const std::string& body) {
    write_text("in.csv", body);
    return load(file("in.csv"), target);
  }
  // The layer and frame counts are merely what the header declares; the sections a test appends
  // may differ from them.
  static std::string head(char sep = ',', int layers = 1, int frames = 3) {
    std::ostringstream out;
    out << "UTF-8" << sep << " TVPaint" << sep << " \"CSV 1.0\"\r\nProject Name" << sep
        << " Width" << sep << " Height" << sep << " Frame Count" << sep << " Layer Count" << sep
        << " Frame Rate" << sep << " Pixel Aspect Ratio" << sep << " Field Mode\r\n\"p\"" << sep
        << " 8" << sep << " 6" << sep << " " << frames << sep << " " << layers << sep
        << " 25.000000" << sep << " 1.000000" << sep << " Progressive\r\n";
    return out.str();
  }
  SceneRecord* target = nullptr;
};

TEST_F(TvpaintCsvImport, SemicolonFileLoadsEachPictureOnceAndLeavesGaps) {
  png_file(file("in.frames/a.png"), 0xFFFF0000);
  png_file(file("in.frames/b.png"), 0xFF0000FF);
  // The rows reach frame 5 although the header declares three frames, and the last row has no line
  // end. Rows 3 and 4 are absent and become a gap of two frames, so the runs are a for 2, b for 1,
  // empty for 2 and a for 1.
  ASSERT_EQ(import(head(';') + "#Layers;\"L1\"\n#00000;\"a.png\"\n#00001;\"a.png\"\n#00002;\"b.png\"\n"
                   "#00005;\"a.png\""),
            STATUS_OK);
  const std::vector<Level> got = levels_of(target->xsheets);
  ASSERT_EQ(got.size(), 1u);
  const uint32_t a = got[0].runs[0].second;
  ASSERT_EQ(got[0].runs.size(), 4u);
  EXPECT_EQ(got[0].runs[0].first, 2u);
  EXPECT_EQ(got[0].runs[1].first, 1u);
  EXPECT_NE(got[0].runs[1].second, a);
  EXPECT_EQ(got[0].runs[2], std::make_pair(2u, 0u));
  EXPECT_EQ(got[0].runs[3], std::make_pair(1u, a));
  EXPECT_EQ(target->object_count, 2u);  // a.png loaded once
}

// The file lists the top layer first and the x-sheet the lowest level first, so L3 lands on column
// A and L1 on C. Density 0.5 gives 127.5, rounded to 128, and -1 is held at 0. An unknown blending
// name falls back to mode 0. Visibility is bit 0 of the first group word. The levels are made even
// though the file has no frame rows.
TEST_F(TvpaintCsvImport, LayerSectionsNameAndSetLevels) {
  ASSERT_EQ(import(head(',', 3) + "#Layers, \"L1\", \"B\", \"L3\"\r\n#Density, 0.5, 1.000000, -1\r\n"
                   "#Blending, \"Add\", \"Shade\", \"Unknown\"\r\n#Visible, 1, 0, 1\r\n"),
            STATUS_OK);
  const std::vector<Level> got = levels_of(target->xsheets);
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[0].column, "A");
  EXPECT_EQ(got[0].name, "L3");
  EXPECT_EQ(got[1].column, "B");
  EXPECT_EQ(got[1].name, "");  // the layer named B landed on column B
  EXPECT_EQ(got[2].column, "C");
  EXPECT_EQ(got[2].name, "L1");
  EXPECT_EQ(got[2].record->settings[0], 128);
  EXPECT_EQ(got[1].record->settings[0], 255);
  EXPECT_EQ(got[0].record->settings[0], 0);
  EXPECT_EQ(got[2].record->settings[6] & 0x1F, 7);
  EXPECT_EQ(got[1].record->settings[6] & 0x1F, 4);
  EXPECT_EQ(got[0].record->settings[6] & 0x1F, 0);
  EXPECT_EQ(got[1].record->groups[0] & 1, 0u);
  EXPECT_EQ(got[2].record->groups[0] & 1, 1u);
}

TEST_F(TvpaintCsvImport, ManyLayersGetTwoLetterAndNumberNames) {
  struct Case {
    int layers;
    const char *first, *last;  // the x-sheet's first level and the file's first layer
  };
  // The number of layers picks the form for all names: up to 26 have one letter, more have two
  // from AA on. Index 26 is BA. The 676 letter pairs run out at 700 layers, and the rest are
  // numbered from 000, so index 699 gets 699 - 676 = 23.
  for (const Case& c : {Case{3, "A", "C"}, Case{27, "AA", "BA"}, Case{700, "AA", "023"}}) {
    // Each case needs a scene of its own because only the first x-sheet is looked at.
    SceneRecord* fresh = scene_record_new();
    ASSERT_NE(fresh, nullptr);
    scene_retain(fresh);
    std::string line = "#Layers";
    for (int i = 0; i < c.layers; ++i) line += ", \"x\"";
    write_text("many.csv", head(',', c.layers) + line + "\r\n");
    ASSERT_EQ(load(file("many.csv"), fresh), STATUS_OK);
    const std::vector<Level> got = levels_of(fresh->xsheets);
    ASSERT_EQ(got.size(), size_t(c.layers));
    EXPECT_EQ(got.front().column, c.first) << c.layers;
    EXPECT_EQ(got.back().column, c.last) << c.layers;
    scene_release(fresh);
  }
}

TEST_F(TvpaintCsvImport, PixelAspectSetsThePicturesAspect) {
  png_file(file("in.frames/a.png"), 0xFFFF0000, 720 / 40, 576 / 40);
  std::string body = head();
  // The blank in front of the 8 matters: without it the search would hit the one in UTF-8.
  body.replace(body.find(" 8,"), 3, " 18,");
  body.replace(body.find(" 6,"), 3, " 14,");
  body.replace(body.find("1.000000"), 8, "0.937500");
  ASSERT_EQ(import(body + "#00000, \"a.png\"\r\n"), STATUS_OK);
  const std::vector<Level> got = levels_of(target->xsheets);
  ObjectSlot* slot = object_slot_find(target, got[0].runs[0].second & ~0xFFFu);
  ASSERT_NE(slot, nullptr);
  // Bytes 4 and 5 hold the aspect as the width's share of width plus height, scaled to 16 bits. 14
  // * 0.9375 is 13.125, so the value is that of a square-pixel picture of 18 x 13: (12 + 65537 *
  // 18) / 31 - 1 = 38053.
  auto* h = static_cast<uint8_t*>(attribute_find_simple(object_head(slot)->next, 'H', 0, nullptr));
  // Pixels 0.9375 as wide as high: 14 rows show as 13.
  EXPECT_EQ(be16_read(h + 4), (12 + 65537 * 18) / (13 + 18) - 1);
}

TEST_F(TvpaintCsvImport, LayerFolderFoundBesideTheFileByItsTail) {
  mkdir(file("shot.layers").c_str(), 0775);
  mkdir(file("shot.layers/Layer 1").c_str(), 0775);
  mkdir(file("shot.layers/Layer 2").c_str(), 0775);
  png_file(file("shot.layers/Layer 1/a.png"), 0xFFFF0000);
  png_file(file("shot.layers/Layer 2/a.png"), 0xFF00FF00);
  // Neither absolute path exists here; the importer finds the folders by the end of the path,
  // shot.layers and the layer's folder, beside in.csv. The first path ends in a backslash right
  // before its closing quote, which must still close the field.
  ASSERT_EQ(import(head(',', 2) +
                   "#Folder, \"C:\\Users\\ann\\shot.layers\\Layer 1\\\", \"/home/bob/shot.layers/Layer 2\"\r\n"
                   "#00000, \"a.png\", \"a.png\"\r\n"),
            STATUS_OK);
  const std::vector<Level> got = levels_of(target->xsheets);
  ASSERT_EQ(got.size(), 2u);
  // Same file name in two folders: two pictures.
  ASSERT_NE(got[0].runs[0].second, got[1].runs[0].second);
  int32_t w, h;
  // The file's first layer is the upper level, index 1, so the picture from Layer 1 is looked up
  // there.
  ObjectSlot* first = object_slot_find(target, got[1].runs[0].second & ~0xFFFu);
  EXPECT_EQ(picture_words(object_head(first), &w, &h)[0], 0xFFFF0000u);
  ObjectSlot* second = object_slot_find(target, got[0].runs[0].second & ~0xFFFu);
  EXPECT_EQ(picture_words(object_head(second), &w, &h)[0], 0xFF00FF00u);
}

TEST_F(TvpaintCsvImport, PathsFromTheFileStayInsideItsFolder) {
  // A picture outside the CSV file's folder tree must never be reached.
  const std::string outside = folder + "_outside";
  mkdir(outside.c_str(), 0775);
  // The picture really exists, so the refusals below come from the path rules and not from a
  // missing file. Both relative paths would lead to it if followed, one from the folder of in.csv
  // and the other from in.frames. A folder outside the tree counts as not found, while a cell name
  // with a separator makes the file damaged.
  png_file(outside + "/x.png", 0xFFFF0000);
  const std::string leaf = outside.substr(outside.rfind('/') + 1);
  EXPECT_EQ(import(head() + "#Folder, \"" + outside + "\"\r\n#00000, \"x.png\"\r\n"), STATUS_IO);
  EXPECT_EQ(import(head() + "#Folder, \"../" + leaf + "\"\r\n#00000, \"x.png\"\r\n"), STATUS_IO);
  EXPECT_EQ(import(head() + "#00000, \"../../" + leaf + "/x.png\"\r\n"), STATUS_DAMAGED);
  EXPECT_EQ(import(head() + "#00000, \"" + outside + "/x.png\"\r\n"), STATUS_DAMAGED);
  // The folder lies beside the test's own folder, so TearDown would not remove it.
  shell("rm -rf '" + outside + "'");
}

// The rows are an incomplete header, a line far too long, a picture that is not there, a frame
// number beyond 32 bits and a line of unknown text. The absent picture is an I/O error, not
// damage, and the unknown line is skipped, which leaves a valid file without frames.
TEST_F(TvpaintCsvImport, DamagedFiles) {
  const std::pair<std::string, Status> cases[] = {
      {"UTF-8, TVPaint, \"CSV 1.0\"\r\nProject Name, Width\r\n", STATUS_DAMAGED},
      {head() + "#Layers, \"" + std::string(6000, 'x') + "\"\r\n", STATUS_DAMAGED},
      {head() + "#00000, \"missing.png\"\r\n", STATUS_IO},
      {head() + "#99999999999, \"a.png\"\r\n", STATUS_DAMAGED},
      {head() + "no rows at all\r\n", STATUS_OK},
  };
  for (const auto& [body, status] : cases) EXPECT_EQ(import(body), status) << body.substr(0, 200);
}

TEST_F(TvpaintCsvImport, Sub2AddsTheInversionLevel) {
  ASSERT_EQ(import(head(',', 1, 4) + "#Blending, \"Sub2\"\r\n"), STATUS_OK);
  const std::vector<Level> got = levels_of(target->xsheets);
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].column, "Inv");
  ASSERT_EQ(got[0].runs.size(), 1u);
  // There are no frame rows, so the run takes its length from the frame count of the header, 4.
  EXPECT_EQ(got[0].runs[0], std::make_pair(4u, kInversionCell));
  const uint8_t group = got[0].record->settings[kLevelOwnGroupByte];
  EXPECT_GE(group, 1);
  // The inversion level owns a group, and the Sub2 level has to be a member of it. Groups are bits
  // in 32-bit words: group 33 would be bit 1 of word 1. Group 0 is not available because its bit
  // carries the visibility.
  EXPECT_TRUE(got[1].record->groups[group / 32] & (1u << (group % 32)));
  EXPECT_EQ(got[1].record->settings[6] & 0x1F, 8);
}

}  // namespace
