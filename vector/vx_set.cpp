// Working set pools: taking and giving back slots, finding them by id, and loading the current
// item's 'v' attribute.
#include "vector/vx_set.h"

#include <cstdlib>
#include <cstring>

#include "foundation/byte_order.h"
#include "paint/picture_window_state.h"
#include "scene/attribute_chain.h"
#include "vector/vx_item.h"

namespace {

// The slot count comes from the block's own array, so the templates below tell a link block (512
// slots) from a point or edge block (1024) by this number alone.
template <typename Block>
constexpr int32_t slots_of() {
  return int32_t(sizeof(Block::slots) / sizeof(Block::slots[0]));
}
// The base mask covers the id bits above the slot index: with 1024 slots the low 10 bits are the
// index, with 512 the low 9. Both slot counts must stay powers of two for this split.
template <typename Block>
constexpr uint32_t mask_of() {
  return slots_of<Block>() == kVxLinkBlockSlots ? kVxLinkBaseMask : kVxPointBaseMask;
}

// Forgets the lists without freeing them. The first base is one whole block of ids rather than 0,
// because a slot word of 0 marks a free slot and slot 0 of a block carries the base itself.
template <typename Block>
void pool_reset(VxPool<Block>* pool) {
  pool->blocks = pool->free_blocks = pool->cursor = nullptr;
  pool->next_base = uint32_t(slots_of<Block>() == kVxLinkBlockSlots ? 512 : 1024);
}

template <typename Block>
void blocks_free(Block* block) {
  while (block) {
    Block* next = block->next;
    std::free(block);
    block = next;
  }
}

// Clears only the words, which is enough to mark the slots free; the other fields keep old data
// until the slot is handed out and zeroed.
template <typename Block>
void block_clear(Block* block) {
  for (auto& slot : block->slots) slot.word = 0;
}

// A block for a new first slot: the first free one, or a new one with the next base.
template <typename Block>
Block* block_take(VxPool<Block>* pool) {
  Block* block = pool->free_blocks;
  if (block) {
    // A recycled block keeps its base, so its ids come into use again.
    pool->free_blocks = block->next;
  } else {
    // The mask is also the highest base that fits the id bits; past it the pool has run out of
    // ids.
    if (pool->next_base > mask_of<Block>()) return nullptr;
    block = static_cast<Block*>(std::malloc(sizeof(Block)));
    if (!block) return nullptr;
    block->base = pool->next_base;
    pool->next_base += uint32_t(slots_of<Block>());
  }
  // hint and used are still unset or stale here; the caller sets them.
  block_clear(block);
  return block;
}

// Takes the first free slot from the cursor onwards and zeroes it except for its id. Blocks before
// the cursor are full, which holds because a release moves the cursor back to the head. Null means
// no memory or no ids left.
template <typename Block>
auto* slot_alloc(VxPool<Block>* pool) {
  const int32_t n = slots_of<Block>();
  for (Block* block = pool->cursor; block; block = block->next) {
    if (block->used >= n) continue;
    // No slot below hint is free, so the search can start there.
    for (int32_t i = block->hint; i < n; ++i) {
      if (block->slots[i].word != 0) continue;
      std::memset(&block->slots[i], 0, sizeof(block->slots[i]));
      block->slots[i].word = block->base + uint32_t(i);
      block->hint = i + 1;
      block->used += 1;
      pool->cursor = block;
      return &block->slots[i];
    }
    // The scan found no free slot, so the block is marked full and later searches pass over it.
    block->used = n;
  }
  Block* block = block_take(pool);
  if (!block) return static_cast<decltype(&block->slots[0])>(nullptr);
  // The new block goes to the head of the list, so pool order is not id order once slots have been
  // added after a load.
  block->next = pool->blocks;
  pool->blocks = block;
  std::memset(&block->slots[0], 0, sizeof(block->slots[0]));
  block->slots[0].word = block->base;
  block->used = block->hint = 1;
  pool->cursor = block;
  return &block->slots[0];
}

template <typename Block>
Block* block_in_use(VxPool<Block>* pool, uint32_t id) {
  const uint32_t base = id & mask_of<Block>();
  for (Block* block = pool->blocks; block; block = block->next) {
    if (block->base == base) return block;
  }
  return nullptr;
}

// Splits the id into base and index: point id 2053 is slot 5 of the block with base 2048. For
// points and edges the mask and shown bits lie outside both parts, so a whole slot word works as
// the id too.
template <typename Block>
auto* slot_find(VxPool<Block>* pool, uint32_t id) {
  Block* block = block_in_use(pool, id);
  if (!block) return static_cast<decltype(&block->slots[0])>(nullptr);
  auto* slot = &block->slots[id & uint32_t(slots_of<Block>() - 1)];
  return slot->word ? slot : nullptr;
}

template <typename Block>
void slot_release(VxPool<Block>* pool, uint32_t id) {
  Block* block = block_in_use(pool, id);
  if (!block) return;
  const int32_t index = int32_t(id & uint32_t(slots_of<Block>() - 1));
  if (block->slots[index].word == 0) return;
  block->slots[index].word = 0;
  // This was the block's last used slot, so the block leaves the list in use and waits in the free
  // list with its base.
  if (block->used < 2) {
    Block** link = &pool->blocks;
    while (*link != block) link = &(*link)->next;
    *link = block->next;
    block->next = pool->free_blocks;
    pool->free_blocks = block;
  } else {
    block->used -= 1;
    // Keeps the rule that no free slot lies below hint.
    if (index < block->hint) block->hint = index;
  }
  // The freed slot may lie before the cursor, or the cursor's block may just have left the list;
  // starting again at the head covers both.
  pool->cursor = pool->blocks;
}

template <typename Block, typename Slot>
void release_if(VxPool<Block>* pool, bool (*test)(const Slot*)) {
  for (Block* block = pool->blocks; block;) {
    // Read before the releases, since giving back the last slot relinks the block into the free
    // list and changes its next.
    Block* next = block->next;
    for (auto& slot : block->slots) {
      if (slot.word != 0 && test(&slot)) slot_release(pool, block->base + uint32_t(&slot - block->slots));
    }
    block = next;
  }
}

// Moves the whole list in use to the front of the free list.
template <typename Block>
void pool_empty(Block** used, Block** free_list) {
  if (!*used) return;
  Block* last = *used;
  while (last->next) last = last->next;
  // Splices the lists in one step once the tail is known. Cursors are left alone here; set_empty
  // resets them.
  last->next = *free_list;
  *free_list = *used;
  *used = nullptr;
}

// Gives the free blocks the bases after the loaded ones and sets the next base.
template <typename Block>
void pool_rebase(VxPool<Block>* pool, uint32_t next) {
  for (Block* block = pool->free_blocks; block; block = block->next) {
    block->base = next;
    next += uint32_t(slots_of<Block>());
  }
  pool->next_base = next;
}

// Fills count slots in file order into blocks taken from the free list or new: slot k gets id
// first + k. Answers the slots in order through put(k, slot), false without memory.
template <typename Block, typename Put>
bool pool_fill(VxPool<Block>* pool, uint64_t count, uint32_t first, Put&& put) {
  const int32_t n = slots_of<Block>();
  // Writing starts at the list head, so the pool must have been emptied first or its blocks would
  // be lost.
  Block** tail = &pool->blocks;
  uint32_t base = first;
  for (uint64_t k = 0; k < count; k += uint64_t(n), base += uint32_t(n)) {
    // Tested before a block is taken, so a failure here leaves the free list whole.
    if (base > mask_of<Block>()) return false;
    Block* block = pool->free_blocks;
    if (block) {
      pool->free_blocks = block->next;
    } else {
      block = static_cast<Block*>(std::malloc(sizeof(Block)));
      if (!block) return false;
    }
    block_clear(block);
    block->base = base;
    block->next = nullptr;
    // For 1500 points the first block takes 1024 (ids 1024 to 2047) and the second 476 (ids 2048
    // to 2523).
    const int32_t filled = count - k < uint64_t(n) ? int32_t(count - k) : n;
    for (int32_t i = 0; i < filled; ++i) {
      std::memset(&block->slots[i], 0, sizeof(block->slots[i]));
      block->slots[i].word = base + uint32_t(i);
      put(k + uint64_t(i), &block->slots[i]);
    }
    block->used = block->hint = filled;
    *tail = block;
    // Each block is linked as soon as it is filled, so after a failure set_empty can still recover
    // the earlier ones.
    tail = &block->next;
    pool->cursor = block;
  }
  return true;
}

// The base after the last block in the list. It is the highest one only while the blocks stand in
// file order, as they do straight after pool_fill; an empty pool gives first.
template <typename Block>
uint32_t pool_end_base(const VxPool<Block>* pool, uint32_t first) {
  uint32_t next = first;
  for (const Block* block = pool->blocks; block; block = block->next) next = block->base + uint32_t(slots_of<Block>());
  return next;
}

// Returns all blocks to the free lists for reuse. The current point and edge are dropped because
// their slots may soon hold other data.
void set_empty(VxWorkingSet* set) {
  pool_empty(&set->points.blocks, &set->points.free_blocks);
  pool_empty(&set->edges.blocks, &set->edges.free_blocks);
  pool_empty(&set->links.blocks, &set->links.free_blocks);
  pool_empty(&set->regions, &set->free_regions);
  set->points.cursor = nullptr;
  set->edges.cursor = nullptr;
  set->links.cursor = nullptr;
  set->current_point = nullptr;
  set->current_edge = nullptr;
  set->shown_points = -1;
}

// Loading numbers blocks from the start again, so free blocks could still carry bases now in use.
// They are renumbered after the loaded ones: with points at bases 1024 and 2048, the free point
// blocks continue from 3072.
void set_rebase(VxWorkingSet* set) {
  pool_rebase(&set->points, pool_end_base(&set->points, 1024));
  pool_rebase(&set->edges, pool_end_base(&set->edges, 1024));
  pool_rebase(&set->links, pool_end_base(&set->links, 512));
}

// Reads a checked payload into the emptied set; false without memory.
bool set_fill(VxWorkingSet* set, const uint8_t* payload, const VxPayloadLayout& layout, uint64_t link_count) {
  const uint8_t* p = payload + kVxHeadSize;
  // Tables from file index to slot, needed only during the load. The extra element keeps the size
  // above zero, as malloc(0) may return null and would look like a lack of memory.
  VxPoint** points = static_cast<VxPoint**>(std::malloc(sizeof(VxPoint*) * (layout.points + 1)));
  VxEdge** edges = static_cast<VxEdge**>(std::malloc(sizeof(VxEdge*) * (layout.edges + 1)));
  bool ok = points && edges;
  ok = ok && pool_fill(&set->points, layout.points, 1024, [&](uint64_t k, VxPoint* point) {
    point->x = int32_t(be32_read(p + k * kVxPointSize));
    point->y = int32_t(be32_read(p + k * kVxPointSize + 4));
    points[k] = point;
  });
  const uint8_t* e = p + uint64_t(layout.points) * kVxPointSize;
  ok = ok && pool_fill(&set->edges, layout.edges, 1024, [&](uint64_t k, VxEdge* edge) {
    const uint8_t* r = e + k * kVxEdgeSize;
    // The payload names points by file index, so the points must be filled before the edges.
    edge->start = points[be32_read(r)];
    edge->end = points[be32_read(r + 4)];
    // The payload holds control points as absolute positions, the set as offsets from their end
    // point: start x 100 and stored 130 give dx1 30. Unsigned subtraction wraps where signed
    // arithmetic could overflow.
    edge->dx1 = int32_t(be32_read(r + 8) - uint32_t(edge->start->x));
    edge->dy1 = int32_t(be32_read(r + 12) - uint32_t(edge->start->y));
    edge->dx2 = int32_t(be32_read(r + 16) - uint32_t(edge->end->x));
    edge->dy2 = int32_t(be32_read(r + 20) - uint32_t(edge->end->y));
    edges[k] = edge;
  });
  // References are taken in file order; their chains are linked below while the regions are read.
  VxLinkBlock* link_block = nullptr;
  int32_t link_index = 0;
  // Reserves a zeroed slot for each reference in advance; link_count must therefore match the sum
  // of the chain lengths read below.
  ok = ok && pool_fill(&set->links, link_count, 512, [&](uint64_t, VxLink*) {});
  link_block = set->links.blocks;
  const uint8_t* r = payload + layout.region_offset;
  VxRegionBlock** tail = &set->regions;
  VxRegionBlock* block = nullptr;
  for (uint32_t i = 0; ok && i < layout.regions; ++i) {
    if (!block || block->count == kVxRegionBlockEntries) {
      block = vx_region_block_take(set);
      if (!block) {
        ok = false;
        break;
      }
      *tail = block;
      tail = &block->next;
    }
    VxRegion* region = &block->entries[block->count++];
    std::memset(region, 0, sizeof(*region));
    // Drops bits 6 and 7, so a loaded region starts unselected.
    region->kind = r[0] & 0x3F;
    std::memcpy(region->spare, r + 1, 3);
    for (int w = 0; w < 5; ++w) region->words[w] = be32_read(r + 4 + 4 * w);
    const uint8_t* data = r + kVxRegionSize;
    r = data;
    // The record's length depends on its kind: a count and that many references, four values, or
    // nothing more. r must end on the next record in each case.
    if (vx_region_has_chain(region)) {
      const uint32_t n = be32_read(data);
      VxLink** next = &region->first;
      for (uint32_t k = 0; k < n; ++k) {
        const uint8_t* ref = data + 4 + uint64_t(k) * kVxLinkSize;
        VxLink* link = &link_block->slots[link_index];
        // After exactly 512 references link_block becomes null; it is not read again unless
        // another reference follows.
        if (++link_index == kVxLinkBlockSlots) {
          link_block = link_block->next;
          link_index = 0;
        }
        link->ramp_a_start = ref[0];
        link->ramp_b_start = ref[1];
        link->ramp_a_end = ref[2];
        link->ramp_b_end = ref[3];
        link->edge = edges[be32_read(ref + 4)];
        *next = link;
        // The last link keeps the null next it was zeroed with, which ends the chain.
        next = &link->next;
      }
      r = data + 4 + uint64_t(n) * kVxLinkSize;
    } else if ((region->kind & 7) == 3) {
      for (int k = 0; k < 4; ++k) region->values[k] = int32_t(be32_read(data + 4 * k));
      r = data + 16;
    }
  }
  std::free(points);
  std::free(edges);
  return ok;
}

}  // namespace

