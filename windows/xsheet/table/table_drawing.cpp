// Painting the x-sheet table: the outer frame, the level heads, the cells with their texts,
// kind marks, note marks, sound waveforms and markers, mover and effect bars; the repaint
// helpers of rows and of the cursor; and the scroll state pushed into the scroll bars and rulers.
#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

#include "compositor/list_rows.h"
#include "display/draw_target.h"
#include "display/theme_fonts.h"
#include "foundation/charmap.h"
#include "gui/backing_store.h"
#include "gui/gadget_draw_frame.h"
#include "gui/rect_ops.h"
#include "gui/scroller.h"
#include "gui/styled_frame.h"
#include "gui/symbols.h"
#include "gui/text_input.h"
#include "gui/theme.h"
#include "gui/widget_support.h"
#include "scene/cell_texts.h"
#include "scene/object_store.h"
#include "sound/sound_item.h"
#include "windows/xsheet/table/frame_ruler.h"
#include "windows/xsheet/table/wave_cells.h"
#include "windows/xsheet/table/xsheet_table.h"

namespace {

constexpr uint64_t kSceneWithheld = kSceneLoading;  // the contents are withheld while it loads

// The second kind byte of an item cell: bit 7 set when bits 2 to 4 hold the item's status.
constexpr uint8_t kItemStatusSet = 0x80;

// The waveform of a sound run: the hilight of the sound level's cells, lighter than the cell
// text drawn over it.
constexpr uint32_t kWaveColour = (49u << 5) | 3u;

bool withheld(const XsheetTable* t) {
  return t->xsheet && t->xsheet->scene && (t->xsheet->scene->flags & kSceneWithheld);
}

void fill(const GadgetDrawFrame* f, Rect r, uint32_t code) {
  if (rect_intersect(&f->area, &r) != STATUS_OK || rect_empty(r)) return;
  widget_fill(f, r, code);
}

// Names and cell texts are in the internal form: they are drawn and measured in the display's
// encoding (an accented letter's escape as the letter).
struct Shown {
  char text[512];
  uint32_t length;
};

Shown shown_form(const char* text) {
  Shown s{};
  text_encode_into(text, s.text, sizeof s.text, nullptr);
  // The length is that of the encoded text, which can differ from the source where an escape
  // becomes one letter.
  s.length = uint32_t(std::strlen(s.text));
  return s;
}

void text_at(const GadgetDrawFrame* f, const char* text, int32_t x, int32_t y, uint32_t font,
             uint32_t colour) {
  if (!text || !*text) return;
  const Shown s = shown_form(text);
  draw_set_font(font);
  draw_set_colour(colour);
  draw_text(s.text, s.length, x - f->ox, y - f->oy);
}

int32_t text_width(const char* text, uint32_t font) {
  Rect e = {0, 0, 0, 0};
  const Shown s = shown_form(text);
  draw_set_font(font);
  if (text_extent(s.text, s.length, &e) != STATUS_OK) return 0;
  return e.x2 - e.x1;
}

// The window span [a, b) of a column.
void column_span(const XsheetTable* t, const TableColumn* c, int32_t* a, int32_t* b) {
  *a = xsheet_table_window_x(t, c->x_start);
  *b = xsheet_table_window_x(t, c->x_end);
  // In a right-to-left table x_start maps to the right-hand end, hence the swap. An empty column
  // gives two equal ends, which callers skip.
  if (*a > *b) std::swap(*a, *b);
}

void head_zone(const GadgetDrawFrame* f, const Rect& r, uint32_t code) {
  if (rect_empty(r)) return;
  const uint32_t style = theme_style(code);
  // o is the zone cut to the area being painted and serves the flat style only. The framed style
  // works from the whole r, so that its borders stay at the zone's own edges.
  Rect o = r;
  if (rect_intersect(&f->area, &o) != STATUS_OK || rect_empty(o)) return;
  if ((style & STYLE_BASE_MASK) == 7) {
    widget_fill(f, o, code);
    if (style & STYLE_OUTLINE) {
      draw_set_colour(theme_role(code, 1));
      // The y comes from r, not o: the cut rectangle may end higher, and the line belongs to the
      // zone's own bottom row.
      draw_line(o.x1 - f->ox, r.y2 - 1 - f->oy, o.x2 - 1 - f->ox, r.y2 - 1 - f->oy);
    }
    return;
  }
  const int32_t fr = theme_frame(code), fv = theme_frame_scaled(code);
  Rect out = widget_shift(f, r);
  // The max keeps the inner rectangle from turning inside out: a zone 3 wide with a frame of 2
  // gets an inner width of 0, not -1.
  Rect in = {out.x1 + fr, out.y1 + fv, std::max(out.x1 + fr, out.x2 - fr),
             std::max(out.y1 + fv, out.y2 - fv)};
  box_fill_framed(&out, &in, code, style, code);
}

void paint_head(XsheetTable* t, const GadgetDrawFrame* f, TableColumn* c, const Rect& in) {
  int32_t a, b;
  column_span(t, c, &a, &b);
  if (a >= b) return;
  const bool rtl = (t->flags & kTableRightToLeft) != 0;
  const int32_t top = in.y1, bottom = in.y1 + t->header_height;
  // A zone [from, to) measured from the column's start side.
  auto zone = [&](int32_t from, int32_t to) {
    // Both ends are held to the column's width, so in a narrow column the later zones shrink to
    // nothing. With a 100 and b 200, zone(0, 4) is 100 to 104, or 196 to 200 when mirrored.
    from = std::min(from, b - a);
    to = std::min(to, b - a);
    return rtl ? Rect{b - to, top, b - from, bottom} : Rect{a + from, top, a + to, bottom};
  };
  // A withheld head is one blank band without zones or texts. The flag on the column records this
  // until a full paint clears it.
  if (withheld(t)) {
    c->flags |= kColumnHeadWithheld;
    fill(f, {a, top, b, bottom}, t->code_head);
    return;
  }
  c->flags &= ~kColumnHeadWithheld;
  const ColumnEntry* level = column_level(c);
  const bool held = (t->flags & kTablePressTracked) != 0;
  const bool fancy_hover = theme_complexity(t->code_sheet) >= 2;
  auto form = [&](uint32_t code, uint32_t part) {
    // The hover look needs the pointer on this part and either a tracked press or a theme of
    // complexity 2 or more; a sizer under a tracked press also takes the "on" form.
    if ((c->flags & kColumnHover) && (t->hover_part & part) && (held || fancy_hover)) {
      code ^= THEME_PLANE_SELECT;
      if (held && (part & (kPartLeftSizer | kPartRightSizer))) code = theme_code_on(code);
    }
    return code;
  };
  const int32_t w = b - a;
  // Each sizer gets at most half the column, so the two cannot overlap: a width of 6 with
  // sizer_width 4 gives 3 and 3.
  const int32_t sizer = std::min(t->sizer_width, w / 2);
  head_zone(f, zone(0, sizer), form(t->code_sizer, kPartLeftSizer));
  // The enable box.
  Rect box_zone = zone(sizer, t->column_width);
  head_zone(f, box_zone, form(t->code_head, kPartEnableBox));
  const bool enabled = (c->flags & kColumnEnabled) != 0;
  if (!rect_empty(box_zone)) {
    const int32_t zh = box_zone.y2 - box_zone.y1;
    // A quarter of the height is left free on each side: in a zone 16 high and at least as wide,
    // inset 4 gives a side of 8. At complexity 0 the inset is 2 and the side 12.
    int32_t inset = zh / 4;
    if (theme_complexity(theme_role(t->code_check, 3)) == 0) inset -= zh / 8;
    const int32_t side = std::max(2, std::min(box_zone.x2 - box_zone.x1, zh) - 2 * inset);
    const int32_t cx = (box_zone.x1 + box_zone.x2) / 2, cy = (box_zone.y1 + box_zone.y2) / 2;
    Rect sq = {cx - side / 2, cy - side / 2, cx - side / 2 + side, cy - side / 2 + side};
    head_zone(f, sq, enabled ? theme_code_on(t->code_check) : t->code_check);
    const uint32_t level_of_mark = theme_complexity(t->code_check_on);
    // At complexity 0 no mark is drawn, and only the "on" form of the box shows that the level is
    // enabled.
    if (enabled && level_of_mark > 0) {
      draw_set_colour(t->code_check_on);
      const int32_t x1 = sq.x1 + 2 - f->ox, y1 = sq.y1 + 2 - f->oy, x2 = sq.x2 - 3 - f->ox,
                    y2 = sq.y2 - 3 - f->oy;
      if (level_of_mark == 1) {
        draw_line_twin(x1, y1, x2, y2);
        draw_line_twin(x1, y2, x2, y1);
      } else if (level_of_mark == 2) {
        const int32_t mx = (x1 + x2) / 2, my = (y1 + y2) / 2;
        const DrawPoint diamond[4] = {{mx, y1}, {x2, my}, {mx, y2}, {x1, my}};
        draw_fill_polygon(diamond, 4);
      } else {
        const DrawPoint tick[6] = {{x1, (y1 + y2) / 2},     {(x1 + x2) / 2 - 1, y2},
                                   {x2, y1},               {x2, y1 + 1},
                                   {(x1 + x2) / 2 - 1, y2 - 1}, {x1, (y1 + y2) / 2 - 1}};
        draw_polyline(tick, 6);
      }
    }
  }
  // In a narrow column the right sizer starts no earlier than the end of the enable box, so the
  // box keeps its place while the identifier and the name shrink to nothing.
  const int32_t right_sizer_from = std::max(t->column_width, w - sizer);
  Rect id = zone(t->column_width, std::min(c->id_end, right_sizer_from));
  head_zone(f, id, form(t->code_head, kPartIdentifier));
  Rect name = zone(std::min(c->id_end, right_sizer_from), right_sizer_from);
  head_zone(f, name, form(t->code_head, kPartName));
  head_zone(f, zone(right_sizer_from, w), form(t->code_sizer, kPartRightSizer));
  // Texts, clipped to the column by the zones' order: label, then name.
  char label[5] = {};
  // Four bytes go into a zeroed array of five, so the label ends in a null even when all four are
  // in use.
  if (level->column) std::memcpy(label, level->column->content_name, 4);
  // Mirrored, the id_end terms cancel and the label's right end lies id_x before b: with b 200,
  // id_x 6 and a label 20 wide it starts at 174.
  const int32_t id_x = rtl ? b - c->id_end + (c->id_end - c->id_x - text_width(label, t->code_head_hilight)) : a + c->id_x;
  if (!rect_empty(id)) text_at(f, label, id_x, top + c->id_y, t->code_head_hilight, theme_role(t->code_head, 2));
  if (!rect_empty(name) && level->name) {
    const int32_t nx = rtl ? name.x2 - (c->name_x - c->id_end) - text_width(level->name, t->code_head_text)
                           : a + c->name_x;
    // A mirrored name too long for its zone would start to the left of it; the max pins it to the
    // zone's left edge.
    text_at(f, level->name, std::max(nx, name.x1), top + c->name_y, t->code_head_text,
            theme_role(t->code_head, 2));
  }
  if (c->flag_text[0]) {
    Rect e = {0, 0, 0, 0};
    draw_set_font(t->code_head_text);
    text_extent(c->flag_text, uint32_t(std::strlen(c->flag_text)), &e);
    const int32_t th = e.y2 - e.y1 + 2;
    Rect strip = {a + sizer, bottom - th, b - sizer, bottom};
    // The strip is left out when it would reach the upper half of the head: in a head of 40, a
    // strip of 14 is drawn and one of 22 is not.
    if (strip.y1 > top + t->header_height / 2) {
      head_zone(f, strip, t->code_head_tag);
      text_at(f, c->flag_text, strip.x1 + 2, strip.y1 + 1 - e.y1, t->code_head_text,
              theme_role(t->code_head_tag, 2));
    }
  }
}

// A cell's band and the ink of what is drawn over it (its text, hold line and bars).
struct CellLook {
  uint32_t band;
  uint32_t ink;
};

// The band with the text role of its own code, as the list views draw their current row: the
// cursor, the row highlight and the selection carry a text colour of their own for their fill.
CellLook band_with_ink(uint32_t band) { return {band, theme_role(band, THEME_ROLE_TEXT)}; }

// Cell backgrounds: the forms of the sheet, list and cursor codes by the row's state. A held
// row (inside a run that names something) takes the other look of the sheet than the run's first
// row, and keeps the ink of the run's first row; an empty row is no run of anything and keeps
// the plain form.
CellLook cell_look_for(XsheetTable* t, TableColumn* c, uint32_t frame, bool held) {
  const uint32_t dialog = t->code_sheet & THEME_LOOK_DIALOG;
  // The highlighted row follows the partner's cursor when the partner is the active table and
  // shows one, so the same row is lit in both tables.
  XsheetTable* cursor_owner = t;
  if (t->partner && (t->partner->flags & (kTableActive | kTableCursorShown)) ==
                        (kTableActive | kTableCursorShown))
    cursor_owner = t->partner;
  const bool cursor_shown = (cursor_owner->flags & kTableCursorShown) != 0;
  // The order of the tests is the precedence: cursor cell, highlighted row, selected block, plain
  // sheet. A selected cell on a highlighted row therefore shows the highlight.
  if (cursor_shown && frame == cursor_owner->cursor_row) {
    if (c == t->cursor_column && (t->flags & kTableCursorShown))
      return band_with_ink((t->flags & kTableLit) ? (t->code_cursor & ~THEME_LOOK_DIALOG) | dialog
                                                  : t->code_cursor | THEME_LOOK_DIALOG);
    if (t->row_highlight && *t->row_highlight) return band_with_ink(t->code_list | THEME_PLANE_SELECT);
  }
  if ((c->flags & kColumnSelected) && frame >= t->selection_first && frame <= t->selection_last)
    return band_with_ink(t->code_sheet | THEME_PLANE_SELECT);
  // The ink is fixed here from the plain sheet code. The two steps below alter only the band: odd
  // frames take another role at complexity above 3, and held rows flip the dialog bit from
  // complexity 2 on.
  CellLook look = band_with_ink(t->code_sheet);
  if (theme_complexity(t->code_sheet) > 3 && (frame & 1)) look.band = theme_role(look.band, 3);
  if (held && theme_complexity(t->code_sheet) >= 2) look.band ^= THEME_LOOK_DIALOG;
  return look;
}

// The hold line of a held row: a line down the cell from where the run's text starts, joined to
// the rows above and below it, so that the exposure reads as continuing.
void draw_hold_line(XsheetTable* t, const GadgetDrawFrame* f, const Rect& cell, uint32_t ink) {
  const int32_t x = cell.x1 + t->cell_text_x + t->cell_pad_x;
  if (x >= cell.x2) return;
  draw_set_colour(ink);
  draw_line(x - f->ox, cell.y1 - f->oy, x - f->ox, cell.y2 - 1 - f->oy);
}

void draw_wave(XsheetTable* t, const GadgetDrawFrame* f, const Rect& cell, const WaveRow& w, uint32_t ink) {
  // Markers get at most half of the cell. In a cell 100 wide, a widest marker of 40 is drawn and
  // the wave stops short of it; one of 60 drops all the markers and leaves their room to the wave.
  const int32_t text_room = w.marker_count ? (cell.x2 - cell.x1) / 2 : 0;
  int32_t marker_width = 0;
  for (int32_t i = 0; i < w.marker_count; ++i)
    marker_width = std::max(marker_width, text_width(w.markers[i], t->code_cell_text));
  const bool markers_fit = w.marker_count && marker_width <= text_room;
  const int32_t x1 = cell.x1 + t->cell_text_x;
  const int32_t x2 = (markers_fit ? cell.x2 - marker_width - 2 * t->cell_pad_x : cell.x2 - t->cell_pad_x);
  if (w.channels > 0 && x2 - x1 >= 2) {
    draw_set_colour(kWaveColour);
    // Each channel swings around the middle of a lane of its own: 90 pixels and two channels give
    // lanes of 45, with 22 to either side.
    const int32_t lane = (x2 - x1) / w.channels;
    for (int32_t ch = 0; ch < w.channels; ++ch) {
      const int32_t l0 = x1 + ch * lane, mid = l0 + lane / 2, half = lane / 2;
      for (int32_t p = 0; p < w.rows; ++p) {
        const int32_t y = cell.y1 + p;
        if (y < f->area.y1 || y >= f->area.y2) continue;
        // Values are scaled from the 16-bit range to half a lane: 16384 with half 22 lands 11 to
        // the right of the middle.
        const int32_t a = mid + int32_t(std::clamp<int64_t>(w.low[ch][p], -32768, 32767) * half / 32768);
        const int32_t b = mid + int32_t(std::clamp<int64_t>(w.high[ch][p], -32768, 32767) * half / 32768);
        // One row of pixels per entry, from its low to its high; the + 1 keeps a single pixel
        // where the two are equal.
        Rect r = {a, y, b + 1, y + 1};
        if (rect_intersect(&f->area, &r) == STATUS_OK && !rect_empty(r)) {
          Rect s = widget_shift(f, r);
          draw_fill_rect(&s);
        }
      }
    }
  }
  if (markers_fit) {
    Rect e = {0, 0, 0, 0};
    draw_set_font(t->code_cell_text);
    for (int32_t i = 0; i < w.marker_count; ++i) {
      text_extent(w.markers[i], uint32_t(std::strlen(w.markers[i])), &e);
      const int32_t tw = e.x2 - e.x1;
      text_at(f, w.markers[i], cell.x2 - t->cell_pad_x - tw, cell.y1 + t->cell_text_y - e.y1 + i * (e.y2 - e.y1),
              t->code_cell_text, ink);
    }
  }
}

void draw_mover(XsheetTable* t, const GadgetDrawFrame* f, const Rect& cell, uint32_t code,
                uint32_t offset, uint32_t length, uint32_t ink) {
  // The two halves of the byte are the keys at the run's start and end. They are compared only for
  // direction: a smaller start makes the line run to the right on its way down.
  const uint8_t pair = cell_key_pair(code);
  const int32_t k0 = pair >> 4, k1 = pair & 0xF;
  const int32_t span = std::max(2, (cell.x2 - cell.x1) / 4 - 2 * t->cell_pad_x);
  const int32_t base = cell.x2 - t->cell_pad_x - span;
  draw_set_colour(ink);
  if (k0 == k1) {
    const int32_t x = base + span / 2;
    draw_line(x - f->ox, cell.y1 - f->oy, x - f->ox, cell.y2 - 1 - f->oy);
    return;
  }
  const int32_t period = cell_is_id(code) ? 4 : 2 + int32_t((code >> 7) & 7);
  for (int32_t y = cell.y1; y < cell.y2; ++y) {
    // Counted in pixels from the run's first row, not the cell's, so that slope and dots continue
    // from cell to cell. With rows of 10, length 4 and offset 2, the third pixel is 22 of 40; a
    // span of 20 then gives base + 11, or base + 9 when running left.
    const int64_t along = int64_t(offset) * (cell.y2 - cell.y1) + (y - cell.y1);
    const int64_t whole = std::max<int64_t>(1, int64_t(length) * (cell.y2 - cell.y1));
    // The first half of each period is drawn, rounded up: 2 pixels of 4, or 2 of 3.
    if (((along / 1) % period) >= (period + 1) / 2) continue;
    const int32_t x = base + int32_t((k0 < k1 ? along : whole - along) * span / whole);
    draw_point(x - f->ox, y - f->oy);
  }
  if (offset + 1 == length) draw_line(base - f->ox, cell.y2 - 1 - f->oy, base + span - f->ox, cell.y2 - 1 - f->oy);
}

void draw_effect(XsheetTable* t, const GadgetDrawFrame* f, const Rect& cell, uint32_t code, uint32_t ink) {
  const int32_t span = std::max(2, (cell.x2 - cell.x1) / 4 - 2 * t->cell_pad_x);
  const int32_t x = cell.x2 - t->cell_pad_x - span;
  const int32_t h = std::max(1, (cell.y2 - cell.y1 - 2 * t->cell_pad_y) / 2);
  // The bytes are inverted: 0 gives a full bar and 255 a length of 0, which is drawn as one pixel.
  // With a span of 20, a byte of 51 gives 204 * 20 / 255 = 16.
  const int32_t lengths[2] = {int32_t((255 - (code & 0xFF)) * span / 255),
                              int32_t((255 - ((code >> 8) & 0xFF)) * span / 255)};
  draw_set_colour(ink);
  for (int i = 0; i < 2; ++i) {
    Rect bar = {x, cell.y1 + t->cell_pad_y + i * h, x + std::max(1, lengths[i]), cell.y1 + t->cell_pad_y + (i + 1) * h - 1};
    if (rect_intersect(&f->area, &bar) != STATUS_OK || rect_empty(bar)) continue;
    Rect s = widget_shift(f, bar);
    if (code & 0x800000) {
      draw_fill_rect(&s);
    } else {
      const DrawPoint p[5] = {{s.x1, s.y1}, {s.x2 - 1, s.y1}, {s.x2 - 1, s.y2 - 1}, {s.x1, s.y2 - 1}, {s.x1, s.y1}};
      draw_polyline(p, 5);
    }
  }
}

// Paints the rows of a column within a window clip, each row through an off-screen buffer of its
// own that is then copied into place, so that no row is seen half drawn.
void paint_cells(TableColumn* c, const Rect& clip, uint32_t f0, uint32_t n, int32_t y0, int32_t x) {
  XsheetTable* t = c->table;
  const int32_t width = c->x_end - c->x_start;
  const int32_t rh = t->row_height;
  const uint32_t rate = xsheet_table_frame_rate(t);
  ColumnEntry* level = column_level(c);
  ExposureColumn* e = level->column;
  // With no contents to show, cells get the plain sheet or cursor fill, without highlight or
  // selection. The flag is set only while the scene is withheld, not for a level that has no
  // column.
  if (withheld(t) || !e) {
    if (withheld(t)) c->flags |= kColumnCellsWithheld;
    for (uint32_t i = 0; i < n; ++i) {
      const uint32_t frame = f0 + i;
      const bool cursor = (t->flags & kTableCursorShown) && c == t->cursor_column && frame == t->cursor_row;
      const Rect cell = {x, y0 + int32_t(i) * rh, x + width, y0 + int32_t(i + 1) * rh};
      GadgetDrawFrame rf;
      if (!gadget_draw_begin(&t->gadget, &cell, &clip, &rf)) continue;
      fill(&rf, cell, cursor ? t->code_cursor : t->code_sheet);
      gadget_draw_end(&rf);
    }
    return;
  }
  c->flags &= ~kColumnCellsWithheld;
  ColumnCursor cursor;
  const bool have_cursor = column_cursor_init(&cursor, e, f0) == STATUS_OK;
  PathContext context = path_context_at(t->xsheet->scene, 0);
  for (uint32_t i = 0; i < n; ++i) {
    const uint32_t frame = f0 + i;
    const int32_t y = y0 + int32_t(i) * rh;
    // Rows past the column's end, or without a run, get code 0 and are painted as empty.
    ExposureRun* run = have_cursor && frame < e->total_length ? column_cursor_run(&cursor) : nullptr;
    const uint32_t code = run ? run->code : 0;
    const uint32_t offset = run ? cursor.offset : 0;
    const uint32_t length = run ? run->length : 0;
    const Rect cell = {x, y, x + width, y + rh};
    GadgetDrawFrame rf;
    if (!gadget_draw_begin(&t->gadget, &cell, &clip, &rf)) {
      // The run cursor must advance for a row that is not drawn as well; otherwise the rows after
      // it would show the contents of an earlier frame.
      if (have_cursor && frame < e->total_length) column_cursor_seek_forward(&cursor, 1);
      continue;
    }
    const GadgetDrawFrame* f = &rf;
    const bool held = code && offset > 0;
    const CellLook look = cell_look_for(t, c, frame, held);
    fill(f, cell, look.band);
    // Note mark.
    if (level_row_note(e, frame)) {
      const int32_t bx1 = x + t->cell_pad_x + 1, by1 = y + t->cell_pad_y + 1, bx2 = x + t->cell_text_x,
                    by2 = y + rh;
      draw_set_colour(t->code_tip_hilight);
      const DrawPoint tri[3] = {{bx1 - f->ox, (by1 + by2) / 2 - f->oy},
                                {(bx1 + bx2) / 2 - f->ox, by1 - f->oy},
                                {bx2 - 1 - f->ox, by2 - 1 - f->oy}};
      draw_fill_polygon(tri, 3);
    }
    uint8_t kind[2] = {0, 0};
    // This call also fills kind, on which the status band, the graphics and the kind mark below
    // depend; an empty cell leaves both bytes 0.
    const char* text = code ? cell_text_format(&context, code, kCellTextDisplay, e->remap, kind) : nullptr;
    if ((t->flags & kTableKindMarks) && (kind[1] & kItemStatusSet)) {
      // The item's status as a band of its kind across the mark area, under the kind symbol.
      const Rect band = widget_shift(f, {x + t->cell_pad_x + 1, y + t->cell_pad_y + 1, x + t->cell_text_x, y + rh});
      if (band.x2 > band.x1) {
        ListRow row{};
        row.x = band.x1;
        row.y = band.y1;
        row.width = band.x2 - band.x1;
        row.height = band.y2 - band.y1;
        row.code = row.background = t->code_sheet;
        row.text_colour = theme_role(t->code_sheet, 2);
        list_row_background_draw(&row, nullptr, (kind[1] >> 2) & 7, false, row.height / 2, 0);
      }
    }
    // The graphic content lies under the kind mark and the cell text, so that a waveform that
    // spans the cell leaves its text readable.
    bool graphic = false;
    if (code && (t->flags & kTableGraphicCells)) {
      // One and a half times the text offset must fit in half the cell: an offset of 20 passes at
      // width 80 (30 against 40) and fails at 50 (30 against 25). Where it fails, a held row gets
      // the hold line instead.
      if (kind[0] == 'S' && t->cell_text_x + t->cell_text_x / 2 <= width / 2) {
        graphic = true;
        const uint32_t id = column_resolve_code(e, code) & ~0xFFFu;
        ObjectSlot* slot = object_slot_find(t->xsheet->scene, id);
        AttributeRecord* item = slot ? object_head(slot) : nullptr;
        if (item && item->tag == kSoundKind) {
          // One static buffer serves all calls and is refilled for each row just before it is
          // drawn, so this painting must not run on two threads at once.
          static WaveRow row;
          WaveCacheSlot* cache = wave_slot_take(t, code, item);
          wave_row_compute(t, cache, item, code, rate, offset, rh, &row);
          draw_wave(t, f, cell, row, look.ink);
        }
      } else if (kind[0] == 'M') {
        graphic = true;
        draw_mover(t, f, cell, code, offset, length, look.ink);
      } else if (cell_is_effect(code) && (code < 0x5F000000u || code > 0x5FFFFFFFu)) {
        graphic = true;
        draw_effect(t, f, cell, code, look.ink);
      }
    }
    // Runs whose graphic content shows their course carry no hold line of their own. The line is
    // drawn at every complexity of the theme: a plain theme's held rows have no other look.
    if (held && !graphic) draw_hold_line(t, f, cell, look.ink);
    // offset counts from the run's own start, so a repaint that begins inside a run does not write
    // the mark and the text a second time.
    if (code && offset == 0) {
      // kind[0] is tested first because strchr finds the terminating null when asked for 0, which
      // would let a cell without a kind through.
      if ((t->flags & kTableKindMarks) && kind[0] && std::strchr("DEMPSX", kind[0])) {
        Rect mark = {x + t->cell_pad_x + 1, y + t->cell_pad_y + 1, x + t->cell_text_x, y + rh - t->cell_pad_y};
        Rect s = widget_shift(f, mark);
        draw_set_colour(symbol_theme_code(kind[0], (t->flags & kTableFancy) ? c->mode : 0));
        symbol_draw(&s, kind[0], (t->flags & kTableFancy) ? c->mode : 0, nullptr);
      }
      if (text && *text) {
        Rect e2 = {0, 0, 0, 0};
        draw_set_font(t->code_cell_text);
        text_extent(text, uint32_t(std::strlen(text)), &e2);
        text_at(f, text, x + t->cell_text_x, y + t->cell_text_y - e2.y1, t->code_cell_text, look.ink);
      }
    }
    // info_cell is a by-product of painting: it holds the hovered cell's code, resolved code,
    // place in the run and run length as of the last time that cell was painted.
    if (c == t->hover_column && frame == t->hover_row) {
      t->info_cell[0] = code;
      t->info_cell[1] = code ? column_resolve_code(e, code) : 0;
      t->info_cell[2] = offset;
      t->info_cell[3] = length;
    }
    gadget_draw_end(&rf);
    if (have_cursor && frame < e->total_length) column_cursor_seek_forward(&cursor, 1);
  }
}

// Fills the parts of the inside that no column covers: the strip before the first column, the
// gaps between columns and the strip after the last. They are drawn straight into the window,
// around a tip the window shows.
void fill_gaps(XsheetTable* t, const GadgetDrawFrame* f, const Rect& inside) {
  auto gap_fill = [&](Rect r, uint32_t code) {
    if (rect_intersect(&f->area, &r) != STATUS_OK || rect_empty(r)) return;
    draw_set_colour(code);
    window_fill_rect(&r, f->window);
  };
  std::vector<std::pair<int32_t, int32_t>> spans;
  for (TableColumn* c = t->columns; c; c = c->next) {
    int32_t a, b;
    column_span(t, c, &a, &b);
    if (a < b) spans.emplace_back(a, b);
  }
  // The sweep below needs the spans from left to right, while the column list runs the other way
  // across the window in a right-to-left table.
  std::sort(spans.begin(), spans.end());
  // With the inside from 0 to 300 and columns at 10 to 100 and 104 to 200, the fills are 0 to 10,
  // 100 to 104 and 200 to 300. The max in the loop keeps x from going back for a column scrolled
  // out on the left.
  int32_t x = inside.x1;
  for (const auto& [a, b] : spans) {
    if (a > x) gap_fill({x, inside.y1, std::min(a, inside.x2), inside.y2}, t->gadget.box.theme_code);
    x = std::max(x, b);
  }
  if (x < inside.x2) gap_fill({x, inside.y1, inside.x2, inside.y2}, t->gadget.box.theme_code);
}

// The outer frame is drawn strip by strip and each head and each row through an off-screen
// buffer of its own, then copied into place; the gaps between the columns are filled in the
// window.
void outer_frame_draw(const GadgetDrawFrame* f, void* data) {
  auto* t = static_cast<XsheetTable*>(data);
  const uint32_t look = t->gadget.box.theme_code | ((t->flags & kTableLit) ? THEME_PLANE_SELECT : 0);
  Rect out = widget_shift(f, t->gadget.box.rect);
  Rect inner = widget_shift(f, xsheet_table_inner(t));
  frame_draw_styled(&out, &inner, look, theme_style(look), look);
}

void repaint_in(XsheetTable* t, const Rect* rect) {
  GadgetDrawFrame f;
  if (!gadget_draw_begin_direct(&t->gadget, &t->gadget.box.rect, rect, &f)) return;
  const Rect in = xsheet_table_inner(t);
  if (f.area.x1 < in.x1 || f.area.y1 < in.y1 || f.area.x2 > in.x2 || f.area.y2 > in.y2)
    gadget_ring_draw(&t->gadget, in, &f.area, outer_frame_draw, t);
  Rect inside = in;
  const bool within = rect_intersect(&f.area, &inside) == STATUS_OK && !rect_empty(inside);
  if (within) {
    fill_gaps(t, &f, inside);
    if (t->row_height <= 0) fill(&f, {inside.x1, std::max(inside.y1, in.y1 + t->header_height), inside.x2, inside.y2},
                                 t->gadget.box.theme_code);
  }
  // The direct frame is closed here, before the rows and heads open buffered frames of their own.
  gadget_draw_end(&f);
  if (!within) return;
  const int32_t cells_top = in.y1 + t->header_height;
  for (TableColumn* c = t->columns; c; c = c->next) {
    int32_t a, b;
    column_span(t, c, &a, &b);
    if (a >= b || b <= inside.x1 || a >= inside.x2) continue;
    // The test on row_height also guards the divisions below.
    if (inside.y2 <= cells_top || t->row_height <= 0) continue;
    const int32_t top = std::max(inside.y1, cells_top);
    const int32_t first_y = xsheet_table_row_y(t, t->first_row);
    // Pixels are turned into rows: with first_row 10 at y 40, rows of 16 and a strip from 60 to
    // 100, rows 11 to 13 are painted. y2 is exclusive, hence the - 1 in the next line.
    const uint32_t from = t->first_row + uint32_t(std::max(0, (top - first_y) / t->row_height));
    const uint32_t to = std::min(t->last_row, t->first_row + uint32_t(std::max(0, (inside.y2 - 1 - first_y) / t->row_height)));
    if (from > to) continue;
    // The clip starts at cells_top, so that a first row scrolled partly out of view does not draw
    // over the heads.
    Rect clip = {a, cells_top, b, in.y2};
    if (rect_intersect(&inside, &clip) != STATUS_OK || rect_empty(clip)) continue;
    paint_cells(c, clip, from, to - from + 1, xsheet_table_row_y(t, from), a);
  }
  if (inside.y1 < cells_top) {
    for (TableColumn* c = t->columns; c; c = c->next) {
      int32_t a, b;
      column_span(t, c, &a, &b);
      if (a >= b || b <= inside.x1 || a >= inside.x2) continue;
      const Rect head = {a, in.y1, b, std::min(in.y2, cells_top)};
      GadgetDrawFrame hf;
      if (!gadget_draw_begin(&t->gadget, &head, &inside, &hf)) continue;
      // The inside is passed uncut, since the zones are laid out from its top edge; the area of hf
      // does the clipping.
      paint_head(t, &hf, c, in);
      gadget_draw_end(&hf);
    }
  }
}

}  // namespace

