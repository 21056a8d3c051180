// Layer picture decoding with the checked and damaged bits of the picture data records.
#include "compositor/layer_decode.h"

#include "compositor/compositor_flags.h"
#include "compositor/palette_tables.h"
#include "files/message_request.h"
#include "foundation/byte_order.h"
#include "image/pixel_word.h"
#include "image/run_coded_image.h"
#include "raster/line_drawing.h"
#include "raster/pixel_conversions.h"
#include "raster/runs_alpha_masks.h"
#include "raster/runs_colour_blends.h"
#include "raster/runs_compositing.h"
#include "raster/runs_light_blends.h"
#include "scene/attribute_chain.h"
#include "scene/picture_swap.h"

// Turns the stored data records of a picture item into one run-coded picture for composing.
// layer_picture_chain picks the attribute chain to draw from, taking or dropping the layer's use
// of a full picture as it goes. layer_picture_decode then walks that chain, decodes its 'F'
// records through picture_record_decode, puts them over one another and applies the self-mask
// last, while remap items branch off to a path of their own. The flags of each record are the
// state shared between decodes: they remember whether its data passed the checks or was found
// damaged.
bool picture_chain_size(MemHandle chain, int32_t* width, int32_t* height, uint32_t* aspect) {
  const auto* data = static_cast<const uint8_t*>(attribute_find_simple(chain, 'H', 0, nullptr));
  // Six bytes hold three big-endian 16-bit values. With no header, or a shorter one, the outputs
  // stay untouched.
  if (!data || attribute_header(const_cast<uint8_t*>(data))->size < 6) return false;
  *width = be16_read(data);
  *height = be16_read(data + 2);
  *aspect = be16_read(data + 4);
  // A zero width or height is refused only after the outputs were written, so callers must go by
  // the answer and not by the values.
  return *width > 0 && *height > 0;
}

namespace {

const char* item_name(AttributeRecord* item) {
  const char* name = reinterpret_cast<const char*>(attribute_data(item));
  return name && *name ? name : "?";
}

int32_t decode_once(AttributeRecord* record, uint32_t* destination, int32_t width, int32_t height,
                    const ScaledDecodeRequest* scaled, const char* name, bool checked) {
  const auto* stored = reinterpret_cast<const uint32_t*>(attribute_data(record));
  // The decoders count in 32-bit words; up to three odd bytes at the end are left out.
  const int64_t n = record->size / 4;
  if (checked) {
    return scaled ? picture_decode_scaled_fast(scaled, stored, destination, n)
                  : picture_decode_fast(stored, destination, n, width, height);
  }
  return scaled ? picture_decode_scaled(scaled, stored, destination, n, name)
                : picture_decode(stored, destination, n, width, height, name);
}

}  // namespace

// Keeps the well-formed rows at the top of a picture a damaged decode stopped in, at most the
// stored rows it finished, and makes every row from the first broken one transparent.
void readable_rows_keep(uint32_t* words, int32_t width, int32_t height, int32_t finished) {
  // y counts picture rows and stored counts rows written out word by word, because the decoder's
  // finished count leaves repeats out. With finished = 2, a stored row 0, a repeat covering rows 1
  // to 3 and a stored row 4 end the walk at y = 5, and rows from 5 on become transparent.
  int32_t y = 0, stored = 0;
  while (y < height && stored < finished) {
    const uint32_t* row = words + int64_t(y) * width;
    // Row 0 has nothing above it to repeat, so a repeat word there falls through to the word walk
    // and counts as broken.
    if (y > 0 && word_is_repeat(row[0])) {
      const int32_t covered = int32_t(row[0] - kRepeatWordBase);
      // A repeat reaching past the last row is broken as a whole; none of its rows are kept.
      if (covered > height - y) break;
      y += covered;
      continue;
    }
    int32_t x = 0;
    while (x < width) {
      const uint32_t word = row[x];
      if (word_is_count(word)) {
        // A count word needs a plain pixel word after it and covers word + 1 columns. In a width
        // of 10, a count of 3 at x = 6 ends exactly at 10 and is kept, while a count of 4 would
        // reach 11 and breaks the row. The sum is taken in 64 bits so that a huge count cannot
        // wrap past the test.
        if (word == 0 || x + 1 >= width || word_is_count(row[x + 1]) || word_is_repeat(row[x + 1]) ||
            int64_t(x) + word + 1 > width)
          break;
        x += int32_t(word) + 1;
      } else if (word_is_repeat(word) || word == kStoredBlockMark) {
        break;
      } else {
        x += 1;
      }
    }
    // The inner breaks leave x short of width, which marks this row as the first broken one; y
    // stays on it.
    if (x != width) break;
    ++y;
    ++stored;
  }
  if (y < height) runs_put_block(words + int64_t(y) * width, width, height - y, width, kTransparentWord);
}


