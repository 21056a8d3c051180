// The vector editor's working set: the vector data of the current picture item held in four
// pools (points, edges, edge references, regions). Slots never move while in use, so slots point
// at each other; each point, edge and reference slot carries its own id, by which the change
// records of undo name it. Blocks that fall out of use stay in free lists with their id bases.
#pragma once
#include <cstdint>

#include "foundation/status.h"

struct PictureWindowState;

// Bits of a point or edge slot word (0 marks a free slot).
constexpr uint32_t kVxIdMask = 0x07FFFFFF;
constexpr uint32_t kVxMark1 = 0x08000000;  // scratch marks, meaningful inside one operation
constexpr uint32_t kVxMark2 = 0x10000000;
constexpr uint32_t kVxMark3 = 0x20000000;
constexpr uint32_t kVxShown = 0x40000000;
constexpr uint32_t kVxSelected = 0x80000000;

constexpr int32_t kVxPointBlockSlots = 1024;
constexpr int32_t kVxLinkBlockSlots = 512;
constexpr int32_t kVxRegionBlockEntries = 200;
constexpr uint32_t kVxPointBaseMask = 0x7FFFC00;
constexpr uint32_t kVxLinkBaseMask = 0xFFFFE00;

// Bits of the working set's flags word.
constexpr uint32_t kVxLayersMask = 0xFF;
constexpr uint32_t kVxHasVectorData = 0x100;
constexpr uint32_t kVxSecondEndHandle = 0x400;
constexpr uint32_t kVxThirdEndHandle = 0x800;
constexpr uint32_t kVxDragMask = 0xF000;

struct VxPoint {
  uint32_t word;
  int32_t x, y;
};

// The first control point is start + (dx1, dy1), the second end + (dx2, dy2).
struct VxEdge {
  uint32_t word;
  int32_t dx1, dy1, dx2, dy2;
  VxPoint* start;
  VxPoint* end;
};

// One edge reference of a region's chain with its two 8-bit ramps.
struct VxLink {
  uint32_t word;  // its id
  uint8_t ramp_a_start, ramp_b_start, ramp_a_end, ramp_b_end;
  VxLink* next;
  VxEdge* edge;
};

// words: the first region word, the layer word (bit n: on vector sublayer n), the third, fourth
// and fifth. Kinds 1 and 2 keep a chain of references, kind 3 four values.
struct VxRegion {
  uint8_t kind;  // bits 0-2 the kind; bit 7 selected
  uint8_t spare[3];
  uint32_t words[5];
  VxLink* first;
  int32_t values[4];
};

template <typename Slot, int32_t N>
struct VxPoolBlock {
  VxPoolBlock* next;
  uint32_t base;
  int32_t hint;
  int32_t used;
  Slot slots[N];
};
using VxPointBlock = VxPoolBlock<VxPoint, kVxPointBlockSlots>;
using VxEdgeBlock = VxPoolBlock<VxEdge, kVxPointBlockSlots>;
using VxLinkBlock = VxPoolBlock<VxLink, kVxLinkBlockSlots>;

template <typename Block>
struct VxPool {
  Block* blocks;  // in use, in pool order
  Block* free_blocks;
  Block* cursor;
  uint32_t next_base;
};

struct VxRegionBlock {
  VxRegionBlock* next;
  uint32_t count;
  VxRegion entries[kVxRegionBlockEntries];
};

struct VxWorkingSet {
  VxPool<VxPointBlock> points;
  VxPool<VxEdgeBlock> edges;
  VxPool<VxLinkBlock> links;
  VxRegionBlock* regions;
  VxRegionBlock* free_regions;
  int32_t shown_points;  // -1: to be recounted
  int32_t shown_edges;
  double split_t;
  double pick_distance;
  double handle_length;
  uint32_t flags;
  VxPoint* current_point;
  VxEdge* current_edge;
  VxEdge* drag_edges[3];
};

void vx_set_init(VxWorkingSet* set);
void vx_set_free(VxWorkingSet* set);
VxPoint* vx_point_alloc(VxWorkingSet* set);
VxEdge* vx_edge_alloc(VxWorkingSet* set);
VxLink* vx_link_alloc(VxWorkingSet* set);
// Give a slot back by id; nothing when the id names no slot in use.
void vx_point_release(VxWorkingSet* set, uint32_t id);
void vx_edge_release(VxWorkingSet* set, uint32_t id);
void vx_link_release(VxWorkingSet* set, uint32_t id);
// Gives back every slot in use that passes the test (walks that give back slots use these).
void vx_points_release_if(VxWorkingSet* set, bool (*test)(const VxPoint* point));
void vx_edges_release_if(VxWorkingSet* set, bool (*test)(const VxEdge* edge));
// The edges in use in pool order, in a buffer the caller frees with std::free; null without
// memory (or without edges, *count 0).
VxEdge** vx_edges_list(VxWorkingSet* set, uint32_t* count);
// The slot word without the scratch marks, as change records restore it.
inline uint32_t vx_kept(uint32_t word) { return word & ~(kVxMark1 | kVxMark2 | kVxMark3); }

// The slot in use with the id, or null (block not in use or slot free).
VxPoint* vx_point_find(VxWorkingSet* set, uint32_t id);
VxEdge* vx_edge_find_id(VxWorkingSet* set, uint32_t id);
VxLink* vx_link_find(VxWorkingSet* set, uint32_t id);

// Loads the current item's 'v' attribute into the window's set when the item differs from the
// one the set holds: 0, 41487 (short payload), 1004 (damaged payload) or 1000; on any failure
// the set is left empty.
Status vx_set_load(PictureWindowState* window);

void vx_points_clear_marks(VxPointBlock* first, uint32_t mask);
void vx_edges_clear_marks(VxEdgeBlock* first, uint32_t mask);

// Number of region entries over all region blocks; the entry at a position, or null.
uint32_t vx_region_count(const VxWorkingSet* set);
VxRegion* vx_region_at(VxWorkingSet* set, uint32_t position);
// A region block with count 0 and no next: a spare one, or a new one; null without memory.
VxRegionBlock* vx_region_block_take(VxWorkingSet* set);
// Removes the entry at a position; the entries after it in its block move down (a block may be
// left with count 0).
void vx_region_remove(VxWorkingSet* set, uint32_t position);
// Recounts the shown points and edges when the cached count is -1.
void vx_shown_recount(VxWorkingSet* set);

// Visits every used slot of a pool in pool order.
template <typename Block, typename Visit>
void vx_pool_walk(Block* first, Visit&& visit) {
  for (Block* block = first; block; block = block->next) {
    int32_t met = 0;
    const int32_t n = int32_t(sizeof(block->slots) / sizeof(block->slots[0]));
    for (int32_t i = 0; i < n && met < block->used; ++i) {
      if (block->slots[i].word == 0) continue;
      ++met;
      visit(&block->slots[i]);
    }
  }
}

// Visits every region entry with its position.
template <typename Visit>
void vx_regions_walk(VxWorkingSet* set, Visit&& visit) {
  uint32_t position = 0;
  for (VxRegionBlock* block = set->regions; block; block = block->next) {
    for (uint32_t i = 0; i < block->count; ++i) visit(&block->entries[i], position++);
  }
}

inline bool vx_region_has_chain(const VxRegion* region) {
  const uint8_t kind = region->kind & 7;
  return kind == 1 || kind == 2;
}
