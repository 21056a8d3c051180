// Saving a picture item as a version 0 XCF file with RLE tiles: one XCF layer for each stored
// layer record (at most 40, GIMP's list top first, so the chain's last record comes first),
// named "Sub-layer " and 1 to 8 after the record's layer number. The picture's display aspect
// becomes the resolution in pixels per inch (GIMP shows a pixel 1 / xres wide and 1 / yres
// high), its pegbar words the parasite "tamlo-pegbar". Layers are rendered through the picture
// conversion, at the size the transfer asks for or their own. The file is laid out in memory
// first so that every offset is known, then written a layer a step.
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "formats/xcf_handler.h"
#include "foundation/byte_order.h"
#include "foundation/fd_io.h"
#include "image/picture_data.h"
#include "image/run_coded_image.h"
#include "player/picture_io.h"
#include "raster/palette_references.h"
#include "scene/attribute_chain.h"

struct XcfEncodedLayer {
  XcfEncodedLayer* next;
  int64_t size;  // bytes of data
  int32_t layer_number;
  int32_t bpp;
  int64_t offset;  // the layer's file offset
  uint8_t* data;   // tile table, then the tiles' RLE data
};

namespace {

constexpr int32_t kTile = 64;
constexpr char kPegbarName[] = "tamlo-pegbar";
constexpr uint32_t kResolution = 150;
constexpr int64_t kFirstLayerHead = 204;
constexpr int64_t kLayerHead = 196;

struct Bytes {
  std::vector<uint8_t> b;
  void u32(uint32_t v) {
    uint8_t w[4];
    be32_write(w, v);
    b.insert(b.end(), w, w + 4);
  }
  void prop(uint32_t type, std::initializer_list<uint32_t> words) {
    u32(type);
    u32(uint32_t(words.size() * 4));
    for (uint32_t w : words) u32(w);
  }
};

uint32_t float_bits(float f) {
  uint32_t v;
  std::memcpy(&v, &f, 4);
  return v;
}

// The layer records of the item in chain order (the chain holds the bottom layer first).
std::vector<AttributeRecord*> layer_records(AttributeRecord* item) {
  std::vector<AttributeRecord*> out;
  for (AttributeRecord* r = attribute_record(item->next); r; r = attribute_record(r->next)) {
    if (r->tag != 'F') continue;
    if (out.size() == size_t(kXcfMaxLayers)) break;
    out.push_back(r);
  }
  return out;
}

// The picture conversion the save renders through, and the raw words of its last picture.
struct Render {
  PictureIoContext context;
  PixelMap map;
  uint32_t aspect;  // the picture's own display aspect fraction
  int64_t count() const { return int64_t(context.width) * context.height; }
};

// Prepares the conversion at the requested size: both sides given, that size; one side, the
// other follows the picture's display shape; none, the picture's stored size, pixel for pixel.
Status render_begin(Render* r, const XcfState* s, int32_t own_width, int32_t own_height) {
  picture_io_context_init(&r->context, static_cast<ColumnEntry*>(s->target), nullptr, nullptr);
  pixmap_init(&r->map);
  r->aspect = 0;
  int32_t w = s->requested_width, h = s->requested_height;
  if (w <= 0 && h <= 0) w = own_width, h = own_height;
  if (w > 0 && h > 0) {
    r->map.requested = int64_t(w) * h;
    if (!pixmap_reserve(&r->map)) return STATUS_NO_MEMORY;
    r->context.destination = r->map.buffer;
  }
  r->context.width = std::max(w, 0);
  r->context.height = std::max(h, 0);
  return STATUS_OK;
}

void render_end(Render* r) {
  pixmap_release(&r->map);
  picture_io_context_free(&r->context);
}

// Renders one layer record (all of the item's layers when record is null) into raw words with
// palette references resolved and invisible words transparent.
Status render_layer(Render* r, AttributeRecord* item, AttributeRecord* record) {
  PictureIoContext* c = &r->context;
  c->layer_options = kPictureIoAllLayers;
  c->saved_layer = record;
  c->flags = (c->flags & ~kPictureIoStep) | (record ? kPictureIoStep : 0);
  uint32_t aspect = 0;
  if (Status status = picture_to_pixmap(c, &r->map, item, &aspect, kPictureIoNoBackground,
                                        kPictureIoNoMask, nullptr)) {
    return status;
  }
  r->aspect = aspect;
  if (c->flags & kPictureIoRunCoded) expand_runs(c->buffer, c->width, c->height);
  if (record) picture_palette_apply(record, c->pages, c->buffer, c->width, c->height, c->height);
  raw_clear_invisible(c->buffer, r->count());
  return STATUS_OK;
}

// The byte of a host-order pixel word that holds the bits at shift.
int byte_of(int shift) { return std::endian::native == std::endian::little ? shift / 8 : 3 - shift / 8; }

// Bytes a pixel: grey with or without alpha, RGB with or without alpha.
int32_t bytes_per_pixel(bool grey, bool alpha) { return grey ? (alpha ? 2 : 1) : (alpha ? 4 : 3); }

// Pixels per inch for the display aspect: 150 both ways for square pixels; otherwise 150 on the
// side where the pixel is shorter and more on the other, as a count of sixteenths.
void resolution_for(uint32_t aspect, int64_t w, int64_t h, float* xres, float* yres) {
  *xres = *yres = float(kResolution);
  if (aspect == 0 || aspect >= 65536 || aspect == square_aspect(w, h)) return;
  const int64_t r = (((65536 - int64_t(aspect)) * w / aspect) << 16) / h + 1;  // height / width
  if (r > 65536) {
    *xres = float(2400 * r / 65536) / 16.0f;
  } else {
    *yres = float(157286400 / r) / 16.0f;
  }
}

void layer_list_free(XcfState* s) {
  while (s->encoded) {
    XcfEncodedLayer* next = s->encoded->next;
    std::free(s->encoded->data);
    std::free(s->encoded);
    s->encoded = next;
  }
}

// The image properties after the head: compression, resolution, tattoo, the pegbar parasite
// when there is one, unit and end.
Status image_properties_write(XcfState* s, uint32_t aspect) {
  const uint8_t rle = 1;
  if (Status status = xcf_property_write(s, &rle, kXcfPropCompression, 1)) return status;
  float xres, yres;
  resolution_for(aspect, s->width, s->height, &xres, &yres);
  uint8_t words[8];
  be32_write(words, float_bits(xres));
  be32_write(words + 4, float_bits(yres));
  if (Status status = xcf_property_write(s, words, kXcfPropResolution, 8)) return status;
  be32_write(words, 2);
  if (Status status = xcf_property_write(s, words, kXcfPropTattoo, 4)) return status;
  if (s->flags & kXcfPegbar) {
    uint8_t parasite[41];
    be32_write(parasite, sizeof kPegbarName);
    std::memcpy(parasite + 4, kPegbarName, sizeof kPegbarName);
    be32_write(parasite + 17, 1);
    be32_write(parasite + 21, 16);
    for (int i = 0; i < 4; ++i) be32_write(parasite + 25 + 4 * i, s->pegbar[i]);
    if (Status status = xcf_property_write(s, parasite, kXcfPropParasites, 41)) return status;
  }
  be32_write(words, 1);
  if (Status status = xcf_property_write(s, words, kXcfPropUnit, 4)) return status;
  return xcf_property_write(s, nullptr, kXcfPropEnd, 0);
}

// Grey stays while every visible pixel has equal red, green and blue; alpha is set by any pixel
// that is not opaque.
void kind_update(XcfState* s, const uint32_t* pixels, int64_t n) {
  for (int64_t i = 0; i < n; ++i) {
    const uint32_t p = pixels[i];
    const uint32_t r = p >> 16 & 0xFF, g = p >> 8 & 0xFF, b = p & 0xFF;
    if ((p >> 24) > 0 && (r != g || g != b)) s->flags &= ~kXcfGrey;
    if ((p >> 24) != 0xFF) s->flags |= kXcfAlpha;
  }
}

}  // namespace

