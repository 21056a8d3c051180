// Frame rendering: the current output frame of a compositor context composed entry by entry
// into work map 3, later entries mixed in through their transitions, overlays drawn, and the
// finished picture handed to the context's output device. A frame of the 16-bit renderer is
// composed, mixed, blurred, barred and split into fields and eyes by the renderer's own passes;
// unless the context keeps it in 16-bit pixels it is grained and packed to run-coded words last.
#include "renderer/frame_pipeline.h"

#include <algorithm>
#include <cstring>

#include "compositor/blend_modes.h"
#include "compositor/compositor_flags.h"
#include "compositor/entry_transitions.h"
#include "compositor/frame_size.h"
#include "compositor/frame_walk.h"
#include "compositor/layer_decode.h"
#include "compositor/prerendered_frame.h"
#include "display/display_framebuffer.h"
#include "display/view_colour.h"
#include "foundation/byte_order.h"
#include "image/run_coded_image.h"
#include "raster/flatten.h"
#include "raster/halving.h"
#include "raster/interlace_filter.h"
#include "raster/packed_runs.h"
#include "raster/pixel_conversions.h"
#include "raster/runs_compositing.h"
#include "raster/stereo_fields.h"
#include "renderer/entry_passes.h"
#include "renderer/frame_finish.h"
#include "renderer/frame_overlays.h"
#include "renderer/gaussian_blur.h"
#include "renderer/grain_noise.h"
#include "renderer/interlace_filter.h"
#include "renderer/render_slot.h"
#include "renderer/render_transition.h"
#include "renderer/stereo_combine.h"
#include "scene/attribute_chain.h"
#include "scene/movie_record.h"

