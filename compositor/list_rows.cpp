// Row helpers of the lists: heights, the mark-and-label layout, labels with their state marks,
// backgrounds and selection bands with the row-kind arrow.
#include "compositor/list_rows.h"

#include <algorithm>

#include "display/draw_target.h"
#include "display/theme_fonts.h"
#include "gui/gadget_measure.h"
#include "gui/styled_frame.h"
#include "gui/symbols.h"
#include "gui/theme.h"

namespace {

// Measures and paints list rows: a square for the mark at the left, then the label, then a band
// with an arrow at the right end. list_row_layout stores text positions in the ListRow relative to
// its origin, and the drawing functions read them back, so those fields must be filled first.
// offset then moves each rectangle to the row's place in the target. The theme complexity chooses
// between plainer and richer drawing throughout.
constexpr uint32_t kMarkBoxElement = 0x100;
constexpr uint32_t kMarkElement = 0x103;
constexpr uint32_t kBandSelected = 0x4A0;
// Indexed by row kind, so list_row_background_draw turns away kinds above 7 first.
constexpr uint32_t kBandByKind[8] = {0x4A0, 0x600, 0x620, 0x6A0, 0x660, 0x6C0, 0x640, 0x680};

Rect offset(Rect r, const ListRow* row) {
  return {r.x1 + row->x, r.y1 + row->y, r.x2 + row->x, r.y2 + row->y};
}

void fill(Rect r, uint32_t colour) {
  // An empty or inverted rectangle paints nothing and leaves the current colour as it was, as when
  // a label runs past the band's right edge.
  if (r.x2 <= r.x1 || r.y2 <= r.y1) return;
  draw_set_colour(colour);
  draw_fill_rect(&r);
}

Rect mark_box(const ListRow* row, const ListGadget* list, uint32_t mark_code) {
  const int32_t c = list->text_height;
  const int32_t u = gui_unscale(c);
  Rect box;
  box.x1 = list->hmargin + u / 8 + 1;
  box.x2 = box.x1 + u / 2;
  box.y1 = list->row_height / 2 - c / 4 + 1;
  box.y2 = box.y1 + (c - 2) / 2;
  // Low complexities get a larger box: each side moves out by a quarter, rounded up, so a width of
  // 8 gives gx = 11 / 4 = 2 and a box 12 wide.
  if (theme_complexity(mark_code) < 2) {
    const int32_t gx = ((box.x2 - box.x1) + 3) / 4, gy = ((box.y2 - box.y1) + 3) / 4;
    box = {box.x1 - gx, box.y1 - gy, box.x2 + gx, box.y2 + gy};
  }
  return offset(box, row);
}

// The frame of the mark box: doubled for frame styles 4 and 5, one more for each of the
// outline and shadow bits.
int32_t box_frame(uint32_t code) {
  const int32_t f = theme_frame(code);
  const uint32_t style = theme_style(code);
  int32_t frame = (style & STYLE_BASE_MASK) == 4 || (style & STYLE_BASE_MASK) == 5 ? 2 * f : f;
  if (style & STYLE_OUTLINE) ++frame;
  if (style & STYLE_SHADOW) ++frame;
  return frame;
}

void mark_draw(const Rect& b, int32_t state, uint32_t box_code, uint32_t mark_code) {
  const uint32_t k = theme_complexity(box_code);
  const int32_t w = b.x2 - b.x1, h = b.y2 - b.y1;
  // Half on covers only the lower half. At complexity 0 the box code with its select bit flipped
  // is used, so the half differs from the box around it.
  if (state < 0) {
    fill({b.x1, b.y1 + h / 2, b.x2, b.y2}, k >= 1 ? mark_code : box_code ^ THEME_PLANE_SELECT);
    return;
  }
  draw_set_colour(mark_code);
  if (k >= 3) {
    // The last three points retrace the first three one pixel lower, which gives the tick its
    // thickness.
    const DrawPoint tick[6] = {{b.x1 + w / 5, b.y1 + h / 2},         {b.x1 + 2 * w / 5, b.y2 - h / 5},
                               {b.x2 - w / 5, b.y1 + h / 5},         {b.x2 - w / 5, b.y1 + h / 5 + 1},
                               {b.x1 + 2 * w / 5, b.y2 - h / 5 + 1}, {b.x1 + w / 5, b.y1 + h / 2 + 1}};
    draw_polyline(tick, 6);
  } else if (k == 2) {
    const DrawPoint mark[4] = {{b.x1 + w / 4, b.y1 + h / 4}, {b.x2 - w / 4, b.y1 + h / 4},
                               {b.x2 - w / 4, b.y2 - h / 4}, {b.x1 + w / 4, b.y2 - h / 4}};
    draw_fill_polygon(mark, 4);
  } else {
    draw_line(b.x1 + 1, b.y1 + 1, b.x2 - 2, b.y2 - 2);
    draw_line(b.x1 + 2, b.y1 + 1, b.x2 - 1, b.y2 - 2);
    draw_line(b.x2 - 2, b.y1 + 1, b.x1 + 1, b.y2 - 2);
    draw_line(b.x2 - 1, b.y1 + 1, b.x1 + 2, b.y2 - 2);
  }
}

int32_t list_width(const ListGadget* list) { return list->view.x2 - list->view.x1; }

}  // namespace

int32_t list_row_height(const ListGadget* list) {
  return gui_unscale(list->text_height) + 2 * list->hmargin + 2;
}

