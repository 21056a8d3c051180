// Saving a picture item as a version 0 XCF file with RLE tiles: one XCF layer for each stored
// layer record (at most 40, GIMP's list top first, so the chain's last record comes first),
// named "Sub-layer " and 1 to 8 after the record's layer number. The picture's display aspect
// becomes the resolution in pixels per inch (GIMP shows a pixel 1 / xres wide and 1 / yres
// high), its pegbar words the parasite "tamlo-pegbar". The file is laid out in memory first so
// that every offset is known, then written a layer a step.
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "formats/xcf_handler.h"
#include "foundation/byte_order.h"
#include "foundation/fd_io.h"
#include "image/palette_chunk.h"
#include "image/picture_data.h"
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

// The layer records of the item in chain order, each with the palette record after it.
struct LayerRecord {
  AttributeRecord* record;
  AttributeRecord* palette;
};

std::vector<LayerRecord> layer_records(AttributeRecord* item) {
  std::vector<LayerRecord> out;
  for (AttributeRecord* r = attribute_record(item->next); r; r = attribute_record(r->next)) {
    if (r->tag != 'F') continue;
    if (out.size() == size_t(kXcfMaxLayers)) break;
    AttributeRecord* next = attribute_record(r->next);
    const bool palette = (r->subtag & 0x80) && next && next->tag == 'P' && next->subtag == 101;
    out.push_back({r, palette ? next : nullptr});
  }
  return out;
}

// The raw words of one layer record, palette references resolved, invisible words transparent.
Status layer_pixels(const XcfState* s, const LayerRecord& layer, uint32_t* pixels) {
  AttributeRecord* r = layer.record;
  if (picture_decode_expand(reinterpret_cast<const uint32_t*>(attribute_data(r)), pixels,
                            r->size / 4, s->width, s->height, nullptr) != STATUS_OK) {
    return STATUS_DAMAGED;
  }
  const int64_t n = int64_t(s->width) * s->height;
  uint32_t colours[256];
  for (uint32_t& c : colours) c = kOpaqueBlack;
  if (layer.palette) {
    palette_chunk_read(reinterpret_cast<const uint8_t*>(layer.palette), colours, nullptr, nullptr);
  }
  ColourPageTable pages{};
  pages.pages[0] = colours;
  pages.pages[1] = colours;
  raw_resolve_palette(pixels, &pages, n);
  raw_clear_invisible(pixels, n);
  return STATUS_OK;
}

// One channel (the byte at shift) of one tile in GIMP's RLE.
void rle_channel(std::vector<uint8_t>* out, const uint32_t* pixels, int32_t image_width,
                 int32_t tx, int32_t ty, int32_t tw, int32_t th, int shift) {
  uint8_t data[kTile * kTile];
  int32_t n = 0;
  for (int32_t y = 0; y < th; ++y) {
    const uint32_t* row = pixels + int64_t(ty + y) * image_width + tx;
    for (int32_t x = 0; x < tw; ++x) data[n++] = uint8_t(row[x] >> shift);
  }
  auto put16 = [out](int32_t v) {
    out->push_back(uint8_t(v >> 8));
    out->push_back(uint8_t(v));
  };
  int32_t i = 0;
  while (i < n) {
    int32_t j = i + 1;
    while (j < n && data[j] == data[i]) ++j;
    if (j - i >= 2) {
      const int32_t run = j - i;
      if (run <= 127) {
        out->push_back(uint8_t(run - 1));
      } else {
        out->push_back(127);
        put16(run);
      }
      out->push_back(data[i]);
      i = j;
      continue;
    }
    j = i;
    while (j < n && !(j + 1 < n && data[j] == data[j + 1])) ++j;
    const int32_t literal = j - i;
    if (literal <= 127) {
      out->push_back(uint8_t(256 - literal));
    } else {
      out->push_back(128);
      put16(literal);
    }
    out->insert(out->end(), data + i, data + j);
    i = j;
  }
}

// Encodes one layer of image-size pixels into a record appended to the list.
Status layer_encode(XcfState* s, XcfEncodedLayer*** tail, const uint32_t* pixels, int32_t index,
                    int32_t layer_number) {
  const int64_t n = int64_t(s->width) * s->height;
  bool alpha = false;
  for (int64_t i = 0; i < n && !alpha; ++i) alpha = (pixels[i] >> 24) != 0xFF;
  const bool grey = s->flags & kXcfGrey;
  const int32_t bpp = grey ? (alpha ? 2 : 1) : (alpha ? 4 : 3);
  const int64_t offset = s->position;
  s->position += index == 0 ? kFirstLayerHead : kLayerHead;
  const int32_t across = (s->width + kTile - 1) / kTile, down = (s->height + kTile - 1) / kTile;
  const int64_t tiles = int64_t(across) * down;
  std::vector<uint8_t> data(size_t(tiles + 1) * 4, 0);
  static const int kGreyShifts[2] = {0, 24};
  static const int kRgbShifts[4] = {16, 8, 0, 24};
  for (int64_t t = 0; t < tiles; ++t) {
    be32_write(&data[size_t(t) * 4], uint32_t(s->position + int64_t(data.size())));
    const int32_t tx = int32_t(t % across) * kTile, ty = int32_t(t / across) * kTile;
    const int32_t tw = std::min(kTile, s->width - tx), th = std::min(kTile, s->height - ty);
    for (int32_t k = 0; k < bpp; ++k) {
      rle_channel(&data, pixels, s->width, tx, ty, tw, th, grey ? kGreyShifts[k] : kRgbShifts[k]);
    }
  }
  auto* layer = static_cast<XcfEncodedLayer*>(std::calloc(1, sizeof(XcfEncodedLayer)));
  uint8_t* copy = static_cast<uint8_t*>(std::malloc(data.size()));
  if (!layer || !copy) {
    std::free(layer);
    std::free(copy);
    return STATUS_NO_MEMORY;
  }
  std::memcpy(copy, data.data(), data.size());
  *layer = {nullptr, int64_t(data.size()), layer_number, bpp, offset, copy};
  **tail = layer;
  *tail = &layer->next;
  s->position += layer->size;
  return STATUS_OK;
}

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

}  // namespace

