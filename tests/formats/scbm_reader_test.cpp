// Reading the earlier scene files: fixtures written by tests/formats/scbm_fixtures.py from the
// file layout, each read into a fresh scene whose dump (x-sheet, levels with palettes and runs,
// objects with their pictures and sounds) must equal the script's expectation; damaged files
// must answer 1004 and leave the scene empty. Beside them the plane coding, the old names, the
// rate codes, the probe and the refusals.
#include "formats/scbm_reader.h"

#include <cstdio>
#include <sstream>

#include "image/picture_data.h"
#include "scene/attribute_chain.h"
#include "scene/exposure_column.h"
#include "scene/object_paths.h"
#include "scene/picture_swap.h"
#include "scene/scene_life.h"
#include "scene/scene_record.h"
#include "scene/xsheet_ops.h"
#include "sound/sample_codes.h"
#include "sound/sound_item.h"
#include "tests/formats/format_fixture.h"
#include "tests/support/image_tools.h"
#include "tests/support/source_paths.h"

namespace {

// 64-bit FNV-1a: each byte is XORed in before the multiplication, which wraps modulo 2^64. Empty
// data gives the start value, cbf29ce484222325. The fixture script's expectations must use the
// same hash and the same sixteen lower-case digits.
std::string fnv(const uint8_t* data, size_t n) {
  uint64_t h = 0xCBF29CE484222325ull;
  for (size_t i = 0; i < n; ++i) h = (h ^ data[i]) * 0x100000001B3ull;
  char text[20];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(h));
  return text;
}

