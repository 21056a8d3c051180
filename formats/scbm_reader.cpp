// Reading the earlier scene files: the handler's slots, the chunk walk with its
// resynchronisation over damage, and the structure chunks (SCHD, INFO, LYER, CMAP, MIXS, EXPO).
// Each step takes one chunk. The first walk over the file only checks; the second builds.
#include "formats/scbm_reader.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "codecs/picture_store.h"
#include "formats/scene_load_mark.h"
#include "foundation/byte_order.h"
#include "foundation/fd_io.h"
#include "image/palette_chunk.h"
#include "image/pixel_word.h"
#include "scene/attribute_chain.h"
#include "scene/column_edits.h"
#include "scene/exposure_column.h"
#include "scene/object_paths.h"
#include "scene/run_blocks.h"
#include "scene/scene_list.h"
#include "scene/scene_notify.h"
#include "scene/scene_record.h"
#include "scene/xsheet_ops.h"

namespace {

// Builds a scene from a chunked file, one step per scbm_read call, with all progress kept in the
// ScbmReadState hung on the transfer. scbm_create starts the checking walk; scbm_read finds a
// chunk head and passes the body to chunk_dispatch; walk_end restarts for building or finishes
// with the sounds. Order matters: SCHD comes before INFO and LYER, a layer's CMAP before its MIXS,
// and each EXPO takes the oldest layer not yet exposed. The handlers keep their counts in both
// walks, since later checks depend on them. scbm_destroy gives back the buffers and the scene's
// mark.
constexpr int64_t kHeadSize = 12;
constexpr int64_t kExpoBlock = 8192;
// An exposure longer than this is damage: column lengths are kept in 32 bits.
constexpr int64_t kColumnLengthLimit = 0x7FFFFFFF;

bool tag_is(const uint8_t* head, const char* tag) { return std::memcmp(head, tag, 4) == 0; }

// Keep this list in step with chunk_dispatch, which takes a tag it does not test for as SAUD.
bool tag_known(const uint8_t* head) {
  for (const char* tag : {"SCHD", "INFO", "LYER", "CMAP", "MIXS", "SMAP", "EXPO", "MSND", "SAUD"}) {
    if (tag_is(head, tag)) return true;
  }
  return false;
}

// Reads n bytes at offset: 0, 1004 when the file ends first, 1008 when the read fails.
Status read_at(int fd, int64_t offset, void* data, int64_t n) {
  auto* p = static_cast<uint8_t*>(data);
  while (n > 0) {
    // pread may deliver fewer bytes than asked, so the loop goes on from where it stopped.
    const ssize_t got = pread(fd, p, size_t(n), off_t(offset));
    if (got < 0) return STATUS_IO;
    if (got == 0) return STATUS_DAMAGED;
    p += got;
    offset += got;
    n -= got;
  }
  return STATUS_OK;
}

Status schd_chunk(ScbmReadState* s) {
  if ((s->flags & kScbmHeadSeen) || s->chunk_left < 12) return STATUS_DAMAGED;
  uint8_t b[12];
  if (Status status = scbm_chunk_read(s, b, 12)) return status;
  s->flags |= kScbmHeadSeen;
  s->screen_flags = b[4];
  s->colour_mode = b[5];
  s->width = (s->screen_flags & 1) ? 352 : 320;
  s->height = be16_read(b + 2);
  // Run-coded pictures hold at most 32767 rows; a height of 0 holds no picture at all.
  if (s->height <= 0 || s->height > kRunCodedMaxHeight) return STATUS_DAMAGED;
  s->scene_length = be16_read(b + 10);
  int32_t display = (s->screen_flags & 2) ? 640 : 320;
  if (s->screen_flags & 1) display = display * 11 / 10;
  if (s->colour_mode == 0) display /= 2;
  s->display_width = display;
  // The width's share of width plus height on a 16-bit scale: 320 by 200 gives 20972039 / 520 =
  // 40330, less 1 is 40329.
  s->aspect = uint32_t((int64_t(display) * 65537 + s->height - 1) / (display + s->height) - 1);
  if (s->checking) return STATUS_OK;
  // walk_start puts back the request's x-sheet, so one is made here only when the request gave
  // none, and only in the building walk.
  if (!s->xsheet) {
    s->xsheet = xsheet_new(s->scene, nullptr, nullptr, -1);
    if (!s->xsheet) return STATUS_NO_MEMORY;
  }
  if (auto* p = static_cast<uint8_t*>(xsheet_attribute_add(s->xsheet, 8, 'P', 100))) {
    be16_write(p, uint16_t(display));
    be16_write(p + 2, uint16_t(s->height));
    p[4] = p[5] = p[6] = 255;
    p[7] = 0;
  }
  return STATUS_OK;
}

// The layer code of layer n (1 upwards): "X", then "A" to "S", then 0, 1, 2, ...
void layer_code(int32_t n, char* out) {
  if (n == 1) {
    std::strcpy(out, "X");
  } else if (n <= 20) {
    out[0] = char('A' + n - 2);
    out[1] = 0;
  } else {
    std::snprintf(out, kContentNameSize, "%d", n - 21);
  }
}

// last is the known tail, or null to have it searched for from the head. Only the first level of a
// load needs that search; an empty list takes the member as its head.
template <class T>
void link_last(T** head, T* last, T* member) {
  if (!last) {
    for (last = *head; last && last->next;) last = last->next;
  }
  if (last) {
    list_link_after(last, member);
  } else {
    list_link_head(head, member);
  }
}

Status lyer_chunk(ScbmReadState* s) {
  if (!(s->flags & kScbmHeadSeen) || s->chunk_left < 2) return STATUS_DAMAGED;
  s->layer_count += 1;
  s->layers_unexposed += 1;
  // A new layer has no palette yet. This lets scbm_cmap_chunk accept one CMAP for it and makes
  // mixs_chunk refuse a MIXS that comes first.
  s->palette_size = 0;
  if (s->checking) return STATUS_OK;
  char code[kContentNameSize];
  layer_code(s->layer_count, code);
  ColumnEntry* level = scbm_level_link(s, code);
  if (!level) return STATUS_NO_MEMORY;
  // Stays on the oldest unexposed level. It is null again once every level made so far has had its
  // EXPO, and the next layer then takes the place.
  if (!s->next_exposed) s->next_exposed = level;
  return STATUS_OK;
}

Status mixs_chunk(ScbmReadState* s) {
  if (s->palette_size == 0 || s->chunk_left <= 0) return STATUS_DAMAGED;
  // One mix byte serves a colour and its half-bright twin. A palette has at most 64 entries, so n
  // is at most 32 and fits the buffer.
  const int64_t n = std::min<int64_t>(s->palette_size / 2, s->chunk_left);
  uint8_t mix[48];
  if (Status status = scbm_chunk_read(s, mix, n)) return status;
  if (s->checking) return STATUS_OK;
  AttributeRecord* record = attribute_record(s->last_level->attributes);
  if (!record) return STATUS_OK;
  uint8_t* palette = attribute_data(record);
  for (int64_t i = 0; i < n; ++i) {
    // Entries are five bytes long and start at offset 2. For i = 1 and a mix of 55, the value 200
    // goes to offsets 12 and 17.
    palette[2 + 5 * (2 * i)] = uint8_t(255 - mix[i]);
    palette[2 + 5 * (2 * i + 1)] = uint8_t(255 - mix[i]);
  }
  return STATUS_OK;
}

// Appends runs at the column's end.
Status runs_append(ExposureColumn* column, const ExposureRun* runs, uint32_t count) {
  if (count == 0) return STATUS_OK;
  ColumnCursor cursor;
  // The position asked for lies past the last run, so STATUS_NONE is accepted as well.
  const Status seek = column_cursor_init(&cursor, column, column->total_length);
  if (seek != STATUS_OK && seek != STATUS_NONE) return seek;
  return column_insert_runs_raw(&cursor, runs, count);
}

Status expo_chunk(ScbmReadState* s) {
  // The counter guards both walks, while next_exposed is set only when levels are really built.
  if (s->layers_unexposed <= 0) return STATUS_DAMAGED;
  s->flags |= kScbmExposed;
  s->layers_unexposed -= 1;
  ColumnEntry* level = s->next_exposed;
  ExposureColumn* column = nullptr;
  if (!s->checking) {
    if (!level) return STATUS_DAMAGED;
    s->next_exposed = level->next;
    column = level->column;
  }
  uint8_t bytes[kExpoBlock];
  ExposureRun runs[kExpoBlock / 4];
  // An entry is two 16-bit words, frames and picture index. Up to three odd bytes at the end stay
  // unread; scbm_read steps over them by the chunk's size.
  int64_t entries = s->chunk_left / 4;
  int64_t length = 0;
  while (entries > 0) {
    const int64_t n = std::min<int64_t>(entries, kExpoBlock / 4);
    if (Status status = scbm_chunk_read(s, bytes, n * 4)) return status;
    entries -= n;
    uint32_t count = 0;
    for (int64_t i = 0; i < n; ++i) {
      const uint32_t frames = be16_read(bytes + 4 * i);
      const uint32_t index = be16_read(bytes + 4 * i + 2);
      // entries is already reduced by n, so it is 0 only in the last block. A final entry of 5
      // frames with index 0 is dropped, while the same entry earlier in the chunk becomes an empty
      // run.
      if (entries == 0 && i == n - 1 && index == 0) break;  // a closing empty entry
      if (frames == 0) continue;
      length += frames;
      // An index with no picture read for it becomes an empty cell instead of failing the load.
      runs[count++] = {frames, int32_t(index) < s->picture_count ? s->picture_codes[index] : 0};
    }
    // The sum is 64-bit and a block adds at most 2048 * 65535, so it cannot wrap before this test.
    // The checking walk makes the test too, before any column exists.
    if (length > kColumnLengthLimit) return STATUS_DAMAGED;
    if (column) {
      if (Status status = runs_append(column, runs, count)) return status;
    }
  }
  if (!column) return STATUS_OK;
  ColumnCursor cursor;
  // Merging waits until all blocks are in, because equal runs can meet where one block ends and
  // the next begins.
  if (column->total_length && column_cursor_init(&cursor, column, 0) == STATUS_OK) {
    column_merge_runs(&cursor);
  }
  column_cache_clear(column);
  // The scene grows to its longest column. Sounds are cut at this length later, so it must be
  // final before the sound level is built.
  s->scene_length = std::max(s->scene_length, column->total_length);
  return STATUS_OK;
}

Status chunk_dispatch(ScbmReadState* s, const uint8_t* head) {
  if (tag_is(head, "SCHD")) return schd_chunk(s);
  if (tag_is(head, "INFO")) return scbm_info_chunk(s);
  if (tag_is(head, "LYER")) return lyer_chunk(s);
  if (tag_is(head, "CMAP")) return scbm_cmap_chunk(s);
  if (tag_is(head, "MIXS")) return mixs_chunk(s);
  if (tag_is(head, "SMAP")) return scbm_smap_chunk(s);
  if (tag_is(head, "EXPO")) return expo_chunk(s);
  if (tag_is(head, "MSND")) return scbm_sound_chunk(s, false);
  return scbm_sound_chunk(s, true);
}

// The watchers learn of the objects and levels made, after the load or before its failure.
void load_notify(ScbmReadState* s) {
  if (s->flags & kScbmObjectsNew) {
    scene_notify_contents(s->scene, s->context.container_id);
    s->flags &= ~kScbmObjectsNew;
  }
  // xsheet is still null when the request gave none and the walk met no SCHD.
  if (s->xsheet && s->xsheet->levels) {
    scene_notify(s->scene, kNotifyLevelsRead, s->scene, 0, 0);
    scene_notify(s->scene, kNotifyLevelsAdded, s->scene, 0, 0);
  }
}

// The counters of one walk start afresh; the second walk builds from the file's start.
void walk_start(ScbmReadState* s, bool checking) {
  s->checking = checking;
  s->flags = 0;
  // What is not reset here lasts through both walks: the file, the scene, the given x-sheet, the
  // file length and the drawing buffers.
  s->position = kHeadSize;
  s->xsheet = s->given_xsheet;
  s->last_level = nullptr;
  s->next_exposed = nullptr;
  s->layer_count = 0;
  s->layers_unexposed = 0;
  s->palette_size = 0;
  s->frame_rate = 0;
  s->picture_count = 1;
  s->sound_count = 0;
  s->base_sound = false;
  s->context = path_context_root(s->scene);
  s->context.mode = kImportNumbered;
  std::memset(s->ham, 0, sizeof s->ham);
}

Status walk_end(FileTransfer* t, ScbmReadState* s) {
  if (s->checking) {
    walk_start(s, false);
    t->progress = 128;
    return STATUS_CONTINUE;
  }
  // The layers are announced first; building the sound level sends notices of its own.
  load_notify(s);
  t->progress = 255;
  return scbm_sound_level_build(s);
}

}  // namespace

