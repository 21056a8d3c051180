// Pegbars: the standard bars, a column's bar line by kind, the picture's shifted peg line, the
// level's 3D position and transpose, and changing a column's pegbar or group.
#include "camera/pegbar.h"

#include <vector>

#include "gui/graf_settings.h"
#include "scene/undo_journal.h"
#include "tests/camera/mover_fixture.h"

namespace {

// A scene with one x-sheet and two columns, records built in place.
class Pegbars : public MoverTest {
 protected:
  // Links column to x-sheet to scene, the way by which a column's shared lines are found, and
  // records each numbered message in told_.
  void SetUp() override {
    MoverTest::SetUp();
    xsheet_.scene = &scene_;
    for (ColumnEntry* c : {&first_, &second_}) c->xsheet = &xsheet_;
    watcher_.numbered_message = [](SceneWatcher* w, int32_t number, void* object, uint8_t tag,
                                   uint8_t subtag) -> Status {
      static_cast<Pegbars*>(w->user_data)->told_.push_back({number, object, tag, subtag});
      return STATUS_OK;
    };
    // The callback captures nothing and finds the fixture through this pointer.
    watcher_.user_data = this;
    scene_.watchers = &watcher_;
    // The setting lives outside the fixture and one test changes it, so it is put back both here
    // and in TearDown.
    gui_config_settings()->pegbar = 0;
  }
  void TearDown() override {
    chain_free(&scene_.attributes, 0);
    chain_free(&xsheet_.attributes, 0);
    chain_free(&first_.attributes, 0);
    undo_journal_clear(&scene_);
    gui_config_settings()->pegbar = 0;
    MoverTest::TearDown();
  }

  // Replaces the kind bits and keeps the other flags. This goes round pegbar_assign: no line is
  // copied, no undo step is recorded and no watcher is told. The kind is not masked, so it must
  // fit its field.
  static void set_kind(ColumnEntry* c, uint32_t kind) {
    c->flags = (c->flags & ~kPegbarKindMask) | (kind << kPegbarKindShift);
  }
  static std::vector<double> line_of(const ColumnEntry* c) {
    std::vector<double> line(4);
    EXPECT_EQ(pegbar_get(c, line.data()), STATUS_OK);
    return line;
  }
  // Builds the record in which a shared bar line is kept: tag '_', the bar's number as subtag, and
  // x0, y0, x1, y1 as four fixed-point words. Group lines go on the x-sheet's chain and numbered
  // pegbars on the scene's. The line must hold four values.
  void add_line(MemHandle* chain, uint8_t subtag, std::vector<double> line) {
    AttributeRecord* r = attribute_add(chain, 16);
    r->tag = '_';
    r->subtag = subtag;
    for (int i = 0; i < 4; ++i) fixed17_write(attribute_data(r) + 4 * i, line[i]);
  }

