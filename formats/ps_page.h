// The drawing operations placed into a text row before it is printed (rules, separators,
// column stops, waveforms, symbols, ramps and fades), reached through one entry with an
// operation code; codes 20 to 28 are the image-page operations (image_page.h). In PostScript
// mode they draw on the page grid; in plain-text mode, and without a job, they become characters
// in the row buffer.
#pragma once
#include <cstdint>

#include "display/draw_target.h"

struct SymbolPathSink;

enum PsCode : int32_t {
  kPsRuleBelow = 0,
  kPsRuleAbove = 1,
  kPsRuleAboveInner = 2,
  kPsSeparator = 3,
  kPsSeparatorTick = 4,
  kPsSeparatorThin = 5,
  kPsColumnStop = 6,
  kPsSamplesPerRow = 7,
  kPsWaveformMono = 8,
  kPsSymbol = 9,
  kPsArrow = 10,
  kPsFadeOpen = 11,
  kPsKeyRamp = 12,
  kPsPageTotal = 13,
  kPsFadeSides = 14,
  kPsRamp = 15,
  kPsRuleBelowGrey = 16,
  kPsWaveformStereo = 17,
  kPsCellText18 = 18,
  kPsCellText19 = 19,
  kPsImageOpen = 20,
  kPsImageOpenWide = 21,
  kPsImageAppend = 22,
  kPsImageAppendWide = 23,
  kPsImageWidth = 24,
  kPsImageHeight = 25,
  kPsImageNothing = 26,
  kPsImageEmit = 27,
  kPsImageFillAspect = 28,
};

constexpr int32_t kPsWaveValues = 40;

// line: the row buffer (one byte a column, at least p + n bytes); p: a column; n: a count or
// value; values: waveform levels, or the top and bottom levels of a ramp or fade (fractions of
// 65536). Answers 0, or for code 7 the waveform values a row draws. For codes 20 to 28, line is
// the PrintRequest or the picture's RGB bytes (image_page.h).
int32_t ps_page_emit(char* line, int32_t code, int32_t p, int32_t n, const int64_t* values);
// Sets the line width 0.0N unless it is set already.
void ps_line_width(int32_t n);
// The symbol drawers' path sink: points in 1/256 grid units, y downwards, drawn as one stroked
// path on a page in range.
void ps_polyline(SymbolPathSink* sink, const DrawPoint* points, int32_t count);