const FileHandler kScbmHandler = {scbm_create, scbm_destroy, scbm_probe,       scbm_read,
                                  nullptr,     make_tag("SCBM"), kScbmCapabilities, "scb/scbm",
                                  nullptr,     nullptr};

// Both records exist before either is linked, so a shortage of memory leaves the scene's lists
// untouched. The level holds one reference on its column.
ColumnEntry* scbm_level_link(ScbmReadState* s, const char* code) {
  ColumnEntry* level = column_entry_new();
  if (!level) return nullptr;
  ExposureColumn* column = column_record_new();
  if (!column) {
    column_entry_free(level);
    return nullptr;
  }
  std::strncpy(column->content_name, code, kContentNameSize - 1);
  column->owner = s->scene;
  column->owner_key = s->context.container_id;
  column->reference_count += 1;
  level->column = column;
  level->xsheet = s->xsheet;
  ExposureColumn* last_column = s->last_level ? s->last_level->column : nullptr;
  link_last(&s->xsheet->levels, s->last_level, level);
  link_last(&s->scene->columns, last_column, column);
  s->last_level = level;
  return level;
}

// The handlers' reads are held inside their chunk by this bound. Only data_at and chunk_left move,
// and only on success; position stays at the chunk's start until scbm_read steps over the whole
// chunk.
Status scbm_chunk_read(ScbmReadState* s, void* data, int64_t n) {
  if (n < 0 || n > s->chunk_left) return STATUS_DAMAGED;
  if (Status status = read_at(s->fd, s->data_at, data, n)) return status;
  s->data_at += n;
  s->chunk_left -= n;
  return STATUS_OK;
}

