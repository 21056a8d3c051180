// Reading and writing the playlist's database and text forms.
#include "player/playlist_files.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "files/message_request.h"
#include "foundation/byte_order.h"
#include "foundation/data_tree.h"
#include "foundation/locked_file.h"
#include "foundation/log.h"
#include "foundation/number_text.h"
#include "foundation/path_buffer.h"
#include "foundation/replace_file.h"
#include "player/playlist_entry.h"
#include "player/playlist_rows.h"
#include "player/playlist_window.h"
#include "scene/locked_change.h"
#include "scene/movie_contents.h"
#include "scene/movie_db_lock.h"
#include "scene/movie_record.h"
#include "scene/scene_record.h"

namespace {

// Loads and saves a window's playlist in two forms: a database file of stored entries packed end
// to end, and a text form that names scenes by catalogue name. Both loaders clear the list, append
// entries through a moving tail slot so that file order is kept, then refresh the rows or load the
// scenes. The window's unwritable flag links loading to saving: a load that fails to read the
// database sets it, and the database is then not written. Database writing works on a copy of the
// bytes, because it may have to wait for a lock.
constexpr char kHead[] = "TAMLO SHOWLIST";
constexpr uint32_t kHeadLength = 14;
constexpr uint32_t kFileNotFound = 0x100008;
constexpr uint32_t kCannotWrite = 0x10000A;
constexpr uint32_t kCannotLoad = 0x10000C;
constexpr uint32_t kWriteError = 0x10000E;
constexpr uint32_t kNoMemory = 0x100010;
// text_form_write answers with these two, and playlist_write tells a failed write from other
// failures of the replacement by them.
constexpr Status kHeadShort = 2;
constexpr Status kBodyShort = 3;
// The position in this table is the kind stored in the option byte's low four bits, so the order
// must not change.
const char* const kKindNames[] = {"FADE", "FOCUS", "KEYMASK", "OVERLAP", "UNDERLAP"};

bool write_all(int file, const void* bytes, size_t length) {
  const auto* p = static_cast<const uint8_t*>(bytes);
  while (length) {
    const ssize_t done = write(file, p, length);
    if (done < 0 && errno == EINTR) continue;
    // A write of zero bytes counts as failure, since trying again could loop without end.
    if (done <= 0) return false;
    p += done;
    length -= size_t(done);
  }
  return true;
}

// Reads up to length bytes; the count read, or -1 on a read error.
ssize_t read_full(int file, uint8_t* buffer, size_t length) {
  size_t got = 0;
  while (got < length) {
    const ssize_t done = read(file, buffer + got, length - got);
    if (done < 0 && errno == EINTR) continue;
    if (done < 0) return -1;
    // At the end of the file the count stays below length, which is how playlist_database_read
    // learns that nothing follows.
    if (done == 0) break;
    got += size_t(done);
  }
  return ssize_t(got);
}

// The slot behind the last entry.
MemHandle* list_end(PlaylistWindow* window) {
  // For an empty list this is the head slot itself, so appending needs no special case.
  MemHandle* slot = &window->entries;
  while (*slot) slot = playlist_entry_next(playlist_entry(*slot));
  return slot;
}

void rows_or_scene_list(PlaylistWindow* window) {
  // Rows are rebuilt here only when the movie's scenes are in memory; otherwise movie_load is
  // called instead.
  if (window->movie->flags & kMovieScenesInMemory) {
    playlist_rows_rebuild(window);
  } else {
    movie_load(window->movie, 1);
  }
}

// The stored form of the window's entries, as the database holds them.
std::vector<uint8_t> database_bytes(PlaylistWindow* window) {
  std::vector<uint8_t> bytes;
  for (uint8_t* entry = playlist_entry(window->entries); entry; entry = playlist_entry(*playlist_entry_next(entry))) {
    // The next handle in front has no meaning in a file, so copying starts behind it. The length
    // word counts itself and therefore spans exactly the stored form.
    const uint8_t* stored = entry + kPlaylistStored;
    bytes.insert(bytes.end(), stored, stored + playlist_entry_length(entry));
  }
  return bytes;
}

// The database form of a playlist, kept to be written after a wait for the database lock: the
// window may have left the movie or closed by then.
struct DatabaseWrite {
  LockedChange change;
  char path[kMoviePathSize];
  std::vector<uint8_t> bytes;
  // Stays denied unless the run sets another result, so an end without a completed write never
  // reports success.
  Status status = STATUS_DENIED;
  Status* told = nullptr;  // the caller's answer while the start has not returned
};

void database_write_run(LockedChange* change) {
  auto* c = static_cast<DatabaseWrite*>(change->data);
  char lock_path[kPathSize];
  const int lock = movie_db_lock(lock_path, nullptr, 0);
  if (lock < 0) {
    // A lock another station holds is waited for; the refusals are told.
    if (!locked_change_met_busy()) log_error("showroom: cannot write database");
    c->status = STATUS_DENIED;
    return;
  }
  BytesContent content{c->bytes.data(), c->bytes.size(), false};
  c->status = file_replace(c->path, bytes_content_write, &content);
  // The lock is given back before a failure is shown, so it is not held during the message.
  locked_close(lock, 0);
  if (c->status != STATUS_OK) {
    log_error("showroom: cannot write database");
    message_show_name(kWriteError, c->path);
  }
}

void database_write_end(LockedChange* change) {
  auto* c = static_cast<DatabaseWrite*>(change->data);
  // The pointer leads to a local of playlist_database_write, so it is followed only while that
  // function is still inside the start call. The record is freed here and must not be touched
  // afterwards.
  if (c->told) *c->told = c->status;
  delete c;
}

// Appends one stored entry read from the database; false ends the reading.
bool database_entry_take(PlaylistWindow* window, MemHandle** tail_slot, const uint8_t* stored, uint32_t length) {
  // The name starts 7 bytes into the stored form, after the length word (2), scene id (4) and type
  // byte (1). The search stops at the entry's end, so a missing zero cannot lead into the next
  // entry.
  const void* zero = length > 7 ? std::memchr(stored + 7, 0, length - 7) : nullptr;
  if (!zero) {
    log_error("showroom: damaged entry");
    return false;
  }
  const uint32_t name_length = uint32_t(static_cast<const uint8_t*>(zero) - (stored + 7));
  uint32_t kept = length;
  // A tail under 13 bytes is lengthened, because the option getters read 13 without checking. A
  // 15-byte entry with a two-letter name has a tail of 15 - 8 - 2 = 5, so 2 + 8 + 13 = 23 bytes
  // are kept, the added ones zero.
  if (length - kPlaylistEntryFixed - name_length < kPlaylistTailMin) kept = name_length + kPlaylistEntryFixed + kPlaylistTailMin;
  MemHandle handle = 0;
  auto* entry = static_cast<uint8_t*>(mem4_alloc(kept + kPlaylistStored, &handle));
  if (!entry) {
    log_error("showroom: no memory");
    // The list now holds only part of the file; the flag stops playlist_database_write from
    // replacing the whole with that part.
    window->flags |= kPlaylistUnwritable;
    return false;
  }
  std::memset(entry, 0, kept + kPlaylistStored);
  std::memcpy(entry + kPlaylistStored, stored, length);
  // The copy brought the old length along; it must match the kept size, from which the tail length
  // is worked out.
  be16_write(entry + kPlaylistStored, uint16_t(kept));
  **tail_slot = handle;
  *tail_slot = playlist_entry_next(entry);
  return true;
}

}  // namespace

