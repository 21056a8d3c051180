// Stored scene previews made ready for a list row: fitted into the room, halved light-correctly
// when shown smaller than stored, shown at their own size unchanged, damaged data over red, and
// records without a picture refused.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <vector>

#include "compositor/preview_thumbnail.h"
#include "foundation/handle_memory.h"
#include "image/picture_data.h"
#include "image/run_coded_image.h"
#include "scene/movie_contents.h"
#include "scene/thumbnail_record.h"

namespace {

// An entry settings block holding a header word and stored picture words.
struct PreviewBlock {
  std::vector<uint32_t> storage;
  const EntrySettingsBlock* block() const { return reinterpret_cast<const EntrySettingsBlock*>(storage.data()); }
};

PreviewBlock preview_block(uint32_t word, const std::vector<uint32_t>& data) {
  const size_t head = offsetof(EntrySettingsBlock, data);
  PreviewBlock b;
  b.storage.assign((head + data.size() * 4) / 4 + 2, 0);
  auto* block = reinterpret_cast<EntrySettingsBlock*>(b.storage.data());
  block->word = word;
  std::memcpy(entry_settings_data(block), data.data(), data.size() * 4);
  return b;
}

// A 64 x 32 picture of black and white columns one pixel wide.
PreviewBlock stripes_block() {
  const int32_t w = 64, h = 32;
  std::vector<uint32_t> words(size_t(w) * h + 16);
  for (int32_t i = 0; i < w * h; ++i) words[size_t(i)] = (i & 1) ? 0xFFFFFFFFu : 0xFF000000u;
  compress_runs(words.data(), w, h);
  const int64_t stored = picture_encode(words.data(), picture_pack(words.data(), w, h));
  words.resize(size_t(stored));
  return preview_block(thumbnail_header(w, h, uint32_t(stored)), words);
}

// The resizers keep their step tables in handle memory's scratch buffer.
class PreviewThumbnailPixels : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_EQ(init_mem(), STATUS_OK); }
  static void TearDownTestSuite() { exit_mem(); }
};

}  // namespace

TEST(PreviewThumbnailFit, KeepsTheShapeInsideTheRoom) {
  const struct {
    int32_t w, h, room_w, room_h, width, height;
  } cases[] = {{64, 32, 20, 20, 20, 10}, {32, 64, 20, 20, 10, 20}, {64, 48, 200, 30, 40, 30},
               {64, 64, 0, -5, 2, 2}};
  for (const auto& c : cases) {
    int32_t width = 0, height = 0;
    preview_thumbnail_fit(c.w, c.h, c.room_w, c.room_h, &width, &height);
    EXPECT_EQ(width, c.width) << c.w << "x" << c.h << " in " << c.room_w << "x" << c.room_h;
    EXPECT_EQ(height, c.height) << c.w << "x" << c.h << " in " << c.room_w << "x" << c.room_h;
  }
}

// Shown at half its size the stripes become one light-correct grey (a plain average would give
// 0x80); shown at its own size it keeps every column.
TEST_F(PreviewThumbnailPixels, SmallerThanStoredIsHalvedLightCorrectly) {
  const PreviewBlock stripes = stripes_block();
  std::vector<uint32_t> half(32 * 16);
  ASSERT_EQ(preview_thumbnail_pixels(stripes.block(), 32, 16, half.data()), STATUS_OK);
  for (uint32_t p : half) {
    ASSERT_EQ(p >> 24, 0xFFu);
    ASSERT_GT(p & 0xFF, 0xB0u) << std::hex << p;
    ASSERT_LT(p & 0xFF, 0xC8u) << std::hex << p;
  }
  std::vector<uint32_t> full(64 * 32);
  ASSERT_EQ(preview_thumbnail_pixels(stripes.block(), 64, 32, full.data()), STATUS_OK);
  EXPECT_EQ(full[0], 0xFF000000u);
  EXPECT_EQ(full[1], 0xFFFFFFFFu);
  EXPECT_EQ(full[64 * 31 + 63], 0xFFFFFFFFu);
}

TEST_F(PreviewThumbnailPixels, RecordsWithoutAPictureAndDamagedData) {
  std::vector<uint32_t> out(16 * 8, 0x12345678u);
  // No picture mark, and the mark alone (an x-sheet that showed nothing): nothing to show.
  EXPECT_EQ(preview_thumbnail_pixels(preview_block(0, {0}).block(), 16, 8, out.data()), STATUS_DAMAGED);
  EXPECT_EQ(preview_thumbnail_pixels(preview_block(kThumbnailHeaderMark, {0}).block(), 16, 8, out.data()),
            STATUS_DAMAGED);
  EXPECT_EQ(out[0], 0x12345678u);
  // Data cut short: what can be read stands over opaque red.
  PreviewBlock stripes = stripes_block();
  const uint32_t cut = thumbnail_header(64, 32, 2);
  const PreviewBlock damaged = preview_block(cut, {stripes.storage.begin() + ptrdiff_t(offsetof(EntrySettingsBlock, data) / 4),
                                                   stripes.storage.begin() + ptrdiff_t(offsetof(EntrySettingsBlock, data) / 4) + 2});
  std::vector<uint32_t> shown(64 * 32);
  ASSERT_EQ(preview_thumbnail_pixels(damaged.block(), 64, 32, shown.data()), STATUS_OK);
  EXPECT_EQ(shown[64 * 32 - 1], 0xFFFF0000u);
}