void xcf_encoded_free(XcfState* s) { layer_list_free(s); }

Status xcf_property_write(XcfState* s, const void* payload, uint32_t type, uint32_t size) {
  std::vector<uint8_t> bytes(8 + size_t(size));
  be32_write(bytes.data(), type);
  be32_write(bytes.data() + 4, size);
  if (size) std::memcpy(bytes.data() + 8, payload, size);
  if (fd_write_all(s->fd, bytes.data(), bytes.size()) != STATUS_OK) return STATUS_IO;
  s->position += int64_t(bytes.size());
  return STATUS_OK;
}

int64_t xcf_rle_encode(uint8_t* destination, const uint8_t* plane, uint8_t* work, int32_t tx,
                       int32_t ty, int32_t tw, int32_t th, int32_t image_width) {
  int32_t n = 0;
  for (int32_t y = 0; y < th; ++y) {
    const uint8_t* row = plane + (int64_t(ty + y) * image_width + tx) * 4;
    for (int32_t x = 0; x < tw; ++x) work[n++] = row[int64_t(x) * 4];
  }
  uint8_t* out = destination;
  auto put16 = [&out](int32_t v) {
    *out++ = uint8_t(v >> 8);
    *out++ = uint8_t(v);
  };
  int32_t i = 0;
  while (i < n) {
    int32_t j = i + 1;
    while (j < n && work[j] == work[i]) ++j;
    if (j - i >= 2) {
      const int32_t run = j - i;
      if (run <= 127) {
        *out++ = uint8_t(run - 1);
      } else {
        *out++ = 127;
        put16(run);
      }
      *out++ = work[i];
      i = j;
      continue;
    }
    j = i;
    while (j < n && !(j + 1 < n && work[j] == work[j + 1])) ++j;
    const int32_t literal = j - i;
    if (literal <= 127) {
      *out++ = uint8_t(256 - literal);
    } else {
      *out++ = 128;
      put16(literal);
    }
    std::memcpy(out, work + i, size_t(literal));
    out += literal;
    i = j;
  }
  return out - destination;
}

