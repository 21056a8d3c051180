// Stored picture layers to one picture of a chosen size.
#include "player/picture_io.h"

#include <cstring>

#include "foundation/byte_order.h"
#include "foundation/log.h"
#include "image/palette_chunk.h"
#include "image/picture_data.h"
#include "image/pixel_word.h"
#include "image/run_coded_image.h"
#include "raster/flatten.h"
#include "raster/resize.h"
#include "raster/runs_compositing.h"
#include "raster/runs_light_blends.h"
#include "scene/attribute_chain.h"

namespace {

void remark_once(bool* told, const char* text) {
  if (!*told) log_remark(text);
  *told = true;
}

// An aspect fraction that can be divided by: outside 128..65407 the picture has square pixels.
bool aspect_usable(uint32_t a) { return a >= 128 && a <= 65536 - 128; }

int64_t square_fraction(int64_t w, int64_t h) { return (w * 65537 + h - 1) / (w + h) - 1; }

// The output size of a picture W x H with aspect A for a context without destination.
void derived_size(const PictureIoContext* c, int64_t W, int64_t H, int64_t A, int64_t R,
                  int64_t* tw, int64_t* th) {
  if (!aspect_usable(uint32_t(A))) A = square_fraction(W, H);
  if (R && !aspect_usable(uint32_t(R))) R = 0;
  const int64_t Wa = A == square_fraction(W, H) ? W : A * H / (65536 - A);
  if (c->width == 0 && c->height == 0) {
    if (R == 0 || R == A) {
      *tw = Wa, *th = H;
    } else if (R > A) {
      *tw = H * R / (65536 - R), *th = H;
    } else {
      *tw = Wa, *th = Wa * (65536 - R) / R;
    }
    return;
  }
  const int64_t r = R ? R : A;
  if (c->width == 0) {
    *th = c->height, *tw = c->height * r / (65536 - r);
  } else if (c->height == 0) {
    *tw = c->width, *th = c->width * (65536 - r) / r;
  } else {
    *tw = c->width, *th = c->height;
  }
}

// Decodes one layer into a W x H run-coded buffer; damage shows opaque red.
void layer_decode(AttributeRecord* layer, uint32_t* out, int32_t W, int32_t H) {
  const auto* stored = reinterpret_cast<const uint32_t*>(attribute_data(layer));
  if (picture_decode(stored, out, layer->size / 4, W, H, nullptr) < 0) {
    picture_damage_report("picture");
    runs_put_uniform(out, 0xFFFF0000, W, H);
  }
}

// Palette references without colour pages read the blank page: they become transparent pixels
// (a zero word would read as a run count once the picture is run-coded again).
void blank_palette_references(uint32_t* words, int64_t n) {
  static bool told = false;
  for (int64_t i = 0; i < n; ++i) {
    if (word_is_palette_reference(words[i])) {
      remark_once(&told, "picture conversion: no colour pages, palette references left blank");
      words[i] = kPixelTransparent;
    }
  }
}

}  // namespace

Status picture_io_context_init(PictureIoContext* context, ColumnEntry*, XsheetRecord*,
                               SceneRecord*) {
  std::memset(context, 0, sizeof *context);
  context->layer_options = kPictureIoAllLayers;
  pixmap_init(&context->pixmap);
  return STATUS_OK;
}

void picture_io_context_free(PictureIoContext* context) { pixmap_release(&context->pixmap); }

