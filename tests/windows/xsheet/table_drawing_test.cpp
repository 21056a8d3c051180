// What the x-sheet table paints: selected rows in the select plane of the sheet, the lit cursor
// row, heads above the cells, and a sound run's waveform across its cells.
#include "tests/windows/xsheet/xsheet_fixture.h"

#include "gui/backing_store.h"
#include "gui/input_task.h"
#include "sound/wav_handler.h"
#include "tests/sound/wav_test_support.h"

namespace {

class TableDrawingTest : public XsheetFixture {};

TEST_F(TableDrawingTest, SelectionCursorHeadsAndWaveformsArePainted) {
  const std::string folder = temp_folder("xsheet_drawing");
  const std::string wav = folder + "/tone.wav";
  ASSERT_EQ(std::system(("sox -R -n -b 16 -r 22050 -c 1 '" + wav + "' synth 2 sine 440 vol 0.9").c_str()), 0);
  TestWindow* w = open_window("drawing", 0, 0, 700, 400);
  XsheetRecord* x = new_xsheet(2);
  ASSERT_NE(x, nullptr);
  expose(level_at(x, 0), {{3, item_cell(add_object("a-1", 'P'))}, {3, item_cell(add_object("a-2", 'P'))}});
  const ObjectId tone = add_object("tone", 'S');
  ASSERT_EQ(load_path(wav, item_of(scene_, tone), wav_handler()), STATUS_OK);
  expose(level_at(x, 1), {{30, item_cell(tone)}});
  width_attribute(level_at(x, 1), 96, 0);  // a wide sound column: five units
  XsheetTable* t = table_on(w, x, {0, 0, 700, 400}, kTableActive | kTableCursorShown);
  ASSERT_TRUE(t->flags & kTableGraphicCells);
  TableColumn* pictures = t->columns;
  TableColumn* sound = pictures->next;
  pictures->flags |= kColumnSelected;
  t->selection_column = pictures;
  t->selection_first = 2;
  t->selection_last = 3;
  xsheet_table_move_cursor(t, sound, 1);
  int32_t highlight = 1;
  t->row_highlight = &highlight;
  xsheet_table_repaint(t, nullptr);
  XSync(g_display.main.display, False);

  auto cell_pixel = [&](TableColumn* c, uint32_t frame, int32_t from_right) {
    const int32_t x1 = xsheet_table_window_x(t, c->x_end) - from_right;
    return pixel(w, x1, xsheet_table_row_y(t, frame) + t->row_height / 2);
  };
  // Rows 2 and 3 of the picture column are selected, rows 4 and 5 are not.
  const uint32_t selected = theme_rgb(t->code_sheet | THEME_PLANE_SELECT);
  EXPECT_EQ(cell_pixel(pictures, 2, 3), selected);
  EXPECT_EQ(cell_pixel(pictures, 3, 3), selected);
  EXPECT_EQ(cell_pixel(pictures, 4, 3), theme_rgb(t->code_sheet));
  EXPECT_NE(cell_pixel(pictures, 5, 3), selected);
  // With the whole cursor row lit, the other cells of the row show the list's select plane; the
  // cursor cell itself keeps the cursor's colour.
  EXPECT_EQ(cell_pixel(pictures, 1, 3), theme_rgb(t->code_list | THEME_PLANE_SELECT));
  EXPECT_EQ(cell_pixel(sound, 1, 2), theme_rgb(t->code_cursor | THEME_LOOK_DIALOG));
  // The head band above the cells is painted (not the sheet's colour under the level's name).
  const Rect in = xsheet_table_inner(t);
  EXPECT_NE(pixel(w, xsheet_table_window_x(t, pictures->x_start) + t->column_width / 2, in.y1 + t->header_height / 2),
            cell_pixel(pictures, 5, 3));
  // The waveform: pixels that are not the sheet's across the middle of every sound row past the
  // cursor.
  const uint32_t sheet = theme_rgb(t->code_sheet);
  for (uint32_t frame = 3; frame < 8; ++frame) {
    const int32_t y = xsheet_table_row_y(t, frame) + t->row_height / 2;
    const int32_t a = xsheet_table_window_x(t, sound->x_start) + t->cell_text_x;
    const int32_t b = xsheet_table_window_x(t, sound->x_end) - t->cell_pad_x;
    int drawn = 0;
    for (int32_t px = a; px < b; ++px) drawn += pixel(w, px, y) != sheet;
    EXPECT_GT(drawn, (b - a) / 2) << "frame " << frame;
  }
  std::system(("rm -rf '" + folder + "'").c_str());
}

}  // namespace

