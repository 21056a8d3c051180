// The drawing operations placed into a text row before it is printed (rules, separators,
// column stops, waveforms), reached through one entry with an operation code. In PostScript
// mode they draw on the page grid; in plain-text mode, and without a job, they become characters
// in the row buffer.
#pragma once
#include <cstdint>

enum PsCode : int32_t {
  kPsRuleBelow = 0,
  kPsRuleAbove = 1,
  kPsRuleAboveInner = 2,
  kPsSeparator = 3,
  kPsColumnStop = 6,
  kPsSamplesPerRow = 7,
  kPsWaveformMono = 8,
  kPsPageTotal = 13,
  kPsWaveformStereo = 17,
};

constexpr int32_t kPsWaveValues = 40;

// line: the row buffer (one byte a column, at least p + n bytes); p: a column; n: a count or
// value; values: waveform levels. Answers 0, or for code 7 the waveform values a row draws.
int32_t ps_page_emit(char* line, int32_t code, int32_t p, int32_t n, const int64_t* values);
// Sets the line width 0.0N unless it is set already.
void ps_line_width(int32_t n);
