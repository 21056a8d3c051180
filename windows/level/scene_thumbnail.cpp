// Scene thumbnails: one frame per x-sheet through the compositor at twice the stored size, halved
// in both directions with light-correct averaging and compared word by word with the record in
// place before anything is replaced.
#include "windows/level/scene_thumbnail.h"

#include <cstdlib>
#include <cstring>

#include "compositor/compositor_context.h"
#include "compositor/compositor_flags.h"
#include "foundation/handle_memory.h"
#include "foundation/log.h"
#include "image/image_descriptor.h"
#include "image/picture_data.h"
#include "image/pixel_map.h"
#include "image/run_coded_image.h"
#include "raster/halving.h"
#include "renderer/compositor_step.h"
#include "scene/movie_contents.h"
#include "scene/scene_record.h"
#include "scene/xsheet_format.h"
#include "windows/level/scene_list_dialog.h"
#include "windows/level/scene_properties.h"
#include "windows/level/thumbnail_build.h"

namespace {

// Builds the chain of thumbnail records at a scene entry's settings, one per x-sheet and in
// x-sheet order. Between thumbnail_walk_begin and thumbnail_walk_end each x-sheet reserves a
// buffer, renders its middle frame, makes a record and puts it into the chain. The steps share a
// ThumbnailWalk, whose link points at the handle to compare or replace next. The picture comes
// through a callback, thumbnail_frame_delivered, which copies it into the ThumbnailSink for
// thumbnail_record_make to reduce in place. The walk ends with STATUS_NONE when the records or
// flags changed, STATUS_OK when not.
constexpr int32_t kFormatOverridesMask = kFormatSpeed | kFormatAspect | kFormatWidth | kFormatHeight;

void chain_free_from(MemHandle* link) {
  MemHandle handle = *link;
  *link = 0;
  while (handle) {
    auto* block = static_cast<EntrySettingsBlock*>(mem4_translate(handle));
    // The next handle is read before its block is freed; a handle that doesn't translate is freed
    // too and ends the chain.
    const MemHandle next = block ? block->next : 0;
    mem4_free(handle);
    handle = next;
  }
}

// An x-sheet whose levels expose nothing has nothing to show.
bool exposes_anything(const XsheetRecord* xsheet) {
  for (const ColumnEntry* level = xsheet->levels; level; level = level->next) {
    if (level->column && level->column->total_length > 0) return true;
  }
  return false;
}

// Halves the delivered run-coded picture in both directions and turns it into the stored form;
// answers the stored word count, 0 when it needs more words than a record's header can count
// (the x-sheet then gets the empty record, so the count never spills into the size bits).
uint32_t picture_reduce(ThumbnailSink* sink) {
  // All steps work in the one buffer, and their order matters: the width is halved on runs, the
  // height on expanded pixels, and the result is coded as runs again for packing. A sink of 320 by
  // 240 becomes 160 by 120.
  const int32_t w = sink->width / 2, h = sink->height / 2;
  runs_halve_width_gamma(sink->buffer, w, sink->height);
  expand_runs(sink->buffer, w, sink->height);
  rows_halve_gamma(sink->buffer, w, h);
  compress_runs(sink->buffer, w, h);
  const int64_t packed = picture_pack(sink->buffer, w, h);
  const int64_t stored = picture_encode(sink->buffer, packed);
  if (stored < 1 || stored > int64_t(kThumbnailMaxWords)) return 0;
  return uint32_t(stored);
}

// Renders the x-sheet's middle frame into the sink's buffer; false when the compositor failed
// (the walk ends), with sink->delivered telling whether a picture came.
bool frame_render(CompositorContext* c, XsheetRecord* xsheet, const FrameFormat& format,
                  ThumbnailSink* sink) {
  CompositorEntry entry;
  bool ok = true;
  // When there is nothing to render, ok stays true and nothing is delivered: the x-sheet gets the
  // empty record and the walk goes on.
  if (thumbnail_render_setup(c, &entry, xsheet, format, sink)) {
    Status status;
    while ((status = compositor_step(c)) == STATUS_CONTINUE) {
    }
    ok = status == STATUS_OK;
  }
  // Needed on both paths, as the setup initializes the context even when it answers false; the
  // same context then serves the next x-sheet.
  compositor_free(c);
  return ok;
}

}  // namespace