// Holds a folder of generated fixtures and one scene for each test. Tests step a file through
// load, then compare the text from dump with the script's expectation or look at the scene
// directly.
class Scbm : public FormatTest {
 protected:
  void SetUp() override {
    FormatTest::SetUp();
    // The process id keeps test programs running at the same time out of each other's folders,
    // which matters because the folder is removed before and after use.
    folder_ = testing::TempDir() + "tamlo_scbm_" + std::to_string(getpid());
    ASSERT_EQ(shell("rm -rf '" + folder_ + "' && mkdir -p '" + folder_ + "' && /usr/bin/python3 " +
                    source_path("tests/formats/scbm_fixtures.py") + " '" + folder_ + "'"),
              0);
    fresh_scene();
  }
  void TearDown() override {
    scene_release(scene_);
    shell("rm -rf '" + folder_ + "'");
    FormatTest::TearDown();
  }
  // Replaces the scene with an empty one. The reference taken here is given back by the next call
  // or by TearDown, so tests must not keep pointers into the old scene.
  void fresh_scene() {
    if (scene_) scene_release(scene_);
    scene_ = scene_record_new();
    ASSERT_NE(scene_, nullptr);
    scene_retain(scene_);
  }
  // Steps the load of the file into the scene (or the given x-sheet) as the generic load does.
  Status load(const std::string& p, uint32_t flags = kFileScene | kFileReads,
              void* object = nullptr) {
    FileTransfer t{};
    t.file = open(p.c_str(), O_RDONLY);
    if (t.file < 0) return STATUS_IO;
    // The handler finds the first 12 bytes in t.head and the file position just after them. A file
    // too short for that counts as damaged before the handler is asked.
    if (read(t.file, t.head, 12) != 12) {
      close(t.file);
      return STATUS_DAMAGED;
    }
    t.handler = &kScbmHandler;
    t.flags = flags;
    t.object = object ? object : scene_;
    Status status = kScbmHandler.create(&t);
    // Run and destroy are called only after a successful create; a refused request goes straight
    // to closing the file.
    if (status == STATUS_OK) {
      int steps = 0;
      do {
        // The step limit turns a handler that never finishes into a returned STATUS_CONTINUE,
        // which fails the comparison instead of hanging the test.
        status = kScbmHandler.run(&t);
      } while (status == STATUS_CONTINUE && ++steps < 100000);
      kScbmHandler.destroy(&t);
    }
    close(t.file);
    return status;
  }
  // Splits a cell code: the bits above the low twelve are the object id, and bit 0 marks a loop.
  // Code 0x5001, if it counts as an id, looks up 0x5000 and adds " loop". Anything that finds no
  // object prints as "?".
  std::string name_of(uint32_t code) {
    ObjectSlot* slot = cell_is_id(code) ? object_slot_find(scene_, code & ~0xFFFu) : nullptr;
    if (!slot) return "?";
    return std::string("\"") + reinterpret_cast<const char*>(attribute_data(object_head(slot))) +
           "\"" + ((code & 1) ? " loop" : "");
  }
  void dump_level(std::ostream& out, ColumnEntry* level) {
    out << "level " << level->column->content_name << " palette ";
    AttributeRecord* palette = attribute_record(level->attributes);
    if (!palette) {
      out << "-\n";
    } else {
      const uint8_t* d = attribute_data(palette);
      // Byte 1 holds the last colour index, not the count, hence <=. Entries are five bytes apart
      // with the colour in the first four: a value of 3 reads four colours at offsets 2, 7, 12 and
      // 17.
      for (int k = 0; k <= d[1]; ++k) {
        char text[12];
        std::snprintf(text, sizeof text, "%s%08X", k ? "," : "", be32_read(d + 2 + 5 * k));
        out << text;
      }
      out << "\n";
    }
    uint32_t length = 0, code = 0;
    // Prints the run gathered so far. A length of zero prints nothing, which covers both an empty
    // column and a first code that differs from the initial 0. Code 0 is an empty cell, written as
    // "-".
    auto flush = [&]() {
      if (length) out << "run " << length << " " << (code ? name_of(code) : "-") << "\n";
    };
    const ExposureColumn* column = level->column;
    for (const ExposureBlock* b = column->first_block; b; b = b->next) {
      for (uint32_t i = 0; i < b->count; ++i) {
        // Codes are compared after resolving, and the running length carries over block borders.
        // Neighbouring runs of 3 and 5 frames with the same resolved code therefore print as one
        // run of 8, however the column stores them.
        const uint32_t c = column_resolve_code(column, b->runs[i].code);
        if (c != code) {
          flush();
          length = 0;
          code = c;
        }
        length += b->runs[i].length;
      }
    }
    // The last run has no following change of code to print it.
    flush();
  }
  void dump_picture(std::ostream& out, ObjectId id, AttributeRecord* head) {
    // The picture must be swapped in before its pixels are read, and the release after the hash
    // pairs with it.
    picture_swap_in(scene_, id);
    int32_t w = 0, h = 0;
    uint32_t aspect = 0;
    const std::vector<uint32_t> words = picture_words(head, &w, &h, &aspect);
    // The hash covers the words as they lie in memory, so the result depends on the byte order of
    // the machine.
    out << "picture " << w << " " << h << " " << aspect << " "
        << fnv(reinterpret_cast<const uint8_t*>(words.data()), words.size() * 4) << "\n";
    picture_release(scene_, id, 0);
  }
  void dump_sound(std::ostream& out, AttributeRecord* head) {
    const SoundHeader h = sound_header_read(head->next);
    std::string loop = "-";
    // Two big-endian numbers stored under '*' 1 describe the loop; a sound without that record
    // prints "-".
    if (auto* d = static_cast<uint8_t*>(attribute_find_simple(head->next, '*', 1, nullptr))) {
      loop = "loop " + std::to_string(be32_read(d)) + " " + std::to_string(be32_read(d + 4));
    }
    std::vector<uint8_t> bytes;
    // The samples may be spread over several blocks. Each begins with its own sample count, and
    // the decoded values are joined in chain order before hashing, so the hash doesn't depend on
    // how they are divided.
    for (AttributeRecord* r = attribute_record(head->next); r; r = attribute_record(r->next)) {
      if (r->tag != kSoundXorBlockTag) continue;
      const uint8_t* d = attribute_data(r);
      const uint32_t n = be32_read(d);
      std::vector<int64_t> values(n);
      EXPECT_NE(sound_samples_decode(d + 4, d + r->size, values.data(), h.bits, h.coding, n),
                nullptr);
      // Keeps the upper eight bits of a 16-bit value: -32768 becomes -128 and is stored as 0x80.
      // The division rounds toward zero, so -1 gives 0.
      for (int64_t v : values) bytes.push_back(uint8_t(v / 256));
    }
    out << "sound " << h.rate << " " << h.length << " " << loop << " "
        << fnv(bytes.data(), bytes.size()) << "\n";
  }
  // The scene as the fixture script writes its expectation.
  std::string dump(Status status) {
    // The status is part of the text, so a damaged fixture is checked by the same comparison as a
    // good one: its expectation names the error and an empty scene.
    std::ostringstream out;
    int columns = 0;
    for (ExposureColumn* c = scene_->columns; c; c = c->next) ++columns;
    out << "status " << status << "\ncolumns " << columns << "\n";
    XsheetRecord* xsheet = scene_->xsheets;
    if (!xsheet) {
      out << "xsheet -\n";
    } else {
      auto* size = static_cast<uint8_t*>(attribute_find_simple(xsheet->attributes, 'P', 100, nullptr));
      out << "xsheet \"" << (xsheet->name ? xsheet->name : "") << "\" "
          << (size ? be16_read(size) : 0) << " " << (size ? be16_read(size + 2) : 0) << "\n";
      for (ColumnEntry* level = xsheet->levels; level; level = level->next) dump_level(out, level);
    }
    for (ObjectId id = object_id_first(scene_); id < object_id_end(scene_); id += kIdSlotStep) {
      ObjectSlot* slot = object_slot_find(scene_, id);
      // Ids between first and end may have no object; those are passed over.
      if (!slot) continue;
      AttributeRecord* head = object_head(slot);
      out << "object \"" << reinterpret_cast<const char*>(attribute_data(head)) << "\" "
          << char(head->tag) << " in ";
      // The container field is read only for objects that aren't containers themselves; containers
      // and objects without one print "/".
      ObjectSlot* container = object_is_container(slot) ? nullptr : slot->container;
      if (container) {
        out << "\"" << reinterpret_cast<const char*>(attribute_data(object_head(container)))
            << "\"\n";
      } else {
        out << "/\n";
      }
      if (head->tag == 'P') dump_picture(out, id, head);
      if (head->tag == 'S') dump_sound(out, head);
    }
    return out.str();
  }
  std::string fixture(const std::string& name) const { return folder_ + "/" + name + ".scbm"; }
  std::string expected(const std::string& name) const {
    const std::vector<uint8_t> bytes = read_all(folder_ + "/" + name + ".expect");
    return std::string(bytes.begin(), bytes.end());
  }
  std::string folder_;
  SceneRecord* scene_ = nullptr;
};

