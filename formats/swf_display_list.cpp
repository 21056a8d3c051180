// The display list of the structured SWF export. The collect pass records, for every step of the
// compositor, which character each slot shows: slot 0 the frame's background rectangle (a clip
// layer over every depth), per entry of a group a matte slot, a background slot and, for each
// column layer, a matte slot and a picture slot; a clapper step uses slot 2. The emit pass then
// defines every character once and writes each frame's PlaceObject2 and RemoveObject2 tags on
// the depths (slot + 1), placing pictures where the camera puts them and carrying colour changes
// as colour transforms.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "compositor/compositor_flags.h"
#include "compositor/entry_transitions.h"
#include "compositor/frame_size.h"
#include "compositor/frame_walk.h"
#include "compositor/level_values.h"
#include "compositor/picture_placement.h"
#include "formats/swf_export.h"
#include "formats/swf_shape.h"
#include "formats/swf_sound.h"
#include "foundation/byte_order.h"
#include "image/run_coded_image.h"
#include "player/picture_io.h"
#include "raster/level_colour.h"
#include "renderer/frame_overlays.h"
#include "scene/attribute_chain.h"
#include "scene/exposure_column.h"
#include "scene/object_store.h"
#include "scene/picture_swap.h"

namespace {

constexpr uint32_t kKeyNoPicture = 2040;
constexpr uint64_t kEntryWarnings = 0x10000 | 0x20000 | 0x80000 | 0x100000;
constexpr uint32_t kLevelWarnings = 0x60;
constexpr uint32_t kLayerWarnings = kLayerMaskKind | kLayerPathItem;
constexpr uint32_t kMatteWarnings = 0x8000 | 0x80000;
constexpr int32_t kMatteKind = 10;

uint32_t transition_kind(const CompositorEntry* e) { return e->transition_kind & 0xF; }

SwfExportJob* job_of(CompositorContext* c) { return static_cast<SwfExportJob*>(c->user_data); }

bool collecting(const SwfExportJob* job) {
  return job->phase == kSwfCollect || job->phase == kSwfFileCollect;
}

bool entry_in_range(const SwfExportJob* job, const CompositorEntry* e) {
  return e->xsheet && e->start < job->end_frame && e->end >= job->first_frame;
}

int32_t layer_count(const CompositorEntry* e) {
  int32_t n = 0;
  for (const ColumnLayer* l = e->layers; l; l = l->next) ++n;
  return n;
}

// Each entry's first slot: entries of a group (each overlapping an earlier one) lie side by
// side, a new group starts at slot 0 again. The record size is the largest group's.
Status slots_plan(SwfExportJob* job) {
  int32_t n = 0;
  for (CompositorEntry* e = job->context.entry_list; e; e = e->next) ++n;
  job->entry_slots = static_cast<int32_t*>(std::calloc(size_t(n ? n : 1), sizeof(int32_t)));
  if (!job->entry_slots) return STATUS_NO_MEMORY;
  job->entry_count = n;
  int32_t i = 0, p = 0, largest = 3;
  uint32_t end_so_far = 0;
  bool any = false;
  for (CompositorEntry* e = job->context.entry_list; e; e = e->next, ++i) {
    if (!entry_in_range(job, e)) {
      job->entry_slots[i] = -1;
      continue;
    }
    if (!any || e->start >= end_so_far) {
      e->flags |= 0x200;
      p = 0;
    } else {
      e->flags &= ~uint64_t(0x200);
    }
    any = true;
    job->entry_slots[i] = p;
    p += 2 + 2 * layer_count(e);
    largest = std::max(largest, p);
    end_so_far = std::max(end_so_far, e->end);
  }
  job->slot_count = largest;
  return STATUS_OK;
}

SwfCharacter** record_at(const SwfFrameBlock* block, int32_t index, int32_t slots) {
  return block->slots + size_t(index) * size_t(slots);
}

SwfCharacter** record_take(SwfExportJob* job) {
  const int32_t index = int32_t(job->frames_recorded % kSwfFramesPerBlock);
  if (index == 0) {
    auto* block = static_cast<SwfFrameBlock*>(std::calloc(1, sizeof(SwfFrameBlock)));
    if (!block) return nullptr;
    block->slots = static_cast<SwfCharacter**>(
        std::calloc(size_t(kSwfFramesPerBlock) * size_t(job->slot_count), sizeof(SwfCharacter*)));
    if (!block->slots) {
      std::free(block);
      return nullptr;
    }
    if (job->frame_last) job->frame_last->next = block;
    else job->frame_first = block;
    job->frame_last = block;
  }
  job->frames_recorded += 1;
  return record_at(job->frame_last, index, job->slot_count);
}

SwfCharacter* character_take(SwfExportJob* job) {
  if (!job->character_blocks || job->character_free == 0) {
    auto* block = static_cast<SwfCharacterBlock*>(std::calloc(1, sizeof(SwfCharacterBlock)));
    if (!block) return nullptr;
    block->next = job->character_blocks;
    job->character_blocks = block;
    job->character_free = kSwfCharactersPerBlock;
  }
  SwfCharacter* ch = &job->character_blocks->records[--job->character_free];
  *ch = SwfCharacter{};
  job->characters_total += 1;
  return ch;
}

void depth_note(SwfExportJob* job, int32_t slot) {
  job->depth_count = std::max(job->depth_count, slot + 1);
}

}  // namespace