Status xcf_layer_encode(XcfState* s, const uint32_t* pixels, int32_t index, int32_t layer_number) {
  const int64_t n = int64_t(s->width) * s->height;
  bool alpha = false;
  for (int64_t i = 0; i < n && !alpha; ++i) alpha = (pixels[i] >> 24) != 0xFF;
  const bool grey = s->flags & kXcfGrey;
  const int32_t bpp = bytes_per_pixel(grey, alpha);
  const int64_t offset = s->position;
  s->position += index == 0 ? kFirstLayerHead : kLayerHead;
  const int32_t across = (s->width + kTile - 1) / kTile, down = (s->height + kTile - 1) / kTile;
  const int64_t tiles = int64_t(across) * down;
  uint8_t* table = s->packed;
  int64_t used = (tiles + 1) * 4;
  static const int kGreyShifts[2] = {0, 24};
  static const int kRgbShifts[4] = {16, 8, 0, 24};
  const auto* bytes = reinterpret_cast<const uint8_t*>(pixels);
  for (int64_t t = 0; t < tiles; ++t) {
    be32_write(table + t * 4, uint32_t(s->position + used));
    const int32_t tx = int32_t(t % across) * kTile, ty = int32_t(t / across) * kTile;
    const int32_t tw = std::min(kTile, s->width - tx), th = std::min(kTile, s->height - ty);
    for (int32_t k = 0; k < bpp; ++k) {
      const int shift = grey ? kGreyShifts[k] : kRgbShifts[k];
      used += xcf_rle_encode(s->packed + used, bytes + byte_of(shift), s->tile, tx, ty, tw, th,
                             s->width);
    }
  }
  be32_write(table + tiles * 4, 0);
  auto* layer = static_cast<XcfEncodedLayer*>(std::calloc(1, sizeof(XcfEncodedLayer)));
  uint8_t* copy = static_cast<uint8_t*>(std::malloc(size_t(used)));
  if (!layer || !copy) {
    std::free(layer);
    std::free(copy);
    return STATUS_NO_MEMORY;
  }
  std::memcpy(copy, s->packed, size_t(used));
  *layer = {nullptr, used, layer_number, bpp, offset, copy};
  XcfEncodedLayer** tail = &s->encoded;
  while (*tail) tail = &(*tail)->next;
  *tail = layer;
  s->position += used;
  return STATUS_OK;
}

