// Thumbnails composed from a picture's sublayers: hidden sublayers left out, palette references
// resolved through the level's palette, the drawing sublayer in the colour-usage view and the
// others in the single tint with colours that follow the ground, and a damaged block marked once,
// shown over red and drawn without the palette from then on. A small 8 x 8 fixture of three
// sublayers is read back pixel by pixel against a model of what each rule gives.
#include "tests/windows/level/level_scene_fixture.h"

#include <functional>

#include "tests/support/log_capture.h"
#include "tests/windows/level/thumbnail_support.h"

#include "image/palette_chunk.h"
#include "scene/picture_swap.h"
#include "windows/level/item_list_rows.h"
#include "windows/level/thumbnail_compose.h"

namespace {

constexpr int32_t kSide = 8;
constexpr uint32_t kClear = 0x0000FFFF, kBlue = 0xFF0000FF, kGrey = 0xFF808080, kGreen = 0xFF00FF00;
constexpr uint32_t kRef = 0x00FF0201;  // full strength, page 2, index 1
constexpr uint32_t kRed = 0xFFFF0000;

// Sublayer 0 (palette references): the lower left quarter; sublayer 1: the two top rows blue;
// sublayer 2: the right column grey.
std::vector<PictureBlockSpec> compose_fixture_blocks() {
  std::vector<uint32_t> a(kSide * kSide, kClear), b(kSide * kSide, kClear), c(kSide * kSide, kClear);
  for (int y = 0; y < kSide; ++y)
    for (int x = 0; x < kSide; ++x) {
      if (y >= 4 && x < 4) a[size_t(y * kSide + x)] = kRef;
      if (y < 2) b[size_t(y * kSide + x)] = kBlue;
      if (x == kSide - 1) c[size_t(y * kSide + x)] = kGrey;
    }
  return {{0x40 | 0 << 3, a}, {1 << 3, b}, {2 << 3, c}};
}

// What each class of pixel of the fixture shows.
struct ComposeExpect {
  uint32_t quarter;  // sublayer 0's pixels
  uint32_t top;      // sublayer 1's pixels (outside the right column)
  uint32_t right;    // the right column below the top rows
  uint32_t rest;
};

class ThumbnailComposeTest : public LevelSceneFixture {
 protected:
  const char* movie_name() const override { return "thumbs"; }
  std::vector<ItemSpec> item_specs() const override { return {}; }
  void SetUp() override {
    LevelSceneFixture::SetUp();
    ASSERT_FALSE(HasFatalFailure());
    level_->window.width = 900;
    level_->window.height = 640;
    level_column_ = xsheet_->levels;
    ASSERT_NE(level_column_, nullptr);
    // The level's palette: page 2, index 1 green.
    const uint32_t colours[] = {0xFF111111, kGreen, 0xFF222222};
    MemHandle handle = 0;
    uint8_t* record = palette_chunk_build(colours, "pal", nullptr, nullptr, &handle, 2, 3);
    ASSERT_NE(record, nullptr);
    reinterpret_cast<AttributeRecord*>(record)->next = level_column_->attributes;
    level_column_->attributes = handle;
    binding_.column = level_column_;
    binding_.xsheet = xsheet_;
    binding_.scene = scene_;
    binding_.flags = kBindingSublayers;
  }
  void TearDown() override {
    item_list_palettes_drop(&binding_);
    LevelSceneFixture::TearDown();
  }
  AttributeRecord* head(ObjectId id) { return object_head(object_slot_find(scene_, id)); }
  std::vector<uint32_t> compose(ObjectId id, uint32_t background, ThumbnailCompose expect = ThumbnailCompose::kComposed) {
    std::vector<uint32_t> out(kSide * kSide, 0x12345678u);
    EXPECT_EQ(thumbnail_compose(&binding_, head(id), out.data(), kSide, kSide, background), expect);
    return out;
  }
  static void check(const std::vector<uint32_t>& got, const ComposeExpect& e, const char* what) {
    for (int y = 0; y < kSide; ++y)
      for (int x = 0; x < kSide; ++x) {
        uint32_t want = e.rest;
        if (x == kSide - 1 && y >= 2) want = e.right;
        else if (y < 2 && x < kSide - 1) want = e.top;
        else if (y >= 4 && x < 4) want = e.quarter;
        if (y < 2 && x == kSide - 1) continue;  // where the top rows meet the column: below
        ASSERT_EQ(got[size_t(y * kSide + x)], want) << what << " at " << x << "," << y;
      }
  }

