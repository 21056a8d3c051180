// Duplicating an x-sheet (shared or copied columns) and the frame range of x-sheets and scenes.
#include "scene/xsheet_copy.h"

#include <gtest/gtest.h>

#include "foundation/byte_order.h"
#include "scene/attribute_chain.h"
#include "tests/scene/document_fixture.h"
#include "tests/scene/scene_fixture.h"

namespace {

// Checks that duplicating an x-sheet either shares its exposure columns or gives the duplicate its
// own, and that frame ranges follow the columns and the format attribute. Each test fills columns
// first, since copies and lengths come from them, then finds a duplicate as the next x-sheet in
// the scene's list.
class XsheetCopy : public DocumentTest {
 protected:
  // Sets the x-sheet's format attribute: start and length words at data offsets 16 and 20.
  void format_set(XsheetRecord* x, uint32_t start, uint32_t length) {
    auto* data = static_cast<uint8_t*>(xsheet_attribute_add(x, 24, 'A', 6));
    ASSERT_NE(data, nullptr);
    std::memset(data, 0, 24);
    be32_write(data + 16, start);
    be32_write(data + 20, length);
  }
};

TEST_F(XsheetCopy, ASharedDuplicateShowsTheSameColumns) {
  fill(level(0)->column, {{5, 0x80001000u}});
  fill(level(1)->column, {{3, 0x80002000u}});
  ASSERT_EQ(xsheet_duplicate(xsheet, "shared", xsheet, 1), STATUS_OK);
  XsheetRecord* copy = xsheet->next;
  ASSERT_NE(copy, nullptr);
  EXPECT_STREQ(copy->name, "shared");
  EXPECT_EQ(copy->levels->column, level(0)->column);
  // One reference for the source level and one for the duplicate's, so neither may edit the column
  // as if it were its own.
  EXPECT_EQ(level(0)->column->reference_count, 2u);
}

TEST_F(XsheetCopy, ACopiedDuplicateHasItsOwnColumnsWithTheSameRuns) {
  fill(level(0)->column, {{5, 0x80001000u}, {2, 0}});
  ASSERT_EQ(xsheet_duplicate(xsheet, "copy", xsheet, 0), STATUS_OK);
  XsheetRecord* copy = xsheet->next;
  ASSERT_NE(copy, nullptr);
  ExposureColumn* own = copy->levels->column;
  EXPECT_NE(own, level(0)->column);
  EXPECT_EQ(column_frames(own), column_frames(level(0)->column));
  EXPECT_EQ(level(0)->column->reference_count, 1u);
}

TEST_F(XsheetCopy, FrameRanges) {
  fill(level(0)->column, {{10, 0x80001000u}});
  fill(level(1)->column, {{24, 0x80002000u}});
  uint32_t offset = 99;
  EXPECT_EQ(xsheet_frame_range(scene, xsheet, nullptr), 24u);
  EXPECT_EQ(xsheet_frame_range(scene, xsheet, &offset), 24u);
  EXPECT_EQ(offset, 0u) << "no format attribute";
  // A start of 5 skips 4 frames, so the 24-frame column leaves 24 - 4 = 20. The offset counts from
  // 0 although the stored start counts from 1.
  format_set(xsheet, 5, 0);
  EXPECT_EQ(xsheet_frame_range(scene, xsheet, &offset), 20u) << "the longest column from frame 5";
  EXPECT_EQ(offset, 4u);
  format_set(xsheet, 30, 12);
  EXPECT_EQ(xsheet_frame_range(scene, xsheet, &offset), 0u) << "a start past the length";
  EXPECT_EQ(offset, 29u);
  // The length word is measured from frame 1: 12 less the 2 skipped frames gives 10. Without an
  // offset pointer the format is ignored and 24 comes back.
  format_set(xsheet, 3, 12);
  EXPECT_EQ(xsheet_frame_range(scene, nullptr, &offset), 10u) << "length 12 counted from frame 3";
  EXPECT_EQ(offset, 2u);
  EXPECT_EQ(xsheet_frame_range(scene, nullptr, nullptr), 24u) << "the scene's longest column";
}

}  // namespace