int32_t scbm_probe(FileTransfer* t) {
  if (!t || !tag_is(t->head, "FORM") || !tag_is(t->head + 8, "SCBM")) return 0;
  return 1000;
}

Status scbm_create(FileTransfer* t) {
  // Cleared first, so that scbm_destroy finds nothing to undo after a failure below.
  t->state = nullptr;
  SceneRecord* scene;
  XsheetRecord* xsheet;
  if (Status status = scene_load_target(t, kScbmSceneBusyText, &scene, &xsheet)) return status;
  if (!tag_is(t->head, "FORM") || !tag_is(t->head + 8, "SCBM")) return STATUS_DAMAGED;
  // Zeroed memory matters: scbm_destroy frees pixels and plane even when no picture was ever
  // drawn.
  auto* s = static_cast<ScbmReadState*>(std::calloc(1, sizeof(ScbmReadState)));
  if (!s) return STATUS_NO_MEMORY;
  s->fd = t->file;
  s->scene = scene;
  s->given_xsheet = xsheet;
  const int64_t size = lseek(t->file, 0, SEEK_END);
  // The FORM's length leaves out its own eight-byte head: 1000 means the file ends at 1008. When
  // lseek fails, this value stands alone.
  s->file_length = int64_t(be32_read(t->head + 4)) + 8;
  if (size >= 0) s->file_length = std::min(s->file_length, int64_t(size));
  walk_start(s, true);
  // State and mark are set together with no failure between them, so scbm_destroy unmarks exactly
  // the loads that were marked.
  t->state = s;
  scene_load_mark(scene);
  return STATUS_OK;
}