bool thumbnail_walk_begin(SceneRecord* scene, ThumbnailWalk* walk, Status* answer) {
  SceneEntry* entry = scene ? scene->entry : nullptr;
  *answer = STATUS_OK;
  if (!entry) return false;
  // A scene without x-sheets loses its records and both flags here, and the answer tells whether
  // there was anything to remove.
  if (!scene->xsheets) {
    const bool had = entry->settings != 0;
    chain_free_from(&entry->settings);
    entry->flags &= ~(kEntryThumbnail | kEntryOverridesFormat);
    *answer = had ? STATUS_NONE : STATUS_OK;
    return false;
  }
  *walk = ThumbnailWalk{entry, &entry->settings, false, false, true};
  // Without the flag the settings chain doesn't count as thumbnails, so it is dropped and the walk
  // starts from an empty one.
  if (!(entry->flags & kEntryThumbnail)) {
    walk->changed = entry->settings != 0;
    chain_free_from(&entry->settings);
  }
  return true;
}

bool thumbnail_sink_reserve(XsheetRecord* xsheet, FrameFormat* format, bool* overrides, PixelMap* map,
                            ThumbnailSink* sink, int32_t* w, int32_t* h) {
  const int32_t taken = xsheet_format_get(xsheet, format);
  // Only speed, aspect, width and height count as an override here; a play interval alone doesn't.
  if (taken < 0 && (taken & kFormatOverridesMask)) *overrides = true;
  thumbnail_size(format->aspect, w, h);
  pixmap_init(map);
  // Twice the size in both directions is four times the pixels: 160 by 120 asks for 76,800.
  // Starting with a 64-bit factor keeps the product from overflowing.
  map->requested = int64_t(4) * *w * *h;
  *sink = ThumbnailSink{pixmap_reserve(map), 2 * *w, 2 * *h, false, nullptr};
  if (sink->buffer) return true;
  log_error("thumbnail: no memory");
  return false;
}

bool thumbnail_render_setup(CompositorContext* c, CompositorEntry* entry, XsheetRecord* xsheet,
                            const FrameFormat& format, ThumbnailSink* sink) {
  std::memset(static_cast<void*>(entry), 0, sizeof *entry);
  compositor_entry_init(entry);
  entry->xsheet = xsheet;
  compositor_init(c, entry, sink->width, sink->height);
  if (!c->entries || c->frame_count == 0 || !exposes_anything(xsheet)) return false;
  // Turns the interval, counted from 1, into a zero-based start and an end just past the last
  // frame: 11 to 20 gives 10 and 20, so frame 15 is rendered. Without an interval, 25 frames give
  // frame 12. An empty range falls back to its start.
  const uint32_t first = format.interval_first ? format.interval_first - 1 : 0;
  const uint32_t last = format.interval_second ? format.interval_second : c->frame_count;
  c->first_frame = first < last ? first + (last - first) / 2 : first;
  c->frame_count = 1;
  c->flags |= kContextPlainSize | kContextSoundOff;
  // The callback gets the context as its target and finds the sink through user_data, so both must
  // be set before the first compositor step.
  c->user_data = sink;
  c->output->head.control = thumbnail_frame_delivered;
  c->output->head.target = c;
  return true;
}

uint32_t thumbnail_record_make(ThumbnailSink* sink, int32_t w, int32_t h, const uint32_t** data,
                               uint32_t* words) {
  // Static, because the caller still reads the word through data after this function has returned.
  static const uint32_t kEmptyWord = 0;
  // A picture's data stays in the sink's buffer, so the record must be put into the chain before
  // the pixel map is released.
  const uint32_t stored = sink->delivered ? picture_reduce(sink) : 0;
  if (!stored) {
    *data = &kEmptyWord;
    *words = 1;
    return kThumbnailHeaderMark;
  }
  *data = sink->buffer;
  *words = stored;
  return thumbnail_header(w, h, stored);
}