TEST_F(Scbm, FixturesReadAsWritten) {
  const std::vector<uint8_t> list = read_all(folder_ + "/fixtures.txt");
  std::istringstream lines(std::string(list.begin(), list.end()));
  std::string name;
  int count = 0;
  while (std::getline(lines, name)) {
    if (name.empty()) continue;
    ++count;
    // Every file gets its own scene, so nothing left by one load can show in the next dump.
    fresh_scene();
    const Status status = load(fixture(name));
    EXPECT_EQ(dump(status), expected(name)) << name;
  }
  // Without this check an empty list would let the test pass having read nothing.
  EXPECT_GT(count, 0);
}

// With kFileXsheet the target is an x-sheet instead of the scene. The load must fill the given
// one, replace its name, and add no second x-sheet to the scene.
TEST_F(Scbm, GivenXsheetTakesTheLevels) {
  XsheetRecord* xsheet = xsheet_new(scene_, "given", nullptr, -1);
  ASSERT_NE(xsheet, nullptr);
  ASSERT_EQ(load(fixture("layers"), kFileXsheet | kFileReads, xsheet), STATUS_OK);
  EXPECT_EQ(scene_->xsheets, xsheet);
  EXPECT_EQ(xsheet->next, nullptr);
  int levels = 0;
  for (ColumnEntry* level = xsheet->levels; level; level = level->next) ++levels;
  EXPECT_EQ(levels, 22);
  EXPECT_STREQ(xsheet->name, "layers");
}

// The rate_code fixture fails to load, and everything the load may have built by then must be
// gone: levels, attributes and columns, the changed name, and objects, whose id range is empty
// when first equals end.
TEST_F(Scbm, DamageLeavesAGivenXsheetAsItWas) {
  XsheetRecord* xsheet = xsheet_new(scene_, "given", nullptr, -1);
  ASSERT_NE(xsheet, nullptr);
  EXPECT_EQ(load(fixture("rate_code"), kFileXsheet | kFileReads, xsheet), STATUS_DAMAGED);
  EXPECT_EQ(xsheet->levels, nullptr);
  EXPECT_EQ(xsheet->attributes, 0u);
  EXPECT_STREQ(xsheet->name, "given");
  EXPECT_EQ(scene_->columns, nullptr);
  EXPECT_EQ(object_id_first(scene_), object_id_end(scene_));
}

