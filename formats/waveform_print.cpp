// The waveform printout, page by page and row by row.
#include "formats/waveform_print.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "files/printer_output.h"
#include "formats/ps_page.h"
#include "sound/sound_item.h"
#include "sound/sound_markers.h"
#include "sound/sound_mix.h"

namespace {
// Lays a sound out as a printed sheet of frame cells, filled down each column of cells and then
// across. sound_waveform_print clips the sample range, converts it to frames and fills one Layout
// that stays unchanged for the whole job. For each row, row_print prints two text lines: the upper
// shows the first half of the frames and collects their marker texts, the lower shows the second
// half and whatever text is left over. One Column per cell across keeps its marker, sound cursor
// and texts from row to row and page to page, so its frames must be visited in rising order.
constexpr int32_t kCellWidth = 17;
constexpr int32_t kTextField = 7;
constexpr uint32_t kLongTextSize = 2048;
constexpr int kLineSize = 256;

struct Layout {
  AttributeRecord* item;
  uint32_t frame_rate;
  bool stereo;
  int32_t width;    // W: columns of a line
  int32_t across;   // I: cells across
  int32_t margin;   // m
  int32_t rows;     // R: rows of cells a page
  int64_t f0, f1;   // frames F0 to F1 - 1 are printed
};

// What the markers of a frame give its cell.
struct CellTexts {
  char upper[kTextField + 1];
  char lower[kTextField + 1];
  char long_text[kLongTextSize];
  int32_t long_done;  // bytes of the long text the upper line printed
};

// The texts are filled while the upper line is built and read again for the lower one; the marker
// and the cursor live on through all pages.
struct Column {
  AttributeRecord* marker;  // the next marker to look at
  SoundCursor cursor;
  CellTexts texts;
};

// Answers r itself when it is a marker already, so a caller that wants the following one passes
// the record behind it. Null in gives null out.
AttributeRecord* next_marker(AttributeRecord* r) {
  while (r && r->tag != kSoundMarkerTag) r = attribute_record(r->next);
  return r;
}

void put(char* line, int32_t column, const char* text, int32_t length) {
  std::memcpy(line + column, text, size_t(length));
}

// The markers of the span P..E of a frame: the column's cursor moves to the first marker at E
// or beyond.
void frame_markers(Column* column, uint32_t first, uint32_t end) {
  CellTexts& t = column->texts;
  t.upper[0] = t.lower[0] = t.long_text[0] = 0;
  t.long_done = 0;
  // The span's middle decides the line of a short text: with a span of 1000 to 2000, a marker at
  // 1499 goes to the upper line and one at 1500 to the lower.
  const uint32_t middle = first + (end - first) / 2;
  bool upper = false, lower = false, long_taken = false;
  AttributeRecord* r = next_marker(column->marker);
  for (; r; r = next_marker(attribute_record(r->next))) {
    const uint32_t position = sound_marker_position(r);
    // Markers before the span belong to frames that other columns print. Skipping them here and
    // stopping at the first one past the end relies on the chain being in order of position.
    if (position < first) continue;
    if (position >= end) break;
    if (r->subtag & kMarkerNoText) continue;
    const char* text = sound_marker_text_of(r);
    // The first marker of each sort wins. A line marker without text leaves the place free for a
    // later one, while an empty short text still takes its half of the frame.
    if (!long_taken && (r->subtag & kMarkerLine) && *text) {
      printer_text_convert(text, t.long_text, kLongTextSize);
      long_taken = true;
    } else if (!(r->subtag & kMarkerLine)) {
      if (position < middle && !upper) {
        printer_text_convert(text, t.upper, sizeof t.upper);
        upper = true;
      } else if (position >= middle && !lower) {
        printer_text_convert(text, t.lower, sizeof t.lower);
        lower = true;
      }
    }
  }
  column->marker = r;
}

// Places the short text at the start of the text field and as much of the long text from
// `from` as the room allows, right-aligned; answers the bytes of the long text placed.
int32_t text_field(char* line, int32_t x, const char* short_text, const char* long_text,
                   int32_t from, int32_t most) {
  const auto short_length = int32_t(std::strlen(short_text));
  put(line, x + 10, short_text, short_length);
  const int32_t left = int32_t(std::strlen(long_text)) - from;
  if (left <= 0) return 0;
  // Beside a short text the long one gets what remains of six columns, but at least three. A short
  // text of 2 leaves 4, at x + 13 to x + 16, with the column stop at x + 12. From 5 characters on,
  // the long text overwrites the tail of the short one, as it is placed second.
  const int32_t room = short_length ? std::max(3, 6 - short_length) : kTextField;
  const int32_t take = std::min({left, room, most});
  put(line, x + 17 - take, long_text + from, take);
  if (take < kTextField) ps_page_emit(line, kPsColumnStop, x + 16 - take, 1, nullptr);
  return take;
}

// The waveform of half a frame over the columns p to p + n - 1.
void half_frame_wave(const Layout& g, Column* column, char* line, int64_t frame, uint32_t fraction,
                     int32_t values, int32_t p, int32_t n) {
  // The left array has room for both channels, because the stereo picture is handed over as one
  // block: all left values, then all right values from index `values` on. The caller keeps
  // `values` within kPsWaveValues.
  int64_t left[2 * kPsWaveValues] = {}, right[kPsWaveValues] = {};
  if (g.stereo) {
    sound_print_samples(left, right, g.item, g.frame_rate, uint32_t(values), uint32_t(frame),
                        fraction, 128, kMixEnvelope, &column->cursor, 1024, 1024, 1024, 1024);
    std::memcpy(left + values, right, sizeof(int64_t) * size_t(values));
    ps_page_emit(line, kPsWaveformStereo, p, n, left);
  } else {
    sound_print_samples(left, right, g.item, g.frame_rate, uint32_t(values), uint32_t(frame),
                        fraction, 128, kMixEnvelope | kMixMono, &column->cursor, 1024, 1024, 0, 0);
    ps_page_emit(line, kPsWaveformMono, p, n, left);
  }
}

void line_clear(char* line, int32_t width) {
  std::memset(line, ' ', size_t(width));
  line[width] = 0;
}

// Ends the line behind its last cell.
void line_end(char* line, int32_t end, int32_t width) { line[std::min(end, width)] = 0; }

void row_print(const Layout& g, std::vector<Column>& columns, int64_t page_first, int32_t row) {
  char line[kLineSize];
  int32_t cells = 0;
  line_clear(line, g.width);
  int32_t values = 0;
  for (; cells < g.across; ++cells) {
    // Frames run down the columns: with 30 rows and a page starting at frame 0, row 2 holds frames
    // 2, 32, 62 and so on. The number rises with each cell, so the first one past the end finishes
    // the row.
    const int64_t f = page_first + int64_t(cells) * g.rows + row;
    if (f >= g.f1) break;
    Column& column = columns[size_t(cells)];
    const int32_t x = g.margin + kCellWidth * cells;
    ps_page_emit(line, kPsSeparator, x, 1, nullptr);
    char digits[24], number[24];
    std::snprintf(digits, sizeof digits, "%lld", static_cast<long long>(f + 1));
    printer_text_convert(digits, number, sizeof number);
    auto d = int32_t(std::strlen(number));
    // The wave shares eight columns with the number: three digits leave it five, from x + 4 on. A
    // number of more than seven characters is left out and the wave gets all eight.
    if (d <= kTextField) {
      put(line, x + 1, number, d);
    } else {
      d = 0;
    }
    values = std::min(ps_page_emit(line, kPsSamplesPerRow, x, 0, nullptr), kPsWaveValues);
    int64_t none[1] = {}, none_right[1] = {};
    // A single value over the whole frame is asked for and its result dropped; what counts is the
    // span it leaves in the cursor. That span is copied out before the half-frame call below is
    // given the same cursor.
    sound_print_samples(none, none_right, g.item, g.frame_rate, 1, uint32_t(f), 0, 256, kMixMono,
                        &column.cursor, 0, 0, 0, 0);
    const uint32_t first = column.cursor.first, end = column.cursor.end;
    if (values > 0) half_frame_wave(g, &column, line, f, 0, values, x + 1 + d, 8 - d);
    if (row > 0) ps_page_emit(line, kPsRuleAboveInner, x, 10, nullptr);
    ps_page_emit(line, kPsSeparator, x + 9, 1, nullptr);
    frame_markers(&column, first, end);
    CellTexts& t = column.texts;
    const auto long_length = int32_t(std::strlen(t.long_text));
    const int32_t room = *t.upper ? std::max(3, 6 - int32_t(std::strlen(t.upper))) : kTextField;
    // A long text that does not fit the upper line is split in halves, the larger first. Without a
    // short text, 10 characters print as 5 and 5; of 16, each line takes its limit of 7 and the
    // last 2 are dropped.
    const int32_t most = long_length <= room ? long_length : (long_length + 1) / 2;
    t.long_done = text_field(line, x, t.upper, t.long_text, 0, most);
  }
  int32_t end = g.margin + kCellWidth * cells;
  // The empty cell that would hold frame F1 gets a rule along its top, which closes the box of the
  // last frame above it. The line must then reach ten columns further.
  if (cells < g.across && page_first + int64_t(cells) * g.rows + row == g.f1) {
    ps_page_emit(line, kPsRuleAboveInner, end, 10, nullptr);
    end += 10;
  }
  line_end(line, end, g.width);
  printer_text_line(line);

  line_clear(line, g.width);
  // Runs over exactly the cells the upper line printed, whose texts are still in their columns.
  // There is no frame number here, so the wave has all eight columns.
  for (int32_t i = 0; i < cells; ++i) {
    const int64_t f = page_first + int64_t(i) * g.rows + row;
    Column& column = columns[size_t(i)];
    const int32_t x = g.margin + kCellWidth * i;
    ps_page_emit(line, kPsSeparator, x, 1, nullptr);
    if (values > 0) half_frame_wave(g, &column, line, f, 128, values, x + 1, 8);
    ps_page_emit(line, kPsSeparator, x + 9, 1, nullptr);
    CellTexts& t = column.texts;
    text_field(line, x, t.lower, t.long_text, t.long_done, kTextField);
  }
  line_end(line, g.margin + kCellWidth * cells, g.width);
  printer_text_line(line);
}

void page_head(const Layout& g, int64_t page, int64_t pages, const char* title) {
  char line[kLineSize];
  int n = std::snprintf(line, sizeof line, "%lld/%lld ", static_cast<long long>(page),
                        static_cast<long long>(pages));
  char head[kLineSize];
  printer_text_convert(line, head, sizeof head);
  n = int(std::strlen(head));
  // The title gets the columns behind the page count, with one more byte for the terminator. The
  // next line cuts at the page width in case the count alone is wider.
  if (n < g.width) printer_text_convert(title, head + n, uint32_t(g.width + 1 - n));
  head[g.width] = 0;
  printer_text_line(head);
  printer_text_line("");
  line_clear(line, g.width);
  ps_page_emit(line, kPsRuleBelow, 0, g.width, nullptr);
  printer_text_line(line);
}

void page_foot(const Layout& g) {
  char line[kLineSize];
  line_clear(line, g.width);
  ps_page_emit(line, kPsRuleAbove, 0, g.width, nullptr);
  printer_text_line(line);
  printer_end_page();
}
}  // namespace

