// Palette text files: writing a palette chunk as text and reading palettes back.
#include "capture/palette_text_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "capture/data_file_requests.h"
#include "files/file_requests.h"
#include "files/message_request.h"
#include "files/rights_file.h"
#include "foundation/fd_io.h"
#include "foundation/log.h"
#include "foundation/replace_file.h"
#include "foundation/text_string.h"
#include "windows/selector/file_selector_window.h"

namespace {

// Turns a palette chunk into readable text for saving and parses such text back into a
// PaletteLoadRecord for loading. A save copies the chunk and opens the selector; its completion
// builds the text and replaces the chosen file. A load parks its record in the request's data; its
// completion reads the chosen files in turn, splitting them into lines and the lines into colours
// and names, and calls the caller after each one. The record is freed when the load ends, so a
// caller must copy what it wants to keep.
constexpr char kMagic[] = "TAMLO COLORS";
constexpr uint32_t kMagicSize = 12;
constexpr uint32_t kReadChunk = 8192;
constexpr uint32_t kLineMax = 8192;  // bytes of one line kept; the rest of a longer line is dropped
constexpr int32_t kRecentKind = 4;

// The data a save carries: the chunk's size, then its bytes.
struct PaletteSaveData {
  size_t size;
  uint8_t bytes[];
};

// A text of the chunk at *at (up to its zero or the chunk's end), and *at past it.
const char* chunk_text(const uint8_t* chunk, size_t size, size_t* at, size_t* length) {
  // The position can stand past the chunk after a last text without its zero; that text's
  // successors all come back empty.
  if (*at >= size) {
    *length = 0;
    return "";
  }
  const auto* start = reinterpret_cast<const char*>(chunk + *at);
  const void* zero = std::memchr(start, 0, size - *at);
  *length = zero ? size_t(static_cast<const char*>(zero) - start) : size - *at;
  *at += *length + 1;
  return start;
}

void text_add(char*& out, const char* text, size_t n) {
  std::memcpy(out, text, n);
  out += n;
}

bool blank(char c) { return c == ' ' || c == '\t'; }

const char* blanks_skip(const char* p) {
  while (blank(*p)) ++p;
  return p;
}

// A decimal number below 256 at p: its value and p past it, or null.
const char* byte_number(const char* p, uint32_t* value) {
  if (*p < '0' || *p > '9') return nullptr;
  uint32_t v = 0;
  for (; *p >= '0' && *p <= '9'; ++p) {
    v = v * 10 + uint32_t(*p - '0');
    // Tested after each digit, so v never exceeds 2559 and a long run of digits cannot overflow.
    // 255 passes, 256 gives null.
    if (v > 255) return nullptr;
  }
  *value = v;
  return p;
}

// Once colours_begun is true, an ID= or NAME= line is parsed as a colour and fails the file. The
// reading loop stops as soon as status is no longer OK.
struct LineState {
  PaletteLoadRecord* record;
  bool colours_begun;
  Status status;
};

// Keeps a colour name in the record's blocks; false without memory.
bool name_keep(PaletteLoadRecord* r, const char* text, uint32_t index) {
  const uint32_t n = text_fit_length(text, kColourNameMax + 1);
  PaletteTextBlock* b = r->blocks;
  // A name is never split: when it and its zero do not fit, a fresh block goes to the head of the
  // list and the rest of the old one stays unused. With 1900 bytes used, a name of 147 bytes still
  // fits and one of 148 does not.
  if (!b || b->used + n + 1 > kPaletteTextBlock) {
    auto* fresh = static_cast<PaletteTextBlock*>(std::malloc(sizeof(PaletteTextBlock)));
    if (!fresh) return false;
    fresh->next = b;
    fresh->used = 0;
    r->blocks = b = fresh;
  }
  char* place = b->text + b->used;
  std::memcpy(place, text, n);
  place[n] = 0;
  b->used += n + 1;
  r->names[index] = place;
  return true;
}

// Relies on line_take to keep count below 256, and raises it only once the whole entry is stored.
// "255 16 32 48 1 =Sky" gives the colour 0xFF102030, flag 1 and the name "Sky".
void colour_line(LineState* s, const char* p) {
  PaletteLoadRecord* r = s->record;
  uint32_t v[4];
  for (int i = 0; i < 4; ++i) {
    p = byte_number(p, &v[i]);
    if (!p) {
      s->status = STATUS_DAMAGED;
      return;
    }
    p = blanks_skip(p);
  }
  uint32_t flag = 0;
  const char* name = nullptr;
  // Of several numbers after the fourth the last becomes the flag; anything that is neither a
  // number below 256 nor '=' ends the line without an error.
  while (*p) {
    uint32_t f;
    if (const char* next = byte_number(p, &f)) {
      flag = f;
      p = blanks_skip(next);
    } else {
      if (*p == '=') name = p + 1;
      break;
    }
  }
  const uint32_t i = r->count;
  r->colours[i] = v[0] << 24 | v[1] << 16 | v[2] << 8 | v[3];
  r->flags[i] = uint8_t(flag);
  r->names[i] = nullptr;
  if (name && *name && !name_keep(r, name, i)) {
    log_error("No memory");
    s->status = STATUS_NO_MEMORY;
    return;
  }
  r->count = i + 1;
}

void line_take(LineState* s, const char* line) {
  const char* p = blanks_skip(line);
  // The count test guards the record's 256-entry arrays: lines beyond them are dropped without an
  // error.
  if (!*p || *p == '!' || *p == '#' || *p == ';' || s->record->count >= 256) return;
  if (!s->colours_begun && std::strncmp(p, "ID=", 3) == 0) {
    uint32_t id;
    if (byte_number(blanks_skip(p + 3), &id)) s->record->id = uint8_t(id);
    return;
  }
  if (!s->colours_begun && std::strncmp(p, "NAME=", 5) == 0) {
    text_copy_chars(p + 5, s->record->name, kPaletteNameMax + 1);
    return;
  }
  s->colours_begun = true;
  colour_line(s, p);
}

// Leaves the record alone, since palette_load may go on to another file and frees it itself.
void caller_call(FileRequest* request, PaletteLoadRecord* r, Status status) {
  request->done = r->done;
  request->data = r->data;
  if (r->done) r->done(request, status);
}

}  // namespace