Status swf_character_special(SwfExportJob* job, const CompositorEntry* entry,
                             SwfCharacter** slot) {
  if (entry && job->background) {
    *slot = job->background;
    return STATUS_OK;
  }
  SwfCharacter* ch = character_take(job);
  if (!ch) return STATUS_NO_MEMORY;
  ch->key = kKeyNoPicture;
  ch->width = job->out.width;
  ch->height = job->out.height;
  ch->colour = SwfColourState{255, 0, 0, false};
  if (entry) {
    ch->flags = kSwfCharBackground;
    job->background = ch;
  }
  *slot = ch;
  return STATUS_OK;
}

namespace {

const void* palette_holder(MemHandle chain, const void* owner) {
  return chain && attribute_find_simple(chain, 'P', 101, nullptr) ? owner : nullptr;
}

bool colour_equal(const SwfColourState& a, const SwfColourState& b) {
  return a.opacity == b.opacity && a.multiply == b.multiply && a.offset == b.offset &&
         a.flat == b.flat;
}

bool flat_layer(const ColumnLayer* layer) {
  return (layer->layer_flags & kLayerShadow) || layer->kind != 0;
}

// The sublayers (0-7) the picture's stored data blocks hold, one bit each.
uint8_t picture_sublayers(const AttributeRecord* head) {
  uint8_t used = 0;
  for (AttributeRecord* r = attribute_record(head->next); r; r = attribute_record(r->next)) {
    if (r->tag == 'F') used |= uint8_t(1u << ((r->subtag >> 3) & 7));
  }
  return used;
}

// The picture's size from its header: the full size for a reduced proxy, whose header is longer
// than 163 bytes and marked 0x40; 320 x 200 when the header tells nothing.
void picture_header_size(const AttributeRecord* head, int32_t* width, int32_t* height) {
  *width = 320;
  *height = 200;
  auto* h = static_cast<const uint8_t*>(attribute_find_simple(head->next, 'H', 0, nullptr));
  if (!h) return;
  uint32_t w = 0, ht = 0;
  if (!picture_header_full_size(h, attribute_header(const_cast<uint8_t*>(h))->size, &w, &ht)) return;
  if (w > 0 && ht > 0) {
    *width = int32_t(w);
    *height = int32_t(ht);
  }
}

}  // namespace

