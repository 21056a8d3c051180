// The reduced proxy of a picture: how far to halve its width and height and to lower its colour
// precision so that it fits the picture cache sizes, and the proxy chain built at that size.
#include <cstring>

#include "files/config_load.h"
#include "foundation/byte_order.h"
#include "image/index_map_positions.h"
#include "image/picture_data.h"
#include "image/pixel_map.h"
#include "image/run_coded_image.h"
#include "raster/resize.h"
#include "scene/attribute_chain.h"
#include "scene/picture_swap.h"

namespace {
constexpr int64_t kSmallestSide = 8;  // a side is never halved below this
constexpr uint32_t kUniformRed = 0xFFFF0000;
constexpr uint32_t kTransparent = 0x0000FFFF;

struct Reduction {
  int32_t kx;  // halvings of the width
  int32_t ky;  // halvings of the height
  int32_t s;   // precision reduction: s - 1 low bits of each colour byte
  bool operator==(const Reduction&) const = default;
};

// A side halved k times, each halving rounding up.
int64_t side_after(int64_t side, int32_t k) {
  if (k >= 32) return 1;
  return (side + (int64_t(1) << k) - 1) >> k;
}

// Takes back halvings that would bring a side below 8 pixels.
void sides_keep(int64_t w, int64_t h, Reduction* r) {
  while (r->kx > 0 && side_after(w, r->kx) < kSmallestSide) --r->kx;
  while (r->ky > 0 && side_after(h, r->ky) < kSmallestSide) --r->ky;
}

struct PictureData {
  uint64_t bytes;  // of all 'F' records
  uint64_t count;  // of 'F' records
};

PictureData picture_data_of(MemHandle chain) {
  PictureData d{0, 0};
  for (AttributeRecord* r = attribute_record(chain); r; r = attribute_record(r->next)) {
    if (r->tag != 'F') continue;
    d.bytes += r->size;
    d.count += 1;
  }
  return d;
}

// The first choice: a picture above the pixel budget is halved, height first, until it fits;
// a smaller one is halved (and, for kind 'P', lowered in precision) until its picture data
// comes near the byte budget of its records. False when the picture is small enough as it is.
bool reduction_choose(uint8_t kind, int64_t w, int64_t h, const uint32_t* sizes,
                      const PictureData& data, Reduction* r) {
  const int64_t t = w * h;
  const int64_t pixels = sizes[0];
  if (t > pixels) {
    for (int32_t k = 0;; ++k) {
      if (side_after(h, k + 1) <= 7 || pixels >= (t >> (2 * k + 1))) {
        *r = {k, k + 1, k / 2};
        break;
      }
      if (side_after(w, k + 1) <= 7 || pixels >= (t >> (2 * k + 2))) {
        *r = {k + 1, k + 1, (k + 1) / 2};
        break;
      }
    }
  } else {
    const uint64_t budget = 1 + data.count * uint64_t(sizes[1]);
    uint64_t d = data.bytes;
    if (budget >= d) return false;
    for (int32_t c = 1;; ++c) {
      if (budget >= d / 2 || side_after(h, c) <= 7) {
        *r = {c - 1, c, c};
        break;
      }
      if (budget >= d / 4 || side_after(w, c) <= 7) {
        *r = {c, c, c};
        break;
      }
      if (kind == 'P' && budget >= d / 8) {
        *r = {c, c, c + 1};
        break;
      }
      d /= kind == 'P' ? 8 : 4;
    }
  }
  sides_keep(w, h, r);
  return true;
}

// Further halvings estimated from the stored size of a proxy that is still above the budget.
Reduction reduction_estimate(uint8_t kind, int64_t w, int64_t h, Reduction r, uint64_t stored,
                             uint64_t budget) {
  for (;;) {
    if (r.ky >= r.s) {
      r.s += 1;
      if (kind == 'P' && r.s > 1) {
        stored /= 2;
        if (stored <= budget) break;
      }
    }
    if (r.kx >= r.ky) {
      r.ky += 1;
      stored /= 2;
      if (stored <= budget || side_after(h, r.ky) <= 7) break;
    }
    r.kx += 1;
    stored /= 2;
    if (stored <= budget || side_after(w, r.kx) <= 7) break;
  }
  sides_keep(w, h, &r);
  return r;
}

struct ProxyPlan {
  uint8_t kind;
  const char* name;  // the object's name for damage reports
  int32_t width, height;
  int32_t proxy_width, proxy_height;
  Reduction r;
};

void damage_mark(AttributeRecord* record) {
  record->flags = uint8_t((record->flags | kPictureDamaged) & ~kPictureChecked);
}

// Decodes a picture's record at the proxy size into buffer (run-coded); answers the subtag of
// the decoded form.
uint8_t picture_reduce(const ProxyPlan& p, AttributeRecord* record, uint32_t* buffer) {
  const auto* stored = reinterpret_cast<const uint32_t*>(attribute_data(record));
  const int64_t n = record->size / 4;
  const ScaledDecodeRequest request{p.width, p.height, p.proxy_width, p.proxy_height,
                                    0,       0,        p.width,       p.height};
  const char* name = (record->flags & kPictureDamaged) ? nullptr : p.name;
  if (picture_decode_scaled(&request, stored, buffer, n, name) < 0) {
    // A partly decoded picture need not be a whole run-coded one, so the proxy of damaged data
    // is plain opaque red.
    damage_mark(record);
    runs_put_uniform(buffer, kUniformRed, p.proxy_width, p.proxy_height);
  }
  if (p.r.s > 1) runs_reduce_precision(buffer, p.proxy_width, p.proxy_height, p.r.s - 1);
  return record->subtag;
}

// Decodes a map's record at full size, moves its positions onto the reduced grid and leaves the
// reduced map run-coded in out; answers the subtag of the reduced form. False without memory.
bool map_reduce(const ProxyPlan& p, AttributeRecord* record, uint32_t* out, uint8_t* subtag) {
  const int32_t mode = record->subtag & 3;
  *subtag = uint8_t((record->subtag & ~3) | (mode == 2 ? 2 : 1));
  if (mode == 3) {
    runs_put_uniform(out, kTransparent, p.proxy_width, p.proxy_height);
    return true;
  }
  PixelMap full;
  pixmap_init(&full);
  full.requested = int64_t(p.width) * p.height;
  uint32_t* map = pixmap_reserve(&full);
  if (!map) return false;
  const auto* stored = reinterpret_cast<const uint32_t*>(attribute_data(record));
  const char* name = (record->flags & kPictureDamaged) ? nullptr : p.name;
  if (picture_decode_expand(stored, map, record->size / 4, p.width, p.height, name) != STATUS_OK) {
    damage_mark(record);
    runs_put_uniform(out, kTransparent, p.proxy_width, p.proxy_height);
  } else {
    indexmap_positions_absolute(map, p.width, p.height, mode);
    image_resize(map, out, p.width, p.height, p.proxy_width, p.proxy_height);
    if (mode == 2) {
      indexmap_reduce_rows_wide(out, p.width, p.height, p.r.kx, p.r.ky);
    } else {
      indexmap_reduce_rows(out, p.width, p.height, p.r.kx, p.r.ky);
    }
    compress_runs(out, p.proxy_width, p.proxy_height);
  }
  pixmap_release(&full);
  return true;
}

// A new record after *tail with the source's owner, tag, subtag and flags and size bytes of
// data (uninitialised); null without memory.
AttributeRecord* record_append(MemHandle** tail, const AttributeRecord* source, uint32_t size) {
  MemHandle handle = 0;
  auto* record =
      static_cast<AttributeRecord*>(mem4_alloc(uint64_t(size) + kAttributeHeaderSize, &handle));
  if (!record) return nullptr;
  *record = *source;
  record->next = 0;
  record->size = size;
  **tail = handle;
  *tail = &record->next;
  return record;
}

// The proxy's 'F' record for a picture data record; false without memory.
bool data_record_add(const ProxyPlan& p, AttributeRecord* source, MemHandle** tail,
                     uint64_t* stored_bytes) {
  PixelMap map;
  pixmap_init(&map);
  map.requested = int64_t(p.proxy_width) * p.proxy_height;
  uint32_t* buffer = pixmap_reserve(&map);
  if (!buffer) return false;
  uint8_t subtag = source->subtag;
  bool ok = true;
  if (p.kind == 'P') {
    subtag = picture_reduce(p, source, buffer);
  } else {
    ok = map_reduce(p, source, buffer, &subtag);
  }
  AttributeRecord* record = nullptr;
  if (ok) {
    int64_t words = picture_pack(buffer, p.proxy_width, p.proxy_height);
    words = picture_encode(buffer, words);
    record = record_append(tail, source, uint32_t(words * 4));
    if (record) {
      record->subtag = subtag;
      std::memcpy(attribute_data(record), buffer, size_t(words) * 4);
      *stored_bytes += uint64_t(words) * 4;
    }
  }
  pixmap_release(&map);
  return record != nullptr;
}

// The proxy header: the source's data in at least 164 bytes, the proxy's size in front, the
// full size at bytes 160-163 and the proxy mark.
bool header_record_add(const ProxyPlan& p, AttributeRecord* source, MemHandle** tail) {
  const uint32_t size = source->size > kProxyHeaderSize ? source->size : kProxyHeaderSize;
  AttributeRecord* record = record_append(tail, source, size);
  if (!record) return false;
  uint8_t* data = attribute_data(record);
  std::memset(data, 0, size);
  std::memcpy(data, attribute_data(source), source->size);
  be16_write(data, uint16_t(p.proxy_width));
  be16_write(data + 2, uint16_t(p.proxy_height));
  be16_write(data + 160, uint16_t(p.width));
  be16_write(data + 162, uint16_t(p.height));
  data[6] |= kHeaderIsProxy;
  return true;
}

bool plain_record_add(AttributeRecord* source, MemHandle** tail) {
  AttributeRecord* record = record_append(tail, source, source->size);
  if (!record) return false;
  std::memcpy(attribute_data(record), attribute_data(source), source->size);
  return true;
}

// Builds the proxy chain for the plan; false without memory (nothing is left allocated).
bool proxy_build(ProxyPlan* p, AttributeRecord* head, MemHandle* proxy, uint64_t* stored_bytes) {
  p->proxy_width = int32_t(side_after(p->width, p->r.kx));
  p->proxy_height = int32_t(side_after(p->height, p->r.ky));
  *proxy = 0;
  *stored_bytes = 0;
  MemHandle* tail = proxy;
  for (AttributeRecord* source = attribute_record(head->next); source;
       source = attribute_record(source->next)) {
    bool ok = source->tag == 'F'   ? data_record_add(*p, source, &tail, stored_bytes)
              : source->tag == 'H' ? header_record_add(*p, source, &tail)
                                   : plain_record_add(source, &tail);
    if (!ok) {
      chain_free(proxy, 0);
      return false;
    }
  }
  return true;
}
}  // namespace

