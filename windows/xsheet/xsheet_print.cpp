// Printing from the x-sheet window: the x-sheet pages and single items, each after the printer
// settings dialog.
#include "windows/xsheet/xsheet_print.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "files/message_request.h"
#include "files/message_texts.h"
#include "files/printer_requests.h"
#include "files/printer_state.h"
#include "formats/ps_page.h"
#include "formats/waveform_print.h"
#include "foundation/byte_order.h"
#include "foundation/class_registry.h"
#include "foundation/clock.h"
#include "foundation/tag.h"
#include "foundation/text_format.h"
#include "gui/calendar.h"
#include "player/picture_io.h"
#include "player/print_heading.h"
#include "scene/attribute_chain.h"
#include "scene/cell_texts.h"
#include "scene/movie_record.h"
#include "scene/picture_swap.h"
#include "scene/xsheet_format.h"
#include "sound/sample_arrays.h"
#include "sound/sound_item.h"
#include "sound/sound_markers.h"
#include "sound/sound_mix.h"
#include "windows/xsheet/table/xsheet_table.h"
#include "windows/xsheet/xsheet_window.h"

namespace {

constexpr uint32_t kTextSheetDate = 49152, kTextSheetNames = 49154, kTextItemHeading = 49160;
constexpr uint32_t kTextNoBitmapPrinter = 1048664, kTextKindNotPrintable = 1048662;
// Pixel aspect for a picture whose header is absent, too short to hold one, or holds 0.
constexpr uint32_t kDefaultAspect = 37449;
// Room for a picture page's heading without its closing 0; the array in picture_page is one byte
// larger.
constexpr int32_t kTitleBytes = 161;
// A longer marker text is cut to this many printer columns before it is placed in a cell.
constexpr int32_t kMarkerChars = 6;

const char* or_empty(const char* text) { return text ? text : ""; }

// The job is made on first use and then shared by the x-sheet print and the item print, so a
// window has one pending print at a time. calloc leaves the dialog, owner and id list null, which
// the tests on them rely on. The result is null when memory runs out.
XsheetPrintJob* job_of(XsheetWindow* w) {
  if (!w->print_job) w->print_job = static_cast<XsheetPrintJob*>(std::calloc(1, sizeof(XsheetPrintJob)));
  return w->print_job;
}

// The pointer is cleared too, because item_print_pending tests it and a second call must find
// nothing to free.
void ids_free(XsheetPrintJob* job) {
  std::free(job->ids);
  job->ids = nullptr;
}

// Opens the dialog on the window's job with the completion; an open one is cancelled first.
XsheetPrintJob* dialog_open(XsheetWindow* w, void (*completion)(PrintRequest*, int32_t)) {
  XsheetPrintJob* job = job_of(w);
  if (!job) return nullptr;
  if (job->request.dialog) printer_dialog_cancel(&job->request);
  // The owner is set after the cancel: both completions clear it, so one run by the cancel would
  // wipe the new value.
  job->owner = w;
  job->request.data = job;
  job->request.parent = &w->window;
  job->request.completion = completion;
  return job;
}

// A page mark. The text form of a mark reads its one value from the value list, so there the
// scalar goes in first.
int32_t mark(char* line, int32_t code, int32_t p, int32_t n, const int64_t* values = nullptr) {
  // For a printer without PostScript, the caller's values are replaced by the scalar, except with
  // these four codes, whose values pass through unchanged.
  if (!printer_postscript(printer_state()) && code != kPsPageTotal && code != kPsSamplesPerRow &&
      code != kPsWaveformMono && code != kPsWaveformStereo) {
    // A symbol keeps just its letter here: 0x8253 becomes 0x53, dropping the column mode and the
    // flag that cell_print packs above it.
    const int64_t scalar[2] = {code == kPsSymbol ? (n & 0xFF) : n, 0};
    return ps_page_emit(line, code, p, n, scalar);
  }
  return ps_page_emit(line, code, p, n, values);
}

// Stops at the text's end or after most bytes, and writes no closing 0, so the rest of the row
// stays intact. It does not know the row's length: the caller must keep the span inside it. A most
// of 0 or less writes nothing.
void put(char* line, int32_t at, const char* text, int32_t most) {
  for (int32_t i = 0; i < most && text[i]; ++i) line[at + i] = text[i];
}

// A text of the scene (a name, a cell's text, a remark) in the printer's characters, cut to the
// room: one byte a column.
std::string printed(const char* text, int32_t room) {
  // One byte more than the room, for the closing 0; a negative room counts as 0.
  std::vector<char> converted(size_t(std::max(room, 0)) + 1);
  printer_text_convert(text ? text : "", converted.data(), uint32_t(converted.size()));
  return converted.data();
}

// Counts decimal digits; 0 has one digit and 1000 has four.
int32_t digits_of(uint64_t v) {
  int32_t d = 1;
  while (v >= 10) v /= 10, ++d;
  return d;
}

// The line must hold width + 1 bytes, as the closing 0 goes behind the last column.
void blank(std::vector<char>& line, int32_t width) {
  std::fill(line.begin(), line.end(), ' ');
  line[size_t(width)] = 0;
}

// A text of the program centred in the width, in the printer's characters.
void centred(std::vector<char>& line, int32_t width, const char* text) {
  blank(line, width);
  std::vector<char> converted(size_t(width) + 1);
  printer_text_convert(text, converted.data(), uint32_t(width) + 1);
  const int32_t n = int32_t(std::strlen(converted.data()));
  // A text of 20 characters in a width of 80 starts at column 30. The conversion buffer has
  // already limited the text to the width.
  put(line.data(), std::max(0, (width - n) / 2), converted.data(), width);
}

// What the printed columns share with each row.
struct Sheet {
  XsheetRecord* xsheet;
  std::vector<TableColumn*> columns;
  // W is the characters in a row, d the digits of the largest frame number, w a column's width
  // including its left separator, and m the margin on each side. A row is laid out as m, d, the
  // columns, one closing separator, d, m.
  int32_t W, d, w, m;
  uint32_t first_row, row_count;
  // Frames counted from 0, both ends included; rows outside this range print without a number.
  int64_t range_first, range_last;  // frames that carry numbers
  uint32_t frame_rate;
};

// One per printed column, kept over the rows and pages of a print, so that the run cursor and the
// sound mixer carry on from the row before. When cursor_ok is false, the column prints its
// separators and remarks but no cells.
struct ColumnState {
  ColumnCursor cursor;
  bool cursor_ok;
  SoundCursor mixer;
};

// The in-between mode of a mover cell: the short id form knows only mode 2.
uint32_t inbetween_mode(uint32_t code) {
  // A result of 0 means no in-between, and cell_print then draws no arrow.
  return cell_is_id(code) ? ((code & 0x80) ? 2 : 0) : (code >> 7) & 7;
}

// Draws row z of an effect run of n rows, fading from the level in the code's low byte to the one
// in the next byte. The caller keeps n at 1 or more, since it divides.
void effect_marks(char* line, int32_t at, uint32_t code, uint32_t z, uint32_t n) {
  const int64_t s = code & 0xFF, v = (code >> 8) & 0xFF;
  const bool twos = (code & 0x800000) != 0;
  const int64_t from = s * 257, to = v * 257;
  // The levels at the row's top and bottom edge, on a 16-bit scale where 255 becomes 65535. A fade
  // from 0 to 255 over 4 rows gives 16383 and 32767 for z = 1, so one row ends where the next
  // begins.
  const int64_t values[2] = {from + (to - from) * z / n, from + (to - from) * (z + 1) / n};
  // On twos, an odd row takes the level of the even row before it: rows 2 and 3 both print the
  // byte of row 2.
  const int64_t zb = twos ? z & ~1u : z;
  const int32_t byte = int32_t(s + (v - s) * zb / n);
  mark(line, twos && (z & 1) == 0 ? kPsFadeSides : kPsFadeOpen, at, byte, values);
}

void mover_marks(char* line, int32_t at, uint32_t code, uint32_t z, uint32_t n) {
  const uint8_t pair = cell_key_pair(code);
  const uint32_t k0 = pair >> 4, k1 = pair & 0xF;
  // Equal keys mean no movement, so the mark is a straight line: at full scale for a key other
  // than 0, at zero for key 0.
  if (k0 == k1) {
    const int64_t v = k0 ? 0x10000 : 0;
    const int64_t values[2] = {v, v};
    mark(line, kPsRamp, at, int32_t(code), values);
    return;
  }
  // The row's two edges as parts of 4096, mirrored when the move goes from the higher key to the
  // lower. Row 1 of 4 gives 1024 and 2048 rising, or 3072 and 2048 falling; times 16 they reach
  // the 0x10000 scale used for equal keys.
  int64_t a = int64_t(z) * 4096 / n, b = int64_t(z + 1) * 4096 / n;
  if (k0 > k1) a = 4096 - a, b = 4096 - b;
  const int64_t values[2] = {a * 16, b * 16};
  bool hold = false;
  if (cell_is_id(code)) {
    // With the bit set, the first two rows of each three hold and the third does not: z = 0, 1, 2
    // give 1, 3, 5.
    hold = (code & 0x80) && (2 * z + 1) % 6 < 4;
  } else {
    const uint32_t k = (code >> 7) & 7;
    // The pattern depends on the mode: with k = 2 the remainders run 1, 3, 1, 3, so the even rows
    // hold. Mode 0 has no hold.
    hold = k != 0 && (2 * z + 1) % (k + 2) < k;
  }
  mark(line, hold ? kPsRamp : kPsKeyRamp, at, int32_t(code), values);
}

// The sound of the row's frame as a waveform over [p, p + n), and the first text marker on the
// frame right-aligned at the cell's end.
void sound_marks(const Sheet& g, ColumnState& st, char* line, ExposureColumn* e, uint32_t code,
                 uint32_t z, int32_t p, int32_t n, int32_t cell_end) {
  // The low 12 bits are dropped to look the sound up by its object id, while the mixer below gets
  // the cell's own code uncut.
  const uint32_t id = column_resolve_code(e, code) & ~0xFFFu;
  ObjectSlot* slot = object_slot_find(g.xsheet->scene, id);
  AttributeRecord* item = slot ? object_head(slot) : nullptr;
  if (!item || item->tag != kSoundKind) return;
  const SoundHeader header = sound_header_read(item->next);
  const bool stereo = header.stereo == 1;
  // n can be 0 or negative when the cell's text and remark have used up the width; then neither
  // the waveform nor a marker is drawn.
  if (n > 0) {
    // This call asks how many samples fit in the row from column p. The count is capped at one
    // channel's array, which the clearing and mixing below would otherwise overrun.
    const int32_t samples = std::min(ps_page_emit(line, kPsSamplesPerRow, p, 0, nullptr), kPsWaveValues);
    if (samples > 0) {
      int64_t left[2 * kPsWaveValues] = {}, right[kPsWaveValues] = {};
      samples_clear(left, uint32_t(samples));
      samples_clear(right, uint32_t(samples));
      sound_mix_span(left, right, item, code, g.frame_rate, uint32_t(samples), z, 0, 256,
                     kMixEnvelope | (stereo ? 0 : kMixMono), &st.mixer, 1024, 1024,
                     stereo ? 1024 : 0, stereo ? 1024 : 0);
      // The stereo mark reads both channels from one array, so the right one is appended: with 100
      // samples, left fills 0 to 99 and right 100 to 199. This is why left is declared twice as
      // long.
      if (stereo) std::memcpy(left + samples, right, sizeof(int64_t) * size_t(samples));
      mark(line, stereo ? kPsWaveformStereo : kPsWaveformMono, p, n, left);
    }
  }
  for (AttributeRecord* r = attribute_record(item->next); r; r = attribute_record(r->next)) {
    if (r->tag != kSoundMarkerTag) continue;
    // The search ends at the first marker whose subtag lies above '?'.
    if (r->subtag > '?') break;
    uint32_t frame = 0;
    sound_sample_to_frame(sound_marker_position(r), header.rate, g.xsheet, &frame, 0);
    const std::string text = printed(sound_marker_text_of(r), kMarkerChars);
    // Marker frames are compared with z, the row's offset in its run, not with the x-sheet's frame
    // number.
    if (frame != z || text.empty()) continue;
    const int32_t len = int32_t(text.size());
    // The text needs one more column for the stop mark in front of it. A marker too wide for the
    // space ends the search; a later one on the same frame is not tried.
    if (len + 1 > n) break;
    // With cell_end 40 and the text "abc", the stop goes to column 36 and the text to 37 through
    // 39, leaving 40 to the next separator.
    mark(line, kPsColumnStop, cell_end - len - 1, 1);
    put(line, cell_end - len, text.c_str(), len);
    break;
  }
}

// One cell of a row: x is the column's separator.
void cell_print(const Sheet& g, ColumnState& st, TableColumn* c, char* line, int32_t x,
                uint32_t frame, bool page_first) {
  const int32_t w = g.w;
  ColumnEntry* level = column_level(c);
  ExposureColumn* e = level->column;
  const char* note = level_row_note(e, frame);
  // The separator is drawn even below the column's last cell, and its tick form tells that the
  // frame has a remark.
  mark(line, note ? kPsSeparatorTick : kPsSeparator, x, 1);
  uint32_t code = 0, z = 0, n = 1;
  bool run_start;
  if (frame < e->total_length && st.cursor_ok && column_cursor_seek(&st.cursor, frame) == STATUS_OK) {
    if (ExposureRun* run = column_cursor_run(&st.cursor)) {
      code = run->code;
      z = st.cursor.offset;
      // The marks divide by the run's length, so it is at least 1.
      n = std::max<uint32_t>(run->length, 1);
    }
    // A run that continues from the page before counts as starting again, so that its text is
    // repeated at the top of the new page.
    run_start = z == 0 || page_first;
  } else {
    // The row just below the last cell counts as a start as well: it has no code, but gets the
    // rule that closes the column.
    run_start = frame == e->total_length;
  }
  uint8_t kind[2] = {0, 0};
  PathContext context = path_context_at(g.xsheet->scene, 0);
  const char* text = code ? cell_text_format(&context, code, kCellTextDisplay, e->remap, kind) : nullptr;
  // Columns taken so far, counted from x; the separator is the first.
  int32_t used = 1;
  if (run_start) {
    // The first row of a page needs no rule of its own, as the heading's last line already draws
    // one below itself.
    if (!page_first) mark(line, kPsRuleAboveInner, x, w + 1);
    if (code) {
      // The cell kind's letter is in the low byte, the column's mode above it, and bit 15 repeats
      // the low bit of the second kind byte. Mode 2 with 'S' gives 0x0253, or 0x8253 with the
      // flag.
      const int32_t symbol = int32_t(c->mode) << 8 | kind[0] | ((kind[1] & 1) ? 0x8000 : 0);
      mark(line, kPsSymbol, x + 1, symbol);
      const std::string shown = printed(text, w - 1);
      const int32_t len = int32_t(shown.size());
      put(line, x + 2, shown.c_str(), len);
      used = 2 + len;
      if (kind[0] == 'M' && inbetween_mode(code)) mark(line, kPsArrow, x + w - 1, int32_t(inbetween_mode(code)));
    }
  }
  int32_t left = w - used;
  // A remark needs two columns at least, one for the thin separator and one for text. In a cell 12
  // wide with 7 used, "hold" takes the remaining 5, and no ramp is drawn because left is then 0.
  if (note && left > 1) {
    mark(line, kPsSeparatorThin, x + used, 1);
    const std::string shown = printed(note, left - 1);
    const int32_t len = int32_t(shown.size());
    put(line, x + used + 1, shown.c_str(), len);
    used += 1 + len;
    left = w - used;
  }
  if (!code) return;
  if (kind[0] == 'E' && cell_is_effect(code) && (code < 0x5F000000u || code > 0x5FFFFFFFu)) {
    // The fade and mover marks take the cell's last three columns and are left out when text or a
    // remark reaches into them.
    if (left > 2) effect_marks(line, x + w - 3, code, z, n);
  } else if (kind[0] == 'M') {
    if (left >= 3) mover_marks(line, x + w - 3, code, z, n);
  } else if (kind[0] == 'S') {
    // The waveform begins an eighth of the width into the cell, or after the text if that is
    // further. With w = 16 this is x + 3 for an empty row, and x + 7 when 7 columns are used.
    const int32_t p = std::max(x + 1 + w / 8, x + used);
    sound_marks(g, st, line, e, code, z, p, x + w - p, x + w);
  }
}

void heads_line(const Sheet& g, std::vector<char>& line) {
  blank(line, g.W);
  const int32_t w = g.w, start = g.m + g.d;
  int32_t x = start;
  for (TableColumn* c : g.columns) {
    ColumnEntry* level = column_level(c);
    mark(line.data(), kPsSeparator, x, 1);
    // The fifth byte stays 0 and ends the label, since the four copied bytes may fill it
    // completely.
    char label[5] = {};
    std::memcpy(label, level->column->content_name, 4);
    put(line.data(), x + 1, label, std::min(4, w - 1));
    // What remains after the separator and the four label columns. With fewer than two columns
    // left, the name and flags are omitted.
    int32_t room = w - 5;
    if (room >= 2) {
      mark(line.data(), kPsSeparator, x + 5, 1);
      --room;
      const int32_t flag_len = int32_t(std::strlen(c->flag_text));
      int32_t name_room = room;
      if (room > 2 && flag_len > 0) {
        // The flags sit at the right edge and leave at least two columns for a separator and the
        // name. With w = 16 and two flags, room is 10: the flags go to x + 14, their separator to
        // x + 13, and the name gets the 7 columns from x + 6.
        const int32_t take = std::min(flag_len, room - 2);
        put(line.data(), x + w - take, c->flag_text, take);
        mark(line.data(), kPsSeparator, x + w - take - 1, 1);
        name_room = room - take - 1;
      }
      put(line.data(), x + 6, printed(level->name, name_room).c_str(), name_room);
    }
    x += w;
  }
  if (!g.columns.empty()) {
    mark(line.data(), kPsSeparator, x, 1);
    mark(line.data(), kPsRuleAboveInner, start, x - start + 1);
  }
  printer_text_line(line.data());
  blank(line, g.W);
  mark(line.data(), kPsRuleAbove, 0, g.W);
  mark(line.data(), kPsRuleBelow, 0, g.W);
  printer_text_line(line.data());
}

// right_end is the column after the last digit: 120 with an end of 10 fills columns 7 to 9.
void number_at(char* line, int32_t right_end, uint64_t number) {
  const std::string digits = std::to_string(number);
  put(line, right_end - int32_t(digits.size()), digits.c_str(), int32_t(digits.size()));
}

}  // namespace

