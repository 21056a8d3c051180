// Movie settings files: the writer, the reader that treats the file as hostile, and the load and
// save requests of the Movies dialog.
#include "windows/level/movie_settings_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "capture/data_file_requests.h"
#include "display/view_colour.h"
#include "files/file_requests.h"
#include "files/message_request.h"
#include "foundation/byte_order.h"
#include "foundation/crc16.h"
#include "foundation/locked_file.h"
#include "foundation/log.h"
#include "image/gamma_record.h"
#include "scene/attribute_chain.h"
#include "scene/movie_contents.h"
#include "scene/locked_change.h"
#include "scene/movie_db_lock.h"
#include "scene/movie_list.h"
#include "scene/movie_ops.h"
#include "scene/movie_record.h"
#include "scene/movie_watchers.h"
#include "windows/level/movies_dialog.h"

namespace {

// Turns one movie's settings into a byte record and back. Saving measures and fills one heap block
// and hands it to the generic save request. Loading checks the header in the scratch buffer,
// passes the dialog's change guard, parses into a SettingsLoad on the heap and starts a locked
// change, whose run callback applies the values and whose end callback frees them. Attribute
// records travel in a chain of their own until the merge under the database lock hands them to the
// movie.
constexpr uint8_t kRecordMark = '0';
constexpr uint32_t kRecordHead = 10;  // mark, tag, subtag, flags, size, CRC
// Leaves out kGammaBuilt on both ways, so that bit is neither written to a file nor taken from
// one.
constexpr uint8_t kGammaFlagBits = 0xFF & ~kGammaBuilt;

// Answers null for a missing and an empty list alike, so the measuring and the writing pass of
// movie_settings_build skip the same lists.
const char* movie_list(const MovieRecord* movie, int which) {
  const char* list = which == 0 ? movie->owners : which == 1 ? movie->readers : movie->disabled;
  return list && list[0] ? list : nullptr;
}

// The count n is one more than the number of curves: n = 5 gives a flags byte and four curves of
// ten bytes, 41 in all, and n = 1 the flags byte alone.
uint32_t gamma_block_size(uint32_t n) { return n ? 1 + 10 * (n - 1) : 0; }

// The fixed header: length, magic and kind, and a gamma count the block size can be made of
// (1 + 10 x (n - 1) is negative for n = 0, and the record holds four curves).
Status header_check(const uint8_t* bytes, uint32_t count) {
  // The length is tested first, so that the compare and the fixed offsets stay inside the bytes
  // given.
  if (count < kMovieSettingsHeader || std::memcmp(bytes, "ZEMBMOVS", 8) != 0) return STATUS_DAMAGED;
  const uint8_t n = bytes[31];
  if (n > 5 || (n == 0 && (be32_read(bytes + 8) & kMovieSettingsGamma))) return STATUS_DAMAGED;
  return STATUS_OK;
}

// The file's bytes: first those read into the buffer, then on from the descriptor.
struct Source {
  const uint8_t* bytes;
  uint32_t count;
  uint64_t position;  // from the file's start
  // Must stand at offset count when the buffer runs out, because take reads on from it without
  // seeking; -1 means there is nothing beyond the buffer.
  int descriptor;
  uint64_t file_size;

