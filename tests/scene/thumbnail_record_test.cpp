// Thumbnail records read back: the size a header word gives, the record of an x-sheet's position
// in the entry's chain, and the picture decoded whole or fitted to a row height, with the empty
// record of an x-sheet that showed nothing and a damaged record giving no picture.
#include <gtest/gtest.h>

#include <vector>

#include "foundation/handle_memory.h"
#include "foundation/status.h"
#include "image/run_coded_image.h"
#include "scene/movie_contents.h"
#include "scene/scene_record.h"
#include "scene/thumbnail_record.h"
#include "tests/scene/thumbnail_fixture.h"

namespace {

class ThumbnailRecord : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(init_mem(), STATUS_OK);
    entry_ = scene_entry_new();
    ASSERT_NE(entry_, nullptr);
  }
  void TearDown() override {
    scene_entry_free(entry_);
    exit_mem();
  }
  void add(const std::vector<uint32_t>& record) {
    ASSERT_TRUE(scene_entry_settings_add(entry_, record[0], reinterpret_cast<const uint8_t*>(record.data() + 1)));
  }
  // Decodes the record at a position and expands it to raw pixels.
  std::vector<uint32_t> decoded(uint32_t position, int32_t max_height, int32_t* w, int32_t* h, Status* status) {
    std::vector<uint32_t> words(size_t(kThumbnailSide) * kThumbnailSide);
    *status = thumbnail_record_decode(thumbnail_record_at(entry_, position), max_height, words.data(), w, h);
    if (*status == STATUS_OK) expand_runs(words.data(), *w, *h);
    return words;
  }
  SceneEntry* entry_ = nullptr;
};

struct SizeCase {
  int32_t width, height;
};

TEST(ThumbnailHeader, GivesBackTheSizeItWasMadeWith) {
  for (const SizeCase& c : {SizeCase{64, 48}, SizeCase{64, 64}, SizeCase{21, 64}, SizeCase{64, 1}, SizeCase{1, 64}}) {
    int32_t w = 0, h = 0;
    ASSERT_TRUE(thumbnail_header_size(thumbnail_header(c.width, c.height, 7), &w, &h));
    EXPECT_EQ(w, c.width) << c.width << "x" << c.height;
    EXPECT_EQ(h, c.height) << c.width << "x" << c.height;
  }
  int32_t w = 0, h = 0;
  EXPECT_FALSE(thumbnail_header_size(0x3F000, &w, &h)) << "a word without the mark is no header";
}

TEST_F(ThumbnailRecord, TheRecordOfAPositionDecodesWholeOrFitted) {
  add(halves_record(64, 48));
  add(halves_record(24, 64));
  int32_t w = 0, h = 0;
  Status status;
  std::vector<uint32_t> px = decoded(1, 0, &w, &h, &status);
  ASSERT_EQ(status, STATUS_OK);
  EXPECT_EQ(w, 24);
  EXPECT_EQ(h, 64);
  EXPECT_EQ(px[0], kThumbRed);
  EXPECT_EQ(px[size_t(63) * 24 + 23], kThumbBlue);
  // Fitted into 12 rows: 16 x 12, the halves kept.
  px = decoded(0, 12, &w, &h, &status);
  ASSERT_EQ(status, STATUS_OK);
  EXPECT_EQ(w, 16);
  EXPECT_EQ(h, 12);
  EXPECT_EQ(px[size_t(11) * 16 + 2], kThumbRed);
  EXPECT_EQ(px[size_t(11) * 16 + 13], kThumbBlue);
  // A row height above the picture's leaves it whole.
  px = decoded(0, 100, &w, &h, &status);
  ASSERT_EQ(status, STATUS_OK);
  EXPECT_EQ(w, 64);
  EXPECT_EQ(h, 48);
  EXPECT_EQ(thumbnail_record_at(entry_, 2), nullptr) << "no third x-sheet";
}

TEST_F(ThumbnailRecord, EmptyAndDamagedRecordsGiveNoPicture) {
  add({kThumbnailHeaderMark, 0});  // an x-sheet that showed nothing
  std::vector<uint32_t> damaged = halves_record(64, 48);
  for (size_t i = 1; i < damaged.size(); ++i) damaged[i] = 0xFFFFFFFF;
  add(damaged);
  int32_t w = -1, h = -1;
  Status status;
  decoded(0, 0, &w, &h, &status);
  EXPECT_EQ(status, STATUS_DAMAGED);
  decoded(1, 0, &w, &h, &status);
  EXPECT_EQ(status, STATUS_DAMAGED);
  EXPECT_EQ(w, -1) << "nothing is told of a picture that is not there";
  entry_->flags &= ~kEntrySettingsFollow;
  EXPECT_EQ(thumbnail_record_at(entry_, 0), nullptr) << "an entry that keeps no thumbnails";
}

}  // namespace
