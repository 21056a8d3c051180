// The movie and scene name tables of the file selector's scan (see movie_folder_names.h).
#include "files/movie_folder_names.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "foundation/byte_order.h"
#include "foundation/fd_io.h"
#include "foundation/path_buffer.h"

namespace {

constexpr uint32_t kListChunk = 1000;     // the movie list is read in chunks of this size
constexpr uint32_t kSceneNameMax = 2000;  // bytes of a scene name taken
constexpr uint32_t kBodyMax = 8191;       // longest record body of the contents cache

bool hex_digit(char c, uint32_t* value) {
  if (c >= '0' && c <= '9') *value = uint32_t(c - '0');
  else if (c >= 'a' && c <= 'f') *value = uint32_t(c - 'a' + 10);
  else if (c >= 'A' && c <= 'F') *value = uint32_t(c - 'A' + 10);
  else return false;
  return true;
}

bool blank(char c) { return c == ' ' || c == '\t'; }

// "0x" and at least one hexadecimal digit (at most eight are taken into the value).
bool hex_number(const char*& p, const char* end, uint32_t* value) {
  if (end - p < 3 || p[0] != '0' || (p[1] != 'x' && p[1] != 'X')) return false;
  p += 2;
  uint32_t v = 0, digit;
  int count = 0;
  while (p < end && hex_digit(*p, &digit)) {
    if (count++ < 8) v = (v << 4) | digit;
    ++p;
  }
  *value = v;
  return count > 0;
}

void skip_blanks(const char*& p, const char* end) {
  while (p < end && blank(*p)) ++p;
}

// One line of the movie list: "0x<id> 0x<rate> 0x<aspect> <name>".
void movie_line(const char* line, uint32_t length, FolderNameTable* table) {
  if (length < 12) return;
  const char* p = line;
  const char* end = line + length;
  uint32_t id, other;
  if (!hex_number(p, end, &id)) return;
  for (int field = 0; field < 2; ++field) {
    if (p >= end || !blank(*p)) return;
    skip_blanks(p, end);
    if (!hex_number(p, end, &other)) return;
  }
  if (p >= end || !blank(*p)) return;
  ++p;
  folder_name_add(table, id >> 8, 0, 0, p, uint32_t(end - p));
}

// Reads exactly n bytes through a buffer; false at a short read.
struct CacheReader {
  int file;
  uint8_t buffer[16384];
  uint32_t at, filled;
  bool take(uint8_t* out, uint32_t n) {
    while (n > 0) {
      if (at == filled) {
        ssize_t got = fd_read_full(file, buffer, sizeof buffer);
        if (got <= 0) return false;
        at = 0;
        filled = uint32_t(got);
      }
      uint32_t step = std::min(n, filled - at);
      if (out) {
        std::memcpy(out, buffer + at, step);
        out += step;
      }
      at += step;
      n -= step;
    }
    return true;
  }
};

// The settings blocks behind a record: three bytes of block word and its data, three zero
// bytes at the end.
bool settings_skip(CacheReader& r) {
  for (;;) {
    uint8_t word[3];
    if (!r.take(word, 3)) return false;
    uint32_t w = (uint32_t(word[0]) << 16) | (uint32_t(word[1]) << 8) | word[2];
    if (w == 0) return true;
    if (!r.take(nullptr, ((w % 4096) + 1) * 4)) return false;
  }
}

// Where the catalogue text starts in a body with an extension, or -1 when the body is damaged.
int32_t catalogue_start(const uint8_t* body, uint32_t length) {
  if (length <= 5) return -1;
  uint32_t at = 6;
  uint8_t descriptor = body[5];
  if ((descriptor & 0xE0) == 0x60) {
    at += (descriptor & 0x10) ? 17 : 8;  // change date, and the scene date with its low byte
    if (at >= length) return -1;
    descriptor = body[at++];
  }
  if ((descriptor & 0xE0) == 0x20) at += descriptor & 0x1F;
  return at <= length ? int32_t(at) : -1;
}

}  // namespace

