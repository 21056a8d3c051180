// Importing MicroDVD subtitles: the buffer is filled, its complete lines are taken, the
// unfinished last line moves to the buffer's start for the next step. A line longer than the
// buffer is cut at the buffer's end and the rest of it dropped, so the reader always moves on.
#include "formats/subtitle_handler.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "codecs/picture_store.h"
#include "formats/scene_load_mark.h"
#include "foundation/byte_order.h"
#include "foundation/fd_io.h"
#include "foundation/log.h"
#include "foundation/text_string.h"
#include "image/picture_data.h"
#include "image/pixel_word.h"
#include "image/run_coded_image.h"
#include "raster/line_drawing.h"
#include "scene/attribute_chain.h"
#include "scene/column_edits.h"
#include "scene/object_paths.h"
#include "scene/picture_header.h"
#include "scene/picture_swap.h"
#include "scene/run_blocks.h"
#include "scene/scene_notify.h"
#include "scene/scene_record.h"
#include "scene/undo_journal.h"
#include "scene/xsheet_format.h"
#include "scene/xsheet_ops.h"

namespace {

// Imports a MicroDVD text as one new column of subtitle pictures. Each read step tops up a fixed
// buffer and passes its complete lines on; a line with two frame numbers becomes a picture object
// and a run of frames at the column's end. Runs are only ever appended, so the column's total
// length serves as the write position, and a subtitle starting earlier is moved up to it. The
// state holds the buffer, the column and one pixel buffer reused for all pictures.
constexpr uint32_t kTransparent = 0x0000FFFF;
constexpr uint32_t kInk = 0xFF000000;
constexpr int64_t kFrameLimit = 0x7FFFFFFF;

bool line_end(char c) { return c == '\n' || c == '\r'; }
bool digit(char c) { return c >= '0' && c <= '9'; }

// "{digits}" at p: the number and the position after the "}", or null.
const char* frame_number(const char* p, const char* end, int64_t* value) {
  if (p >= end || *p != '{') return nullptr;
  ++p;
  int64_t v = 0;
  const char* first = p;
  while (p < end && digit(*p)) {
    v = v * 10 + (*p - '0');
    // Testing after each digit keeps v far inside 64 bits, however many digits follow.
    if (v > kFrameLimit) return nullptr;
    ++p;
  }
  // Empty braces, a missing closing brace and other characters between them all reject the number.
  if (p == first || p >= end || *p != '}') return nullptr;
  *value = v;
  return p + 1;
}

// Runs at the first valid subtitle, so a text without any adds no column to the scene.
Status level_start(SubReadState* s) {
  if (!s->xsheet) {
    s->xsheet = xsheet_new(s->scene, nullptr, nullptr, -1);
    if (!s->xsheet) return STATUS_NO_MEMORY;
  }
  ColumnEntry* level = xsheet_add_levels(s->xsheet, nullptr, nullptr, nullptr, nullptr, 0, 1, 0);
  if (!level) return STATUS_NO_MEMORY;
  std::strncpy(level->column->content_name, "Sub", kContentNameSize - 1);
  s->level = level;
  scene_notify(s->scene, kNotifyLevelImported, level, 0, 0);
  scene_notify(s->scene, kNotifyColumnAdded, level->column, 0, 0);
  const Status seek = column_cursor_init(&s->cursor, level->column, 0);
  if (seek != STATUS_OK && seek != STATUS_NONE) return seek;
  s->count = 0;
  return STATUS_OK;
}

// Appends a run of length frames of code at the level's end.
Status run_append(SubReadState* s, uint32_t length, uint32_t code) {
  if (length == 0) return STATUS_OK;
  ExposureColumn* column = s->level->column;
  // The cursor goes to total_length, just past the last frame, where STATUS_NONE is an acceptable
  // answer.
  const Status seek = column_cursor_init(&s->cursor, column, column->total_length);
  if (seek != STATUS_OK && seek != STATUS_NONE) return seek;
  return column_insert_run_before(&s->cursor, length, code);
}

// Splits the text at "|" and long lines and draws the lines from the row height - 30 down.
void text_draw(SubReadState* s, const char* text, uint32_t length) {
  int32_t k = 1;
  uint32_t at = 0;
  while (at < length) {
    uint32_t end = at;
    while (end < length && text[end] != '|') ++end;
    uint32_t next = end + 1;
    if (end - at > kSubtitleLineLimit) {
      uint32_t cut = at + kSubtitleLineLimit;
      // Looks back from the limit for a blank to break at, which is then dropped. If the nearest
      // one lies too close to the line's start, the text is cut hard at the limit and no character
      // is lost.
      uint32_t blank = cut;
      while (blank > at && text[blank] != ' ') --blank;
      if (text[blank] == ' ' && blank - at >= kSubtitleEarliestCut) {
        cut = blank;
        next = blank + 1;
      } else {
        next = cut;
      }
      end = cut;
    }
    // Empty lines draw nothing but still use up a row. Rows start at height - 30, - 20 and - 10; a
    // fourth would start at height, and subtitle_line_draw skips it.
    if (end > at) {
      subtitle_line_draw(s->pixels, s->width, s->height, text + at, end - at,
                         std::max(0, s->height - 10 * (4 - k)));
    }
    ++k;
    at = next;
  }
}

Status picture_make(SubReadState* s, AttributeRecord* head, const char* text, uint32_t length) {
  // The size is chosen once, at the first subtitle, and all pictures share it. If the buffer
  // cannot be had, it is not tried again, and later subtitles keep their timing with no picture
  // content.
  if (!s->size_chosen) {
    s->size_chosen = true;
    FrameFormat format{};
    if (xsheet_format_get(s->xsheet, &format) == 0 && !s->scene->movie) {
      format = {kSubtitleDefaultWidth, kSubtitleDefaultHeight, kAspect4By3, 0, 0, 0};
    }
    subtitle_picture_size(int32_t(format.width), int32_t(format.height), format.aspect,
                          &s->width, &s->height);
    s->aspect = square_aspect(s->width, s->height);
    s->pixels = static_cast<uint32_t*>(std::malloc(size_t(int64_t(s->width) * s->height) * 4));
  }
  if (!s->pixels) return STATUS_OK;  // the subtitle stays without a picture
  // The encoding below works inside this same buffer, so the last picture's packed data must be
  // wiped before drawing.
  for (int64_t i = 0; i < int64_t(s->width) * s->height; ++i) s->pixels[i] = kTransparent;
  text_draw(s, text, length);
  // An object found under this name may already have content, which the new records replace.
  if (head->next) chain_free(&head->next, 0);
  AttributeRecord* header = picture_header_new(&head->next);
  if (!header) return STATUS_NO_MEMORY;
  uint8_t* h = attribute_data(header);
  be16_write(h, uint16_t(s->width));
  be16_write(h + 2, uint16_t(s->height));
  be16_write(h + 4, uint16_t(s->aspect));
  h[7] = 0;
  compress_runs(s->pixels, s->width, s->height);
  // Packing and encoding both happen in place; stored counts 32-bit words, hence the factor 4 for
  // bytes.
  const int64_t stored = picture_encode(s->pixels, picture_pack(s->pixels, s->width, s->height));
  AttributeRecord* layer = attribute_add(&header->next, uint32_t(stored * 4));
  if (!layer) return STATUS_NO_MEMORY;
  layer->tag = 'F';
  layer->subtag = 0;
  std::memcpy(attribute_data(layer), s->pixels, size_t(stored) * 4);
  return STATUS_OK;
}

// One subtitle: its picture object and its run of frames after the level's end.
Status subtitle_take(SubReadState* s, int64_t first, int64_t last, const char* text,
                     uint32_t length) {
  if (!s->level) {
    if (Status status = level_start(s)) return status;
  }
  const int64_t d = s->level->column->total_length;
  // With an empty column, {10}{50} puts in 10 blank frames and then 40 of picture. A following
  // {40}{60} can start only at 50 and gets 10 frames.
  const int64_t m = std::max(first, d);
  // If the gap cannot be added, this subtitle is dropped before it is counted, and the import goes
  // on.
  if (d < m && run_append(s, uint32_t(m - d), 0) != STATUS_OK) return STATUS_OK;
  ++s->count;
  char name[kPathTextSize];
  std::snprintf(name, sizeof name, "%d.sub", s->count);
  // An end before the possible start still gets one frame, so the subtitle stays visible: with the
  // column at 60, {20}{30} covers frame 60 alone.
  const int64_t g = last < m ? m + 1 : last;
  uint32_t code = 0;
  const uint32_t found = path_context_lookup(&s->context, name, sizeof name, 'P');
  AttributeRecord* head = nullptr;
  const uint32_t made = path_context_object(&s->context, found, name, &head, 'P');
  // Only this combination ends the import. In the other cases without a head, code stays 0 and a
  // blank run keeps the time.
  if (made == 3 && !head) return STATUS_NO_MEMORY;
  if (head) {
    // With the low 12 bits cleared, the value serves both as the object's key and as the cell code
    // of the run.
    const ObjectId id = head->size & ~0xFFFu;
    if (Status status = picture_make(s, head, text, length)) return status;
    picture_unload(s->scene, id);
    undo_select_key(s->scene, id);
    scene_notify_object(s->scene, id);
    code = id;
  }
  return run_append(s, uint32_t(std::min<int64_t>(g - m, kFrameLimit)), code);
}

// One complete line of the buffer.
Status line_take(SubReadState* s, const char* line, uint32_t length) {
  const char* end = line + length;
  int64_t first, last;
  const char* p = frame_number(line, end, &first);
  if (p) p = frame_number(p, end, &last);
  // A line without two leading numbers is passed over without an error.
  if (!p) return STATUS_OK;
  return subtitle_take(s, first, last, p, uint32_t(end - p));
}

Status import_finish(FileTransfer* t, SubReadState* s) {
  if (s->level) {
    ExposureColumn* column = s->level->column;
    // Merging waits until the last run is in, and an empty column has nothing to merge.
    if (column->total_length && column_cursor_init(&s->cursor, column, 0) == STATUS_OK) {
      column_merge_runs(&s->cursor);
    }
    column_cache_clear(column);
    scene_notify_contents(s->scene, column->owner_key);
  }
  t->progress = 255;
  return STATUS_OK;
}

}  // namespace