void xsheet_table_repaint(XsheetTable* t, const Rect* rect) {
  if (!(t->gadget.flags & GADGET_ACTIVE) || !t->gadget.window) return;
  if (t->flags & kTableEditRectPending) {
    // Only the parts outside the editor's rectangle.
    const Rect in = rect ? *rect : t->gadget.box.rect;
    const Rect& e = t->edit_rect;
    // For a rectangle of 0 to 100 both ways and an editor at x 20 to 60, y 40 to 56: full-width
    // strips at y 0 to 40 and 56 to 100, then x 0 to 20 and 60 to 100 beside the editor. Empty
    // ones are skipped below.
    const Rect parts[4] = {{in.x1, in.y1, in.x2, std::min(in.y2, e.y1)},
                           {in.x1, std::max(in.y1, e.y2), in.x2, in.y2},
                           {in.x1, std::max(in.y1, e.y1), std::min(in.x2, e.x1), std::min(in.y2, e.y2)},
                           {std::max(in.x1, e.x2), std::max(in.y1, e.y1), in.x2, std::min(in.y2, e.y2)}};
    for (const Rect& p : parts)
      if (!rect_empty(p)) repaint_in(t, &p);
    // The open editor is drawn in its rectangle: it is no gadget of the window's own.
    auto* editor = reinterpret_cast<InputGadget*>(t->edit_field);
    Rect inside = e;
    if ((t->flags & kTableEditorOpen) && editor && (editor->gadget.flags & GADGET_ACTIVE) &&
        rect_intersect(&in, &inside) == STATUS_OK && !rect_empty(inside))
      input_draw(editor, &inside);
    return;
  }
  repaint_in(t, rect);
}