  uint64_t left() const { return file_size > position ? file_size - position : 0; }
  // Fills all n bytes or answers false. A read that fails halfway leaves position moved on, so the
  // reading has to end there.
  bool take(uint8_t* out, uint64_t n) {
    if (n > left()) return false;
    while (n && position < count) {
      *out++ = bytes[position++];
      --n;
    }
    while (n) {
      if (descriptor < 0) return false;
      // A read may return less than asked, so the loop goes on until n is used up; one call asks
      // for at most 1 MiB.
      const ssize_t got = read(descriptor, out, size_t(std::min<uint64_t>(n, 1u << 20)));
      if (got <= 0) return false;
      out += got;
      n -= uint64_t(got);
      position += uint64_t(got);
    }
    return true;
  }
};

// Reads the attribute records into their own chain, in file order, until a byte that is not
// the record mark, the end of the file, or a damaged record.
void records_read(Source& source, MovieSettingsValues* values) {
  // Points at the link the next record hangs from. That keeps file order and lets a damaged record
  // be dropped without touching those before it.
  MemHandle* tail = &values->records;
  for (;;) {
    uint8_t head[kRecordHead];
    if (!source.take(head, 1) || head[0] != kRecordMark) return;
    if (!source.take(head + 1, kRecordHead - 1)) return;
    const uint32_t size = be32_read(head + 4);
    const uint16_t crc = uint16_t(head[8] << 8 | head[9]);
    // A size beyond the bytes the file still holds cannot be read; nothing is allocated for it.
    if (size > source.left()) return;
    AttributeRecord* record = attribute_add(tail, size);
    if (!record) return;
    record->owner = kRecordMark;
    record->tag = head[1];
    record->subtag = head[2];
    record->flags = head[3];
    // The record already hangs in the chain when its data arrives, so a short read or a wrong CRC
    // has to take it out again.
    if (!source.take(attribute_data(record), size) || crc16_buffer(attribute_data(record), size) != crc) {
      chain_free(tail, 1);
      return;
    }
    ++values->record_count;
    tail = &record->next;
  }
}

// Puts the records read in front of the movie's chain, in their order; each replaces the
// movie's older records of its tag letter and subtag further down.
void records_merge(MovieRecord* movie, MemHandle records) {
  // The place where the next new record goes in. It moves behind each one placed, so A and B
  // merged before X and Y give A, B, X, Y.
  MemHandle* link = &movie->attributes;
  while (AttributeRecord* record = attribute_record(records)) {
    const MemHandle handle = records;
    records = record->next;
    record->next = *link;
    *link = handle;
    AttributeRecord* before = record;
    // The search starts behind the record just placed, so two records of the file with the same
    // tag and subtag both stay.
    for (AttributeRecord* older = attribute_record(record->next); older;) {
      if (older->tag == record->tag && older->subtag == record->subtag) {
        attribute_remove(&movie->attributes, older, before);
        // After a removal the predecessor stays where it is, and its next link leads to the record
        // behind the removed one.
        older = attribute_record(before->next);
      } else {
        before = older;
        older = attribute_record(older->next);
      }
    }
    link = &record->next;
  }
}

const char* list_trimmed(const char* text) {
  while (*text == ' ' || *text == '\t') ++text;
  return text;
}

}  // namespace


// Works in two passes, one adding up flags and length and one writing, which must visit the same
// parts. Without gamma, an owner list "ann" and one record of 6 data bytes give 32 + 4 + 16 + 1 =
// 53 bytes.
Status movie_settings_build(const MovieRecord* movie, uint32_t** block) {
  *block = nullptr;
  const uint32_t n = uint32_t(gamma_settings_compare(nullptr, &movie->gamma));
  uint32_t flags = n ? kMovieSettingsGamma : 0;
  uint64_t length = kMovieSettingsHeader + gamma_block_size(n);
  for (int which = 0; which < 3; ++which) {
    if (const char* list = movie_list(movie, which)) {
      flags |= kMovieSettingsOwners << which;
      length += std::strlen(list) + 1;
    }
  }
  for (AttributeRecord* r = attribute_record(movie->attributes); r; r = attribute_record(r->next)) {
    flags |= kMovieSettingsRecords;
    length += uint64_t(r->size) + kRecordHead;
  }
  // Room for the zero that closes the records; records_read stops on it because it is not the
  // record mark.
  if (flags & kMovieSettingsRecords) length += 1;
  // Bit 31 of the leading word is a marker, so the length has to stay below it. A longer record is
  // answered like a lack of memory.
  if (length >= 0x80000000u) return STATUS_NO_MEMORY;
  auto* words = static_cast<uint32_t*>(std::malloc(size_t(length) + 4));
  if (!words) return STATUS_NO_MEMORY;
  // The length leaves out this word itself, which is why the block has four bytes more.
  words[0] = uint32_t(length) | kRawSettingsLocation;
  uint8_t* p = reinterpret_cast<uint8_t*>(words + 1);
  std::memcpy(p, "ZEMBMOVS", 8);
  be32_write(p + 8, flags);
  be32_write(p + 12, movie->frame_rate);
  be32_write(p + 16, uint32_t(movie->width));
  be32_write(p + 20, uint32_t(movie->height));
  be16_write(p + 24, uint16_t(movie->aspect));
  p[26] = movie->render[0];
  p[27] = movie->render[1];
  p[28] = movie->render[2];
  p[29] = movie->render[3];
  p[30] = movie->version[3];
  p[31] = uint8_t(n);
  p += kMovieSettingsHeader;
  if (n) {
    *p++ = uint8_t(movie->gamma.flags & kGammaFlagBits);
    for (uint32_t k = 0; k + 1 < n; ++k, p += 10) std::memcpy(p, movie->gamma.curves[k], 10);
  }
  for (int which = 0; which < 3; ++which) {
    if (const char* list = movie_list(movie, which)) {
      const size_t size = std::strlen(list) + 1;
      std::memcpy(p, list, size);
      p += size;
    }
  }
  for (AttributeRecord* r = attribute_record(movie->attributes); r; r = attribute_record(r->next)) {
    p[0] = kRecordMark;
    p[1] = r->tag;
    p[2] = r->subtag;
    p[3] = r->flags;
    be32_write(p + 4, r->size);
    be16_write(p + 8, crc16_buffer(attribute_data(r), r->size));
    std::memcpy(p + kRecordHead, attribute_data(r), r->size);
    p += kRecordHead + r->size;
  }
  if (flags & kMovieSettingsRecords) *p = 0;
  *block = words;
  return STATUS_OK;
}