int32_t picture_record_decode(CompositorContext* context, CompositorEntry* entry,
                              AttributeRecord* item, AttributeRecord* record, uint32_t* destination,
                              int32_t width, int32_t height, const ScaledDecodeRequest* scaled,
                              uint32_t damage_fill) {
  // Only scaled requests may be answered by the supplier. A negative answer means it has nothing,
  // and the record is decoded here; a supplied picture leaves the record's flags alone.
  if (scaled && context && context->decode_supply) {
    const int32_t supplied = context->decode_supply(context, record, scaled, destination);
    if (supplied >= 0) return supplied;
  }
  // From here on the size is that of the destination, which the damage path below also needs for
  // its fill and its work picture.
  if (scaled) width = scaled->reduced_width, height = scaled->reduced_height;
  if (record->flags & kPictureChecked) {
    return decode_once(record, destination, width, height, scaled, nullptr, true);
  }
  // The bit is set ahead of the decode and taken back below if damage turns up, so only sound data
  // keeps it and goes to the fast decoder next time.
  record->flags |= kPictureChecked;
  // Damaged records never keep the checked bit, so each later decode takes the checking path
  // again; this remembers that the error window was already shown for them.
  const bool known_damage = record->flags & kPictureDamaged;
  int32_t rows = decode_once(record, destination, width, height, scaled,
                             known_damage ? nullptr : item_name(item), false);
  if (rows >= 0) return rows;
  record->flags = uint8_t((record->flags | kPictureDamaged) & ~kPictureChecked);
  if (!known_damage) {
    const SceneRecord* scene = entry && entry->xsheet ? entry->xsheet->scene : nullptr;
    message_show_render_error(item_name(item), scene ? scene->name : nullptr,
                              int32_t(context->frame));
  }
  // What can be read is drawn over the fill: the decoder writes a well-formed picture up to the
  // damage, so the readable part is laid over a uniform picture of the fill word.
  runs_put_uniform(destination, damage_fill, width, height);
  PixelMap readable;
  pixmap_init(&readable);
  readable.requested = int64_t(width) * height;
  // Without memory for the work picture the destination stays the plain fill, and the answer is
  // the same.
  if (uint32_t* words = pixmap_reserve(&readable)) {
    // Words the second decode never reaches must be transparent, so that the fill shows through
    // them.
    fill_words(words, kTransparentWord, int64_t(width) * height);
    const int32_t got = decode_once(record, words, width, height, scaled, nullptr, false);
    // A negative answer is -finished - 1, so -4 gives 3 finished rows and -1 gives none.
    if (got < 0) readable_rows_keep(words, width, height, -got - 1);
    runs_over(destination, words, width, height);
    pixmap_release(&readable);
  }
  // Damaged data also answers 0, not a negative number; callers can tell it only by the record's
  // damaged bit.
  return 0;
}

