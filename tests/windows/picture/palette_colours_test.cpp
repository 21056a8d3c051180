// Palette colours of the Paint side panel: the colour list's names, a colour's usage held to the
// menu, the strength of a linked colour through the table of squares, the pen options in colour
// names; and, on a private X server, clicks on a palette of the entry list and on its colours that
// change the pen colour, follow a linked colour to its palette and switch the tool page.
#include "tests/windows/picture/picture_window_fixture.h"

#include <cmath>
#include <cstdio>
#include <string>

#include "capture/sublayers.h"
#include "image/palette_chunk.h"
#include "scene/attribute_chain.h"
#include "windows/picture/drawing_state.h"
#include "windows/picture/palette_colours.h"
#include "windows/picture/side_panel.h"

namespace {

TEST(PaletteColourNames, TheListShowsTheTextAfterTheOptions) {
  const struct {
    const char* name;
    const char* shown;
  } cases[] = {
      {"Ink", "Ink"},
      {"%12 Skin", "Skin"},
      {"%12\tSkin tone", "Skin tone"},
      {"%x%P2m3", ""},  // options without a blank: nothing is shown
      {"%", ""},
      {"", ""},
      {"Ink %1 x", "Ink %1 x"},  // only a leading per cent sign starts options
  };
  for (const auto& c : cases) EXPECT_STREQ(palette_display_name(c.name), c.shown) << c.name;
  EXPECT_STREQ(palette_display_name(nullptr), "");
}

TEST(PaletteColourFlags, UsageIsHeldToTheMenuAndDrawOnIsTheRest) {
  for (int32_t flag = 0; flag < 256; ++flag) {
    const int32_t low = flag & 63;
    const int32_t usage = palette_flag_usage(uint8_t(flag));
    EXPECT_EQ(usage, std::min(low / 11, 4)) << flag;
    EXPECT_GE(usage, 0);
    EXPECT_LE(usage, 4) << "the Usage menu has five entries; flag " << flag;
    EXPECT_EQ(palette_flag_draw_on(uint8_t(flag)), low % 11) << flag;
  }
  // The top two bits belong to the palette, not to the usage.
  EXPECT_EQ(palette_flag_usage(0xC0 | 22), 2);
  EXPECT_EQ(palette_flag_usage(55), 4) << "55 / 11 is 5, past the menu";
  EXPECT_EQ(palette_flag_usage(63), 4);
}

TEST(PaletteColourStrength, ScalesAlphaLikeTheTableOfSquares) {
  const auto sq = [](int32_t d) { return int32_t(std::lround(double(d) * d / 1020.0)); };
  for (int32_t alpha = 0; alpha < 256; alpha += 5) {
    for (int32_t strength : {0, 1, 2, 64, 127, 128, 200, 254}) {
      const uint32_t colour = uint32_t(alpha) << 24 | 0x123456;
      const uint32_t out = palette_strength_apply(colour, uint32_t(strength));
      EXPECT_EQ(out & 0xFFFFFF, 0x123456u);
      EXPECT_EQ(int32_t(out >> 24), sq(alpha + strength) - sq(alpha - strength)) << alpha << ' ' << strength;
      EXPECT_LE(std::abs(int32_t(out >> 24) - alpha * strength / 255), 1) << alpha << ' ' << strength;
    }
  }
  EXPECT_EQ(palette_strength_apply(0x80ABCDEF, 255), 0x80ABCDEFu) << "full strength leaves the colour";
  EXPECT_EQ(palette_strength_apply(0xFFABCDEF, 0) >> 24, 0u);
}

TEST(PaletteColourNameOptions, LettersAndNumbersAfterTheSecondPercentSign) {
  const struct {
    const char* name;
    ColourNameOptions want;
  } cases[] = {
      {"%x%P2m3", {-1, 2, -1, -1, 3, -1, -1, -1, -1}},
      {"%x %P2m3", {-1, -1, -1, -1, -1, -1, -1, -1, -1}},  // the blank ends the scan first
      {"%%s", {-1, -1, -1, -1, -1, -1, -1, 0, -1}},          // no number means 0
      {"%%F7", {-1, -1, -1, -1, -1, -1, -1, -1, -1}},        // out of range
      {"%%F1T2a40n t29", {1, -1, 2, 40, -1, 1, -1, -1, -1}},  // the blank ends the run
      {"%%a0a256", {-1, -1, -1, -1, -1, -1, -1, -1, -1}},     // strength 1..255
      {"%%p255s256t30m16", {-1, -1, -1, -1, -1, -1, 255, -1, -1}},
      {"%%n3", {-1, -1, -1, -1, -1, -1, -1, -1, -1}},  // n takes no number
      {"%%zq9t4", {-1, -1, -1, -1, -1, -1, -1, -1, 4}},  // unknown letters are passed over
      {"Ink%%P1", {-1, -1, -1, -1, -1, -1, -1, -1, -1}},
  };
  for (const auto& c : cases) {
    ColourNameOptions o;
    colour_name_options(c.name, 256, 256, &o);
    const int32_t* got = &o.opacity;
    const int32_t* want = &c.want.opacity;
    for (int32_t i = 0; i < 9; ++i) EXPECT_EQ(got[i], want[i]) << c.name << " field " << i;
  }
}

class PaletteColoursTest : public PictureWindowTest {
 protected:
  // Two scene palettes: number 3 with a plain colour, a colour with options and usage, and a
  // colour linked to palette 4's third colour; number 4 with three colours.
  void add_palettes() {
    const uint32_t four[] = {0xFF000000, 0xFF111111, 0xFF00FF00};
    const char* four_names[] = {"black", "grey", "green"};
    link(palette_chunk_build(four, "Four", nullptr, four_names, &handles_[1], 4, 3), handles_[1]);
    const uint32_t three[] = {0xFF102030, 0xFF405060, 0x00FF0402};
    const uint8_t flags[] = {0, 0xC0 | 44, 0};  // Freehand drawing; the top bits are the palette's
    const char* names[] = {"Plain", "%x%P2m3 Ink", "Linked"};
    link(palette_chunk_build(three, "Three", flags, names, &handles_[0], 3, 3), handles_[0]);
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
  Step click_row(const ListGadget& list, int32_t row) {
    return Step{[this, &list, row] {
                  int32_t x, y;
                  list_row_point(list, uint32_t(row), &x, &y);
                  xtest_move_to(observer_, xid(), x, y);
                  button(true);
                  button(false);
                  return true;
                }, 10};
  }
  MemHandle handles_[2] = {};
};

TEST_F(PaletteColoursTest, ClicksOnAPaletteAndItsColoursSetThePenColour) {
  add_palettes();
  ASSERT_EQ(open(kLevelModePaint), STATUS_OK);
  PictureWindow* w = window();
  ASSERT_NE(w, nullptr);
  w->paint_panel_extent = 760;
  ASSERT_EQ(level_window_layout(level_), STATUS_OK);
  SidePanel& p = w->panel;
  const int32_t row3 = palette_row(3);
  ASSERT_GT(row3, 0) << "the scene's palettes are listed";
  std::vector<Step> steps{{[this] {
                             xtest_focus(observer_, xid());
                             return true;
                           }},
                          {[this] { return (level_->window.flags & WINDOW_ACTIVE) != 0; }, 20},
                          {[&] { return (p.entry_list.gadget.gadget.flags & GADGET_VISIBLE) && p.entry_list.gadget.row_height > 0; }, 20}};
  steps.push_back(click_row(p.entry_list.gadget, row3));
  steps.push_back({[&] { return w->palette.handle_ref != nullptr; }, 20});
  steps.push_back({[&] {
    EXPECT_EQ(w->state.palette_page, 3);
    EXPECT_EQ(w->palette.entry_row, row3);
    EXPECT_EQ(list_row_count(&p.colour_list.gadget), 3u);
    EXPECT_STREQ(w->palette.display[1], "Ink");
    EXPECT_FALSE(p.usage.gadget.gadget.flags & GADGET_INACTIVE_LOOK) << "a palette is current";
    w->pen_page = 1;
    // The alpha slider stands at 128; its gadget code is a different number and must not
    // become the strength.
    p.colour_sliders[0].value.position = 128;
    EXPECT_NE(p.colour_sliders[0].value.value & 0xFF, 128u);
    return true;
  }});
  steps.push_back(click_row(p.colour_list.gadget, 1));
  steps.push_back({[&] { return w->state.colour_slots[1] == 0x00800301u; }, 20});
  steps.push_back({[&] {
    EXPECT_TRUE(p.slot_palette[1]);
    EXPECT_EQ(w->state.resolved_colours[1], 0xFF405060u);
    EXPECT_EQ(w->palette.usage, 4) << "the flag byte's top bits are left out";
    EXPECT_EQ(w->state.tool_page, kToolDraw) << "Freehand drawing shows the draw page";
    EXPECT_EQ(p.pressure_check.value.choice, 2u) << "the name's P2";
    EXPECT_EQ(p.pen_mode.value.choice, 3u) << "the name's m3 after the usage's Replace";
    EXPECT_EQ(w->state.pen_mode, 3);
    EXPECT_EQ(p.colour_sliders[0].value.value, kPanelAlpha) << "the slider keeps its code";
    picture_info_line(w);
    EXPECT_NE(std::string(w->status_text).find("Palette:"), std::string::npos) << w->status_text;
    EXPECT_GT(screenshot(xid(), "palette_colour_picked"), 0);
    return true;
  }});
  // The linked colour takes its own palette along.
  steps.push_back(click_row(p.colour_list.gadget, 2));
  steps.push_back({[&] { return w->state.palette_page == 4; }, 20});
  steps.push_back({[&] {
    EXPECT_EQ(w->state.colour_slots[1], 0x00800402u) << "the link's palette and index with the slot's strength";
    EXPECT_EQ(w->palette.entry_row, palette_row(4));
    EXPECT_STREQ(w->palette.display[2], "green");
    EXPECT_EQ(p.colour_list.value.choice, 2u);
    return true;
  }});
  ASSERT_TRUE(run_steps(steps));
}

TEST_F(PaletteColoursTest, AddEntryAndUpdateEntryClickedOnThePalettePage) {
  add_palettes();
  ASSERT_EQ(open(kLevelModePaint), STATUS_OK);
  PictureWindow* w = window();
  ASSERT_NE(w, nullptr);
  w->paint_panel_extent = 760;
  ASSERT_EQ(level_window_layout(level_), STATUS_OK);
  SidePanel& p = w->panel;
  palette_row_clicked(w, palette_row(4));
  ASSERT_EQ(w->palette.count, 3);
  picture_panel_page_set(w, kPagePalette);
  std::snprintf(p.entry_name_text, sizeof p.entry_name_text, "Added");
  w->state.resolved_colours[w->pen_page] = 0xFF0A0B0C;
  const auto click = [this](const GadgetRecord& g) {
    return Step{[this, &g] {
                  xtest_move_to(observer_, xid(), (g.box.rect.x1 + g.box.rect.x2) / 2, (g.box.rect.y1 + g.box.rect.y2) / 2);
                  button(true);
                  button(false);
                  return true;
                }, 10};
  };
  std::vector<Step> steps{{[this] {
                             xtest_focus(observer_, xid());
                             return true;
                           }},
                          {[this] { return (level_->window.flags & WINDOW_ACTIVE) != 0; }, 20},
                          {[&] { return (p.new_entry.gadget.gadget.flags & GADGET_VISIBLE) != 0; }, 20}};
  steps.push_back(click(p.new_entry.gadget.gadget));
  steps.push_back({[&] { return w->palette.count == 4; }, 40});
  steps.push_back({[&] {
    EXPECT_EQ(w->palette.colours[3], 0xFF0A0B0Cu);
    EXPECT_STREQ(w->palette.display[3], "Added");
    EXPECT_EQ(list_row_count(&p.colour_list.gadget), 4u);
    // "Update entry" rewrites the selected colour in place.
    p.colour_list.value.choice = 1;
    w->state.resolved_colours[w->pen_page] = 0xFF999999;
    std::snprintf(p.entry_name_text, sizeof p.entry_name_text, "Changed");
    return true;
  }});
  steps.push_back(click(p.update_entry.gadget.gadget));
  steps.push_back({[&] { return w->palette.colours[1] == 0xFF999999u; }, 40});
  steps.push_back({[&] {
    EXPECT_EQ(w->palette.count, 4);
    EXPECT_STREQ(w->palette.display[1], "Changed");
    EXPECT_GT(screenshot(xid(), "palette_entry_added"), 0);
    return true;
  }});
  ASSERT_TRUE(run_steps(steps));
}

TEST_F(PaletteColoursTest, AColoursUsageAndDrawOnChooseThePageAndTheSublayer) {
  add_palettes();
  ASSERT_EQ(open(kLevelModePaint), STATUS_OK);
  PictureWindow* w = window();
  ASSERT_NE(w, nullptr);
  SidePanel& p = w->panel;
  palette_row_clicked(w, palette_row(3));
  ASSERT_NE(w->palette.handle_ref, nullptr);
  const struct {
    uint8_t flag;       // the colour's flag byte
    int32_t page;       // the page shown before
    uint32_t recolor;   // "Recolor" before
    int32_t layer;      // the drawing sublayer before
    int32_t page_after, layer_after;
    uint32_t pen_mode_after;  // 99: not looked at
  } cases[] = {
      {1 * 11, kToolDraw, 1, 0, kToolFill, 0, 99},        // Flood fill: the fill page, Recolor off
      {2 * 11, kToolFill, 1, 0, kToolFill, 0, 99},        // Recolor on the fill page with Recolor on: as it is
      {2 * 11, kToolFill, 0, 0, kToolOutline, 0, 3},      // else the outline page with pen mode Recolor
      {3 * 11, kToolMask, 1, 0, kToolFill, 0, 99},        // Fill or recolor
      {5 * 11, kToolFill, 0, 0, kToolDraw, 0, 0},         // 55 reads as Freehand drawing
      {0 * 11 + 9, kToolMask, 0, 1, kToolMask, 1, 99},    // Sublayers 1..3 with sublayer 2 current
      {0 * 11 + 9, kToolMask, 0, 4, kToolMask, 2, 99},    // with sublayer 5: sublayer 3
      {0 * 11 + 10, kToolMask, 0, 1, kToolMask, 3, 99},   // Sublayers 4..8 from sublayer 2: sublayer 4
      {0 * 11 + 10, kToolMask, 0, 6, kToolMask, 6, 99},
      {0 * 11 + 6, kToolMask, 0, 0, kToolMask, 5, 99},    // Draw on sublayer 6
      {0xC0 | (4 * 11 + 2), kToolMask, 0, 0, kToolDraw, 1, 0},  // the top bits are left out
  };
  for (const auto& c : cases) {
    tool_page_switch(w, c.page, 1);
    p.recolor.value.choice = c.recolor;
    p.pen_mode.value.choice = 7;
    draw_layer_select(&w->state, c.layer);
    w->palette.flags[0] = c.flag;
    p.slot_palette[w->pen_page] = true;
    w->state.colour_slots[w->pen_page] = 0xFF0300;  // colour 0 of palette 3
    colour_entry_apply(w, 3);
    const std::string what = "flag " + std::to_string(c.flag);
    EXPECT_EQ(w->state.tool_page, c.page_after) << what;
    EXPECT_EQ(w->state.draw_layer, c.layer_after) << what;
    if (c.pen_mode_after != 99) EXPECT_EQ(p.pen_mode.value.choice, c.pen_mode_after) << what;
    if (c.flag == 1 * 11) EXPECT_EQ(p.recolor.value.choice, 0u);
    EXPECT_LE(w->palette.usage, 4) << what;
  }
  // Without a palette colour in the slot nothing is applied.
  tool_page_switch(w, kToolMask, 1);
  p.slot_palette[w->pen_page] = false;
  w->palette.flags[0] = 1 * 11;
  colour_entry_apply(w, 3);
  EXPECT_EQ(w->state.tool_page, kToolMask);
}

TEST_F(PaletteColoursTest, AStrengthInTheColoursNameMovesTheAlphaSlider) {
  const uint32_t colours[] = {0xFF102030};
  const char* names[] = {"%%a40 Ink"};
  MemHandle handle = 0;
  link(palette_chunk_build(colours, "Strong", nullptr, names, &handle, 5, 1), handle);
  ASSERT_EQ(open(kLevelModePaint), STATUS_OK);
  PictureWindow* w = window();
  ASSERT_NE(w, nullptr);
  SidePanel& p = w->panel;
  palette_row_clicked(w, palette_row(5));
  ASSERT_NE(w->palette.handle_ref, nullptr);
  p.palette_colours.value.choice = 1;
  p.colour_sliders[0].value.position = 200;
  ASSERT_EQ(palette_entry_pick(w, 0, 0), STATUS_OK);
  EXPECT_EQ(w->state.colour_slots[w->pen_page] >> 16, 200u) << "picked with the slider's strength";
  colour_entry_apply(w, 1);
  EXPECT_EQ(w->state.colour_slots[w->pen_page] >> 16, 40u) << "the name's a40";
  EXPECT_EQ(p.colour_sliders[0].value.position, 40u) << "the alpha slider shows it";
  EXPECT_EQ(p.colour_sliders[0].value.value, uint32_t(kPanelAlpha)) << "and keeps its gadget code";
}

// A colour whose name sets the pen: the next stroke draws with its size, pressure and shape.
TEST_F(PaletteColoursTest, APenInTheColoursNameIsThePenOfTheNextStroke) {
  const uint32_t colours[] = {0xFF102030};
  const char* names[] = {"%%s20p100t1 Ink"};
  MemHandle handle = 0;
  link(palette_chunk_build(colours, "Pens", nullptr, names, &handle, 5, 1), handle);
  ASSERT_EQ(open(kLevelModePaint), STATUS_OK);
  PictureWindow* w = window();
  ASSERT_NE(w, nullptr);
  palette_row_clicked(w, palette_row(5));
  ASSERT_NE(w->palette.handle_ref, nullptr);
  ASSERT_EQ(palette_entry_pick(w, 0, 0), STATUS_OK);
  colour_entry_apply(w, 1);
  EXPECT_EQ(w->panel.pensize.value.position, 20u);
  EXPECT_EQ(w->state.pen_size, 20);
  EXPECT_EQ(w->state.pen_pressure, 100);
  EXPECT_EQ(w->state.pen_shape, 1);
}

// A shape in a colour's name sets the pen shape menu to that shape's entry (the menu lists the
// shapes in an order of its own), and a drawing state packed afterwards records the shape.
TEST_F(PaletteColoursTest, AShapeInTheColoursNameIsKeptByTheDrawingState) {
  static const struct {
    const char* name;
    int32_t shape;
    uint32_t entry;
  } cases[] = {{"%%t1 Round", 1, 1}, {"%%t4 Soft", 4, 13}, {"%%t29 Conical", 29, 4}, {"%%t17 Smoke", 17, 21}};
  uint32_t colours[std::size(cases)];
  const char* names[std::size(cases)];
  for (size_t i = 0; i < std::size(cases); ++i) {
    colours[i] = 0xFF102030 + uint32_t(i);
    names[i] = cases[i].name;
  }
  MemHandle handle = 0;
  link(palette_chunk_build(colours, "Shapes", nullptr, names, &handle, 5, int32_t(std::size(cases))), handle);
  ASSERT_EQ(open(kLevelModePaint), STATUS_OK);
  PictureWindow* w = window();
  ASSERT_NE(w, nullptr);
  palette_row_clicked(w, palette_row(5));
  ASSERT_NE(w->palette.handle_ref, nullptr);
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].name);
    ASSERT_EQ(palette_entry_pick(w, int32_t(i), 0), STATUS_OK);
    colour_entry_apply(w, 1);
    EXPECT_EQ(w->state.pen_shape, cases[i].shape);
    EXPECT_EQ(w->panel.pen_shape.value.choice, cases[i].entry) << "the menu shows the shape's entry";
    uint8_t record[kPackedStateBytes] = {};
    drawing_state_pack(w, record);
    DrawingStateFields f{};
    drawing_state_decode(record, &f);
    EXPECT_EQ(f.pen_shape, cases[i].shape);
  }
}