Status movie_settings_parse(const uint8_t* bytes, uint32_t count, int descriptor,
                            uint64_t file_size, MovieSettingsValues* values) {
  *values = MovieSettingsValues{};
  if (header_check(bytes, count) != STATUS_OK) return STATUS_DAMAGED;
  const uint8_t* h = bytes;
  values->flags = be32_read(h + 8);
  values->frame_rate = be32_read(h + 12);
  values->width = be32_read(h + 16);
  values->height = be32_read(h + 20);
  values->aspect = uint16_t(h[24] << 8 | h[25]);
  values->sharpness = h[26];
  values->options = h[27];
  values->unfocus = h[28];
  values->noise = h[29];
  values->interlace = h[30];
  const uint8_t n = h[31];
  // A reported size smaller than the bytes in hand is raised to count, so that left does not shut
  // out what was already read.
  Source source{bytes, count, kMovieSettingsHeader, descriptor, std::max<uint64_t>(file_size, count)};
  if (values->flags & kMovieSettingsGamma) {
    const uint32_t size = gamma_block_size(n);
    // A block past the bytes read leaves only the header's values.
    if (kMovieSettingsHeader + size > count) return STATUS_OK;
    values->gamma_count = n;
    values->gamma_flags = bytes[kMovieSettingsHeader];
    for (uint32_t k = 0; k + 1 < n; ++k) {
      std::memcpy(values->curves[k], bytes + kMovieSettingsHeader + 1 + 10 * k, 10);
    }
    source.position += size;
  }
  for (int which = 0; which < 3; ++which) {
    if (!(values->flags & (kMovieSettingsOwners << which))) continue;
    const uint64_t start = source.position;
    // The room includes the terminator: at most 159 characters and a zero, which is what lets the
    // copy below fit its 160-byte field.
    const uint64_t room = count > start ? std::min<uint64_t>(count - start, kMovieSettingsListMax) : 0;
    const void* end = std::memchr(bytes + start, 0, size_t(room));
    // Without a terminator the start of the next list is unknown, so the remaining lists are given
    // up and position stays at this one.
    if (!end) break;
    std::strcpy(values->lists[which], list_trimmed(reinterpret_cast<const char*>(bytes + start)));
    values->list_bits |= uint8_t(1 << which);
    source.position = uint64_t(static_cast<const uint8_t*>(end) - bytes) + 1;
  }
  if (values->flags & kMovieSettingsRecords) records_read(source, values);
  return STATUS_OK;
}

void movie_settings_apply(MovieRecord* movie, MovieSettingsValues* values, uint32_t list_fields) {
  const char* lists[3] = {};
  for (int which = 0; which < 3; ++which) {
    // A list needs both its bit in the file and its field in the dialog, otherwise null goes on.
    // With list_fields 5 and list_bits 6 only the disabled list is passed.
    if (list_fields & values->list_bits & (1u << which)) lists[which] = values->lists[which];
  }
  MovieSettings settings{};
  settings.frame_rate = values->frame_rate;
  settings.aspect = values->aspect;
  // The file's sizes are unsigned and the settings' signed; without the cap 0x80000000 would turn
  // negative.
  settings.width = int32_t(std::min<uint32_t>(values->width, INT32_MAX));
  settings.height = int32_t(std::min<uint32_t>(values->height, INT32_MAX));
  settings.render[0] = values->sharpness;
  settings.render[1] = values->options;
  settings.render[2] = values->unfocus;
  settings.render[3] = values->noise;
  settings.version3 = values->interlace;
  if (values->gamma_count) {
    GammaRecord gamma;
    // Starting from the movie's own gamma keeps the curves the file lacks: with gamma_count 3 only
    // curves 0 and 1 are replaced.
    gamma_record_copy(&movie->gamma, &gamma);
    gamma.block = nullptr;
    gamma.flags = values->gamma_flags & kGammaFlagBits;
    for (uint32_t k = 0; k + 1 < values->gamma_count; ++k) {
      std::memcpy(gamma.curves[k], values->curves[k], 10);
    }
    movie_rename(movie, nullptr, nullptr, lists[0], lists[1], lists[2], settings);
    movie_set_gamma(movie, &gamma);
  } else {
    movie_rename(movie, nullptr, nullptr, lists[0], lists[1], lists[2], settings);
  }
  if (!values->record_count) return;
  // The records go into the chain as the database holds it now, under its lock, so that a
  // change another station made meanwhile is not written over.
  movie_load(movie, 0);
  char path[kMoviePathSize];
  const int lock = movie_db_lock(path, movie, 0);
  if (lock < 0) return;
  records_merge(movie, values->records);
  // The movie's chain owns the records now; a handle left here would make settings_load_end free
  // them while the movie still uses them.
  values->records = 0;
  movie->flags |= kMovieContentsChanged;
  if (movie_contents_write(movie) != STATUS_OK) log_error("load movie settings: contents not written");
  // The lock is given up before the watchers are told, so their work does not run under it.
  locked_close(lock, 0);
  movie_notify_views(movie, 'P', 101);
  movie_notify(movie, kMovieScenesChanged);
}

