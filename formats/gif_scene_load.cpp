// The scene side of the GIF reader: x-sheet, levels, the container and pictures, exposures.
#include "formats/gif_scene_load.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "codecs/picture_store.h"
#include "files/message_request.h"
#include "formats/gif_handler.h"
#include "formats/scene_load_mark.h"
#include "foundation/byte_order.h"
#include "image/palette_chunk.h"
#include "image/run_coded_image.h"
#include "scene/attribute_chain.h"
#include "scene/movie_record.h"
#include "scene/object_paths.h"
#include "scene/picture_swap.h"
#include "scene/run_blocks.h"
#include "scene/scene_life.h"
#include "scene/scene_notify.h"
#include "scene/scene_record.h"
#include "scene/undo_journal.h"
#include "scene/xsheet_ops.h"

namespace {

// Turns each decoded GIF image into a picture of a scene and a run of exposures in an x-sheet
// level. The load state hangs on the codec: it is created before any block is read, because the
// frame rate it sets scales the delays, then receives one call per image, is finished at the
// trailer and finally destroyed. The previous image's disposal decides whether the next image
// continues the current level or opens a new one above it. A running frame count places each image
// in time and also names its picture.
constexpr uint32_t kDefaultRate = 25 * 256;
constexpr uint8_t kRestoreBackground = 8;  // the previous image's disposal, masked with 0x8C
constexpr uint8_t kDisposalMask = 0x8C;
// The disposal method occupies bits 2 to 4 of the control block's packed byte, so method 3 is
// compared as 3 << 2.
constexpr uint8_t kDisposalBits = 0x1C;
constexpr uint8_t kRestorePrevious = 3 << 2;
constexpr int32_t kLetterNames = 26;
constexpr uint32_t kTransparentWord = 0x0000FFFF;
constexpr uint32_t kPageZero = 0xFF0000;  // full strength, the level's or x-sheet's palette
constexpr uint32_t kPageOne = 0xFF0100;   // full strength, the picture's own palette

// A palette attribute of the given colours, page 0, at the head of a chain.
Status palette_link(MemHandle* chain, const uint32_t* colours, int32_t count) {
  // The new record is linked in front of the existing chain, which stays untouched if the palette
  // cannot be built.
  MemHandle handle = 0;
  auto* record = reinterpret_cast<AttributeRecord*>(
      palette_chunk_build(colours, nullptr, nullptr, nullptr, &handle, 0, count));
  if (!record) return STATUS_NO_MEMORY;
  record->next = *chain;
  *chain = handle;
  return STATUS_OK;
}

// The x-sheet made for a load into a scene: its picture settings hold the screen size and
// background colour, and without a local table the palette becomes the x-sheet's.
Status xsheet_make(GifSceneLoad* l, GifCodec* g) {
  l->xsheet = xsheet_new(l->scene, nullptr, nullptr, -1);
  if (!l->xsheet) return STATUS_NO_MEMORY;
  auto* settings = static_cast<uint8_t*>(xsheet_attribute_add(l->xsheet, 8, 'P', 100));
  if (!settings) return STATUS_NO_MEMORY;
  // Width and height are stored big-endian in the first four bytes, then red, green and blue, then
  // a zero byte.
  be16_write(settings, uint16_t(g->width));
  be16_write(settings + 2, uint16_t(g->height));
  settings[4] = uint8_t(g->background_colour >> 16);
  settings[5] = uint8_t(g->background_colour >> 8);
  settings[6] = uint8_t(g->background_colour);
  settings[7] = 0;
  if (!(g->flags & kGifLocalTableRead)) {
    if (Status status = palette_link(&l->xsheet->attributes, g->palette, g->palette_count)) {
      return status;
    }
    // Tells level_begin that levels need no palette of their own.
    g->flags |= kGifXsheetPalette;
  }
  return STATUS_OK;
}

// Finds or makes the container "GIF" and enters it; pictures are made there from now on.
void container_enter(GifSceneLoad* l) {
  // The container is looked up in one import mode, and the context is then left in another for the
  // pictures that gif_store_frame asks for.
  l->context = path_context_root(l->scene);
  l->context.mode = kImportUse;
  char name[kPathTextSize] = "GIF";
  const uint32_t found = path_context_lookup(&l->context, name, sizeof name, 'D');
  AttributeRecord* head = nullptr;
  path_context_object(&l->context, found, name, &head, 'D');
  // The object id is the size word without its low 12 bits; 0 means that no container was
  // obtained, and null is then entered.
  const ObjectId id = head ? head->size & ~0xFFFu : 0;
  l->container = path_context_enter(id ? object_slot_find(l->scene, id) : nullptr, &l->context);
  l->context.mode = kImportReuse;
}

// May move the levels array, so pointers into it must be taken after this call.
Status level_begin(GifSceneLoad* l, GifCodec* g) {
  if (l->level_count == l->level_capacity) {
    const int32_t capacity = l->level_capacity ? l->level_capacity * 2 : 8;
    auto* grown = static_cast<GifLevelMade*>(
        std::realloc(l->levels, size_t(capacity) * sizeof(GifLevelMade)));
    if (!grown) return STATUS_NO_MEMORY;
    l->levels = grown;
    l->level_capacity = capacity;
  }
  ColumnEntry* follow = l->level_count ? l->levels[l->level_count - 1].level : nullptr;
  ColumnEntry* level = xsheet_add_levels(l->xsheet, follow, nullptr, nullptr, nullptr, 0, 1, 0);
  if (!level) return STATUS_NO_MEMORY;
  // The level is listed before it is named and given colours, so an error below still leaves it
  // counted.
  l->levels[l->level_count++] = {level, 0, true};
  // "A" to "Z", then "001", "002", ...
  const int32_t n = l->level_count - 1;
  char name[16];
  if (n < kLetterNames) {
    std::snprintf(name, sizeof name, "%c", 'A' + n);
  } else {
    // Level 0 is "A", level 25 is "Z" and level 26 is "001".
    std::snprintf(name, sizeof name, "%03d", n - kLetterNames + 1);
  }
  if (!name_buffer_set(&level->name, name)) return STATUS_NO_MEMORY;
  // Reached when the x-sheet did not take the file's colours, as when loading into an existing
  // x-sheet, and the image has no table of its own.
  if (!(g->flags & (kGifXsheetPalette | kGifLocalTableRead))) {
    if (Status status = palette_link(&level->attributes, g->palette, g->palette_count)) {
      return status;
    }
  }
  scene_notify(l->scene, kNotifyLevelImported, level, 0, 0);
  // Done once, with the first level; every later picture lookup relies on this context.
  if (n == 0) container_enter(l);
  return STATUS_OK;
}

// Appends a run of length frames of code at the end of the column.
Status run_append(GifSceneLoad* l, ExposureColumn* column, uint32_t length, uint32_t code) {
  // Lets callers pass a gap of zero frames.
  if (length == 0) return STATUS_OK;
  const Status seek = column_cursor_init(&l->cursor, column, column->total_length);
  // The position asked for is just past the column's last frame, so STATUS_NONE is accepted as
  // well as STATUS_OK.
  if (seek != STATUS_OK && seek != STATUS_NONE) return seek;
  return column_insert_run_before(&l->cursor, length, code);
}

// The canvas's indices as palette references of the page the image's colours are on.
void canvas_to_references(GifCodec* g) {
  const bool transparent = (g->packed & kGifTransparentBit) && (g->flags & kGifTransparentActive);
  const uint32_t page = g->flags & kGifLocalTableRead ? kPageOne : kPageZero;
  for (int64_t i = 0; i < g->pixel_count; ++i) {
    const uint32_t word = g->pixels[i];
    // The whole word is compared before masking, so the outside mark stays distinct from an index
    // with the same low byte.
    const bool clear = word == kGifOutside || (transparent && word == g->transparent_index);
    g->pixels[i] = clear ? kTransparentWord : page | (word & 0xFF);
  }
}

}  // namespace

