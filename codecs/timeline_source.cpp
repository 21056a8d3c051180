// Taking and releasing the source of a timeline writer.
#include "codecs/timeline_source.h"

#include <cstring>

#include "compositor/compositor_flags.h"
#include "files/config_load.h"
#include "renderer/compositor_step.h"
#include "scene/scene_life.h"
#include "scene/xsheet_format.h"

// Turns a save request into what a timeline writer works from: a source, a frame range, a rate and
// a memory limit. timeline_source_take picks the x-sheet, scene or entry list and marks the scene,
// and timeline_source_release gives that mark back. In between, timeline_context_init starts the
// compositor on the source's list and settles the range through timeline_frame_count. The source
// must stay at one address meanwhile, because its list can point to the entry inside it.
Status timeline_source_take(TimelineSource* source, const FileTransfer* transfer) {
  std::memset(static_cast<void*>(source), 0, sizeof *source);
  if (!(transfer->flags & kFileWrites) || !transfer->object) return STATUS_DENIED;
  // The flags decide how the untyped object is cast, and the first match wins: a request with both
  // the x-sheet and scene flags is read as an x-sheet.
  if (transfer->flags & kFileXsheet) {
    source->xsheet = static_cast<XsheetRecord*>(transfer->object);
    source->scene = source->xsheet->scene;
  } else if (transfer->flags & kFileScene) {
    source->scene = static_cast<SceneRecord*>(transfer->object);
    source->xsheet = source->scene->xsheets;
    if (!source->xsheet) return STATUS_DENIED;
  } else if (transfer->flags & kFileRendered) {
    source->list = static_cast<CompositorEntry*>(transfer->object);
  } else {
    return STATUS_DENIED;
  }
  // Refusing before the count is raised leaves marked false, so a release after a refusal does
  // nothing.
  if (source->scene && (source->scene->flags & kSceneLoading)) return STATUS_REFUSED;
  if (!source->list) {
    compositor_entry_init(&source->entry);
    source->entry.xsheet = source->xsheet;
    source->list = &source->entry;
  }
  if (source->scene) {
    source->scene->handler_use_count += 1;
    scene_retain(source->scene);
    source->marked = true;
  }
  return STATUS_OK;
}

void timeline_source_release(TimelineSource* source) {
  // A second release finds the mark cleared and returns, so the count and the reference are given
  // back once.
  if (!source->marked) return;
  source->marked = false;
  if (source->scene->handler_use_count > 0) source->scene->handler_use_count -= 1;
  scene_release(source->scene);
}

uint32_t timeline_frame_count(uint32_t first, uint32_t end, uint32_t own_first,
                              uint32_t own_count) {
  if (end != 0) return end > first ? end - first : 1;
  // Signed 64-bit arithmetic lets a start past the material go negative instead of wrapping to a
  // huge count. Material of 50 frames from 10 with first 20 gives 40; first 70 gives -10, answered
  // as 1.
  const int64_t count = int64_t(own_first) + own_count - first;
  return count > 0 ? uint32_t(count) : 1;
}


// Entries without an x-sheet are skipped; a list with none of them placed answers 0.
uint32_t timeline_frame_rate(const CompositorContext* context, const CompositorEntry* list) {
  while (list && !list->xsheet) list = list->next;
  if (!list) return 0;
  if ((list->flags & kEntryMovieRate) && context->movie) return context->movie->frame_rate;
  return xsheet_frame_rate(list->xsheet);
}

uint64_t timeline_memory_limit() {
  uint32_t sizes[2] = {};
  cache_settings(nullptr, sizes, 1, 0);
  if (sizes[1] == 0) return UINT64_MAX;
  return 32 * uint64_t(cache_size_bytes(sizes[1]));
}

Status timeline_context_init(CompositorContext* c, TimelineSource* source,
                             const FileTransfer* t, uint32_t* first, uint32_t* count) {
  const int32_t size = t->frame_size_word;
  // The high 16 bits are passed first, then the low: 0x07800438 gives 1920 and 1080.
  if (size) compositor_init(c, source->list, int32_t(uint32_t(size) >> 16), size & 0xFFFF);
  else compositor_init(c, source->list, -1, -1);
  if (!c->entries) {
    compositor_free(c);
    return STATUS_DENIED;
  }
  *first = uint32_t(t->first_frame);
  *count = timeline_frame_count(*first, uint32_t(t->last_frame), c->first_frame, c->frame_count);
  // The material's own range is overwritten only now, because timeline_frame_count has just read
  // it.
  c->first_frame = *first;
  c->frame_count = *count;
  c->display_type = uint32_t(t->gamma_mode);
  return STATUS_OK;
}