namespace {

// A remap item drawn as a picture (a mask level): its first picture data record alone, whatever
// the sublayer and self-mask settings; a table of the wide form (blend kind 2), whose steps
// carry the top bit, is hardened so that every step counts as opaque.
Status remap_table_decode(CompositorContext* context, CompositorEntry* entry, ColumnLayer* layer,
                          AttributeRecord* item, MemHandle chain, uint32_t* picture, int32_t width,
                          int32_t height, const ScaledDecodeRequest* scaled, bool* drawn) {
  AttributeRecord* record = nullptr;
  // Stops at the first 'F' record; without one the picture is left unwritten and *drawn stays
  // false, as the caller set it.
  for (MemHandle handle = chain; handle && !record; handle = attribute_record(handle)->next)
    if (attribute_record(handle)->tag == 'F') record = attribute_record(handle);
  if (!record) return STATUS_OK;
  const int32_t w = scaled ? scaled->reduced_width : width;
  const int32_t h = scaled ? scaled->reduced_height : height;
  const int32_t rows = picture_record_decode(context, entry, item, record, picture, width, height, scaled,
                                             kTransparentWord);
  *drawn = true;
  if (context->poll_callback) context->poll_callback(context);
  // The alpha is hardened while the picture still holds the words as decoded, before palette
  // references are resolved.
  if ((record->subtag & 3) == 2) runs_opaque_high_alpha(picture, w, h);
  if (record->subtag & 0x40) picture_palette_resolve(layer, record, picture, w, h, rows);
  return (context->flags & kContextAbort) ? kPixelNotVisible : STATUS_OK;
}

}  // namespace

Status layer_picture_decode(CompositorContext* context, CompositorEntry* entry, ColumnLayer* layer,
                            AttributeRecord* item, MemHandle chain, uint32_t* picture, PixelMap* scratch,
                            int32_t width, int32_t height, const ScaledDecodeRequest* scaled,
                            uint32_t decode_flags, bool* drawn) {
  const int32_t w = scaled ? scaled->reduced_width : width;
  const int32_t h = scaled ? scaled->reduced_height : height;
  const uint8_t self_mask = layer->self_mask;
  // Modes 0x08 and 0x80 set a sublayer aside as the mask; mode 0 (multiply) only for a layer
  // that takes its alpha from a channel; 0x88 none.
  const uint8_t mode = self_mask & 0x88;
  // The low three bits of self_mask name the sublayer and 0x88 the mode: 0x0A asks for sublayer 2
  // by mode 0x08.
  const bool wants_mask = mode == 0x08 || mode == 0x80 || (mode == 0 && (decode_flags & kDecodeChannelAlpha));
  AttributeRecord* mask_record = nullptr;
  *drawn = false;
  if (item->tag == 'X') return remap_table_decode(context, entry, layer, item, chain, picture, width, height,
                                                  scaled, drawn);
  for (MemHandle handle = chain; handle;) {
    AttributeRecord* record = attribute_record(handle);
    if (!record) break;
    // The next handle is taken before any continue, so skipped records still move the walk on.
    handle = record->next;
    if (record->tag != 'F') continue;
    // Subtag bits 0-1 are the blend kind, bits 3-5 the sublayer number and bit 6 marks palette
    // references: 0x51 is kind 1, sublayer 2, with references.
    const int number = (record->subtag >> 3) & 7;
    // This comes before the sublayer_mask test, so a sublayer that is switched off still serves as
    // the mask. Only the first match is set aside; a later record with the same number is drawn
    // like any other.
    if (wants_mask && !mask_record && number == (self_mask & 7)) {
      mask_record = record;
      continue;
    }
    if (!(layer->sublayer_mask & (1u << number))) continue;
    uint32_t* target = picture;
    // The first drawn sublayer is decoded straight into picture; later ones go to scratch and are
    // merged from there.
    if (*drawn) {
      scratch->requested = int64_t(w) * h;
      target = pixmap_reserve(scratch);
      if (!target) {
        context->flags |= kContextOutOfMemory;
        return STATUS_NO_MEMORY;
      }
    }
    const int32_t rows =
        picture_record_decode(context, entry, item, record, target, width, height, scaled, kDamageRed);
    if (record->subtag & 0x40) picture_palette_resolve(layer, record, target, w, h, rows);
    if (*drawn) {
      if (decode_flags & kDecodeAccumulate) {
        runs_over_accumulate(picture, target, w, h);
      } else {
        ((record->subtag & 3) == 1 ? runs_over_gamma : runs_over)(picture, target, w, h);
      }
    }
    *drawn = true;
    if (context->poll_callback) context->poll_callback(context);
    // An abort leaves picture with the sublayers merged so far and without its self-mask, though
    // *drawn is already true.
    if (context->flags & kContextAbort) return kPixelNotVisible;
  }
  // The mask waits until the walk is over because it must act on the merged sublayers and because
  // it reuses scratch. With nothing drawn there is nothing to mask, and picture stays unwritten.
  if (*drawn && mask_record) {
    scratch->requested = int64_t(w) * h;
    uint32_t* mask = pixmap_reserve(scratch);
    if (!mask) {
      context->flags |= kContextOutOfMemory;
      return STATUS_NO_MEMORY;
    }
    const int32_t rows = picture_record_decode(context, entry, item, mask_record, mask, width,
                                               height, scaled, kDamageRed);
    if (mask_record->subtag & 0x40) picture_palette_resolve(layer, mask_record, mask, w, h, rows);
    runs_self_mask(picture, mask, w, h, self_mask & 0x88);
  }
  return STATUS_OK;
}