void playlist_database_read(PlaylistWindow* window, int file) {
  // The buffer is as large as the longest entry accepted, so once the rest is moved to the front a
  // whole entry fits behind position.
  std::vector<uint8_t> buffer(kPlaylistEntryMax);
  size_t filled = 0, position = 0;
  bool at_end = false;
  MemHandle* tail_slot = list_end(window);
  for (;;) {
    // Keep the unread rest at the buffer's start and fill up behind it.
    if (!at_end && filled - position < kPlaylistEntryMax) {
      std::memmove(buffer.data(), buffer.data() + position, filled - position);
      filled -= position;
      position = 0;
      const ssize_t got = read_full(file, buffer.data() + filled, buffer.size() - filled);
      if (got < 0) {
        log_error("showroom: load error");
        window->flags |= kPlaylistUnwritable;
        return;
      }
      filled += size_t(got);
      // A buffer left partly empty means the file has ended. With 10000 bytes, the first fill
      // takes 8192; after an entry of 3000, the 5192 left and the last 1808 make 7000, below 8192.
      at_end = filled < buffer.size();
    }
    // Too little is left for a length word, which is also the normal way out after the last entry.
    if (filled - position < 2) return;
    const uint32_t length = be16_read(buffer.data() + position);
    if (length > kPlaylistEntryMax) return;
    // A length under 8 cannot cover the fixed fields, and a zero length would never move position
    // on.
    if (length < kPlaylistEntryFixed || filled - position < length) {
      if (length < kPlaylistEntryFixed || at_end) {
        log_error("showroom: damaged entry");
        return;
      }
      continue;
    }
    if (!database_entry_take(window, &tail_slot, buffer.data() + position, length)) return;
    position += length;
  }
}