// The pools are reset after the zeroing because their first bases must not be 0, and shown_points
// gets -1 because 0 would pass for a valid count.
void vx_set_init(VxWorkingSet* set) {
  std::memset(set, 0, sizeof(*set));
  pool_reset(&set->points);
  pool_reset(&set->edges);
  pool_reset(&set->links);
  set->shown_points = -1;
}

// Frees the blocks in use and the spare ones, then resets lists and slot pointers so that the set
// can be filled again.
void vx_set_free(VxWorkingSet* set) {
  blocks_free(set->points.blocks);
  blocks_free(set->points.free_blocks);
  blocks_free(set->edges.blocks);
  blocks_free(set->edges.free_blocks);
  blocks_free(set->links.blocks);
  blocks_free(set->links.free_blocks);
  blocks_free(set->regions);
  blocks_free(set->free_regions);
  pool_reset(&set->points);
  pool_reset(&set->edges);
  pool_reset(&set->links);
  set->regions = set->free_regions = nullptr;
  set->current_point = nullptr;
  set->current_edge = nullptr;
  set->drag_edges[0] = set->drag_edges[1] = set->drag_edges[2] = nullptr;
  set->shown_points = -1;
}

// A new slot has its id and no marks; an edge's start and end are null until the caller sets them.
VxPoint* vx_point_alloc(VxWorkingSet* set) { return slot_alloc(&set->points); }
VxEdge* vx_edge_alloc(VxWorkingSet* set) { return slot_alloc(&set->edges); }
VxLink* vx_link_alloc(VxWorkingSet* set) { return slot_alloc(&set->links); }
// Releasing touches only the slot and its pool: edges or links that still point at it are not
// looked for, and the cached shown counts stay as they are.
void vx_point_release(VxWorkingSet* set, uint32_t id) { slot_release(&set->points, id); }
void vx_edge_release(VxWorkingSet* set, uint32_t id) { slot_release(&set->edges, id); }
void vx_link_release(VxWorkingSet* set, uint32_t id) { slot_release(&set->links, id); }
VxPoint* vx_point_find(VxWorkingSet* set, uint32_t id) { return slot_find(&set->points, id); }
VxEdge* vx_edge_find_id(VxWorkingSet* set, uint32_t id) { return slot_find(&set->edges, id); }
VxLink* vx_link_find(VxWorkingSet* set, uint32_t id) { return slot_find(&set->links, id); }