TEST_F(PaletteColoursTest, APaletteGoneFromItsEntryLeavesNoCurrentPalette) {
  add_palettes();
  ASSERT_EQ(open(kLevelModePaint), STATUS_OK);
  PictureWindow* w = window();
  ASSERT_NE(w, nullptr);
  const int32_t row = palette_row(3);
  ASSERT_GT(row, 0);
  palette_row_clicked(w, row);
  ASSERT_NE(w->palette.handle_ref, nullptr);
  EXPECT_EQ(palette_entry_pick(w, 0, 0), STATUS_OK);
  EXPECT_EQ(w->state.resolved_colours[w->pen_page], 0xFF102030u);
  // The linked colour without follow resolves through the level's colour pages (palette 4's
  // third colour); without the pages it is opaque black.
  ASSERT_NE(w->state.palette_tables, nullptr);
  EXPECT_EQ(palette_entry_pick(w, 2, 0), STATUS_OK);
  EXPECT_EQ(w->state.resolved_colours[w->pen_page], 0xFF00FF00u);
  EXPECT_EQ(w->state.colour_slots[w->pen_page] & 0xFFFF, 0x0302u) << "the slot refers to the colour picked";
  EXPECT_EQ(w->state.palette_page, 3) << "without follow the palette stays";
  void* tables = w->state.palette_tables;
  w->state.palette_tables = nullptr;
  EXPECT_EQ(palette_entry_pick(w, 2, 0), STATUS_OK);
  EXPECT_EQ(w->state.resolved_colours[w->pen_page], kOpaqueBlack);
  w->state.palette_tables = tables;
  // A palette whose attribute went away is no palette.
  SublayerEntry* e = w->state.sublayers;
  for (int32_t i = 0; i < row; ++i) e = e->next;
  const MemHandle none = 0;
  e->stored_data = &none;
  palette_select(w, e, row);
  EXPECT_EQ(w->palette.handle_ref, nullptr);
  EXPECT_EQ(w->panel.palette_list_source, nullptr);
  EXPECT_TRUE(w->panel.usage.gadget.gadget.flags & GADGET_INACTIVE_LOOK);
  const uint32_t before = w->state.colour_slots[w->pen_page];
  EXPECT_EQ(palette_entry_pick(w, 0, 1), STATUS_OK) << "no current palette: nothing to pick";
  EXPECT_EQ(w->state.colour_slots[w->pen_page], before);
  sublayer_list_build(&w->state);  // the rows point at the palettes again before the window closes
}

}  // namespace