Status picture_reduce_proxy(AttributeRecord* head, MemHandle* proxy) {
  *proxy = 0;
  if (head->tag != 'P' && head->tag != 'X') return STATUS_REFUSED;
  uint32_t sizes[2] = {0, 0};
  cache_settings(nullptr, sizes, 1, 0);
  if (sizes[1] == 0) return STATUS_REFUSED;
  auto* header = static_cast<uint8_t*>(attribute_find(head->next, 'H', 0, nullptr));
  if (!header || attribute_header(header)->size < 4) return STATUS_DAMAGED;
  ProxyPlan p{};
  p.kind = head->tag;
  p.name = reinterpret_cast<const char*>(attribute_data(head));
  p.width = be16_read(header);
  p.height = be16_read(header + 2);
  if (p.width == 0 || p.height == 0) return STATUS_REFUSED;
  const PictureData data = picture_data_of(head->next);
  if (!reduction_choose(p.kind, p.width, p.height, sizes, data, &p.r)) return STATUS_REFUSED;
  const uint64_t budget = 1 + data.count * uint64_t(sizes[1]);
  for (;;) {
    uint64_t stored = 0;
    if (!proxy_build(&p, head, proxy, &stored)) return STATUS_NO_MEMORY;
    if (p.proxy_width <= 7 || p.proxy_height <= 7 || stored <= budget) return STATUS_OK;
    const Reduction next = reduction_estimate(p.kind, p.width, p.height, p.r, stored, budget);
    if (next == p.r) return STATUS_OK;
    chain_free(proxy, 0);
    p.r = next;
  }
}