Status swf_character_add(SwfExportJob* job, ColumnLayer* layer, CompositorEntry* entry,
                         AttributeRecord* head, SwfCharacter** slot, uint32_t frame) {
  SceneRecord* scene = entry->xsheet->scene;
  ColumnEntry* level = layer->level;
  const uint32_t object = head->size & ~0xFFFu;
  const uint32_t key = uint32_t(picture_sublayers(head) & layer->sublayer_mask) * 8 +
                       (level->settings[6] >> 5);
  const void* sources[2] = {palette_holder(level->attributes, level),
                            palette_holder(scene->attributes, scene)};
  if (!sources[0]) sources[0] = palette_holder(entry->xsheet->attributes, entry->xsheet);
  SwfColourState colour;
  uint8_t blend;
  if (swf_layer_colour_state(&colour, &blend, job->context.flags, entry, layer) != STATUS_OK) {
    swf_export_warn(job, layer, frame);
  }
  SwfCharacter** bucket = &job->buckets[(object >> 12) & 0xFF];
  for (SwfCharacter* ch = *bucket; ch; ch = ch->hash_next) {
    if (ch->object != object || ch->key != key || ch->scene != scene ||
        ch->palette_sources[0] != sources[0] || ch->palette_sources[1] != sources[1] ||
        ch->blend != blend)
      continue;
    if (!colour_equal(ch->colour, colour)) ch->flags |= kSwfCharVaries;
    if (!flat_layer(layer)) ch->flags &= ~kSwfCharFlat;
    *slot = ch;
    return STATUS_OK;
  }
  SwfCharacter* ch = character_take(job);
  if (!ch) return STATUS_NO_MEMORY;
  ch->object = object;
  ch->key = key;
  ch->scene = scene;
  ch->palette_sources[0] = sources[0];
  ch->palette_sources[1] = sources[1];
  ch->level = level;
  ch->xsheet = entry->xsheet;
  ch->blend = blend;
  ch->colour = colour;
  if (flat_layer(layer)) ch->flags |= kSwfCharFlat;
  picture_header_size(head, &ch->width, &ch->height);
  ch->hash_next = *bucket;
  *bucket = ch;
  *slot = ch;
  return STATUS_OK;
}

