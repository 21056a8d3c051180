// Animated GIF writing through the frame compositor: the frame sink codes each composed picture,
// the run slot steps the compositor once a call (or writes one more image of the hold composed
// last) and, in two-pass mode, restarts it after the counting pass with the global palette made.
#include "formats/gif_animation.h"

#include <cstdlib>
#include <cstring>

#include "codecs/timeline_options.h"
#include "codecs/timeline_source.h"
#include "compositor/compositor_context.h"
#include "compositor/compositor_flags.h"
#include "files/message_request.h"
#include "formats/gif_handler.h"
#include "formats/gif_scene_load.h"
#include "foundation/fd_io.h"
#include "image/run_coded_image.h"
#include "renderer/compositor_step.h"
#include "scene/scene_life.h"
#include "scene/scene_record.h"
#include "scene/xsheet_format.h"

struct GifAnimation {
  CompositorContext context;
  TimelineSource source;  // a scene, an x-sheet or the caller's entry list (a playlist)
  uint32_t first_frame, end_frame;
  uint32_t frame_rate;  // x 256
  uint32_t aspect;      // the x-sheet's display aspect fraction
  bool counting;        // the first pass of two-pass mode
  bool context_live;    // compositor_init ran
};

namespace {

constexpr uint32_t kCensusLimit = 50000;
constexpr uint32_t kClapperDelay = 100;
constexpr int32_t kClapperRepeats = 10;

int32_t progress_of(uint32_t frame, uint32_t first, uint32_t end) {
  if (first >= end) return 255;
  const uint64_t done = frame > first ? frame - first : 0, count = end - first;
  if (count > 100000) return int32_t(done / (count / 255 + 1));
  const uint64_t p = done * 255 / count;
  return int32_t(p > 255 ? 255 : p);
}

// The composed picture copied raw into the codec's buffer.
Status take_picture(GifCodec* g, const FramebufferDevice* device) {
  g->width = device->head.width;
  g->height = device->head.height;
  g->pixel_count = int64_t(g->width) * g->height;
  if (g->pixmap.requested < g->pixel_count + g->height) {
    g->pixmap.requested = g->pixel_count + g->height;
    if (!pixmap_reserve(&g->pixmap)) return STATUS_NO_MEMORY;
  }
  g->pixels = g->pixmap.buffer;
  const uint32_t* words = device->head.picture.words;
  if (device->head.picture.form & kPictureRunCoded) {
    runs_copy(words, g->pixels, g->width, g->height);
    expand_runs(g->pixels, g->width, g->height);
  } else {
    std::memcpy(g->pixels, words, size_t(g->pixel_count) * 4);
  }
  return STATUS_OK;
}

Status count_picture(GifCodec* g, const FramebufferDevice* device) {
  if (g->census.distinct >= kCensusLimit) return STATUS_OK;
  g->census.flags |= kCensusTransparent;
  g->census.threshold = 0x1000000;
  g->census.fixed = kPalettePositionBase;
  const uint32_t* words = device->head.picture.words;
  Status status = device->head.picture.form & kPictureRunCoded
                      ? census_add_runs(words, &g->census, kCensusLimit, device->head.width,
                                        device->head.height)
                      : census_add_raw(words, &g->census, kCensusLimit,
                                       int64_t(device->head.width) * device->head.height);
  return status == STATUS_NONE ? STATUS_OK : status;
}

Status code_picture(GifCodec* g) {
  GifAnimation* a = g->animation;
  CompositorContext* c = &a->context;
  if (Status status = take_picture(g, c->output)) return status;
  if (!(g->flags & kGifHeadWritten)) {
    g->aspect_byte = gif_aspect_byte(a->aspect, g->width, g->height);
    const CompositorEntry* entry = a->source.list;
    g->background_colour = entry->flags & kEntryBackgroundKnown ? entry->background : kBackgroundWhite;
  }
  const bool keep_each = (g->flags & kGifKeepIndices) && !(g->flags & kGifTwoPass);
  if (keep_each && !g->kept) {
    g->kept = static_cast<uint8_t*>(std::malloc(size_t(g->pixel_count)));
    if (!g->kept) return STATUS_NO_MEMORY;
  }
  if (Status status = gif_reduce_image(g)) return status;
  if ((g->flags & kGifTwoPass) && !g->kept) {
    g->kept = static_cast<uint8_t*>(std::malloc(size_t(g->pixel_count)));
    if (!g->kept) return STATUS_NO_MEMORY;
    for (int64_t i = 0; i < g->pixel_count; ++i) g->kept[i] = uint8_t(g->pixels[i]);
  }
  if (g->packed & kGifTransparentBit) {
    g->packed |= g->flags & kGifTwoPass ? kGifDisposeLeave : kGifDisposeBackground;
  }
  if (!(g->flags & kGifHeadWritten)) gif_write_head(g, true);
  const bool clapper = c->flags & kContextClapFrame;
  const uint32_t hold = c->hold ? c->hold : 1;
  if (!clapper && c->frame + hold >= a->end_frame) g->packed &= kGifTransparentBit;
  int32_t repeats = 1;
  if (g->flags & kGifFrameByFrame) {
    // Every frame is an image of its own, each shown for one frame's time (a tenth of the
    // clapper's second for the clapper picture): a delay of 0 would let viewers play the
    // images as fast as they can instead of at the scene's rate.
    repeats = clapper ? kClapperRepeats : int32_t(hold);
    g->delay = clapper ? int32_t(kClapperDelay) / kClapperRepeats : g->centiseconds;
  } else {
    g->delay = clapper ? int32_t(kClapperDelay) : int32_t(hold) * g->centiseconds;
    if (g->delay > 0xFFFF) g->delay = 0xFFFF;
  }
  // The hold's first image is written now and its repeats one a step of the run slot: a long
  // hold of a large picture would otherwise code all its images in one step and keep input
  // waiting until the whole hold was written.
  g->repeats_left = repeats - 1;
  return gif_write_image(g);
}

// The end of the animation once every image is written: the trailer.
Status animation_end(FileTransfer* t, GifCodec* g) {
  if (!(g->flags & kGifHeadWritten)) return STATUS_DAMAGED;
  if (fd_write_all(g->fd, ";", 1) != STATUS_OK) return STATUS_IO;
  t->progress = 255;
  return STATUS_OK;
}

Status gif_frame_sink(void* target, int32_t code, int64_t) {
  auto* g = static_cast<GifCodec*>(target);
  if (code != kFbRender) return STATUS_OK;
  GifAnimation* a = g->animation;
  if (a->context.flags & kContextOutOfMemory) return STATUS_NO_MEMORY;
  if (a->counting) return count_picture(g, a->context.output);
  return code_picture(g);
}

void device_install(GifCodec* g) {
  FramebufferDevice* device = g->animation->context.output;
  device->head.control = gif_frame_sink;
  device->head.target = g;
}

}  // namespace

