// Handle memory: the allocator for records that other records refer to. Each block is a separate
// heap allocation; holders keep a 32-bit MemHandle and translate it to the block's address
// through a three-level table (top 9 bits, middle 11 bits, leaf 12 bits). Blocks never move, the
// table only grows, and absent tables are shared sentinels, so translating any 32-bit value ends
// at an address or null without a fault. The module also owns the shared 8 KB scratch buffer.
#pragma once
#include <cstdint>

#include "foundation/status.h"

using MemHandle = uint32_t;

constexpr int kHandleTopSlots = 512;
constexpr int kHandleMiddleSlots = 2048;
constexpr int kHandleLeafSlots = 4096;
constexpr uint16_t kHandleSentinelMark = 0x8000;
constexpr uint32_t kScratchBufferSize = 8192;

struct HandleLeafPage {
  uint16_t free_count;  // empty block slots; 0x8000 marks the sentinel page
  uint16_t next_free;   // every slot below it is occupied
  void* block[kHandleLeafSlots];
};

struct HandleMiddleTable {
  uint16_t free_leaf_slots;  // leaf slots still holding the sentinel page; 0x8000 marks the sentinel
  uint16_t next_vacant;      // where the search for a vacant leaf slot begins
  uint16_t pages_with_room;  // leaf pages whose free count is not 0
  uint16_t search_start;     // where the search for a free block slot begins
  HandleLeafPage* leaf[kHandleMiddleSlots];
};

struct HandleTable {
  uint16_t free_top_slots;
  uint16_t next_vacant_top;
  uint16_t newest_middle;
  uint16_t search_start;
  HandleMiddleTable* middle[kHandleTopSlots];
  HandleMiddleTable middle0;
  HandleMiddleTable sentinel_middle;
  HandleLeafPage leaf0;
  HandleLeafPage sentinel_leaf;
  uint64_t dummy_block;  // slot 0 of leaf page 0, so that handle 0 is never given out
};

// The unchecked translation callers make inline: null for a freed handle or an absent page.
inline void* mem4_block(const HandleTable* root, MemHandle handle) {
  return root->middle[handle >> 23]->leaf[(handle >> 12) & 0x7ff]->block[handle & 0xfff];
}

// Allocates size bytes (rounded up to a multiple of 4); writes the handle (0 on failure).
void* mem4_alloc(uint64_t size, MemHandle* handle_out);
void mem4_free(MemHandle handle);
// Frees a chain of blocks whose first word is the handle of the next block (0 ends it) and
// clears the holder.
void mem4_chain_free(MemHandle* holder);
HandleTable* mem4_root(HandleTable** table_out);
// The guarded translation: logs when the handle leads to no page or an empty slot.
void* mem4_translate(MemHandle handle);
// Makes the work buffer held in *variable at least size bytes; contents are not kept.
void* mem4_resize_buffer(void** variable, uint64_t size);
void* scratch_buffer();
// Copies count 32-bit words in ascending address order; on overlap with the destination after
// the source this replicates the first words, which callers rely on.
void mem_copy_words(const uint32_t* source, uint32_t* destination, uint64_t count);
void mem4_report(int32_t code, int64_t value);

Status init_mem();
void exit_mem();