namespace {

// The object the layer's current cell names, or null.
AttributeRecord* layer_item(const ColumnLayer* layer) {
  if (layer->item) return object_head(layer->item);
  const uint32_t code = layer->cell_resolved;
  if (!cell_is_id(code) || !layer->entry || !layer->entry->xsheet) return nullptr;
  ObjectSlot* slot = object_slot_find(layer->entry->xsheet->scene, code);
  return slot ? object_head(slot) : nullptr;
}

// The first entry active at a frame becomes the current one, and the frame takes its size.
void current_entry_set(CompositorContext* c, CompositorEntry* e) {
  if (c->current_entry == e) return;
  if (c->current_entry) c->current_entry->flags &= ~kEntryCurrent;
  if (!c->renderer) compositor_frame_size(c, e);
  e->flags |= kEntryCurrent;
  c->current_entry = e;
}

// A later entry active at the same frame is a transition: the file can only show a key-matte
// transition, through the entry's matte as a clip layer over its depths; it shows in its
// background colour otherwise.
Status transition_collect(SwfExportJob* job, CompositorEntry* e, SwfCharacter** record,
                          int32_t p) {
  const uint32_t frame = job->context.frame;
  swf_export_warn(job, nullptr, frame);
  if (!(e->flags & kEntryBackgroundKnown)) entry_background_get(e);
  if (transition_kind(e) != kTransitionKeyMask) return STATUS_OK;
  ColumnLayer* matte = swf_matte_layer_find(e, nullptr);
  AttributeRecord* head = matte ? layer_item(matte) : nullptr;
  if (!head) return STATUS_OK;
  if (Status status = swf_character_add(job, matte, e, head, &record[p], frame)) return status;
  depth_note(job, p);
  return STATUS_OK;
}

// Records the frame the compositor is at.
Status collect(SwfExportJob* job) {
  CompositorContext* c = &job->context;
  if (c->flags & kContextAbort) return STATUS_DENIED;
  if (!job->slot_count) {
    if (Status status = slots_plan(job)) return status;
  }
  SwfCharacter** record = record_take(job);
  if (!record) return STATUS_NO_MEMORY;
  if (c->flags & kContextClapFrame) {
    depth_note(job, 2);
    return swf_character_special(job, nullptr, &record[2]);
  }
  const bool keep_alpha = c->flags & kContextNoBackground;
  const uint32_t frame = c->frame;
  const bool level_file = job->phase == kSwfFileCollect;
  if (!keep_alpha) {
    if (Status status = swf_character_special(job, c->entry_list, &record[0])) return status;
    depth_note(job, 0);
  }
  bool first_active = true;
  int32_t i = 0;
  for (CompositorEntry* e = c->entry_list; e; e = e->next, ++i) {
    const int32_t p = i < job->entry_count ? job->entry_slots[i] : -1;
    if (p < 0 || (e->flags & kEntryInactive) || frame < e->start || frame >= e->end) continue;
    if (!first_active) {
      if (Status status = transition_collect(job, e, record, p)) return status;
      continue;
    }
    first_active = false;
    current_entry_set(c, e);
    if (!(e->flags & kEntryBackgroundKnown)) entry_background_get(e);
    if (!keep_alpha) {
      if (Status status = swf_character_special(job, e, &record[p + 1])) return status;
      depth_note(job, p + 1);
    }
    if (e->flags & kEntryWarnings) swf_export_warn(job, nullptr, frame);
    int32_t k = 0;
    for (ColumnLayer* layer = e->layers; layer; layer = layer->next, ++k) {
      if (level_file && layer != job->file_layer) continue;
      if (ColumnLayer* matte = swf_matte_layer_find(e, layer)) {
        if (AttributeRecord* head = layer_item(matte)) {
          if (Status status = swf_character_add(job, matte, e, head, &record[p + 2 + 2 * k], frame))
            return status;
          depth_note(job, p + 2 + 2 * k);
        }
      }
      AttributeRecord* head = layer_item(layer);
      if (!head) continue;
      if (head->tag == 'X') {
        swf_export_warn(job, layer, frame);
        continue;
      }
      if (head->tag != 'P') continue;
      if (layer->level->flags & kLevelWarnings) swf_export_warn(job, layer, frame);
      if (layer->kind != 0) continue;
      if (layer->layer_flags & kLayerWarnings) swf_export_warn(job, layer, frame);
      if (Status status = swf_character_add(job, layer, e, head, &record[p + 3 + 2 * k], frame))
        return status;
      depth_note(job, p + 3 + 2 * k);
    }
  }
  return STATUS_OK;
}

// The next character not yet defined, in record order (newest block first, each from the last
// record handed out).
SwfCharacter* next_undefined(SwfExportJob* job) {
  while (job->define_block) {
    if (job->define_index < kSwfCharactersPerBlock) {
      SwfCharacter* ch = &job->define_block->records[job->define_index++];
      if (!(ch->flags & kSwfCharDefined)) return ch;
      continue;
    }
    job->define_block = job->define_block->next;
    job->define_index = 0;
  }
  return nullptr;
}

// The picture of the character drawn into the state's pixel map: its sublayers, masked by its
// blend flags, at its full size.
Status picture_character_draw(SwfExportJob* job, SwfCharacter* ch, AttributeRecord* head,
                              PictureIoContext* io) {
  // The key holds the sublayer set in bits 3-10, where the layer options take it.
  io->layer_options = ch->key & kPictureIoAllLayers;
  job->picture.requested = int64_t(ch->width) * ch->height;
  if (!pixmap_reserve(&job->picture)) return STATUS_NO_MEMORY;
  io->destination = job->picture.buffer;
  io->width = ch->width;
  io->height = ch->height;
  uint32_t aspect = 0;
  return picture_to_pixmap(io, nullptr, head, &aspect, kPictureIoNoBackground, ch->blend, nullptr);
}

Status picture_character_define(SwfExportJob* job, SwfCharacter* ch) {
  ObjectSlot* slot = ch->scene ? object_slot_find(ch->scene, ch->object) : nullptr;
  AttributeRecord* head = slot ? object_head(slot) : nullptr;
  if (!head) return STATUS_DAMAGED;
  // A picture kept reduced in memory is read back in full for its definition.
  const bool swapped = job->context.flags & kContextSwapProxies;
  if (swapped) picture_swap_in(ch->scene, ch->object);
  PictureIoContext io;
  picture_io_context_init(&io, ch->level, ch->xsheet, ch->scene);
  Status status = picture_character_draw(job, ch, head, &io);
  if (status == STATUS_OK) {
    uint32_t* px = io.buffer;
    const int32_t w = io.width, h = io.height;
    if (!(io.flags & kPictureIoRunCoded)) compress_runs(px, w, h);
    const bool varies = ch->flags & kSwfCharVaries;
    if (!varies || (ch->flags & kSwfCharFlat)) {
      // The colour the level is shown in goes into the shape itself.
      if (ch->colour.flat) {
        runs_set_colour(px, ch->colour.offset & 0xFFFFFF, w, h);
      } else if (ch->colour.offset || ch->colour.multiply) {
        runs_channel_range(px, ch->colour.multiply, ch->colour.offset, w, h);
      }
      if (!varies && ch->colour.opacity < 255) runs_opacity(px, 0, ch->colour.opacity, w, h);
    }
    status = swf_picture_start(&job->out, px, w, h, true);
  }
  picture_io_context_free(&io);
  if (swapped) picture_release(ch->scene, ch->object, 0);
  return status;
}

// The character's definition ended with the status, or goes on in the steps after (102).
Status character_defined(SwfExportJob* job, SwfCharacter* ch, Status status) {
  job->defining = status == STATUS_CONTINUE ? ch : nullptr;
  if (status == STATUS_CONTINUE) return STATUS_OK;
  if (status != STATUS_OK) return status;
  ch->flags |= kSwfCharDefined;
  job->characters_defined += 1;
  return STATUS_OK;
}

Status character_define(SwfExportJob* job, SwfCharacter* ch) {
  CompositorContext* c = &job->context;
  ch->id = uint16_t(job->out.next_id);
  Status status;
  if (ch->flags & kSwfCharBackground) {
    status = swf_picture_define(&job->out, nullptr, 0, 0, false);
  } else if (!ch->object) {
    clap_frame_draw(c);
    if (c->flags & kContextOutOfMemory) return STATUS_NO_MEMORY;
    status = swf_picture_start(&job->out, c->work_maps[kFrameMap].buffer, job->out.width,
                               job->out.height, true);
  } else {
    status = picture_character_define(job, ch);
  }
  return character_defined(job, ch, status);
}

void full_frame(const SwfExportJob* job, int32_t points[6]) {
  const int32_t p[6] = {0, 0, 4 * job->out.width, 0, 0, 4 * job->out.height};
  std::memcpy(points, p, sizeof p);
}

Status place(SwfExportJob* job, int32_t slot, const SwfCharacter* ch, const int32_t points[6],
             const SwfColourState* colour, int32_t clip) {
  int32_t matrix[6];
  swf_matrix_from_points(points, ch->width, ch->height, matrix);
  const uint16_t depth = uint16_t(slot + 1);
  return swf_place_object(&job->out, &job->depths[depth], depth, ch->id, matrix, colour,
                          uint16_t(clip));
}

// Where the camera puts the layer's picture, in quarter pixels. 1004 when it cannot tell.
Status picture_points(SwfExportJob* job, CompositorEntry* e, ColumnLayer* layer,
                      int32_t points[6]) {
  CompositorContext* c = &job->context;
  AttributeRecord* head = layer_item(layer);
  if (!head) return STATUS_DAMAGED;
  ResampleRequest r{};
  r.dest_width = job->out.width;
  r.dest_height = job->out.height;
  uint32_t aspect = 0;
  if (picture_placement_compute(e, &r, layer, head, &aspect, uint32_t(c->output->aspect),
                                c->frame_aspect, 0) != STATUS_OK)
    return STATUS_DAMAGED;
  const int64_t v[6] = {r.x0, r.y0, r.x1, r.y1, r.x2, r.y2};
  for (int i = 0; i < 6; ++i) points[i] = int32_t(std::clamp<int64_t>(v[i] * 4, -(1 << 28), 1 << 28));
  return STATUS_OK;
}

Status layer_place(SwfExportJob* job, CompositorEntry* e, ColumnLayer* layer, int32_t slot,
                   const SwfCharacter* ch, bool matte, int32_t clip) {
  int32_t points[6];
  if (Status status = picture_points(job, e, layer, points)) return status;
  if (!(ch->flags & kSwfCharVaries)) return place(job, slot, ch, points, nullptr, clip);
  SwfColourState colour;
  uint8_t blend;
  swf_layer_colour_state(&colour, &blend, job->context.flags, e, layer);
  if (matte || (colour.flat && (ch->flags & kSwfCharFlat))) {
    // A matte shows only its opacity; a flat character carries its colour in the shape.
    colour.multiply = colour.offset = 0;
    colour.flat = false;
  }
  return place(job, slot, ch, points, &colour, clip);
}

Status slot_clear(SwfExportJob* job, int32_t slot) {
  const uint16_t depth = uint16_t(slot + 1);
  if (!job->depths[depth].character) return STATUS_OK;
  return swf_remove_object(&job->out, &job->depths[depth], depth);
}

// A matte whose level the file cannot carry as it is shows the warning.
void matte_warn(SwfExportJob* job, const ColumnLayer* matte) {
  if (matte->level && (matte->level->flags & kMatteWarnings)) {
    swf_export_warn(job, matte, job->context.frame);
  }
}

// The entry's own opacity: how far it has come in through its transition, 255 outside one.
uint8_t entry_opacity(const CompositorEntry* e) {
  return e->transition_progress >= 0xFFFF ? 255 : uint8_t(e->transition_progress >> 8);
}

// Slot p of an entry: at depth 1 the frame's background rectangle, a full-frame clip layer over
// every depth; elsewhere the matte a transition comes in through, clipping the entry's depths.
Status entry_matte_emit(SwfExportJob* job, CompositorEntry* e, int32_t p, SwfCharacter* ch,
                        bool* used) {
  if (ch->flags & kSwfCharBackground) {
    int32_t points[6];
    full_frame(job, points);
    const SwfColourState colour{entry_opacity(e), 0, 0, false};
    if (Status status = place(job, p, ch, points, &colour, job->depth_count)) return status;
    used[p] = true;
    return STATUS_OK;
  }
  ColumnLayer* matte = swf_matte_layer_find(e, nullptr);
  if (!matte) return STATUS_OK;
  matte_warn(job, matte);
  int32_t points[6];
  if (Status status = picture_points(job, e, matte, points)) return status;
  const int32_t depth = p + 1;
  if (Status status = place(job, p, ch, points, nullptr, depth + 1 + 2 * layer_count(e)))
    return status;
  used[p] = true;
  return STATUS_OK;
}

// The display-list changes of one entry's slots.
Status entry_emit(SwfExportJob* job, CompositorEntry* e, int32_t p, SwfCharacter** record,
                  bool* used) {
  const bool keep_alpha = job->context.flags & kContextNoBackground;
  int32_t frame_points[6];
  full_frame(job, frame_points);
  if (SwfCharacter* ch = record[p]; ch && !keep_alpha) {
    if (Status status = entry_matte_emit(job, e, p, ch, used)) return status;
  }
  int32_t k = 0;
  for (ColumnLayer* layer = e->layers; layer; layer = layer->next, ++k) {
    const int32_t matte_slot = p + 2 + 2 * k, picture_slot = p + 3 + 2 * k;
    if (SwfCharacter* ch = record[matte_slot]) {
      ColumnLayer* matte = swf_matte_layer_find(e, layer);
      if (matte) {
        matte_warn(job, matte);
        if (Status status = layer_place(job, e, matte, matte_slot, ch, true, picture_slot + 1))
          return status;
        used[matte_slot] = true;
      }
    }
    if (SwfCharacter* ch = record[picture_slot]) {
      if (Status status = layer_place(job, e, layer, picture_slot, ch, false, 0)) return status;
      used[picture_slot] = true;
    }
  }
  if (SwfCharacter* ch = record[p + 1]; ch && !keep_alpha) {
    const uint32_t background = e->background & 0xFFFFFF;
    const uint8_t opacity = transition_kind(e) == kTransitionKeyMask ? 255 : entry_opacity(e);
    const SwfColourState colour{opacity, 0, background, false};
    if (Status status = place(job, p + 1, ch, frame_points, &colour, 0)) return status;
    used[p + 1] = true;
  }
  return STATUS_OK;
}

Status frame_write(SwfExportJob* job, SwfCharacter** record) {
  CompositorContext* c = &job->context;
  const int32_t depth_count = job->depth_count;
  bool* used = static_cast<bool*>(std::calloc(size_t(depth_count) + 2, sizeof(bool)));
  if (!used) return STATUS_NO_MEMORY;
  Status status = STATUS_OK;
  int32_t i = 0;
  for (CompositorEntry* e = c->entry_list; e && status == STATUS_OK; e = e->next, ++i) {
    const int32_t p = i < job->entry_count ? job->entry_slots[i] : -1;
    if (p >= 0) status = entry_emit(job, e, p, record, used);
  }
  for (int32_t slot = 0; slot < depth_count && status == STATUS_OK; ++slot) {
    if (!used[slot]) status = slot_clear(job, slot);
  }
  std::free(used);
  return status;
}

}  // namespace