namespace {

// An item carrying a status shows a band of that status in its cells' mark area; an item without
// one leaves the area as the sheet.
TEST_F(TableDrawingTest, AnItemsStatusShowsAsABandInTheMarkArea) {
  // A rich theme and the band colour of the status INBETWEEN in both forms of the sheet: the
  // program's own theme draws no status bands.
  case_complexity(3);
  case_colour(0x6A0, 0x6BF, "#FF0000");
  TestWindow* w = open_window("status", 0, 0, 500, 300);
  XsheetRecord* x = new_xsheet(1);
  ASSERT_NE(x, nullptr);
  const ObjectId marked = add_object("inbetween", 'P');
  const ObjectId plain = add_object("plain", 'P');
  object_mark_set(item_of(scene_, marked), 0x80 | (3 << 2));
  expose(level_at(x, 0), {{2, item_cell(marked)}, {2, item_cell(plain)}});
  XsheetTable* t = table_on(w, x, {0, 0, 500, 300}, kTableActive | kTableKindMarks);
  ASSERT_TRUE(t->flags & kTableKindMarks);
  xsheet_table_repaint(t, nullptr);
  XSync(g_display.main.display, False);
  TableColumn* c = t->columns;
  auto mark_pixel = [&](uint32_t frame) {
    return pixel(w, xsheet_table_window_x(t, c->x_start + t->cell_text_x - 1), xsheet_table_row_y(t, frame) + t->row_height - 2);
  };
  EXPECT_EQ(mark_pixel(0), 0xFF0000u) << "the status band";
  EXPECT_EQ(mark_pixel(1), 0xFF0000u) << "on every row of the run";
  EXPECT_NE(mark_pixel(2), 0xFF0000u) << "no status, no band";
}

// A table much larger than the backing store's area limit is still painted off-screen, a head or
// a row (or a side of its frame) at a time: afterwards its window holds a buffer no larger than
// one such piece, and a cell text longer than its column stays inside it.
TEST_F(TableDrawingTest, AWholeTableIsPaintedThroughBuffersOfAHeadOrARow) {
  TestWindow* w = open_window("pieces", 0, 0, 500, 300);
  XsheetRecord* x = new_xsheet(3);
  ASSERT_NE(x, nullptr);
  for (int i = 0; i < 3; ++i) {
    char name[64];
    std::snprintf(name, sizeof name, "a-very-long-drawing-name-that-overruns-its-column-%d", i);
    expose(level_at(x, i), {{40, item_cell(add_object(name, 'P'))}});
  }
  XsheetTable* t = table_on(w, x, {0, 0, 500, 300}, kTableActive | kTableCursorShown);
  ASSERT_GT(500 * 300, backing_store_limit());
  int32_t widest = 0;
  for (TableColumn* c = t->columns; c; c = c->next) widest = std::max(widest, c->x_end - c->x_start);
  const int32_t tallest = std::max(t->header_height, t->row_height);
  backing_store_release(&w->window);
  xsheet_table_repaint(t, nullptr);
  const auto* slot = static_cast<const BackingStoreSlot*>(w->window.backing_slot);
  ASSERT_NE(slot, nullptr) << "the table was drawn straight into the window";
  EXPECT_LE(slot->target.width, widest);
  EXPECT_LE(int64_t(slot->target.width) * slot->target.height, backing_store_limit());
  // A theme that frames the table paints the frame's sides as pieces of their own, as tall as
  // the table.
  if (theme_frame(t->gadget.box.theme_code) == 0) EXPECT_LE(slot->target.height, tallest);
  // The strip after the last column shows the table's look, not the end of the last text.
  XSync(g_display.main.display, False);
  TableColumn* last = t->columns;
  while (last->next) last = last->next;
  const Rect in = xsheet_table_inner(t);
  const int32_t strip_x = xsheet_table_window_x(t, last->x_end);
  ASSERT_LT(strip_x + 40, in.x2) << "the columns leave no strip after them";
  const uint32_t look = pixel(w, strip_x + 20, in.y2 - 2);
  int32_t text_pixels = 0;
  for (int32_t y = xsheet_table_row_y(t, 0); y < xsheet_table_row_y(t, 0) + t->row_height; ++y)
    for (int32_t px = strip_x; px < strip_x + 40; ++px) text_pixels += pixel(w, px, y) != look;
  EXPECT_EQ(text_pixels, 0);
}

// A repaint of the whole table leaves a tip the window shows over it as it was.
TEST_F(TableDrawingTest, ARepaintLeavesATipOverTheTableWhole) {
  gui_tips_option_set(1);
  TestWindow* w = open_window("tip over table", 0, 0, 500, 300);
  XsheetRecord* x = new_xsheet(2);
  ASSERT_NE(x, nullptr);
  for (int i = 0; i < 2; ++i) expose(level_at(x, i), {{40, item_cell(add_object(i ? "b" : "a", 'P'))}});
  XsheetTable* t = table_on(w, x, {0, 0, 500, 300}, kTableActive | kTableCursorShown);
  TableColumn* last = t->columns->next;
  const int32_t strip_x = xsheet_table_window_x(t, last->x_end);
  show_tip(&w->window, "a tip over the cells and the strip after them", nullptr, nullptr, 0, strip_x - 60,
           xsheet_table_row_y(t, 3));
  ASSERT_TRUE(w->window.flags & WINDOW_OVERLAY);
  const Rect tip = w->window.overlay_rect;
  ASSERT_GT(tip.x2, strip_x) << "the tip reaches over the strip after the columns";
  const std::vector<uint32_t> before = region_pixels(w, tip);
  xsheet_table_repaint(t, nullptr);
  const std::vector<uint32_t> after = region_pixels(w, tip);
  ASSERT_FALSE(before.empty());
  size_t differing = 0;
  for (size_t k = 0; k < before.size(); ++k) differing += before[k] != after[k];
  EXPECT_EQ(differing, 0u);
}

}  // namespace
