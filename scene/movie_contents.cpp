// Reading and writing a movie's contents cache, and keeping its scene list current.
#include "scene/movie_contents.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "files/message_request.h"
#include "foundation/byte_order.h"
#include "foundation/data_tree.h"
#include "foundation/dir_access.h"
#include "foundation/locked_file.h"
#include "foundation/log.h"
#include "foundation/name_collation.h"
#include "foundation/replace_file.h"
#include "foundation/text_string.h"
#include "scene/attribute_chain.h"
#include "scene/movie_chain_file.h"
#include "scene/movie_db_lock.h"
#include "scene/movie_list.h"
#include "scene/movie_template_merge.h"
#include "scene/movie_watchers.h"
#include "scene/scene_life.h"
#include "scene/scene_list.h"
#include "scene/scene_record.h"
#include "scene/station.h"

namespace {
// Rebuilds a movie's scene list from its cache file and writes it back as a new file that takes
// the place of the current one. A read detaches the present entries, takes them back by key and
// scene id as their records turn up, and then settles the ones left over; when a version is
// damaged the next one is tried. Loading first probes the serial without the lock and asks for the
// lock only when that serial is new. Writing composes the records in memory and touches the
// movie's serial and flags only after the files are rotated.
constexpr uint32_t kSortFlags = kNameNatural | kNameRaw;
// The low 13 bits of a record's head word hold the body length, so a body has at most 8191 bytes;
// the reader uses the same value as its mask.
constexpr uint32_t kBodyMax = 0x1FFF;
constexpr uint32_t kDateUnset = 0xFFFFFFFFu;
constexpr uint64_t kCacheMaxBytes = 64ull << 20;
// Tried in this order: 0 is the current version and 3 the one movie_contents_write renames it to.
// Mode 1, the version still being written, is not among them.
const int32_t kReadModes[] = {0, 3, 4};
constexpr uint32_t kLoadFailedText = 1048588;

// The damaged versions of movie contents told to the user, each once a run: by movie, version and
// the serial at the file's head (a version written again has another one).
struct DamageTold {
  uint32_t movie;
  int32_t mode;
  uint32_t serial;
};
constexpr int kDamageToldSlots = 32;
DamageTold g_damage_told[kDamageToldSlots];
int g_damage_told_next = 0;

// A damaged current version can be read again at every refresh, since the serial taken from an
// older version differs from the one at its head. The remembered triples keep the message from
// coming back each time.
void damage_tell(const MovieRecord* movie, int32_t mode, uint32_t serial, const char* path) {
  const DamageTold told{movie->id & ~0xFFu, mode, serial};
  for (const DamageTold& t : g_damage_told) {
    if (t.movie == told.movie && t.mode == told.mode && t.serial == told.serial) return;
  }
  // The slots form a ring: the 33rd different damage overwrites the first, which would then be
  // told again if met.
  g_damage_told[g_damage_told_next] = told;
  g_damage_told_next = (g_damage_told_next + 1) % kDamageToldSlots;
  message_show_text(kLoadFailedText, path);
}

// The unset mark does not fit the 18 bits a record has for the seconds and would come back as
// 0x3FFFF, so an unset date is left out of the record instead of being written.
bool date_set(const DateStamp& date) { return date.second != kDateUnset; }

// ---- entries ----

void entries_free(SceneEntry** head) {
  while (*head) scene_entry_free(*head);
}

void entry_move(SceneEntry* entry, SceneEntry** head) {
  list_unlink(entry);
  list_link_head(head, entry);
}

bool catalogue_present(const SceneEntry* entry) { return entry->catalogue && entry->catalogue[0]; }

// The written length of the catalogue (its texts with single zeros between them, without the
// final zeros), cut at a text boundary so that it fits max bytes.
uint32_t catalogue_written_length(const char* catalogue, uint32_t max) {
  if (!catalogue) return 0;
  uint32_t end = 0;
  // Example: for "Day", "Two" and a limit of 6, the first text gives end 3; the second starts at 4
  // and would end at 7, so the answer is 3. With a limit of 7 both fit.
  for (uint32_t at = 0; catalogue[at];) {
    const uint32_t length = uint32_t(std::strlen(catalogue + at));
    if (at + length > max) {
      // Not even the first text fits: it is cut at max, then shortened until the cut no longer
      // falls on a UTF-8 continuation byte, so no character is split.
      if (end == 0) {
        end = max;
        while (end > 0 && (uint8_t(catalogue[end]) & 0xC0) == 0x80) --end;
      }
      break;
    }
    end = at + length;
    at += length + 1;
  }
  return end;
}

// ---- reading ----

struct Cursor {
  const uint8_t* at;
  const uint8_t* end;
  uint64_t left() const { return uint64_t(end - at); }
  int file;             // the cache file, open while its records are read
  const uint8_t* start; // where the file's byte 4 is in memory
};

// Flag and date bytes are written as 0x40 plus six data bits, which keeps them nonzero; the mask
// takes the marker off again.
uint8_t payload(uint8_t byte) { return byte & 0x3F; }

// Inverse of date_put: the low four day bits come from the byte before the date, the rest from
// five bytes of six bits, lowest first. The second follows in three bytes: 3661 is 57 * 64 + 13,
// stored as 0x4D, 0x79, 0x40.
void date_read(const uint8_t* p, uint32_t low_day_bits, DateStamp* date) {
  uint32_t day = low_day_bits & 15;
  for (int i = 0; i < 5; ++i) day |= uint32_t(payload(p[i])) << (4 + 6 * i);
  uint32_t second = 0;
  for (int i = 0; i < 3; ++i) second |= uint32_t(payload(p[5 + i])) << (6 * i);
  date->day = day;
  date->second = second;
}

enum class Read { kOk, kDamaged };

// The extension of a record: flag bytes, dates and data text; false when short.
bool extension_read(Cursor& body, SceneEntry* entry) {
  if (body.left() < 6) return false;
  uint32_t flags = 0;
  // Each byte holds six bits but the shift grows by five, so neighbours share a bit. Flag 0x80 is
  // written as 0x20 in the first byte and 1 in the second, and both give 0x80 here; the writer
  // must keep the same overlap.
  for (int k = 0; k < 5; ++k) flags |= uint32_t(payload(body.at[k])) << (2 + 5 * k);
  entry->flags |= flags & 0x03FFFFFCu;
  uint8_t descriptor = body.at[5];
  body.at += 6;
  // Bits 0x60 of a descriptor tell what follows: 0x60 a change date, 0x20 a data text, 0x40
  // neither. After a date comes another descriptor for the text, which is why nine bytes are
  // required for the eight of a date.
  if ((descriptor & 0x60) == 0x60) {
    if (body.left() < 9) return false;
    date_read(body.at, descriptor, &entry->change_date);
    body.at += 8;
    // Bit 0x10 announces a scene date too, led by a byte of its own for the low day bits.
    if (descriptor & 0x10) {
      const uint8_t scene_day = *body.at++;
      if (body.left() < 9) return false;
      date_read(body.at, scene_day, &entry->scene_date);
      body.at += 8;
    }
    descriptor = *body.at++;
  }
  entry->data_text[0] = 0;
  if ((descriptor & 0x60) == 0x20) {
    // The length is at most 31, so data_text needs room for 32 bytes with its final zero.
    const uint32_t n = descriptor & 0x1F;
    if (body.left() < n) {
      log_error("bad movie cache format");
      return false;
    }
    std::memcpy(entry->data_text, body.at, n);
    entry->data_text[n] = 0;
    body.at += n;
  }
  return true;
}

bool catalogue_read(Cursor& body, SceneEntry* entry) {
  const uint64_t n = body.left();
  if (n == 0) {
    log_error("bad movie cache format");
    return false;
  }
  // In memory two zeros end the catalogue, so the stored text may hold only single zeros between
  // texts and none at its end; otherwise the texts behind a double zero would be lost to a reader.
  if (body.at[n - 1] == 0) return false;
  for (uint64_t i = 1; i < n; ++i) {
    if (body.at[i] == 0 && body.at[i - 1] == 0) return false;
  }
  void* buffer = entry->catalogue;
  auto* text = static_cast<char*>(mem4_resize_buffer(&buffer, n + 2));
  entry->catalogue = static_cast<char*>(buffer);
  if (!text) return false;
  std::memcpy(text, body.at, n);
  text[n] = 0;
  text[n + 1] = 0;
  return true;
}

// Settings blocks after the record; false when the file ends inside them (before the three
// zero bytes that end them), as a file cut short does: the records after them are lost with it.
bool settings_read(Cursor& c, SceneEntry* entry) {
  // Tail points at the handle to fill next. Each block is linked only once it is complete, so
  // after a failure the entry still owns a well-formed chain that can be freed with it.
  MemHandle* tail = &entry->settings;
  while (c.left() >= 3) {
    const uint32_t word = uint32_t(c.at[0]) << 16 | uint32_t(c.at[1]) << 8 | c.at[2];
    c.at += 3;
    if (word == 0) return true;
    // The word's low 12 bits give the size: 0x001002 has 2 there, so 3 data words or 12 bytes
    // follow. The largest block has 16384 bytes.
    const uint32_t bytes = entry_settings_bytes(word);
    if (c.left() < bytes) {
      log_error("bad movie cache format");
      return false;
    }
    MemHandle handle = 0;
    auto* block = static_cast<EntrySettingsBlock*>(mem4_alloc(8 + bytes, &handle));
    if (!block) return false;
    block->next = 0;
    block->word = word;
    std::memcpy(entry_settings_data(block), c.at, bytes);
    c.at += bytes;
    *tail = handle;
    tail = &block->next;
  }
  log_error("bad movie cache format");
  return false;
}

// Fills only the dates the record did not supply, both from the same file stamp. When the scene's
// file cannot be described they stay unset.
void dates_from_scene_file(const MovieRecord* movie, SceneEntry* entry) {
  if (date_set(entry->scene_date) && date_set(entry->change_date)) return;
  char path[kMoviePathSize];
  if (object_file_path(path, movie->directory, entry->key, entry->scene_id, 0) != STATUS_OK) return;
  DirAccess access{};
  if (dir_op(&access, kDirDescribe, path) != STATUS_OK || access.second < 0) return;
  const DateStamp stamp{access.day, uint32_t(access.second)};
  if (!date_set(entry->scene_date)) entry->scene_date = stamp;
  if (!date_set(entry->change_date)) entry->change_date = stamp;
}

// Keeps a loaded scene attached to its entry across a re-read. The entry leaves the old list here,
// so whatever remains there afterwards had no record in the file.
SceneEntry* old_entry_take(MovieRecord* movie, uint32_t key, uint32_t scene_id) {
  for (SceneEntry* entry = movie->old_entries; entry; entry = entry->next) {
    if (entry->key != key || entry->scene_id != scene_id) continue;
    list_unlink(entry);
    if (entry->scene) {
      entry->scene->flags &= ~kSceneEntryMovedOff;
      movie->flags |= kMovieSceneAttached;
    }
    // The record's flags are combined into the entry with OR, so the former ones must go first;
    // otherwise a flag cleared in the file would stay set.
    entry->flags &= kEntryKeep;
    return entry;
  }
  return nullptr;
}

// A loaded scene whose entry another station renamed takes the entry's name, so that its windows
// and its next save name it as the movie does now.
void renamed_scene_follow(SceneEntry* entry) {
  SceneRecord* scene = entry->scene;
  if (!scene || !catalogue_present(entry)) return;
  if (!scene->name || !scene->name[0]) return;
  if (std::strcmp(scene->name, entry->catalogue) != 0) name_buffer_set(&scene->name, entry->catalogue);
}

Read records_read(MovieRecord* movie, Cursor& c) {
  for (;;) {
    const uint64_t left = c.left();
    // A movie without attributes has no end record: its file simply stops after the last entry.
    // Two trailing zero bytes are accepted as an end too.
    if (left == 0 || (left == 2 && c.at[0] == 0 && c.at[1] == 0)) return Read::kOk;
    if (left < 7) return Read::kDamaged;
    const uint32_t head = be16_read(c.at);
    const uint32_t scene_id = be32_read(c.at + 2);
    const uint8_t type = c.at[6];
    c.at += 7;
    if (head == 0 && scene_id == 0) {
      // Bit 0 of the end record's last byte says that the attribute chain follows.
      if (!(type & 1)) return Read::kOk;
      // The buffer starts behind the four serial bytes: an end record at buffer offsets 100 to 106
      // puts the chain at file offset 111.
      const uint64_t offset = 4 + uint64_t(c.at - c.start);
      return movie_chain_read(c.file, offset, &movie->attributes) ? Read::kOk : Read::kDamaged;
    }
    const uint32_t length = head & kBodyMax;
    if (c.left() < length) {
      log_error("bad movie cache format");
      return Read::kDamaged;
    }
    // The body gets a cursor of its own so that extension and catalogue cannot read into the next
    // record; the settings blocks lie outside the counted length and are read from c.
    Cursor body{c.at, c.at + length, c.file, c.start};
    c.at += length;
    const uint32_t key = (movie->id & ~0xFFu) | type;
    SceneEntry* entry = old_entry_take(movie, key, scene_id);
    if (!entry) {
      entry = scene_entry_new();
      if (!entry) return Read::kDamaged;
      entry->flags = 0;
    }
    entry->key = key;
    entry->scene_id = scene_id;
    entry->flags |= (head >> 13) & 3;
    // The entry is linked before its body is read so that, when the record proves damaged,
    // movie_entries_detach finds it and moves or frees it.
    list_link_head(&movie->scenes, entry);  // placed by catalogue text below
    if (head & 0x8000) {
      if (length <= 5 || !extension_read(body, entry)) return Read::kDamaged;
    } else {
      entry->data_text[0] = 0;
    }
    if (!catalogue_read(body, entry)) return Read::kDamaged;
    renamed_scene_follow(entry);
    // A reused entry may still own blocks from the last read; settings_read starts at the entry's
    // first handle and would overwrite it.
    scene_entry_settings_free(entry);
    if ((entry->flags & kEntrySettingsFollow) && !settings_read(c, entry)) return Read::kDamaged;
    dates_from_scene_file(movie, entry);
    // Taken out and linked again because its place depends on the catalogue, which is known only
    // now.
    list_unlink(entry);
    movie_scene_entry_insert(movie, entry);
  }
}

// Reads one version; false when it is missing or damaged (what it added then went back to the
// old entries). Answers 41487 through *answer when the read ends early.
bool version_read(MovieRecord* movie, int32_t mode, bool first, Status* answer) {
  char path[kMoviePathSize];
  if (object_file_path(path, movie->directory, movie->id & ~0xFFu, 0, mode) != STATUS_OK) return false;
  int file = open(path, O_RDONLY | O_CLOEXEC);
  if (file < 0) return false;
  uint8_t head[4];
  struct stat info {};
  if (read(file, head, 4) != 4 || fstat(file, &info) != 0 || uint64_t(info.st_size) > kCacheMaxBytes) {
    close(file);
    return false;
  }
  const uint32_t serial = be32_read(head);
  const uint32_t listed = kMovieScenesInMemory | kMovieScenesFromCache;
  // Only the current version's serial is compared, and only when the list in memory came from the
  // cache; then four bytes are enough to know that nothing has to be read.
  if (mode == 0 && (movie->flags & listed) == listed && serial == movie->contents_serial) {
    close(file);
    *answer = STATUS_OK;
    return true;
  }
  // A probe stops before the lists are touched: it reports the new serial and leaves the entries
  // as they are.
  if (movie->flags & kMovieProbe) {
    close(file);
    *answer = STATUS_NONE;
    return true;
  }
  std::vector<uint8_t> data(size_t(info.st_size > 4 ? info.st_size - 4 : 0));
  size_t got = 0;
  while (got < data.size()) {
    ssize_t n = read(file, data.data() + got, data.size() - got);
    if (n <= 0) break;
    got += size_t(n);
  }
  if (got != data.size()) {
    close(file);
    return false;
  }
  if (!first) log_error("danger: using backed up movie cache");
  // The present entries must be on the old list before the records are read, or old_entry_take
  // would find none of them and loaded scenes would lose their entries.
  movie_entries_detach(movie);
  movie->flags |= kMovieScenesReread;
  movie->contents_serial = serial;
  // A held chain stays the movie's; the file's chain is read aside, and the level templates
  // another station changed in it are merged into the held chain.
  const MemHandle held = movie->attributes_held ? movie->attributes : 0;
  // The handle is cleared first so that the chain_free below does not free the held chain.
  if (movie->attributes_held) movie->attributes = 0;
  chain_free(&movie->attributes, 0);
  Cursor c{data.data(), data.data() + data.size(), file, data.data()};
  const Read read_status = records_read(movie, c);
  close(file);
  if (read_status != Read::kOk) {
    // Sends the entries read so far back to the old list, where the next version's records can
    // take them again; those with neither a scene nor a keeping flag are freed.
    movie_entries_detach(movie);
    damage_tell(movie, mode, serial, path);
    chain_free(&movie->attributes, 0);
  }
  if (movie->attributes_held) {
    MemHandle read = movie->attributes;
    movie->attributes = held;
    if (read_status == Read::kOk) movie_templates_merge(movie, read);
    chain_free(&read, 0);
  } else if (read_status == Read::kOk) {
    movie_templates_remember(movie);
  }
  return read_status == Read::kOk;
}

// A scene still open in a window whose entry another station deleted or moved away: the scene
// is kept with its work and no longer placed in the movie (no entry, no scene id), so that its
// save asks where it goes instead of writing a file nothing lists.
void scene_unplace(SceneEntry* entry) {
  SceneRecord* scene = entry->scene;
  // The link is cut before the caller frees the entry, because scene_entry_free destroys a scene
  // that is still attached.
  entry->scene = nullptr;
  scene->entry = nullptr;
  scene->scene_number = 0;
  scene->flags &= ~kSceneEntryMovedOff;
  log_remark("an open scene's entry is gone from its movie: its save asks where it goes");
}

void read_finish(MovieRecord* movie) {
  // Each pass takes the head off the list, by relinking or by freeing it. Unwritten entries are in
  // no file yet and return to the scene list; the others are gone from the movie.
  while (SceneEntry* entry = movie->old_entries) {
    if (entry->flags & kEntryUnwritten) {
      list_unlink(entry);
      movie_scene_entry_insert(movie, entry);
      continue;
    }
    // A scene without references is not spared: it is destroyed together with its entry.
    if (entry->scene && entry->scene->reference_count > 0) scene_unplace(entry);
    scene_entry_free(entry);
  }
  movie->flags |= kMovieScenesInMemory | kMovieScenesFromCache;
  movie->flags &= ~kMovieContentsChanged;
  const uint32_t user = station_user_number();
  uint32_t highest = 0;
  // The low byte of a key is a station's user number. Only this station's ids count, so its next
  // scene number lies above those already in the list.
  for (SceneEntry* entry = movie->scenes; entry; entry = entry->next) {
    if ((entry->key & 0xFF) == user && entry->scene_id > highest) highest = entry->scene_id;
  }
  scene_number_counter_raise(highest);
}

// ---- writing ----

void date_put(uint8_t* p, const DateStamp& date) {
  for (int i = 0; i < 5; ++i) p[i] = uint8_t(0x40 | ((date.day >> (4 + 6 * i)) & 0x3F));
  for (int i = 0; i < 3; ++i) p[5 + i] = uint8_t(0x40 | ((date.second >> (6 * i)) & 0x3F));
}

// Appends one record: a head of seven bytes, the body, then any settings blocks. The head is
// filled in last, when the body length is known, and through an index, since growing the vector
// may move its storage.
void record_compose(const SceneEntry* entry, std::vector<uint8_t>& out) {
  const uint32_t start = uint32_t(out.size());
  out.resize(start + 7);
  const uint32_t flags = entry->flags;
  const uint32_t text_length = text_fit_length(entry->data_text, 31);
  const bool extension = (flags & 0x03FFFFFCu) || text_length || date_set(entry->change_date);
  if (extension) {
    for (int k = 0; k < 5; ++k) {
      uint32_t bits = (flags >> (2 + 5 * k)) & 0x3F;
      if (k == 4) bits &= 0x0F;
      out.push_back(uint8_t(0x40 | bits));
    }
    const uint8_t text_descriptor = text_length ? uint8_t(0x20 + text_length) : 0x40;
    // The scene date is stored only beside a change date.
    if (date_set(entry->change_date)) {
      const bool both = date_set(entry->scene_date);
      out.push_back(uint8_t((both ? 0x70 : 0x60) + (entry->change_date.day & 15)));
      uint8_t date[8];
      date_put(date, entry->change_date);
      out.insert(out.end(), date, date + 8);
      if (both) {
        out.push_back(uint8_t(0x40 + (entry->scene_date.day & 15)));
        date_put(date, entry->scene_date);
        out.insert(out.end(), date, date + 8);
      }
    }
    out.push_back(text_descriptor);
    out.insert(out.end(), entry->data_text, entry->data_text + text_length);
  }
  const uint32_t used = uint32_t(out.size()) - start - 7;
  // The extension takes at most 55 bytes (5 for flags, 18 for two dates with their lead bytes, 32
  // for the text with its descriptor), which leaves the catalogue at least 8136.
  uint32_t length = catalogue_written_length(entry->catalogue, kBodyMax - used);
  // An empty catalogue is written as a question mark because catalogue_read refuses a record
  // without text.
  if (length == 0) {
    out.push_back('?');
  } else {
    out.insert(out.end(), entry->catalogue, entry->catalogue + length);
  }
  const uint32_t body = uint32_t(out.size()) - start - 7;
  // Example: an extension, flag 2 and a body of 20 bytes give 0x8000 + 0x4000 + 0x14 = 0xC014.
  be16_write(&out[start], uint16_t((extension ? 0x8000 : 0) | ((flags & 3) << 13) | body));
  be32_write(&out[start + 2], entry->scene_id);
  out[start + 6] = uint8_t(entry->key);
  if (!(flags & kEntrySettingsFollow)) return;
  for (MemHandle handle = entry->settings; handle;) {
    auto* block = static_cast<const EntrySettingsBlock*>(mem4_translate(handle));
    if (!block) break;
    const uint32_t word = block->word & 0xFFFFFF;
    out.push_back(uint8_t(word >> 16));
    out.push_back(uint8_t(word >> 8));
    out.push_back(uint8_t(word));
    const uint8_t* data = entry_settings_data(block);
    out.insert(out.end(), data, data + entry_settings_bytes(word));
    handle = block->next;
  }
  out.insert(out.end(), 3, 0);
}

bool write_all(int file, const std::vector<uint8_t>& bytes) {
  return write(file, bytes.data(), bytes.size()) == ssize_t(bytes.size());
}

// Whether the scene of this entry is one that the periodic refresh must follow.
bool has_loaded_scene(const SceneEntry* list) {
  for (; list; list = list->next) {
    if (list->scene) return true;
  }
  return false;
}
}  // namespace