Status swf_layer_colour_state(SwfColourState* state, uint8_t* blend, uint32_t options,
                              const CompositorEntry* entry, const ColumnLayer* layer) {
  *state = SwfColourState{255, 0, 0, false};
  *blend = kPictureIoNoMask;
  if (!layer) return STATUS_OK;
  // The layer's mask mode: both mode bits mean no mask; otherwise the mode with its sublayer.
  const uint8_t b = layer->self_mask;
  *blend = (b & kPictureIoNoMask) == kPictureIoNoMask ? kPictureIoNoMask : uint8_t(b & 0x8F);
  if (!(options & kContextNoFocus) && (layer->layer_flags & kLayerSwitchedOff)) {
    return STATUS_NONE;
  }
  if (options & kContextNoOpacity) return STATUS_OK;
  CompositorContext* context = entry->context;
  if (!context) {
    state->opacity = layer->opacity;
    return STATUS_OK;
  }
  const LevelValues v = level_values_read(context, entry, layer, kValuesLayer);
  state->opacity = v.opacity;
  if (v.opacity == 0) return STATUS_OK;
  if (layer->layer_flags & kLayerShadow) {
    // A flat-colour layer shows every pixel in its tint: the colour becomes the add term.
    state->offset = uint32_t(layer->tint[0]) << 16 | uint32_t(layer->tint[1]) << 8 | layer->tint[2];
    state->flat = true;
  } else {
    state->multiply = v.colour & 0xFFFFFF;
    state->offset = v.dark_colour & 0xFFFFFF;
  }
  // A focus blur or an alpha curve has no place in the file: the level shows sharp and whole.
  const bool blurred = !(options & kContextNoFocus) && v.blur != 0;
  const bool curved = v.alpha_curve != 0;
  return blurred || curved ? STATUS_NONE : STATUS_OK;
}