char* palette_text_build(const uint8_t* chunk, size_t chunk_size, size_t* size) {
  const uint32_t count = chunk_size >= 2 ? uint32_t(chunk[1]) + 1 : 0;
  const uint32_t id = chunk_size >= 1 ? chunk[0] : 0;
  // Each colour line: at most 20 bytes of numbers and the name with " =" and a line feed.
  auto* text = static_cast<char*>(std::malloc(64 + chunk_size + size_t(count) * 28));
  if (!text) return nullptr;
  char* out = text;
  out += std::sprintf(out, "%s\n\nID=%u\n", kMagic, id);
  // Texts begin after the colour bytes, for 3 colours at 2 + 3 * 5 = 17. chunk_text moves this
  // position on, so the palette name and then one name per colour must be taken in order.
  size_t at = 2 + size_t(count) * 5;
  size_t n;
  const char* name = chunk_text(chunk, chunk_size, &at, &n);
  if (n) {
    text_add(out, "NAME=", 5);
    text_add(out, name, n);
    text_add(out, "\n\n", 2);
  }
  for (uint32_t i = 0; i < count; ++i) {
    const size_t c = 2 + size_t(i) * 5;
    // A colour cut off by the chunk's end is written as zeros, which keeps the number of colour
    // lines equal to the count.
    const uint8_t* v = c + 5 <= chunk_size ? chunk + c : reinterpret_cast<const uint8_t*>("\0\0\0\0\0");
    out += v[4] ? std::sprintf(out, "%u %u %u %u %u", v[0], v[1], v[2], v[3], v[4])
                : std::sprintf(out, "%u %u %u %u", v[0], v[1], v[2], v[3]);
    const char* colour_name = chunk_text(chunk, chunk_size, &at, &n);
    if (n) {
      text_add(out, " =", 2);
      text_add(out, colour_name, n);
    }
    *out++ = '\n';
  }
  *size = size_t(out - text);
  // The text has no closing zero; its end is known only from *size.
  return text;
}

Status palette_text_read(int file, PaletteLoadRecord* record) {
  char magic[kMagicSize];
  const ssize_t got = fd_read_full(file, magic, kMagicSize);
  if (got < 0) return STATUS_IO;
  if (got != kMagicSize || std::memcmp(magic, kMagic, kMagicSize) != 0) return STATUS_DAMAGED;
  auto* buffer = static_cast<char*>(std::malloc(kReadChunk + kLineMax + 1));
  if (!buffer) {
    log_error("Palette: no memory");
    return STATUS_NO_MEMORY;
  }
  char* chunk = buffer;
  char* line = buffer + kReadChunk;
  uint32_t length = 0;
  record->count = 0;
  LineState s{record, false, STATUS_OK};
  for (bool end = false; !end && s.status == STATUS_OK;) {
    const ssize_t n = fd_read_full(file, chunk, kReadChunk);
    if (n < 0) {
      s.status = STATUS_IO;
      break;
    }
    end = n < ssize_t(kReadChunk);
    // The pass at i == n serves the end of the file: it supplies a line feed so that a last line
    // without one is still taken. When the data fills the last read exactly, the next read returns
    // 0 and this pass does the work.
    for (ssize_t i = 0; i <= n && s.status == STATUS_OK; ++i) {
      const bool last = i == n;
      if (last && !end) break;
      const char c = last ? '\n' : chunk[i];
      // A CR LF pair ends two lines, the second empty, which line_take ignores. length outlives
      // the chunk, so a line may span two reads.
      if (c == '\n' || c == '\r') {
        line[length] = 0;
        line_take(&s, line);
        length = 0;
      } else if (length < kLineMax) {
        line[length++] = c;
      }
    }
  }
  std::free(buffer);
  if (s.status == STATUS_OK && record->count == 0) s.status = STATUS_DAMAGED;
  return s.status;
}