// Mirrors the branches of layer_picture_chain without touching anything, so the two must be
// changed together. With exactly one of the bits set, a use is taken unless this picture is
// already held; with both set, a held use of this picture is dropped.
bool layer_picture_holding_changes(const CompositorContext* c, const ColumnLayer* layer,
                                   const AttributeRecord* item) {
  // For these items the size field carries the id of the picture.
  const ObjectId id = item->size;
  const bool keeps = layer->keep_picture & 1;
  const bool swapped = c->flags & kContextSwapProxies;
  if (keeps != swapped) return layer->held_picture != id;
  return keeps && layer->held_picture == id;
}

MemHandle layer_picture_chain(CompositorContext* c, CompositorEntry* entry, ColumnLayer* layer,
                              AttributeRecord* item) {
  SceneRecord* scene = entry->xsheet->scene;
  const ObjectId id = item->size;
  const bool keeps = layer->keep_picture & 1;
  const bool swapped = c->flags & kContextSwapProxies;
  if (keeps != swapped) {
    if (layer->held_picture != id) {
      // The layer records a single held picture, so the old use is released before held_picture is
      // overwritten; otherwise its id would be lost and the use never given back.
      if (layer->held_picture) picture_release(scene, layer->held_picture, 0);
      picture_swap_in(scene, id);
      layer->held_picture = id;
    }
    return item->next;
  }
  if (keeps && layer->held_picture == id) {
    picture_release(scene, id, 0);
    layer->held_picture = 0;
  }
  return picture_proxy_chain(scene, item);
}

uint32_t runs_pixel_visible(const uint32_t* picture, int32_t x, int32_t y, int32_t width,
                            int32_t height) {
  if (x < 0 || y < 0 || x >= width || y >= height) return kPixelNotVisible;
  // Alpha is the top byte, so 0x01000000 is the smallest visible word and 0x00FFFFFF is
  // transparent. The answer is a status: 0 means visible.
  return runs_pixel_at(picture, x, y, width) >= 0x1000000u ? 0 : kPixelNotVisible;
}

void runs_self_mask(uint32_t* picture, const uint32_t* mask, int32_t width, int32_t height,
                    uint32_t mode) {
  if (mode == 8) {
    runs_alpha_mask_alt(picture, mask, width, height);
  } else if (mode == 0x80) {
    runs_alpha_mask(picture, mask, width, height);
  } else {
    // Mode 0 lands here. Mode 0x88 would too, but layer_picture_decode sets no mask aside for it.
    runs_multiply(picture, mask, width, height);
  }
}
