// The window-layout file and its settings chunks.
#include "files/settings_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "display/display_state.h"
#include "files/config_text.h"
#include "files/file_requests.h"
#include "files/rights_file.h"
#include "foundation/byte_order.h"
#include "foundation/class_registry.h"
#include "foundation/data_tree.h"
#include "foundation/log.h"
#include "foundation/path_buffer.h"
#include "gui/graf_settings.h"

namespace {

// Loads and saves the window layout as a header with the screen size followed by tagged chunks.
// Loading reads the whole file, works out how the screen has changed since it was saved, and
// passes the chunks to handlers registered under the BASE class. Saving calls the same handlers
// with a null chunk to obtain their data, and adds the recent paths last. Output goes to temporary
// files that replace the real ones after everything has been written.
constexpr uint32_t kChunkMax = 261;

// Holds the bytes that load_settings_file returns a pointer to; the next load that opens a file
// overwrites them.
std::vector<uint8_t> g_loaded;

bool file_read_whole(int file, std::vector<uint8_t>& out) {
  out.clear();
  uint8_t block[8192];
  for (;;) {
    ssize_t got = read(file, block, sizeof block);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return false;
    if (got == 0) return true;
    out.insert(out.end(), block, block + got);
  }
}

// Hands one chunk on in a buffer of its own: a callback that reads further than the chunk's
// length finds zeros, never the next chunk or the end of the file's bytes.
void chunk_deliver(const uint8_t* chunk, uint32_t size, ClassSlot* base, int32_t sx, int32_t sy) {
  // A chunk is at most 255 + 6 = 261 bytes, so the copy fits with at least one zero after it.
  uint8_t copy[kChunkMax + 1] = {};
  std::memcpy(copy, chunk, size);
  Tag tag = be32_read(copy);
  if (tag == make_tag("RDIR")) {
    recent_paths_chunk(copy, -1);
    return;
  }
  for (ClassRecord* r = base->head; r; r = r->next) {
    // The first record with this tag and a handler takes the chunk; a tag without one is ignored.
    if (r->tag != tag || !r->handler) continue;
    reinterpret_cast<SettingsChunkHandler>(r->handler)(copy, sx, sy);
    return;
  }
}

struct Output {
  char path[kPathSize];
  char temporary[kPathSize + 32];
  int file;
};

bool output_open(Output& o) {
  // The temporary file lies beside its target, as rename cannot cross file systems, and the
  // process id keeps two running programs apart.
  std::snprintf(o.temporary, sizeof o.temporary, "%s.tmp%ld", o.path, long(getpid()));
  o.file = open(o.temporary, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0664);
  return o.file >= 0;
}

// Syncs and renames a complete file into place; a failed one is removed.
void output_finish(Output& o, bool complete) {
  // The data must reach the disk before the rename, or a crash could leave the real name on an
  // incomplete file. On failure the previous file stays as it was.
  if (complete && fsync(o.file) != 0) complete = false;
  if (close(o.file) != 0) complete = false;
  if (complete && rename(o.temporary, o.path) == 0) return;
  unlink(o.temporary);
  log_error("wcnf: write error");
  log_error(o.path);
}

// The files to write, those that the reader's search order finds first.
int outputs_choose(Output outputs[2]) {
  char paths[2][kPathSize];
  const int count = config_save_paths(paths, make_tag("DEFA"), make_tag("WCNF"));
  for (int i = 0; i < count; ++i) std::strcpy(outputs[i].path, paths[i]);
  return count;
}

}  // namespace

int32_t screen_factor(int32_t present, int32_t stored) {
  // Factors are in eighths, 8 meaning unchanged: 1920 now against 960 stored gives 16, double
  // size. The result is kept between a quarter (2) and four times (32).
  if (stored <= 0) return 8;
  int64_t f = int64_t(present) * 8 / stored;
  return int32_t(f < 2 ? 2 : f > 32 ? 32 : f);
}

const uint8_t* load_settings_file(int32_t* sx_out, int32_t* sy_out) {
  ClassSlot* base = class_find(make_tag("BASE"));
  if (!base) return nullptr;
  char path[kPathSize];
  int file = config_file_open(path, make_tag("DEFA"), make_tag("WCNF"));
  if (file < 0) return nullptr;
  bool read_ok = file_read_whole(file, g_loaded);
  close(file);
  if (!read_ok) {
    log_error("wcnf: file error");
    return nullptr;
  }
  const std::vector<uint8_t>& f = g_loaded;
  if (f.size() < 9 || std::memcmp(f.data(), "WCNF", 4) != 0) return nullptr;
  DisplayGeometry geometry{};
  display_geometry_get(&geometry);
  int32_t sx = screen_factor(geometry.width, be16_read(&f[4]));
  int32_t sy = screen_factor(geometry.height, be16_read(&f[6]));
  if (sx_out) *sx_out = sx;
  if (sy_out) *sy_out = sy;
  // Byte 8 gives the variable part of the header, which takes that many bytes plus 10;
  // save_settings_file writes the same amount.
  size_t at = size_t(f[8]) + 10;
  if (f.size() < at) return nullptr;
  // More than 5 bytes left means that the length byte and the smallest chunk of 6 bytes are there.
  while (f.size() - at > 5) {
    size_t size = size_t(f[at + 4]) + 6;
    // A chunk cut off by the end of the file ends the loading; those before it have already been
    // delivered.
    if (size > f.size() - at) break;
    chunk_deliver(&f[at], uint32_t(size), base, sx, sy);
    at += size;
  }
  return f.data();
}

void save_settings_file(uint8_t* record) {
  ClassSlot* base = class_find(make_tag("BASE"));
  if (!base || !base->head) return;
  Output outputs[2];
  int count = 0;
  bool complete = true;
  for (ClassRecord* r = base->head; r; r = r->next) {
    if (!r->handler) continue;
    uint8_t* chunk = reinterpret_cast<SettingsChunkHandler>(r->handler)(nullptr, 8, 8);
    if (!chunk) continue;
    // Files are opened at the first chunk, so when no handler has data the existing ones are left
    // untouched.
    if (count == 0) {
      int wanted = outputs_choose(outputs);
      // Opened outputs are packed to the front, so one that cannot be opened does not prevent the
      // other from being written.
      for (int i = 0; i < wanted; ++i)
        if (output_open(outputs[i])) outputs[count++] = outputs[i];
      if (count == 0) return;
      DisplayGeometry geometry{};
      display_geometry_get(&geometry);
      std::memcpy(record, "WCNF", 4);
      be16_write(record + 4, uint16_t(geometry.width));
      be16_write(record + 6, uint16_t(geometry.height));
      for (int i = 0; i < count; ++i)
        complete = complete && config_write_all(outputs[i].file, reinterpret_cast<char*>(record),
                                                uint32_t(record[8]) + 10);
    }
    be32_write(chunk, r->tag);
    // The flag is shared: a failed write to one file abandons both.
    for (int i = 0; i < count && complete; ++i)
      complete = config_write_all(outputs[i].file, reinterpret_cast<char*>(chunk),
                                  uint32_t(chunk[4]) + 6);
    if (!complete) break;
  }
  for (int i = 0; i < count; ++i) {
    // Here a failure counts for this file alone, and the other can still be put in place.
    bool whole = complete && recent_paths_chunk(nullptr, outputs[i].file) == STATUS_OK;
    output_finish(outputs[i], whole);
  }
}
