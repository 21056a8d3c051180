// The whole-picture operations: a new chain built from the current item's chain, chunk by chunk,
// and stored under the name field's name.
#include "capture/picture_item_operation.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include "camera/pegbar.h"
#include "capture/canvas_buffers.h"
#include "capture/canvas_load.h"
#include "capture/item_switch.h"
#include "capture/picture_registration.h"
#include "capture/picture_undo.h"
#include "capture/reference_merge.h"
#include "capture/sublayers.h"
#include "capture/whole_picture_transforms.h"
#include "foundation/byte_order.h"
#include "foundation/number_text.h"
#include "image/picture_data.h"
#include "image/pixel_map.h"
#include "image/run_coded_image.h"
#include "paint/picture_window_state.h"
#include "raster/turns_mirrors.h"
#include "scene/attribute_chain.h"
#include "scene/fixed17.h"
#include "scene/item_delete.h"
#include "scene/object_paths.h"
#include "scene/picture_header.h"
#include "scene/picture_swap.h"
#include "scene/scene_notify.h"
#include "scene/scene_record.h"
#include "scene/undo_journal.h"

namespace {

// Its upper two bytes are zero, so has_palette_refs does not take this word for a palette
// reference.
constexpr uint32_t kTransparent = 0xFFFF;
// The batch path copies this many bytes from saved_name to name in one go, so both buffers must be
// at least this large.
constexpr int32_t kNameBytes = 500;
// Bits of header byte 6: the first says that byte 7 holds a layer set, the second that a peg line
// is stored at bytes 8 to 23.
constexpr uint8_t kHeaderLayerSet = 0x10, kHeaderPegLine = 0x80;
// The sizes add up: three 16-bit numbers and two bytes make 8, four 4-byte line coordinates bring
// it to 24, and the camera's 136 bytes to 160.
constexpr uint32_t kHeaderShort = 8, kHeaderWithLine = 24, kHeaderWithCamera = 160, kCameraBytes = 136;
constexpr uint8_t kBlendBits = 0x07;
// Internal values of the sub-operations beside those of the transforms.
constexpr int32_t kCopyOver = -6, kCopyUnder = -7, kInbetween = -10, kEmpty = -11, kStoreOnly = 0;
constexpr Status kNotAvailable = 41487;
// "Item "%s" is a folder. It is not possible to overwrite it with a different type item."
constexpr uint32_t kTextItemIsFolder = 1048658;
constexpr uint32_t kFlagItemChanged = kPictureFlagShaderReplaced;  // the window's item changed under it

// Each hook is tested for null before it is called here, so a program part that installs none
// still works.
PictureOperationHooks g_hooks{};

// Maps a menu sub-operation to the value the walks test. Resolutions become positive percentages,
// which is why transform_walk can recognise a resize by value > 0; a sub without a case becomes a
// plain store.
int32_t operation_value(int32_t sub) {
  static const int32_t percents[6] = {200, 150, 120, 80, 50, 20};
  // The table is indexed by distance from the first resolution constant, so the six must stay
  // consecutive and in this order: the third one gives 120.
  if (sub >= kOperationResolution200 && sub <= kOperationResolution20) return percents[sub - kOperationResolution200];
  switch (sub) {
    case kOperationEmpty: return kEmpty;
    case kOperationTurnRight: return kTurnRight;
    case kOperationTurnHalf: return kTurnHalf;
    case kOperationTurnLeft: return kTurnLeft;
    case kOperationFlipAcross: return kFlipAcross;
    case kOperationFlipUpDown: return kFlipUpDown;
    case kOperationCopyOver: return kCopyOver;
    case kOperationCopyUnder: return kCopyUnder;
    case kOperationPremultiply: return kPremultiply;
    case kOperationUnpremultiply: return kUnpremultiply;
    case kOperationInbetween: return kInbetween;
    default: return kStoreOnly;
  }
}

int32_t layer_of(const AttributeRecord* r) { return (r->subtag & kChunkLayerBits) >> kChunkLayerShift; }

// A palette reference: alpha 0 with a strength in the red byte.
bool has_palette_refs(const uint32_t* p, int64_t n) {
  // Stops at the first hit. 0x00010203 counts as a reference, while 0x0000FFFF has a zero red byte
  // and does not.
  for (int64_t i = 0; i < n; ++i)
    if ((p[i] >> 24) == 0 && (p[i] >> 16 & 255) != 0) return true;
  return false;
}

// The result chain being built, and the sublayer set of its chunks with mode bits.
struct Result {
  MemHandle first = 0;
  // Points at the link that the next record will be hung on, at first the member above. A copied
  // Result would still point into the original, so pass it by pointer.
  MemHandle* tail = &first;
  uint8_t layers = 0;
  // Stays set once an allocation fails; later adds then return null, so a walk can run on and test
  // for failure once at its end.
  bool failed = false;