namespace {

// Renders the layers, writes the head and the image properties, encodes every layer into the
// list (top of GIMP's list first) and writes the layer offsets.
Status save_layout(FileTransfer* t, XcfState* s, Render* r) {
  const std::vector<AttributeRecord*> records = layer_records(s->item);
  if (records.empty()) {
    // No layer records: the item rendered as a whole is the one layer.
    if (render_layer(r, s->item, nullptr) != STATUS_OK) return STATUS_DAMAGED;
    kind_update(s, r->context.buffer, r->count());
  } else {
    if (records.size() > 1) s->flags |= kXcfAlpha;
    for (AttributeRecord* record : records) {
      if (!(s->flags & kXcfGrey) && (s->flags & kXcfAlpha)) break;
      if (Status status = render_layer(r, s->item, record)) return status;
      kind_update(s, r->context.buffer, r->count());
    }
  }
  s->width = r->context.width;
  s->height = r->context.height;
  s->aspect = r->aspect;
  if (s->width < 1 || s->height < 1) return STATUS_DAMAGED;

  uint8_t head[26];
  std::memcpy(head, kXcfFileMagic, sizeof kXcfFileMagic);
  be32_write(head + 14, uint32_t(s->width));
  be32_write(head + 18, uint32_t(s->height));
  be32_write(head + 22, s->flags & kXcfGrey ? 1 : 0);
  s->position = 0;
  if (fd_write_all(s->fd, head, sizeof head) != STATUS_OK) return STATUS_IO;
  s->position = sizeof head;
  if (Status status = image_properties_write(s, s->aspect)) return status;

  const int32_t count = records.empty() ? 1 : int32_t(records.size());
  s->position += 4 * int64_t(count) + 8;
  // The worst case of the RLE is twice the bytes it codes.
  const int64_t tiles = int64_t((s->width + kTile - 1) / kTile) * ((s->height + kTile - 1) / kTile);
  const int64_t n = int64_t(s->width) * s->height;
  s->packed_capacity = (2 * n + 3 * tiles) * bytes_per_pixel(s->flags & kXcfGrey, true) + 4 * tiles + 4;
  s->packed = static_cast<uint8_t*>(std::malloc(size_t(s->packed_capacity)));
  s->tile = static_cast<uint8_t*>(std::malloc(size_t(kTile) * kTile));
  if (!s->packed || !s->tile) return STATUS_NO_MEMORY;
  for (int32_t index = 0; index < count; ++index) {
    AttributeRecord* record = records.empty() ? nullptr : records[size_t(count - 1 - index)];
    if (record) {
      if (Status status = render_layer(r, s->item, record)) return status;
    }
    const int32_t number = record ? (record->subtag >> 3) & 7 : 0;
    if (Status status = xcf_layer_encode(s, r->context.buffer, index, number)) return status;
  }
  std::free(s->packed);
  std::free(s->tile);
  s->packed = s->tile = nullptr;
  if (s->position > int64_t(UINT32_MAX)) return STATUS_DENIED;  // beyond 32-bit offsets
  std::vector<uint8_t> list(4 * size_t(count) + 8, 0);
  size_t at = 0;
  for (XcfEncodedLayer* l = s->encoded; l; l = l->next, at += 4) be32_write(&list[at], uint32_t(l->offset));
  if (fd_write_all(s->fd, list.data(), list.size()) != STATUS_OK) return STATUS_IO;
  s->layer_count = count;
  s->layers_done = 0;
  s->step = kXcfWriteLayer;
  t->progress = 0;
  return STATUS_CONTINUE;
}

}  // namespace

