// Stored picture layers to one picture of a chosen size: the target size from the context, the
// picture and the requested aspect; the layers decoded (reduced when the target is smaller),
// resolved, composed by their blend modes and masked; the result fitted to the target by
// resizing, by a centred aspect fit or under an affine map.
#include "player/picture_io.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "compositor/palette_tables.h"
#include "compositor/row_bands.h"
#include "foundation/byte_order.h"
#include "image/picture_data.h"
#include "image/pixel_word.h"
#include "image/run_coded_image.h"
#include "raster/flatten.h"
#include "raster/palette_references.h"
#include "raster/resample.h"
#include "raster/resize.h"
#include "raster/runs_alpha_masks.h"
#include "raster/runs_colour_blends.h"
#include "raster/runs_compositing.h"
#include "raster/runs_light_blends.h"
#include "renderer/picture_map_affine.h"
#include "scene/attribute_chain.h"
#include "scene/picture_swap.h"

namespace {

constexpr uint8_t kLayerTag = 'F';
constexpr uint8_t kHeaderTag = 'H';
constexpr uint8_t kPaletteTag = 'P';
constexpr uint8_t kPaletteSubtag = 'e';
constexpr uint8_t kLayerOwnPalettes = 0x80;  // subtag: the layer's own palettes follow it
constexpr uint8_t kLayerReferences = 0x40;   // subtag: the layer holds palette references
constexpr uint32_t kDamageRed = 0xFFFF0000;

// The shared blank page (256 zero words) and a table whose every slot points at it.
const ColourPageTable* blank_table() {
  static uint32_t blank_page[256];
  static ColourPageTable table = [] {
    ColourPageTable t;
    for (uint32_t*& page : t.pages) page = blank_page;
    return t;
  }();
  return &table;
}

// The set is one bit per index, 0 to 7. With kPictureIoWideSet just its lower five bits choose:
// zero there shows all eight layers, and another value keeps layers 5 to 7 visible as well, so
// 0x02 becomes 0xE2.
bool layer_visible(uint32_t options, int index) {
  uint32_t set = (options >> 3) & 0xFF;
  if (options & kPictureIoWideSet) {
    const uint32_t low = (options >> 3) & 0x1F;
    set = low == 0 ? 0xFF : low | 0xE0;
  }
  return (set >> index) & 1;
}

// w x ratio(from) / ratio(to) in the two orders that keep the 64-bit products small.
int64_t aspect_scaled(int64_t w, int64_t from, int64_t to) {
  // Both divisors must be non-zero, so the fractions have to pass fraction_or_zero first. With w
  // 100, from 49152 (3:1) and to 32768 (1:1) this branch gives 100 * 32768 / 32768 * 49152 / 16384
  // = 300.
  if (to < from) return ((w * (65536 - to)) / to) * from / (65536 - from);
  return ((w * from) / (65536 - from)) * (65536 - to) / to;
}

// An aspect fraction read from a file that may be divided by, or 0: outside 128 ... 65408
// (beyond 1:511 either way) it stands for square pixels.
int64_t fraction_or_zero(int64_t a) { return a >= 128 && a <= 65536 - 128 ? a : 0; }

// The search includes the record at handle itself, so pass a layer's next handle to move on from
// it. Records with other tags, such as a layer's own palettes, are stepped over.
AttributeRecord* next_layer(MemHandle handle) {
  for (AttributeRecord* r = attribute_record(handle); r; r = attribute_record(r->next)) {
    if (r->tag == kLayerTag) return r;
  }
  return nullptr;
}

// What one conversion carries from step to step.
struct Conversion {
  PictureIoContext* context;
  AttributeRecord* item;
  const char* name;
  int32_t W, H;          // the picture
  int32_t tw, th;        // the target
  int32_t dw, dh;        // the decode size
  uint32_t background;   // 0x0000FFFF none
  bool use_background;   // applied while composing
  PixelMap first, second, work, scratch;
  uint32_t* picture;     // the picture so far, dw x dh run-coded
  uint32_t* built;       // where the target-size picture is built (work map or destination)
};

// Decodes one layer into out (dw x dh run-coded); damage shows opaque red and is reported once.
int32_t layer_decode(Conversion* v, AttributeRecord* layer, uint32_t* out) {
  const auto* stored = reinterpret_cast<const uint32_t*>(attribute_data(layer));
  const int64_t n = layer->size / 4;
  // Without a name the decoder has nothing to report under, which keeps a layer already marked
  // damaged from being reported again.
  const char* name = (layer->flags & kPictureDamaged) ? nullptr : v->name;
  const bool reduced = v->dw != v->W || v->dh != v->H;
  ScaledDecodeRequest request{v->W, v->H, v->dw, v->dh, 0, 0, v->W, v->H};
  const auto decode = [&](const char* who) {
    return reduced ? picture_decode_scaled(&request, stored, out, n, who)
                   : picture_decode(stored, out, n, v->W, v->H, who);
  };
  PictureIoContext* c = v->context;
  int32_t rows = reduced && c->decode_supply ? c->decode_supply(c, layer, &request, out) : -1;
  if (rows < 0) rows = decode(name);
  if (rows < 0) {
    // The mark is set before the second attempt, which runs without a name over a red picture. If
    // that fails too, the red is laid again to cover whatever the attempt wrote.
    layer->flags = uint8_t((layer->flags & ~kPictureChecked) | kPictureDamaged);
    runs_put_uniform(out, kDamageRed, v->dw, v->dh);
    rows = decode(nullptr);
    if (rows < 0) runs_put_uniform(out, kDamageRed, v->dw, v->dh);
  }
  // In step mode the references stay unresolved in the output and are left to the caller.
  if (layer->subtag & kLayerReferences && !(c->flags & kPictureIoStep))
    picture_palette_apply(layer, c->pages, out, v->dw, v->dh, rows);
  return rows;
}

uint32_t* reserve(PixelMap* map, int64_t words) {
  map->requested = std::max<int64_t>(words, 1);
  return pixmap_reserve(map);
}

void conversion_release(Conversion* v) {
  pixmap_release(&v->first);
  pixmap_release(&v->second);
  pixmap_release(&v->work);
  pixmap_release(&v->scratch);
}

// Lays a later layer (or the mask) onto the picture so far.
void layer_compose(Conversion* v, uint32_t* layer, uint8_t flag_byte) {
  // Once layers_walk has flattened the first layer on the background, later layers take the
  // flattening variants too. The gamma variants apply when the low two bits of the flag byte are
  // exactly 1.
  const bool flatten = v->use_background;
  if ((flag_byte & 3) == 1) {
    (flatten ? runs_over_flatten_gamma : runs_over_gamma)(v->picture, layer, v->dw, v->dh);
  } else {
    (flatten ? runs_over_flatten : runs_over)(v->picture, layer, v->dw, v->dh);
  }
}

void background_flatten(uint32_t* picture, uint32_t background, int32_t width, int32_t height) {
  row_bands_launch(picture, width, height, 0, [&](uint32_t* first, int32_t rows) {
    runs_flatten_on_colour(first, background, width, rows);
  });
}

// The walk over the layers. Answers 0, 14 (no layer) or 1000; *composed tells whether a layer
// went into the picture.
Status layers_walk(Conversion* v, AttributeRecord* layer, uint8_t mask, bool* composed) {
  PictureIoContext* c = v->context;
  const bool step = c->flags & kPictureIoStep;
  if (!layer) return STATUS_DENIED;
  AttributeRecord* mask_layer = nullptr;
  // With as many pixels as the target, the first layer is decoded straight into v->built, which
  // saves a map and the final copy.
  const bool direct = int64_t(v->dw) * v->dh == int64_t(v->tw) * v->th;
  *composed = false;
  for (; layer; layer = next_layer(layer->next)) {
    const int index = (layer->subtag >> 3) & 7;
    // The first layer with the mask's index is held back until the others are composed. This test
    // comes before the visibility test, so a mask layer works even when its index is hidden.
    if (!mask_layer && (mask & kPictureIoNoMask) != kPictureIoNoMask && index == (mask & 7)) {
      mask_layer = layer;
      continue;
    }
    if (!layer_visible(c->layer_options, index)) continue;
    uint32_t* into;
    if (!*composed) {
      into = direct ? v->built : reserve(&v->first, int64_t(v->dw) * v->dh);
    } else {
      into = reserve(&v->second, int64_t(v->dw) * v->dh);
    }
    if (!into) return STATUS_NO_MEMORY;
    layer_decode(v, layer, into);
    if (!*composed) {
      v->picture = into;
      if (v->use_background) background_flatten(into, v->background, v->dw, v->dh);
    } else {
      layer_compose(v, into, layer->subtag);
    }
    *composed = true;
    if (step) {
      // This overwrites the visible set with the layer's flag byte, and the next call reads its
      // visible set from the same field. When no layer follows, saved_layer becomes null, and a
      // further call in step mode begins again at the first layer.
      c->layer_options = layer->subtag;
      c->saved_layer = next_layer(layer->next);
      break;
    }
  }
  if (!*composed) return STATUS_OK;
  // The mask works on the finished composition. If no layer had its index, just the alpha mode
  // blanks the picture; the other two modes leave it unmasked.
  if (mask_layer) {
    uint32_t* into = reserve(&v->second, int64_t(v->dw) * v->dh);
    if (!into) return STATUS_NO_MEMORY;
    layer_decode(v, mask_layer, into);
    const uint8_t mode = mask & kPictureIoNoMask;
    if (mode == kPictureIoMaskAlpha) runs_alpha_mask(v->picture, into, v->dw, v->dh);
    else if (mode == kPictureIoMaskAlphaAlt) runs_alpha_mask_alt(v->picture, into, v->dw, v->dh);
    else runs_multiply(v->picture, into, v->dw, v->dh);
  } else if ((mask & kPictureIoNoMask) == kPictureIoMaskAlpha) {
    *composed = false;  // the mask layer is missing: nothing shows
  }
  return STATUS_OK;
}

// The picture at the decode size brought to the target size in v->built.
void decode_size_fit(Conversion* v) {
  if (v->picture == v->built) return;
  if (v->dw == v->tw && v->dh == v->th) {
    std::memcpy(v->built, v->picture, size_t(v->dw) * v->dh * 4);
    return;
  }
  if (v->context->flags & kPictureIoQuality) {
    expand_runs(v->picture, v->dw, v->dh);
    int32_t w = v->dw, h = v->dh;
    // Each axis is reduced only where it exceeds the target, so picture_scale_down gets a source
    // no larger than the target on either side. For 400 x 100 going to 200 x 300 the rows shrink
    // to 200, the columns stay, and 200 x 100 is scaled to 200 x 300.
    if (w > v->tw) stretch_rows(v->picture, uint32_t(w), uint32_t(h), uint32_t(v->tw)), w = v->tw;
    if (h > v->th) stretch_columns(v->picture, uint32_t(w), uint32_t(h), uint32_t(v->th)), h = v->th;
    picture_scale_down(v->picture, v->built, w, h, v->tw, v->th);
    compress_runs(v->built, v->tw, v->th);
    return;
  }
  resize_runs(v->picture, v->built, v->dw, v->dh, v->tw, v->th);
}

// The work map (tw x th, run-coded) drawn into the destination under the request's corners,
// which lie on the picture's edges.
Status work_map_draw(Conversion* v, ResampleRequest request) {
  PictureIoContext* c = v->context;
  const int32_t w = c->width, h = c->height;
  // The sampler is given raw words, so built loses its runs here; its output is run-coded again
  // before the compositing functions take it.
  expand_runs(v->built, v->tw, v->th);
  request.source = v->built;
  request.source_width = v->tw;
  request.source_height = v->th;
  request.dest_width = w;
  request.dest_height = h;
  const bool over = c->flags & kPictureIoComposeOver;
  uint32_t* into = c->destination;
  if (over) {
    into = reserve(&v->scratch, int64_t(w) * h);
    if (!into) return STATUS_NO_MEMORY;
  }
  request.dest = into;
  // The background is kept out of the sampling and applied to the whole w x h picture afterwards,
  // so it also reaches the area outside the corners.
  if (c->flags & kPictureIoQuality) picture_map_affine(&request, kPictureIoNoBackground);
  else resample_placed_raw(request, kPictureIoNoBackground);
  compress_runs(into, w, h);
  const bool background = v->background != kPictureIoNoBackground;
  if (over) {
    (background ? runs_over_flatten : runs_over)(c->destination, into, w, h);
  } else if (background) {
    runs_flatten_on_colour(c->destination, v->background, w, h);
  }
  return STATUS_OK;
}

// The target size of a context without destination; the output map is grown to hold it.
Status derived_target(Conversion* v, PixelMap* map, int64_t A, int64_t R) {
  PictureIoContext* c = v->context;
  const int64_t W = v->W, H = v->H;
  // A fraction is width / (width + height) in 1/65536. An unusable A is replaced by the fraction
  // for square pixels: 640 x 480 gives (65537 * 640 + 479) / 1120 - 1 = 37449.
  const int64_t a = fraction_or_zero(A) ? A : (65537 * W + H - 1) / (W + H) - 1;
  const int64_t r = fraction_or_zero(R);
  // A picture with square pixels keeps W exactly, because the general formula rounds down: for 640
  // x 480 it would give 37449 * 480 / 28087 = 639.
  const int64_t Wa = a == (65537 * W + H - 1) / (W + H) - 1 ? W : a * H / (65536 - a);
  int64_t tw, th;
  // With no size given, a differing aspect is reached by keeping one side and enlarging the other.
  // For 640 x 480 asked for as 1:1, r is 32768, below a, so the width stays 640 and the height
  // becomes 640.
  if (c->width <= 0 && c->height <= 0) {
    if (r == 0 || r == a) tw = Wa, th = H;
    else if (r > a) tw = H * r / (65536 - r), th = H;
    else tw = Wa, th = Wa * (65536 - r) / r;
  } else {
    const int64_t rr = r ? r : a;
    if (c->width <= 0) th = c->height, tw = c->height * rr / (65536 - rr);
    else if (c->height <= 0) tw = c->width, th = c->width * (65536 - rr) / rr;
    else tw = c->width, th = c->height;
  }
  tw = std::max<int64_t>(tw, 1);
  th = std::max<int64_t>(th, 1);
  if (tw > kPictureMaxSide || th > kPictureMaxSide) return STATUS_NO_MEMORY;
  if (!map) map = &c->pixmap;
  if (!reserve(map, tw * th)) return STATUS_NO_MEMORY;
  // The derived size and buffer stay in the context, so the next call finds a destination set and
  // converts to this same size.
  c->width = int32_t(tw), c->height = int32_t(th), c->pixel_count = tw * th;
  c->buffer = c->destination = map->buffer;
  // Step and quality modes survive. Compose-over is dropped, as the new buffer holds no picture to
  // compose over, and the output is run-coded whatever was asked, so a caller wanting raw words
  // expands it.
  c->flags = (c->flags & kPictureIoKeptFlags) | kPictureIoRunCoded;
  return STATUS_OK;
}

}  // namespace