namespace {

void text_append_number(std::string* out, uint32_t value) {
  char digits[16];
  out->append(digits, uint_to_text(value, digits));
}

std::string text_form(PlaylistWindow* window) {
  // An entry for scene S1 and x-sheet A with skip 5, end length 20, ease, linear, transition 12
  // and kind 2 becomes the lines "$S1", "A", "5 20#~^ 12" and "KEYMASK", after a line break that
  // closes whatever came before.
  std::string out(kHead);
  out += '\n';
  for (uint8_t* entry = playlist_entry(window->entries); entry; entry = playlist_entry(*playlist_entry_next(entry))) {
    const SceneEntry* scene = movie_scene_entry_find(window->movie, playlist_entry_key(entry, window->movie->id),
                                                     playlist_entry_scene_id(entry));
    // The text form identifies a scene by its catalogue name alone, so an entry without one is
    // left out here, though the database form keeps it.
    if (!scene || !scene->catalogue) continue;
    const PlaylistOptions options = playlist_entry_options(entry);
    out += "\n$";
    out += scene->catalogue;
    out += '\n';
    out += playlist_entry_name(entry);
    out += '\n';
    text_append_number(&out, options.skip);
    out += ' ';
    text_append_number(&out, options.end_value);
    // The marks follow the number directly, in the order options_read tests them: # or @, then ~,
    // then ^. A skip end has no mark.
    if ((options.options & kPlaylistEndMask) == kPlaylistEndLength) out += '#';
    if ((options.options & kPlaylistEndMask) == kPlaylistEndOnFrame) out += '@';
    if (options.options & kPlaylistEase) out += '~';
    if (options.options & kPlaylistLinear) out += '^';
    out += ' ';
    text_append_number(&out, options.transition);
    out += '\n';
    const uint32_t kind = options.options & kPlaylistKindMask;
    // Kind 0 is not written, because the reader takes 0 when it finds no known name.
    if (kind >= 1 && kind <= 4) out += kKindNames[kind];
  }
  return out;
}

struct TextContent {
  const std::string* text;
};

Status text_form_write(int file, void* context) {
  const std::string& text = *static_cast<TextContent*>(context)->text;
  // The first write is the head with its line break, 15 bytes. The text is never shorter, so the
  // rest's length cannot go below zero; for an empty playlist it is 0 and succeeds.
  if (!write_all(file, text.data(), kHeadLength + 1)) return kHeadShort;
  if (!write_all(file, text.data() + kHeadLength + 1, text.size() - kHeadLength - 1)) return kBodyShort;
  return STATUS_OK;
}

// The text reader: lines are runs of bytes above 0x1F.
struct TextReader {
  const uint8_t* data;
  size_t size;
  size_t position;

