// The 'MORF' handler: reading a morph file into a newly coded map of a morph item, and
// writing an item's map out as plain entries, a chunk of the scratch buffer a step.
#include "camera/morph_file.h"

#include <cstdlib>
#include <cstring>

#include "foundation/byte_order.h"
#include "foundation/fd_io.h"
#include "foundation/handle_memory.h"
#include "image/picture_data.h"
#include "image/run_coded_image.h"
#include "scene/morph_map.h"

namespace {
// Moves a morph map between a file and an item's attribute records in repeated calls of
// morph_file_load_save. morph_file_create checks the request and sets the first step; each later
// call handles one chunk, with cursor and done keeping the place, and returns STATUS_CONTINUE
// until the last. Reading gathers the whole map before map_store codes it and attaches it to the
// item. Writing decodes the whole map in head_write, since the head's flags depend on it, and then
// sends the entries. morph_file_destroy frees the map and the state.
constexpr char kMagic[] = "TMORF";
// Five letters, the flag byte, then width, height and display width in two bytes each.
constexpr uint32_t kHeadSize = 12;
constexpr uint32_t kPegLineSize = 16;
constexpr int32_t kReadPegLine = 0, kReadEntries = 1, kWriteHead = 2, kWriteEntries = 3;

MorphFileState* state_of(FileTransfer* t) { return static_cast<MorphFileState*>(t->state); }

bool wide_entries(uint8_t flags) { return flags & (kMorphStrength | kMorphSecondKind); }
// 2048 entries of 4 bytes make 8192 bytes and 2730 of 3 make 8190, so both chunks fit in 8192.
uint32_t chunk_entries(uint8_t flags) { return wide_entries(flags) ? 2048 : 2730; }
uint32_t entry_bytes(uint8_t flags) { return wide_entries(flags) ? 4 : 3; }

void progress_set(FileTransfer* t, const MorphFileState* s) {
  // The divisor is above count / 255, so an unfinished transfer stays below the 255 that marks the
  // end: 2730 of 10200 entries gives 2730 / 41 = 66.
  t->progress = int32_t(s->done / (s->count / 255 + 1));
}

// The in-memory word of an entry as the file holds it.
uint32_t entry_word(const uint8_t* p, uint8_t flags) {
  uint32_t index = uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
  // Tested first, so the fourth byte is kept as it stands even if the strength flag is set too.
  if (flags & kMorphSecondKind) return index | uint32_t(p[3]) << 24;
  if (flags & kMorphStrength) return p[3] == 0 ? 0 : uint32_t(p[3]) << 24 | index;
  // Three-byte entries carry no strength: FFFFFF becomes the zero word, and any other index gets
  // the full top byte.
  return index == 0xFFFFFF ? 0 : 0xFF000000u | index;
}

// The item's map is coded and stored: its header and picture-data record replace the old ones.
Status map_store(MorphFileState* s) {
  int kind = (s->flags & kMorphSecondKind) ? 2 : 1;
  // Coding, run compression and packing all work in s->map, so the plain entries are gone from
  // here on.
  if (morph_map_code(s->map, s->width, s->height, kind) != STATUS_OK) return STATUS_DAMAGED;
  compress_runs(s->map, s->width, s->height);
  int64_t words = picture_encode(s->map, picture_pack(s->map, s->width, s->height));
  if (words <= 0) return STATUS_DAMAGED;
  AttributeRecord* item = s->item;
  bool peg = s->flags & kMorphPegLine;
  // 8 bytes hold the sizes and the aspect; a peg line adds four words, making 24.
  AttributeRecord* header = attribute_add(&item->next, peg ? 24 : 8);
  if (!header) return STATUS_NO_MEMORY;
  header->tag = 'H';
  AttributeRecord* data = attribute_add(&header->next, uint32_t(words) * 4);
  if (!data) {
    // Takes back the new header, so the item keeps its old records when memory runs out.
    chain_free(&item->next, 1);
    return STATUS_NO_MEMORY;
  }
  data->tag = 'F';
  data->subtag = uint8_t(kind);
  uint8_t* h = attribute_data(header);
  std::memset(h, 0, header->size);
  be16_write(h, uint16_t(s->width));
  be16_write(h + 2, uint16_t(s->height));
  be16_write(h + 4, uint16_t(s->aspect));
  if (peg) {
    h[6] = 0x80;
    for (int k = 0; k < 4; ++k) be32_write(h + 8 + 4 * k, s->peg_line[k]);
  }
  std::memcpy(attribute_data(data), s->map, size_t(words) * 4);
  item->tag = 'X';
  // The map read replaces any the item held before.
  MemHandle* link = &data->next;
  // Runs only once both new records stand, starting behind them so that they are not removed
  // themselves. After a removal the link already leads to the next record and is not advanced.
  while (AttributeRecord* old = attribute_record(*link)) {
    if (old->tag == 'H' || old->tag == 'F') {
      chain_free(link, 1);
    } else {
      link = &old->next;
    }
  }
  return STATUS_OK;
}

Status entries_read(FileTransfer* t, MorphFileState* s) {
  // The first chunk allocates the map; later calls go on from the cursor.
  if (!s->map) {
    s->map = static_cast<uint32_t*>(std::malloc(s->count * 4));
    if (!s->map) return STATUS_NO_MEMORY;
    s->cursor = s->map;
  }
  uint64_t left = s->count - s->done;
  uint32_t n = left < chunk_entries(s->flags) ? uint32_t(left) : chunk_entries(s->flags);
  auto* chunk = static_cast<uint8_t*>(scratch_buffer());
  uint32_t size = entry_bytes(s->flags);
  Status status = fd_read_exact(s->file, chunk, size_t(n) * size);
  if (status != STATUS_OK) return status;
  for (uint32_t i = 0; i < n; ++i) *s->cursor++ = entry_word(chunk + i * size, s->flags);
  s->done += n;
  if (s->done < s->count) {
    progress_set(t, s);
    return STATUS_CONTINUE;
  }
  status = map_store(s);
  if (status != STATUS_OK) return status;
  t->progress = 255;
  return STATUS_OK;
}

// A bounded copy of the item's name for the damage message.
void item_name(const AttributeRecord* item, char* name, uint32_t room) {
  // The name is cut to leave room for the closing zero.
  uint32_t n = item->size < room - 1 ? item->size : room - 1;
  std::memcpy(name, reinterpret_cast<const uint8_t*>(item) + kAttributeHeaderSize, n);
  name[n] = 0;
}

Status head_write(MorphFileState* s) {
  AttributeRecord* item = s->item;
  AttributeRecord* header = nullptr;
  for (AttributeRecord* r = attribute_record(item->next); r; r = attribute_record(r->next)) {
    if (r->tag == 'H') {
      header = r;
      break;
    }
  }
  if (!header || header->size < 6) return STATUS_DENIED;
  const uint8_t* h = attribute_data(header);
  int32_t width = be16_read(h), height = be16_read(h + 2);
  if (uint64_t(width) * uint64_t(height) > kMorphMapLimit) return STATUS_DENIED;
  if (width == 0 || height == 0) return STATUS_DAMAGED;
  AttributeRecord* data = attribute_record(header->next);
  if (!data || data->tag != 'F') return STATUS_DENIED;
  uint32_t aspect = be16_read(h + 4);
  // The aspect that morph_file_create derives when the display width equals the width. A match
  // writes the width itself, as the division below rounds down: 100 by 100 gives 32767, and 100 *
  // 32767 / 32769 would give 99.
  uint64_t square = (uint64_t(height) + uint64_t(width) * 65537 - 1) / uint64_t(width + height) - 1;
  uint64_t display = aspect == square ? uint64_t(width)
                                      : uint64_t(height) * aspect / (65536 - aspect);
  // The head has only 16 bits for the display width.
  if (display > 0xFFFF) display = 0xFFFF;
  s->width = width;
  s->height = height;
  s->count = uint64_t(width) * uint64_t(height);
  s->flags = 0;
  if (header->size > 23 && (h[6] & 0x80)) {
    s->flags |= kMorphPegLine;
    for (int k = 0; k < 4; ++k) s->peg_line[k] = be32_read(h + 8 + 4 * k);
  }
  s->map = static_cast<uint32_t*>(std::malloc(s->count * 4));
  if (!s->map) return STATUS_NO_MEMORY;
  char name[64];
  item_name(item, name, sizeof name);
  // A record already marked damaged is not decoded again.
  bool damaged = data->flags & kPictureDataDamaged;
  Status decoded = damaged ? STATUS_DAMAGED
                           : picture_decode_expand(reinterpret_cast<const uint32_t*>(attribute_data(data)),
                                                   s->map, data->size / 4, width, height, name);
  int subtag = data->subtag;
  // A failed decode does not stop the save: the record is marked damaged and the map is filled
  // with absent entries. Subtag 3 then sets neither wide flag, so three-byte entries are written.
  if (decoded != STATUS_OK) {
    data->flags = uint8_t((data->flags | kPictureDataDamaged) & ~kPictureDataChecked);
    fill_words(s->map, kMorphAbsentCoded, int64_t(s->count));
    subtag = 3;
  }
  bool weak = morph_map_uncode(s->map, width, height, subtag);
  // These flags fix the entry size for the head and for entries_write, so they must be settled
  // before the head is built.
  if (subtag == 2) s->flags |= kMorphSecondKind;
  if ((subtag == 0 || subtag == 1) && weak) s->flags |= kMorphStrength;
  uint8_t head[kHeadSize + kPegLineSize];
  std::memcpy(head, kMagic, 5);
  head[5] = s->flags;
  be16_write(head + 6, uint16_t(width));
  be16_write(head + 8, uint16_t(height));
  be16_write(head + 10, uint16_t(display));
  uint32_t size = kHeadSize;
  if (s->flags & kMorphPegLine) {
    for (int k = 0; k < 4; ++k) be32_write(head + kHeadSize + 4 * k, s->peg_line[k]);
    size += kPegLineSize;
  }
  s->cursor = s->map;
  s->done = 0;
  return fd_write_all(s->file, head, size);
}

Status entries_write(FileTransfer* t, MorphFileState* s) {
  uint64_t left = s->count - s->done;
  uint32_t n = left < chunk_entries(s->flags) ? uint32_t(left) : chunk_entries(s->flags);
  auto* chunk = static_cast<uint8_t*>(scratch_buffer());
  uint32_t size = entry_bytes(s->flags);
  for (uint32_t i = 0; i < n; ++i) {
    uint32_t w = *s->cursor++;
    uint8_t* p = chunk + i * size;
    p[0] = uint8_t(w >> 16);
    p[1] = uint8_t(w >> 8);
    p[2] = uint8_t(w);
    // The top byte goes out only in the wide form.
    if (size == 4) p[3] = uint8_t(w >> 24);
  }
  Status status = fd_write_all(s->file, chunk, size_t(n) * size);
  if (status != STATUS_OK) return status;
  s->done += n;
  if (s->done < s->count) {
    progress_set(t, s);
    return STATUS_CONTINUE;
  }
  t->progress = 255;
  return STATUS_OK;
}
}  // namespace