// The test is a plain function without captures, so a choice made beforehand can reach it through
// the scratch marks in the slot words.
void vx_points_release_if(VxWorkingSet* set, bool (*test)(const VxPoint*)) { release_if(&set->points, test); }
void vx_edges_release_if(VxWorkingSet* set, bool (*test)(const VxEdge*)) { release_if(&set->edges, test); }

// Counts first, then fills. A null result with a count above 0 means no memory; with 0 there are
// no edges.
VxEdge** vx_edges_list(VxWorkingSet* set, uint32_t* count) {
  uint32_t n = 0;
  vx_pool_walk(set->edges.blocks, [&](VxEdge*) { ++n; });
  *count = n;
  VxEdge** list = n ? static_cast<VxEdge**>(std::malloc(sizeof(VxEdge*) * n)) : nullptr;
  if (!list) return nullptr;
  uint32_t k = 0;
  vx_pool_walk(set->edges.blocks, [&](VxEdge* e) { list[k++] = e; });
  return list;
}

// The mask must hold mark bits only; clearing id bits would rename the slot, or free it if the
// word became 0.
void vx_points_clear_marks(VxPointBlock* first, uint32_t mask) {
  vx_pool_walk(first, [mask](VxPoint* p) { p->word &= ~mask; });
}

void vx_edges_clear_marks(VxEdgeBlock* first, uint32_t mask) {
  vx_pool_walk(first, [mask](VxEdge* e) { e->word &= ~mask; });
}