void xsheet_print_command(XsheetWindow* w, uint32_t choice, bool alt, bool alt2) {
  if (!w->active_table) return;
  // An explicit menu choice decides first, then the alt states, and otherwise the size confirmed
  // in the last x-sheet print, which xsheet_print_answered stores in the window's state.
  if (choice == 1) w->state &= ~kXsheetWindowPrintLarge;
  else if (choice == 2) w->state |= kXsheetWindowPrintLarge;
  else if (alt) w->state |= kXsheetWindowPrintLarge;
  else if (alt2) w->state &= ~kXsheetWindowPrintLarge;
  else if (w->state & kXsheetWindowSheetPrintLarge) w->state |= kXsheetWindowPrintLarge;
  else w->state &= ~kXsheetWindowPrintLarge;
  XsheetPrintJob* job = dialog_open(w, xsheet_print_answered);
  if (!job) return;
  const bool large = (w->state & kXsheetWindowPrintLarge) != 0;
  printer_dialog_request(&job->request, kPrinterDialogRange | (large ? kPrinterDialogLarge : 0));
}

void xsheet_print_answered(PrintRequest* request, int32_t result) {
  auto* job = static_cast<XsheetPrintJob*>(request->data);
  XsheetWindow* w = job ? job->owner : nullptr;
  // The owner is cleared for each answer, cancelled or not, so that the job no longer points to
  // the window through it.
  if (job) job->owner = nullptr;
  // The active table is tested again because it can change while the dialog is open.
  if (result != kPrinterDialogPrint || !w || !w->active_table) return;
  MessageRequest* note = printing_note_open(&w->window, w);
  // The size is taken from the answered request, not from the one asked for, as the dialog may
  // have changed it.
  const bool large = (request->flags & kPrintLargePages) != 0;
  if (large) w->state |= kXsheetWindowSheetPrintLarge;
  else w->state &= ~kXsheetWindowSheetPrintLarge;
  const Status printed = xsheet_print(request, w->active_table, large);
  printing_note_close(note);
  // STATUS_NONE means that the table has no x-sheet; nothing was opened, so no failure is told.
  if (printed != STATUS_OK && printed != STATUS_NONE) print_output_failed(request, printed);
}

