// Movie folder names and the object files inside them.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "foundation/data_tree.h"
#include "foundation/log.h"
#include "foundation/text_chars.h"

namespace {
// 'm' and six letters 'a'-'p' for bits 8-11, 12-15, ..., 28-31 of the id.
void add_movie_folder_name(PathBuffer& p, uint32_t id) {
  char name[8];
  name[0] = 'm';
  // Id 0x12345678 gives "mgfedcb": 6 is 'g', 5 is 'f', up to 1 as 'b'. The low byte is left out,
  // so ids that differ only there share a folder.
  for (int i = 0; i < 6; ++i) name[1 + i] = char('a' + ((id >> (8 + 4 * i)) & 15));
  name[7] = 0;
  path_add(p, name);
}

// Copies a folder text into the path, expands a leading '~' and makes it end with '/'.
void add_folder_text(PathBuffer& p, const char* text) {
  uint32_t start = p.length;
  path_add(p, text);
  if (p.overflow) return;
  // A '~' has its meaning only at the start of the whole path, so text added behind something else
  // is not expanded. The expansion rewrites the buffer directly, which is why the length is
  // measured again below.
  if (start == 0 && expand_home_in(p.text, p.capacity) == 0) {
    p.overflow = true;
    return;
  }
  p.length = uint32_t(std::strlen(p.text));
  if (!path_ends_with_slash(p)) path_add_char(p, '/');
}

// The movie folder of an id by a path spec; with_slash_when_empty makes an empty spec end with
// '/' as a null one does.
bool build_movie_dir(PathBuffer& p, const char* spec, uint32_t id, bool with_slash_when_empty) {
  char folder[kPathSize];
  if (!spec || !spec[0]) {
    if (tag_dir_get(folder, make_tag("MOVD")) != STATUS_OK) return false;
    path_add(p, folder);
    add_movie_folder_name(p, id);
    if (!spec || with_slash_when_empty) path_add_char(p, '/');
    return !p.overflow;
  }
  if (spec[0] >= '1' && spec[0] <= '4') {
    // '1' and '4' both choose the MPT1 folder, '2' and '3' the next two tags. Unlike the empty
    // spec, this form adds no movie folder name.
    int root = spec[0] == '4' ? 1 : spec[0] - '0';
    if (tag_dir_get(folder, make_tag("MPT1") + uint32_t(root - 1)) != STATUS_OK) return false;
    const char* rest = spec + 1;
    // One separator after the digit is optional: "2/films" and "2films" give the same path.
    if (*rest == '/' || *rest == '\\') ++rest;
    path_add(p, folder);
    path_add(p, rest);
    if (p.overflow || expand_home_in(p.text, p.capacity) == 0) return false;
    p.length = uint32_t(std::strlen(p.text));
    if (!path_ends_with_slash(p)) path_add_char(p, '/');
    return !p.overflow;
  }
  add_folder_text(p, spec);
  return !p.overflow;
}

bool name_letter(uint8_t c, uint32_t* value) {
  if (c >= 'a' && c <= 'p') {
    *value = c - 'a';
    return true;
  }
  if (c >= 'A' && c <= 'P') {
    *value = c - 'A';
    return true;
  }
  return false;
}
}  // namespace

Status movie_dir_path(char* buffer, const char* spec, uint32_t object_id) {
  PathBuffer p = path_begin(buffer, kMoviePathSize);
  bool built = build_movie_dir(p, spec, object_id, false);
  // A failed build is marked as an overflow so that the one test of path_finish covers both
  // failures.
  if (!built) p.overflow = true;
  return path_finish(p) ? STATUS_OK : STATUS_FAILED;
}

