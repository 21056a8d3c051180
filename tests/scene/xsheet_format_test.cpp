// The x-sheet's playback format: values from the x-sheet's attribute, the movie's values behind
// them and the defaults behind those; storing changes only what differs and tells the watchers.
#include "scene/xsheet_format.h"

#include <algorithm>

#include "foundation/byte_order.h"
#include "scene/attribute_chain.h"
#include "tests/scene/document_fixture.h"

namespace {

// Checks how an x-sheet's playback format is read, stored and removed. Reading takes each value
// from the x-sheet's attribute where it is not 0, then from the movie, then from fixed defaults.
// Raw records of chosen sizes exercise the reading side, while the storing side is judged by the
// bytes in the attribute chain and by the messages a watcher logs. The movie belongs to the
// fixture and the scene merely points at it.
class XsheetFormat : public DocumentTest {
 public:
  // The scene's pointer to the fixture's movie is cleared before the base class takes the scene
  // down, so the teardown does not reach a record the scene does not own.
  void TearDown() override {
    scene->movie = nullptr;
    DocumentTest::TearDown();
  }

  // Writes a raw attribute of the given size with the given leading words.
  void raw_attribute(uint32_t size, std::vector<uint32_t> words) {
    auto* data = static_cast<uint8_t*>(xsheet_attribute_add(xsheet, size, 'A', 6));
    ASSERT_NE(data, nullptr);
    // Fits the list to the record: missing words become 0 and surplus ones are cut, so a 24-byte
    // record given four words ends in two zero words.
    words.resize(size / 4);
    for (size_t i = 0; i < words.size(); ++i) be32_write(data + 4 * i, words[i]);
  }

  int count(const std::vector<std::string>& log, const std::string& line) {
    return int(std::count(log.begin(), log.end(), line));
  }

  // The numbered messages of a watcher's log.
  static std::vector<std::string> messages(const std::vector<std::string>& log) {
    std::vector<std::string> out;
    for (const std::string& line : log) {
      if (line.find(":message ") != std::string::npos) out.push_back(line);
    }
    return out;
  }

  // Walks the whole chain instead of stopping at the first match, because a second format record
  // would stay hidden behind the first one found.
  int format_records() {
    int n = 0;
    for (AttributeRecord* r = attribute_record(xsheet->attributes); r; r = attribute_record(r->next)) {
      n += r->tag == 'A' && r->subtag == 6;
    }
    return n;
  }