void movie_scene_entry_insert(MovieRecord* movie, SceneEntry* entry) {
  const char* name = entry->catalogue ? entry->catalogue : "";
  SceneEntry* before = nullptr;
  for (SceneEntry* other = movie->scenes; other; other = other->next) {
    // Stops at the first entry that sorts after the new one, so equal names keep the order in
    // which they were inserted.
    if (name_compare(name, other->catalogue ? other->catalogue : "", kSortFlags) == kNameBefore) break;
    before = other;
  }
  if (before) {
    list_link_after(before, entry);
  } else {
    list_link_head(&movie->scenes, entry);
  }
}

bool scene_entry_settings_add(SceneEntry* entry, uint32_t word, const uint8_t* data) {
  MemHandle* tail = &entry->settings;
  while (*tail) {
    auto* block = static_cast<EntrySettingsBlock*>(mem4_translate(*tail));
    if (!block) return false;
    tail = &block->next;
  }
  MemHandle handle = 0;
  auto* block = static_cast<EntrySettingsBlock*>(mem4_alloc(8 + entry_settings_bytes(word), &handle));
  if (!block) return false;
  block->next = 0;
  block->word = word & 0xFFFFFF;
  std::memcpy(entry_settings_data(block), data, entry_settings_bytes(word));
  *tail = handle;
  entry->flags |= kEntrySettingsFollow;
  return true;
}