Status object_file_path(char* buffer, const char* spec, uint32_t object_id, uint32_t name_code,
                        int32_t mode) {
  PathBuffer p = path_begin(buffer, kMoviePathSize);
  if (!build_movie_dir(p, spec, object_id, true)) p.overflow = true;
  char name[9];
  tag_file_name(name, name_code);
  path_add(p, name);
  uint32_t kind = object_id & 0xff;
  // The low half of the kind comes first: kind 0x21 gives ".bc". object_file_id reads the letters
  // in the same order.
  char suffix[3] = {'.', char('a' + (kind & 15)), char('a' + (kind >> 4))};
  path_add_bytes(p, suffix, 3);
  // The plain name is finished here because variant() and the renames below read it from the
  // buffer before a version letter is added.
  if (!path_finish(p)) return STATUS_FAILED;

  auto variant = [&](char letter, char* out) {
    PathBuffer v{out, kMoviePathSize, 0, false};
    path_add(v, buffer);
    path_add_char(v, letter);
    return path_finish(v);
  };
  char other[kMoviePathSize];
  // Modes 3, 4, 6 and 7 only choose a name, while 1, 2 and 5 also delete or rename files on disk.
  switch (mode) {
    case 3: path_add_char(p, 'v'); break;
    case 4: path_add_char(p, 'w'); break;
    case 6: path_add_char(p, 'B'); break;
    case 7: path_add_char(p, 'x'); break;
    case 1:
      if (variant('v', other)) unlink(other);
      path_add_char(p, 'w');
      break;
    case 2: {
      // The new version ('w') replaces the current one, which becomes the 'v' version.
      if (variant('v', other)) rename(buffer, other);
      char plain[kMoviePathSize];
      // Copied before the 'w' is added, as p writes into the same buffer.
      std::strcpy(plain, buffer);
      path_add_char(p, 'w');
      if (!p.overflow) rename(buffer, plain);
      break;
    }
    case 5:
      for (char letter : {'B', 'b', 'C', 'c'}) {
        if (variant(letter, other)) unlink(other);
      }
      break;
    default: break;
  }
  return path_finish(p) ? STATUS_OK : STATUS_FAILED;
}

Status movie_dir_create(uint32_t object_id) {
  char path[kMoviePathSize];
  // A folder that already exists makes mkdir fail too, so it is logged and answered as STATUS_IO.
  if (movie_dir_path(path, "", object_id) == STATUS_OK && mkdir(path, 0775) == 0) return STATUS_OK;
  log_error(path);
  return STATUS_IO;
}

void movie_dir_remove(uint32_t object_id) {
  char path[kMoviePathSize];
  if (movie_dir_path(path, "", object_id) != STATUS_OK) return;
  // rmdir takes only an empty folder; one that still holds files is kept under its name with a 'v'
  // added. This relies on the empty spec leaving no trailing '/'.
  if (rmdir(path) == 0) return;
  char renamed[kMoviePathSize];
  if (std::snprintf(renamed, sizeof renamed, "%sv", path) < int(sizeof renamed)) {
    rename(path, renamed);
  }
}

int32_t movie_dir_id(const char* name) {
  uint8_t plain[8];
  int count = 0;
  for (const uint8_t* t = reinterpret_cast<const uint8_t*>(name); *t; ++t) {
    uint8_t c = *t;
    if (c == '\\') {
      uint8_t letter = t[1];
      if (!letter || (char_class(letter) & kCharTakesBase)) return -1;
      c = escape_result(letter);
      ++t;
    }
    // Checked before the store, so a longer name can never run past the array.
    if (count == 7) return -1;
    plain[count++] = c;
  }
  if (count != 7 || (plain[0] != 'm' && plain[0] != 'M')) return -1;
  uint32_t id = 0;
  for (int i = 0; i < 6; ++i) {
    uint32_t value;
    if (!name_letter(plain[1 + i], &value)) return -1;
    id |= value << (8 + 4 * i);
  }
  // The low byte is always 0, so an id with its top bit set comes out negative but never equals
  // the -1 of a refused name.
  return int32_t(id);
}

// "baaaaaaa.bcw" gives code 1 and kind 0x221: 0x21 from "bc", and 2 for 'w' in the bits above. A
// name of eight 'a's also has code 0, so only a kind of -1 tells a refused name.
uint32_t object_file_id(const char* name, int32_t* kind_out) {
  *kind_out = -1;
  size_t length = std::strlen(name);
  if ((length != 11 && length != 12) || name[8] != '.') return 0;
  uint32_t code = 0;
  for (int i = 0; i < 8; ++i) {
    uint32_t value;
    if (!name_letter(uint8_t(name[i]), &value)) return 0;
    code |= value << (4 * i);
  }
  uint32_t low, high;
  if (!name_letter(uint8_t(name[9]), &low) || !name_letter(uint8_t(name[10]), &high)) return 0;
  uint32_t variant = 0;
  if (length == 12) {
    switch (name[11]) {
      case 'v': case 'V': variant = 1; break;
      case 'w': case 'W': variant = 2; break;
      case 'b': case 'B': variant = 5; break;
      case 'c': case 'C': variant = 6; break;
      case 'x': case 'X': variant = 8; break;
      default: return 0;
    }
  }
  *kind_out = int32_t(low | (high << 4) | (variant << 8));
  return code;
}
