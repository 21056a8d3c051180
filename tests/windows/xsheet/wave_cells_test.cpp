// Sound runs in the x-sheet table: each pixel row of a frame's cell shows the lowest and highest
// sample of the samples it stands for (checked against numpy on WAV files made by sox, mono and
// stereo, at 24 and 25 frames a second); markers appear on the frame their sample position falls
// on; and the three-slot cache of items never changes what a row shows, whatever the order the
// rows are painted in.
#include "tests/windows/xsheet/xsheet_fixture.h"

#include <algorithm>
#include <random>
#include <sstream>

#include "scene/xsheet_format.h"
#include "sound/sound_markers.h"
#include "sound/wav_handler.h"
#include "tests/sound/wav_test_support.h"
#include "windows/xsheet/table/wave_cells.h"

namespace {

constexpr int32_t kRows = 17;

struct ModelRow {
  std::vector<int64_t> low, high;
};

// numpy's rows for the frames, keyed by (frame, channel).
std::map<std::pair<int, int>, ModelRow> model(const std::string& wav, int fps,
                                              const std::vector<int>& frames) {
  std::string command = "/usr/bin/python3 " + source_path("tests/windows/xsheet/wave_peaks.py") +
                        " " + wav + " " + std::to_string(fps) + " " + std::to_string(kRows);
  for (int f : frames) command += " " + std::to_string(f);
  std::map<std::pair<int, int>, ModelRow> out;
  std::istringstream lines(run_output(command));
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream words(line);
    int frame, channel;
    words >> frame >> channel;
    ModelRow row;
    std::string word;
    bool high = false;
    while (words >> word) {
      if (word == "|") high = true;
      else (high ? row.high : row.low).push_back(std::stoll(word));
    }
    out[{frame, channel}] = row;
  }
  return out;
}

class WaveCellsTest : public XsheetFixture {
 protected:
  void SetUp() override {
    XsheetFixture::SetUp();
    ASSERT_FALSE(HasFatalFailure());
    folder_ = temp_folder("xsheet_wave");
  }

  void TearDown() override {
    std::system(("rm -rf '" + folder_ + "'").c_str());
    XsheetFixture::TearDown();
  }

  // A sound item of a WAV made by sox with the arguments after the output file's format.
  ObjectId sound_item(const char* name, const std::string& sox_arguments) {
    const std::string path = folder_ + "/" + name + ".wav";
    const std::string command = "sox -R -n -b 16 " + sox_arguments.substr(0, sox_arguments.find('|')) +
                                " '" + path + "' " + sox_arguments.substr(sox_arguments.find('|') + 1);
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    const ObjectId id = add_object(name, kSoundKind);
    EXPECT_NE(id, 0u);
    EXPECT_EQ(load_path(path, item_of(scene_, id), wav_handler()), STATUS_OK);
    paths_[id] = path;
    return id;
  }

  void set_fps(XsheetRecord* x, uint32_t fps) {
    FrameFormat format{};
    format.speed = fps * 256;
    ASSERT_EQ(xsheet_format_set(x, &format), STATUS_OK);
    ASSERT_EQ(xsheet_frame_rate(x), fps * 256);
  }

  // A table that is not shown: the sound cells need only its x-sheet and rows.
  XsheetTable* bare_table(XsheetRecord* x) {
    auto* t = new XsheetTable{};
    owned_.emplace_back(t);
    xsheet_table_create(t, nullptr, nullptr);
    t->xsheet = x;
    t->first_row = 0;
    t->last_row = 20;
    return t;
  }

  WaveRow row_of(XsheetTable* t, ObjectId id, uint32_t frame) {
    WaveRow row{};
    AttributeRecord* item = item_of(scene_, id);
    WaveCacheSlot* slot = wave_slot_take(t, item_cell(id), item);
    wave_row_compute(t, slot, item, item_cell(id), xsheet_table_frame_rate(t), frame, kRows, &row);
    return row;
  }

  std::string folder_;
  std::map<ObjectId, std::string> paths_;
};

TEST_F(WaveCellsTest, RowPeaksAreTheLowestAndHighestSamplesOfTheirRows) {
  XsheetRecord* x = new_xsheet(1);
  ASSERT_NE(x, nullptr);
  const ObjectId mono = sound_item("mono", "-r 22050 -c 1|synth 2 sine 440 sine 97 vol 0.8");
  const ObjectId stereo = sound_item("stereo", "-r 44100 -c 2|synth 2 square 300 sine 1234 vol 0.6");
  const std::vector<int> frames = {0, 1, 7, 23, 24, 40};
  for (uint32_t fps : {24u, 25u}) {
    set_fps(x, fps);
    XsheetTable* t = bare_table(x);
    for (ObjectId id : {mono, stereo}) {
      const auto expected = model(paths_[id], int(fps), frames);
      const int channels = id == mono ? 1 : 2;
      for (int f : frames) {
        const WaveRow row = row_of(t, id, uint32_t(f));
        ASSERT_EQ(row.channels, channels) << f;
        for (int c = 0; c < channels; ++c) {
          const auto it = expected.find({f, c});
          ASSERT_NE(it, expected.end()) << "numpy gave no row for frame " << f;
          for (int p = 0; p < kRows; ++p) {
            EXPECT_EQ(row.low[c][p], it->second.low[size_t(p)]) << fps << " fps frame " << f << " ch " << c << " row " << p;
            EXPECT_EQ(row.high[c][p], it->second.high[size_t(p)]) << fps << " fps frame " << f << " ch " << c << " row " << p;
          }
        }
      }
    }
  }
}