Status xsheet_print(PrintRequest* request, XsheetTable* table, bool large) {
  // The page size must be in the request before printer_open receives it.
  if (large) request->flags |= kPrintLargePages;
  else request->flags &= ~kPrintLargePages;
  if (!table->xsheet) return STATUS_NONE;
  const Status opened = printer_open(request, 0);
  if (opened != STATUS_OK) return opened;
  Sheet g{};
  g.xsheet = table->xsheet;
  g.frame_rate = xsheet_frame_rate(g.xsheet);
  g.W = std::max(request->columns, 1);
  uint32_t longest = 0;
  for (TableColumn* c = table->columns; c; c = c->next) {
    ColumnEntry* level = column_level(c);
    // Columns that are switched off or hold no cells take no width and do not count for the
    // longest.
    if (!(c->flags & kColumnEnabled) || !level->column || level->column->total_length == 0) continue;
    g.columns.push_back(c);
    longest = std::max(longest, level->column->total_length);
  }
  if (table->flags & kTableRightToLeft) std::reverse(g.columns.begin(), g.columns.end());

  // The rows: the selected block, else from the start to the range's end or past the longest.
  FrameFormat format{};
  xsheet_format_get(g.xsheet, &format);
  // The interval's ends count from 1, with 0 for unset. An interval from 11 to 20 numbers the
  // frames 10 to 19.
  g.range_first = format.interval_first ? int64_t(format.interval_first) - 1 : 0;
  const bool has_last = format.interval_second != 0;
  g.range_last = has_last ? std::max<int64_t>(int64_t(format.interval_second) - 1, g.range_first) : -1;
  // Both ends of the selection are printed: rows 4 to 9 make 6.
  if (table->selection_column && table->selection_last >= table->selection_first) {
    g.first_row = table->selection_first;
    g.row_count = table->selection_last - table->selection_first + 1;
    if (!has_last) g.range_last = INT64_MAX;
  } else if (has_last) {
    // The range can reach past the cells: with 30 cells and an end of 48, 48 rows are printed.
    g.row_count = std::max<uint32_t>(longest, uint32_t(g.range_last + 1));
  } else {
    // One row more than the longest column, so that the rule closing its last run has a row to
    // stand on.
    g.row_count = longest + 1;
    g.range_last = longest;
  }

  // The widths: frame numbers on both sides, the columns between, the spare as margins.
  g.d = digits_of(uint64_t(g.first_row) + g.row_count);
  const int32_t share = std::max(g.W - 2 * g.d - 1, 0);
  const int32_t c = int32_t(g.columns.size());
  if (c > 0) {
    // With W = 80 and d = 3, share is 73. Five columns get 14 each and a margin of 1. Twelve would
    // get 6, below the minimum of 80 / 32 + 6 = 8, so the width becomes 8 and just the first 9 are
    // printed.
    g.w = share / c;
    if (g.w < g.W / 32 + 6) {
      g.w = g.W / 32 + 6;
      g.columns.resize(size_t(std::min(c, share / g.w)));
    }
  }
  g.m = (share - int32_t(g.columns.size()) * g.w) / 2;

  // The heading's values.
  DateStamp now{};
  // The time is read once, so the pages of one print carry the same date.
  date_now(&now);
  date_to_local(&now);
  DateRecord date{};
  day_to_date(now.day, &date);
  seconds_to_time(now.second, &date);
  SceneRecord* scene = g.xsheet->scene;
  const char* movie = scene && scene->movie ? scene->movie->name : nullptr;
  // This counts frame rows alone; five heading lines and one closing line come on top on each
  // page.
  const uint32_t per_page = uint32_t(std::max(request->rows, 1));
  // Rounded up: 101 rows at 50 a page make 3 pages.
  const uint32_t pages = (g.row_count + per_page - 1) / per_page;

  std::vector<char> line(size_t(g.W) + 1);
  blank(line, g.W);
  mark(line.data(), kPsPageTotal, 0, int32_t(pages));
  std::vector<ColumnState> states(g.columns.size());
  for (size_t i = 0; i < g.columns.size(); ++i) {
    // The states are matched to the columns by index, so the column list must stay as it is from
    // here on.
    states[i].cursor_ok = column_cursor_init(&states[i].cursor, column_level(g.columns[i])->column, 0) == STATUS_OK;
  }
  char text[512];
  for (uint32_t page = 0; page < pages; ++page) {
    const FormatItem when[] = {format_int(date.day), format_int(date.month + 1), format_int(date.year),
                               format_int(date.hour), format_int(date.minute), format_int(date.second, true)};
    text_format(message_text_or_empty(kTextSheetDate), when, text, sizeof text, 0);
    centred(line, g.W, text);
    printer_text_line(line.data());
    const FormatItem names[] = {format_text(or_empty(movie)), format_text(or_empty(scene ? scene->name : nullptr)),
                                format_text(or_empty(g.xsheet->name)), format_int(int32_t(page + 1)),
                                format_int(int32_t(pages), true)};
    text_format(message_text_or_empty(kTextSheetNames), names, text, sizeof text, 0);
    centred(line, g.W, text);
    printer_text_line(line.data());
    blank(line, g.W);
    printer_text_line(line.data());
    heads_line(g, line);

    const uint32_t first = g.first_row + page * per_page;
    // The last page can be shorter: with 101 rows at 50 a page, the third has one.
    const uint32_t rows = std::min(per_page, g.first_row + g.row_count - first);
    for (uint32_t r = 0; r < rows; ++r) {
      const uint32_t frame = first + r;
      blank(line, g.W);
      // The last row has no grey rule, as the line after it draws the page's closing rule.
      if (r + 1 < rows) mark(line.data(), kPsRuleBelowGrey, 0, g.W);
      if (int64_t(frame) >= g.range_first && int64_t(frame) <= g.range_last) {
        number_at(line.data(), g.m + g.d, uint64_t(frame) + 1);
        number_at(line.data(), g.W - g.m, uint64_t(frame) + 1);
      }
      // The same start as in heads_line, which keeps the cells under their headings.
      int32_t x = g.m + g.d;
      for (size_t i = 0; i < g.columns.size(); ++i, x += g.w)
        cell_print(g, states[i], g.columns[i], line.data(), x, frame, r == 0);
      if (!g.columns.empty()) mark(line.data(), kPsSeparator, x, 1);
      printer_text_line(line.data());
    }
    blank(line, g.W);
    mark(line.data(), kPsRuleAbove, 0, g.W);
    printer_text_line(line.data());
    printer_end_page();
  }
  // The close reports whether the job was written, so its status is the result of the whole print.
  return printer_close();
}

