// Taking and releasing the source of a timeline writer.
#include "formats/timeline_source.h"

#include <cstring>

#include "compositor/compositor_flags.h"
#include "renderer/render_slot.h"
#include "scene/scene_life.h"
#include "scene/xsheet_format.h"

// Resolves a transfer's object into a scene, an x-sheet and an entry list, and holds the scene
// until timeline_source_release. A lone x-sheet is wrapped in the source's own entry, so list then
// points into the source itself, which must not be copied or moved. Failures return before the
// scene is counted, leaving marked false and a later release without effect. The other functions
// work out frame count, rate and context options for the writer.
Status timeline_source_take(TimelineSource* source, const FileTransfer* transfer) {
  std::memset(static_cast<void*>(source), 0, sizeof *source);
  if (!(transfer->flags & kFileWrites) || !transfer->object) return STATUS_DENIED;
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
  if (source->scene && (source->scene->flags & kSceneLoading)) return STATUS_REFUSED;
  if (!source->list) {
    compositor_entry_init(&source->entry);
    source->entry.xsheet = source->xsheet;
    source->list = &source->entry;
  }
  if (source->scene) {
    // A rendered list sets no scene here, so it takes no hold and release does nothing for it.
    source->scene->handler_use_count += 1;
    scene_retain(source->scene);
    source->marked = true;
  }
  return STATUS_OK;
}

void timeline_source_release(TimelineSource* source) {
  if (!source->marked) return;
  source->marked = false;
  // The count is lowered before scene_release, after which the scene may be gone.
  if (source->scene->handler_use_count > 0) source->scene->handler_use_count -= 1;
  scene_release(source->scene);
}

uint32_t timeline_frame_count(uint32_t first, uint32_t end, uint32_t own_first,
                              uint32_t own_count) {
  // end is exclusive, and 0 means up to the end of the own range: 10 to 35 gives 25; first 20 in
  // 100 frames from 0 gives 80. The 64-bit sum lets a first beyond the end go negative and yield
  // 1.
  if (end != 0) return end > first ? end - first : 1;
  const int64_t count = int64_t(own_first) + own_count - first;
  return count > 0 ? uint32_t(count) : 1;
}

void timeline_context_options(CompositorContext* c, TimelineSource* source,
                              const FileTransfer* t) {
  c->display_type = uint32_t(t->gamma_mode);
  c->flags |= 0x8000040;
  const uint32_t f = t->flags;
  if (f & 0x8000000) {
    c->flags |= kContextFit;
    source->list->flags &= ~uint64_t(kEntryExplicitSize | kEntryBackgroundKnown);
  }
  if (f & 0x8000) {
    c->flags |= kContextInfoText;
    c->flags2 |= (f & 0x400) ? 0x7000 : 0x1000;
  } else if (f & 0x400) {
    c->flags |= kContextInfoText;
    c->flags2 |= 0x6000;
  }
  if (f & 0x4000) c->flags |= kContextSafeArea;
  if (f & 0x800) c->flags |= kContextWaveform;
  if (f & 0x2000) c->flags2 |= (f & 0x800000) ? 0x0A : 0x02;
  c->stereo_mode = (t->quality_word >> 10) & 0xF;
  switch ((t->quality_word >> 14) & 3) {
    case 1: c->flags2 |= kContext2SuperWidth; break;
    case 2: c->flags2 |= kContext2SuperWidth | kContext2SuperHeight; break;
    case 3: render_callback_install(c); break;
    default: break;
  }
}

uint32_t timeline_frame_rate(const CompositorContext* context, const CompositorEntry* list) {
  while (list && !list->xsheet) list = list->next;
  // A list without any x-sheet has no rate; callers get 0.
  if (!list) return 0;
  if ((list->flags & kEntryMovieRate) && context->movie) return context->movie->frame_rate;
  return xsheet_frame_rate(list->xsheet);
}