  // Appends an uninitialised-by-us record of the given data size and moves the tail to its link;
  // the caller fills in tag, subtag and data.
  AttributeRecord* add(uint32_t size) {
    AttributeRecord* r = failed ? nullptr : attribute_add(tail, size);
    if (!r) {
      failed = true;
      return nullptr;
    }
    tail = &r->next;
    return r;
  }
  // Only picture chunks with a mode bit enter the set: one on layer 3 adds 0x08. The set ends up
  // in header byte 7.
  void count(const AttributeRecord* r) {
    if (r->tag == 'F' && (r->subtag & kChunkModeBits)) layers |= uint8_t(1u << layer_of(r));
  }
  // Duplicates a record with its data but not its link, which add has already set, so the source
  // chain stays untouched.
  void copy(AttributeRecord* source) {
    AttributeRecord* r = add(source->size);
    if (!r) return;
    r->owner = source->owner;
    r->tag = source->tag;
    r->subtag = source->subtag;
    r->flags = source->flags;
    std::memcpy(attribute_data(r), attribute_data(source), source->size);
    count(r);
  }
  // A raw picture stored as an 'F' chunk (the words are used up).
  void chunk(uint32_t* raw, int32_t w, int32_t h, uint8_t subtag) {
    // The flag is worked out afresh from the pixels, because a merge or resample can bring in
    // references or remove the last one. This has to precede the run coding, which overwrites the
    // raw words.
    subtag = has_palette_refs(raw, int64_t(w) * h) ? subtag | kChunkPaletteRefs : subtag & ~kChunkPaletteRefs;
    compress_runs(raw, w, h);
    const int64_t n = picture_encode(raw, picture_pack(raw, w, h));
    AttributeRecord* r = add(uint32_t(n * 4));
    if (!r) return;
    r->tag = 'F';
    r->subtag = subtag;
    std::memcpy(attribute_data(r), raw, size_t(n) * 4);
    count(r);
  }
  // There is no destructor: a chain that was not handed over must be released by hand. After store
  // has taken the chain, first is 0 and this does nothing.
  void release() {
    if (first) chain_free(&first, 0);
  }
};

// Two raw buffers: the decoded source at its size and the result at the result size.
struct Buffers {
  uint32_t* source = nullptr;
  uint32_t* result = nullptr;
  // Meant to be called once per object, since it overwrites both pointers. If only one allocation
  // succeeds it answers false and the destructor frees that one.
  bool get(int64_t source_words, int64_t result_words) {
    // A run-coded decode may take more words than the raw picture it expands to.
    source = static_cast<uint32_t*>(std::malloc(size_t(2 * std::max(source_words, result_words) + 64) * 4));
    result = static_cast<uint32_t*>(std::malloc(size_t(2 * result_words + 64) * 4));
    return source && result;
  }
  ~Buffers() {
    std::free(source);
    std::free(result);
  }
};

AttributeRecord* header_of(AttributeRecord* head) {
  for (MemHandle h = head->next; h; h = attribute_record(h)->next)
    if (AttributeRecord* r = attribute_record(h); r->tag == 'H') return r;
  return nullptr;
}

// The chunk decoder leaves runs in the picture; expanding them gives one word per pixel, which the
// transforms need to address pixels by position.
void decode(PictureWindowState* s, AttributeRecord* chunk, const char* name, uint32_t* out, int32_t w, int32_t h) {
  canvas_chunk_decode(s, chunk, name, out, w, h);
  expand_runs(out, w, h);
}

// Reads the coordinates at bytes 8, 12, 16 and 20, so the header must have at least 24 bytes;
// callers check the size and the peg line bit first.
void line_read(const uint8_t* data, double line[4]) {
  for (int i = 0; i < 4; ++i) line[i] = fixed17_read(data + 8 + 4 * i);
}
void line_write(uint8_t* data, const double line[4]) {
  for (int i = 0; i < 4; ++i) fixed17_write(data + 8 + 4 * i, line[i]);
}

// Runs after the walk, because the layer set is known only once the chunks have been added. An
// empty set leaves the flag bit as the walk prepared it.
void header_finish(AttributeRecord* header, uint8_t layers) {
  if (!header) return;
  uint8_t* data = attribute_data(header);
  data[7] = layers;
  if (layers) data[6] |= kHeaderLayerSet;
}

// The reference of a copy merged into a raw canvas-size picture (work map of the window).
void reference_into(PictureWindowState* s, PixelMap* render, int32_t value, bool chunk_exists) {
  const bool over = value == kCopyOver;
  // Slot 0 holds the reference for copying over; slot 1 serves both copying under and the
  // in-between.
  const PictureReference& ref = s->references[over ? 0 : 1];
  if (value == kInbetween && chunk_exists) return;
  reference_picture_merge(s, render, ref.id, &ref.placement, ref.sublayer, over);
}

// The walk of a transform (every value but the dialog mode). Answers into result.
Status transform_walk(PictureWindowState* s, AttributeRecord* head, int32_t value, int32_t target, Result* result) {
  // Builds the header first, then goes through the source chain once, transforming, merging or
  // copying each record in its old order. Without a header the canvas size is used. On failure the
  // partial chain stays in result for the caller to release.
  AttributeRecord* old_header = header_of(head);
  const uint8_t* old_data = old_header ? attribute_data(old_header) : nullptr;
  const int32_t w = old_data ? be16_read(old_data) : s->canvas_width;
  const int32_t h = old_data ? be16_read(old_data + 2) : s->canvas_height;
  if (w <= 0 || h <= 0) return 8;
  int32_t rw = w, rh = h;
  if (value > 0) rw = resolution_side(w, value), rh = resolution_side(h, value);
  // A quarter turn swaps the sides: a 100 by 50 picture becomes 50 by 100.
  if (value == kTurnRight || value == kTurnLeft) rw = h, rh = w;
  const bool copies = value == kCopyOver || value == kCopyUnder || value == kInbetween;
  // These leave the picture size alone, so they can be confined to some sublayers. Turns and
  // resizes ignore the target, since the chunks share the one size in the header.
  const bool limited = value == kFlipAcross || value == kFlipUpDown || value == kPremultiply || value == kUnpremultiply;
  // Chunks with a higher layer number are copied unchanged. A flip with target 2 changes layers 0
  // to 2 and leaves 3 to 7; without a target it changes all of them.
  int32_t top = 7;  // the highest layer transformed
  if (copies) top = std::min(target >= 0 ? target : s->draw_layer, 7);
  else if (limited && target >= 0) top = std::min(target, 7);

  // The new header.
  AttributeRecord* header = nullptr;
  // The old header is copied whole to keep its camera and peg data, but its layer set bit is
  // cleared, as the set is collected again from the new chunks.
  if (old_header) {
    header = result->add(old_header->size);
    if (header) {
      header->tag = 'H';
      header->subtag = old_header->subtag;
      header->flags = old_header->flags;
      std::memcpy(attribute_data(header), old_data, old_header->size);
      attribute_data(header)[6] &= uint8_t(~kHeaderLayerSet);
    }
  } else {
    // This call hangs the record on the chain without going through add, so the tail has to be
    // moved by hand or the next record would go in at the wrong link.
    header = picture_header_new(result->tail);
    if (header) {
      result->tail = &header->next;
      be16_write(attribute_data(header) + 4, uint16_t(s->picture_aspect));
    } else {
      result->failed = true;
    }
  }
  if (!header) return STATUS_NO_MEMORY;
  uint8_t* data = attribute_data(header);
  data[7] = 0;
  be16_write(data, uint16_t(rw));
  be16_write(data + 2, uint16_t(rh));
  // A flip confined to some sublayers leaves the peg line as it was, because the line belongs to
  // the whole picture.
  const bool keeps_geometry = limited && target >= 0;
  if (value == kTurnRight || value == kTurnLeft)
    be16_write(data + 4, uint16_t(turned_shape_fraction(be16_read(data + 4))));
  // The range test selects the values from kFlipUpDown up to -1, so it depends on the numeric
  // order of the transform constants. The shape fraction passed below has already been turned.
  if (header->size >= kHeaderWithLine && (data[6] & kHeaderPegLine) && !keeps_geometry && value < 0 &&
      value >= kFlipUpDown) {
    double line[4];
    line_read(data, line);
    pegbar_line_transform(line, value, be16_read(data + 4));
    line_write(data, line);
  }
  // An empty picture consists of the header alone, with a layer set of zero.
  if (value == kEmpty) return STATUS_OK;

  Buffers buffers;
  const int64_t n = int64_t(w) * h, rn = int64_t(rw) * rh;
  PixelMap render;
  pixmap_init(&render);
  uint32_t* work = nullptr;
  if (copies) {
    // The reference is merged into the window's work picture at the canvas size.
    work = pixel_map_hold(&s->work_map, 2 * n + 64);
    if (!work || !buffers.get(n, n)) return STATUS_NO_MEMORY;
  } else if (!buffers.get(n, rn)) {
    return STATUS_NO_MEMORY;
  }
  const char* name = reinterpret_cast<const char*>(attribute_data(head));
  bool placed = false;
  uint8_t last_blend = 0;
  // Makes a sublayer that the source lacks: a transparent picture with the reference merged in,
  // stored on layer top with the mode bits of a neighbouring record.
  auto add_target = [&](uint8_t blend) {
    std::fill(work, work + n, kTransparent);
    reference_into(s, &render, value, false);
    result->chunk(work, w, h, uint8_t((top << kChunkLayerShift) | (blend & kBlendBits)));
    placed = true;
  };
  for (MemHandle handle = head->next; handle && !result->failed;) {
    AttributeRecord* r = attribute_record(handle);
    handle = r->next;
    // The new header is already in the result, so the old one is passed over; 'K' records are not
    // carried over.
    if (r->tag == 'H' || r->tag == 'K') continue;
    last_blend = r->subtag;
    const bool touched = r->tag == 'F' && value != kStoreOnly && layer_of(r) <= top;
    if (!touched) {
      result->copy(r);
      continue;
    }
    if (copies) {
      // The chain is taken to run from high layers to low, so the first chunk below top marks the
      // place for the missing one. With top 3 and layers 5, 2, 0, the 5 is copied, 3 is added,
      // then 2 and 0 follow.
      if (!placed && layer_of(r) != top) {
        add_target(r->subtag);
        result->copy(r);
      } else if (!placed) {
        // The in-between only fills a gap: a chunk already on the layer is kept as it is.
        if (value == kInbetween) {
          result->copy(r);
        } else {
          decode(s, r, name, work, w, h);
          reference_into(s, &render, value, true);
          result->chunk(work, w, h, r->subtag);
        }
        placed = true;
      } else {
        result->copy(r);
      }
      continue;
    }
    // Resizes and quarter turns write to the second buffer, as their result has other dimensions;
    // the remaining transforms work in place.
    decode(s, r, name, buffers.source, w, h);
    uint32_t* out = buffers.source;
    if (value > 0) {
      picture_resize(buffers.source, w, h, buffers.result, rw, rh);
      out = buffers.result;
    } else if (value == kTurnRight || value == kTurnLeft) {
      rotate_quarter(buffers.source, buffers.result, w, h, value == kTurnRight);
      out = buffers.result;
    } else {
      picture_transform_in_place(buffers.source, w, h, value);
    }
    result->chunk(out, rw, rh, r->subtag);
  }
  // Reached with nothing placed when no picture chunk lies at or below top, for example layers 6
  // and 5 with top 3; the new sublayer then goes last.
  if (copies && !placed && !result->failed) add_target(last_blend);
  pixmap_release(&render);
  if (result->failed) return STATUS_NO_MEMORY;
  header_finish(header, result->layers);
  return STATUS_OK;
}

// The dialog mode: the current picture placed or resampled into a new size.
Status copy_walk(PictureWindowState* s, AttributeRecord* head, const PictureCopyRequest* c, Result* result) {
  // Unlike transform_walk this needs a source header, since the placement is worked out from the
  // picture's own size.
  AttributeRecord* old_header = header_of(head);
  if (!old_header || c->width <= 0 || c->height <= 0) return 8;
  const uint8_t* old_data = attribute_data(old_header);
  const int32_t w = be16_read(old_data), h = be16_read(old_data + 2);
  if (w <= 0 || h <= 0) return 8;
  const int32_t W = c->width, H = c->height;
  // The new frame's corner in source pixels, centred and then shifted. Width 1000 to 600 with dx
  // 50 gives 200 - 50 = 150; width 600 to 1000 with dx 0 gives -200, so the frame starts left of
  // the source.
  const int32_t x0 = (w - W) / 2 - c->dx, y0 = (h - H) / 2 - c->dy;
  // A camera header also has room for the peg line, which lies before the camera data, so both can
  // be written independently.
  const uint32_t size = c->camera ? kHeaderWithCamera : c->pegbar ? kHeaderWithLine : kHeaderShort;
  AttributeRecord* header = result->add(size);
  if (!header) return STATUS_NO_MEMORY;
  header->tag = 'H';
  uint8_t* data = attribute_data(header);
  // Clears the peg line bytes too, which stay unwritten when there is a camera but no pegbar.
  std::memset(data, 0, size);
  be16_write(data, uint16_t(W));
  be16_write(data + 2, uint16_t(H));
  be16_write(data + 4, uint16_t(c->fraction));
  if (c->camera) std::memcpy(data + 24, c->camera, kCameraBytes);
  if (c->pegbar) {
    double line[4] = {c->pegbar->x0, c->pegbar->y0, c->pegbar->x1, c->pegbar->y1};
    // The requested line is stored as given only when stretching. Otherwise it is replaced by one
    // computed from the crop frame and, if the source has one, its own peg line, so that the crop
    // is accounted for.
    if (!c->stretch) {
      Pegbar old{};
      const bool own = old_header->size >= kHeaderWithLine && (old_data[6] & kHeaderPegLine);
      if (own) {
        line_read(old_data, line);
        old = Pegbar{line[0], line[1], line[2], line[3], kSimilarityIdentity};
      }
      const int32_t crop[4] = {x0, y0, x0 + W, y0 + H};
      Pegbar out{};
      picture_crop_placement(crop, w, h, be16_read(old_data + 4), own ? &old : nullptr, &out);
      line[0] = out.x0, line[1] = out.y0, line[2] = out.x1, line[3] = out.y1;
      pegbar_line_uncrop(line, out.placement.tx, out.placement.ty, out.placement.b, out.placement.a);
    }
    line_write(data, line);
  }
  data[6] = picture_header_flag_byte(c->camera != nullptr, c->pegbar != nullptr, 0);
  Buffers buffers;
  if (!buffers.get(int64_t(w) * h, int64_t(W) * H)) return STATUS_NO_MEMORY;
  const char* name = reinterpret_cast<const char*>(attribute_data(head));
  for (MemHandle handle = head->next; handle && !result->failed;) {
    AttributeRecord* r = attribute_record(handle);
    handle = r->next;
    if (r->tag == 'H' || r->tag == 's' || r->tag == 'v' || r->tag == 'K') continue;
    if (r->tag != 'F') {
      result->copy(r);
      continue;
    }
    decode(s, r, name, buffers.source, w, h);
    // Stretching resamples the whole source to the new size; otherwise pixels keep their scale and
    // only the frame at x0, y0 is taken.
    if (c->stretch) picture_resize(buffers.source, w, h, buffers.result, W, H);
    else picture_window_copy(buffers.source, w, h, buffers.result, W, H, x0, y0);
    // The vector bit is dropped because the new chunk is encoded from pixels.
    result->chunk(buffers.result, W, H, uint8_t(r->subtag & ~kChunkVector));
  }
  if (result->failed) return STATUS_NO_MEMORY;
  header_finish(header, result->layers);
  if (result->layers) data[6] = picture_header_flag_byte(c->camera != nullptr, c->pegbar != nullptr, result->layers);
  return STATUS_OK;
}

void folder_message(PictureWindowState* s, const char* name) {
  ItemSwitchHooks* hooks = item_switch_hooks();
  if (!hooks->message_once) return;
  hooks->message_once(s, kTextItemIsFolder, name);
}

// Stores the result chain under the name: 0, or 14 (the chain is freed).
Status store(PictureWindowState* s, const char* name, uint32_t held, Result* result) {
  bool folder = false, was_picture = false;
  // Empties an existing target, so the result chain must be complete before this call: the target
  // may be the very item it was built from.
  AttributeRecord* head = picture_target_prepare(s, name, held, &folder, &was_picture);
  if (!head) {
    if (folder) folder_message(s, name);
    result->release();
    return STATUS_DENIED;
  }
  // Ownership passes to the item here; clearing first keeps a later release from freeing the
  // stored chain.
  head->next = result->first;
  result->first = 0;
  head->subtag = was_picture ? 1 : 0;
  // The head's size field carries the object id in its upper 20 bits; 0x80012345 would give
  // 0x80012000.
  const ObjectId id = head->size & ~0xFFFu;
  auto* scene = static_cast<SceneRecord*>(s->scene);
  if (!(s->flags & kPictureFlagBatch)) picture_store_feedback(s);
  picture_unload(scene, id);
  s->last_stored_id = id;
  // Replacing a picture changes only its contents, while a new or retyped object also concerns the
  // container that lists it.
  if (head->subtag == 1) scene_notify_contents(scene, id);
  else scene_notify_object_and_container(scene, id);
  return STATUS_OK;
}

// The canvas as a one-chunk chain under a nameless head, standing in when the window has no
// item: a new header of the canvas size and shape, the canvas (transparent without a buffer)
// on the draw layer, with the linear mode and its layer bit when the window works in linear
// light. 0 without memory.
MemHandle canvas_chain(PictureWindowState* s) {
  const int32_t w = s->canvas_width, h = s->canvas_height;
  if (w <= 0 || h <= 0) return 0;
  MemHandle chain = 0;
  AttributeRecord* head = attribute_add(&chain, 4);
  if (!head) return 0;
  // operation_run accepts only a 'P' head with a record after it. The four zero bytes serve as the
  // name.
  head->tag = 'P';
  std::memset(attribute_data(head), 0, 4);
  AttributeRecord* header = picture_header_new(&head->next);
  const int64_t n = int64_t(w) * h;
  auto* raw = header ? static_cast<uint32_t*>(std::malloc(size_t(2 * n + 64) * 4)) : nullptr;
  if (!raw) {
    chain_free(&chain, 0);
    return 0;
  }
  uint8_t* data = attribute_data(header);
  be16_write(data, uint16_t(w));
  be16_write(data + 2, uint16_t(h));
  be16_write(data + 4, uint16_t(s->picture_aspect));
  // Clamped so that the layer fits its subtag bits and the shift below stays within the one-byte
  // set: layer 2 gives 0x04.
  const int32_t layer = std::clamp(s->draw_layer, 0, 7);
  uint8_t subtag = uint8_t(layer << kChunkLayerShift);
  if (s->linear_colour_space) {
    subtag |= 1;
    data[7] |= uint8_t(1u << layer);
    data[6] |= kHeaderLayerSet;
  }
  if (s->canvas_map.buffer) std::memcpy(raw, s->canvas_map.buffer, size_t(n) * 4);
  else std::fill(raw, raw + n, kTransparent);
  Result chunk;
  // The tail is aimed at the header's link, so the chunk joins the chain directly and this
  // Result's own first stays 0. Cleaning up therefore goes through chain, not release.
  chunk.tail = &header->next;
  chunk.chunk(raw, w, h, subtag);
  std::free(raw);
  if (chunk.failed) {
    chain_free(&chain, 0);
    return 0;
  }
  return chain;
}

// Delete: the current item, or without one the list's selected item, removed from the scene.
Status item_delete(PictureWindowState* s) {
  auto* scene = static_cast<SceneRecord*>(s->scene);
  // The current id counts only while its record is held; otherwise the list's selection is asked
  // for.
  uint32_t id = s->item_record ? s->current_item_id : 0;
  if (!id && g_hooks.list_selected) id = g_hooks.list_selected(s);
  if (!scene || !id) return STATUS_OK;
  undo_select_key(scene, id);
  if (scene_item_delete(scene, id) != STATUS_OK) return STATUS_OK;
  // The window must not go on holding the id and record of an object that is gone.
  if (s->current_item_id == id) {
    s->current_item_id = 0;
    s->item_record = 0;
  }
  s->flags |= kFlagItemChanged;
  // A negative container id is a folder, as object ids carry the top bit; otherwise 0 is passed.
  scene_notify_contents(scene, s->container_id < 0 ? ObjectId(s->container_id) : 0);
  return STATUS_OK;
}

// The batch name step after a picture of a batch was stored: the saved name stepped for the
// next cell's item, by how the stored name related to the source's name.
void batch_step(PictureWindowState* s, const PictureOperation* op, BatchNameClass kind, const char* source,
                int64_t source_number) {
  if (!(s->flags & kPictureFlagBatch) || !op->saved_name) return;
  const char* next = "";
  if (g_hooks.next_cell_object && s->scene) {
    if (ObjectSlot* slot = object_slot_find(static_cast<SceneRecord*>(s->scene), g_hooks.next_cell_object(s))) {
      if (slot->node.name) next = slot->node.name;
    }
  }
  batch_name_step(op->saved_name, kNameBytes, kind, source, source_number, next);
}

// The operation on the source chain under head (the item's chain or the canvas standing in).
Status operation_run(PictureWindowState* s, int32_t dialog_mode, PictureOperation* op, AttributeRecord* head) {
  // Settles the name, builds the result chain and stores it, in that order. A failure while
  // building leaves the target item untouched.
  if (!head || head->tag != 'P' || !head->next) return 8;
  const int32_t sub = op->sub & 0x1F;
  const char* source = reinterpret_cast<const char*>(attribute_data(head));
  const bool batch = (s->flags & kPictureFlagBatch) && op->saved_name;
  // In a batch the saved name replaces the field's name. This comes before the classification
  // below, which compares the name to be stored with the source's.
  if (batch && dialog_mode == 0 && sub != kOperationNewPicture) {
    std::memcpy(op->name, op->saved_name, kNameBytes);
    op->name[kNameBytes - 1] = 0;
  }
  int64_t source_number = 0;
  const BatchNameClass kind = batch ? batch_name_classify(op->name, source, &source_number) : kBatchNameAbsolute;
  if (dialog_mode == 0 && sub == kOperationNewPicture) {
    if (!g_hooks.new_picture_create) return kNotAvailable;
    const Status created = g_hooks.new_picture_create(s, 1);
    if (created == STATUS_OK) batch_step(s, op, kind, source, source_number);
    return created;
  }
  int32_t value = operation_value(sub);
  // A copy whose reference slot is empty turns into a plain store.
  if ((value == kCopyOver && !s->references[0].id) || (value == kCopyUnder && !s->references[1].id)) value = kStoreOnly;
  // The number in the name is stepped before storing, so the picture goes under the new name. In a
  // batch, batch_step does the stepping after the store instead.
  if (dialog_mode == 0 && sub == kOperationStoreNext && !batch) {
    text_number_step(op->name, 1, kNameBytes, 0, 0, 0);
    if (item_switch_hooks()->name_field_set) item_switch_hooks()->name_field_set(s, op->name);
  }
  if (!op->name || !op->name[0]) return STATUS_DENIED;
  Result result;
  Status status;
  if (dialog_mode == 1) {
    if (!op->copy) return 8;
    status = copy_walk(s, head, op->copy, &result);
  } else if (value == kStoreOnly) {
    // Copies the header along with the chunks; as the chunks do not change, its layer set remains
    // right.
    for (MemHandle h = head->next; h && !result.failed; h = attribute_record(h)->next) {
      if (AttributeRecord* r = attribute_record(h); r->tag != 'K') result.copy(r);
    }
    status = result.failed ? STATUS_NO_MEMORY : result.first ? STATUS_OK : 8;
  } else {
    status = transform_walk(s, head, value, op->target_layer, &result);
  }
  if (status != STATUS_OK) {
    result.release();
    return status;
  }
  status = store(s, op->name, op->held_id, &result);
  if (status == STATUS_OK && dialog_mode == 0) batch_step(s, op, kind, source, source_number);
  return status;
}

}  // namespace

