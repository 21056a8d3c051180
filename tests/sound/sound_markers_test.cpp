// Markers: insertion order, replacement by class, deletion, the gathered line of words, and
// frame-time conversion.
#include "scene/scene_record.h"
#include "sound/sound_markers.h"
#include "tests/sound/sound_fixture.h"

namespace {

// Flags come from the record's subtag. The defaulted comparison lets the tests compare whole
// marker lists at once.
struct Marker {
  uint8_t flags;
  uint32_t position;
  std::string text;
  bool operator==(const Marker&) const = default;
};

std::vector<Marker> markers_of(AttributeRecord* item) {
  std::vector<Marker> out;
  for (AttributeRecord* r = attribute_record(item->next); r; r = attribute_record(r->next)) {
    if (r->tag != 'U') continue;
    const uint8_t* d = attribute_data(r);
    // A marker without text holds only its four-byte position, so reading a string there would run
    // past the record.
    std::string text = r->size > 4 ? std::string(reinterpret_cast<const char*>(d + 4)) : "";
    out.push_back({r->subtag, be32_read(d), text});
  }
  return out;
}

TEST_F(SoundTest, MarkersStandInOrderOfPosition) {
  AttributeRecord* item = new_item();
  add_header(item, 22050, 1000);
  for (uint32_t p : {300u, 100u, 200u}) ASSERT_NE(sound_marker_set(item, nullptr, nullptr, p, "w", 0x80), nullptr);
  EXPECT_EQ(markers_of(item), (std::vector<Marker>{{0x80, 100, "w"}, {0x80, 200, "w"}, {0x80, 300, "w"}}));
  // A hint before the new position lets the search start there.
  AttributeRecord* at200 = nullptr;
  for (AttributeRecord* r = attribute_record(item->next); r; r = attribute_record(r->next)) {
    if (r->tag == 'U' && be32_read(attribute_data(r)) == 200) at200 = r;
  }
  // The hint is the marker at 200, so the new one at 250 must land between it and 300, at index 2.
  ASSERT_NE(sound_marker_set(item, at200, nullptr, 250, "x", 0x80), nullptr);
  EXPECT_EQ(markers_of(item)[2], (Marker{0x80, 250, "x"}));
}

TEST_F(SoundTest, MarkersStayInFrontOfTheSampleData) {
  AttributeRecord* item = item_of({Samples(100, 0)}, 22050, 50);
  for (uint32_t p : {80u, 10u, 90u}) ASSERT_NE(sound_marker_set(item, nullptr, nullptr, p, "w", 0), nullptr);
  std::string tags;
  for (AttributeRecord* r = attribute_record(item->next); r; r = attribute_record(r->next)) tags += char(r->tag);
  // The 100 samples make two data blocks. The markers go between the header and the first block,
  // whatever order they were set in.
  EXPECT_EQ(tags, "HUUUNN");
}

// Bit 0x80 separates the classes, and a position holds one marker of each. Setting 0x81 therefore
// replaces the 0x80 word, and 0x40 replaces the 0x01 cue, while neither touches the other class.
TEST_F(SoundTest, MarkersOfTheTwoClassesShareAPosition) {
  AttributeRecord* item = new_item();
  ASSERT_NE(sound_marker_set(item, nullptr, nullptr, 50, "word", 0x80), nullptr);
  ASSERT_NE(sound_marker_set(item, nullptr, nullptr, 50, "cue", 0x01), nullptr);
  EXPECT_EQ(markers_of(item).size(), 2u);
  AttributeRecord* replaced = sound_marker_set(item, nullptr, nullptr, 50, "longer word", 0x81);
  ASSERT_NE(replaced, nullptr);
  EXPECT_EQ(markers_of(item), (std::vector<Marker>{{0x81, 50, "longer word"}, {0x01, 50, "cue"}}));
  ASSERT_NE(sound_marker_set(item, nullptr, nullptr, 50, nullptr, 0x40), nullptr);  // a flag, no text
  EXPECT_EQ(markers_of(item)[1], (Marker{0x40, 50, ""}));
  // Empty text deletes the marker of that class. The deleted one stood first in the chain, and the
  // call returns the item's own head; at 60 there is nothing to delete and the answer is null.
  EXPECT_EQ(sound_marker_set(item, nullptr, nullptr, 50, "", 0x80), item);  // deleted
  EXPECT_EQ(markers_of(item), (std::vector<Marker>{{0x40, 50, ""}}));
  EXPECT_EQ(sound_marker_set(item, nullptr, nullptr, 60, "", 0x80), nullptr);
  EXPECT_EQ(markers_of(item).size(), 1u);
}

TEST_F(SoundTest, MarkersDeletedOverARange) {
  AttributeRecord* item = new_item();
  for (uint32_t p : {99u, 100u, 150u, 200u}) sound_marker_set(item, nullptr, nullptr, p, "a", 0x80);
  sound_marker_set(item, nullptr, nullptr, 150, "k", 0x02);
  // The range excludes its end, so 200 stays, and the marker at 150 without bit 0x80 is passed
  // over. Two markers go, and the result is STATUS_NONE.
  EXPECT_EQ(sound_markers_delete(item, 100, 200, 0x80, 0x80), STATUS_NONE);
  EXPECT_EQ(markers_of(item),
            (std::vector<Marker>{{0x80, 99, "a"}, {0x02, 150, "k"}, {0x80, 200, "a"}}));
  // The marker at 99 lies on the excluded end, so nothing falls in this range, and the result is
  // STATUS_OK.
  EXPECT_EQ(sound_markers_delete(item, 0, 99, 0, 0), STATUS_OK);
}

TEST_F(SoundTest, MarkerTextJoinsHyphenatedWords) {
  // Each word is put in with a leading space, and empty ones are skipped. A trailing hyphen joins
  // two words when a letter follows: without a joiner it vanishes in "hel-lo" but stays after
  // capitals, and a given joiner takes its place in both. Before a digit the words remain apart.
  const struct {
    std::vector<const char*> words;
    const char* joiner;
    const char* line;
  } cases[] = {
      {{"hel-", "lo", "world"}, nullptr, " hello world"},
      {{"hel-", "lo", "world"}, "~", " hel~lo world"},
      {{"HEL-", "lo"}, nullptr, " HEL-lo"},
      {{"HEL-", "LO"}, "=", " HEL=LO"},
      {{"x-", "1"}, nullptr, " x- 1"},
      {{"a", "", "b"}, nullptr, " a b"},
      {{"ca-", "\\'et\\'e"}, "", " ca\\'et\\'e"},
      {{"\\'e-", "lan"}, nullptr, " \\'e- lan"},
  };
  for (const auto& c : cases) {
    AttributeRecord* item = new_item();
    uint32_t p = 10;
    for (const char* w : c.words) {
      // The records are appended directly because sound_marker_set takes empty text as a deletion,
      // and one case needs an empty word. The size is the text plus four bytes of position and the
      // terminator.
      AttributeRecord* r = append(item, 'U', 0x80, uint32_t(std::strlen(w) + 5));
      be32_write(attribute_data(r), p += 10);
      std::memcpy(attribute_data(r) + 4, w, std::strlen(w) + 1);
    }
    char buffer[64];
    // Null means that every word fitted; otherwise the result is the marker at which the line
    // stopped.
    EXPECT_EQ(sound_marker_text(item, buffer, 0, sizeof buffer, c.joiner, "..."), nullptr);
    EXPECT_STREQ(buffer, c.line);
  }
}

TEST_F(SoundTest, MarkerTextStopsWhereAWordDoesNotFit) {
  AttributeRecord* item = new_item();
  sound_marker_set(item, nullptr, nullptr, 10, "one", 0x80);
  AttributeRecord* two = sound_marker_set(item, nullptr, nullptr, 20, "two", 0x80);
  AttributeRecord* three = sound_marker_set(item, nullptr, nullptr, 30, "three", 0x80);
  char buffer[12];
  // The line " one two..." takes 11 characters plus the terminator, exactly the 12 available. The
  // returned marker is the first one left out, so a caller can continue from it.
  EXPECT_EQ(sound_marker_text(item, buffer, 0, sizeof buffer, nullptr, "..."), three);
  EXPECT_STREQ(buffer, " one two...");
  EXPECT_EQ(sound_marker_text(item, buffer, 0, 9, nullptr, nullptr), three);
  EXPECT_STREQ(buffer, " one two");
  // A nonzero position ends the line before the marker standing there. The stop is intended, not a
  // lack of room, so no dots are added.
  EXPECT_EQ(sound_marker_text(item, buffer, 20, sizeof buffer, nullptr, "..."), two);
  EXPECT_STREQ(buffer, " one");
}

TEST(SoundFrameTime, SamplesToFramesAtTheSheetRate) {
  XsheetRecord xsheet = {};
  SceneRecord scene = {};
  MovieRecord movie = {};
  // Rates are in 1/256 frame per second: 6400 is 25 frames, or 882 samples per frame at 22050.
  movie.frame_rate = 6400;
  scene.movie = &movie;
  xsheet.scene = &scene;
  const struct {
    // A position up to 8 samples short of a frame already counts as that frame: 882 - 8 = 874
    // gives frame 1, and 1764 - 8 = 1756 gives frame 2.
    uint32_t samples, frame;
  } cases[] = {{0, 0}, {873, 0}, {874, 1}, {882, 1}, {1755, 1}, {1756, 2}};
  for (const auto& c : cases) {
    uint32_t frame = 99;
    // The return value is the samples per frame times the last argument, here 882 * 2. The preset
    // 99 shows whether the frame was written at all.
    EXPECT_EQ(sound_sample_to_frame(c.samples, 22050, &xsheet, &frame, 2), 1764u);
    EXPECT_EQ(frame, c.frame) << c.samples;
  }
  uint32_t frame = 0;
  // Without a sample rate or a sheet there is nothing to convert with: the position passes through
  // as the frame, and the result is 0.
  EXPECT_EQ(sound_sample_to_frame(500, 0, &xsheet, &frame, 2), 0u);
  EXPECT_EQ(frame, 500u);
  EXPECT_EQ(sound_sample_to_frame(500, 22050, nullptr, &frame, 2), 0u);
  EXPECT_EQ(frame, 500u);
  movie.frame_rate = 0;  // a movie without a rate passes the position unchanged too
  EXPECT_EQ(sound_sample_to_frame(900, 22050, &xsheet, &frame, 0), 0u);
  EXPECT_EQ(frame, 900u);
}

TEST_F(SoundTest, SheetFormatOverridesTheMovieRate) {
  XsheetRecord xsheet = {};
  SceneRecord scene = {};
  MovieRecord movie = {};
  movie.frame_rate = 6400;
  scene.movie = &movie;
  xsheet.scene = &scene;
  // The sheet's own rate sits at byte 12 of its 'A' record with subtag 6 and goes before the
  // movie's. 7680 / 256 is 30 frames per second, so a frame has 22050 / 30 = 735 samples.
  AttributeRecord* format = attribute_add(&xsheet.attributes, 24);
  format->tag = 'A';
  format->subtag = 6;
  std::memset(attribute_data(format), 0, 24);
  be32_write(attribute_data(format) + 12, 7680);  // 30 frames per second
  uint32_t frame = 0;
  EXPECT_EQ(sound_sample_to_frame(735, 22050, &xsheet, &frame, 1), 735u);
  EXPECT_EQ(frame, 1u);
  be32_write(attribute_data(format) + 12, 0);  // 0: the movie's rate
  EXPECT_EQ(sound_sample_to_frame(882, 22050, &xsheet, &frame, 1), 882u);
  EXPECT_EQ(frame, 1u);
  // This chain hangs on a local sheet the fixture does not know of, so it must be freed before
  // TearDown closes the handle memory.
  chain_free(&xsheet.attributes, 0);
}

}  // namespace