TEST_F(Scbm, Probe) {
  // The score needs FORM at offset 0 and SCBM at offset 8; the swapped pair scores 0. The literals
  // are split after \x10 because a hex escape takes in all hex digits that follow, and the F of
  // FORM is one.
  const struct {
    const char* head;
    int32_t score;
  } cases[] = {{"FORM\0\0\0\x10" "SCBM", 1000},
                 {"FORM\0\0\0\x10" "ILBM", 0},
                 {"SCBM\0\0\0\x10" "FORM", 0}};
  for (const auto& c : cases) {
    FileTransfer t{};
    // Copies by length, since the heads contain zero bytes.
    std::memcpy(t.head, c.head, 12);
    EXPECT_EQ(scbm_probe(&t), c.score) << c.head + 8;
  }
  EXPECT_EQ(scbm_probe(nullptr), 0);
}

TEST_F(Scbm, Refusals) {
  EXPECT_EQ(load(fixture("layers"), kFilePicture | kFileReads), STATUS_DENIED);
  EXPECT_EQ(load(fixture("layers"), kFileScene | kFileWrites), STATUS_DENIED);
  EXPECT_EQ(load(fixture("layers"), kFileScene | kFileReads | kFileWrites), STATUS_DENIED);
  // A scene in use by a handler refuses a load. Once the count is back at 0 the same scene must
  // load, which shows that the refusal left nothing behind.
  scene_->handler_use_count = 1;
  EXPECT_EQ(load(fixture("layers")), STATUS_REFUSED);
  scene_->handler_use_count = 0;
  EXPECT_EQ(scene_->xsheets, nullptr);
  EXPECT_EQ(load(fixture("layers")), STATUS_OK);
  // A finished load gives back its use of the scene and clears the loading flag; otherwise the
  // next request on this scene would be refused.
  EXPECT_EQ(scene_->handler_use_count, 0u);
  EXPECT_EQ(scene_->flags & kSceneLoading, 0u);
}

// The answers are a quarter of a rate in Hz: code 1 gives 250, a quarter of 1000, and code 0 is
// taken as 1. They aren't exact multiples, since 11 gives 2753 and not 2750. 3579 is the last code
// with a rate; from 3580 on the answer is 0.
TEST(ScbmRates, QuarterRates) {
  const struct {
    uint32_t code, quarter;
  } cases[] = {{0, 250}, {1, 250}, {11, 2753}, {22, 5523}, {3579, 894886}, {3580, 0}, {65535, 0}};
  for (const auto& c : cases) EXPECT_EQ(scbm_quarter_rate(c.code), c.quarter) << c.code;
}

// Names are fields of eight bytes, padded with spaces and not necessarily ended by a zero; an
// earlier zero cuts them. The fourth text still ends in a space, so trimming the finished text
// instead of the field would break it.
TEST(ScbmNames, OldNamesBecomeTexts) {
  const struct {
    const char* name;
    const char* text;
  } cases[] = {{"        ", ""},
               {"walk    ", "walk"},
               {"a/b c   ", "a_b c"},
               {"\xC9t\xE9\x80    ", "\\'et_\\_ "},
               {"\xDF\xA6\xBF\xB7    ", "\\:y\\EA\\Gb\\_x"},
               {"ab\0cdefg", "ab"}};
  for (const auto& c : cases) {
    // One byte can become three characters: four bytes of the fifth case give twelve. Eight such
    // bytes and the final zero need 25 places.
    char out[40];
    scbm_name_convert(reinterpret_cast<const uint8_t*>(c.name), out);
    EXPECT_STREQ(out, c.text) << c.text;
  }
}

