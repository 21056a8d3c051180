// Writing change streams and replaying them into the working set.
#include "vector/vx_changes.h"

#include <cstring>

#include "foundation/byte_order.h"
#include "foundation/log.h"
#include "paint/picture_window_state.h"
#include "scene/undo_journal.h"
#include "vector/vx_services.h"
#include "vector/vx_set.h"

// A record starts with its flag byte and a big-endian 32-bit d, five bytes in all. The u8, u16 and
// u32 calls append behind them and can be chained; their order must match the order the replay
// functions read, and the sum must fit in bytes.
VxRecord::VxRecord(uint8_t flags, uint32_t d) : length(5) {
  bytes[0] = flags;
  be32_write(bytes + 1, d);
}

VxRecord& VxRecord::u8(uint8_t v) {
  bytes[length++] = v;
  return *this;
}

VxRecord& VxRecord::u16(uint16_t v) {
  be16_write(bytes + length, v);
  length += 2;
  return *this;
}

VxRecord& VxRecord::u32(uint32_t v) {
  be32_write(bytes + length, v);
  length += 4;
  return *this;
}

// count is the exact number of record bytes to come. One byte more is allocated for the closing
// zero, and position starts there because the stream is filled from its end towards its start. The
// record put last is thus the first one replayed.
bool vx_stream_open(VxStream* stream, PictureWindowState* window, uint32_t count) {
  stream->window = window;
  stream->count = count;
  stream->swap = 0;
  stream->begin = vx_services()->undo_step_alloc(window, 0, 0, window->picture_width, window->picture_height,
                                                 window->current_item_id, kVxUndoKind, count + 1, &stream->swap);
  if (!stream->begin) return false;
  stream->terminator = stream->begin + count;
  *stream->terminator = 0;
  stream->position = stream->terminator;
  return true;
}

uint8_t* vx_stream_reserve(VxStream* stream, uint32_t length) {
  // What lies between begin and position is still free. With count 12 and one 5-byte record
  // written, 7 bytes are left, so a request for 9 gets null and position stays where it was.
  if (uint64_t(stream->position - stream->begin) < length) return nullptr;
  stream->position -= length;
  return stream->position;
}

// A record that does not fit is left out whole, and the byte count then shows the shortfall when
// the stream is closed.
void vx_stream_put(VxStream* stream, const VxRecord& record) {
  uint8_t* p = vx_stream_reserve(stream, record.length);
  if (p) std::memcpy(p, record.bytes, record.length);
}

void vx_stream_filler(VxStream* stream) {
  uint8_t* p = vx_stream_reserve(stream, kVxFillerSize);
  if (p) std::memset(p, kVxFiller, kVxFillerSize);
}

void vx_stream_close(VxStream* stream, const char* remark) {
  const uint64_t written = uint64_t(stream->terminator - stream->position);
  // Fewer bytes than announced are remarked on, but the stream is still made usable below.
  if (written != stream->count) log_remark(remark);
  const uint64_t gap = uint64_t(stream->position - stream->begin);
  // Replay starts at begin, so no unwritten bytes may remain in front of the records. A gap of
  // whole filler records is filled with them; any other gap is closed by moving the records down
  // together with their terminator, hence the extra byte.
  if (gap % kVxFillerSize == 0) {
    std::memset(stream->begin, kVxFiller, gap);
  } else {
    std::memmove(stream->begin, stream->position, written + 1);
  }
  stream->window->vector_set->shown_points = -1;
  // When the swap write fails, the step's swap is discarded and the error is logged; the caller is
  // not told.
  if (undo_swap_write(stream->begin, stream->swap) != STATUS_OK) {
    log_error("Vx undo: swap write error");
    undo_swap_discard(stream->begin);
  }
}