void xcf_encoded_free(XcfState* s) { layer_list_free(s); }

Status xcf_prepare_save(FileTransfer* t, XcfState* s) {
  auto* header = static_cast<uint8_t*>(attribute_find_simple(s->item->next, 'H', 0, nullptr));
  if (!header || attribute_header(header)->size < 6) return STATUS_DAMAGED;
  s->width = be16_read(header);
  s->height = be16_read(header + 2);
  s->aspect = be16_read(header + 4);
  if (s->width < 1 || s->height < 1) return STATUS_DAMAGED;
  s->flags = (s->flags & kXcfZlibLoaded) | kXcfGrey;
  if (attribute_header(header)->size > 23 && (header[6] & 0x80)) {
    std::memcpy(s->pegbar, header + 8, 16);
    s->flags |= kXcfPegbar;
  }
  const std::vector<LayerRecord> records = layer_records(s->item);
  if (records.empty()) return STATUS_DAMAGED;
  const int64_t n = int64_t(s->width) * s->height;
  s->pixels = static_cast<uint32_t*>(std::malloc(size_t(n) * 4));
  if (!s->pixels) return STATUS_NO_MEMORY;
  if (records.size() > 1) s->flags |= kXcfAlpha;
  for (const LayerRecord& layer : records) {
    if (!(s->flags & kXcfGrey) && (s->flags & kXcfAlpha)) break;
    if (Status status = layer_pixels(s, layer, s->pixels)) return status;
    for (int64_t i = 0; i < n; ++i) {
      const uint32_t p = s->pixels[i];
      const uint32_t r = p >> 16 & 0xFF, g = p >> 8 & 0xFF, b = p & 0xFF;
      if ((p >> 24) > 0 && (r != g || g != b)) s->flags &= ~kXcfGrey;
      if ((p >> 24) != 0xFF) s->flags |= kXcfAlpha;
    }
  }

  Bytes head;
  head.b.assign(kXcfFileMagic, kXcfFileMagic + sizeof kXcfFileMagic);
  head.u32(uint32_t(s->width));
  head.u32(uint32_t(s->height));
  head.u32(s->flags & kXcfGrey ? 1 : 0);
  head.u32(kXcfPropCompression);
  head.u32(1);
  head.b.push_back(1);
  float xres, yres;
  resolution_for(s->aspect, s->width, s->height, &xres, &yres);
  head.prop(kXcfPropResolution, {float_bits(xres), float_bits(yres)});
  head.prop(kXcfPropTattoo, {2});
  if (s->flags & kXcfPegbar) {
    head.u32(kXcfPropParasites);
    head.u32(41);
    head.u32(sizeof kPegbarName);
    head.b.insert(head.b.end(), kPegbarName, kPegbarName + sizeof kPegbarName);
    head.u32(1);
    head.u32(16);
    for (uint32_t word : s->pegbar) head.u32(word);
  }
  head.prop(kXcfPropUnit, {1});
  head.prop(kXcfPropEnd, {});
  const int64_t list_at = int64_t(head.b.size());
  s->position = list_at + 4 * int64_t(records.size()) + 8;

  XcfEncodedLayer** tail = &s->encoded;
  for (int32_t index = 0; index < int32_t(records.size()); ++index) {
    const LayerRecord& layer = records[records.size() - 1 - size_t(index)];
    if (Status status = layer_pixels(s, layer, s->pixels)) return status;
    if (Status status = layer_encode(s, &tail, s->pixels, index, (layer.record->subtag >> 3) & 7)) {
      return status;
    }
  }
  if (s->position > int64_t(UINT32_MAX)) return STATUS_DENIED;  // beyond 32-bit offsets
  for (XcfEncodedLayer* l = s->encoded; l; l = l->next) head.u32(uint32_t(l->offset));
  head.u32(0);
  head.u32(0);
  if (fd_write_all(s->fd, head.b.data(), head.b.size()) != STATUS_OK) return STATUS_IO;
  s->layer_count = int32_t(records.size());
  s->layers_done = 0;
  s->step = kXcfWriteLayer;
  t->progress = 0;
  return STATUS_CONTINUE;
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