// Also destroys the scene still attached to the entry; a caller that wants to keep the scene must
// detach it first. Both links between the two are cut before the scene goes.
void scene_entry_free(SceneEntry* entry) {
  name_buffer_free(&entry->catalogue);
  entry->data_text[0] = 0;
  list_unlink(entry);
  if (SceneRecord* scene = entry->scene) {
    entry->scene = nullptr;
    scene->entry = nullptr;
    scene_destroy(scene);
  }
  scene_entry_settings_free(entry);
  scene_entry_release(entry);
}

void movie_entries_detach(MovieRecord* movie) {
  while (SceneEntry* entry = movie->scenes) {
    if (entry->scene || (entry->flags & (kEntryKeep | kEntryUnwritten))) {
      // Marks the scene as having its entry on the old list; old_entry_take or scene_unplace
      // clears the mark.
      if (entry->scene) entry->scene->flags |= kSceneEntryMovedOff;
      entry_move(entry, &movie->old_entries);
    } else {
      scene_entry_free(entry);
    }
  }
  movie->flags &= ~kMovieSceneAttached;
}

void movie_entries_free(MovieRecord* movie) {
  entries_free(&movie->scenes);
  entries_free(&movie->old_entries);
  movie->flags &= ~kMovieScenesInMemory;
}