namespace {

// The values of a loaded file, kept to be applied again after a wait for the database lock.
struct SettingsLoad {
  LockedChange change;
  uint32_t movie_id;
  uint32_t list_fields;
  MovieSettingsValues values;
};

void settings_load_run(LockedChange* change) {
  auto* c = static_cast<SettingsLoad*>(change->data);
  // The movie list may have been read again meanwhile: the record is the one listed now.
  if (MovieRecord* movie = movie_find(c->movie_id)) movie_settings_apply(movie, &c->values, c->list_fields);
}

// Frees the records that were not handed over, then the block. The change is part of that block,
// so nothing may use it afterwards.
void settings_load_end(LockedChange* change) {
  auto* c = static_cast<SettingsLoad*>(change->data);
  chain_free(&c->values.records, 0);
  std::free(c);
}

}  // namespace

Status movie_settings_save_request(MovieRecord* movie, FileRequest* request, WindowRecord* parent) {
  if (!movie) return STATUS_FAILED;
  movie_load(movie, 1);
  uint32_t* block = nullptr;
  if (movie_settings_build(movie, &block) != STATUS_OK) {
    message_show(kNoMemoryText);
    return STATUS_NO_MEMORY;
  }
  request->title = int32_t(kTextSaveMovieSettings);
  return generic_save_request(request, block, parent);
}

Status movie_settings_load_request(FileRequest* request, MoviesDialog* dialog) {
  request->done = movie_settings_load;
  request->data = dialog;
  request->title = int32_t(kTextLoadMovieSettings);
  return generic_load_request(request, 4);
}

void movie_settings_load(FileRequest* request, int32_t cancelled) {
  auto* dialog = static_cast<MoviesDialog*>(request->data);
  request->data = nullptr;
  if (cancelled || !dialog) return;
  char path[kPathSize];
  const int file = data_file_path(request, path) ? open(path, O_RDONLY | O_CLOEXEC) : -1;
  if (file < 0) {
    message_show_name(kNotFoundText, path);
    log_error("load movie settings: no file");
    return;
  }
  struct stat info {};
  fstat(file, &info);
  auto* bytes = static_cast<uint8_t*>(scratch_buffer());
  uint32_t count = 0;
  // Gathers short reads up to the limit. The end of the file or an error ends the loop, and
  // header_check judges what arrived.
  for (ssize_t got; count < kMovieSettingsReadMax; count += uint32_t(got)) {
    got = read(file, bytes + count, kMovieSettingsReadMax - count);
    if (got <= 0) break;
  }
  if (header_check(bytes, count) != STATUS_OK) {
    message_show_name(kCannotLoadText, path);
    close(file);
    return;
  }
  // The dialog's change guard shows its own refusal once and refreshes the dialog.
  MovieRecord* movie = dialog->movie;
  if (movie && movies_dialog_change_guard(dialog) == STATUS_OK) {
    auto* c = static_cast<SettingsLoad*>(std::calloc(1, sizeof(SettingsLoad)));
    if (!c) {
      message_show(kNoMemoryText);
    } else {
      // The answer can be passed over, since header_check, the one test that makes the parser
      // refuse, has accepted these bytes. The file must still be open, as long records are read on
      // from it.
      movie_settings_parse(bytes, count, file, uint64_t(info.st_size), &c->values);
      // From here the change owns c, and settings_load_end frees it.
      c->change = {settings_load_run, settings_load_end, c, &dialog->window};
      c->movie_id = movie->id;
      c->list_fields = movies_dialog_list_fields(dialog);
      locked_change_start(&c->change);
    }
  }
  // Parsing has copied everything by now, so a later run of the change needs neither the file nor
  // the scratch buffer.
  close(file);
}