  void skip_controls() {
    while (position < size && data[position] <= 0x1F) position++;
  }
  void skip_blanks_and_controls() {
    while (position < size && data[position] <= ' ') position++;
  }
  // The next non-empty line; false when there is none or it runs into the end of the data.
  bool line(std::string* out) {
    // Carriage returns, line feeds and tabs all count as line ends, so files with either line
    // ending read alike and empty lines vanish.
    skip_controls();
    const size_t begin = position;
    while (position < size && data[position] > 0x1F) position++;
    // An unterminated last line is dropped. text_form ends this way after a kind name, which
    // kind() has already read ahead.
    if (position == size) return false;
    out->assign(reinterpret_cast<const char*>(data) + begin, position - begin);
    return true;
  }
  bool digit() const { return position < size && data[position] >= '0' && data[position] <= '9'; }
  bool at(char c) const { return position < size && data[position] == uint8_t(c); }
  void skip_blanks() {
    while (at(' ') || at('\t')) position++;
  }
  uint32_t number() {
    uint64_t value = 0;
    bool overflow = false;
    while (digit()) {
      value = value * 10 + (data[position++] - '0');
      // The flag stays set while the remaining digits are consumed, so the reader still stands
      // behind the number: 4294967295 is kept, 4294967296 gives 0.
      if (value > UINT32_MAX) overflow = true;
    }
    return overflow ? 0 : uint32_t(value);
  }
  // The transition kind named by the text ahead, after blanks and control bytes; the position
  // does not move.
  uint8_t kind() {
    size_t ahead = position;
    while (ahead < size && data[ahead] <= ' ') ahead++;
    for (uint8_t k = 0; k < 5; k++) {
      const char* name = kKindNames[k];
      size_t i = 0;
      while (name[i] && ahead + i < size && data[ahead + i] == uint8_t(name[i])) i++;
      // A name cut off by the end of the data counts as a match, and with no text left at all the
      // first kind, 0, is the answer.
      if (!name[i] || ahead + i == size) return k;
    }
    return 0;
  }
  void skip_line() {
    while (position < size && data[position] > 0x1F) position++;
  }
};

// Reads the numbers line into the entry's options.
void options_read(TextReader* reader, uint8_t* entry) {
  // "5 20#~^ 12" followed by "KEYMASK" gives skip 5, end value 20 and transition 12; the option
  // byte is 0x40 + 0x10 + 0x20 + 2 = 0x72. A line with the skip alone leaves the other numbers
  // zero.
  PlaylistOptions options{};
  reader->skip_blanks_and_controls();
  options.skip = reader->number();
  reader->skip_blanks();
  if (reader->digit()) {
    options.end_value = reader->number();
    if (reader->at('#')) {
      options.options |= kPlaylistEndLength;
      reader->position++;
    } else if (reader->at('@')) {
      options.options |= kPlaylistEndOnFrame;
      reader->position++;
    }
    if (reader->at('~')) {
      options.options |= kPlaylistEase;
      reader->position++;
    }
    if (reader->at('^')) {
      options.options |= kPlaylistLinear;
      reader->position++;
    }
    reader->skip_blanks();
    if (reader->digit()) options.transition = reader->number();
  }
  // The kind name usually stands on the next line. Since kind() does not move, that line remains
  // to be read and is passed over by text_entries_read for lack of a $.
  options.options |= reader->kind();
  playlist_entry_options_set(entry, options);
  reader->skip_line();
}

// Parses the text after the head; false when an entry could not be had.
bool text_entries_read(PlaylistWindow* window, TextReader* reader) {
  MemHandle* tail_slot = list_end(window);
  std::string line, xsheet;
  while (reader->line(&line)) {
    if (line[0] != '$') continue;
    SceneEntry* scene = scene_entry_find_by_name(window->movie, line.c_str() + 1);
    // The x-sheet line is taken before the scene is checked, so the name under an unknown scene
    // cannot be mistaken for the start of an entry. If the text ends here, the entries read so far
    // stand.
    if (!reader->line(&xsheet)) return true;
    if (!scene) continue;
    uint8_t* entry = playlist_entry_new(scene, xsheet.c_str(), nullptr, tail_slot, 0);
    if (!entry) {
      log_error("showroom: no memory");
      message_show(kNoMemory);
      return false;
    }
    tail_slot = playlist_entry_next(entry);
    options_read(reader, entry);
  }
  return true;
}

}  // namespace

Status playlist_text_read(PlaylistWindow* window, int file) {
  std::vector<uint8_t> data;
  uint8_t chunk[kPlaylistEntryMax];
  Status status = STATUS_OK;
  for (;;) {
    const ssize_t done = read(file, chunk, sizeof chunk);
    if (done < 0 && errno == EINTR) continue;
    if (done < 0) {
      log_error("showroom: load error");
      status = STATUS_IO;
      break;
    }
    if (done == 0) break;
    data.insert(data.end(), chunk, chunk + done);
  }
  TextReader reader{data.data(), data.size(), 0};
  // After a read error the bytes that did arrive are still parsed, and the error status is kept
  // over a shortage of memory.
  if (!text_entries_read(window, &reader) && status == STATUS_OK) status = STATUS_NO_MEMORY;
  return status;
}

Status playlist_database_path(const PlaylistWindow* window, char* path) {
  // The movie id's low byte is replaced by 1 to name the database file: 0x00123407 leads to the
  // file of 0x00123401.
  return object_file_path(path, window->movie->directory, (window->movie->id & ~0xFFu) | 1, 0, 0);
}