Status gif_animation_create(FileTransfer* t, GifCodec* g) {
  auto* a = static_cast<GifAnimation*>(std::calloc(1, sizeof(GifAnimation)));
  if (!a) return STATUS_NO_MEMORY;
  if (Status status = timeline_source_take(&a->source, t); status != STATUS_OK) {
    if (status == STATUS_REFUSED) message_show(kGifTextBusy);
    std::free(a);
    return status;
  }
  g->animation = a;
  const uint32_t request = t->flags;
  if (request & kGifRequestFrameByFrame) g->flags |= kGifFrameByFrame;
  if (request & kGifRequestKeepTransparency) g->flags |= kGifKeepTransparency;
  if (request & kGifRequestClappers) g->flags |= kGifClappers;
  if (request & kGifRequestGlobalPalette) g->flags |= kGifTwoPass;
  if (request & kRequestLetterbox) g->flags |= kGifLetterbox;
  if (request & (kRequestCounter | kRequestCounterKind)) g->flags |= kGifCounter;
  if (request & kRequestSafetyFrames) g->flags |= kGifSafety;
  if (request & kRequestWaveform) g->flags |= kGifWaveform;
  if (request & kRequestInterlaced) g->flags |= kGifInterlaced;
  if (request & kRequestOddFieldFirst) g->flags |= kGifOddFieldFirst;
  if (request & kTransferPreview) g->flags |= kGifKeepIndices;
  a->first_frame = uint32_t(t->first_frame);
  a->end_frame = uint32_t(t->last_frame);
  return STATUS_OK;
}

void gif_animation_destroy(FileTransfer*, GifCodec* g) {
  GifAnimation* a = g->animation;
  if (!a) return;
  if (a->context_live) compositor_free(&a->context);
  timeline_source_release(&a->source);
  std::free(a);
  g->animation = nullptr;
}