  ColumnEntry* level_column_ = nullptr;
  ItemListBinding binding_{};
};

}  // namespace

// Without a tint: the palette resolves sublayer 0 to green, sublayer 1 stays blue, and the
// hidden sublayer 2 leaves the right column clear; shown, it lies over the top rows too.
TEST_F(ThumbnailComposeTest, HiddenSublayersAreLeftOutAndThePaletteResolved) {
  const ObjectId id = sublayer_picture(scene_, "three", kSide, kSide, compose_fixture_blocks());
  binding_.hidden_layers = 1u << 2;
  std::vector<uint32_t> got = compose(id, 0xFFFFFFFFu);
  check(got, {kGreen, kBlue, kClear, kClear}, "sublayer 2 hidden");
  EXPECT_EQ(got[kSide - 1], kBlue);
  EXPECT_TRUE(binding_.flags & kBindingHasPalette) << "the level carries a palette";

  binding_.hidden_layers = 0;
  got = compose(id, 0xFFFFFFFFu);
  check(got, {kGreen, kBlue, kGrey, kClear}, "all shown");
  EXPECT_EQ(got[kSide - 1], kGrey) << "a later sublayer lies over an earlier one";

  binding_.hidden_layers = 0x7;
  compose(id, 0xFFFFFFFFu, ThumbnailCompose::kEmpty);
}

// The tint layer takes the colour-usage view: a reference equal to the pen colour (first
// weight) takes the pen's highlight, one of the current page (third weight) the page colour,
// others the other-page colour; the other sublayers take the single tint at alpha 0x6F. On a
// coloured ground the colours gain its complement; on the checkerboard they stay plain.
TEST_F(ThumbnailComposeTest, TheTintLayerShowsTheColourUsageViewAndTheOthersTheSingleTint) {
  const ObjectId id = sublayer_picture(scene_, "three", kSide, kSide, compose_fixture_blocks());
  binding_.flags |= kBindingTintLayer;
  binding_.hidden_layers = 1u << 2;
  const struct {
    uint32_t pen, page, background;
    ComposeExpect expect;
  } cases[] = {
      {kRef, 9, 0xFFFFFFFFu, {0xFF603030, 0x6F00C0C0, kClear, kClear}},
      {0x00FF0305, 2, 0xFFFFFFFFu, {0xFF004010, 0x6F00C0C0, kClear, kClear}},
      {0x00FF0305, 9, 0xFFFFFFFFu, {0xFF405000, 0x6F00C0C0, kClear, kClear}},
      {kRef, 9, kClear, {0xFF603030, 0x6F00C0C0, kClear, kClear}},
      // ~(0x202020 >> 1) & 0x7F7F7F = 0x6F6F6F added; ~(0x202020 >> 2) & 0x3F3F3F = 0x373737 or'ed.
      {kRef, 9, 0xFF202020u, {0xFFCF9F9F, 0x6F37F7F7, kClear, kClear}},
      {0x00FF0305, 9, 0xFF202020u, {0xFFAFBF6F, 0x6F37F7F7, kClear, kClear}},
  };
  for (const auto& c : cases) {
    binding_.tint_weights[0] = c.pen;
    binding_.tint_weights[1] = kClear;  // no second colour
    binding_.tint_weights[2] = c.page;
    binding_.tint_layer = 0;
    check(compose(id, c.background), c.expect, "tinted");
    EXPECT_EQ(binding_.tint_layer, 0) << "the binding keeps its tint layer for the next row";
  }
  // The tint layer is drawn in the view once: a second block of the same sublayer is tinted.
  std::vector<PictureBlockSpec> twice = compose_fixture_blocks();
  twice.push_back(twice[0]);
  const ObjectId again = sublayer_picture(scene_, "twice", kSide, kSide, twice);
  binding_.tint_weights[0] = kRef;
  binding_.tint_weights[2] = 9;
  const std::vector<uint32_t> got = compose(again, 0xFFFFFFFFu);
  // 0x6F00C0C0 over 0xFF603030: (0x60 x 0x90 + 0x00 x 0x6F) / 0xFF = 0x36, (0x30 x 0x90 + 0xC0 x 0x6F) / 0xFF = 0x6F.
  EXPECT_PRED2(near_colour, got[size_t(5 * kSide + 1)], 0xFF366F6Fu) << "the second block is tinted over the first";
}