namespace {

// Reads big-endian values without passing end. The first short read clears ok and gives 0, and
// since has tests ok, later reads fail too. Callers can therefore read several fields and check ok
// once at the end.
struct Reader {
  const uint8_t* p;
  const uint8_t* end;
  bool ok;
  bool has(uint32_t n) const { return ok && uint64_t(end - p) >= n; }
  uint32_t u32() {
    if (!has(4)) return ok = false, 0;
    const uint32_t v = be32_read(p);
    p += 4;
    return v;
  }
  uint8_t u8() {
    if (!has(1)) return ok = false, 0;
    return *p++;
  }
  uint16_t u16() {
    if (!has(2)) return ok = false, 0;
    const uint16_t v = be16_read(p);
    p += 2;
    return v;
  }
};

// The block in use with the id's base, else the free block with it, cleared and put in use;
// null when neither exists.
template <typename Block>
Block* block_for_replay(VxPool<Block>* pool, uint32_t base) {
  for (Block* block = pool->blocks; block; block = block->next) {
    if (block->base == base) return block;
  }
  for (Block** link = &pool->free_blocks; *link; link = &(*link)->next) {
    Block* block = *link;
    if (block->base != base) continue;
    *link = block->next;
    // A zero word marks a free slot, so the reused block starts out empty and its used count is
    // built up again by slot_for_replay.
    for (auto& slot : block->slots) slot.word = 0;
    block->used = block->hint = 0;
    block->next = pool->blocks;
    pool->blocks = block;
    pool->cursor = block;
    return block;
  }
  return nullptr;
}

// Finds or claims the slot an id names: the masked part selects the block and the low bits the
// slot, which needs a power of two slots per block. Apart from the word nothing in the slot is
// reset, so the record changes just the fields it carries.
template <typename Block>
auto* slot_for_replay(VxPool<Block>* pool, uint32_t word, uint32_t mask) {
  constexpr int32_t n = int32_t(sizeof(Block::slots) / sizeof(Block::slots[0]));
  Block* block = block_for_replay(pool, word & mask);
  if (!block) return static_cast<decltype(&block->slots[0])>(nullptr);
  auto* slot = &block->slots[word & uint32_t(n - 1)];
  // Replaying onto an occupied slot is a change, not an addition, and must not count twice.
  if (slot->word == 0) block->used += 1;
  slot->word = word;
  return slot;
}

// The region entry at a position; an insert may name the position after the last entry.
VxRegion* region_insert(VxWorkingSet* set, uint32_t position) {
  VxRegionBlock** link = &set->regions;
  VxRegionBlock* block = set->regions;
  VxRegionBlock* last = nullptr;
  // A position equal to a block's count stays in that block and appends there. With blocks of 10
  // and 4 entries, position 10 is the end of the first and 12 becomes 2 in the second.
  while (block && position > block->count) {
    position -= block->count;
    last = block;
    link = &block->next;
    block = block->next;
  }
  if (!block) {
    // Only an empty region list gets here (position 0): start the first block.
    if (position != 0 || last) return nullptr;
    block = vx_region_block_take(set);
    if (!block) return nullptr;
    *link = block;
  }
  // A full block hands its last entry to the front of the following block, or to a new one linked
  // in between, which keeps the order across blocks.
  if (block->count == kVxRegionBlockEntries) {
    VxRegionBlock* next = block->next;
    if (!next || next->count == kVxRegionBlockEntries) {
      next = vx_region_block_take(set);
      if (!next) return nullptr;
      next->next = block->next;
      block->next = next;
    }
    std::memmove(&next->entries[1], &next->entries[0], sizeof(VxRegion) * next->count);
    next->entries[0] = block->entries[kVxRegionBlockEntries - 1];
    next->count += 1;
    block->count -= 1;
    if (position > block->count) {
      position -= block->count;
      block = next;
    }
  }
  std::memmove(&block->entries[position + 1], &block->entries[position], sizeof(VxRegion) * (block->count - position));
  block->count += 1;
  VxRegion* region = &block->entries[position];
  std::memset(region, 0, sizeof(*region));
  // The entry starts with kind 7, for which replay_region reads neither a link nor values, unless
  // the record brings another kind.
  region->kind = 7;
  region->words[0] = 0x0000FFFF;
  return region;
}

// The fields follow in the order of the tests, from the high bit down. Points are named by id and
// must already exist, so their records have to come earlier in the stream. A failure leaves the
// fields set so far in place.
bool replay_edge(VxWorkingSet* set, uint8_t f, uint32_t d, Reader* in) {
  VxEdge* edge = slot_for_replay(&set->edges, d, kVxPointBaseMask);
  if (!edge) return false;
  if (f & 0x20) edge->dx1 = int32_t(in->u32());
  if (f & 0x10) edge->dy1 = int32_t(in->u32());
  if (f & 0x08) edge->dx2 = int32_t(in->u32());
  if (f & 0x04) edge->dy2 = int32_t(in->u32());
  if (f & 0x02) {
    VxPoint* p = vx_point_find(set, in->u32());
    if (!p || !in->ok) return false;
    edge->start = p;
  }
  if (f & 0x01) {
    VxPoint* p = vx_point_find(set, in->u32());
    if (!p || !in->ok) return false;
    edge->end = p;
  }
  return in->ok;
}

bool replay_link(VxWorkingSet* set, uint8_t f, uint32_t d, Reader* in) {
  VxLink* link = slot_for_replay(&set->links, d, kVxLinkBaseMask);
  if (!link) return false;
  if (f & 0x20) link->ramp_a_start = in->u8();
  if (f & 0x10) link->ramp_a_end = in->u8();
  if (f & 0x08) {
    link->ramp_b_start = in->u8();
    link->ramp_b_end = in->u8();
  }
  if (f & 0x04) {
    const uint32_t id = in->u32();
    VxLink* next = id ? vx_link_find(set, id) : nullptr;
    // Id 0 ends the chain here, while an id that cannot be found is an error.
    if (id && !next) return false;
    link->next = next;
  }
  if (f & 0x02) {
    const uint32_t id = in->u32();
    VxLink* before = id ? vx_link_find(set, id) : nullptr;
    // This flag names the link that is to point at this one, so id 0 is refused.
    if (!before) return false;
    before->next = link;
  }
  if (f & 0x01) {
    VxEdge* edge = vx_edge_find_id(set, in->u32());
    if (!edge || !in->ok) return false;
    link->edge = edge;
  }
  return in->ok;
}

// Flag 0x20 inserts a new entry at position d; otherwise d must name an existing one.
bool replay_region(VxWorkingSet* set, uint8_t f, uint32_t d, Reader* in) {
  VxRegion* region = (f & 0x20) ? region_insert(set, d) : vx_region_at(set, d);
  if (!region) return false;
  if (f & 0x10) {
    region->kind = in->u8();
    for (auto& b : region->spare) b = in->u8();
  }
  if (f & 0x08) region->words[0] = in->u32();
  if (f & 0x04) {
    const uint8_t mask = in->u8();
    // Each bit of the mask stands for one 16-bit half of words 1 to 4, even bits the low half and
    // odd bits the high one. Mask 0x0A changes the high halves of words 1 and 2 and leaves their
    // low halves alone.
    for (int bit = 0; bit < 8; ++bit) {
      if (!(mask & (1 << bit))) continue;
      const uint32_t half = in->u16();
      uint32_t& word = region->words[1 + bit / 2];
      word = (bit & 1) ? ((word & 0xFFFF) | (half << 16)) : ((word & 0xFFFF0000) | half);
    }
  }
  // Must be read after a new kind has been stored, because it decides how the rest of the record
  // is laid out: a link id for kinds 1 and 2, pairs of values for kind 3, nothing for others.
  const uint8_t kind = region->kind & 7;
  if (f & 0x02) {
    if (kind == 1 || kind == 2) {
      const uint32_t id = in->u32();
      VxLink* first = id ? vx_link_find(set, id) : nullptr;
      if (id && !first) return false;
      region->first = first;
    } else if (kind == 3) {
      region->values[0] = int32_t(in->u32());
      region->values[1] = int32_t(in->u32());
    }
  }
  if ((f & 0x01) && kind == 3) {
    region->values[2] = int32_t(in->u32());
    region->values[3] = int32_t(in->u32());
  }
  return in->ok;
}

// The low three bits choose the action. Each removal first checks that its target exists, so a
// stream that does not fit the set stops the replay.
bool replay_simple(VxWorkingSet* set, uint8_t f, uint32_t d, Reader* in) {
  switch (f & 7) {
    case 1:
      if (!vx_point_find(set, d)) return false;
      vx_point_release(set, d);
      return true;
    case 2:
      if (!vx_edge_find_id(set, d)) return false;
      vx_edge_release(set, d);
      return true;
    case 3:
      if (!vx_link_find(set, d)) return false;
      vx_link_release(set, d);
      return true;
    case 4:
      if (d >= vx_region_count(set)) return false;
      vx_region_remove(set, d);
      return true;
    case 5: {
      VxPoint* point = slot_for_replay(&set->points, d, kVxPointBaseMask);
      if (!point) return false;
      if (f & 0x08) point->x = int32_t(in->u32());
      if (f & 0x10) point->y = int32_t(in->u32());
      return in->ok;
    }
    // Codes 0, 6 and 7 use up the flag byte and d and change nothing.
    default:
      return true;
  }
}

}  // namespace