uint32_t vx_region_count(const VxWorkingSet* set) {
  uint32_t n = 0;
  for (const VxRegionBlock* block = set->regions; block; block = block->next) n += block->count;
  return n;
}

// Steps over whole blocks by their counts: with blocks of 200 and 50 entries, position 210 is
// entry 10 of the second.
VxRegion* vx_region_at(VxWorkingSet* set, uint32_t position) {
  for (VxRegionBlock* block = set->regions; block; block = block->next) {
    if (position < block->count) return &block->entries[position];
    position -= block->count;
  }
  return nullptr;
}

// The entries are not cleared and the block is not yet in the region list; both are left to the
// caller.
VxRegionBlock* vx_region_block_take(VxWorkingSet* set) {
  VxRegionBlock* block = set->free_regions;
  if (block) {
    set->free_regions = block->next;
  } else {
    block = static_cast<VxRegionBlock*>(std::malloc(sizeof(VxRegionBlock)));
    if (!block) return nullptr;
  }
  block->next = nullptr;
  block->count = 0;
  return block;
}

// Pointers to later entries of the same block name a different region afterwards. Links of the
// removed entry's chain stay in their pool.
void vx_region_remove(VxWorkingSet* set, uint32_t position) {
  for (VxRegionBlock* block = set->regions; block; block = block->next) {
    if (position < block->count) {
      std::memmove(&block->entries[position], &block->entries[position + 1],
                   sizeof(VxRegion) * (block->count - position - 1));
      block->count -= 1;
      return;
    }
    position -= block->count;
  }
}