const FileHandler kMorphFileHandler = {
    morph_file_create,
    morph_file_destroy,
    morph_file_identify,
    morph_file_load_save,
    nullptr,
    make_tag("MORF"),
    kFileLevelItem | kFileMorph | kFileReads | kFileWrites | kFileOneFile,
    "mrf",
    nullptr,
    nullptr,
};

int32_t morph_file_identify(FileTransfer* transfer) {
  if (!transfer) return 998;
  // A flag byte of 8 or more is not recognised, so only its three low bits may be in use.
  return std::memcmp(transfer->head, kMagic, 5) == 0 && transfer->head[5] < 8 ? 1000 : 0;
}

Status morph_file_create(FileTransfer* t) {
  // Cleared first, so that morph_file_destroy finds nothing to free after a refused create.
  t->state = nullptr;
  if (!(t->flags & (kFileLevelItem | kFileMorph))) return STATUS_DENIED;
  auto* item = static_cast<AttributeRecord*>(t->object);
  if (!item) return STATUS_DAMAGED;
  bool load = t->flags & kFileReads;
  // A load accepts an item with tag 0 or 'X'; a save needs an 'X' item.
  if (load ? item->tag != 0 && item->tag != 'X' : item->tag != 'X') return STATUS_DENIED;
  MorphFileState fresh{};
  fresh.file = t->file;
  fresh.item = item;
  fresh.state = kWriteHead;
  if (load) {
    fresh.width = be16_read(t->head + 6);
    fresh.height = be16_read(t->head + 8);
    uint32_t display = be16_read(t->head + 10);
    // Zero sizes are refused before the aspect is formed from them.
    if (fresh.width == 0 || fresh.height == 0) return STATUS_DAMAGED;
    fresh.count = uint64_t(fresh.width) * uint64_t(fresh.height);
    if (fresh.count > kMorphMapLimit) return STATUS_DAMAGED;
    // Rounds display * 65537 / (display + height) up and takes 1 off. A display width of 0 gives
    // -1, which the next line raises to 0.
    int64_t aspect = (int64_t(display) * 65537 + fresh.height - 1) / (display + fresh.height) - 1;
    fresh.aspect = int32_t(aspect < 0 ? 0 : aspect > 65535 ? 65535 : aspect);
    fresh.flags = t->head[5];
    fresh.state = (fresh.flags & kMorphPegLine) ? kReadPegLine : kReadEntries;
  }
  // Allocated after all the checks, so a refusal has nothing to release.
  auto* s = static_cast<MorphFileState*>(std::malloc(sizeof(MorphFileState)));
  if (!s) return STATUS_NO_MEMORY;
  *s = fresh;
  t->state = s;
  return STATUS_OK;
}

Status morph_file_destroy(FileTransfer* t) {
  if (MorphFileState* s = state_of(t)) {
    std::free(s->map);
    std::free(s);
  }
  t->state = nullptr;
  return STATUS_OK;
}

Status morph_file_load_save(FileTransfer* t) {
  MorphFileState* s = state_of(t);
  if (!s) return STATUS_DENIED;
  Status status = STATUS_OK;
  switch (s->state) {
    case kReadPegLine: {
      uint8_t line[kPegLineSize];
      status = fd_read_exact(s->file, line, sizeof line);
      if (status != STATUS_OK) return status;
      for (int k = 0; k < 4; ++k) s->peg_line[k] = be32_read(line + 4 * k);
      // Moved on before the entries are read, so the next call does not take entry bytes for a peg
      // line.
      s->state = kReadEntries;
      return entries_read(t, s);
    }
    case kReadEntries: return entries_read(t, s);
    case kWriteHead:
      status = head_write(s);
      if (status != STATUS_OK) return status;
      s->state = kWriteEntries;
      return entries_write(t, s);
    case kWriteEntries: return entries_write(t, s);
    default: return STATUS_DENIED;
  }
}