TEST_F(WaveCellsTest, AMarkerShowsOnTheFrameOfItsSamplePosition) {
  XsheetRecord* x = new_xsheet(1);
  ASSERT_NE(x, nullptr);
  const ObjectId id = sound_item("voice", "-r 22050 -c 1|synth 3 sine 220");
  AttributeRecord* item = item_of(scene_, id);
  // Sample 40000 of a 22050 Hz sound: 43.54 frames at 24 a second, 45.35 at 25.
  ASSERT_NE(sound_marker_set(item, nullptr, nullptr, 40000, "hello", 0), nullptr);
  ASSERT_NE(sound_marker_set(item, nullptr, nullptr, 50000, "hidden", kMarkerNoText), nullptr);
  const struct {
    uint32_t fps, frame;
  } cases[] = {{24, 43}, {25, 45}};
  for (const auto& c : cases) {
    set_fps(x, c.fps);
    XsheetTable* t = bare_table(x);
    for (uint32_t f = c.frame - 2; f <= c.frame + 2; ++f) {
      const WaveRow row = row_of(t, id, f);
      if (f == c.frame) {
        ASSERT_EQ(row.marker_count, 1) << c.fps;
        EXPECT_STREQ(row.markers[0], "hello");
      } else {
        EXPECT_EQ(row.marker_count, 0) << c.fps << " fps frame " << f;
      }
    }
    // A marker without text shows nothing on its frame (50000 samples: 54 and 56 frames).
    EXPECT_EQ(row_of(t, id, c.fps == 24 ? 54 : 56).marker_count, 0);
  }
}

TEST_F(WaveCellsTest, TheCacheNeverChangesWhatARowShows) {
  XsheetRecord* x = new_xsheet(1);
  ASSERT_NE(x, nullptr);
  std::vector<ObjectId> items;
  const char* names[] = {"a", "b", "c", "d"};
  for (int i = 0; i < 4; ++i) {
    items.push_back(sound_item(names[i], "-r 22050 -c " + std::to_string(1 + i % 2) + "|synth 4 sine " +
                                             std::to_string(200 + 150 * i) + " vol 0.7"));
    AttributeRecord* item = item_of(scene_, items.back());
    for (uint32_t m = 0; m < 6; ++m)
      sound_marker_set(item, nullptr, nullptr, 3000 + m * (7000 + 500 * uint32_t(i)), names[i], 0);
  }
  // Four items over three slots, rows jumping back and forth and far ahead.
  std::vector<std::pair<ObjectId, uint32_t>> order;
  for (ObjectId id : items)
    for (uint32_t f = 0; f < 90; f += 3) order.push_back({id, f});
  std::mt19937 random(7);
  std::shuffle(order.begin(), order.end(), random);
  XsheetTable* warm = bare_table(x);
  for (const auto& [id, f] : order) {
    const WaveRow cached = row_of(warm, id, f);
    const WaveRow cold = row_of(bare_table(x), id, f);
    ASSERT_EQ(cached.channels, cold.channels);
    ASSERT_EQ(cached.marker_count, cold.marker_count) << "frame " << f;
    for (int m = 0; m < cold.marker_count; ++m) EXPECT_STREQ(cached.markers[m], cold.markers[m]);
    for (int c = 0; c < cold.channels; ++c) {
      for (int p = 0; p < kRows; ++p) {
        ASSERT_EQ(cached.low[c][p], cold.low[c][p]) << "frame " << f << " row " << p;
        ASSERT_EQ(cached.high[c][p], cold.high[c][p]) << "frame " << f << " row " << p;
      }
    }
  }
}

TEST_F(WaveCellsTest, ASlotIsReusedByItsCodeElseTheEarliestReachedMarker) {
  XsheetRecord* x = new_xsheet(1);
  ASSERT_NE(x, nullptr);
  XsheetTable* t = bare_table(x);
  const ObjectId a = sound_item("a", "-r 8000 -c 1|synth 1 sine 100");
  AttributeRecord* item = item_of(scene_, a);
  t->wave_cache[0].cell_code = 0x80010000;
  t->wave_cache[0].marker_frame = 9;
  t->wave_cache[1].cell_code = 0x80020000;
  t->wave_cache[1].marker_frame = 4;
  t->wave_cache[2].cell_code = 0x80030000;
  t->wave_cache[2].marker_frame = 4;
  EXPECT_EQ(wave_slot_take(t, 0x80010000, item), &t->wave_cache[0]);
  // No slot holds the code: the smallest reached frame, the later slot on a tie.
  WaveCacheSlot* taken = wave_slot_take(t, item_cell(a), item);
  EXPECT_EQ(taken, &t->wave_cache[2]);
  EXPECT_EQ(taken->cell_code, item_cell(a));
  EXPECT_EQ(taken->marker_frame, 0u);
}

}  // namespace