ColumnLayer* swf_matte_layer_find(CompositorEntry* entry, ColumnLayer* layer) {
  if (!(entry->flags & kEntryMask)) return nullptr;
  const uint32_t* mattes = entry->effects.mask_groups;
  uint32_t wanted[4];
  for (int i = 0; i < 4; ++i) wanted[i] = layer ? (layer->groups[i] & mattes[i]) : mattes[i];
  if (!(wanted[0] | wanted[1] | wanted[2] | wanted[3])) return nullptr;
  for (ColumnLayer* l = entry->layers; l; l = l->next) {
    if (l == layer || !l->level || (l->layer_flags & kLayerSwitchedOff)) continue;
    if (!group_set_has(wanted, level_own_group(l->level))) continue;
    const bool kind_fits = layer ? (l->kind != 2 && l->kind != kMatteKind) : l->kind == kMatteKind;
    AttributeRecord* head = layer_item(l);
    if (kind_fits && head && head->tag == 'P') return l;
  }
  return nullptr;
}

Status swf_frame_hook(CompositorContext* c) {
  SwfExportJob* job = job_of(c);
  if (collecting(job)) return collect(job);
  const bool sounds_pending = (job->out.flags & kSwfHasSound) && !(job->out.flags & kSwfSoundsDefined);
  if (sounds_pending || job->characters_defined < job->characters_total) {
    // The definitions come first, one a run step; this frame is written after them.
    job->out.flags &= ~kSwfAdvance;
    return STATUS_OK;
  }
  return swf_frame_emit(job);
}

