// The movie lists in memory, the movie records and the list file with its mirror.
#include "scene/movie_list.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "files/file_module.h"
#include "files/message_request.h"
#include "files/rights_file.h"
#include "foundation/data_tree.h"
#include "foundation/log.h"
#include "foundation/replace_file.h"
#include "foundation/text_string.h"
#include "scene/attribute_chain.h"
#include "scene/movie_contents.h"
#include "scene/movie_password.h"
#include "scene/movie_watchers.h"
#include "scene/scene_record.h"

namespace {
constexpr uint32_t kSortFlags = kNameNatural | kNameRaw;
// "Failed to load file "%s". Maybe the file is corrupt or its type is not supported for loading."
constexpr uint32_t kLoadFailedText = 1048588, kNotFoundText = 0x100008;

NameNode* g_registered = nullptr;
NameNode* g_pool = nullptr;
uint32_t g_max_id = 0;
// The highest list serial read or written: it never goes down, so that a list written after a
// fall-back to an older mirror gets a serial no station already holds.
uint32_t g_serial = 0;
// Whether the registered list is exactly the list file of g_serial (a list that was not read
// whole, or came from the mirror, is read again at the next load).
bool g_exact = false;
// The list file is damaged and no mirror holds all it had: no write may replace it.
bool g_read_only = false;
// The serial at the head of the file parsed last (0 when the head could not be read).
uint32_t g_file_serial = 0;

void node_insert(MovieRecord* movie, NameNode** head, NameNode** hint) {
  movie->node.name = movie->name;
  movie->node.user = movie;
  name_list_insert(&movie->node, head, hint, kSortFlags);
}

char* text_dup(const char* text, uint32_t length) {
  char* copy = static_cast<char*>(std::malloc(length + 1));
  if (!copy) return nullptr;
  std::memcpy(copy, text, length);
  copy[length] = 0;
  return copy;
}

// The length of text[0..length) cut to at most capacity bytes without splitting a UTF-8
// sequence (a sequence cut short at the end is dropped).
uint32_t utf8_cut(const char* text, uint32_t length, uint32_t capacity) {
  uint32_t n = length < capacity ? length : capacity;
  uint32_t start = n;
  while (start > 0 && (uint8_t(text[start - 1]) & 0xC0) == 0x80) --start;
  if (start == 0) return n;
  const uint8_t lead = uint8_t(text[start - 1]);
  const uint32_t need = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
  return n - (start - 1) < need ? start - 1 : n;
}

bool movie_in_use_here(const MovieRecord* movie) {
  if (movie == current_movie_get() || (movie->flags & kMovieScenesInMemory)) return true;
  for (SceneBlock* block = scene_blocks_first(); block; block = block->next) {
    for (SceneRecord& scene : block->records) {
      if (scene.block && scene.movie == movie) return true;
    }
  }
  return false;
}

// Empties the registered list before it is read again: records still in use in this process
// (scene lists in memory, loaded scenes, the current movie) wait in the pool to be taken back
// by id, so that nothing keeps a pointer to a freed record.
void registered_to_pool() {
  while (g_registered) {
    MovieRecord* movie = movie_of(g_registered);
    name_list_remove(&movie->node);
    if (movie_in_use_here(movie)) {
      movie->flags |= kMovieVanished;
      node_insert(movie, &g_pool, nullptr);
    } else {
      movie_record_free(movie);
    }
  }
}

MovieRecord* pool_take_back(uint32_t id) {
  for (NameNode* node = g_pool; node; node = node->next) {
    MovieRecord* movie = movie_of(node);
    if (movie->id != id) continue;
    name_list_remove(node);
    movie->flags &= ~kMovieVanished;
    for (char** text : {&movie->password, &movie->directory, &movie->owners, &movie->readers,
                        &movie->disabled}) {
      std::free(*text);
      *text = nullptr;
    }
    return movie;
  }
  return nullptr;
}

void render_set(MovieRecord* movie, uint32_t value) {
  for (int i = 0; i < 4; ++i) movie->render[i] = uint8_t(value >> (8 * i));
  movie->render[3] = uint8_t(movie->render[3] + 128);
}

uint32_t render_value(const MovieRecord* movie) {
  uint32_t value = 0;
  for (int i = 0; i < 4; ++i) value |= uint32_t(movie->render[i]) << (8 * i);
  return value ^ 0x80000000u;
}

void version_set(MovieRecord* movie, uint32_t value) {
  for (int i = 0; i < 4; ++i) movie->version[i] = uint8_t(value >> (8 * i));
  if (movie->version[0] == 0) movie->version[0] = 1;
  if (movie->version[2] > 1) movie->version[2] = 1;
}

uint32_t version_value(const MovieRecord* movie) {
  uint32_t value = 0;
  for (int i = 0; i < 4; ++i) value |= uint32_t(movie->version[i]) << (8 * i);
  return value;
}

// ---- reading ----

constexpr int kEnd = -1;
constexpr int kReadError = -2;

struct Reader {
  int file;
  uint8_t block[8192];
  uint32_t position, length;
  int pushed[2];
  int pushed_count;
};

int get(Reader& r) {
  if (r.pushed_count > 0) return r.pushed[--r.pushed_count];
  if (r.position == r.length) {
    ssize_t n = read(r.file, r.block, sizeof r.block);
    if (n < 0) return kReadError;
    if (n == 0) return kEnd;
    r.position = 0;
    r.length = uint32_t(n);
  }
  return r.block[r.position++];
}

void unget(Reader& r, int c) {
  if (c != kEnd) r.pushed[r.pushed_count++] = c;
}

bool line_end(int c) { return c == '\n' || c == '\r' || c == kEnd || c == kReadError; }
bool blank(int c) { return c == ' ' || c == '\t'; }
bool control(int c) { return c >= 0 && c < 32; }

int hex_digit(int c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Reads "0x" and digits after the '0' was taken; the first non-digit is consumed and goes to
// *ender. False when 'x' does not follow.
bool number_read(Reader& r, uint32_t* value, int* ender) {
  int c = get(r);
  if (c != 'x' && c != 'X') {
    *ender = c;
    return false;
  }
  uint32_t v = 0;
  for (c = get(r); hex_digit(c) >= 0; c = get(r)) v = (v << 4) | uint32_t(hex_digit(c));
  *value = v;
  *ender = c;
  return true;
}

// Skips blanks, control characters and comments before a token; answers the next character
// without taking it.
int token_start(Reader& r) {
  for (;;) {
    int c = get(r);
    if (c == kEnd || c == kReadError) return c;
    if (blank(c) || control(c)) continue;
    if (c == '/') {
      int d = get(r);
      if (d == '*') {
        int previous = 0;
        for (c = get(r); c >= 0 && !(previous == '*' && c == '/'); c = get(r)) previous = c;
        if (c < 0) return c;
        continue;
      }
      unget(r, d);
    }
    unget(r, c);
    return c;
  }
}

void skip_blanks(Reader& r) {
  int c = get(r);
  while (blank(c)) c = get(r);
  unget(r, c);
}

// Reads the rest of the line (the line end is taken), keeping the first capacity bytes; tabs
// become blanks. Answers the last character read.
int line_text(Reader& r, char* text, uint32_t capacity, uint32_t* length) {
  uint32_t n = 0;
  int c = get(r);
  for (; !line_end(c); c = get(r)) {
    if (n < capacity) text[n++] = c == '\t' ? ' ' : char(c);
  }
  *length = n;
  return c;
}

// Reads a list or folder text: it ends before the first control character.
int field_text(Reader& r, char* text, uint32_t capacity, uint32_t* length) {
  uint32_t n = 0;
  int c = get(r);
  for (; c >= 32; c = get(r)) {
    if (n < capacity) text[n++] = char(c);
  }
  unget(r, c);
  *length = n;
  return c;
}

struct Parse {
  Reader reader;
  MovieRecord* last = nullptr;
  uint32_t last_id = 0;
  uint32_t seen = 0;       // field letters already read for the last movie (bit per letter)
  bool gamma_seen = false;
  bool lone_id = false;    // a line of only an id: the maximum id line, or damage
  uint32_t lone_value = 0;
  bool refused = false;    // the last entry was refused: its field lines are skipped
  NameNode* hint = nullptr;
};

void corrupted() { log_error("corrupted movie list"); }

// Ends the entry of the last movie: a record taken back whose entry has no gamma line returns
// to the default curves.
void entry_finish(Parse& p) {
  if (!p.last || p.gamma_seen) return;
  GammaRecord plain;
  gamma_record_init(&plain);
  if (gamma_settings_compare(&plain, &p.last->gamma) != 0) {
    p.last->gamma.flags = p.last->gamma.flags & kGammaBuilt;
    std::memcpy(p.last->gamma.curves, plain.curves, sizeof plain.curves);
    p.last->flags |= kMovieGammaChanged;
  }
}

Status movie_add(Parse& p, uint32_t id, const char* name, uint32_t length, uint32_t rate,
                 uint32_t aspect) {
  entry_finish(p);
  p.last_id = id;
  p.seen = 0;
  p.gamma_seen = false;
  // Id 0 is no movie id (new ids start at 256 and never wrap): such an entry is left out.
  p.refused = id == 0;
  if (p.refused) {
    log_error("movie with id 0 refused in the movie list");
    p.last = nullptr;
    return STATUS_OK;
  }
  MovieRecord* movie = movie_record_new(name, length, nullptr, id, rate, aspect, 0, 0, 0, 0, &p.hint);
  if (!movie) return STATUS_NO_MEMORY;
  p.last = movie;
  return STATUS_OK;
}

// A line that begins with an id (the '0' taken).
Status id_line(Parse& p, bool* text_at_end) {
  Reader& r = p.reader;
  uint32_t values[3] = {0, kMovieDefaultRate, kMovieDefaultAspect};
  int ender = 0;
  if (!number_read(r, &values[0], &ender)) return STATUS_DAMAGED;
  const uint32_t id = values[0] & ~0xFFu;
  if (id > g_max_id) g_max_id = id;
  int count = 1;
  for (;;) {
    if (line_end(ender)) {
      if (ender == kReadError) return STATUS_IO;
      if (count == 1) {
        p.lone_id = true;
        p.lone_value = id;
        return STATUS_OK;
      }
      corrupted();
      return movie_add(p, id, "", 0, values[1], values[2]);
    }
    if (count == 3) break;  // the name starts right after the aspect's ending character
    skip_blanks(r);
    int c = get(r);
    if (line_end(c)) {
      ender = c;
      continue;
    }
    if (c != '0') {
      unget(r, c);
      break;
    }
    if (!number_read(r, &values[count], &ender)) return STATUS_DAMAGED;
    ++count;
  }
  char name[kMovieNameBytes];
  uint32_t length = 0;
  int c = line_text(r, name, sizeof name, &length);
  if (c == kReadError) return STATUS_IO;
  *text_at_end = c == kEnd;
  return movie_add(p, id, name, length, values[1], values[2]);
}

constexpr char kFieldLetters[] = "PXTVGORWDQSUYZ";

uint32_t field_bit(int letter) { return 1u << (std::strchr(kFieldLetters, letter) - kFieldLetters); }

Status gamma_line(Parse& p) {
  Reader& r = p.reader;
  uint8_t digits[83];
  uint32_t n = 0;
  int c = get(r);
  for (; hex_digit(c) >= 0; c = get(r)) {
    if (n < sizeof digits) digits[n++] = uint8_t(hex_digit(c));
  }
  unget(r, c);
  p.gamma_seen = true;
  if (n < 2) return STATUS_OK;
  GammaRecord& g = p.last->gamma;
  bool changed = false;
  const uint32_t kind = uint32_t(digits[0] << 4 | digits[1]);
  if ((g.flags & ~kGammaBuilt) != kind) changed = true;
  g.flags = kind | (g.flags & kGammaBuilt);
  const uint32_t bytes = (n - 2) / 2;
  for (uint32_t curve = 0; curve < 4 && (curve + 1) * 10 <= bytes; ++curve) {
    for (uint32_t i = 0; i < 10; ++i) {
      const uint32_t at = 2 + 2 * (curve * 10 + i);
      const uint8_t byte = uint8_t(digits[at] << 4 | digits[at + 1]);
      if (g.curves[curve][i] != byte) changed = true;
      g.curves[curve][i] = byte;
    }
  }
  if (changed) p.last->flags |= kMovieGammaChanged;
  return STATUS_OK;
}

Status size_line(Parse& p) {
  Reader& r = p.reader;
  int32_t size[2] = {0, 0};
  for (int i = 0; i < 2; ++i) {
    skip_blanks(r);
    int c = get(r);
    if (c != '0') {
      unget(r, c);
      if (i == 1) corrupted();
      break;
    }
    uint32_t value = 0;
    int ender = 0;
    if (!number_read(r, &value, &ender)) return STATUS_DAMAGED;
    size[i] = int32_t(value > uint32_t(kMovieSizeMax) ? uint32_t(kMovieSizeMax) : value);
    if (line_end(ender) && i == 0) {
      corrupted();
      break;
    }
  }
  p.last->width = size[0];
  p.last->height = size[1];
  return STATUS_OK;
}

// A field line after its letter and ':'.
Status field_line(Parse& p, int letter, bool* text_at_end) {
  Reader& r = p.reader;
  MovieRecord* movie = p.last;
  const uint32_t bit = field_bit(letter);
  if (std::strchr("PORWDX", letter)) {
    if (p.seen & bit) return STATUS_DAMAGED;
    p.seen |= bit;
  }
  int c = 0;
  uint32_t value = 0;
  switch (letter) {
    case 'P': {
      char text[kMoviePasswordBytes];
      uint32_t length = 0;
      c = line_text(r, text, sizeof text, &length);
      if (c == kReadError) return STATUS_IO;
      *text_at_end = c == kEnd;
      return movie_text_set(&movie->password, text, length) ? STATUS_OK : STATUS_NO_MEMORY;
    }
    case 'X': return size_line(p);
    case 'T':
    case 'V': {
      c = get(r);
      if (c != '0') {
        unget(r, c);
        return STATUS_OK;
      }
      if (!number_read(r, &value, &c)) return STATUS_DAMAGED;
      if (letter == 'T') {
        render_set(movie, value);
      } else {
        version_set(movie, value);
      }
      unget(r, c);
      return STATUS_OK;
    }
    case 'G': return gamma_line(p);
    case 'O':
    case 'R':
    case 'W':
    case 'D': {
      char text[kMovieListBytes];
      uint32_t length = 0;
      field_text(r, text, sizeof text, &length);
      char** field = letter == 'O' ? &movie->owners
                     : letter == 'R' ? &movie->readers
                     : letter == 'W' ? &movie->disabled
                                     : &movie->directory;
      return movie_text_set(field, text, length) ? STATUS_OK : STATUS_NO_MEMORY;
    }
    default: {
      uint32_t length = 0;
      c = line_text(r, nullptr, 0, &length);
      return c == kReadError ? STATUS_IO : STATUS_OK;
    }
  }
}

Status parse_lines(Parse& p, bool* ended_on_number, bool* text_at_end) {
  Reader& r = p.reader;
  for (;;) {
    int c = token_start(r);
    if (c == kReadError) return STATUS_IO;
    if (c == kEnd) return STATUS_OK;
    if (p.lone_id) {
      // An id alone on its line with more text after it.
      p.lone_id = false;
      corrupted();
      Status status = movie_add(p, p.lone_value, "", 0, kMovieDefaultRate, kMovieDefaultAspect);
      if (status != STATUS_OK) return status;
    }
    get(r);
    Status status = STATUS_OK;
    if (c == '0') {
      status = id_line(p, text_at_end);
    } else if (std::strchr(kFieldLetters, c)) {
      int colon = get(r);
      if (colon != ':' || (!p.last && !p.refused)) return STATUS_DAMAGED;
      if (p.last) {
        status = field_line(p, c, text_at_end);
      } else {
        uint32_t length = 0;
        if (line_text(r, nullptr, 0, &length) == kReadError) return STATUS_IO;
      }
    } else {
      unget(r, c);
      char name[kMovieNameBytes];
      uint32_t length = 0;
      int last = line_text(r, name, sizeof name, &length);
      if (last == kReadError) return STATUS_IO;
      *text_at_end = last == kEnd;
      status = movie_add(p, p.last_id, name, length, kMovieDefaultRate, kMovieDefaultAspect);
    }
    if (status != STATUS_OK) return status;
    *ended_on_number = p.lone_id;
  }
}

// ---- writing ----

struct Composer {
  char text[8192];
  uint32_t length;
};

void put(Composer& out, const char* format, uint32_t a, uint32_t b = 0, uint32_t c = 0) {
  int n = std::snprintf(out.text + out.length, sizeof out.text - out.length, format, a, b, c);
  if (n > 0) out.length = std::min<uint32_t>(sizeof out.text - 1, out.length + uint32_t(n));
}

// A text bounded to what the reader stores, whole characters only, with control characters
// (which would end the line or the field early) written as blanks.
void put_text(Composer& out, const char* prefix, const char* text, uint32_t capacity) {
  const uint32_t prefix_length = uint32_t(std::strlen(prefix));
  uint32_t length = utf8_cut(text, uint32_t(std::strlen(text)), capacity);
  if (out.length + prefix_length + length + 2 > sizeof out.text) return;
  std::memcpy(out.text + out.length, prefix, prefix_length);
  out.length += prefix_length;
  for (uint32_t i = 0; i < length; ++i) {
    const uint8_t c = uint8_t(text[i]);
    out.text[out.length++] = c < 32 || c == 127 ? ' ' : char(c);
  }
  out.text[out.length++] = '\n';
}

bool write_all(int file, const char* text, uint32_t length) {
  return write(file, text, length) == ssize_t(length);
}

// A legacy clear-text password is replaced by its digest before it is written.
void password_secure(MovieRecord* movie) {
  if (!movie->password || password_is_digest(movie->password)) return;
  char digest[kPasswordDigestBytes + 1];
  if (password_digest(movie->password, digest) != STATUS_OK) return;
  movie_text_set(&movie->password, digest, kPasswordDigestBytes);
}

void entry_compose(Composer& out, MovieRecord* movie) {
  out.length = 0;
  put(out, "0x%X 0x%X 0x%X ", movie->id, movie->frame_rate, movie->aspect);
  put_text(out, "", movie->name, kMovieNameBytes);
  password_secure(movie);
  if (movie->password) put_text(out, "P:", movie->password, kMoviePasswordBytes);
  if (movie->width || movie->height) {
    put(out, "X:0x%X 0x%X\n", uint32_t(movie->width), uint32_t(movie->height));
  }
  if (render_value(movie)) put(out, "T:0x%X\n", render_value(movie));
  if (version_value(movie) > 1) put(out, "V:0x%X\n", version_value(movie));
  const int differs = gamma_settings_compare(nullptr, &movie->gamma);
  if (differs) {
    put(out, "G:%02X", movie->gamma.flags & ~kGammaBuilt & 0xFF);
    for (int curve = 0; curve < differs - 1; ++curve) {
      for (uint8_t byte : movie->gamma.curves[curve]) put(out, "%02X", byte);
    }
    put(out, "\n", 0);
  }
  const char* const texts[] = {movie->owners, movie->readers, movie->disabled, movie->directory};
  const char* const prefixes[] = {"O:", "R:", "W:", "D:"};
  for (int i = 0; i < 4; ++i) {
    if (texts[i]) put_text(out, prefixes[i], texts[i], kMovieListBytes);
  }
}

Status writer_call(int file, void*) { return movie_list_write(file); }

Status list_path(char* path, uint32_t code) {
  return tagged_file_path(path, make_tag("ADMI"), code);
}

void log_error2(const char* text, const char* detail) {
  log_error(text);
  if (detail) log_error(detail);
}

// Reads the serial at the head of a list file: 0, 102 for an empty file, 1008 or 1004.
Status head_read(Reader& r, uint32_t* serial) {
  int c = token_start(r);
  if (c == kReadError) return STATUS_IO;
  if (c == kEnd) return STATUS_CONTINUE;
  get(r);
  int ender = 0;
  if (c != '0' || !number_read(r, serial, &ender)) return STATUS_DAMAGED;
  return STATUS_OK;
}

// The serial at the head of a list file; 0 when there is none.
uint32_t file_head_serial(const char* path) {
  Reader r;
  r.file = open(path, O_RDONLY | O_CLOEXEC);
  if (r.file < 0) return 0;
  r.position = r.length = 0;
  r.pushed_count = 0;
  uint32_t serial = 0;
  if (head_read(r, &serial) != STATUS_OK) serial = 0;
  close(r.file);
  return serial;
}

// Writes the mirror from memory unless another station already mirrored a newer list.
Status mirror_write(const char* path) {
  if (file_head_serial(path) >= g_serial) return STATUS_OK;
  const Status status = file_replace(path, writer_call, nullptr);
  if (status != STATUS_OK) log_error2("cannot write the movie list mirror", path);
  return status;
}

// Keeps a damaged list that nothing stands in for from being replaced, and tells the user once.
// The message that tells why the list is read-only: a damaged list, or a list gone while movies
// are left in the movies folder.
uint32_t g_read_only_text = kLoadFailedText;

void read_only_set(bool read_only, const char* path, uint32_t text = kLoadFailedText) {
  if (read_only && !g_read_only) {
    log_error("the movie list is damaged: movies cannot be changed until it is repaired");
    g_read_only_text = text;
    message_show_text(text, path);
  }
  g_read_only = read_only;
}

// Reads a whole file into bytes; false on a read error.
bool file_bytes(int file, std::vector<char>* bytes) {
  char block[8192];
  for (;;) {
    const ssize_t n = read(file, block, sizeof block);
    if (n < 0) return false;
    if (n == 0) return true;
    bytes->insert(bytes->end(), block, block + n);
  }
}

// Whether the list file holds exactly what memory would write: a list of the same serial with
// other contents (written by a station that had fallen back to an older mirror) must be read.
bool list_file_matches_memory() {
  char path[kPathSize];
  if (list_path(path, kMovieListCode) != STATUS_OK) return false;
  const int file = open(path, O_RDONLY | O_CLOEXEC);
  if (file < 0) return false;
  std::vector<char> on_disk;
  const bool read_whole = file_bytes(file, &on_disk);
  close(file);
  const int composed = memfd_create("movie list", MFD_CLOEXEC);
  if (composed < 0) return false;
  std::vector<char> in_memory;
  const bool written = movie_list_write(composed) == STATUS_OK && lseek(composed, 0, SEEK_SET) == 0 &&
                       file_bytes(composed, &in_memory);
  close(composed);
  return read_whole && written && on_disk == in_memory;
}

// Removes the files that writers of the list and its mirror killed before renaming left behind.
void leftovers_remove() {
  char path[kPathSize];
  for (uint32_t code : {kMovieListCode, kMovieMirrorCode}) {
    if (list_path(path, code) == STATUS_OK) replace_leftovers_remove(path);
  }
}
}  // namespace

bool movie_text_set(char** field, const char* text, uint32_t length) {
  std::free(*field);
  *field = nullptr;
  if (!text || length == 0) return true;
  *field = text_dup(text, length);
  return *field != nullptr;
}

MovieRecord* movie_record_new(const char* name, uint32_t length, const char* creator, uint32_t id,
                              uint32_t frame_rate, uint32_t aspect, int32_t width, int32_t height,
                              uint32_t render, uint32_t version, NameNode** hint) {
  char* copy = text_dup(name ? name : "", name ? utf8_cut(name, length, length) : 0);
  if (!copy) {
    log_error("no memory for the movie name");
    return nullptr;
  }
  MovieRecord* movie = pool_take_back(id);
  if (movie) {
    std::free(movie->name);
  } else {
    movie = static_cast<MovieRecord*>(std::calloc(1, sizeof(MovieRecord)));
    if (!movie) {
      std::free(copy);
      log_error("no memory for the movie");
      return nullptr;
    }
    movie->id = id;
    movie->flags = kMovieDefaultFlags;
    gamma_record_init(&movie->gamma);
    if (creator && creator[0] && owner_names()[0]) {
      movie->owners = text_dup(creator, uint32_t(std::strlen(creator)));
    }
  }
  movie->name = copy;
  movie->frame_rate = frame_rate ? frame_rate : 1;
  movie->aspect = std::clamp(aspect, kMovieAspectMin, kMovieAspectMax);
  movie->width = std::clamp(width, 0, kMovieSizeMax);
  movie->height = std::clamp(height, 0, kMovieSizeMax);
  render_set(movie, render);
  version_set(movie, version);
  node_insert(movie, &g_registered, hint);
  return movie;
}

void movie_record_free(MovieRecord* movie) {
  if (!movie) return;
  name_list_remove(&movie->node);
  current_movie_forget(movie);
  movie_entries_free(movie);
  chain_free(&movie->attributes, 0);
  chain_free(&movie->templates_read, 0);
  for (char** text : {&movie->name, &movie->password, &movie->directory, &movie->owners,
                      &movie->readers, &movie->disabled}) {
    std::free(*text);
  }
  std::free(movie->gamma.block);
  std::free(movie);
}

void movie_name_kept(const char* name, char* name_out) {
  text_copy_chars(name ? name : "", name_out, kMovieNameBytes + 1);
}

bool movie_name_set(MovieRecord* movie, const char* name) {
  char kept[kMovieNameBytes + 1];
  movie_name_kept(name, kept);
  char* copy = text_dup(kept, uint32_t(std::strlen(kept)));
  if (!copy) return false;
  const bool registered = movie->node.link != nullptr && !(movie->flags & kMovieVanished);
  name_list_remove(&movie->node);
  std::free(movie->name);
  movie->name = copy;
  node_insert(movie, registered ? &g_registered : &g_pool, nullptr);
  return true;
}

void movie_lists_free() {
  while (g_registered) movie_record_free(movie_of(g_registered));
  while (g_pool) movie_record_free(movie_of(g_pool));
  g_serial = 0;
  g_max_id = 0;
  g_exact = false;
  g_read_only = false;
}

NameNode* movie_list_head() { return g_registered; }

MovieRecord* movie_find(uint32_t id) {
  id &= ~0xFFu;
  for (NameNode* node = g_registered; node; node = node->next) {
    if (movie_of(node)->id == id) return movie_of(node);
  }
  return nullptr;
}

MovieRecord* movie_find_by_name(const char* name) {
  NameSearch search{&g_registered, nullptr, nullptr, name ? name : "", kNameNatural};
  return movie_of(name_list_find(&search));
}

uint32_t movie_list_serial() { return g_serial; }
uint32_t movie_max_id() { return g_max_id; }
void movie_max_id_set(uint32_t id) { g_max_id = id; }

Status movie_list_parse(int file) {
  Parse p;
  p.reader.file = file;
  p.reader.position = p.reader.length = 0;
  p.reader.pushed_count = 0;
  g_file_serial = 0;
  uint32_t serial = 0;
  const Status head = head_read(p.reader, &serial);
  if (head != STATUS_OK) return head;
  g_file_serial = serial;
  if (g_exact && g_registered && serial == g_serial) return STATUS_OK;
  registered_to_pool();
  g_exact = false;
  g_serial = std::max(g_serial, serial);
  bool ended_on_number = false;
  bool text_at_end = false;
  Status status = parse_lines(p, &ended_on_number, &text_at_end);
  if (status != STATUS_OK) return status;
  entry_finish(p);
  movie_notify(nullptr, kMovieListRead);
  g_exact = !text_at_end && ended_on_number;
  return g_exact ? STATUS_OK : STATUS_CONTINUE;
}

Status movie_list_write(int file) {
  char head[96];
  int n = std::snprintf(head, sizeof head,
                        "0x%X /* Serial number */\n/* Computer generated - do not change */\n"
                        "/* Movies : */\n",
                        g_serial);
  if (!write_all(file, head, uint32_t(n))) return STATUS_IO;
  auto* out = static_cast<Composer*>(std::malloc(sizeof(Composer)));
  if (!out) return STATUS_IO;
  Status status = STATUS_OK;
  for (NameNode* node = g_registered; node && status == STATUS_OK; node = node->next) {
    entry_compose(*out, movie_of(node));
    if (!write_all(file, out->text, out->length)) status = STATUS_IO;
  }
  std::free(out);
  if (status != STATUS_OK) return status;
  n = std::snprintf(head, sizeof head, "/* Max. movie id : */\n0x%X\n", g_max_id);
  return write_all(file, head, uint32_t(n)) ? STATUS_OK : STATUS_IO;
}

Status movie_list_save() {
  char path[kPathSize];
  if (g_read_only) {
    log_error("the damaged movie list is not replaced");
    return STATUS_DENIED;
  }
  Status status = list_path(path, kMovieListCode);
  if (status == STATUS_OK) {
    leftovers_remove();
    g_serial += 1;
    status = file_replace(path, writer_call, nullptr);
  }
  // Memory now differs from the list file when the write failed: the next load reads it again.
  g_exact = status == STATUS_OK;
  if (status == STATUS_OK) return STATUS_OK;
  log_error2("cannot write the movie list", path);
  return STATUS_IO;
}

Status movie_list_reload() {
  if (g_exact && !list_file_matches_memory()) g_exact = false;
  return movie_list_load();
}

bool movie_list_read_only() { return g_read_only; }

void movie_list_damage_tell() {
  char list[kPathSize];
  if (list_path(list, kMovieListCode) == STATUS_OK) message_show_text(g_read_only_text, list);
}

Status movie_list_load() {
  char path[kPathSize];
  char list[kPathSize] = "";
  Status status = STATUS_FAILED;
  // A list file with contents that could not be read whole, and the serial at its head.
  bool damaged = false, missing = false;
  uint32_t damaged_serial = 0;
  if (list_path(list, kMovieListCode) == STATUS_OK) {
    int file = open(list, O_RDONLY | O_CLOEXEC);
    damaged = file < 0 && errno != ENOENT;
    missing = file < 0 && errno == ENOENT;
    if (file >= 0) {
      const uint32_t before = g_serial;
      status = movie_list_parse(file);
      damaged = status != STATUS_OK && lseek(file, 0, SEEK_END) > 0;
      // What the damaged list held is at least what this station last read or wrote.
      damaged_serial = std::max(before, g_file_serial);
      close(file);
      if (status == STATUS_OK) {
        g_read_only = false;
        if (g_serial == before || list_path(path, kMovieMirrorCode) != STATUS_OK) return STATUS_OK;
        return mirror_write(path);
      }
    }
  }
  int mirror = list_path(path, kMovieMirrorCode) == STATUS_OK ? open(path, O_RDONLY | O_CLOEXEC) : -1;
  // A database without either list has no movie yet: nothing is wrong with it, unless movie
  // folders are left. Then the list of those movies is lost, and a list written now would
  // forget them for good: the movies stay unchanged until the list is put back.
  const bool lost = missing && mirror < 0 && movie_folders_present();
  const bool empty_database = missing && mirror < 0 && !lost;
  if (status == STATUS_CONTINUE) {
    log_error("Movie list seems truncated");
  } else if (!first_run_get() && !empty_database) {
    log_error("Movie list is not exists or broken");
  }
  log_remark("trying to use the mirror...");
  if (mirror < 0) {
    log_remark("the mirror is missing");
    if (lost) read_only_set(true, list, kNotFoundText);
    else read_only_set(damaged, list);
    return STATUS_OK;
  }
  registered_to_pool();
  g_exact = false;
  status = movie_list_parse(mirror);
  close(mirror);
  g_exact = false;
  // The mirror stands in for a damaged list only when it is whole and at least as new.
  read_only_set(damaged && (status != STATUS_OK || damaged_serial > g_file_serial), list);
  if (status != STATUS_OK && status != STATUS_CONTINUE) {
    log_remark("the mirror is also broken");
    return status;
  }
  return STATUS_OK;
}