SceneEntry* movie_scene_entry_find(MovieRecord* movie, uint32_t key, uint32_t scene_id) {
  for (SceneEntry* entry = movie->scenes; entry; entry = entry->next) {
    if (entry->key == key && entry->scene_id == scene_id) return entry;
  }
  return nullptr;
}

void scene_entry_settings_free(SceneEntry* entry) {
  MemHandle handle = entry->settings;
  while (handle) {
    auto* block = static_cast<EntrySettingsBlock*>(mem4_translate(handle));
    MemHandle next = block ? block->next : 0;
    mem4_free(handle);
    handle = next;
  }
  entry->settings = 0;
}

SceneEntry* scene_entry_find_by_name(MovieRecord* movie, const char* text) {
  for (SceneEntry* entry = movie->scenes; entry; entry = entry->next) {
    if (catalogue_present(entry) && name_compare(entry->catalogue, text, kNameNatural) == kNameEqual) {
      return entry;
    }
  }
  return nullptr;
}

Status movie_cache_read(MovieRecord* movie) {
  movie->flags &= ~kMovieScenesReread;
  // A list in memory that did not come from the cache is left alone, so reading never replaces it.
  if ((movie->flags & (kMovieScenesInMemory | kMovieScenesFromCache)) == kMovieScenesInMemory) {
    return STATUS_OK;
  }
  bool first = true;
  for (int32_t mode : kReadModes) {
    Status answer = STATUS_CONTINUE;
    const bool read = version_read(movie, mode, first, &answer);
    first = false;
    // An answer other than STATUS_CONTINUE ends the read early, for an unchanged cache or a probe,
    // and read_finish must not run then: nothing was detached.
    if (answer != STATUS_CONTINUE) return answer;
    if (read) break;
  }
  read_finish(movie);
  // The held chain differs from the file's until it is written.
  if (movie->attributes_held) movie->flags |= kMovieContentsChanged;
  return STATUS_OK;
}