// The -1 in shown_points stands for both counts, so whoever changes shown bits sets that one field
// to have both recounted.
void vx_shown_recount(VxWorkingSet* set) {
  if (set->shown_points != -1) return;
  int32_t points = 0, edges = 0;
  vx_pool_walk(set->points.blocks, [&](VxPoint* p) { points += (p->word & kVxShown) ? 1 : 0; });
  vx_pool_walk(set->edges.blocks, [&](VxEdge* e) { edges += (e->word & kVxShown) ? 1 : 0; });
  set->shown_points = points;
  set->shown_edges = edges;
}

Status vx_set_load(PictureWindowState* window) {
  VxWorkingSet* set = window->vector_set;
  if (window->vector_item_id == window->current_item_id) return STATUS_OK;
  // Recorded before reading, so a further call for the same item returns at once, whatever this
  // load's outcome.
  window->vector_item_id = window->current_item_id;
  set_empty(set);
  Status status = STATUS_OK;
  // An item without a record or without the attribute is no error: the set stays empty and the
  // status OK.
  void* data = window->item_record ? attribute_find(window->item_record, 'v', 0, nullptr) : nullptr;
  if (data) {
    const uint8_t* payload = static_cast<const uint8_t*>(data);
    const uint32_t size = attribute_header(data)->size;
    uint64_t links = 0;
    VxPayloadLayout layout;
    status = vx_payload_check(payload, size, &links);
    if (status == STATUS_OK) {
      vx_payload_layout(payload, size, &layout);
      if (!set_fill(set, payload, layout, links)) {
        // Takes back what a partial fill had already linked.
        set_empty(set);
        status = STATUS_NO_MEMORY;
      }
    }
  }
  // Runs on the failure paths too, since the free blocks need distinct bases before new slots are
  // allocated.
  set_rebase(set);
  return status;
}