// Leaves blocks null, so a repeated call does nothing; the record's names point into the freed
// blocks and must not be used afterwards.
void palette_text_blocks_free(PaletteLoadRecord* record) {
  while (PaletteTextBlock* b = record->blocks) {
    record->blocks = b->next;
    std::free(b);
  }
}

Status palette_save_request(const uint8_t* chunk, size_t chunk_size, FileRequest* request) {
  auto* d = static_cast<PaletteSaveData*>(std::malloc(sizeof(PaletteSaveData) + chunk_size));
  if (!d) {
    message_show(kNoMemoryText);
    return STATUS_NO_MEMORY;
  }
  d->size = chunk_size;
  // Copied so that the save does not depend on the caller's chunk while the selector is open;
  // palette_save frees the copy.
  std::memcpy(d->bytes, chunk, chunk_size);
  if (request->selector) file_request_close(request, 0);
  request->data = d;
  request->flags = kRequestSave;
  request->kind = kRecentKind;
  request->done = palette_save;
  data_location_exchange(request, kLocationGeneral, 0);
  return file_select(request, 0);
}

Status palette_load_request(FileRequest* request, const char* default_name, uint8_t default_id) {
  // The zeroed memory matters: palette_load walks the blocks list before the first read.
  auto* r = static_cast<PaletteLoadRecord*>(std::calloc(1, sizeof(PaletteLoadRecord)));
  if (!r) {
    message_show(kNoMemoryText);
    request->data = nullptr;
    return STATUS_NO_MEMORY;
  }
  r->done = request->done;
  r->data = request->data;
  r->id = default_id;
  text_copy_chars(default_name ? default_name : "", r->name, kPaletteNameMax + 1);
  request->flags &= ~kRequestSave;
  request->data = r;
  request->kind = kRecentKind;
  request->done = palette_load;
  data_location_exchange(request, kLocationGeneral, 0);
  return file_select(request, 0);
}

void palette_save(FileRequest* request, int32_t cancelled) {
  auto* d = static_cast<PaletteSaveData*>(request->data);
  request->data = nullptr;
  if (!d) return;
  if (cancelled) {
    std::free(d);
    return;
  }
  data_location_exchange(request, kLocationGeneral, 1);
  char path[kPathSize];
  const bool usable = data_file_path(request, path);
  size_t size = 0;
  char* text = palette_text_build(d->bytes, d->size, &size);
  std::free(d);
  BytesContent w{text, size, false};
  const bool allowed = !(user_feature_bits() & kRightWriteToFile);
  const Status status = usable && allowed && text ? file_replace(path, bytes_content_write, &w) : STATUS_FAILED;
  // Freed only now, because w points at the text while file_replace writes it.
  std::free(text);
  if (status == STATUS_OK) return;
  log_error(w.started ? "save palette: write error" : "save palette: write protect?");
  message_show_name(w.started ? kWriteErrorText : kCannotWriteText, path);
}

void palette_load(FileRequest* request, int32_t status) {
  auto* r = static_cast<PaletteLoadRecord*>(request->data);
  if (!r) return;
  char** before = request->result;
  if (status != 0) {
    caller_call(request, r, status);
    std::free(r);
    return;
  }
  data_location_exchange(request, kLocationGeneral, 1);
  const bool listed = request->result && request->result[0];
  char* const* paths = listed ? request->result : nullptr;
  const bool allowed = !(user_feature_bits() & kRightReadFromFile);
  // With a list the loop runs to its null entry; without one the break after the caller's call
  // ends it in a single pass.
  for (int32_t i = 0; !listed || paths[i]; ++i) {
    palette_text_blocks_free(r);
    char path[kPathSize];
    if (listed) std::snprintf(request->name, sizeof request->name, "%s", paths[i]);
    const bool usable = data_file_path(request, path);
    const int file = usable && allowed ? open(path, O_RDONLY | O_CLOEXEC) : -1;
    if (!allowed) {
      log_error("load palette: reading files is not allowed");
      caller_call(request, r, STATUS_DENIED);
      break;
    }
    if (file < 0) {
      log_error("load palette: no file");
      message_show_name(kNotFoundText, path);
      caller_call(request, r, STATUS_IO);
      break;
    }
    const Status read = palette_text_read(file, r);
    close(file);
    // Lends the record to the caller for this call only; the selector's list is put back right
    // after.
    request->result = reinterpret_cast<char**>(r);
    if (read != STATUS_OK) message_show_name(kCannotLoadText, path);
    caller_call(request, r, read);
    request->result = before;
    if (read != STATUS_OK || !listed) break;
    // The next file's default identifier is one above this one's: after a file with ID=20, a file
    // without an ID= line gets 21. As a byte, 255 wraps to 0.
    ++r->id;
  }
  palette_text_blocks_free(r);
  std::free(r);
  request->data = nullptr;
  request->result = before;
}