bool folder_name_add(FolderNameTable* table, uint32_t id, uint8_t kind, uint8_t flags,
                     const char* name, uint32_t length) {
  length = std::min<uint32_t>(length, 0xFFFF);
  MemHandle handle = 0;
  auto* record = static_cast<FolderNameRecord*>(mem4_alloc(sizeof(FolderNameRecord) + length + 1, &handle));
  if (!record) return false;
  int chain = int(id & 15);
  record->next = table->chains[chain];
  record->id = id;
  record->kind = kind;
  record->flags = flags;
  record->length = uint16_t(length);
  char* text = reinterpret_cast<char*>(record + 1);
  std::memcpy(text, name, length);
  text[length] = 0;
  table->chains[chain] = handle;
  table->used = true;
  return true;
}

const FolderNameRecord* folder_name_find(const FolderNameTable* table, uint32_t id, uint8_t kind) {
  for (MemHandle h = table->chains[id & 15]; h;) {
    auto* record = static_cast<const FolderNameRecord*>(mem4_translate(h));
    if (!record) return nullptr;
    if (record->id == id && record->kind == kind) return record;
    h = record->next;
  }
  return nullptr;
}

const char* folder_name_text(const FolderNameRecord* record) {
  return reinterpret_cast<const char*>(record + 1);
}

void folder_names_free(FolderNameTable* table) {
  for (MemHandle& head : table->chains) {
    while (head) {
      auto* record = static_cast<FolderNameRecord*>(mem4_translate(head));
      MemHandle next = record ? record->next : 0;
      mem4_free(head);
      head = next;
    }
  }
  table->used = false;
}

void movie_names_read(const char* movies_folder, FolderNameTable* table) {
  // The folder that holds "movies" also holds var/admin/dfmv.
  char path[kPathSize];
  const char* last = std::strrchr(movies_folder, '/');
  size_t parent = last ? size_t(last - movies_folder) : 0;
  PathBuffer p = path_begin(path, kPathSize);
  if (last) path_add_bytes(p, movies_folder, uint32_t(parent));
  else path_add(p, ".");
  path_add(p, "/var/admin/dfmv");
  if (!path_finish(p)) return;
  int file = open(path, O_RDONLY | O_CLOEXEC);
  if (file < 0) return;
  char chunk[kListChunk];
  char line[kListChunk];
  uint32_t line_length = 0;
  bool overlong = false;
  for (;;) {
    ssize_t got = read(file, chunk, sizeof chunk);
    if (got <= 0) break;
    for (ssize_t i = 0; i < got; ++i) {
      char c = chunk[i];
      if (c == '\n' || c == '\r') {
        if (!overlong) movie_line(line, line_length, table);
        line_length = 0;
        overlong = false;
      } else if (line_length < sizeof line) {
        line[line_length++] = c;
      } else {
        overlong = true;  // a line longer than a chunk names no movie the list writer makes
      }
    }
  }
  if (!overlong) movie_line(line, line_length, table);
  close(file);
}

void scene_names_read(const char* movie_folder, FolderNameTable* table) {
  char path[kPathSize];
  PathBuffer p = path_begin(path, kPathSize);
  path_add(p, movie_folder);
  if (!path_ends_with_slash(p)) path_add_char(p, '/');
  path_add(p, "aaaaaaaa.aa");
  if (!path_finish(p)) return;
  CacheReader r{};
  r.file = open(path, O_RDONLY | O_CLOEXEC);
  if (r.file < 0) return;
  table->used = true;
  uint8_t head[7];
  uint8_t body[kBodyMax];
  if (r.take(nullptr, 4)) {
    while (r.take(head, 7)) {
      uint16_t word = be16_read(head);
      if (word == 0) break;  // the end record
      uint32_t length = word & 0x1FFF;
      if (!r.take(body, length)) break;
      uint8_t flags = 0x20;
      int32_t start = 0;
      if (word & 0x8000) {
        start = catalogue_start(body, length);
        if (start < 0) break;
        flags |= body[0] & 0x07;
        if (body[2] & 0x02) flags |= 0x80;
      }
      if (word & 0x2000) flags |= 0x08;
      const char* catalogue = reinterpret_cast<const char*>(body + start);
      uint32_t name_length = 0, room = std::min(length - uint32_t(start), kSceneNameMax);
      while (name_length < room && catalogue[name_length]) ++name_length;
      if (!folder_name_add(table, be32_read(head + 2), head[6], flags, catalogue, name_length))
        break;
      if ((word & 0x4000) && !settings_skip(r)) break;
    }
  }
  close(r.file);
}