Status scbm_destroy(FileTransfer* t) {
  auto* s = static_cast<ScbmReadState*>(t->state);
  if (!s) return STATUS_OK;
  std::free(s->pixels);
  std::free(s->plane);
  scene_load_unmark(s->scene);
  std::free(s);
  t->state = nullptr;
  return STATUS_OK;
}

Status scbm_read(FileTransfer* t) {
  auto* s = static_cast<ScbmReadState*>(t->state);
  if (!s) return STATUS_DENIED;
  s->resync = false;
  uint8_t head[8];
  if (s->position + 8 > s->file_length ||
      read_at(s->fd, s->position, head, 8) != STATUS_OK) {
    return walk_end(t, s);
  }
  s->position += 8;
  for (;;) {
    // Chunks are padded to even length: 13 becomes 14. In 64 bits even the largest size,
    // 0xFFFFFFFF, rounds up without wrapping to 0.
    const int64_t size = (int64_t(be32_read(head + 4)) + 1) & ~int64_t(1);
    const bool fits = s->position + size <= s->file_length;
    if (tag_known(head)) {
      s->chunk_left = size;
      s->data_at = s->position;
      // A chunk that runs past the file is damage, whatever its tag.
      const Status status = fits ? chunk_dispatch(s, head) : STATUS_DAMAGED;
      if (status != STATUS_OK) {
        if (!s->checking) load_notify(s);
        return status;
      }
      s->position += size;
      break;
    }
    // Once sliding, the window holds arbitrary bytes and a small size proves nothing, so only a
    // known tag ends the slide.
    if (size <= kScbmSkipLimit && !s->resync && fits) {
      s->position += size;
      break;
    }
    // Damage: slide the head window through the file two bytes at a time.
    s->resync = true;
    // Six bytes are kept and two read, so position stays just behind the window. Steps of two miss
    // no head, as chunks start at even offsets.
    std::memmove(head, head + 2, 6);
    if (s->position + 2 > s->file_length ||
        read_at(s->fd, s->position, head + 6, 2) != STATUS_OK) {
      return walk_end(t, s);
    }
    s->position += 2;
  }
  // The added 1 avoids a division by zero and keeps the quotient below 255. Each walk fills half
  // the scale: 0 to 127, then 128 to 255.
  const int32_t progress = int32_t(s->position / (s->file_length / 255 + 1));
  t->progress = s->checking ? progress / 2 : 128 + progress / 2;
  return STATUS_CONTINUE;
}