// pages points into the context itself, so a prepared context must stay at its address; a copy
// would go on using the first one's page table.
Status picture_io_context_init(PictureIoContext* context, ColumnEntry* level, XsheetRecord* xsheet,
                               SceneRecord* scene) {
  std::memset(context, 0, sizeof *context);
  pixmap_init(&context->pixmap);
  if (palette_tables_build(level, xsheet, scene, &context->colour_chain, &context->page_table) == STATUS_OK)
    context->pages = &context->page_table;
  return STATUS_OK;
}

// A derived picture held in the context's own pixmap goes with it, so it must be used before this
// call.
void picture_io_context_free(PictureIoContext* context) {
  pixmap_release(&context->pixmap);
  mem4_chain_free(&context->colour_chain);
  context->pages = nullptr;
}

MemHandle picture_palette_apply(AttributeRecord* layer, const ColourPageTable* defaults, uint32_t* picture,
                                int32_t width, int32_t height, int32_t stored_rows) {
  const ColourPageTable* fallback = defaults ? defaults : blank_table();
  const ColourPageTable* pages = layer ? picture_palette_tables(fallback, layer) : fallback;
  row_bands_launch(picture, width, height, stored_rows, [&](uint32_t* first, int32_t rows) {
    runs_resolve_palette(first, pages, width, rows);
  });
  if (!layer) return 0;
  MemHandle next = layer->next;
  if (!(layer->subtag & kLayerOwnPalettes)) return next;
  // Own palettes are the unbroken run of these records directly after the layer. For layer,
  // palette, palette, layer the answer is the handle of the second layer.
  for (AttributeRecord* r = attribute_record(next); r && r->tag == kPaletteTag && r->subtag == kPaletteSubtag;
       r = attribute_record(next)) {
    next = r->next;
  }
  return next;
}