// Plane drawing on a 320 x 3 picture, bottom row first.
class ScbmPlanes : public testing::Test {
 protected:
  std::vector<uint32_t> pixels = std::vector<uint32_t>(320 * 3, 0);
  std::vector<uint8_t> plane;
  // Adds a big-endian 16-bit word. Negative values go in as two's complement, so -40 is stored as
  // FF D8.
  void word(int32_t v) {
    plane.push_back(uint8_t(uint16_t(v) >> 8));
    plane.push_back(uint8_t(v));
  }
  void bytes(std::initializer_list<uint8_t> b) { plane.insert(plane.end(), b); }
  int64_t draw(uint32_t g = 32) {
    return scbm_plane_draw(pixels.data(), 320, 3, plane.data(), int64_t(plane.size()), g);
  }
  // Looks only at the first pixel of each row, which is enough for planes whose leftmost bit is
  // set.
  int rows_set() const {
    int rows = 0;
    for (int y = 0; y < 3; ++y) rows += pixels[y * 320] != 0;
    return rows;
  }
};

// The first word is a negated row count, 0xFFFE for two. A row of 320 pixels takes 40 bytes, so 2
// + 80 = 82 bytes hold both rows; at 81 only the first is complete, and a partial row isn't drawn.
TEST_F(ScbmPlanes, RawPlaneRowsFollowItsSize) {
  const struct {
    size_t size;
    int rows;
  } cases[] = {{82, 2}, {81, 1}, {42, 1}, {41, 0}, {2, 0}};
  for (const auto& c : cases) {
    plane.assign(c.size, 0xFF);
    plane[0] = 0xFF;
    plane[1] = 0xFE;  // two rows
    std::fill(pixels.begin(), pixels.end(), 0);
    draw();
    EXPECT_EQ(rows_set(), c.rows) << c.size;
  }
  // More rows than the picture holds draw nothing.
  plane.assign(200, 0xFF);
  // 0xFFFC asks for four rows. The 200 bytes would hold them (2 + 160), so it is the picture's
  // height of three that stops the drawing.
  plane[1] = 0xFC;
  std::fill(pixels.begin(), pixels.end(), 0);
  draw();
  EXPECT_EQ(rows_set(), 0);
}

// A set mask bit replaces four bytes, 32 pixels, of a line kept from one row to the next. The byte
// 0xFF sets the first eight pixels to 16, and the second line, with an empty mask, must show them
// again.
TEST_F(ScbmPlanes, DeltaLinesKeepTheirMemory) {
  word(1);        // one group
  word(1);        // two lines
  word(0x0004);   // slot 0
  bytes({0xFF, 0x00, 0x00, 0x00});
  word(0);        // nothing changes: the line repeats
  draw(16);
  for (int y = 0; y < 2; ++y) {
    for (int x = 0; x < 32; ++x) EXPECT_EQ(pixels[y * 320 + x], x < 8 ? 16u : 0u) << y << " " << x;
  }
  EXPECT_EQ(pixels[2 * 320], 0u);
}

TEST_F(ScbmPlanes, DeltaDamageEndsThePlane) {
  // Broken data must end the drawing without writing outside the picture, while rows drawn before
  // the break stay. Skips are counted in bytes of 40 to a row: -40 is one row, and -200 is five,
  // more than the three there are.
  const struct {
    std::vector<int32_t> words;
    int rows;
  } cases[] = {
      {{1, 5, 0x1000, 0, 0}, 0},  // six lines for a picture of three: the budget ends it
      {{1, 2, 0x0004}, 0},        // a mask whose slot bytes are missing
      {{2, -40, 0, 0, 0x0004, 0xFFFF, 0xFFFF}, 1},  // a skip of one row, then one line
      {{0, -200}, 0},             // a skip past the picture
      {{2, 0, 0x0004, 0xFFFF, 0xFFFF, 0x0001, 0, 0, 0}, 1},  // a forward skip beyond the budget
  };
  for (const auto& c : cases) {
    plane.clear();
    for (int32_t w : c.words) word(w);
    std::fill(pixels.begin(), pixels.end(), 0);
    draw();
    // Counts a row if any of its pixels is set, unlike rows_set, which sees only column 0.
    int rows = 0;
    for (int y = 0; y < 3; ++y) {
      for (int x = 0; x < 320; ++x) {
        if (pixels[y * 320 + x]) {
          ++rows;
          break;
        }
      }
    }
    // The word counts 5, 3, 7, 2 and 9 all differ, so the printed number tells which case failed.
    EXPECT_EQ(rows, c.rows) << c.words.size();
  }
}

}  // namespace