Status scbm_info_chunk(ScbmReadState* s) {
  if (!(s->flags & kScbmHeadSeen) || s->chunk_left < 12) return STATUS_DAMAGED;
  uint8_t b[12];
  if (Status status = scbm_chunk_read(s, b, 12)) return status;
  s->frame_rate = uint32_t(b[1]) * 256;
  if (s->checking) return STATUS_OK;
  char name[kPathTextSize];
  scbm_name_convert(b + 4, name);
  // Without a name no container is made, and the later objects stay at the root.
  if (!name[0]) return STATUS_OK;
  name_buffer_set(&s->xsheet->name, name);
  const uint32_t found = path_context_lookup(&s->context, name, sizeof name, 'D');
  AttributeRecord* head = nullptr;
  path_context_object(&s->context, found, name, &head, 'D');
  if (!head) return STATUS_OK;
  s->flags |= kScbmObjectsNew;
  scene_notify_contents(s->scene, s->context.container_id);
  // From here on, new columns and objects belong to this container. Its id is the size field with
  // the low 12 bits cleared.
  path_context_enter(object_slot_find(s->scene, head->size & ~0xFFFu), &s->context);
  return STATUS_OK;
}

Status scbm_cmap_chunk(ScbmReadState* s) {
  if (s->layer_count == 0 || s->palette_size != 0 || s->chunk_left < 3) return STATUS_DAMAGED;
  // At most 32 colours are taken: of 100 bytes, 96 are read.
  const int64_t bytes = std::min<int64_t>(s->chunk_left, 96);
  uint8_t rgb[96];
  if (Status status = scbm_chunk_read(s, rgb, bytes)) return status;
  const int32_t n = int32_t(bytes / 3);
  uint32_t colours[64];
  for (int32_t i = 0; i < n; ++i) {
    const uint32_t c = uint32_t(rgb[3 * i]) << 16 | uint32_t(rgb[3 * i + 1]) << 8 | rgb[3 * i + 2];
    colours[2 * i] = 0xFF000000u | c;
    // The mask drops the bit each channel shifts into its neighbour: 0x0100FF halves to 0x00807F,
    // and masking leaves 0x00007F.
    colours[2 * i + 1] = 0xFF000000u | ((c >> 1) & 0x7F7F7F);
  }
  if (s->colour_mode == kSourceHam6 && s->layer_count == 1) {
    for (int32_t i = 0; i < std::min(n, 16); ++i) s->ham[i] = colours[2 * i];
  }
  s->palette_size = 2 * n;
  if (s->checking) return STATUS_OK;
  MemHandle handle = 0;
  uint8_t* palette = palette_chunk_build(colours, nullptr, nullptr, nullptr, &handle, 0, 2 * n);
  if (!palette) return STATUS_NO_MEMORY;
  reinterpret_cast<AttributeRecord*>(palette)->owner = '4';
  // The old chain is freed before its handle is overwritten; the level then owns the new palette.
  chain_free(&s->last_level->attributes, 0);
  s->last_level->attributes = handle;
  return STATUS_OK;
}