void item_print_command(XsheetWindow* w, ObjectId item, ObjectId* ids, bool large) {
  XsheetPrintJob* job = w->xsheet ? dialog_open(w, item_print_answered) : nullptr;
  // The id list belongs to this function from the call on, so it is freed even when no dialog can
  // open.
  if (!job) {
    std::free(ids);
    return;
  }
  ids_free(job);
  // Either the list or the single item is set, not both; the completion looks at the list first.
  job->item = ids ? 0 : item;
  job->ids = ids;
  if (large) w->state |= kXsheetWindowPrintLarge;
  else w->state &= ~kXsheetWindowPrintLarge;
  // The first item alone decides which settings the dialog offers, also for several. An id that is
  // not found gives kind 0 and no special settings.
  const ObjectId first = ids ? ids[0] : item;
  ObjectSlot* slot = first ? object_slot_find(w->xsheet->scene, first) : nullptr;
  const uint8_t kind = slot ? object_head(slot)->tag : 0;
  uint32_t flags = kind == 'P' ? kPrinterDialogPicture : kind == kSoundKind ? kPrinterDialogRange : 0;
  if (large) flags |= kPrinterDialogLarge;
  printer_dialog_request(&job->request, flags);
}

void item_print_answered(PrintRequest* request, int32_t result) {
  auto* job = static_cast<XsheetPrintJob*>(request->data);
  XsheetWindow* w = job ? job->owner : nullptr;
  if (job) job->owner = nullptr;
  if (!w) {
    if (job) ids_free(job);
    return;
  }
  SceneRecord* scene = w->xsheet ? w->xsheet->scene : nullptr;
  std::vector<ObjectId> ids;
  // The list is copied and freed before the answer is looked at, so a cancelled dialog leaves no
  // ids waiting either.
  if (job->ids) {
    for (const ObjectId* p = job->ids; *p; ++p) ids.push_back(*p);
    ids_free(job);
  } else if (job->item) {
    ids.push_back(job->item);
  }
  if (result != kPrinterDialogPrint || !scene || ids.empty()) return;
  // A single item that went away during the dialog ends the print before the note opens; among
  // several, the loop skips the missing ones.
  if (ids.size() == 1 && !object_slot_find(scene, ids[0])) return;
  MessageRequest* note = printing_note_open(&w->window, w);
  const bool large = (request->flags & kPrintLargePages) != 0;
  if (large) w->state |= kXsheetWindowItemPrintLarge;
  else w->state &= ~kXsheetWindowItemPrintLarge;
  XsheetTable* t = w->active_table;
  // The items are printed with the settings of the level under the cursor, or with the scene's
  // when there is none.
  ColumnEntry* level = t && t->cursor_column ? column_level(t->cursor_column) : nullptr;
  uint32_t printed = 0;
  Status opened = STATUS_OK;
  for (ObjectId id : ids) {
    ObjectSlot* slot = object_slot_find(scene, id);
    if (!slot) continue;
    // An output that did not open for one item does not open for the next either.
    opened = item_print(request, level, scene, object_head(slot), id,
                        (large ? kItemPrintLarge : 0) | (printed ? kItemPrintFollowing : 0));
    if (opened != STATUS_OK) break;
    ++printed;
  }
  printing_note_close(note);
  if (opened != STATUS_OK) print_output_failed(request, opened);
}

