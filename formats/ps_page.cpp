// The PostScript prolog and page set-up of a text job, and the drawing codes of a row.
#include "formats/ps_page.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "files/printer_state.h"
#include "formats/image_page.h"
#include "formats/print_cell_marks.h"
#include "gui/symbols.h"
#include "scene/cell_texts.h"

namespace {
// Blanks the cells of a span in the row buffer and keeps their columns as stops, ascending and
// each once; a full list drops its largest stop first.
void cells_reserve(PrinterState* s, char* line, int32_t p, int32_t n) {
  for (int32_t column = p; column < p + n; ++column) {
    // Columns left of the line have no place in the buffer or among the unsigned stops.
    if (column < 0) continue;
    if (line) line[column] = ' ';
    int32_t at = 0;
    while (at < s->stop_count && s->stops[at] < column) ++at;
    // The search stops at the first stop not below the column, so a column already kept is found
    // here and not added twice.
    if (at < s->stop_count && s->stops[at] == column) continue;
    // If three were the limit, adding 5 to 3, 7, 9 would give 3, 5, 7, and adding 12 would give 3,
    // 7, 12: a column past the end takes the place of the dropped stop.
    if (s->stop_count == kPrintStopLimit) {
      --s->stop_count;
      if (at > s->stop_count) at = s->stop_count;
    }
    std::memmove(s->stops + at + 1, s->stops + at, sizeof(uint16_t) * size_t(s->stop_count - at));
    s->stops[at] = uint16_t(column);
    ++s->stop_count;
  }
}

// 40 level lines a channel: bars centred `centre` 1/64 columns before the span's end, as wide as
// the level allows within `reach`.
void waveform_lines(PrinterState* s, int32_t p, int32_t n, const int64_t* values, int32_t centre,
                    int32_t reach, int32_t shift_mul) {
  // Positions are counted in 1/64 columns until they are printed.
  const int32_t start = 64 * p, end = 64 * (p + n);
  for (int32_t k = 0; k < kPsWaveValues; ++k) {
    const int64_t v = values[k];
    // e is the inset from the full reach at each end. Mono level 0 gives 128, equal to its reach,
    // so the bar has no length; 8192 gives 64, a bar two columns long. Stereo scales by 7/32, so
    // silence gives 56, again its reach.
    const int32_t e = v > 16383 ? 0 : int32_t(((256 - (v >> 6)) * shift_mul) >> (shift_mul == 1 ? 1 : 5));
    if (e >= 64 * n) continue;
    // A bar that would start left of the span is cut at its edge, and the length below shrinks
    // with it.
    const int32_t x0 = std::max(start, end - centre - reach + e);
    const int32_t length = end - centre + reach - e - x0;
    std::fprintf(s->out, "%.02f %.03f m %.02f 0 l\n", x0 / 64.0, -(s->row + k / 20.0) - 0.0125,
                 length / 64.0 - 0.01);
  }
}

// The plain-text forms of the codes, drawn into the row buffer: the page total and the
// samples-per-row answer belong to the printer, every other code draws its cell marks.
int32_t plain_marks(PrinterState* s, char* line, int32_t code, int32_t p, int32_t n, const int64_t* values) {
  switch (code) {
    case kPsSamplesPerRow:
      // Answers 0 only for a row past the first, outside the printed range, with the output open;
      // otherwise one sample is wanted.
      return s->out && s->row != 0 && !s->in_range ? 0 : 1;
    case kPsPageTotal:
      s->page_total = n;
      return 0;
    default:
      return print_cell_marks(line, code, p, n, values);
  }
}
}  // namespace

// The number is written behind "0.0", so a single digit means hundredths: 6 gives 0.06. The last
// width is remembered and an unchanged one writes nothing. The output must be open.
void ps_line_width(int32_t n) {
  PrinterState* s = printer_state();
  if (s->line_width == n) return;
  std::fprintf(s->out, "0.0%d w ", n);
  s->line_width = n;
}

// Receives the symbol outlines in 1/256 units with y growing downwards, hence the division and the
// changed sign. Fewer than two points make no line.
void ps_polyline(SymbolPathSink*, const DrawPoint* points, int32_t count) {
  PrinterState* s = printer_state();
  if (!s->out || !s->in_range || count < 2) return;
  std::fprintf(s->out, "n %.02f %.02f m ", points[0].x / 256.0, -points[0].y / 256.0);
  for (int32_t i = 1; i < count; ++i)
    std::fprintf(s->out, "%.02f %.02f a ", points[i].x / 256.0, -points[i].y / 256.0);
  std::fputs("c\n", s->out);
}

