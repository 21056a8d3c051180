// The 'v' payload: layout, reading rules and the in-place transform and layer move.
#include "vector/vx_item.h"

#include <climits>
#include <cstdint>
#include <cmath>

#include "foundation/byte_order.h"
#include "scene/attribute_chain.h"
#include "vector/vx_set.h"

namespace {

// Walks the regions of a complete payload: visit(record, extra data, fits) for each, in order.
// The walk ends after the first region whose extra data does not fit in what remains (visited
// with fits false, its extra data not to be read); answers false then.
template <typename Visit>
bool regions_walk(uint8_t* payload, const VxPayloadLayout& layout, Visit&& visit) {
  uint8_t* record = payload + layout.region_offset;
  uint64_t extra = layout.extra;
  for (uint32_t i = 0; i < layout.regions; ++i) {
    uint8_t* data = record + kVxRegionSize;
    // The low three bits of the first byte select the extra data. Kinds other than 1, 2 and 3 have
    // none, and their length of 0 fits even when nothing is left.
    const uint8_t kind = record[0] & 7;
    uint64_t length = 0;
    if (kind == 1 || kind == 2) {
      // The count word can be read only when four bytes remain; with fewer, UINT64_MAX cannot fit
      // and ends the walk. The 64-bit product keeps a large count from wrapping to a small length.
      // Three links take 4 + 3 * 8 = 28 bytes.
      length = extra < 4 ? UINT64_MAX : 4 + uint64_t(be32_read(data)) * kVxLinkSize;
    } else if (kind == 3) {
      length = 16;
    }
    const bool fits = length <= extra;
    visit(record, data, fits);
    if (!fits) return false;
    extra -= length;
    record = data + length;
  }
  return true;
}

int32_t transformed(int32_t v, double scale, double offset) {
  // Offsets are in whole units while words carry 17 fraction bits, hence the factor 131072. The
  // word 65536 (0.5) with scale 2 and offset 0.25 gives 131072 + 32768 = 163840, which is 1.25.
  return vx_round(double(v) * scale + offset * 131072.0);
}

void word_transform(uint8_t* p, double scale, double offset) {
  be32_write(p, uint32_t(transformed(int32_t(be32_read(p)), scale, offset)));
}

uint8_t* complete_payload(AttributeRecord* record, VxPayloadLayout* layout) {
  if (!record || record->tag != 'v') return nullptr;
  uint8_t* payload = attribute_data(record);
  if (vx_payload_layout(payload, record->size, layout) != STATUS_OK) return nullptr;
  return payload;
}

}  // namespace

int32_t vx_round(double v) {
  const double r = std::floor(v + 0.5);
  // The negated test also catches NaN, which becomes INT32_MIN. Both range tests must come before
  // the cast, which is undefined for values outside int32_t.
  if (!(r >= -2147483648.0)) return r > 0 ? INT32_MAX : INT32_MIN;  // NaN and low values
  if (r > 2147483647.0) return INT32_MAX;
  return int32_t(r);
}

Status vx_payload_layout(const uint8_t* payload, uint64_t size, VxPayloadLayout* layout) {
  if (size < kVxHeadSize) return STATUS_NONE;
  layout->points = be32_read(payload);
  layout->edges = be32_read(payload + 4);
  layout->regions = be32_read(payload + 8);
  // The counts are still unchecked here, so the sums are made in 64 bits, where three full 32-bit
  // counts cannot wrap. Two points and one edge put the regions at 12 + 16 + 24 = 52.
  layout->region_offset = kVxHeadSize + uint64_t(layout->points) * kVxPointSize +
                          uint64_t(layout->edges) * kVxEdgeSize;
  const uint64_t fixed = layout->region_offset + uint64_t(layout->regions) * kVxRegionSize;
  if (size < fixed) return STATUS_NONE;
  layout->extra = size - fixed;
  return STATUS_OK;
}