  struct Told {
    int32_t number;
    void* object;
    uint8_t tag, subtag;
  };
  SceneRecord scene_{};
  XsheetRecord xsheet_{};
  ColumnEntry first_{}, second_{};
  SceneWatcher watcher_{};
  std::vector<Told> told_;
};

TEST_F(Pegbars, StandardBars) {
  Pegbar bar;
  pegbar_init_bottom(&bar);
  EXPECT_EQ(std::vector<double>({bar.x0, bar.y0, bar.x1, bar.y1}),
            std::vector<double>({-0.75, -1.3125, 0.75, -1.3125}));
  // The top bar runs from right to left, the opposite direction to the bottom bar, so the order of
  // its ends matters.
  pegbar_init_top(&bar);
  EXPECT_EQ(std::vector<double>({bar.x0, bar.y0, bar.x1, bar.y1}),
            std::vector<double>({0.75, 1.3125, -0.75, 1.3125}));
  expect_similarity(bar.placement, kSimilarityIdentity, 0);
}

TEST_F(Pegbars, PegLineShiftsByWholeLineLengths) {
  // The bottom bar is 1.5 long. Position 3 moves it by 3 * 1.5 = 4.5, from -0.75 to 3.75. Adding 4
  // to the position turns the direction round: 7 moves it by -4.5, to -5.25.
  struct Case {
    uint8_t position;
    std::vector<double> line;
  } cases[] = {
      {0, {-0.75, -1.3125, 0.75, -1.3125}},  {1, {0.75, -1.3125, 2.25, -1.3125}},
      {3, {3.75, -1.3125, 5.25, -1.3125}},   {5, {-2.25, -1.3125, -0.75, -1.3125}},
      {7, {-5.25, -1.3125, -3.75, -1.3125}}, {9, {0.75, -1.3125, 2.25, -1.3125}},  // flip kept
  };
  ColumnLayer* layer = layer_for(nullptr);
  for (const Case& c : cases) {
    layer->peg_position = c.position;
    double* pegs = pegbar_line(layer, nullptr);
    // The result is the layer's own array and not a copy, so the next call for this layer
    // overwrites it. The line itself is in the last four of its eight values.
    ASSERT_EQ(pegs, layer->pegbar);
    EXPECT_EQ(std::vector<double>(pegs + 4, pegs + 8), c.line) << int(c.position);
  }
}

TEST_F(Pegbars, PictureHeaderPegLine) {
  auto picture = mover_item(0);
  std::vector<uint8_t> header(24, 0);
  // Marks the header as carrying its own peg line, whose four words follow from byte 8 to byte 23.
  header[6] = 0x80;
  for (int i = 0; i < 4; ++i) fixed17_write(&header[8 + 4 * i], std::vector<double>{0, 1, 2, 1}[i]);
  picture->add('H', 0, header);
  ColumnLayer* layer = layer_for(nullptr);
  layer->peg_position = 1;
  AttributeRecord* h = picture_header_record(picture->head());
  double* pegs = pegbar_line(layer, h);
  // The shift uses the length of the picture's own line: (0, 1) to (2, 1) is 2 long, so position 1
  // moves it by 2.
  EXPECT_EQ(std::vector<double>(pegs + 4, pegs + 8), std::vector<double>({2, 1, 4, 1}));
  layer->peg_position = 4 | kPegFlip;
  // A shift of zero lengths in the backward direction together with the flip gives no line at all,
  // so callers must expect null.
  EXPECT_EQ(pegbar_line(layer, h), nullptr);
  // The peg line flag on a header of 20 bytes is not read.
  auto short_header = mover_item(0);
  // Twenty bytes end before the fourth word of the line, so the flag is passed over and the
  // standard bottom bar is used.
  short_header->add('H', 0, std::vector<uint8_t>(header.begin(), header.begin() + 20));
  layer->peg_position = 0;
  pegs = pegbar_line(layer, picture_header_record(short_header->head()));
  EXPECT_EQ(std::vector<double>(pegs + 4, pegs + 8),
            std::vector<double>({-0.75, -1.3125, 0.75, -1.3125}));
}

TEST_F(Pegbars, BarLineByKind) {
  double line[4];
  // Kind 0, the state of a zeroed column, has no line.
  EXPECT_EQ(pegbar_get(&first_, line), STATUS_NONE);
  set_kind(&first_, 1);
  // The column's own line has 17 fraction bits, so 0x20000 is 1: the four values are -1, 0.5, 2
  // and the smallest negative step.
  first_.pegbar[0] = -0x20000;
  first_.pegbar[1] = 0x10000;
  first_.pegbar[2] = 0x40000;
  first_.pegbar[3] = -1;
  EXPECT_EQ(line_of(&first_), std::vector<double>({-1, 0.5, 2, -1 / 131072.0}));
  // Kind 2 follows the x-sheet's line with the column's group number. Until a record with that
  // number exists there is no line, and the column's own line is not used in its place.
  set_kind(&first_, 2);
  first_.settings[kLevelOwnGroupByte] = 9;
  EXPECT_EQ(pegbar_get(&first_, line), STATUS_NONE);
  add_line(&xsheet_.attributes, 9, {1, 2, 3, 4});
  EXPECT_EQ(line_of(&first_), std::vector<double>({1, 2, 3, 4}));
  // Kind 5 follows the scene's line number 3, the kind less 2.
  set_kind(&first_, 5);
  EXPECT_EQ(pegbar_get(&first_, line), STATUS_NONE);
  add_line(&scene_.attributes, 3, {-1, -2, -3, -4});
  EXPECT_EQ(line_of(&first_), std::vector<double>({-1, -2, -3, -4}));
}

TEST_F(Pegbars, LevelPositionAndTransposeDefaults) {
  double out[4] = {9, 9, 9, 9};
  // The status only says that no record was found; the output is still filled with the identity,
  // over the nines put there before.
  EXPECT_EQ(level_3d_position_get(&first_, out), STATUS_FAILED);
  EXPECT_EQ(std::vector<double>(out, out + 4), std::vector<double>({0, 0, 0, 1}));
  EXPECT_EQ(level_transpose_get(&first_, out), STATUS_FAILED);
  EXPECT_EQ(std::vector<double>(out, out + 4), std::vector<double>({0, 0, 0, 1}));
  AttributeRecord* r = attribute_add(&first_.attributes, 16);
  r->tag = 'A';
  r->subtag = 3;
  similarity_write(attribute_data(r), {0.5, -0.5, 0.25, 2});
  EXPECT_EQ(level_3d_position_get(&first_, out), STATUS_OK);
  EXPECT_EQ(std::vector<double>(out, out + 4), std::vector<double>({0.5, -0.5, 0.25, 2}));
}

TEST_F(Pegbars, AssigningASharedPegbarCreatesItOnceFromTheLineFollowed) {
  set_kind(&first_, 1);
  int64_t own[4] = {0, 0x20000, 0x40000, 0x20000};
  std::memcpy(first_.pegbar, own, sizeof own);
  pegbar_assign(&first_, 1, 5);  // "Pegbar 3"
  EXPECT_EQ((first_.flags & kPegbarKindMask) >> kPegbarKindShift, 5u);
  EXPECT_EQ(line_of(&first_), std::vector<double>({0, 1, 2, 1}));
  ASSERT_EQ(told_.size(), 1u);
  EXPECT_EQ(told_[0].number, 1);
  EXPECT_EQ(told_[0].object, &scene_);
  EXPECT_EQ(told_[0].tag, '_');
  EXPECT_EQ(told_[0].subtag, 3);
  EXPECT_TRUE(scene_.flags & kSceneModified);
  // Another column with another own line leaves the shared one as it is.
  set_kind(&second_, 1);
  // An own line starting at 4, which would show below if the second assignment overwrote the
  // shared line.
  second_.pegbar[0] = 0x80000;
  pegbar_assign(&second_, 1, 5);
  EXPECT_EQ(line_of(&second_), std::vector<double>({0, 1, 2, 1}));
  // Joining an existing line creates nothing, so no watcher is told.
  EXPECT_EQ(told_.size(), 1u);
  // Back to its own line: the column takes the shared line it followed.
  pegbar_assign(&second_, 1, 1);
  EXPECT_EQ(second_.pegbar[0], 0);
  EXPECT_EQ(second_.pegbar[1], 0x20000);
}

TEST_F(Pegbars, DefaultLineFollowsThePegbarSetting) {
  gui_config_settings()->pegbar = 2;
  // The column has kind 0 and so no line to carry over; only then does the setting choose, 2 for
  // the top bar and 1 for the bottom one.
  pegbar_assign(&first_, 1, 1);
  EXPECT_EQ(line_of(&first_), std::vector<double>({0.75, 1.3125, -0.75, 1.3125}));
  gui_config_settings()->pegbar = 1;
  // The second column is used because the first now has a line of its own, which would be kept
  // instead of the default.
  pegbar_assign(&second_, 1, 1);
  EXPECT_EQ(line_of(&second_), std::vector<double>({-0.75, -1.3125, 0.75, -1.3125}));
}

TEST_F(Pegbars, GroupNumberChangeOnAGroupPegbar) {
  first_.settings[kLevelOwnGroupByte] = 4;
  add_line(&xsheet_.attributes, 4, {1, 1, 2, 2});
  // Not on a group pegbar: only the number changes.
  pegbar_assign(&first_, 0, 6);
  EXPECT_EQ(first_.settings[kLevelOwnGroupByte], 6);
  EXPECT_EQ(attribute_find_simple(xsheet_.attributes, '_', 6, nullptr), nullptr);
  first_.settings[kLevelOwnGroupByte] = 4;
  set_kind(&first_, 2);
  pegbar_assign(&first_, 0, 6);
  EXPECT_EQ(first_.settings[kLevelOwnGroupByte], 6);
  // The line of group 4 was copied to a new record for group 6, so the column keeps its bar after
  // the change.
  EXPECT_EQ(line_of(&first_), std::vector<double>({1, 1, 2, 2}));
  // One message in all: the earlier change of the number alone told nobody. The number is 2 for a
  // line on the x-sheet, against 1 for one on the scene.
  ASSERT_EQ(told_.size(), 1u);
  EXPECT_EQ(told_[0].number, 2);
  EXPECT_EQ(told_[0].object, &xsheet_);
  EXPECT_EQ(told_[0].subtag, 6);
}

TEST_F(Pegbars, TransposeBlockCopyAndClear) {
  // The target is two bytes longer than the block, and its 0xAA filler shows a copy that runs too
  // far.
  std::vector<uint8_t> source(kTransposeBlockSize), target(kTransposeBlockSize + 2, 0xAA);
  for (size_t i = 0; i < source.size(); ++i) source[i] = uint8_t(i);
  transform_record_copy(source.data(), target.data());
  EXPECT_TRUE(std::equal(source.begin(), source.end(), target.begin()));
  EXPECT_EQ(target[kTransposeBlockSize], 0xAA);
  word_clear(target.data());
  EXPECT_EQ(std::count(target.begin(), target.begin() + 8, 0), 8);
  // Byte 8 still has its value from the copy, so exactly the first eight bytes were cleared.
  EXPECT_EQ(target[8], 8);
}

TEST_F(Pegbars, GivingUpAnOwnLineRecordsItForUndo) {
  set_kind(&first_, 1);
  int64_t own[4] = {0x10000, 0x20000, 0x30000, -0x20000};
  std::memcpy(first_.pegbar, own, sizeof own);
  scene_.undo.base_key = 100;
  pegbar_assign(&first_, 1, 5);
  ASSERT_EQ(first_.undo_key, 116u);  // the first key above the journal's base
  const MemHandle first = scene_.undo.first;
  UndoRecord* record = static_cast<UndoRecord*>(mem4_translate(first));
  ASSERT_NE(record, nullptr);
  // The column and its undo record share this key, which ties the step to the column.
  EXPECT_EQ(record->key, 116u);
  EXPECT_EQ(record->step, 1025u);
  EXPECT_EQ(record->swap_number, 0u);
  // The old line follows a leading zero word, each 64-bit coordinate stored as 32 bits, so
  // -0x20000 becomes 0xFFFE0000.
  const uint32_t values[5] = {0, 0x10000, 0x20000, 0x30000, uint32_t(-0x20000)};
  EXPECT_TRUE(std::equal(values, values + 5, record->values));
  // Moving between shared bars gives up no own line: no further step.
  pegbar_assign(&first_, 1, 4);
  EXPECT_EQ(scene_.undo.first, first);
}

TEST_F(Pegbars, NoUndoStepWhenTheSceneHasNoKeyToGive) {
  set_kind(&first_, 1);
  // The test above got its key 16 above the base. Here that sum wraps round to 0, which stands for
  // no key.
  scene_.undo.base_key = 0xFFFFFFF0u;
  pegbar_assign(&first_, 1, 0);
  EXPECT_EQ(first_.undo_key, 0u);
  EXPECT_EQ(scene_.undo.first, 0u);
  // The assignment itself still goes through; only its undo step is left out.
  EXPECT_EQ((first_.flags & kPegbarKindMask) >> kPegbarKindShift, 0u);
}

}  // namespace