const FileHandler kSubtitleHandler = {subtitle_create,  subtitle_destroy,      subtitle_probe,
                                      subtitle_sub_read, nullptr,              make_tag("SBTL"),
                                      kSubtitleCapabilities, "sub",            nullptr,
                                      nullptr};

// Judges by the first 12 bytes: a brace, digits and a closing brace score 1000. If digits fill all
// 11 remaining bytes, the closing brace cannot be seen, and the score is 990.
int32_t subtitle_probe(FileTransfer* t) {
  if (!t || t->head[0] != '{') return 0;
  int i = 1;
  while (i < 12 && digit(char(t->head[i]))) ++i;
  if (i < 12 && t->head[i] == '}') return 1000;
  return i == 12 ? 990 : 0;
}

Status subtitle_create(FileTransfer* t) {
  t->state = nullptr;
  SceneRecord* scene;
  XsheetRecord* xsheet;
  if (Status status = scene_load_target(t, kSubtitleSceneBusyText, &scene, &xsheet)) return status;
  auto* s = static_cast<SubReadState*>(std::calloc(1, sizeof(SubReadState)));
  if (!s) return STATUS_NO_MEMORY;
  s->fd = t->file;
  s->scene = scene;
  s->xsheet = xsheet;
  s->context = path_context_root(scene);
  s->context.mode = kImportNumbered;
  // The 12 bytes in t->head open the buffer, and reading from the file goes on behind them.
  std::memcpy(s->buffer, t->head, 12);
  s->fill = 12;
  t->state = s;
  // Marked only once nothing can fail any more, and destroy unmarks only when a state exists, so
  // the two stay paired.
  scene_load_mark(scene);
  return STATUS_OK;
}

