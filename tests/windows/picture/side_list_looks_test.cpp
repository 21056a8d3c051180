// The side panel's own list rows: the entry list's texts by row kind, the colour list's row
// boxes, and on a private X server the colour list's swatches read back from the screen (a
// linked colour resolved through its palette and marked with the arrow), and the palette
// position tags on the swatches of the list and of the colour slots.
#include "tests/windows/picture/picture_window_fixture.h"

#include <string>

#include "capture/sublayers.h"
#include "image/check_recolour.h"
#include "image/palette_chunk.h"
#include "scene/attribute_chain.h"
#include "windows/picture/colour_slot_looks.h"
#include "windows/picture/palette_colours.h"
#include "windows/picture/side_list_looks.h"
#include "windows/picture/side_panel.h"

namespace {

TEST(EntryRowText, EachKindNamesItsRow) {
  const struct {
    uint32_t kind;
    bool data;
    const char* name;
    const char* text;
    const char* prefix;
  } cases[] = {
      {0, true, "Film", "Film (Movie)", ""},
      {1, true, "shot", "shot (Scene)", ""},
      {2, true, "x", "x (X-sheet)", ""},
      {3, true, "ink", "ink (Level content)", ""},
      {4, true, "A", "A (Level)", ""},
      {kRowOwnerPicture, true, "drawing", "\"drawing\" picture", ""},
      {kRowOwnerPicture | kSublayerVector, true, "drawing", "\"drawing\" picture", "< "},
      // A palette row keeps its owner's low bits; its number is in bits 8-15.
      {kRowPalette | 1 | 7u << kRowOpacityShift, true, "Skin", "7. \"Skin\" palette", ""},
      {kRowPalette | kRowSublayer | 2 | 12u << kRowOpacityShift, true, "Own", "12. \"Own\" palette", ""},
      {kRowSublayer | 0, true, "?", "1. Generic", ""},
      {kRowSublayer | 7, false, "?", "8. Spare", "* "},
      {kRowSublayer | 3 | 1u << kSublayerModeShift, true, "?", "4. Paint", "^ "},
      {kRowSublayer | 3 | 2u << kSublayerModeShift, true, "?", "4. Paint", "? "},
      {kRowSublayer | 1 | kSublayerHighDepth | kSublayerVector, true, "?", "2. Effect", "HQ V "},
  };
  int dummy = 0;
  for (const auto& c : cases) {
    SublayerEntry e{};
    e.kind = c.kind;
    e.stored_data = c.data ? &dummy : nullptr;
    e.name = c.name;
    char text[200], prefix[16];
    entry_row_text(&e, text, sizeof text, prefix, sizeof prefix);
    EXPECT_STREQ(text, c.text) << std::hex << c.kind;
    EXPECT_STREQ(prefix, c.prefix) << std::hex << c.kind;
  }
}

TEST(PaletteRowBoxes, TheArrowNeedsRoomForFourSwatches) {
  // Row 20 high, margins 3 and 2: the box is 16 high and 24 wide, the swatch 22 x 14.
  const PaletteRowBoxes b = palette_row_boxes(20, 3, 2, 200);
  EXPECT_EQ(b.box.x1, 3);
  EXPECT_EQ(b.box.y1, 2);
  EXPECT_EQ(b.box.y2, 18);
  EXPECT_EQ(b.swatch.x1, b.box.x1 + 1);
  EXPECT_EQ(b.swatch.y2, b.box.y2 - 1);
  EXPECT_EQ(b.text_x, b.box.x2 + 6);
  const int32_t W = b.swatch.x2 - b.swatch.x1;
  EXPECT_EQ(b.arrow.x2, 200);
  EXPECT_EQ(b.arrow.x2 - b.arrow.x1, W);
  // Just too narrow: no arrow.
  const PaletteRowBoxes narrow = palette_row_boxes(20, 3, 2, b.swatch.x1 + 4 * W);
  EXPECT_EQ(narrow.arrow.x2, narrow.arrow.x1);
  const PaletteRowBoxes wide = palette_row_boxes(20, 3, 2, b.swatch.x1 + 4 * W + 1);
  EXPECT_GT(wide.arrow.x2, wide.arrow.x1);
}

class SideListLooksTest : public PictureWindowTest {
 protected:
  // Palette 4 with three colours; palette 3 whose third colour is linked to palette 4's third.
  void add_palettes() {
    const uint32_t four[] = {0xFF000000, 0xFF111111, 0xFF00FF00};
    link(palette_chunk_build(four, "Four", nullptr, nullptr, &handles_[1], 4, 3), handles_[1]);
    const uint32_t three[] = {0xFF102030, 0xFF405060, 0x00FF0402};
    link(palette_chunk_build(three, "Three", nullptr, nullptr, &handles_[0], 3, 3), handles_[0]);
  }
  void link(uint8_t* record, MemHandle handle) {
    ASSERT_NE(record, nullptr);
    reinterpret_cast<AttributeRecord*>(record)->next = scene_->attributes;
    scene_->attributes = handle;
  }
  int32_t palette_row(uint32_t number) {
    int32_t n = 0;
    for (const SublayerEntry* e = window()->state.sublayers; e; e = e->next, ++n)
      if ((e->kind & kRowPalette) && (e->kind >> kRowOpacityShift & 0xFF) == number) return n;
    return -1;
  }
  // The window point at the middle of a colour list row's swatch.
  static void swatch_point(const ListGadget& list, uint32_t row, int32_t* x, int32_t* y) {
    const PaletteRowBoxes b = palette_row_boxes(list.row_height, list.hmargin, list.vmargin, 1000);
    *x = list.view.x1 - list.h_offset + (b.swatch.x1 + b.swatch.x2) / 2;
    *y = list.view.y1 + int32_t(row - list.top_row) * list.row_height - list.top_offset +
         (b.swatch.y1 + b.swatch.y2) / 2;
  }
  MemHandle handles_[2] = {};
};

TEST_F(SideListLooksTest, SwatchesShowTheColoursAndTheirPalettePositions) {
  add_palettes();
  ASSERT_EQ(open(kLevelModePaint), STATUS_OK);
  PictureWindow* w = window();
  ASSERT_NE(w, nullptr);
  w->paint_panel_extent = 760;
  ASSERT_EQ(level_window_layout(level_), STATUS_OK);
  SidePanel& p = w->panel;
  ListGadget& colours = p.colour_list.gadget;
  ASSERT_EQ(colours.row_drawer, &w->list_looks.palette_rows);
  ASSERT_EQ(p.entry_list.gadget.row_drawer, &w->list_looks.entry_rows);
  const uint32_t* tags = nullptr;
  std::vector<Step> steps = focused();
  steps.push_back(until([&] { return (colours.gadget.flags & GADGET_VISIBLE) && colours.row_height > 0; }, 20));
  steps.push_back(act([&] {
    palette_row_clicked(w, palette_row(3));
    ASSERT_EQ(w->palette.count, 3);
    w->pen_page = 0;
  }, 10));
  steps.push_back(until([&] { return list_row_count(&colours) == 3; }, 10));
  steps.push_back(act([&] {
    const uint32_t want[3] = {0x102030, 0x405060, 0x00FF00};
    for (uint32_t row = 0; row < 3; ++row) {
      int32_t x, y;
      swatch_point(colours, row, &x, &y);
      EXPECT_EQ(pixel(xid(), x, y) & 0xFFFFFF, want[row]) << "row " << row;
    }
    // The linked colour's row ends in the arrow: its shaft is drawn in the row's ink, the row
    // of a plain colour keeps its background there.
    const PaletteRowBoxes b = palette_row_boxes(colours.row_height, colours.hmargin, colours.vmargin,
                                                colours.view.x2 - colours.view.x1);
    ASSERT_GT(b.arrow.x2, b.arrow.x1);
    const int32_t W = b.swatch.x2 - b.swatch.x1, H = b.swatch.y2 - b.swatch.y1;
    const int32_t shaft_x = colours.view.x1 + b.arrow.x2 - W + W / 4 + 1;
    auto shaft_y = [&](uint32_t row) {
      return colours.view.y1 + int32_t(row) * colours.row_height + colours.vmargin + H / 2 - 1;
    };
    EXPECT_NE(pixel(xid(), shaft_x, shaft_y(2)), pixel(xid(), shaft_x, shaft_y(0))) << "the arrow of the link";
    EXPECT_GT(screenshot(xid(), "side_list_swatches"), 0);
    // Palette positions on: each swatch is tagged by its palette number + row, the slot's by
    // the reference's palette number + index.
    w->state.layer_view_mode = 2;
    tags = index_tag_table(w->state.tint_colour & 0xFF);
    ASSERT_NE(tags, nullptr);
    w->state.colour_slots[1] = 0x00FF0301u;
    w->state.resolved_colours[1] = 0xFF405060u;
    w->state.colour_slots[2] = 0xFF102030u;
    w->state.resolved_colours[2] = 0xFF102030u;
    w->state.colour_slots[3] = 0xFFFFu;
    notify_activate(&colours.gadget);
    for (int32_t slot = 1; slot < 4; ++slot) notify_activate(&p.pens[slot].gadget.gadget);
  }, 10));
  steps.push_back(act([&] {
    const uint32_t shown[3] = {0x102030, 0x405060, 0x00FF00};
    for (uint32_t row = 0; row < 3; ++row) {
      int32_t x, y;
      swatch_point(colours, row, &x, &y);
      EXPECT_EQ(pixel(xid(), x, y) & 0xFFFFFF, (shown[row] ^ tags[3 + row]) & 0xFFFFFF) << "row " << row;
    }
    int x, y;
    hit_centre(p.pens[1].gadget.gadget, &x, &y);
    EXPECT_EQ(pixel(xid(), x, y) & 0xFFFFFF, (0x405060u ^ tags[3 + 1]) & 0xFFFFFF) << "palette 3 index 1";
    hit_centre(p.pens[2].gadget.gadget, &x, &y);
    const uint32_t direct_tag = tags[512 + (0x10 & 7) * 64 + (0x20 & 7) * 8 + (0x30 & 7)];
    EXPECT_EQ(pixel(xid(), x, y) & 0xFFFFFF, (0x102030u ^ direct_tag) & 0xFFFFFF) << "a direct colour by its low bits";
    EXPECT_EQ(slot_view_tag(&w->state, 0xFFFFu), 0u) << "the transparent word has no tag";
    EXPECT_GT(screenshot(xid(), "side_list_palette_positions"), 0);
    w->state.layer_view_mode = 0;
    EXPECT_EQ(slot_view_tag(&w->state, 0x00FF0301u), 0u) << "no tags while the canvas shows colours";
  }, 1));
  ASSERT_TRUE(run_steps(steps));
}

}  // namespace