void xsheet_table_paint_column(TableColumn* c, const Rect* clip, uint32_t first_frame,
                               uint32_t count, int32_t y, int32_t x) {
  XsheetTable* t = c->table;
  if (!t || count == 0) return;
  // A null clip stands for the whole gadget box. The rows are placed by the given y and x, not by
  // the table's scroll position.
  Rect area = t->gadget.box.rect;
  if (clip && (rect_intersect(clip, &area) != STATUS_OK || rect_empty(area))) return;
  paint_cells(c, area, first_frame, count, y, x);
}

void xsheet_table_repaint_rows(XsheetTable* t, TableColumn* c, uint32_t first, uint32_t count) {
  // A count of 0 means from first down to the bottom of the table.
  if (!c || t->row_height <= 0) return;
  ExposureColumn* e = column_level(c)->column;
  if ((t->flags & (kTableGraphicCells | kTableWholeRuns)) == (kTableGraphicCells | kTableWholeRuns) && e &&
      first < e->total_length) {
    ColumnCursor cursor;
    if (column_cursor_init(&cursor, e, first) == STATUS_OK) {
      if (ExposureRun* run = column_cursor_run(&cursor)) {
        uint8_t kind[2] = {0, 0};
        PathContext context = path_context_at(t->xsheet->scene, 0);
        cell_text_format(&context, run->code, kCellTextDisplay, e->remap, kind);
        if (kind[0] == 'M' || cell_is_effect(run->code)) {
          // Such a run is repainted whole: for a run of 8 from frame 20, a request for 2 rows at
          // 23 becomes 8 rows at 20, and one for 12 becomes 15. A count of 0 stays 0.
          const uint32_t start = first - cursor.offset;
          if (count) count = std::max(count + (first - start), run->length);
          first = start;
        }
      }
    }
  }
  const Rect in = xsheet_table_inner(t);
  int32_t a, b;
  column_span(t, c, &a, &b);
  const int32_t cells_top = in.y1 + t->header_height;
  const int32_t y1 = first <= t->first_row ? cells_top : xsheet_table_row_y(t, first);
  int32_t y2 = in.y2;
  if (count) {
    // Added in 64 bits because the sum can pass 32. A range that ends above the view paints
    // nothing; one that goes beyond last_row keeps y2 at the bottom of the inside.
    const uint64_t end = uint64_t(first) + count;
    if (end <= t->first_row) return;
    if (end <= uint64_t(t->last_row) + 1) y2 = std::min(in.y2, xsheet_table_row_y(t, uint32_t(end)));
  }
  if (first > t->last_row) return;
  Rect r = {std::max(a, in.x1), std::max(y1, cells_top), std::min(b, in.x2), y2};
  if (!rect_empty(r)) xsheet_table_repaint(t, &r);
}

