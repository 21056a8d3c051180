// Writing the timecode list: a date line, the movie line, the column line and one line an entry,
// built in memory and written with one write.
#include "formats/timecode_list.h"

#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <new>

#include "compositor/compositor_context.h"
#include "formats/sibm_module.h"
#include "foundation/charmap.h"
#include "foundation/fd_io.h"
#include "foundation/version.h"
#include "scene/movie_record.h"
#include "scene/scene_record.h"
#include "scene/xsheet_format.h"

namespace {

// timecode_list_create turns the request flags into mode bits and keeps the transfer's file and
// entry list without copying or owning them; timecode_list_write builds the text and sends it;
// timecode_list_destroy frees the state. The rate is taken once, from the first entry with an
// x-sheet, and serves all lines. The state's offset grows while timecode_list_text runs, so a
// second call on the same state would shift its timecodes further.
constexpr uint32_t kDefaultRate = 6400;  // 25 frames a second
constexpr uint64_t kEntryMovieRate = 0x1000;
constexpr size_t kNameColumn = 27, kFirstColumn = 46, kRangeColumn = 65;

// Adds at least one space, so text already past the column stays separate from the next field: a
// 30-character line becomes 31 long.
void pad_to(std::string* line, size_t column) {
  line->push_back(' ');
  while (line->size() < column) line->push_back(' ');
}

// The capacity counts the closing zero, so 34 allows 33 bytes. A failed status is passed over when
// the output already starts with text.
std::string encoded(const char* text, uint32_t capacity) {
  if (!text || capacity < 2) return "";
  char out[256];
  capacity = std::min<uint32_t>(capacity, sizeof out);
  if (text_encode(text, out, capacity) != STATUS_OK && out[0] == 0) return "";
  out[capacity - 1] = 0;
  return out;
}

std::string entry_name(const CompositorEntry* e) {
  XsheetRecord* xsheet = e->xsheet;
  if (!xsheet || !xsheet->scene || !xsheet->scene->name || !xsheet->scene->name[0]) return "?";
  std::string name = encoded(xsheet->scene->name, 34);
  if (name.empty()) return "?";
  if (xsheet->scene->xsheets && xsheet->scene->xsheets->next) {
    // The x-sheet's name is added when the scene has more than one. The room keeps the whole
    // within 40 bytes: a 33-byte scene name leaves 5, thus 4 for the x-sheet, plus 3 for the space
    // and brackets.
    const int64_t room = 38 - int64_t(name.size());
    name += " (" + (room > 1 ? encoded(xsheet->name, uint32_t(room)) : std::string()) + ")";
  }
  return name;
}

// The entry's length: set, or the longest exposure of its x-sheet after the in-point, at least 1.
int64_t entry_length(const CompositorEntry* e) {
  if (e->length) return e->length;
  int64_t longest = 0;
  if (e->xsheet) {
    for (ColumnEntry* level = e->xsheet->levels; level; level = level->next) {
      if (level->column) longest = std::max<int64_t>(longest, level->column->total_length);
    }
  }
  const int64_t n = longest - int64_t(e->in_point);
  return n > 0 ? n : 1;
}

// The two positions differ on purpose: the timecode includes the state's offset, the number does
// not. A rate of 0 leaves the plain number, or nothing when numbers are off.
std::string frame_value(const TimecodeListState* s, int64_t timecode_frame, int64_t number,
                        uint32_t rate) {
  std::string out;
  char text[32];
  if ((s->mode & kTimecodeTimes) && rate != 0) {
    out = timecode_text(timecode_frame, rate);
    if (s->mode & kTimecodeNumbers) {
      std::snprintf(text, sizeof text, "(%lld)", static_cast<long long>(number));
      out += text;
    }
  } else if (s->mode & kTimecodeNumbers) {
    std::snprintf(text, sizeof text, "%lld", static_cast<long long>(number));
    out = text;
  }
  return out;
}

std::string date_line_now() {
  const time_t now = std::time(nullptr);
  struct tm local {};
  localtime_r(&now, &local);
  char line[96];
  std::snprintf(line, sizeof line, "# Tamlo %s  %d-%02d-%02d %02d:%02d:%02d\n", kVersion,
                local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                local.tm_min, local.tm_sec);
  return line;
}

}  // namespace

const FileHandler kTimecodeListHandler = {
    timecode_list_create, timecode_list_destroy, timecode_list_probe,       timecode_list_write,
    nullptr,              make_tag("TCRL"),      kTimecodeListCapabilities, "tcrl",
    nullptr,              &timecode_list_options};

std::string timecode_text(int64_t frame, uint32_t rate) {
  if (rate == 0) return "";
  // The rate is scaled by 256, so the frame is too. At 6400, frame 1013 gives 259328: 40 seconds
  // with 3328 over, which is 13 frames, hence "00:00:40:13 ".
  const int64_t t = frame * 256;
  const int64_t seconds = t / rate, within = (t % rate) / 256;
  char text[48];
  std::snprintf(text, sizeof text, "%02lld:%02lld:%02lld:%02lld ",
                static_cast<long long>(seconds / 3600), static_cast<long long>(seconds % 3600 / 60),
                static_cast<long long>(seconds % 60), static_cast<long long>(within));
  return text;
}