Status vx_payload_check(const uint8_t* payload, uint64_t size, uint64_t* links_out) {
  VxPayloadLayout layout;
  if (vx_payload_layout(payload, size, &layout) != STATUS_OK) return STATUS_NONE;
  if (layout.points > kVxMaxCount || layout.edges > kVxMaxCount) return STATUS_DAMAGED;
  const uint8_t* edge = payload + kVxHeadSize + uint64_t(layout.points) * kVxPointSize;
  for (uint32_t i = 0; i < layout.edges; ++i, edge += kVxEdgeSize) {
    // The first two words of an edge are point indexes, so a payload with edges but no points is
    // damaged.
    if (be32_read(edge) >= layout.points || be32_read(edge + 4) >= layout.points) return STATUS_DAMAGED;
  }
  Status status = STATUS_OK;
  uint64_t links = 0;
  const bool fits = regions_walk(const_cast<uint8_t*>(payload), layout, [&](uint8_t* record, uint8_t* data, bool fits) {
    const uint8_t kind = record[0] & 7;
    if (!fits || status != STATUS_OK || (kind != 1 && kind != 2)) return;
    // Without edges a kind 1 or 2 region is refused even when its link count is 0, a case the
    // index loop below would let through.
    if (layout.edges == 0) {
      status = STATUS_DAMAGED;
      return;
    }
    const uint32_t n = be32_read(data);
    for (uint32_t k = 0; k < n; ++k) {
      if (be32_read(data + 4 + uint64_t(k) * kVxLinkSize + 4) >= layout.edges) {
        status = STATUS_DAMAGED;
        return;
      }
    }
    links += n;
  });
  // Damage found before the walk ended takes precedence over a shortfall. links_out is written
  // only on success.
  if (status != STATUS_OK) return status;
  if (!fits) return STATUS_NONE;
  if (links_out) *links_out = links;
  return STATUS_OK;
}

void vx_item_transform(AttributeRecord* record, const VxItemTransform* t) {
  VxPayloadLayout layout;
  uint8_t* payload = complete_payload(record, &layout);
  if (!payload) return;
  uint8_t* p = payload + kVxHeadSize;
  for (uint32_t i = 0; i < layout.points; ++i, p += kVxPointSize) {
    word_transform(p, t->scale_x, t->offset_x);
    word_transform(p + 4, t->scale_y, t->offset_y);
  }
  // The pointer runs on from the points into the edges. Bytes 0 to 7 of an edge are point indexes
  // and stay; the coordinate pairs begin at 8 and 16.
  for (uint32_t i = 0; i < layout.edges; ++i, p += kVxEdgeSize) {
    for (int c = 0; c < 2; ++c) {
      word_transform(p + 8 + 8 * c, t->scale_x, t->offset_x);
      word_transform(p + 12 + 8 * c, t->scale_y, t->offset_y);
    }
  }
  // Stored files keep all four values of a kind 3 region on the x pair.
  regions_walk(payload, layout, [&](uint8_t* region, uint8_t* data, bool fits) {
    if (!fits || (region[0] & 7) != 3) return;
    for (int k = 0; k < 4; ++k) word_transform(data + 4 * k, t->scale_x, t->offset_x);
  });
}

void vx_item_move_layer_bit(VxWorkingSet* set, AttributeRecord* record, uint32_t from, uint32_t to) {
  if (from == to || from >= 8 || to >= 8) return;
  VxPayloadLayout layout;
  uint8_t* payload = complete_payload(record, &layout);
  if (!payload) return;
  const uint32_t a = 1u << from, b = 1u << to;
  // The flags change only once the payload has passed the layout test, so an incomplete payload
  // leaves both set and record as they were.
  if (set) set->flags = (set->flags & ~a) | b;
  // A region only on the target layer ends on none: stored files rely on it.
  regions_walk(payload, layout, [&](uint8_t* region, uint8_t*, bool) {
    const uint32_t layers = be32_read(region + 8);
    // With from 0 and to 2, layers 0x03 becomes 0x06 and 0x06 becomes 0x02. A region whose extra
    // data does not fit is changed too, since this word lies in its fixed record.
    be32_write(region + 8, (layers & a) ? ((layers & ~a) | b) : (layers & ~b));
  });
}