void xsheet_table_repaint_cursor(XsheetTable* t, TableColumn* c, uint32_t row, int32_t form) {
  // Form 2 is not raised here, so it repaints the single cell even where there is a row highlight.
  if (form == 0 && t->row_highlight) form = 1;
  for (FrameRuler* r : {t->ruler_a, t->ruler_b}) {
    if (!r || !(r->gadget.flags & GADGET_ACTIVE) || (r->gadget.flags & GADGET_TOO_SMALL)) continue;
    if (row < t->first_row || row > t->last_row) continue;
    const int32_t y = xsheet_table_row_y(t, row);
    Rect slot = r->gadget.box.rect;
    if (r->ruler_flags & kRulerAlongX) {
      // On a ruler lying along x, the row's distance below the first row becomes a distance to the
      // right: with x1 10, lead 5, distance 48 and first_offset 4 the slot begins at 59.
      slot.x1 = r->gadget.box.rect.x1 + r->lead + (y - xsheet_table_row_y(t, t->first_row)) - r->first_offset;
      slot.x2 = slot.x1 + t->row_height;
    } else {
      slot.y1 = y;
      slot.y2 = y + t->row_height;
    }
    frame_ruler_update(r, &slot);
  }
  if (row < t->first_row || row > t->last_row) return;
  const Rect in = xsheet_table_inner(t);
  const int32_t y = xsheet_table_row_y(t, row);
  if (form == 1) {
    Rect band = {in.x1, std::max(y, in.y1 + t->header_height), in.x2, std::min(in.y2, y + t->row_height)};
    xsheet_table_repaint(t, &band);
    if (t->partner) {
      const Rect pin = xsheet_table_inner(t->partner);
      const int32_t py = xsheet_table_row_y(t->partner, row);
      Rect pband = {pin.x1, std::max(py, pin.y1 + t->partner->header_height), pin.x2,
                    std::min(pin.y2, py + t->partner->row_height)};
      if (row >= t->partner->first_row) xsheet_table_repaint(t->partner, &pband);
    }
    return;
  }
  if (c) xsheet_table_repaint_rows(t, c, row, 1);
}