// The order of the tests matters: image codes leave before the text job's state is consulted,
// plain output before any PostScript is written, and the page total before row 0 can bring out the
// prolog.
int32_t ps_page_emit(char* line, int32_t code, int32_t p, int32_t n, const int64_t* values) {
  PrinterState* s = printer_state();
  if (code >= kPsImageOpen) return image_page_emit(line, code, p, n, values);
  if (!printer_postscript(s)) return plain_marks(s, line, code, p, n, values);
  if (code == kPsPageTotal) {
    s->page_total = n;
    return 0;
  }
  if (s->row == 0) ps_prolog();
  if (code == kPsCellText18 || code == kPsCellText19) return plain_marks(s, line, code, p, n, values);
  // This pass comes before the range test, so skipped rows also blank their cells and record their
  // stops.
  switch (code) {
    case kPsRuleBelow:
    case kPsRuleAbove:
    case kPsWaveformMono:
    case kPsWaveformStereo:
      cells_reserve(s, line, p, n);
      break;
    case kPsSeparator:
    case kPsSeparatorTick:
    case kPsSeparatorThin:
    case kPsColumnStop:
      cells_reserve(s, line, p, 1);
      break;
    case kPsFadeOpen:
    case kPsKeyRamp:
    case kPsFadeSides:
    case kPsRamp:
      cells_reserve(s, line, p, 3);
      break;
    default:
      break;
  }
  if (!s->in_range) return 0;
  const int32_t g = s->row;
  switch (code) {
    case kPsRuleBelow:
    case kPsRuleAbove:
      ps_line_width(6);
      if (n > 0) std::fprintf(s->out, "n %d %d m %d 0 s\n", p, code == kPsRuleBelow ? -g - 2 : -g, n);
      return 0;
    case kPsRuleAboveInner:
      ps_line_width(6);
      // Runs from the middle of the first column to the middle of the last: p = 10 and n = 5 start
      // at 10.5 with length 4. A single column draws nothing.
      if (n - 1 > 0) std::fprintf(s->out, "n %d.5 %d m %d 0 s\n", p, -g, n - 1);
      return 0;
    case kPsSeparatorTick:
      ps_line_width(1);
      std::fprintf(s->out, "n %d.1 %d.5 m 0.8 -1 s\n", p, -g);
      [[fallthrough]];
    case kPsSeparator:
      ps_line_width(6);
      std::fprintf(s->out, "n %d.5 %d m 0 -2 s\n", p, -g);
      return 0;
    case kPsSeparatorThin:
      ps_line_width(1);
      std::fprintf(s->out, "n %d.5 %d m 0 -2 s\n", p, -g);
      return 0;
    case kPsSamplesPerRow:
      return kPsWaveValues;
    case kPsWaveformMono:
      if (!values) return 0;
      ps_line_width(4);
      std::fputs("n ", s->out);
      waveform_lines(s, p, n, values, 128, 128, 1);
      std::fputs("c\n", s->out);
      return 0;
    case kPsWaveformStereo:
      if (!values) return 0;
      ps_line_width(4);
      std::fputs("n ", s->out);
      // The channels are centred three columns and one column before the span's end, each reaching
      // 56/64 to either side, so they never touch. values must hold both sets, one after the
      // other.
      waveform_lines(s, p, n, values, 192, 56, 7);
      waveform_lines(s, p, n, values + kPsWaveValues, 64, 56, 7);
      std::fputs("c\n", s->out);
      return 0;
    case kPsSymbol: {
      ps_line_width(1);
      if (n & 0x8000) {
        std::fprintf(s->out, "n %.02f %.02f m %.02f %.02f a c\n", p + 0.875, double(-g), p + 0.875,
                     double(-g - 2));
        // The bit asks for the vertical line only; left in, it would end up in the second byte
        // passed to symbol_draw.
        n &= ~0x8000;
      }
      const Rect box{256 * p, 256 * g + 176, 256 * p + 160, 256 * g + 336};
      SymbolPathSink sink{ps_polyline};
      symbol_draw(&box, uint32_t(n) & 0xFF, (uint32_t(n) >> 8) & 0xFF, &sink);
      return 0;
    }
    case kPsArrow: {
      ps_line_width(1);
      const Rect box{256 * p, 256 * g + 128, 256 * p + 256, 256 * g + 384};
      SymbolPathSink sink{ps_polyline};
      symbol_draw_outline(&box, uint32_t(n), &sink);
      return 0;
    }
    case kPsKeyRamp:
    case kPsRamp: {
      if (!values) return 0;
      ps_line_width(1);
      const int64_t top = values[0], bottom = values[1];
      // A value of 65536 lies at p and 0 about 2.52 columns to its right. The line runs from the
      // first value at the row's top to the second at its bottom.
      std::fprintf(s->out, "n %.02f %d m %.02f -2 ", p + double(65536 - top) * 0.0000385, -g,
                   double(top - bottom) * 0.0000385);
      if (code == kPsKeyRamp && cell_key_is_single(uint32_t(n) & 0xF00) != STATUS_OK)
        std::fprintf(s->out, "l %d %d a c\n", p + 3, -g - 2);
      else
        std::fputs("s\n", s->out);
      return 0;
    }
    case kPsFadeOpen:
    case kPsFadeSides: {
      if (!values) return 0;
      ps_line_width(1);
      // Half the closed part of a three-column cell: 65536 gives 0, the outer edges, and 0 gives
      // 1.5 columns, where both sides meet in the middle.
      const int64_t a = 196608 - 3 * values[0], b = 196608 - 3 * values[1];
      if (code == kPsFadeOpen)
        std::fprintf(s->out, "n %.02f %d m %.02f -2 l %.02f 0 l %.02f 2 s\n", p + a / 131072.0, -g,
                     (b - a) / 131072.0, (196608 - b) / 65536.0, (b - a) / 131072.0);
      else
        std::fprintf(s->out, "n %.02f %d m %.02f -2 s\nn %.02f %d m %.02f -2 s\n", p + a / 131072.0, -g,
                     (b - a) / 131072.0, p + (393216 - a) / 131072.0, -g, (a - b) / 131072.0);
      return 0;
    }
    case kPsRuleBelowGrey:
      if (n <= 0) return 0;
      // The grey is set back to black in the same output, as later marks do not set a colour of
      // their own.
      std::fputs("0.5 setgray ", s->out);
      ps_line_width(1);
      std::fprintf(s->out, "n %d %d m %d 0 s\n0 setgray\n", p, -g - 2, n);
      return 0;
    default:
      return 0;
  }
}
