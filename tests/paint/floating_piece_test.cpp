// The floating piece paste, the deformation, the region fills and the sublayer load.
#include "paint/floating_piece.h"

#include <gtest/gtest.h>

#include <random>

#include "tests/paint/paint_fixture.h"
#include "tests/support/thread_count.h"

namespace {

// With neither a source picture nor a piece mask set, the canvas pastes onto itself. Pixel x takes
// the word at x - piece_x. At 1 that gives 1, 1, 2, 3, where a plain left-to-right copy in place
// would carry word 1 through the whole row. Pixel 0 has nothing to read and stays.
TEST(FloatingPiece, PasteOntoItselfShiftsWithoutSmearing) {
  Paint p(4, 1);
  p.canvas = {0xFF000001, 0xFF000002, 0xFF000003, 0xFF000004};
  p.state->piece_x = 1;
  EXPECT_EQ(p.apply(kPenFloatingPiece, 0xFF000000), STATUS_OK);
  EXPECT_EQ(p.canvas, (Words{0xFF000001, 0xFF000001, 0xFF000002, 0xFF000003}));
  // The second paste starts from the already shifted row 1, 1, 2, 3. Each pixel now reads its
  // right neighbour, and the last one, with nothing beyond it, keeps 3.
  p.state->piece_x = -1;
  p.apply(kPenFloatingPiece, 0xFF000000);
  EXPECT_EQ(p.canvas, (Words{0xFF000001, 0xFF000002, 0xFF000003, 0xFF000003}));
}

// The piece covers columns 0 to 3 of the source and moves left by 2, so canvas pixel 0 reads
// source column 2 (word 3) and pixel 1 reads column 3 (word 4). Reading from column 0 once the
// left part is cut off would give 1 and 2 instead. The remaining pixels must end empty.
TEST(FloatingPiece, PieceHalfOffTheLeftEdgeReadsFromItsVisiblePart) {
  Paint p(6, 1);
  Words source = {0xFF000001, 0xFF000002, 0xFF000003, 0xFF000004, 0xFF000005, 0xFF000006};
  Words backup(6, 0);
  Bytes piece = {255, 255, 255, 255, 0, 0};
  p.state->backup_picture = backup.data();
  p.state->piece_source = source.data();
  p.state->piece_mask = piece.data();
  p.state->piece_rect = Rect{0, 0, 4, 1};
  p.state->piece_x = -2;
  p.state->flags |= kPictureFlagPieceReplace;
  p.apply(kPenFloatingPiece, 0xFF000000);
  EXPECT_EQ(p.canvas, (Words{0xFF000003, 0xFF000004, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF}));
}

// Red goes over blue at piece weight 127, which counts as 128 of 256. Red becomes (255 x 128) >> 8
// = 127 and blue keeps the same share, hence 7F in both channels.
TEST(FloatingPiece, OverUsesThePieceWeight) {
  Paint p(2, 1, 0xFF0000FF);
  Words source = {0xFFFF0000, 0xFFFF};
  Words backup(2, 0);
  Bytes piece = {127, 255};
  p.state->backup_picture = backup.data();
  p.state->piece_source = source.data();
  p.state->piece_mask = piece.data();
  p.state->piece_rect = Rect{0, 0, 2, 1};
  p.apply(kPenFloatingPiece, 0xFF000000);
  EXPECT_EQ(p.canvas[0], 0xFF7F007Fu);  // k = (128 x 255) >> 8 = 127, w = 128
  EXPECT_EQ(p.canvas[1], 0xFF0000FFu);  // an empty source word leaves the pixel
}

// Two writes are checked here: pixel 0, where the second mask lies, and pixel 2, where the piece
// lands. Both must hold 0xFF000001, a word that only the source contains at the start, since the
// backup is all zeros. Pixel 1 belongs to neither place and keeps its 9.
TEST(FloatingPiece, LiftedPieceRestoresItsPlaceFirst) {
  Paint p(3, 1, 0xFF000009);
  Words source = {0xFF000001, 0xFF000002, 0xFF000003};
  Words backup(3, 0);
  Bytes piece = {255, 0, 0}, piece2 = {255, 0, 0};
  p.state->backup_picture = backup.data();
  p.state->piece_source = source.data();
  p.state->piece_mask = piece.data();
  p.state->piece_mask2 = piece2.data();
  p.state->piece_rect = p.state->piece_rect2 = Rect{0, 0, 1, 1};
  p.state->piece_x = 2;
  p.state->flags |= kPictureFlagPieceLifted;
  p.apply(kPenFloatingPiece, 0xFF000000);
  EXPECT_EQ(p.canvas, (Words{0xFF000001, 0xFF000009, 0xFF000001}));
}

TEST(FloatingPiece, DeformationMapPicksSourcePixels) {
  Paint p(3, 1, 0xFF000009);
  Words source = {0xFF000001, 0xFF000002, 0xFF000003};
  // Each word packs y in the high half and x in the low half, both offset by 0x4000. 0x40004002
  // therefore means row 0, column 2, which gives word 3. The last entry points at column 7 of a
  // picture 3 wide, so its pixel stays as it was.
  Words map = {0x40004000, 0x40004002, 0x40004000 + 7};
  p.state->piece_source = source.data();
  p.state->deformation_map = map.data();
  p.apply(kPenDeform, 0xFF000000);
  EXPECT_EQ(p.canvas, (Words{0xFF000001, 0xFF000003, 0xFF000009}));
}

TEST(FloatingPiece, PasteAndDeformationAreTheSameOnAnyThreadCount) {
  const int32_t w = 300, h = 200;
  std::mt19937 rng(3);
  Words start(size_t(w) * h), source(size_t(w) * h), map(size_t(w) * h), backup(size_t(w) * h);
  Bytes piece(size_t(w) * h), selection(size_t(w) * h);
  // Setting bit 24 makes the alpha byte nonzero, so a random word can be neither a palette word
  // nor the empty 0xFFFF.
  for (uint32_t& v : start) v = rng() | 0x1000000;
  for (uint32_t& v : source) v = rng() % 4 == 0 ? 0xFFFF : rng() | 0x1000000;
  // Every entry points at its own pixel plus a random offset of -4 to 4 on both axes, so entries
  // near the edges may fall outside the picture.
  for (size_t i = 0; i < map.size(); ++i)
    map[i] = uint32_t(16384 + int32_t(i / w) + int32_t(rng() % 9) - 4) << 16 | uint32_t(16384 + int32_t(i % w) + int32_t(rng() % 9) - 4);
  for (uint8_t& v : piece) v = uint8_t(rng());
  for (uint8_t& v : selection) v = uint8_t(rng());
  for (int32_t mode : {kPenFloatingPiece, kPenDeform}) {
    Words results[2];
    for (int run = 0; run < 2; ++run) {
      // The first run uses one thread and the second four. Both start from the same canvas, and
      // the thread setting lasts only for the loop body.
      Threads threads(run == 0 ? 1 : 4);
      Paint p(w, h);
      p.canvas = start;
      p.state->backup_picture = backup.data();
      p.state->piece_source = source.data();
      p.state->piece_mask = piece.data();
      p.state->piece_rect = Rect{10, 5, 290, 195};
      p.state->piece_x = 7;
      p.state->piece_y = -3;
      p.state->selection_mask = selection.data();
      p.state->selection_rect = Rect{0, 0, w, h};
      p.state->flags |= kPictureFlagSelectionActive;
      if (mode == kPenDeform) p.state->deformation_map = map.data();
      p.apply(mode, 0xFF000000);
      results[run] = p.canvas;
    }
    EXPECT_TRUE(results[0] == results[1]) << mode;
    // Two runs that changed nothing would also be equal, so the result must differ from the start
    // as well.
    EXPECT_TRUE(results[0] != start) << mode;
  }
}

TEST(RegionFill, FillsMarkedPixelsAndAnswersForPaletteColours) {
  Paint p(3, 1, 0x80102030, 1);
  // Coverage here is a mark and not a strength: 1 is filled outright, and 2 leaves the pixel
  // alone.
  p.coverage[2] = 2;
  p.state->fill_colour = 0xFF0000FF;
  EXPECT_EQ(p.apply(kPenFill, 0), STATUS_OK);
  EXPECT_EQ(p.canvas, (Words{0xFF0000FF, 0xFF0000FF, 0x80102030}));
  p.state->fill_colour = 0x00FF0102;
  EXPECT_EQ(p.apply(kPenFill, 0), STATUS_NONE);
  // Pattern layout: one leading word, then width in the low half and height in the high half, then
  // the pixels. With a width of 2 and a shift of -1, pixel 0 takes pattern column 1 and pixel 1
  // takes column 0.
  const Words pattern = {0, 2 | 1 << 16, 0xFF000001, 0xFF000002};
  p.state->pattern = pattern.data();
  p.state->fill_pattern_on = 1;
  p.state->shift_x = -1;
  EXPECT_EQ(p.apply(kPenFill, 0), STATUS_NONE);
  EXPECT_EQ(p.canvas[0], 0xFF000002u);
  EXPECT_EQ(p.canvas[1], 0xFF000001u);
}

// A direct word holds its opacity in the top byte, a palette word in the byte below. The fill
// carries it across: 0x00800102 becomes 0x800000FF under a direct colour, then 0x00800305 under a
// palette one. Empty pixels stay empty in both rounds.
TEST(RegionFill, RecolouringFillKeepsOpacityAndTransparency) {
  Paint p(3, 1, 0xFFFF, 1);
  p.canvas = {0xFFFF, 0x40102030, 0x00800102};
  p.state->fill_colour = 0xFF0000FF;
  EXPECT_EQ(p.apply(kPenRecolourFill, 0), STATUS_OK);
  EXPECT_EQ(p.canvas, (Words{0xFFFF, 0x400000FF, 0x800000FF}));
  p.state->fill_colour = 0x00FF0305;
  EXPECT_EQ(p.apply(kPenRecolourFill, 0), STATUS_NONE);
  EXPECT_EQ(p.canvas, (Words{0xFFFF, 0x00400305, 0x00800305}));
  // 0xFFFE runs as the plain fill.
  p.state->fill_colour = 0xFFFE;
  p.apply(kPenRecolourFill, 0);
  EXPECT_EQ(p.canvas, Words(3, 0xFFFE));
}

TEST(SublayerLoad, MissingOrNonPictureSublayerGivesTransparency) {
  Paint p(2, 2);
  Words buffer(4, 0x12345678);
  SublayerEntry entries[1] = {{0x10, nullptr}};
  p.state->sublayer_picture = buffer.data();
  p.state->sublayers = entries;
  // Index 0 finds an entry without a picture, while 3 and -1 lie outside the single entry.
  for (int32_t index : {0, 3, -1}) {
    p.state->sublayer_index = index;
    // Refilling at the same size keeps the vector's storage in place, so sublayer_picture stays
    // valid, and the old words prove that the load wrote the buffer each time.
    buffer.assign(4, 0x12345678);
    sublayer_picture_load(p.state.get());
    EXPECT_EQ(buffer, Words(4, 0xFFFF)) << index;
  }
}

}  // namespace