namespace {

// The background of a picture page: the picture settings' colour, opaque, else none.
uint32_t settings_background(const void* settings) {
  const auto* s = static_cast<const uint8_t*>(settings);
  // Without settings, or with a record too short to hold its three colour bytes, there is no
  // background. The bytes 0x10, 0x20, 0x30 give 0xFF102030.
  if (!s || attribute_header(const_cast<uint8_t*>(s))->size < 7) return kPictureIoNoBackground;
  return 0xFF000000u | uint32_t(s[4]) << 16 | uint32_t(s[5]) << 8 | s[6];
}

// A picture's page; 0 also when the page could not be made (told there), else the status of a
// printer output that did not open or whose job could not be written whole.
Status picture_page(PrintRequest* request, ColumnEntry* level, SceneRecord* scene, AttributeRecord* item,
                    ObjectId id, uint32_t flags, const char* heading) {
  ClassRecord* record = nullptr;
  const auto* info = static_cast<const FbDeviceInfo*>(class_handler_find(make_tag("PRFB"), make_tag("HWFB"), &record));
  if (!info) {
    message_show(kTextNoBitmapPrinter);
    // The user has been told already, so this is no output failure, and the loop in
    // item_print_answered goes on.
    return STATUS_OK;
  }
  const auto* header = static_cast<const uint8_t*>(attribute_find_simple(item->next, 'H', 0, nullptr));
  uint32_t aspect = header && attribute_header(const_cast<uint8_t*>(header))->size >= 6 ? be16_read(header + 4) : 0;
  if (!aspect) aspect = kDefaultAspect;
  char title[kTitleBytes + 1];
  printer_text_convert(heading, title, sizeof title);
  FramebufferDevice device;
  fb_device_init(&device);
  // The device keeps a pointer to the local array, which therefore has to last until the close.
  device.text = title;
  device.aspect = aspect;
  device.flags &= ~(kPrinterFbWide | kPrinterFbAppend);
  if (flags & kItemPrintLarge) device.flags |= kPrinterFbWide;
  if (flags & kItemPrintFollowing) device.flags |= kPrinterFbAppend;
  printer_fb_request_set(&device, request);
  const Status opened = info->open(&device, info, 0);
  if (opened != STATUS_OK) return opened;
  device.head.control(device.head.target, kFbPrintText, 0);
  XsheetRecord* xsheet = level ? level->xsheet : nullptr;
  PictureIoContext context{};
  picture_io_context_init(&context, level, xsheet, scene);
  // Every sublayer of the picture is printed.
  context.layer_options = kPictureIoAllLayers;
  const int32_t W = std::max(device.head.width, 1), H = std::max(device.head.height, 1);
  // The page starts as opaque white, which stays wherever the picture, composed over it, leaves it
  // uncovered.
  std::vector<uint32_t> pixels(size_t(W) * size_t(H), 0xFFFFFFFFu);
  context.destination = pixels.data();
  context.width = W;
  context.height = H;
  context.pixel_count = int64_t(W) * H;
  context.flags |= kPictureIoComposeOver;
  // The level's own picture settings are used when a level is given, else those of the scene.
  const uint32_t background = settings_background(level ? level_attribute_find(level, 'P', 100)
                                                        : scene_attribute_find(scene, 'P', 100));
  // The picture is swapped in for the rendering and released right after it, whatever its result,
  // so the two calls stay paired.
  picture_swap_in(scene, id);
  const Status rendered = picture_to_pixmap(&context, nullptr, item, nullptr, background, kPictureIoNoMask, nullptr);
  picture_release(scene, id, 0);
  if (rendered == STATUS_OK) {
    device.head.picture.words = pixels.data();
    device.head.picture.form = 0;
    device.head.control(device.head.target, kFbRender, 0);
  }
  picture_io_context_free(&context);
  // The device is closed even when the rendering failed and no image was sent.
  return device.head.control(device.head.target, kFbClose, 0);
}

}  // namespace

