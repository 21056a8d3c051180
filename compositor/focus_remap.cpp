// Remap levels over raw pictures at the output frame's size.
#include "compositor/focus_remap.h"

#include "compositor/compositor_flags.h"
#include "compositor/effect_values.h"
#include "compositor/layer_decode.h"
#include "foundation/log.h"
#include "image/run_coded_image.h"
#include "raster/resize.h"
#include "scene/attribute_chain.h"

namespace {

uint32_t mix(uint32_t own, uint32_t source, uint32_t s) {
  if (s >= 255) return source;
  if (s == 0) return own;
  uint32_t out = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    const uint32_t a = (own >> shift) & 255, b = (source >> shift) & 255;
    out |= ((a * (255 - s) + b * s + 127) / 255) << shift;
  }
  return out;
}

bool marked(uint32_t word, uint32_t form) { return form == 2 ? (word >> 31) != 0 : word > 0x00FFFFFF; }

uint32_t step(uint32_t index, uint32_t word, uint32_t form) {
  return form == 2 ? (index + (word & 0x7FFFFFFF)) & 0x7FFFFFFF : (index + word) & 0xFFFFFF;
}

}  // namespace

void remap_words(const uint32_t* picture, uint32_t* table, int32_t width, int32_t height,
                 uint32_t form, uint32_t strength) {
  const int64_t n = int64_t(width) * height;
  if (form == 3) {
    fill_words(table, kDamageRed, n);
    return;
  }
  auto source = [&](uint32_t index) { return int64_t(index) < n ? picture[index] : kTransparentWord; };
  uint32_t index = 0, row_start = 0;
  for (int32_t y = 0; y < height; ++y) {
    uint32_t* row = table + int64_t(y) * width;
    for (int32_t x = 0; x < width; ++x) {
      const uint32_t word = row[x];
      if (!marked(word, form)) {
        if (form != 0 && x == 0) index = row_start;
        continue;
      }
      if (form == 0) {
        index = step(index, word, form);
      } else if (x == 0) {
        row_start = step(row_start, word, form);
        index = row_start;
      } else {
        index = step(index, word, form);
      }
      row[x] = mix(picture[int64_t(y) * width + x], source(index), strength);
    }
  }
}

Status entry_focus_remap_apply(CompositorEntry* entry, CompositorContext* context,
                               PixelMap* picture_map, PixelMap* map_a, PixelMap*,
                               ResampleRequest* request, const uint32_t* groups, uint64_t,
                               int32_t, const void*, uint32_t* radial_flags, int64_t size,
                               uint32_t column_mask) {
  static bool focus_told = false;
  if (!entry->layers) return STATUS_FAILED;
  if (radial_flags) *radial_flags |= 0x80;
  const int32_t w = request->dest_width, h = request->dest_height;
  if (size == 0) size = int64_t(w) * h;
  auto reserve = [&](PixelMap* map, int64_t words) {
    map->requested = words;
    if (pixmap_reserve(map)) return true;
    context->flags |= kContextOutOfMemory;
    return false;
  };
  // The picture carried into the frame first, raw.
  PixelMap frame;
  pixmap_init(&frame);
  if (!reserve(&frame, int64_t(w) * h)) return STATUS_NO_MEMORY;
  ResampleRequest into = *request;
  into.dest = frame.buffer;
  resample_raw(&into, kTransparentWord);
  Status status = STATUS_OK;
  for (ColumnLayer* layer = entry->layers; layer && status == STATUS_OK; layer = layer->next) {
    if (!(layer->layer_flags & kLayerPathItem) || (layer->level->flags & column_mask) || !layer->item)
      continue;
    AttributeRecord* item = object_head(layer->item);
    if (item->tag != 'X') {
      if (!focus_told) log_remark("Compositor: directional focus levels are not available");
      focus_told = true;
      continue;
    }
    if (!group_set_has(groups, layer->group_bit)) continue;
    int32_t tw = 0, th = 0;
    uint32_t table_aspect = 0;
    AttributeRecord* data = nullptr;
    for (MemHandle hd = item->next; hd && !data; hd = attribute_record(hd)->next)
      if (attribute_record(hd)->tag == 'F') data = attribute_record(hd);
    if (!data || !picture_chain_size(item->next, &tw, &th, &table_aspect)) continue;
    if (!reserve(map_a, int64_t(tw) * th)) {
      status = STATUS_NO_MEMORY;
      break;
    }
    picture_record_decode(context, entry, item, data, map_a->buffer, tw, th, nullptr, kTransparentWord);
    PixelMap table;
    pixmap_init(&table);
    if (!reserve(&table, int64_t(w) * h)) {
      status = STATUS_NO_MEMORY;
      break;
    }
    resize_runs(map_a->buffer, table.buffer, tw, th, w, h);
    expand_runs(table.buffer, w, h);
    uint32_t strength = 255;
    if (!(context->flags & kContextNoFocus)) {
      strength = (entry->flags & kEntryFocus)
                     ? group_values_product(entry->effects.focus_values, layer->groups, layer->blur, 255)
                     : layer->blur;
    }
    remap_words(frame.buffer, table.buffer, w, h, data->subtag & 3, strength);
    pixmap_swap(&frame, &table);
    pixmap_release(&table);
    if (context->poll_callback) context->poll_callback(context);
    if (context->flags & kContextAbort) break;
  }
  if (status == STATUS_OK) {
    compress_runs(frame.buffer, w, h);
    if (!request->dest) {
      if (!reserve(picture_map, size)) {
        pixmap_release(&frame);
        return STATUS_NO_MEMORY;
      }
      request->dest = picture_map->buffer;
    }
    runs_copy(frame.buffer, request->dest, w, h);
  }
  pixmap_release(&frame);
  return status;
}