Status gif_animation_set_up(FileTransfer* t, GifCodec* g) {
  GifAnimation* a = g->animation;
  CompositorContext* c = &a->context;
  CompositorEntry* list = a->source.list;
  const bool sized = g->requested_width > 0 && g->requested_height > 0;
  compositor_init(c, list, sized ? g->requested_width : -1, sized ? g->requested_height : -1);
  a->context_live = true;
  const CompositorEntry* placed = list;
  while (placed && !placed->xsheet) placed = placed->next;
  if (!c->entries || !placed) return STATUS_DENIED;
  // The range: the given frames, else from the first frame to the end of the material.
  uint32_t list_first = 0;
  const uint32_t list_end = layer_list_frame_range(list, &list_first);
  const uint32_t first = a->first_frame;
  uint32_t count;
  if (a->end_frame != 0) {
    count = a->end_frame > first ? a->end_frame - first : 1;
  } else {
    count = list_end > first ? list_end - first : 1;
  }
  c->first_frame = first;
  c->frame_count = count;
  a->end_frame = first + count;
  c->display_type = uint32_t(t->gamma_mode);
  c->flags |= g->flags & kGifKeepTransparency ? 0x8040040u : 0x8000040u;
  if (g->flags & kGifClappers) c->flags |= kContextClapFrame;
  timeline_context_options(c, list, t->flags, t->quality_word);
  device_install(g);
  const SceneRecord* scene = placed->xsheet->scene;
  a->frame_rate = (placed->flags & kEntryMovieRate) && scene && scene->movie ? scene->movie->frame_rate
                                                                              : xsheet_frame_rate(placed->xsheet);
  FrameFormat format;
  xsheet_format_get(placed->xsheet, &format);
  a->aspect = format.aspect;
  g->centiseconds = a->frame_rate ? int32_t((a->frame_rate / 2 + 25600) / a->frame_rate) : 1;
  if (g->centiseconds < 1) g->centiseconds = 1;
  census_init(&g->census);
  g->census_ready = true;
  a->counting = g->flags & kGifTwoPass;
  g->phase = kGifWriteRun;
  return gif_animation_run(t, g);
}

Status gif_animation_run(FileTransfer* t, GifCodec* g) {
  GifAnimation* a = g->animation;
  CompositorContext* c = &a->context;
  if (g->repeats_left > 0) {
    --g->repeats_left;
    if (Status status = gif_write_image(g)) return status;
    if (g->repeats_left > 0 || !g->composed) return STATUS_CONTINUE;
    return animation_end(t, g);
  }
  Status status = compositor_step(c);
  int32_t progress = progress_of(c->frame, a->first_frame, a->end_frame);
  t->frame_aspect = uint32_t(c->output->aspect);
  t->frame_counter = int32_t(c->frame);
  if (a->counting) {
    t->progress = progress / 2;
    if (status == STATUS_CONTINUE) return status;
    if (status != STATUS_OK) {
      census_reset(&g->census);
      return status;
    }
    // The colours are counted: set the compositor up again and make the global palette.
    a->counting = false;
    c->state = kStateSetUpOnly;
    status = compositor_step(c);
    if (status != STATUS_CONTINUE) return status;
    if (g->flags & kGifClappers) c->flags |= kContextClapFrame;
    g->flags |= kGifGlobalBuilt;
    const int32_t limit = g->quality < 16 ? 16 : g->quality;
    const int32_t colours = reduce_colours(nullptr, &g->census, g->palette, limit, kReduceCounted);
    if (colours == 0) return STATUS_NO_MEMORY;
    g->global_count = colours;
    g->table_bits = 1;
    while ((1 << g->table_bits) < colours) ++g->table_bits;
    g->table_entries = 1 << g->table_bits;
    for (int32_t i = colours; i < g->table_entries; ++i) g->palette[i] = 0;
    return STATUS_CONTINUE;
  }
  t->progress = g->flags & kGifTwoPass ? (progress + 255) / 2 : progress;
  if (status == STATUS_CONTINUE) return status;
  if (status != STATUS_OK) {
    t->progress = 255;
    return status;
  }
  if (g->repeats_left > 0) {
    g->composed = true;
    return STATUS_CONTINUE;
  }
  return animation_end(t, g);
}