  MovieRecord movie{};
};

TEST_F(XsheetFormat, FrameRateFallsBackToTheMovieThenTheDefault) {
  EXPECT_EQ(xsheet_frame_rate(xsheet), 6400u) << "outside any movie";
  movie.frame_rate = 6000;
  scene->movie = &movie;
  EXPECT_EQ(xsheet_frame_rate(xsheet), 6000u);
  raw_attribute(24, {0, 0, 0, 0});
  EXPECT_EQ(xsheet_frame_rate(xsheet), 6000u) << "a speed of 0 is not an override";
  // The chain is emptied between cases so that the next record is the single one the lookup can
  // find.
  chain_free(&xsheet->attributes, 0);
  raw_attribute(12, {0, 0, 0});
  EXPECT_EQ(xsheet_frame_rate(xsheet), 6000u) << "a record shorter than 16 bytes is absent";
  chain_free(&xsheet->attributes, 0);
  raw_attribute(16, {0, 0, 0, 7680});
  EXPECT_EQ(xsheet_frame_rate(xsheet), 7680u);
}

TEST_F(XsheetFormat, GetReportsWhichValuesTheAttributeGives) {
  FrameFormat f{};
  EXPECT_EQ(xsheet_format_get(xsheet, &f), 0);
  EXPECT_EQ(f.width, 768u);
  EXPECT_EQ(f.height, 576u);
  EXPECT_EQ(f.aspect, 37449u);
  EXPECT_EQ(f.speed, 6400u);
  movie = MovieRecord{};
  movie.width = 1920;
  movie.height = 1080;
  movie.aspect = 41943;
  movie.frame_rate = 6144;
  scene->movie = &movie;
  // A 16-byte record: no interval, even when the words after it would say one.
  raw_attribute(16, {0, 720, 0, 6400});
  int32_t answer = xsheet_format_get(xsheet, &f);
  // The answer is negative when a usable attribute exists, even with few values set. Its low byte
  // holds 0x80 plus a bit for each value the attribute gave, whereas 0 means everything came from
  // the movie or the defaults.
  EXPECT_LT(answer, 0);
  EXPECT_EQ(answer & 0xFF, 0x80 | kFormatHeight | kFormatSpeed);
  EXPECT_EQ(f.width, 1920u);
  EXPECT_EQ(f.height, 720u);
  EXPECT_EQ(f.aspect, 41943u);
  EXPECT_EQ(f.speed, 6400u);
  EXPECT_EQ(f.interval_first, 0u);
  chain_free(&xsheet->attributes, 0);
  raw_attribute(24, {640, 0, 30000, 0, 5, 9});
  answer = xsheet_format_get(xsheet, &f);
  EXPECT_EQ(answer & 0xFF,
            0x80 | kFormatWidth | kFormatAspect | kFormatIntervalFirst | kFormatIntervalSecond);
  EXPECT_EQ(f.width, 640u);
  EXPECT_EQ(f.height, 1080u);
  EXPECT_EQ(f.speed, 6144u);
  EXPECT_EQ(f.interval_first, 5u);
  EXPECT_EQ(f.interval_second, 9u);
}

TEST_F(XsheetFormat, SetWritesBigEndianAndTellsOnlyOnChange) {
  std::vector<std::string> log;
  LoggingWatcher w;
  w.attach(scene, "W", &log);
  // The second interval value has four different bytes, so a wrong byte order shows: stored
  // big-endian at offset 20, it must read 1 at data[20] and 4 at data[23].
  const FrameFormat f{720, 576, 0, 6000, 1, 0x01020304};
  ASSERT_EQ(xsheet_format_set(xsheet, &f), STATUS_OK);
  EXPECT_EQ(xsheet_format_set(xsheet, &f), STATUS_OK);
  EXPECT_EQ(count(log, "W:message 2 A6"), 1) << "the same values twice tell once";
  auto* data = static_cast<uint8_t*>(attribute_find_exact(xsheet->attributes, 'A', 6));
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(attribute_header(data)->size, 24u);
  EXPECT_EQ(attribute_header(data)->owner, '2');
  EXPECT_EQ(be32_read(data + 0), 720u);
  EXPECT_EQ(be32_read(data + 12), 6000u);
  EXPECT_EQ(data[20], 1);
  EXPECT_EQ(data[23], 4);
  FrameFormat g = f;
  g.height = 480;
  ASSERT_EQ(xsheet_format_set(xsheet, &g), STATUS_OK);
  EXPECT_EQ(count(log, "W:message 2 A6"), 2);
  EXPECT_EQ(format_records(), 1) << "changed in place";
  FrameFormat read{};
  xsheet_format_get(xsheet, &read);
  EXPECT_EQ(read.height, 480u);
}

TEST_F(XsheetFormat, AllZeroRemovesTheAttributeAndAShortOneIsReplaced) {
  std::vector<std::string> log;
  LoggingWatcher w;
  w.attach(scene, "W", &log);
  const FrameFormat zero{};
  ASSERT_EQ(xsheet_format_set(xsheet, &zero), STATUS_OK);
  EXPECT_TRUE(messages(log).empty()) << "nothing to remove";
  // A 16-byte record behind another attribute is replaced by a 24-byte one.
  raw_attribute(16, {1, 2, 3, 4});
  xsheet_attribute_add(xsheet, 4, 'Z', 1);
  const FrameFormat f{1, 2, 3, 4, 0, 0};
  ASSERT_EQ(xsheet_format_set(xsheet, &f), STATUS_OK);
  // Replacing is told as a removal, message 34, followed by a store, message 2. Changing a 24-byte
  // record in place sends message 2 alone.
  EXPECT_EQ(messages(log), (std::vector<std::string>{"W:message 34 A6", "W:message 2 A6"}));
  EXPECT_EQ(format_records(), 1);
  EXPECT_EQ(attribute_header(attribute_find_exact(xsheet->attributes, 'A', 6))->size, 24u);
  EXPECT_NE(attribute_find_exact(xsheet->attributes, 'Z', 1), nullptr) << "others stay";
  log.clear();
  ASSERT_EQ(xsheet_format_set(xsheet, &zero), STATUS_OK);
  EXPECT_EQ(messages(log), (std::vector<std::string>{"W:message 34 A6"}));
  EXPECT_EQ(format_records(), 0);
  FrameFormat read{};
  EXPECT_EQ(xsheet_format_get(xsheet, &read), 0);
  EXPECT_NE(attribute_find_exact(xsheet->attributes, 'Z', 1), nullptr);
}

}  // namespace