SceneRecord* gif_transfer_scene(const FileTransfer* t, XsheetRecord** xsheet) {
  *xsheet = nullptr;
  // The transfer's object is a scene or an x-sheet according to this flag; for an x-sheet the
  // scene is the one it belongs to. Null is returned if there is no object.
  if (!(t->flags & kFileXsheet)) return static_cast<SceneRecord*>(t->object);
  *xsheet = static_cast<XsheetRecord*>(t->object);
  return *xsheet ? (*xsheet)->scene : nullptr;
}

// Refusals come before anything is allocated or marked, so a refused load leaves nothing to undo.
Status gif_scene_load_create(FileTransfer* t, GifCodec* g) {
  XsheetRecord* xsheet;
  SceneRecord* scene = gif_transfer_scene(t, &xsheet);
  if (!scene) return STATUS_DAMAGED;
  if (scene->handler_use_count != 0) {
    message_show(kGifTextModifyFailed);
    return STATUS_REFUSED;
  }
  if (scene->flags & kSceneLoading) {
    message_show(kGifTextBusy);
    return STATUS_REFUSED;
  }
  auto* l = static_cast<GifSceneLoad*>(std::calloc(1, sizeof(GifSceneLoad)));
  if (!l) return STATUS_NO_MEMORY;
  l->scene = scene;
  l->xsheet = xsheet;
  g->scene_load = l;
  // Counted in 1/256 frame per second, the unit in which the reader converts delays: 10 hundredths
  // at 25 * 256 is 2.5 frames, rounded to 3.
  g->frame_rate = scene->movie && scene->movie->frame_rate ? scene->movie->frame_rate : kDefaultRate;
  scene_load_mark(scene);
  return STATUS_OK;
}