namespace {

constexpr uint32_t kEyeMono = 0x60;
constexpr int kCacheKeyMap = 2;  // the key frame a delta frame is unpacked against

bool entry_active(const CompositorEntry* entry) {
  return !(entry->flags & (kEntryInactive | kEntryDisabled));
}

// The entry's background colour from its x-sheet's render settings, read once.
uint32_t entry_background(CompositorEntry* entry) {
  if (!(entry->flags & kEntryBackgroundKnown)) {
    const auto* data = static_cast<const uint8_t*>(xsheet_attribute_find(entry->xsheet, 'P', 100));
    const bool usable = data && attribute_header(const_cast<uint8_t*>(data))->size >= 7;
    entry->background = usable ? 0xFF000000u | uint32_t(data[4]) << 16 | uint32_t(data[5]) << 8 | data[6]
                               : kBackgroundWhite;
    entry->flags |= kEntryBackgroundKnown;
  }
  return entry->background;
}

Status out_of_memory(CompositorContext* context) {
  context->flags |= kContextOutOfMemory;
  return STATUS_NO_MEMORY;
}

// The first active entry becomes the current one.
void current_entry_update(CompositorContext* context) {
  CompositorEntry* first = context->entries;
  while (first && !entry_active(first)) first = first->next;
  if (first && first != context->current_entry) {
    if (context->current_entry) context->current_entry->flags &= ~kEntryCurrent;
    if (!context->frame_cache_node) compositor_frame_size(context, first);
    first->flags |= kEntryCurrent;
  }
  context->current_entry = first;
}

// The edge smoothing of interlaced output: the movie's interlace filter over the frame against
// the previous frame kept in map 18, which is filled afresh when the frame's size changed.
void edges_smooth(CompositorContext* c, int32_t width, int32_t height, bool frame16) {
  const int32_t strength = c->movie ? c->movie->version[3] : 0;
  if (!(c->flags2 & kContext2Interlaced) || strength == 0) return;
  const int64_t words = int64_t(width) * (height + 1) * (frame16 ? 2 : 1);
  PixelMap* cache = &c->work_maps[kSmoothMap];
  const bool valid = (c->flags2 & kContext2SmoothCache) && c->smooth_width == width &&
                     c->smooth_height == height && cache->buffer && cache->requested == words;
  cache->requested = words;
  if (!pixmap_reserve(cache)) {
    c->flags |= kContextOutOfMemory;
    return;
  }
  uint32_t flags = (c->flags & kContextNoBackground) ? kInterlaceKeepAlpha : 0;
  if (!valid) flags |= kInterlaceAfresh;
  if (frame16) {
    render_interlace_filter(reinterpret_cast<Pixel16*>(c->work_maps[kFrameMap].buffer),
                          reinterpret_cast<Pixel16*>(cache->buffer), width, height, strength, flags);
  } else {
    interlace_filter(c->work_maps[kFrameMap].buffer, cache->buffer, width, height, strength, flags);
  }
  c->flags2 |= kContext2SmoothCache;
  c->smooth_width = width;
  c->smooth_height = height;
}

// The composed Pixel16 frame in map 3: frame blur and bars. Grain and packing wait until the
// frame's fields and eyes are joined and its overlays drawn.
void frame_finish16(FrameWalk* w) {
  CompositorContext* c = w->context;
  auto* frame = reinterpret_cast<Pixel16*>(c->work_maps[kFrameMap].buffer);
  if (w->pass_flags & kPassFrameBlur) frame_blur(c, frame, w->width, w->height, w->aspect);
  if (c->bar_size) render_letterbox_bars(c, frame, w->width, w->height);
}

// Stereo layouts that put the two eyes side by side or one above the other share their grain
// between the halves.
int32_t grain_pairing(int32_t stereo_mode) {
  if (stereo_mode >= 10 && stereo_mode <= 12) return kGrainSideBySide;
  return stereo_mode == 13 ? kGrainOverUnder : kGrainUnpaired;
}

// A later entry, composed in map 4, mixed into the frame by its transition: through the
// renderer's transition when both hold 16-bit pixels, else run-coded.
void entry_transition_mix(FrameWalk* w, CompositorEntry* entry, CompositorEntry* previous,
                          uint32_t frame_background) {
  CompositorContext* c = w->context;
  uint32_t* incoming = c->work_maps[kLaterEntryMap].buffer;
  uint32_t* frame = c->work_maps[kFrameMap].buffer;
  if (renderer16(c)) {
    render_transition(c, reinterpret_cast<Pixel16*>(incoming), reinterpret_cast<Pixel16*>(frame), entry,
                           previous, w->width, w->height, w->aspect, entry->transition_progress & 0xFFFF,
                           entry->transition_kind, frame_background, int32_t(w->eye_mask));
    return;
  }
  entry_transition_compose(c, incoming, frame, entry, previous, w->width, w->height, w->aspect,
                           entry->transition_progress >> 8, entry->transition_kind, frame_background,
                           &w->pick, w->eye_mask);
}

// A column layer the 16-bit renderer left pending: composed alone for its own entry into map 4
// on transparent pixels and put over the frame, with no transition. Answers as
// entry_passes_compose.
Status pending_layer_compose(FrameWalk* w) {
  CompositorContext* c = w->context;
  ColumnLayer* layer = c->pending_layer;
  if (!layer || !renderer16(c) || !layer->entry || (w->pass_flags & kPassNothing)) return STATUS_OK;
  CompositorEntry* entry = layer->entry;
  const uint32_t background = (c->flags & kContextNoBackground) ? 0 : entry_background(entry);
  const int64_t pixels = int64_t(w->width) * w->height;
  if (!(w->pass_flags & kPassFrameHolds)) {
    PixelMap* frame = &c->work_maps[kFrameMap];
    frame->requested = walk_map_words(w, frame, 2 * pixels);
    if (!pixmap_reserve(frame)) return out_of_memory(c);
    render_transition(c, nullptr, reinterpret_cast<Pixel16*>(frame->buffer), nullptr, nullptr, w->width,
                           w->height, w->aspect, 0, 0, background, -1);
    w->pass_flags |= kPassFrameHolds;
  }
  w->background = 0;
  w->group = -1;
  w->target = &c->work_maps[kLaterEntryMap];
  w->pass_flags |= kPassPendingLayer;
  const Status status = entry_walk_once(w, entry);
  w->pass_flags &= ~kPassPendingLayer;
  if (status != STATUS_OK) return status;
  compose_over_run(reinterpret_cast<Pixel16*>(c->work_maps[kFrameMap].buffer),
                    reinterpret_cast<Pixel16*>(c->work_maps[kLaterEntryMap].buffer), pixels);
  return STATUS_OK;
}

// Composes every active entry into map 3. Answers 0, 1000, or 41487 when aborted.
Status entries_compose(FrameWalk* w) {
  CompositorContext* c = w->context;
  CompositorEntry* previous = nullptr;
  for (CompositorEntry* entry = c->entries; entry; entry = entry->next) {
    if (!entry_active(entry)) continue;
    const uint32_t colour = entry_background(entry);
    const SceneRecord* scene = entry->xsheet ? entry->xsheet->scene : nullptr;
    frame_contents_add(w, scene && scene->name ? scene->name : "?", entry->xsheet, 0, 0, 4);
    if (w->countdown == 0) {
      w->countdown = 19999;
    } else if (w->countdown >= 19999) {
      w->countdown = 19998;
    } else {
      w->countdown -= 1;
    }
    w->probe_counter += 1;
    if (!entry->layers) continue;
    const bool later = w->pass_flags & kPassFrameHolds;
    CompositorEntry* next = entry->next;
    while (next && !entry_active(next)) next = next->next;
    w->background = (c->flags & kContextNoBackground) ? 0 : colour;
    if (!later && next && (next->transition_kind & 0xF) == kTransitionUnderlap) w->background = 0;
    if (later && (entry->transition_kind & 0xF) == kTransitionOverlap) w->background = 0;
    w->target = &c->work_maps[later ? kLaterEntryMap : kFrameMap];
    const uint32_t frame_background = (c->flags & kContextNoBackground) ? 0 : colour;
    const Status status = entry_passes_compose(w, entry);
    if (status != STATUS_OK) return status;
    if (w->pass_flags & kPassNothing) continue;
    if (later) entry_transition_mix(w, entry, previous, frame_background);
    if (!later) {
      if (w->pick >= 2) {
        c->selected_item = w->pick - 2;
        w->pick = 0;
      }
      w->pass_flags |= kPassFrameHolds;
    }
    previous = entry;
    w->pass_flags &= ~(kPassBlendStack | kPassTargetFilled | kPassBaseFilled | kPassCheckerBase);
  }
  return pending_layer_compose(w);
}

// Grey conversion of the frame when the display flags ask for it: from one channel (2 red,
// 3 green, 4 blue) or, for any other value, the luma.
void frame_grey(CompositorContext* context, int32_t width, int32_t height, bool frame16) {
  const uint32_t channel = (context->flags2 & kContext2GreyChannel) >> 25;
  if (!channel) return;
  uint32_t* frame = context->work_maps[kFrameMap].buffer;
  if (frame16) {
    pixel16_channel_view(reinterpret_cast<Pixel16*>(frame), int64_t(width) * height, int32_t(channel));
  } else {
    runs_monochrome_channel(frame, width, height, int32_t(channel));
  }
}

// Stereo modes 4 to 6 turn each eye grey before the two are merged.
bool grey_per_eye(const CompositorContext* context) {
  return context->stereo_mode >= 4 && context->stereo_mode <= 6 && (context->flags2 & kContext2StereoPair);
}

// The finished frame goes to the device: run-coded and colour-corrected for the display type,
// or, kept in 16-bit pixels, as it is.
Status frame_hand_over(CompositorContext* context, int32_t width, int32_t height, bool frame16) {
  FramebufferDevice* device = context->output;
  if (!frame16) context->flags &= ~kContextKeep16;
  device->head.picture.words = context->work_maps[kFrameMap].buffer;
  device->head.picture.form = frame16 ? kPicturePixel16 : kPictureRunCoded;
  device->head.width = width;
  device->head.height = height;
  if (!frame16 && context->display_type < 8)
    view_colour_apply(device, context->movie, int32_t(context->display_type));
  if (!device->head.control) return STATUS_OK;
  return device->head.control(device->head.target, kFbRender, 0);
}

// One pass of the frame (a field, an eye): every entry composed into map 3 at the composing size
// and the supersampled frame halved to the output size. Answers 0, 1000, or 41487 aborted.
Status frame_pass(FrameWalk* walk, int32_t width, int32_t height) {
  CompositorContext* c = walk->context;
  const uint32_t f2 = c->flags2;
  // The 16-bit renderer samples the pictures itself: no supersampling on its frames.
  const bool super = !renderer16(c);
  walk->width = width << (super && ((f2 & kContext2SuperWidth) || (f2 & kContext2SuperHeight)) ? 1 : 0);
  walk->height = height << (super && (f2 & kContext2SuperHeight) ? 1 : 0);
  walk->eye_mask = (f2 & kContext2StereoPair) ? ((f2 & kContext2LeftEye) ? 0x40u : 0x20u)
                   : (f2 & kContext2LeftEye)  ? 0x40u
                   : (f2 & kContext2RightEye) ? 0x20u
                                              : kEyeMono;
  // The device is told the output size and answers the buffer it needs; supersampled frames
  // need that much more, 16-bit frames at least two words a pixel.
  const int64_t device_words = (walk->pass_flags & kPassNothing) ? 0 : device_frame_words(c, width, height);
  const int64_t scale = int64_t(walk->width / width) * (walk->height / height);
  walk->frame_words = renderer16(c) ? std::max(device_words, 2 * int64_t(width) * height)
                                    : std::max(device_words * scale, int64_t(walk->width) * walk->height);
  walk->pass_flags &= kPassNothing;
  walk->countdown = c->selected_item;
  walk->probe_counter = 1;
  walk->list_count = 0;
  c->pending_layer = nullptr;
  const Status status = entries_compose(walk);
  if (status != STATUS_OK) return status;
  if (c->flags & kContextAbort) return kPixelNotVisible;
  if (walk->pass_flags & kPassNothing) return STATUS_OK;
  const bool transparent = c->flags & kContextNoBackground;
  if (walk->frame16 && !(walk->pass_flags & kPassFrameHolds)) {
    uint32_t* frame = work_map_reserve(c, kFrameMap, walk->frame_words);
    if (!frame) return STATUS_NO_MEMORY;
    render_transition(c, nullptr, reinterpret_cast<Pixel16*>(frame), nullptr, nullptr, walk->width,
                           walk->height, walk->aspect, 0, 0, transparent ? 0 : kBackgroundWhite, -1);
    walk->pass_flags |= kPassFrameHolds;
  }
  if (renderer16(c) && (walk->pass_flags & kPassFrameHolds)) {
    frame_finish16(walk);
    return STATUS_OK;
  }
  if (!(walk->pass_flags & kPassFrameHolds)) {
    uint32_t* frame = work_map_reserve(c, kFrameMap, walk->frame_words);
    if (!frame) return STATUS_NO_MEMORY;
    runs_put_uniform(frame, transparent ? kTransparentWord : kBackgroundWhite, walk->width, walk->height);
  }
  uint32_t* frame = c->work_maps[kFrameMap].buffer;
  if (walk->height != height) {
    (transparent ? runs_halve_width_alpha_gamma : runs_halve_width_gamma)(frame, width, walk->height);
    if (c->poll_callback) c->poll_callback(c);
    (transparent ? runs_halve_height_alpha_gamma : runs_halve_height_gamma)(frame, width, height);
  } else if (walk->width != width) {
    (transparent ? runs_halve_width_alpha : runs_halve_width)(frame, width, height);
  }
  if (walk->width != width && c->poll_callback) c->poll_callback(c);
  return STATUS_OK;
}

// The stereo bits of the display flags from the stereo mode.
void stereo_bits_set(CompositorContext* context) {
  uint32_t bits = 0;
  const int32_t mode = context->stereo_mode;
  if (mode == 1) bits = kContext2LeftEye;
  if (mode == 2) bits = kContext2RightEye;
  if ((mode >= 3 && mode <= 10) || mode == 13) bits = kContext2StereoPair | kContext2LeftEye;
  if (mode == 11 || mode == 12) bits = kContext2StereoPair | kContext2RightEye;
  context->flags2 = (context->flags2 & ~(kContext2StereoPair | kContext2LeftEye | kContext2RightEye |
                                         kContext2SecondEye)) | bits;
}

// The probe point moved for the frame's layout.
void probe_adjust(CompositorContext* context, int32_t width, int32_t height) {
  int32_t x = context->probe_x, y = context->probe_y;
  const int32_t mode = context->stereo_mode;
  if (mode >= 10 && mode <= 12) x = 2 * x - width;
  if (mode == 13) y = 2 * y;
  if (!(context->flags & kContextRenderer16)) {
    if (context->flags2 & (kContext2SuperWidth | kContext2SuperHeight)) x *= 2;
    if (context->flags2 & kContext2SuperHeight) y *= 2;
  }
  (void)height;
  context->probe_x_adjusted = x;
  context->probe_y_adjusted = y;
}

// Works the frame with a second buffer (a field, an eye) by the frame's pixel form: 16-bit
// pixels or 32-bit words.
void frame_pair(FrameWalk* walk, uint32_t* other, int32_t width, int32_t height, uint32_t flags,
                void (*wide)(Pixel16*, Pixel16*, int32_t, int32_t, uint32_t),
                void (*words)(uint32_t*, uint32_t*, int32_t, int32_t, uint32_t)) {
  uint32_t* frame = walk->context->work_maps[kFrameMap].buffer;
  if (walk->frame16) {
    wide(reinterpret_cast<Pixel16*>(frame), reinterpret_cast<Pixel16*>(other), width, height, flags);
  } else {
    words(frame, other, width, height, flags);
  }
}

// Moves one field (odd rows with kFieldOdd) of the frame into the field buffer or back.
void field_move(FrameWalk* walk, uint32_t* field, int32_t width, int32_t height, uint32_t flags) {
  frame_pair(walk, field, width, height, flags, pixel16_field_copy, image_field_copy);
}

// Both fields of an interlaced frame with motion between them: the first field's rows kept in
// map 11 while the second pass composes the frame again. Answers as frame_pass.
Status fields_compose(FrameWalk* walk, int32_t width, int32_t height) {
  CompositorContext* c = walk->context;
  const bool two_fields = (c->flags2 & kContext2Interlaced) && (c->flags2 & kContext2FieldMotion);
  Status status = frame_pass(walk, width, height);
  if (status != STATUS_OK || !two_fields || (walk->pass_flags & kPassNothing)) return status;
  const uint32_t odd = (c->flags2 & kContext2OddFirst) ? 1 : 0;
  const int32_t rows = odd ? height >> 1 : (height + 1) >> 1;
  const int64_t words = int64_t(rows) * width * (walk->frame16 ? 2 : 1);
  uint32_t* field = work_map_reserve(c, kFieldMap, words);
  if (!field) return STATUS_NO_MEMORY;
  field_move(walk, field, width, height, kFieldToHalf | odd);
  c->flags2 |= kContext2SecondField;
  status = frame_pass(walk, width, height);
  c->flags2 &= ~kContext2SecondField;
  if (status != STATUS_OK) return status;
  field_move(walk, c->work_maps[kFieldMap].buffer, width, height, odd);
  return STATUS_OK;
}

// The first eye of a stereo pair kept in the eye map, or the second merged with it into the
// frame (with kFieldSecondCall).
void eyes_merge(FrameWalk* walk, uint32_t* eye, int32_t width, int32_t height, uint32_t mode) {
  frame_pair(walk, eye, width, height, mode, pixel16_stereo_combine, field_convert);
}

// Reserves the map of the unpacked key frame; a new buffer forgets which key it held.
uint32_t* cache_key_map(CompositorContext* c, int32_t w, int32_t h) {
  uint32_t* before = c->work_maps[kCacheKeyMap].buffer;
  uint32_t* map = work_map_reserve(c, kCacheKeyMap, int64_t(w) * h);
  if (map != before) c->frame_cache_unpacked = 0;
  return map;
}

// Makes the key map hold the key frame of the handle, unpacked (a raw key is copied).
bool cache_key_unpack(CompositorContext* c, MemHandle key, int32_t w, int32_t h) {
  uint32_t* map = cache_key_map(c, w, h);
  if (!map) return false;
  if (c->frame_cache_unpacked == key) return true;
  const PrerenderedFrame* record = key ? prerendered_frame(key) : nullptr;
  if (!record) return false;
  if (record->words & kCacheRaw) {
    std::memcpy(map, prerendered_data(record), size_t(w) * size_t(h) * 4);
  } else {
    runs_unpack(prerendered_data(record), nullptr, map, w, h);
  }
  c->frame_cache_unpacked = key;
  return true;
}

// Shows the pre-rendered frame of the current cache node. Answers the device's answer, 1000, or
// 1004 when the node is gone after the output size was made anew.
Status cached_frame_show(CompositorContext* c) {
  FramebufferDevice* device = c->output;
  const auto* node = static_cast<const PrerenderedFrame*>(c->frame_cache_node);
  int32_t w = device->head.width, h = device->head.height;
  if (node->size != (uint32_t(w) << 16 | uint32_t(h))) {
    compositor_frame_size(c, nullptr);
    node = static_cast<const PrerenderedFrame*>(c->frame_cache_node);
    if (!node) return STATUS_DAMAGED;
    w = device->head.width, h = device->head.height;
  }
  const uint32_t flags = node->words;
  const uint32_t* data = prerendered_data(node);
  if (flags & kCacheDeviceForm) {
    device->head.picture.words = const_cast<uint32_t*>(data);
    return device->head.control ? device->head.control(device->head.target, kFbCacheDecode, 0) : STATUS_OK;
  }
  uint32_t* frame = work_map_reserve(c, kFrameMap, int64_t(w) * h);
  if (!frame || !cache_key_map(c, w, h)) return out_of_memory(c);
  uint32_t form = kPictureRunCoded;
  if (flags & kCacheRaw) {
    std::memcpy(frame, data, size_t(w) * size_t(h) * 4);
    if (flags & kCacheKeyUnpacked) {
      std::memcpy(c->work_maps[kCacheKeyMap].buffer, data, size_t(w) * size_t(h) * 4);
      c->frame_cache_unpacked = c->frame_cache_handle;
    }
    form = 0;
  } else if (flags & kCacheDelta) {
    if (!cache_key_unpack(c, node->link, w, h)) return out_of_memory(c);
    runs_unpack_diff(data, frame, c->work_maps[kCacheKeyMap].buffer, w, h);
  } else if (flags & kCacheKeyUnpacked) {
    runs_unpack(data, c->work_maps[kCacheKeyMap].buffer, frame, w, h);
    c->frame_cache_unpacked = c->frame_cache_handle;
  } else {
    runs_unpack(data, nullptr, frame, w, h);
  }
  device->head.picture.words = frame;
  device->head.picture.form = form;
  device->head.width = w;
  device->head.height = h;
  return device->head.control ? device->head.control(device->head.target, kFbRender, 0) : STATUS_OK;
}

}  // namespace