Status picture_to_pixmap(PictureIoContext* c, PixelMap* map, AttributeRecord* item,
                         uint32_t* aspect, uint32_t background, uint8_t mask) {
  static bool mask_told = false, aspect_told = false;
  const uint8_t* header = item ? static_cast<const uint8_t*>(attribute_find_simple(
                                     item->next, 'H', 0, nullptr))
                               : nullptr;
  if (!header || attribute_header(const_cast<uint8_t*>(header))->size < 6) return STATUS_DENIED;
  const int32_t W = be16_read(header), H = be16_read(header + 2);
  const uint32_t A = be16_read(header + 4);
  const uint32_t R = aspect ? *aspect : 0;
  if (aspect) *aspect = A;
  if (W <= 0 || H <= 0) return STATUS_DENIED;
  if (mask != kPictureIoNoMask)
    remark_once(&mask_told, "picture conversion: mask layers not available");

  int64_t tw, th;
  if (c->destination) {
    if (R && R != A)
      remark_once(&aspect_told, "picture conversion: aspect change not available");
    tw = c->width, th = c->height;
  } else {
    derived_size(c, W, H, A, R, &tw, &th);
    if (tw < 1) tw = 1;
    if (th < 1) th = 1;
    if (tw > 0x7FFF || th > 0x7FFF) return STATUS_NO_MEMORY;
    PixelMap* out = map ? map : &c->pixmap;
    out->requested = tw * th;
    if (!pixmap_reserve(out)) return STATUS_NO_MEMORY;
    c->width = int32_t(tw), c->height = int32_t(th), c->pixel_count = tw * th;
    c->buffer = c->destination = out->buffer;
    c->flags = (c->flags & kPictureIoKeptFlags) | kPictureIoRunCoded;
  }
  if (tw <= 0 || th <= 0) return STATUS_DENIED;

  // Layers are decoded at the picture's size: the first into the picture, later ones over it.
  PixelMap picture_map, layer_map;
  pixmap_init(&picture_map);
  pixmap_init(&layer_map);
  const bool same_size = tw == W && th == H;
  uint32_t* picture = c->destination;
  if (!same_size) {
    picture_map.requested = int64_t(W) * H;
    picture = pixmap_reserve(&picture_map);
  }
  Status status = picture ? STATUS_OK : STATUS_NO_MEMORY;
  bool any_layer = false, composed = false;
  for (MemHandle h = attribute_header(const_cast<uint8_t*>(header))->next;
       status == STATUS_OK && h;) {
    AttributeRecord* layer = attribute_record(h);
    if (!layer) break;
    h = layer->next;
    if (layer->tag != 'F') continue;
    any_layer = true;
    const int index = (layer->subtag >> 3) & 7;
    if (!(c->layer_options & (8u << index))) continue;
    uint32_t* target = picture;
    if (composed) {
      layer_map.requested = int64_t(W) * H;
      target = pixmap_reserve(&layer_map);
      if (!target) {
        status = STATUS_NO_MEMORY;
        break;
      }
    }
    layer_decode(layer, target, W, H);
    if (!composed) {
      if (background != kPictureIoNoBackground) runs_flatten_on_colour(picture, background, W, H);
    } else if ((layer->subtag & 3) == 1) {
      runs_over_gamma(picture, target, W, H);
    } else {
      runs_over(picture, target, W, H);
    }
    composed = true;
  }
  if (status == STATUS_OK && !any_layer) status = STATUS_DENIED;
  if (status == STATUS_OK) {
    if (!composed) runs_put_uniform(picture, background, W, H);
    if (!same_size) resize_runs(picture, c->destination, W, H, int32_t(tw), int32_t(th));
    expand_runs(c->destination, int32_t(tw), int32_t(th));
    blank_palette_references(c->destination, tw * th);
    if (c->flags & kPictureIoRunCoded) compress_runs(c->destination, int32_t(tw), int32_t(th));
    c->buffer = c->destination;
  }
  pixmap_release(&layer_map);
  pixmap_release(&picture_map);
  return status;
}

Status picture_render_for_writer(PixelMap* map, AttributeRecord* item, void* target,
                                 int32_t frame_size_word, uint32_t background,
                                 RenderedPicture* out) {
  PictureIoContext context;
  picture_io_context_init(&context, static_cast<ColumnEntry*>(target), nullptr, nullptr);
  context.setting = kPictureIoWriterSetting;
  const int32_t width = int32_t(uint32_t(frame_size_word) >> 16);
  const int32_t height = frame_size_word & 0xFFFF;
  if (width > 0 && height > 0) {
    map->requested = int64_t(width) * height;
    if (!pixmap_reserve(map)) {
      picture_io_context_free(&context);
      return STATUS_NO_MEMORY;
    }
    context.destination = map->buffer;
    context.width = width;
    context.height = height;
  }
  out->aspect = 0;
  Status status = picture_to_pixmap(&context, map, item, &out->aspect, background,
                                    kPictureIoNoMask);
  if (status == STATUS_OK) {
    if (context.flags & kPictureIoRunCoded) expand_runs(context.buffer, context.width, context.height);
    out->pixels = context.buffer;
    out->width = context.width;
    out->height = context.height;
  }
  picture_io_context_free(&context);
  return status;
}