int64_t pattern_frames(const char* text, uint32_t rate) {
  if (!text) return 0;
  const char* p = text;
  while (*p && !(p[0] == '<' && p[1] >= '0' && p[1] <= '9')) ++p;
  if (!*p) return 0;
  ++p;
  int64_t seconds = 0, number = 0;
  bool in_number = false;
  for (; *p && *p != '>'; ++p) {
    if (*p >= '0' && *p <= '9') {
      // A new digit group pushes the previous one into seconds, so the last stays apart as frames.
      // "<01:00:10:05>" reaches 3610 seconds and 5; at 6400 that is 5 + 90250 = 90255 frames. The
      // limits of 2^40 keep the products in this loop within 64 bits.
      if (!in_number) {
        seconds = seconds * 60 + number;
        number = 0;
      }
      in_number = true;
      number = std::min<int64_t>(number * 10 + (*p - '0'), int64_t(1) << 40);
    } else {
      in_number = false;
    }
    if (seconds > (int64_t(1) << 40)) return 0;
  }
  return number + seconds * rate / 256;
}

int32_t timecode_list_probe(FileTransfer* t) { return t ? 0 : 990; }

Status timecode_list_create(FileTransfer* t) {
  t->state = nullptr;
  if (!(t->flags & kFileWrites) || !(t->flags & kTimecodeEntryList)) return STATUS_DENIED;
  if (!t->object) return STATUS_DAMAGED;
  auto* s = new (std::nothrow) TimecodeListState{};
  if (!s) return STATUS_NO_MEMORY;
  s->fd = t->file;
  s->entries = static_cast<CompositorEntry*>(t->object);
  const bool ranges = t->flags & kTimecodeRequestRanges;
  const bool numbers = t->flags & kTimecodeRequestNumbers;
  // With ranges, numbers replace the times (5) or times stand alone (6); without ranges, numbers
  // join the times (3) or times stand alone (2).
  s->mode = ranges ? (numbers ? 5 : 6) : (numbers ? 3 : 2);
  const uint32_t fallback = (t->flags & kTimecodeRequestClappers) ? 1 : 0;
  if (handler_option_bit(fallback, t->option_word, sibm_options(make_tag("TCRL")), 4)) {
    s->mode |= kTimecodeClappers;
  }
  if (t->name_pattern) s->start = t->name_pattern;
  t->state = s;
  return STATUS_OK;
}

Status timecode_list_destroy(FileTransfer* t) {
  delete static_cast<TimecodeListState*>(t->state);
  t->state = nullptr;
  return STATUS_OK;
}

std::string timecode_list_text(TimecodeListState* s, const std::string& date_line) {
  std::string out = date_line;
  uint32_t rate = kDefaultRate;
  for (CompositorEntry* e = s->entries; e; e = e->next) {
    if (!e->xsheet) continue;
    SceneRecord* scene = e->xsheet->scene;
    MovieRecord* movie = scene ? scene->movie : nullptr;
    out += "# Timecode list of movie " + encoded(movie && movie->name ? movie->name : "", 60) + "\n";
    rate = (e->flags & kEntryMovieRate) && movie ? movie->frame_rate : xsheet_frame_rate(e->xsheet);
    // Needs the rate chosen just above. If no entry has an x-sheet, the start timecode is not
    // applied and the default rate stays.
    if (!s->start.empty()) s->offset += pattern_frames(s->start.c_str(), rate);
    break;
  }
  out += "# scene                     first              last\n";
  for (CompositorEntry* e = s->entries; e; e = e->next) {
    std::string line = entry_name(e);
    pad_to(&line, kNameColumn);
    const int64_t start = e->start;
    // Timecodes count from 0 and numbers from 1: start 100 with length 25 and no offset runs from
    // frame 100 to 124, numbered 101 to 125.
    line += frame_value(s, start + s->offset, start + 1, rate);
    pad_to(&line, kFirstColumn);
    const int64_t n = entry_length(e);
    // Raised between the first and last timecode, so the entry itself grows by one frame and later
    // ones shift. Two entries of 25 frames starting at 0 and 25 show 0 to 25 and 26 to 51; their
    // numbers do not move.
    if (s->mode & kTimecodeClappers) s->offset += 1;
    line += frame_value(s, start + n + s->offset - 1, start + n, rate);
    if (s->mode & kTimecodeRanges) {
      pad_to(&line, kRangeColumn);
      char range[48];
      std::snprintf(range, sizeof range, "%lld..%lld", static_cast<long long>(e->in_point) + 1,
                    static_cast<long long>(e->in_point) + n);
      line += range;
    }
    out += line + "\n";
  }
  return out;
}

Status timecode_list_write(FileTransfer* t) {
  auto* s = static_cast<TimecodeListState*>(t->state);
  if (!s) return STATUS_DENIED;
  t->progress = 255;
  const std::string text = timecode_list_text(s, date_line_now());
  return fd_write_all(s->fd, text.data(), text.size());
}