Status picture_to_pixmap(PictureIoContext* c, PixelMap* map, AttributeRecord* item, uint32_t* aspect,
                         uint32_t background, uint8_t mask, const ResampleRequest* affine) {
  void* header_data = item ? attribute_find_simple(item->next, kHeaderTag, 0, nullptr) : nullptr;
  if (!header_data || attribute_header(header_data)->size < 6) return STATUS_DENIED;
  const auto* header = static_cast<const uint8_t*>(header_data);
  Conversion v{};
  v.context = c;
  v.item = item;
  v.name = reinterpret_cast<const char*>(attribute_data(item));
  v.W = be16_read(header), v.H = be16_read(header + 2);
  const int64_t A = be16_read(header + 4);
  // The request has to be read before the same variable receives the picture's own aspect. A
  // caller reusing that variable for the next picture passes this value on as its request unless
  // it sets it again.
  const int64_t R = aspect ? *aspect : 0;
  if (aspect) *aspect = uint32_t(A);
  if (v.W <= 0 || v.H <= 0) return STATUS_DENIED;
  v.background = background;
  // All four maps are initialised before the first reserve, so conversion_release can take them
  // whether used or not. The early returns below come before anything is reserved in them.
  pixmap_init(&v.first), pixmap_init(&v.second), pixmap_init(&v.work), pixmap_init(&v.scratch);

  // The target, and whether the picture is built in a work map drawn into the destination.
  ResampleRequest request{};
  bool through_map = false;
  if (c->destination && affine) {
    // The size along an edge is the larger of its x and y extents, capped by the picture's side so
    // that enlarging is left to the map. An edge from (0, 0) to (300, 400) of a picture 1000 wide
    // gives 400.
    v.tw = int32_t(std::min<int64_t>(std::max(std::llabs(affine->x1 - affine->x0), std::llabs(affine->y1 - affine->y0)), v.W));
    v.th = int32_t(std::min<int64_t>(std::max(std::llabs(affine->x2 - affine->x0), std::llabs(affine->y2 - affine->y0)), v.H));
    request = *affine;
    through_map = true;
  } else if (c->destination && (R == 0 || R == A || !fraction_or_zero(R) || !fraction_or_zero(A))) {
    v.tw = c->width, v.th = c->height;
  } else if (c->destination) {
    v.th = v.H;
    v.tw = int32_t(std::min<int64_t>(aspect_scaled(c->width, A, R), v.W));
    // The picture fills the height and is centred across. At width 300, a 1:1 picture for a 3:1
    // request gets ew 100 and runs from x 100 to 200. At width 100, a 3:1 picture for a 1:1
    // request gets ew 300 and runs from -100 to 200, so its sides fall outside.
    const int64_t ew = aspect_scaled(c->width, A, R);
    const int64_t x0 = (c->width - ew) >> 1;
    request.x0 = x0, request.y0 = 0;
    request.x1 = x0 + ew, request.y1 = 0;
    request.x2 = x0, request.y2 = c->height;
    through_map = true;
  } else {
    const Status status = derived_target(&v, map, A, R);
    if (status != STATUS_OK) return status;
    v.tw = c->width, v.th = c->height;
  }
  if (v.tw <= 0 || v.th <= 0) return STATUS_DENIED;
  // A picture drawn through a map gets its composing over and its background in work_map_draw, so
  // neither is done while the layers are composed.
  const bool over = (c->flags & kPictureIoComposeOver) && !through_map;
  v.use_background = !through_map && background != kPictureIoNoBackground && !over;

  // The decode size: reduced when the target is smaller, unless the quality path asks for all.
  v.dw = v.W, v.dh = v.H;
  if ((v.tw < v.W || v.H > v.th) && !(c->flags & kPictureIoQuality)) {
    // The floor of W / 256 + 1 bounds how far the decode reduces the width. For W 5000 and a
    // target of 10 it gives 20, and decode_size_fit does the rest.
    v.dw = v.tw > v.W ? v.W : std::max(v.tw, v.W / 256 + 1);
    v.dh = std::min(v.th, v.H);
  }

  Status status = STATUS_OK;
  if (through_map || over) {
    v.built = reserve(&v.work, int64_t(v.tw) * v.th);
  } else {
    v.built = c->destination;
  }
  if (!v.built) status = STATUS_NO_MEMORY;

  bool composed = false;
  if (status == STATUS_OK) {
    AttributeRecord* first = next_layer(attribute_header(header_data)->next);
    if ((c->flags & kPictureIoStep) && c->saved_layer) {
      AttributeRecord* saved = c->saved_layer;
      first = saved->tag == kLayerTag ? saved : next_layer(saved->next);
    }
    status = layers_walk(&v, first, mask, &composed);
  }
  if (status == STATUS_OK) {
    if (!composed) {
      runs_put_uniform(v.built, background, v.tw, v.th);
    } else {
      decode_size_fit(&v);
    }
    if (over) {
      (background != kPictureIoNoBackground ? runs_over_flatten : runs_over)(c->destination, v.built, v.tw, v.th);
    } else if (through_map) {
      status = work_map_draw(&v, request);
    }
  }
  if (status == STATUS_OK) {
    c->buffer = c->destination;
    c->pixel_count = int64_t(c->width) * c->height;
    // The steps before this deliver runs; a raw result is expanded in place, so the destination
    // needs room for width * height words.
    if (!(c->flags & kPictureIoRunCoded)) expand_runs(c->destination, c->width, c->height);
  }
  conversion_release(&v);
  return status;
}

Status picture_render_for_writer(PixelMap* map, AttributeRecord* item, void* target, int32_t frame_size_word,
                                 uint32_t background, RenderedPicture* out) {
  PictureIoContext context;
  picture_io_context_init(&context, static_cast<ColumnEntry*>(target), nullptr, nullptr);
  context.layer_options = kPictureIoAllLayers;
  // The width is in the upper 16 bits and the height in the lower: 0x028001E0 is 640 x 480.
  // Shifting as unsigned keeps a width of 32768 or more positive. If either is 0, no destination
  // is set and picture_to_pixmap derives the size.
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
  const Status status =
      picture_to_pixmap(&context, map, item, &out->aspect, background, kPictureIoNoMask, nullptr);
  if (status == STATUS_OK) {
    // A derived size comes back run-coded; a preset one was already expanded by picture_to_pixmap,
    // because this context starts without flags.
    if (context.flags & kPictureIoRunCoded) expand_runs(context.buffer, context.width, context.height);
    // The pixels lie in map, not in the context freed below, so they last as long as the caller
    // keeps map.
    out->pixels = context.buffer;
    out->width = context.width;
    out->height = context.height;
  }
  picture_io_context_free(&context);
  return status;
}