Status movie_contents_write(MovieRecord* movie) {
  const uint32_t wanted = kMovieScenesInMemory | kMovieContentsChanged;
  if ((movie->flags & wanted) != wanted) return STATUS_OK;
  const uint32_t id = movie->id & ~0xFFu;
  char fresh[kMoviePathSize], current[kMoviePathSize], previous[kMoviePathSize];
  if (object_file_path(fresh, movie->directory, id, 0, 1) != STATUS_OK ||
      object_file_path(current, movie->directory, id, 0, 0) != STATUS_OK ||
      object_file_path(previous, movie->directory, id, 0, 3) != STATUS_OK) {
    log_error("cannot write movie file");
    return STATUS_DENIED;
  }
  int file = open(fresh, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0664);
  if (file < 0) {
    log_error("cannot write movie file");
    return STATUS_DENIED;
  }
  // The new serial tells other readers that the contents changed. The movie takes it over only
  // after success, so its own next probe finds the serial equal and skips the read.
  const uint32_t serial = movie->contents_serial + 1;
  std::vector<uint8_t> out(4);
  be32_write(out.data(), serial);
  for (SceneEntry* entry = movie->scenes; entry; entry = entry->next) record_compose(entry, out);
  if (movie->attributes) {
    const uint8_t end_record[7] = {0, 0, 0, 0, 0, 0, 1};
    out.insert(out.end(), end_record, end_record + 7);
  }
  bool complete = write_all(file, out);
  // The chain is appended at the file's current position, directly behind the end record, where
  // records_read computes its offset; the records must therefore be written first.
  if (complete && movie->attributes) complete = movie_chain_write(file, movie->attributes);
  // The data must be on disk before the renames, or a crash could leave the current name on an
  // incomplete file.
  complete = complete && fsync(file) == 0;
  if (close(file) != 0) complete = false;
  // The current version becomes the previous one only once the new one is complete.
  if (complete) {
    // A first write has no current version to move, hence ENOENT is accepted. Between the two
    // renames a reader finds no current version and gets the previous one through mode 3.
    if (rename(current, previous) != 0 && errno != ENOENT) complete = false;
    if (complete && rename(fresh, current) != 0) complete = false;
  }
  if (!complete) {
    unlink(fresh);
    log_error("error while writing movie contents");
    return STATUS_IO;
  }
  folder_sync(current);
  movie_templates_remember(movie);
  movie->contents_serial = serial;
  movie->flags &= ~kMovieContentsChanged;
  // Entries count as written only now that the new version is in place.
  for (SceneEntry* entry = movie->scenes; entry; entry = entry->next) entry->flags &= ~kEntryUnwritten;
  return STATUS_OK;
}

