// The 'v' attribute of a picture item: points, cubic edges and regions as a big-endian payload
// in field units (17 fraction bits). The checks every reader applies, and the two changes made
// to a stored payload in place: the transform of a copy into a stored canvas and the move of a
// vector sublayer to another layer number.
#pragma once
#include <cstdint>

#include "foundation/status.h"

struct AttributeRecord;
struct VxWorkingSet;

constexpr uint32_t kVxMaxCount = 0x7FFFFFF;
constexpr uint32_t kVxHeadSize = 12;
constexpr uint32_t kVxPointSize = 8;
constexpr uint32_t kVxEdgeSize = 24;
constexpr uint32_t kVxRegionSize = 24;
constexpr uint32_t kVxLinkSize = 8;

// floor(v + 0.5) as a coordinate word; values beyond the 32-bit range are held at its ends.
int32_t vx_round(double v);

struct VxItemTransform {
  double offset_x, offset_y, scale_x, scale_y;
};

// The counts of a payload and where its regions begin; extra is the room left for the regions'
// extra data after every fixed part.
struct VxPayloadLayout {
  uint32_t points, edges, regions;
  uint64_t region_offset;
  uint64_t extra;
};

// Completeness: 0, or 41487 when the payload is shorter than its head or its fixed parts.
Status vx_payload_layout(const uint8_t* payload, uint64_t size, VxPayloadLayout* layout);
// Every reading rule, every index and every region's extra data: 0, 41487 or 1004. links_out
// receives the number of edge references of all regions.
Status vx_payload_check(const uint8_t* payload, uint64_t size, uint64_t* links_out);

void vx_item_transform(AttributeRecord* record, const VxItemTransform* transform);
// Moves the layer bit of every edge region from one layer to another; the working set, when
// given, takes the move in its layer flags.
void vx_item_move_layer_bit(VxWorkingSet* set, AttributeRecord* record, uint32_t from, uint32_t to);