void xsheet_table_scrollbars_update(XsheetTable* t) {
  if (ScrollerGadget* h = t->hscrollbar) {
    auto* v = static_cast<RangeValue*>(h->gadget.value);
    const Rect in = xsheet_table_inner(t);
    const uint32_t visible = uint32_t(std::max(1, in.x2 - in.x1));
    uint32_t position = 0, total = visible;
    if (t->columns) {
      const TableColumn* last = t->columns;
      while (last->next) last = last->next;
      // A view scrolled to before the first column takes the origin with it, which keeps the
      // position from going negative: columns from 0 to 500 with scroll_x -20 give total 520 and
      // position 0, and scroll_x 120 gives 500 and 120.
      const int32_t origin = std::min(t->columns->x_start, t->scroll_x);
      t->scroll_x_origin = origin;
      total = uint32_t(std::max(0, last->x_end - origin));
      if (t->flags & kTableRightToLeft) {
        // Mirrored, the position counts from the last column's end: 500 - 200 visible - 120
        // scrolled = 180, and 0 once the view reaches past that end.
        const int64_t p = int64_t(last->x_end) - visible - t->scroll_x;
        position = int64_t(total) < int64_t(visible) + (t->scroll_x - origin) ? 0 : uint32_t(std::max<int64_t>(0, p));
      } else {
        position = uint32_t(t->scroll_x - origin);
      }
    }
    if (v && (v->position != position || v->total != total || v->visible != visible)) {
      v->position = position;
      v->total = total;
      v->visible = visible;
      notify_value(&h->gadget);
    }
  }
  xsheet_table_vertical_bar(t);
}