Status render_frame(CompositorContext* context) {
  if (context->flags & kContextAbort) return STATUS_OK;
  FramebufferDevice* device = context->output;
  // A pre-rendered frame is shown instead of composing one; the entries are still walked for
  // the frame-contents lists and the sound callback, drawing nothing.
  bool bookkeeping = false;
  if (context->frame_cache_node && !(context->flags & (kContextClapFrame | kContextRenderer16))) {
    if (!(context->flags & kContextComposeNothing)) {
      const Status status = cached_frame_show(context);
      if (status == STATUS_NO_MEMORY || status == STATUS_DAMAGED) return status;
    }
    if (context->poll_callback) context->poll_callback(context);
    if (context->flags & kContextAbort) return STATUS_OK;
    bookkeeping = true;
  }
  if (context->frame_cache_node && !context->layer_names && !context->sound_item_callback) return STATUS_OK;
  const int32_t width = device->head.width, height = device->head.height;
  if (context->flags & kContextClapFrame) {
    clap_frame_draw(context);
    if (context->flags & kContextOutOfMemory) return STATUS_NO_MEMORY;
    context->flags &= ~kContextKeep16;
    frame_grey(context, width, height, false);
    return frame_hand_over(context, width, height, false);
  }
  if (width <= 0 || height <= 0) return STATUS_OK;

  FrameWalk walk{};
  walk.context = context;
  walk.aspect = uint32_t(device->aspect);
  walk.frame16 = renderer16(context);
  const bool keep16 = walk.frame16 && (context->flags & kContextKeep16);
  if (context->flags2 & kContext2Pick) probe_adjust(context, width, height);
  if (bookkeeping || (context->flags & kContextComposeNothing)) walk.pass_flags |= kPassNothing;
  current_entry_update(context);
  if ((context->flags & kContextStartCallback) && context->start_callback &&
      (!context->start_entry || !entry_active(context->start_entry)))
    context->start_callback(context);
  if (context->layer_names && context->layer_list_capacity > 0) context->layer_names[0] = nullptr;
  stereo_bits_set(context);
  const bool transparent = context->flags & kContextNoBackground;
  const uint32_t frame_background =
      transparent ? 0 : context->current_entry ? context->current_entry->background : kBackgroundWhite;
  const uint32_t stereo_mode = uint32_t(context->stereo_mode) | (transparent ? kFieldKeepAlpha : 0);
  const int64_t eye_words = int64_t(width) * height * (walk.frame16 ? 2 : 1);
  for (;;) {
    const Status status = fields_compose(&walk, width, height);
    if (status == kPixelNotVisible || (context->flags & kContextAbort)) return STATUS_OK;
    if (status != STATUS_OK) return out_of_memory(context);
    if (walk.pass_flags & kPassNothing) return STATUS_OK;
    // A frame of the 16-bit renderer has its bars already.
    if (!renderer16(context) && (context->flags & (kContextBarsBeside | kContextBarsAbove)))
      frame_bars_draw(context, frame_background);
    edges_smooth(context, width, height, walk.frame16);
    frame_overlays_draw(context, frame_background);
    if (!(context->flags2 & kContext2StereoPair)) break;
    if (grey_per_eye(context)) frame_grey(context, width, height, walk.frame16);
    const bool second = context->flags2 & kContext2SecondEye;
    uint32_t* eye = second ? context->work_maps[kEyeMap].buffer : work_map_reserve(context, kEyeMap, eye_words);
    if (!eye) return STATUS_NO_MEMORY;
    eyes_merge(&walk, eye, width, height, stereo_mode | (second ? kFieldSecondCall : 0));
    if (second) break;
    context->flags2 = (context->flags2 & ~kContext2SecondField) ^
                      (kContext2LeftEye | kContext2RightEye | kContext2SecondEye);
  }
  if (!grey_per_eye(context)) frame_grey(context, width, height, walk.frame16);
  if (walk.frame16 && !keep16) {
    uint32_t* frame = context->work_maps[kFrameMap].buffer;
    render_grain_noise(context, reinterpret_cast<Pixel16*>(frame), width, height,
                     grain_pairing(context->stereo_mode));
    compress_runs(frame, width, height);
  }
  return frame_hand_over(context, width, height, keep16);
}