Status xcf_prepare_save(FileTransfer* t, XcfState* s) {
  auto* header = static_cast<uint8_t*>(attribute_find_simple(s->item->next, 'H', 0, nullptr));
  if (!header || attribute_header(header)->size < 6) return STATUS_DAMAGED;
  s->flags = (s->flags & kXcfZlibLoaded) | kXcfGrey;
  // The pegbar words are big-endian in the header and in the parasite.
  if (attribute_header(header)->size > 23 && (header[6] & 0x80)) {
    for (int i = 0; i < 4; ++i) s->pegbar[i] = be32_read(header + 8 + 4 * i);
    s->flags |= kXcfPegbar;
  }
  Render r;
  Status status = render_begin(&r, s, be16_read(header), be16_read(header + 2));
  if (status == STATUS_OK) status = save_layout(t, s, &r);
  render_end(&r);
  return status;
}

Status xcf_write_layer(FileTransfer* t, XcfState* s) {
  XcfEncodedLayer* layer = s->encoded;
  if (!layer) {
    t->progress = 255;
    return STATUS_OK;
  }
  const bool first = s->layers_done == 0;
  const bool has_alpha = layer->bpp == 2 || layer->bpp == 4;
  Bytes b;
  b.u32(uint32_t(s->width));
  b.u32(uint32_t(s->height));
  b.u32((s->flags & kXcfGrey ? 2 : 0) + (has_alpha ? 1 : 0));
  b.u32(12);
  const char name[12] = {'S', 'u', 'b', '-', 'l', 'a', 'y', 'e', 'r', ' ', char('1' + layer->layer_number), 0};
  b.b.insert(b.b.end(), name, name + 12);
  if (first) b.prop(kXcfPropActiveLayer, {});
  b.prop(kXcfPropOpacity, {255});
  b.prop(kXcfPropVisible, {1});
  b.prop(kXcfPropLinked, {0});
  b.prop(kXcfPropLockAlpha, {0});
  b.prop(kXcfPropApplyMask, {0});
  b.prop(kXcfPropEditMask, {0});
  b.prop(kXcfPropShowMask, {0});
  b.prop(kXcfPropOffsets, {0, 0});
  b.prop(kXcfPropMode, {0});
  b.prop(kXcfPropTattoo, {2});
  b.prop(kXcfPropEnd, {});
  const int64_t tiles = int64_t((s->width + kTile - 1) / kTile) * ((s->height + kTile - 1) / kTile);
  const int64_t data_at = layer->offset + (first ? kFirstLayerHead : kLayerHead) + 4 * tiles + 4;
  b.u32(uint32_t(data_at - 4 * tiles - 32));  // the hierarchy
  b.u32(0);                                   // no layer mask
  b.u32(uint32_t(s->width));
  b.u32(uint32_t(s->height));
  b.u32(uint32_t(layer->bpp));
  b.u32(uint32_t(data_at - 4 * tiles - 12));  // the level
  b.u32(0);
  b.u32(uint32_t(s->width));
  b.u32(uint32_t(s->height));
  if (fd_write_all(s->fd, b.b.data(), b.b.size()) != STATUS_OK ||
      fd_write_all(s->fd, layer->data, size_t(layer->size)) != STATUS_OK) {
    return STATUS_IO;
  }
  s->encoded = layer->next;
  std::free(layer->data);
  std::free(layer);
  ++s->layers_done;
  t->progress = s->layers_done * 255 / s->layer_count;
  return STATUS_CONTINUE;
}