Status swf_frame_emit(SwfExportJob* job) {
  SwfExport* s = &job->out;
  CompositorContext* c = &job->context;
  if (job->defining) return character_defined(job, job->defining, swf_picture_step(s));
  if (SwfCharacter* ch = next_undefined(job)) return character_define(job, ch);
  if (!job->depths) {
    job->depths = static_cast<SwfDepthState*>(
        std::calloc(size_t(job->depth_count) + 2, sizeof(SwfDepthState)));
    if (!job->depths) return STATUS_NO_MEMORY;
    job->emit_block = job->frame_first;
  }
  for (; job->pending_shows > 0; --job->pending_shows) {
    if (Status status = swf_show_frame(s)) return status;
  }
  const uint32_t hold = c->hold ? c->hold : 1;
  s->flags |= kSwfAdvance;
  if (job->frames_emitted >= job->frames_recorded || !job->emit_block) return STATUS_OK;
  const int32_t index = int32_t(job->frames_emitted % kSwfFramesPerBlock);
  SwfCharacter** record = record_at(job->emit_block, index, job->slot_count);
  job->frames_emitted += 1;
  if (index + 1 == kSwfFramesPerBlock) job->emit_block = job->emit_block->next;
  if ((s->flags & kSwfClappers) && record[2] && !record[2]->object &&
      !(record[2]->flags & kSwfCharBackground)) {
    int32_t points[6];
    full_frame(job, points);
    const SwfColourState colour{255, 0, 0, false};
    if (Status status = place(job, 2, record[2], points, &colour, 0)) return status;
    c->flags &= ~kContextClapFrame;
    s->flags &= ~kSwfClappers;
    job->pending_shows = (s->frame_rate + 128) / 256;
    // The clapper's own frame comes before the second: the sounds wait for both.
    s->sound_countdown = job->pending_shows + 1;
    return swf_show_frame(s);
  }
  if (Status status = frame_write(job, record)) return status;
  job->pending_shows = hold - 1;
  return swf_show_frame(s);
}

void swf_export_release_file(SwfExportJob* job) {
  for (SwfFrameBlock* b = job->frame_first; b;) {
    SwfFrameBlock* next = b->next;
    std::free(b->slots);
    std::free(b);
    b = next;
  }
  job->frame_first = job->frame_last = job->emit_block = nullptr;
  job->frames_recorded = job->frames_emitted = 0;
  for (SwfCharacterBlock* b = job->character_blocks; b;) {
    SwfCharacterBlock* next = b->next;
    std::free(b);
    b = next;
  }
  job->character_blocks = nullptr;
  job->character_free = 0;
  job->background = nullptr;
  job->defining = nullptr;
  job->define_block = nullptr;
  job->define_index = 0;
  job->characters_defined = job->characters_total = 0;
  std::memset(job->buckets, 0, sizeof job->buckets);
  std::free(job->depths);
  job->depths = nullptr;
  std::free(job->entry_slots);
  job->entry_slots = nullptr;
  job->entry_count = 0;
  job->slot_count = 0;
  job->depth_count = 0;
  job->pending_shows = 0;
  swf_sound_spans_release(&job->out);
  swf_shape_release(&job->out);
}