Status item_print(PrintRequest* request, ColumnEntry* level, SceneRecord* scene, AttributeRecord* item,
                  ObjectId id, uint32_t flags) {
  const char* movie = scene && scene->movie ? scene->movie->name : nullptr;
  PathContext context = path_context_at(scene, 0);
  uint8_t kind[2] = {0, 0};
  const char* name = cell_text_format(&context, id, kCellTextDisplay, nullptr, kind);
  char heading[512];
  const FormatItem items[] = {format_text(or_empty(movie)), format_text(or_empty(scene ? scene->name : nullptr)),
                              format_text(or_empty(name), true)};
  text_format(message_text_or_empty(kTextItemHeading), items, heading, sizeof heading, 0);
  switch (item->tag) {
    case 'P':
      return picture_page(request, level, scene, item, id, flags, heading);
    case kSoundKind: {
      // The rate comes from the level's x-sheet, then from the movie, and last from the default;
      // it sets how the sound's length is divided into frames.
      const uint32_t rate = level && level->xsheet ? xsheet_frame_rate(level->xsheet)
                            : scene && scene->movie ? scene->movie->frame_rate
                                                    : kDefaultFrameRate;
      return sound_waveform_print(request, item, 0, 0, 0, rate, (flags & kItemPrintFollowing) ? kPrintAppend : 0,
                                  heading);
    }
    default:
      message_show(kTextKindNotPrintable);
      return STATUS_OK;
  }
}

bool item_print_pending(const XsheetWindow* w) { return w->print_job && w->print_job->ids; }

void xsheet_print_release(XsheetWindow* w) {
  XsheetPrintJob* job = w->print_job;
  if (!job) return;
  // The dialog works on the request inside the job, so it must be cancelled before the job is
  // freed.
  if (job->request.dialog) printer_dialog_cancel(&job->request);
  ids_free(job);
  std::free(job);
  w->print_job = nullptr;
}