// Replays records until a zero flag byte, the end of the data or the first one that fails. Changes
// made before a failure stay, and the result does not tell it apart from a full replay.
Status vx_apply_changes(PictureWindowState* window, const uint8_t* stream, uint32_t size) {
  if (size == 0 || stream[0] == 0) return STATUS_OK;
  VxWorkingSet* set = window->vector_set;
  Reader in{stream, stream + size, true};
  while (in.has(1) && *in.p != 0) {
    const uint8_t f = in.u8();
    const uint32_t d = in.u32();
    if (!in.ok) break;
    bool ok = false;
    switch (f & 0xC0) {
      case 0xC0: ok = replay_edge(set, f, d, &in); break;
      case 0x80: ok = replay_link(set, f, d, &in); break;
      case 0x40: ok = replay_region(set, f, d, &in); break;
      default: ok = replay_simple(set, f, d, &in); break;
    }
    if (!ok) break;
  }
  // The replay may have released or rewritten what these pointers refer to, so they are dropped
  // however the loop ended.
  set->current_point = nullptr;
  set->current_edge = nullptr;
  set->shown_points = -1;
  // With an item record present the result is 1, and the editor flag and the poll are left
  // untouched.
  if (window->item_record) return 1;
  window->flags &= ~kPictureFlagVectorEditor;
  if (auto poll = vx_services()->level_window_poll_start) poll(window);
  return STATUS_OK;
}