PictureOperationHooks* picture_operation_hooks() { return &g_hooks; }

void picture_store_feedback(PictureWindowState* s) {
  if ((s->window_options & kOptionStoreBell) && item_switch_hooks()->bell) item_switch_hooks()->bell(s);
  if (s->window_options & kOptionStoreFlash) {
    s->flags |= kPictureFlagSelectionTimer;
    if (g_hooks.flash) g_hooks.flash(s);
  }
}

namespace {

// The path context names are looked up in: the window's folder, else the scene's root list.
PathContext target_context(PictureWindowState* s, SceneRecord* scene) {
  PathContext context = path_context_root(scene);
  // The folder's id keeps its top bit: object ids carry it.
  if (s->container_id < 0) {
    // If the folder's id no longer resolves, the context stays at the root list.
    if (ObjectSlot* container = object_slot_find(scene, ObjectId(s->container_id)))
      path_context_enter(container, &context);
  }
  return context;
}

}  // namespace

ObjectSlot* picture_target_find(PictureWindowState* s, const char* name) {
  auto* scene = static_cast<SceneRecord*>(s->scene);
  if (!scene || !name || !name[0] || std::strcmp(name, "//") == 0) return nullptr;
  PathContext context = target_context(s, scene);
  uint32_t code = 0;
  return object_path_parse(&context, name, nullptr, &code, nullptr);
}