void xsheet_table_rulers_follow(XsheetTable* t) {
  for (FrameRuler* r : {t->ruler_a, t->ruler_b}) {
    if (!r) continue;
    auto* v = static_cast<RulerValue*>(r->gadget.value);
    // A ruler that already stands at this row and offset gets no notice, so repeated calls cost
    // nothing more than the comparison.
    if (!v || (v->first_frame == t->first_row && v->offset == t->first_row_offset)) continue;
    v->first_frame = t->first_row;
    v->offset = t->first_row_offset;
    notify_value(&r->gadget);
  }
}

Status xsheet_table_reveal_cursor(XsheetTable* t) {
  // The answer is STATUS_OK when nothing moved and STATUS_NONE when the scroll fields changed.
  // Nothing is painted here, so a caller saves the old position beforehand and repaints from it.
  if (!(t->flags & kTableActive) || (t->flags & kTableNoReveal)) return STATUS_OK;
  Status answer = STATUS_OK;
  const Rect in = xsheet_table_inner(t);
  // With this flag the hovered column is brought into view instead of the cursor's, and the rows
  // are left alone.
  const bool resized = (t->flags & kTableRevealResized) != 0;
  TableColumn* c = resized ? t->hover_column : t->cursor_column;
  const int32_t h = in.y2 - in.y1 - t->header_height;
  if (!resized && h > 0 && t->row_height > 0) {
    const int32_t rh = t->row_height;
    const uint32_t margin = h >= 8 * rh ? 2 : h >= 4 * rh ? 1 : 0;
    const uint32_t row = t->cursor_row;
    // A row cut at the edge does not count towards the margin: first_row 10 with margin 2 gives a
    // limit of 12, or 13 when row 10 is cut.
    const uint64_t top_limit = uint64_t(t->first_row) + margin + (t->first_row_offset > 0 ? 1 : 0);
    const int64_t bottom_limit = int64_t(t->last_row) - margin - (t->last_row_cut > 0 ? 1 : 0);
    if (row < top_limit) {
      const uint32_t first = row >= margin ? row - margin : 0;
      // Near the top there may be nothing left to move: row 1 with the view already at 0 is under
      // the limit, yet the answer stays STATUS_OK.
      if (first != t->first_row || t->first_row_offset != 0) {
        t->first_row = first;
        t->first_row_offset = 0;
        answer = STATUS_NONE;
      }
    } else if (int64_t(row) > bottom_limit) {
      // The cursor row ends `margin` rows above the bottom of the cell area.
      const int64_t bottom = (int64_t(row) + 1 + margin) * rh;
      // Row 30 with margin 2 and rows of 16 in a height of 200: bottom is 528 and top 328, hence
      // first_row 20 and offset 8.
      const int64_t top = std::max<int64_t>(0, bottom - h);
      t->first_row = uint32_t(top / rh);
      t->first_row_offset = int32_t(top % rh);
      answer = STATUS_NONE;
    }
    xsheet_table_rows_fit(t);
  }
  if (c && !(t->flags & kTableSingleLevel)) {
    const int32_t W = in.x2 - in.x1;
    const int32_t before = t->scroll_x;
    if (!(t->flags & kTableRightToLeft)) {
      // The min shows a column wider than the view from its start: 300 to 600 in a width of 200
      // scrolls to 300, not 400.
      if (c->x_start < t->scroll_x) t->scroll_x = c->x_start;
      else if (c->x_end > t->scroll_x + W) t->scroll_x = std::min(c->x_end - W, c->x_start);
    } else {
      // Mirrored, the x_end side is tested first, and a column wider than the view lines up at its
      // x_end.
      if (c->x_end > t->scroll_x + W) t->scroll_x = c->x_end - W;
      else if (c->x_start < t->scroll_x) t->scroll_x = std::max(c->x_end - W, c->x_start);
    }
    if (t->scroll_x != before) answer = STATUS_NONE;
  }
  return answer;
}