// A block whose data is damaged is marked (damaged, no longer checked) and reported once; what
// cannot be read shows opaque red and the readable part is drawn without the palette, on this
// and every later draw.
TEST_F(ThumbnailComposeTest, ADamagedBlockIsMarkedReportedOnceAndDrawnWithoutThePalette) {
  // Every row its own reference so that nothing repeats; then the data is cut short.
  std::vector<uint32_t> raw(kSide * kSide);
  for (int y = 0; y < kSide; ++y)
    for (int x = 0; x < kSide; ++x) raw[size_t(y * kSide + x)] = 0x00FF0200u | uint32_t(y);
  const ObjectId id = sublayer_picture(scene_, "broken", kSide, kSide, {{0x40, raw}});
  AttributeRecord* block = sublayer_blocks(scene_, id).at(0);
  block->flags = kPictureChecked;
  ASSERT_GT(block->size, 16u);
  block->size = block->size / 8 * 4;

  LogCapture log;
  std::vector<uint32_t> first = compose(id, 0xFFFFFFFFu);
  EXPECT_EQ(block->flags & (kPictureDamaged | kPictureChecked), kPictureDamaged);
  EXPECT_EQ(first[size_t(kSide * kSide - 1)], kRed) << "the unreadable rows show red";
  for (uint32_t p : first) ASSERT_NE(p, kGreen) << "the palette is not applied to a damaged block";
  const std::string reported = log.text();
  EXPECT_NE(reported.find("broken"), std::string::npos) << reported;

  std::vector<uint32_t> second = compose(id, 0xFFFFFFFFu);
  EXPECT_EQ(second, first);
  EXPECT_EQ(log.text(), reported) << "a marked block is not reported again";
}

// A marked block that decodes keeps its palette references; the same block unmarked shows the
// palette's colour.
TEST_F(ThumbnailComposeTest, AMarkedBlockSkipsThePalette) {
  const ObjectId id = sublayer_picture(scene_, "refs", kSide, kSide, {{0x40, std::vector<uint32_t>(kSide * kSide, kRef)}});
  AttributeRecord* block = sublayer_blocks(scene_, id).at(0);
  const struct {
    uint8_t flags;
    uint32_t shown;
  } cases[] = {{0, kGreen}, {kPictureDamaged, kRef}};
  for (const auto& c : cases) {
    block->flags = c.flags;
    const std::vector<uint32_t> got = compose(id, 0xFFFFFFFFu);
    EXPECT_EQ(got[0], c.shown) << int(c.flags);
    EXPECT_EQ(got[size_t(kSide * kSide - 1)], c.shown) << int(c.flags);
  }
}

// A picture without a header cannot be composed; the thumbnail is reduced when it is smaller
// than the picture, and a 2 x 2 reduction of the fixture keeps its quarters apart.
TEST_F(ThumbnailComposeTest, NoHeaderFailsAndSmallerThumbnailsAreReduced) {
  PathContext root = path_context_root(scene_);
  AttributeRecord* bare = object_create_at_path("bare", &root, 'P', 0);
  ASSERT_NE(bare, nullptr);
  uint32_t pixel = 0;
  EXPECT_EQ(thumbnail_compose(&binding_, bare, &pixel, 1, 1, 0xFFFFFFFFu), ThumbnailCompose::kFailed);

  std::vector<uint32_t> raw(kSide * kSide, kBlue);
  for (int y = kSide / 2; y < kSide; ++y)
    for (int x = 0; x < kSide; ++x) raw[size_t(y * kSide + x)] = kRef;
  const ObjectId id = sublayer_picture(scene_, "halves", kSide, kSide, {{0x40, raw}});
  std::vector<uint32_t> out(4, 0);
  ASSERT_EQ(thumbnail_compose(&binding_, head(id), out.data(), 2, 2, 0xFFFFFFFFu), ThumbnailCompose::kComposed);
  EXPECT_EQ(out, (std::vector<uint32_t>{kBlue, kBlue, kGreen, kGreen}));
}