// Frees only the load's own records; the x-sheet, levels and pictures made so far are left in the
// scene. Does nothing if no load was created.
void gif_scene_load_destroy(GifCodec* g) {
  GifSceneLoad* l = g->scene_load;
  if (!l) return;
  scene_load_unmark(l->scene);
  std::free(l->levels);
  std::free(l);
  g->scene_load = nullptr;
}

// Predicts whether the coming image will open a level over earlier ones, by the same test as
// gif_store_frame. It must be asked before that call, which replaces previous_packed.
bool gif_scene_layered(const GifCodec* g) {
  const GifSceneLoad* l = g->scene_load;
  return l && l->level_count > 0 && (g->previous_packed & kDisposalMask) != kRestoreBackground;
}

Status gif_store_frame(GifCodec* g) {
  GifSceneLoad* l = g->scene_load;
  if (!l->xsheet) {
    if (Status status = xsheet_make(l, g)) return status;
  }
  // After "restore to background" the old image is gone, so the next can follow it in the same
  // column. Otherwise the old image must remain visible beneath, which takes another level.
  if (l->level_count == 0 || (g->previous_packed & kDisposalMask) != kRestoreBackground) {
    if (Status status = level_begin(l, g)) return status;
  }
  GifLevelMade* made = &l->levels[l->level_count - 1];
  char name[kPathTextSize];
  // Named after the frame where the image starts, counted from 1: an image of 3 frames is "a1" and
  // the next is "a4".
  std::snprintf(name, sizeof name, "a%u", l->frame + 1);
  const uint32_t found = path_context_lookup(&l->context, name, sizeof name, 'P');
  AttributeRecord* head = nullptr;
  const uint32_t result = path_context_object(&l->context, found, name, &head, 'P');
  // For other results without a head the picture is left out, but its frames still pass with code
  // 0, so later images keep their times.
  if (!head && result == 3) return STATUS_NO_MEMORY;
  uint32_t code = 0;
  if (head) {
    code = head->size & ~0xFFFu;
    // Must come before the runs are compressed, as it expects one index in each canvas word.
    canvas_to_references(g);
    compress_runs(g->pixels, g->width, g->height);
    StoreImage image{g->pixels, g->width, g->height, g->pixel_count, 0, nullptr};
    const bool local = g->flags & kGifLocalTableRead;
    Status status = picture_store_image(&image, head, g->palette, g->palette_count,
                                       uint8_t(0x40 | (local ? 0x80 : 0)), gif_frame_aspect(g), 0);
    if (status != STATUS_OK) return status;
    if (found != 2) {
      // An existing picture took the image.
      picture_unload(l->scene, code);
      undo_select_key(l->scene, code);
      scene_notify_object(l->scene, code);
    }
  }
  ExposureColumn* column = made->level->column;
  // A new level starts with an empty column, so blank frames are put before its first image: one
  // that starts after 6 frames gets a run of 6 with code 0.
  if (column->total_length < l->frame) {
    if (Status status = run_append(l, column, l->frame - column->total_length, 0)) return status;
  }
  const uint32_t frames = uint32_t(g->delay);
  if (Status status = run_append(l, column, frames, code)) return status;
  // Overwritten by each image, so at the end these two describe the last image of the level.
  made->code = code;
  made->held = (g->packed & kDisposalBits) != kRestorePrevious;
  l->frame += frames;
  // Kept here because the reader clears packed before the next image's control block arrives.
  g->previous_packed = g->packed & kDisposalMask;
  return STATUS_OK;
}

Status gif_scene_load_finish(FileTransfer* t, GifCodec* g) {
  GifSceneLoad* l = g->scene_load;
  if (l->level_count == 0) return STATUS_DAMAGED;
  for (int32_t i = 0; i < l->level_count; ++i) {
    ExposureColumn* column = l->levels[i].level->column;
    // An image that is not removed stays visible to the end of the scene. With three levels of 3
    // frames each, the first column ends at 3 and gets 6 more frames of its code.
    if (l->levels[i].held && column->total_length < l->frame) {
      if (Status status = run_append(l, column, l->frame - column->total_length, l->levels[i].code)) {
        return status;
      }
    }
    // The added frames repeat the code of the run before them, so the column can hold neighbouring
    // runs that belong together.
    if (column->total_length && column_cursor_init(&l->cursor, column, 0) == STATUS_OK) {
      column_merge_runs(&l->cursor);
    }
    column_cache_clear(column);
  }
  scene_notify_contents(l->scene, l->container);
  t->progress = 255;
  return STATUS_OK;
}