Status subtitle_destroy(FileTransfer* t) {
  auto* s = static_cast<SubReadState*>(t->state);
  if (!s) return STATUS_OK;
  std::free(s->pixels);
  scene_load_unmark(s->scene);
  std::free(s);
  t->state = nullptr;
  return STATUS_OK;
}

Status subtitle_sub_read(FileTransfer* t) {
  auto* s = static_cast<SubReadState*>(t->state);
  if (!s) return STATUS_DENIED;
  if (!s->file_ended) {
    // Each step leaves the buffer less than full, so asked is above 0 here. A read of 0 bytes then
    // counts as short and ends the file.
    const uint32_t asked = kSubtitleBufferSize - s->fill;
    const ssize_t got = fd_read_full(s->fd, s->buffer + s->fill, asked);
    if (got < 0) return STATUS_IO;
    s->fill += uint32_t(got);
    if (uint32_t(got) < asked) s->file_ended = true;
  }
  uint32_t at = 0;
  for (;;) {
    uint32_t end = at;
    while (end < s->fill && !line_end(s->buffer[end])) ++end;
    const bool complete = end < s->fill;
    if (!complete && !s->file_ended) {
      // If some lines were taken, the unfinished one waits for more data. With at still 0 the one
      // line fills the buffer, and waiting would leave no room to read.
      if (at > 0 || s->fill < kSubtitleBufferSize) break;
      // A line that fills the whole buffer: take what it holds, drop the rest of it.
      if (!s->skipping) {
        if (Status status = line_take(s, s->buffer, end)) return status;
      }
      s->skipping = true;
      // Emptying the whole buffer makes room, and skipping carries over to the next step until a
      // line end turns up.
      at = end;
      break;
    }
    // At the end of the file a last line without a line end is taken as well. Empty lines and the
    // tail of an overlong one are not.
    if (!s->skipping && end > at) {
      if (Status status = line_take(s, s->buffer + at, end - at)) return status;
    }
    if (complete) s->skipping = false;
    // Runs over the line end and any that follow, so CR LF pairs and blank lines need no handling
    // of their own.
    at = end;
    while (at < s->fill && line_end(s->buffer[at])) ++at;
    if (at >= s->fill) break;
  }
  std::memmove(s->buffer, s->buffer + at, s->fill - at);
  s->fill -= at;
  if (s->file_ended && s->fill == 0) return import_finish(t, s);
  // The total size is not used, so each step closes a quarter of the distance: 0, 63, 111, 147.
  // Rounding down stops it at 252, leaving 255 to import_finish.
  t->progress = (t->progress * 3 + 255) / 4;
  return STATUS_CONTINUE;
}