// The probe costs no lock and reads four bytes when the current version is there. Any answer but
// STATUS_NONE means there is nothing to fetch under the lock.
void movie_load(MovieRecord* movie, int no_wait) {
  movie->flags |= kMovieProbe;
  const Status probe = movie_cache_read(movie);
  movie->flags &= ~kMovieProbe;
  if (probe != STATUS_NONE) return;
  char path[kPathSize];
  int lock = movie_db_lock(path, movie, no_wait);
  if (lock < 0) return;
  locked_close(lock, 1);
  // The probe cleared this flag, so finding it set means the list was read anew since then and the
  // watchers must hear of it.
  if (movie->flags & kMovieScenesReread) movie_notify(movie, kMovieScenesChanged);
}

void scene_movie_load(SceneRecord* scene) {
  if (scene && scene->entry && scene->movie && !(scene->flags & kSceneExternalFile)) {
    // The movie's name too, as the scene's file keeps it.
    movie_list_load();
    movie_load(scene->movie, 1);
  }
}

void movie_refresh_open(MovieRecord* current) {
  const uint32_t attached = kMovieScenesInMemory | kMovieSceneAttached;
  for (NameNode* node = movie_list_head(); node; node = node->next) {
    MovieRecord* movie = movie_of(node);
    if (movie != current) {
      if ((movie->flags & attached) != attached) continue;
      // The attached flag can outlive the last loaded scene; it is dropped here, so later
      // refreshes pass over the movie without searching its lists.
      if (!has_loaded_scene(movie->scenes) && !has_loaded_scene(movie->old_entries)) {
        movie->flags &= ~kMovieSceneAttached;
        continue;
      }
    }
    // The current movie gets here even with no scene loaded, since its list is to be kept up to
    // date as well.
    movie->flags |= kMovieProbe;
    const Status probe = movie_cache_read(movie);
    movie->flags &= ~kMovieProbe;
    if (probe != STATUS_NONE) continue;
    char path[kPathSize];
    int lock = movie_db_lock(path, movie, 1);
    // The lock was not to be had: the movie keeps its list, and as its serial is unchanged the
    // next refresh tries again.
    if (lock < 0) continue;
    locked_close(lock, 1);
    if (movie->flags & kMovieScenesReread) movie_notify(movie, kMovieScenesChanged);
  }
}