// Readies the object that will receive a picture and returns its head, or null. A null with
// *folder set means the name belongs to a folder; a name not found is created as a new 'P' object.
AttributeRecord* picture_target_prepare(PictureWindowState* s, const char* name, uint32_t held_id, bool* folder,
                                        bool* was_picture) {
  *folder = *was_picture = false;
  auto* scene = static_cast<SceneRecord*>(s->scene);
  if (!scene || !name || !name[0] || std::strcmp(name, "//") == 0) return nullptr;
  ObjectSlot* slot = picture_target_find(s, name);
  if (!slot) {
    PathContext context = target_context(s, scene);
    return object_create_at_path(name, &context, 'P', 0);
  }
  const uint8_t kind = object_head(slot)->tag;
  if (kind == 'D') {
    *folder = true;
    return nullptr;
  }
  *was_picture = kind == 'P' || kind == 'X';
  // The undo step must hold the picture's full data, not the reduced proxy it may be swapped
  // out to.
  const ObjectId id = object_id_of(slot);
  // The held item is exempt from the swap.
  if (*was_picture && id != held_id) picture_swap_in(scene, id);
  // Recorded before the object is emptied, since emptying discards the chain that undo has to
  // bring back.
  undo_record_chain(s, object_head(slot));
  object_empty(scene, slot, 'P');
  AttributeRecord* head = object_head(slot);
  head->subtag = *was_picture ? 1 : 0;
  return head;
}

Status picture_item_operation(PictureWindowState* s, int32_t dialog_mode, PictureOperation* op) {
  const int32_t sub = op->sub & 0x1F;
  if (dialog_mode == 0 && sub == kOperationDelete) return item_delete(s);
  // Without any item the canvas stands in, as a temporary chain freed at the end.
  MemHandle temporary = 0;
  if (!s->item_record && !s->current_item_id) {
    temporary = canvas_chain(s);
    if (!temporary) return STATUS_NO_MEMORY;
  }
  // With a current id but no record, head stays null and operation_run answers 8.
  AttributeRecord* head = temporary ? attribute_record(temporary)
                          : s->item_record ? attribute_record(s->item_record) : nullptr;
  Status status = operation_run(s, dialog_mode, op, head);
  // The result consists of copies and newly encoded chunks, so freeing the temporary source does
  // not affect what was stored.
  if (temporary) chain_free(&temporary, 0);
  return status;
}