void subtitle_line_draw(uint32_t* pixels, int32_t width, int32_t height, const char* text,
                        uint32_t length, int32_t row) {
  char raw[80];
  const uint32_t n = std::min<uint32_t>(length, sizeof raw - 1);
  std::memcpy(raw, text, n);
  raw[n] = 0;
  char line[80];
  uint32_t written = 0;
  text_unescape(raw, line, sizeof line, &written);
  line[std::min<uint32_t>(written, sizeof line - 1)] = 0;
  uint32_t chars = uint32_t(std::strlen(line));
  // Characters are 8 pixels wide, so a 480-pixel picture holds 60. Cutting the rest also keeps the
  // centred start column from going negative.
  if (int64_t(chars) * 8 > width) chars = uint32_t(width / 8);
  line[chars] = 0;
  // A row that would not fit whole is not drawn, so no write falls outside the pixel buffer.
  if (chars == 0 || row < 0 || row + 8 > height) return;
  const int32_t column = (width - 8 * int32_t(chars)) / 2;
  runs_draw_text8(pixels + int64_t(row) * width + column, line, width, kInk, kTransparent, 0, 0);
}

void subtitle_picture_size(int32_t width, int32_t height, uint32_t aspect, int32_t* out_width,
                           int32_t* out_height) {
  int64_t w = width, h = height;
  // Besides missing sizes, this catches an aspect of 0 or of 65536 and more, either of which would
  // spoil the divisions below.
  if (w <= 0 || h <= 0 || aspect == 0 || aspect >= 65536) {
    w = 480;
    h = 360;
  } else if (aspect != square_aspect(w, h)) {
    // The aspect is width / (width + height) in 65536ths, so 37449 is 4:3. For 720 x 576 the
    // needed height is 540; 576 is more, so the height stays and the width becomes 767.
    const int64_t wide = std::max<int64_t>(w, 480);
    const int64_t needed = wide * (65536 - aspect) / aspect;
    if (h < needed) {
      h = needed;
      w = wide;
    } else {
      w = h * aspect / (65536 - aspect);
    }
  }
  // Scales down to 600 wide in proportion: 767 x 576 becomes 600 x 450. The height is computed
  // first because it needs the old width.
  if (w > 600) {
    h = h * 600 / w;
    w = 600;
  }
  *out_width = int32_t(std::max<int64_t>(w, 1));
  *out_height = int32_t(std::clamp<int64_t>(h, 1, kRunCodedMaxHeight));
}