int32_t list_row_layout(ListRow* row, const ListGadget* list, uint32_t length) {
  const int32_t h = list_row_height(list);
  row->left_margin = list->hmargin;
  row->top = 0;
  if (!row->text || length == 0) {
    row->text_x = h;
    row->text_y = 0;
    row->width = h;
    row->height = list->row_baseline;
  } else {
    Rect e{};
    text_extent(row->text, length, &e);
    // Subtracting e.x1 makes the ink, not the text origin, start at h: with h = 20 and an extent
    // from 2 to 50, text_x is 18 and the width 68.
    row->text_x = h - e.x1;
    row->text_y = e.y1;
    row->width = h - e.x1 + e.x2;
    row->height = list->row_baseline + (e.y2 - e.y1);
  }
  // A short or missing label still leaves room for the mark: with text_height 12 and row_height 20
  // the minimum is 15, just where the enlarged mark box ends.
  row->height = std::max(row->height, (list->text_height + list->row_height - 2) / 2);
  return h;
}

void list_row_label_draw(ListRow* row, const ListGadget* list, int32_t state, uint32_t length) {
  const bool inactive = row->flags & kRowInactive;
  if (row->text && length) {
    const int32_t x = row->x + row->text_x, y = row->y + list->row_baseline;
    const uint32_t dialog = row->code & THEME_LOOK_DIALOG;
    if (!inactive || theme_complexity(row->code) > 3) {
      draw_set_colour(row->text_colour);
      draw_text(row->text, length, x, y);
    } else {
      // The inactive label is drawn twice, the second copy one pixel up and left, so the first
      // shows as an edge at its lower right.
      draw_set_colour(dialog | 0x84);
      draw_text(row->text, length, x, y);
      draw_set_colour(theme_complexity(row->code) < 1 ? row->background : dialog | 0x87);
      draw_text(row->text, length, x - 1, y - 1);
    }
  }
  const uint32_t look = list->list_code & THEME_LOOK_DIALOG;
  uint32_t box_code = look | kMarkBoxElement, mark_code = look | kMarkElement;
  const Rect box = mark_box(row, list, mark_code);
  if (state != 0) {
    box_code = theme_code_on(box_code);
    mark_code = theme_code_on(mark_code);
    if (state > 0) {
      box_code |= THEME_PLANE_SELECT;
      mark_code |= THEME_PLANE_SELECT;
    }
  }
  if (inactive) {
    box_code = theme_code_inactive(box_code);
    mark_code = theme_code_inactive(mark_code);
  }
  // Above complexity 1 the row's kRowOn flag decides the box's select bit, overriding what the
  // state set; the mark code keeps its own.
  if (theme_complexity(box_code) > 1)
    box_code = (row->flags & kRowOn) ? box_code | THEME_PLANE_SELECT : box_code & ~THEME_PLANE_SELECT;
  const int32_t frame = box_frame(box_code);
  if (theme_frame(box_code) == 0) {
    fill(box, box_code);
  } else {
    const Rect inner = {box.x1 + frame, box.y1 + frame, box.x2 - frame, box.y2 - frame};
    box_fill_framed(&box, &inner, box_code, theme_style(box_code) | (inactive ? 0x220u : 0x20u),
                    box_code);
  }
  if (state != 0) mark_draw(box, state, box_code, mark_code);
}

void list_row_background_draw(ListRow* row, const ListGadget* list, uint32_t kind, bool selected,
                              int32_t arrow_size, int32_t label_end) {
  const uint32_t k = theme_complexity(row->code);
  // Plain themes get no band or arrow here, only the text colour made current.
  if (kind > 7 || k <= 1) {
    draw_set_colour(row->text_colour);
    return;
  }
  if (label_end == -1) {
    // The label's end is measured from the row's origin, so the text's right extent is added to
    // text_x.
    label_end = row->text_x;
    if (row->text && row->length) {
      Rect e{};
      text_extent(row->text, row->length, &e);
      label_end += e.x2;
    }
  }
  const int32_t right = list ? list_width(list) : row->left_margin + row->width;
  const int32_t top = row->top, bottom = row->top + (list ? list->row_height : row->height);
  const uint32_t bits = row->code & (THEME_LOOK_DIALOG | THEME_PLANE_SELECT);
  if (k == 2 || (row->flags & kRowPlainBand)) {
    fill(offset({std::max(row->left_margin, label_end), top, right, bottom}, row), row->background);
  } else {
    const uint32_t band = ((row->flags & kRowOn) ? kBandSelected : kBandByKind[kind]) | bits;
    fill(offset({label_end, top, right, bottom}, row), band);
    // Without a list only the text colour changes. The new colour stays in the row record, so a
    // label drawn afterwards picks it up.
    if (selected) {
      if (list) fill(offset({row->left_margin, top, label_end, bottom}, row), kBandSelected | bits);
      row->text_colour = kBandSelected | THEME_ROLE_TEXT | (row->code & THEME_LOOK_DIALOG);
    }
  }
  // Set after the bands, because fill changes the current colour and a selected row has just
  // replaced text_colour.
  draw_set_colour(row->text_colour);
  if (kind == 0) return;
  Rect arrow;
  const int32_t margin = list ? list->hmargin : 0;
  if (list) {
    // The arrow is dropped rather than drawn over the label: a label ending at 100 with margin 4
    // and arrow size 12 needs right to be at least 120.
    if (label_end + 2 * margin + arrow_size > right) return;
    const int32_t half = list->text_height / 4;
    const int32_t middle = list->row_height / 2;
    arrow = {right - margin - arrow_size / 2 - 2, middle - half, right - margin, middle + half};
  } else {
    const int32_t high = gui_scale(arrow_size) / 2;
    const int32_t middle = row->height / 2;
    // Adding the full height to the top keeps an odd pixel: high 9 around middle 12 gives 8 to 17.
    arrow = {right - arrow_size / 2 - 2, middle - high / 2, right, middle - high / 2 + high};
  }
  const Rect placed = offset(arrow, row);
  symbol_draw_outline(&placed, kind, nullptr);
}