Status playlist_database_write(PlaylistWindow* window) {
  if (!window->movie || !(window->flags & kPlaylistChanged)) return STATUS_OK;
  if (window->flags & kPlaylistUnwritable) {
    log_error("showroom: database not read whole, not written");
    return STATUS_DENIED;
  }
  auto* c = new (std::nothrow) DatabaseWrite;
  if (!c) {
    log_error("showroom: no memory");
    return STATUS_NO_MEMORY;
  }
  if (playlist_database_path(window, c->path) != STATUS_OK) {
    log_error("showroom: cannot write database");
    delete c;
    return STATUS_DENIED;
  }
  // The entries are copied now, so the list may be cleared or refilled while the write waits.
  c->bytes = database_bytes(window);
  // The window closes or turns to another movie right after: the wait shows over no window.
  c->change = {database_write_run, database_write_end, c, nullptr};
  Status told = STATUS_DENIED;
  c->told = &told;
  // False means the change has already ended: the answer is in told and the record is gone. True
  // means it still waits, so the pointer to this function's local must be cleared before
  // returning.
  if (!locked_change_start(&c->change)) return told;
  c->told = nullptr;
  return STATUS_CONTINUE;
}

void playlist_load_database(PlaylistWindow* window) {
  playlist_clear(window);
  // The flag belongs to the previous load; this one sets it again if reading fails.
  window->flags &= ~kPlaylistUnwritable;
  if (!window->movie) return;
  char path[kMoviePathSize];
  if (playlist_database_path(window, path) != STATUS_OK) return;
  const int file = open(path, O_RDONLY | O_CLOEXEC);
  if (file < 0) {
    // No file yet is an empty playlist; any other failure must not lead to overwriting it.
    if (errno != ENOENT) {
      log_error("showroom: load error");
      window->flags |= kPlaylistUnwritable;
      message_show_name(kCannotLoad, path);
    }
    return;
  }
  playlist_database_read(window, file);
  if (window->flags & kPlaylistUnwritable) message_show_name(kCannotLoad, path);
  // The list has just come from the file, so there is nothing to write back until it changes.
  window->flags &= ~kPlaylistChanged;
  close(file);
  rows_or_scene_list(window);
}

Status playlist_write(PlaylistWindow* window, const char* path) {
  if (!window->movie) return STATUS_OK;
  const std::string text = text_form(window);
  TextContent content{&text};
  const Status status = file_replace(path, text_form_write, &content);
  if (status == STATUS_OK) return STATUS_OK;
  // These two mean the new text could not be written out; other failures get the message that the
  // file cannot be written at all.
  if (status == kHeadShort || status == kBodyShort) {
    if (status == kHeadShort) log_error("showroom: cannot write head");
    message_show_name(kWriteError, path);
  } else {
    log_error("showroom: cannot write database");
    message_show_name(kCannotWrite, path);
  }
  return STATUS_IO;
}

void playlist_load(PlaylistWindow* window, const char* path) {
  if (!path) {
    playlist_load_database(window);
    return;
  }
  if (!window->movie) return;
  const int file = open(path, O_RDONLY | O_CLOEXEC);
  if (file < 0) {
    message_show_name(kFileNotFound, path);
    return;
  }
  uint8_t head[kHeadLength];
  const ssize_t got = read_full(file, head, kHeadLength);
  // The head is checked before the list is cleared, so a file of another kind leaves the present
  // playlist as it was.
  if (got != ssize_t(kHeadLength) || std::memcmp(head, kHead, kHeadLength) != 0) {
    log_error(got != ssize_t(kHeadLength) ? "showroom: cannot load head" : "showroom: bad file head");
    message_show_name(kCannotLoad, path);
    close(file);
    return;
  }
  playlist_clear(window);
  // The text replaces the whole list, so an earlier failed database load no longer bars writing.
  window->flags &= ~kPlaylistUnwritable;
  // Only a read error is told here; text_entries_read has already shown its own message when
  // memory ran short.
  if (playlist_text_read(window, file) == STATUS_IO) message_show_name(kCannotLoad, path);
  close(file);
  // The database still holds the former list; the flag makes the next playlist_database_write
  // store this one.
  window->flags |= kPlaylistChanged;
  rows_or_scene_list(window);
}