bool thumbnail_record_put(ThumbnailWalk* walk, uint32_t header, const uint32_t* data, uint32_t words) {
  auto* block = *walk->link ? static_cast<EntrySettingsBlock*>(mem4_translate(*walk->link)) : nullptr;
  // The header goes first: it carries the word count, so equal headers mean the block holds as
  // many words as are compared.
  if (block && block->word == header && std::memcmp(entry_settings_data(block), data, size_t(words) * 4) == 0) {
    walk->link = &block->next;
    return true;
  }
  // At the first difference this record and all after it go, and the later x-sheets then add
  // theirs to the shortened chain.
  chain_free_from(walk->link);
  walk->changed = true;
  MemHandle handle = 0;
  // The 8 bytes are the next handle and the header word in front of the picture words.
  block = static_cast<EntrySettingsBlock*>(mem4_alloc(8 + uint64_t(words) * 4, &handle));
  if (!block) {
    log_error("thumbnail: no memory");
    walk->complete = false;
    return false;
  }
  block->next = 0;
  block->word = header;
  std::memcpy(entry_settings_data(block), data, size_t(words) * 4);
  *walk->link = handle;
  walk->link = &block->next;
  return true;
}

Status thumbnail_walk_end(ThumbnailWalk* walk) {
  SceneEntry* entry = walk->entry;
  // Records of x-sheets the scene no longer has go.
  if (walk->complete && *walk->link) {
    chain_free_from(walk->link);
    walk->changed = true;
  }
  const uint32_t before = entry->flags;
  entry->flags |= kEntryThumbnail;
  if (walk->overrides) entry->flags |= kEntryOverridesFormat;
  else entry->flags &= ~kEntryOverridesFormat;
  // A flag that differs counts as a change even when every record stayed the same.
  if (entry->flags != before) walk->changed = true;
  return walk->changed ? STATUS_NONE : STATUS_OK;
}

Status thumbnail_frame_delivered(void* target, int32_t code, int64_t) {
  auto* c = static_cast<CompositorContext*>(target);
  // Once the context is aborting, an error answer is given instead of taking a picture.
  if (c->flags & kContextAbort) return STATUS_NO_MEMORY;
  if (code != kFbRender) return STATUS_OK;
  auto* sink = static_cast<ThumbnailSink*>(c->user_data);
  const FramebufferDevice* device = c->output;
  // runs_copy goes by the sink's size, so a picture of another size or form must not be copied. It
  // is passed over, delivered stays false and the x-sheet gets the empty record.
  if (device->head.picture.form != kPictureRunCoded || device->head.width != sink->width ||
      device->head.height != sink->height) {
    return STATUS_OK;
  }
  runs_copy(static_cast<const uint32_t*>(device->head.picture.words), sink->buffer, sink->width,
            sink->height);
  sink->delivered = true;
  return STATUS_OK;
}

Status scene_thumbnail_build(SceneRecord* scene) {
  ThumbnailWalk walk;
  Status answer;
  if (!thumbnail_walk_begin(scene, &walk, &answer)) return answer;
  auto* context = static_cast<CompositorContext*>(std::calloc(1, sizeof(CompositorContext)));
  if (!context) return STATUS_OK;
  for (XsheetRecord* xsheet = scene->xsheets; xsheet; xsheet = xsheet->next) {
    FrameFormat format;
    PixelMap map;
    ThumbnailSink sink;
    int32_t w, h;
    if (!thumbnail_sink_reserve(xsheet, &format, &walk.overrides, &map, &sink, &w, &h)) {
      // Marks the walk as cut short, so thumbnail_walk_end leaves the remaining records alone.
      walk.complete = false;
      break;
    }
    if (!frame_render(context, xsheet, format, &sink)) {
      walk.complete = false;
      pixmap_release(&map);
      break;
    }
    const uint32_t* data;
    uint32_t words;
    const uint32_t header = thumbnail_record_make(&sink, w, h, &data, &words);
    const bool placed = thumbnail_record_put(&walk, header, data, words);
    pixmap_release(&map);
    // thumbnail_record_put has already marked the walk incomplete.
    if (!placed) break;
  }
  std::free(context);
  return thumbnail_walk_end(&walk);
}

Status scene_thumbnail_update(SceneRecord* scene) {
  // Scenes in an external file or without a movie number keep their entry untouched and report no
  // change.
  if (!scene || (scene->flags & kSceneExternalFile) || scene->movie_number == 0) return STATUS_OK;
  return scene_thumbnail_build(scene);
}