Status sound_waveform_print(PrintRequest* settings, AttributeRecord* item, uint32_t first_sample,
                            uint32_t last_sample, uint32_t origin, uint32_t frame_rate,
                            uint32_t open_flags, const char* title) {
  if (!attribute_find_simple(item->next, kSoundHeaderTag, 0, nullptr)) return STATUS_OK;
  const SoundHeader header = sound_header_read(item->next);
  const uint32_t last = last_sample == 0 || last_sample > header.length ? header.length : last_sample;
  // Raising the start to the origin keeps the unsigned differences from the origin below from
  // wrapping around.
  const uint32_t first = std::max(first_sample, origin);
  // Nothing to print leaves the printer free; so does a rate that allows no frames.
  if (last <= first || header.rate == 0 || frame_rate == 0) return STATUS_OK;
  const Status opened = printer_open(settings, open_flags);
  if (opened != STATUS_OK) return opened;

  Layout g{};
  g.item = item;
  g.frame_rate = frame_rate;
  g.stereo = header.full && header.stereo == 1;
  // One byte of the line buffers stays free for the terminating zero.
  g.width = std::min(settings->columns, kLineSize - 1);
  g.across = g.width / kCellWidth;
  g.margin = (g.width % kCellWidth) / 2;
  g.rows = settings->rows / 2;
  // Frames per sample. At 48000 samples a second and a frame_rate of 6400 (25 frames) this is
  // 1/1920.
  const double scale = double(frame_rate) / (double(header.rate) * 256.0);
  // A start within a hundredth of a frame before a boundary counts as the next frame. The end
  // takes in a partly covered frame from a tenth of it on: 3.2 frames give 4, 3.05 give 3.
  g.f0 = int64_t(std::floor(double(first - origin) * scale - 0.49 + 0.5));
  g.f1 = int64_t(std::trunc(double(last - origin) * scale + 0.4 + 0.5));
  if (g.f1 <= g.f0) g.f1 = g.f0 + 1;
  // The printer is open by now, so a page too small for a single cell must still close it.
  if (g.across == 0 || g.rows == 0) return printer_close();
  const int64_t per_page = int64_t(g.rows) * g.across;
  const int64_t pages = (g.f1 - g.f0 + per_page - 1) / per_page;
  char line[kLineSize];
  line_clear(line, g.width);
  // The total goes out ahead of the first page; the line serves only as the call's buffer and is
  // not printed.
  ps_page_emit(line, kPsPageTotal, 0, int32_t(std::min<int64_t>(pages, INT32_MAX)), nullptr);

  std::vector<Column> columns(size_t(g.across));
  for (Column& column : columns) {
    column.marker = next_marker(attribute_record(item->next));
    column.cursor = SoundCursor{};
  }
  const char* heading = title ? title : reinterpret_cast<const char*>(attribute_data(item));
  for (int64_t page = 1;; ++page) {
    const int64_t page_first = g.f0 + (page - 1) * per_page;
    page_head(g, page, pages, heading);
    for (int32_t row = 0; row < g.rows; ++row) {
      row_print(g, columns, page_first, row);
      // The first column is the fullest, so once it has no further frame the remaining rows of the
      // page would be empty.
      if (row + 1 == g.rows || page_first + row + 1 >= g.f1) break;
    }
    page_foot(g);
    if (page_first + per_page >= g.f1) break;
  }
  return printer_close();
}
