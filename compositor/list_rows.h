// Row helpers that many windows' lists share: the height of a row, the layout of a row with a
// state mark and a label, the drawing of the label and its mark, the background or selection
// band of a row with its row-kind arrow. Sizes are screen pixels; positions in a `ListRow` are
// relative to its origin.
#pragma once
#include <cstdint>

#include "foundation/rect.h"
#include "foundation/status.h"
#include "gui/list_view.h"

// Row flags.
constexpr uint32_t kRowPlainBand = 0x1;
constexpr uint32_t kRowOn = 0x2;
constexpr uint32_t kRowHover = 0x4;
constexpr uint32_t kRowOwnMeasure = 0x20;
constexpr uint32_t kRowInactive = 0x1000;

// The record a row is measured and drawn through.
struct ListRow {
  int32_t x, y;  // the row's top-left corner in the drawing target
  int32_t left_margin, top, width, height;
  int32_t text_x, text_y;
  const char* text;
  uint32_t length;
  uint32_t flags;
  uint32_t code;  // theme code of the row
  uint32_t text_colour, background;
  int32_t (*measure)(ListRow* row, ListGadget* list);  // a row's own measuring (flag 0x20)
};

// gui_unscale(text height) + 2 x margin + 2.
int32_t list_row_height(const ListGadget* list);
// Lays the row out as a square of one row height for the mark followed by the label; answers
// that height.
int32_t list_row_layout(ListRow* row, const ListGadget* list, uint32_t length);
// Draws the label and the state mark: above 0 "on", below 0 half on, 0 off.
void list_row_label_draw(ListRow* row, const ListGadget* list, int32_t state, uint32_t length);
// Draws the row's background or selection band and the arrow of its kind (0-7) at its right end;
// label_end -1 takes the end of the row's text.
void list_row_background_draw(ListRow* row, const ListGadget* list, uint32_t kind, bool selected,
                              int32_t arrow_size, int32_t label_end);
