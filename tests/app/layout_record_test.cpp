// The main window's layout record: what a record restores (scaled, with the marker of a missing
// placement and the folder texts), what a save writes, and that a damaged record cannot make the
// reader run past its bytes.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "app/layout_record.h"
#include "tests/windows/program_windows_fixture.h"

namespace {

std::vector<uint8_t> bare_record() {
  std::vector<uint8_t> r(41, 0);
  r[0] = 39;
  // main window x = -10 (sign and magnitude), y = 20, width 400, height 80
  r[1] = 0x80; r[2] = 10; r[3] = 0; r[4] = 20; r[5] = 0x01; r[6] = 0x90; r[7] = 0; r[8] = 80;
  // Movies dialog: no placement
  r[13] = 0xFF;
  // scene list dialog: 8, 16, 200, 100
  r[18] = 8; r[20] = 16; r[22] = 200; r[24] = 100;
  // movie id, render tag
  r[25] = 0x00; r[26] = 0x01; r[27] = 0x02; r[28] = 0x00;
  r[29] = 'J'; r[30] = 'P'; r[31] = 'E'; r[32] = 'G';
  // playlist: no placement
  r[37] = 0xFF;
  return r;
}

std::vector<uint8_t> with_texts(const std::string& first, const std::string* second) {
  std::vector<uint8_t> r = bare_record();
  r.insert(r.end(), first.begin(), first.end());
  r.push_back(0);
  if (second) {
    r.insert(r.end(), second->begin(), second->end());
    r.push_back(0);
  }
  r[0] = uint8_t(r.size() - 2);
  return r;
}

// The program's own layout values, which it saves when it ends, come back after each case.
class LayoutRecord : public ProgramWindowsFixture {
 protected:
  void SetUp() override {
    ProgramWindowsFixture::SetUp();
    kept_ = layout_values();
    layout_values_reset();
  }
  void TearDown() override {
    ProgramWindowsFixture::TearDown();
    layout_values() = kept_;
  }
  LayoutValues kept_{};
};

TEST_F(LayoutRecord, ARecordRestoresPlacementsScaledAndKeepsMissingOnesMissing) {
  std::vector<uint8_t> r = bare_record();
  layout_record_apply(r.data(), 16, 4);  // twice as wide, half as high
  const LayoutValues& v = layout_values();
  EXPECT_EQ(v.main_window.x, -20);
  EXPECT_EQ(v.main_window.y, 10);
  EXPECT_EQ(v.main_window.width, 800);
  EXPECT_EQ(v.main_window.height, 40);
  EXPECT_LT(v.movies.width, 0);
  EXPECT_LT(v.playlist.width, 0);
  EXPECT_EQ(v.scenes.x, 16);
  EXPECT_EQ(v.scenes.height, 50);
  EXPECT_EQ(v.movie_id, 0x00010200u);
  EXPECT_EQ(v.render_tag, 0x4A504547u);
  EXPECT_STREQ(v.scene_folder, "");
  EXPECT_STREQ(v.playlist_folder, "");
}

TEST_F(LayoutRecord, FolderTextsByRecordLength) {
  struct Case {
    const char* first;
    const char* second;
    const char* scene;
    const char* playlist;
  } cases[] = {
      {"/scenes", "/lists", "/scenes", "/lists"},
      {"/scenes", nullptr, "/scenes", "/scenes"},  // one text serves both
      {"", "/lists", "", "/lists"},
  };
  for (const Case& c : cases) {
    layout_values_reset();
    std::string second = c.second ? c.second : "";
    std::vector<uint8_t> r = with_texts(c.first, c.second ? &second : nullptr);
    layout_record_apply(r.data(), 8, 8);
    EXPECT_STREQ(layout_values().scene_folder, c.scene) << c.first;
    EXPECT_STREQ(layout_values().playlist_folder, c.playlist) << c.first;
  }
}

TEST_F(LayoutRecord, ShortOrDamagedRecordsChangeNothingUnsafe) {
  std::vector<uint8_t> r = bare_record();
  r[0] = 38;
  layout_record_apply(r.data(), 8, 8);
  EXPECT_LT(layout_values().main_window.width, 0);
  // A length that promises texts whose terminator lies beyond the record: no text taken.
  std::vector<uint8_t> damaged = bare_record();
  damaged.push_back('/');
  damaged.push_back('x');
  damaged[0] = 40;
  damaged.resize(44, 'y');
  layout_record_apply(damaged.data(), 8, 8);
  EXPECT_STREQ(layout_values().scene_folder, "");
  EXPECT_EQ(layout_values().main_window.width, 400);
}

TEST_F(LayoutRecord, SaveWritesWhatApplyReadsBack) {
  LayoutValues& v = layout_values();
  v.main_window = {-5, 7, 640, 70};
  v.scenes = {100, -200, 300, 250};
  v.movie_id = 0x1234500;
  v.render_tag = 0x54494646;
  std::strcpy(v.scene_folder, "/work/scenes");
  std::strcpy(v.playlist_folder, "/work/lists");
  uint8_t buffer[kLayoutBufferSize] = {};
  int32_t size = layout_record_build(buffer);
  EXPECT_EQ(buffer[0], 39 + 13 + 12);
  EXPECT_EQ(size, buffer[0] + 2);
  EXPECT_EQ(buffer[13], 0xFF);  // no Movies dialog placement
  EXPECT_EQ(buffer[9] | buffer[10] | buffer[11] | buffer[12] | buffer[14] | buffer[15] | buffer[16], 0);
  LayoutValues saved = v;
  layout_values_reset();
  layout_record_apply(buffer, 8, 8);
  EXPECT_EQ(v.main_window.x, saved.main_window.x);
  EXPECT_EQ(v.scenes.y, -200);
  EXPECT_EQ(v.movie_id, saved.movie_id);
  EXPECT_STREQ(v.scene_folder, "/work/scenes");
  EXPECT_STREQ(v.playlist_folder, "/work/lists");
}

TEST_F(LayoutRecord, FolderTextsThatDoNotFitAreNotStored) {
  LayoutValues& v = layout_values();
  std::string long_folder(216, 'a');
  std::strcpy(v.scene_folder, long_folder.c_str());
  std::strcpy(v.playlist_folder, "/lists");
  uint8_t buffer[kLayoutBufferSize] = {};
  layout_record_build(buffer);
  EXPECT_EQ(buffer[0], 39);  // neither text
  // The first fits, the two together do not: only the first.
  std::string first(200, 'b'), second(20, 'c');
  std::strcpy(v.scene_folder, first.c_str());
  std::strcpy(v.playlist_folder, second.c_str());
  layout_record_build(buffer);
  EXPECT_EQ(buffer[0], 39 + 201);
  // No scene folder: an empty first text and the playlist folder.
  v.scene_folder[0] = 0;
  std::strcpy(v.playlist_folder, "/p");
  layout_record_build(buffer);
  EXPECT_EQ(buffer[0], 39 + 1 + 3);
  EXPECT_EQ(buffer[41], 0);
  EXPECT_STREQ(reinterpret_cast<char*>(buffer + 42), "/p");
}

}  // namespace
