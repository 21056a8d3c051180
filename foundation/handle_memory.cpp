// Handle memory: the three-level handle table, block allocation with search hints, the resizable
// work buffer and the scratch buffer.
#include "foundation/handle_memory.h"

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "foundation/class_registry.h"
#include "foundation/log.h"

namespace {
// Maps 32-bit handles to heap blocks through a root, middle tables and leaf pages, each indexed by
// its own bits of the handle. mem4_alloc tries three phases in turn: a free slot in an existing
// page, a new page in an existing middle table, then a new middle table. mem4_free empties the
// slot and moves search hints back. Unfilled places point at shared sentinel tables instead of
// null, so a lookup can follow them without null tests. init_mem builds the table and counts its
// starts; the last exit_mem drops the scratch buffer but keeps the table.
HandleTable* g_root = nullptr;
void* g_scratch = nullptr;
int32_t g_start_count = 0;
const char kEmptyDescriptor[1] = {0};
ClassRecord g_memory_class = {nullptr, nullptr, nullptr, make_tag("MEMO"), make_tag("BASE"),
                              nullptr, kEmptyDescriptor};

// Stands directly in front of the bytes that mem4_resize_buffer hands out, and holds the handle
// needed to free them.
struct BufferHead {
  MemHandle handle;
  uint32_t unused;
  int64_t capacity;
};
// mem4_resize_buffer steps over the head with a literal 16, so the size must not change.
static_assert(sizeof(BufferHead) == 16);

// A request for 0 bytes still takes 1, because a null from malloc would be read as out of memory
// and a null slot as free.
void* block_allocate(uint64_t rounded) { return std::malloc(rounded ? size_t(rounded) : 1); }

// Every entry must hold a page pointer, since mem4_translate and the searches read through it
// unchecked.
void middle_fill_sentinel(HandleTable* root, HandleMiddleTable* table) {
  for (HandleLeafPage*& page : table->leaf) page = &root->sentinel_leaf;
}

void middle_set_counters(HandleMiddleTable* table, uint16_t free_leaf, uint16_t vacant,
                         uint16_t with_room, uint16_t start) {
  table->free_leaf_slots = free_leaf;
  table->next_vacant = vacant;
  table->pages_with_room = with_room;
  table->search_start = start;
}

// calloc makes all slots null, which is how page_find_free recognises a free one.
HandleLeafPage* page_allocate() {
  HandleLeafPage* page = static_cast<HandleLeafPage*>(std::calloc(1, sizeof(HandleLeafPage)));
  if (page) page->free_count = kHandleLeafSlots;
  return page;
}

// The leaf index takes the low 12 bits, the middle index the next 11 and the top index the rest.
// Indexes 1, 2, 3 give 0x802003; mem4_free and mem4_translate take it apart with the same shifts.
MemHandle make_handle(uint32_t top, uint32_t middle, uint32_t leaf) {
  return (top << 23) | (middle << 12) | leaf;
}

// Scans a page from its hint, then from 0, for an empty slot; -1 when there is none.
int page_find_free(HandleLeafPage* page) {
  for (int pass = 0; pass < 2; ++pass) {
    for (int k = page->next_free; k < kHandleLeafSlots; ++k) {
      if (!page->block[k]) return k;
    }
    // A scan that began at 0 has seen the whole page. One that began at slot 7 goes back to 0 for
    // a second pass, to find slots below the hint.
    if (page->next_free == 0) break;
    page->next_free = 0;
  }
  return -1;
}

// Phase 1: reuse a free slot of an existing leaf page. Answers 1 when a block was placed,
// 0 when no page has room, -1 when the block itself could not be allocated.
int alloc_in_existing_pages(HandleTable* root, uint64_t rounded, void** out, MemHandle* handle) {
  for (uint32_t i = root->search_start; i < kHandleTopSlots; ++i) {
    HandleMiddleTable* mid = root->middle[i];
    if (mid == &root->sentinel_middle || mid->pages_with_room == 0) continue;
    for (;;) {
      for (uint32_t j = mid->search_start; j < kHandleMiddleSlots; ++j) {
        HandleLeafPage* page = mid->leaf[j];
        if ((page->free_count & 0x7fff) == 0) continue;
        int k = page_find_free(page);
        // The count promised a slot but the page has none, so the count is set to 0 and later
        // searches pass the page by.
        if (k < 0) {
          page->free_count = 0;
          if (mid->pages_with_room > 0) mid->pages_with_room -= 1;
          continue;
        }
        void* block = block_allocate(rounded);
        // The slot is filled only after the block exists, so a failure here leaves page and
        // counters as they were.
        if (!block) {
          mem4_report(0, int64_t(rounded));
          return -1;
        }
        page->block[k] = block;
        page->free_count -= 1;
        page->next_free = uint16_t(k + 1);
        // The last free slot was just taken, so the page no longer counts as one with room;
        // mem4_free counts it again when a slot comes back.
        if (page->free_count == 0 && mid->pages_with_room > 0) mid->pages_with_room -= 1;
        mid->search_start = uint16_t(j);
        root->search_start = uint16_t(i);
        *out = block;
        *handle = make_handle(i, j, uint32_t(k));
        return 1;
      }
      // A hint above 0 means the lower pages were not looked at yet: reset it and scan once more
      // from the start.
      if (mid->search_start == 0) break;
      mid->search_start = 0;
    }
    // A complete scan found nothing, so later calls skip this table until mem4_free or a new page
    // gives it room.
    mid->pages_with_room = 0;
  }
  return 0;
}

// Puts a block into slot 0 of a freshly installed, empty page.
void* place_first_block(HandleLeafPage* page, uint64_t rounded) {
  // If the block can't be had, the page stays as page_allocate made it, with all its slots free.
  void* block = block_allocate(rounded);
  if (!block) {
    mem4_report(0, int64_t(rounded));
    return nullptr;
  }
  page->block[0] = block;
  page->free_count = kHandleLeafSlots - 1;
  page->next_free = 1;
  return block;
}

// Phase 2: add a leaf page to an existing middle table. Answers as phase 1.
int alloc_in_new_page(HandleTable* root, uint64_t rounded, void** out, MemHandle* handle) {
  for (uint32_t i = root->newest_middle; i < kHandleTopSlots; ++i) {
    HandleMiddleTable* mid = root->middle[i];
    if ((mid->free_leaf_slots & 0x7fff) == 0) continue;
    for (;;) {
      for (uint32_t j = mid->next_vacant; j < kHandleMiddleSlots; ++j) {
        // The sentinel's address marks a vacant place; anything else there is a real page.
        if (mid->leaf[j] != &root->sentinel_leaf) continue;
        HandleLeafPage* page = page_allocate();
        if (!page) {
          mem4_report(0, int64_t(sizeof(HandleLeafPage)));
          return -1;
        }
        // The page is installed and the hints point to it before its first block is requested.
        // Should that block fail, the empty page stays in the table and phase 1 can use it next
        // time.
        mid->leaf[j] = page;
        mid->free_leaf_slots -= 1;
        mid->pages_with_room = 1;
        mid->next_vacant = uint16_t(j + 1);
        mid->search_start = uint16_t(j);
        root->search_start = uint16_t(i);
        void* block = place_first_block(page, rounded);
        if (!block) return -1;
        *out = block;
        *handle = make_handle(i, j, 0);
        return 1;
      }
      // As with the pages, a scan that began above 0 is repeated from the start before the table
      // is declared full.
      if (mid->next_vacant == 0) break;
      mid->next_vacant = 0;
    }
    mid->free_leaf_slots = 0;
  }
  return 0;
}

// Phase 3: add a middle table. Answers as phase 1; 0 means every slot is taken.
int alloc_in_new_middle(HandleTable* root, uint64_t rounded, void** out, MemHandle* handle) {
  for (;;) {
    for (uint32_t i = root->next_vacant_top; i < kHandleTopSlots; ++i) {
      if (root->middle[i] != &root->sentinel_middle) continue;
      HandleMiddleTable* mid =
          static_cast<HandleMiddleTable*>(std::malloc(sizeof(HandleMiddleTable)));
      if (!mid) {
        mem4_report(0, int64_t(sizeof(HandleMiddleTable)));
        return -1;
      }
      // The table is made complete, with sentinels and counters, before the root points to it. If
      // the page allocation below fails, it stays as an empty table that phase 2 can fill, as
      // newest_middle already names it.
      middle_set_counters(mid, kHandleMiddleSlots, 0, 0, 0);
      middle_fill_sentinel(root, mid);
      root->middle[i] = mid;
      root->free_top_slots -= 1;
      root->newest_middle = uint16_t(i);
      root->next_vacant_top = uint16_t(i + 1);
      root->search_start = uint16_t(i);
      HandleLeafPage* page = page_allocate();
      if (!page) {
        mem4_report(0, int64_t(sizeof(HandleLeafPage)));
        return -1;
      }
      mid->leaf[0] = page;
      // Place 0 now holds a page, so one place fewer is free, the next vacant one is 1, and one
      // page has room.
      middle_set_counters(mid, kHandleMiddleSlots - 1, 1, 1, 0);
      void* block = place_first_block(page, rounded);
      if (!block) return -1;
      *out = block;
      *handle = make_handle(i, 0, 0);
      return 1;
    }
    if (root->next_vacant_top == 0) break;
    root->next_vacant_top = 0;
  }
  mem4_report(1, 0);
  root->free_top_slots = 0;
  return 0;
}

// Frees from the last slot down and reports each block still held. The first leaf page and first
// middle table are members of the root, so they go with it and must not be freed on their own.
void release_all(HandleTable* root) {
  for (int i = kHandleTopSlots - 1; i >= 0; --i) {
    HandleMiddleTable* mid = root->middle[i];
    if (mid == &root->sentinel_middle) continue;
    for (int j = kHandleMiddleSlots - 1; j >= 0; --j) {
      HandleLeafPage* page = mid->leaf[j];
      if (page == &root->sentinel_leaf) continue;
      for (int k = kHandleLeafSlots - 1; k >= 0; --k) {
        // Slot 0 of the first page holds the address of a member of the root, not a heap block.
        if (!page->block[k] || (i == 0 && j == 0 && k == 0)) continue;
        mem4_report(8, int64_t(make_handle(uint32_t(i), uint32_t(j), uint32_t(k))));
        std::free(page->block[k]);
      }
      if (page != &root->leaf0) std::free(page);
    }
    if (mid != &root->middle0) std::free(mid);
  }
  std::free(root);
}

HandleTable* root_build() {
  HandleTable* root = static_cast<HandleTable*>(std::calloc(1, sizeof(HandleTable)));
  if (!root) return nullptr;
  root->free_top_slots = kHandleTopSlots - 1;
  root->next_vacant_top = 1;
  root->newest_middle = 0;
  root->search_start = 0;
  root->middle[0] = &root->middle0;
  for (int i = 1; i < kHandleTopSlots; ++i) root->middle[i] = &root->sentinel_middle;
  middle_set_counters(&root->middle0, kHandleMiddleSlots - 1, 1, 1, 0);
  middle_fill_sentinel(root, &root->middle0);
  root->middle0.leaf[0] = &root->leaf0;
  root->leaf0.free_count = kHandleLeafSlots - 1;
  root->leaf0.next_free = 1;
  // Occupying slot 0, 0, 0 keeps the handle value 0 from being given out, so 0 can mean "no
  // block".
  root->leaf0.block[0] = &root->dummy_block;
  // The sentinels get a mark instead of a count and zero pages with room, so phase 1 passes over
  // the middle one. The middle sentinel's entries in turn lead to the leaf sentinel.
  middle_set_counters(&root->sentinel_middle, kHandleSentinelMark, 0, 0, 0);
  middle_fill_sentinel(root, &root->sentinel_middle);
  root->sentinel_leaf.free_count = kHandleSentinelMark;
  return root;
}
}  // namespace

void* mem4_alloc(uint64_t size, MemHandle* handle_out) {
  *handle_out = 0;
  HandleTable* root = g_root;
  if (!root) return nullptr;
  // Larger sizes would wrap to a small number when 3 is added below.
  if (size > uint64_t(SIZE_MAX) - 3) {
    mem4_report(0, int64_t(size > uint64_t(INT64_MAX) ? INT64_MAX : size));
    return nullptr;
  }
  // Rounds up to a multiple of 4: 5 becomes 8, and 8 stays 8.
  uint64_t rounded = (size + 3) & ~uint64_t(3);
  void* block = nullptr;
  MemHandle handle = 0;
  int placed = alloc_in_existing_pages(root, rounded, &block, &handle);
  // Only 0, meaning no room, leads on to the next phase. A -1 means memory ran out, and the call
  // ends with null and a handle of 0.
  if (placed == 0) placed = alloc_in_new_page(root, rounded, &block, &handle);
  if (placed == 0) placed = alloc_in_new_middle(root, rounded, &block, &handle);
  if (placed != 1) return nullptr;
  *handle_out = handle;
  return block;
}

// Handle 0 and handles into unfilled tables are ignored without a report; an empty slot in a real
// page is reported and left alone.
void mem4_free(MemHandle handle) {
  HandleTable* root = g_root;
  if (handle == 0 || !root) return;
  uint32_t i = handle >> 23, j = (handle >> 12) & 0x7ff, k = handle & 0xfff;
  HandleMiddleTable* mid = root->middle[i];
  if (mid == &root->sentinel_middle) return;
  HandleLeafPage* page = mid->leaf[j];
  if (page == &root->sentinel_leaf) return;
  if (!page->block[k]) {
    mem4_report(2, int64_t(handle));
    return;
  }
  std::free(page->block[k]);
  page->block[k] = nullptr;
  // A count of 0 means the page was full and not counted by its middle table, so it has to be
  // counted again, and the hints must move back far enough for phase 1 to meet it.
  if (page->free_count == 0) {
    page->free_count = 1;
    if (mid->pages_with_room == 0) {
      mid->pages_with_room = 1;
      if (i < root->search_start) root->search_start = uint16_t(i);
    } else {
      mid->pages_with_room += 1;
    }
    if (j < mid->search_start) mid->search_start = uint16_t(j);
  } else {
    page->free_count += 1;
  }
  // Pulling the hint back makes the lowest freed slot the next one tried: with the hint at 9,
  // freeing slot 4 sets it to 4.
  if (k < page->next_free) page->next_free = uint16_t(k);
}

// The table outlives the last exit_mem, so a non-null answer does not show that memory is
// currently started.
HandleTable* mem4_root(HandleTable** table_out) {
  if (table_out) *table_out = g_root;
  return g_root;
}

void* mem4_translate(MemHandle handle) {
  HandleTable* root = g_root;
  if (!root) return nullptr;
  HandleMiddleTable* mid = root->middle[handle >> 23];
  // Reading the page before the sentinel test works because the middle sentinel's entries point to
  // the leaf sentinel.
  HandleLeafPage* page = mid->leaf[(handle >> 12) & 0x7ff];
  if (mid == &root->sentinel_middle || page == &root->sentinel_leaf) {
    mem4_report(3, int64_t(handle));
    return nullptr;
  }
  void* block = page->block[handle & 0xfff];
  if (!block) mem4_report(4, int64_t(handle));
  return block;
}

// Contents are not carried over: a replaced buffer is freed before the new one is allocated, and
// the variable stays null if that fails. A size of 0 just frees.
void* mem4_resize_buffer(void** variable, uint64_t size) {
  if (*variable) {
    BufferHead* head = reinterpret_cast<BufferHead*>(static_cast<uint8_t*>(*variable) - 16);
    uint64_t capacity = uint64_t(head->capacity);
    // Keeps a buffer that is large enough but at most four times the need: a capacity of 1000
    // serves sizes 250 to 1000, while 249 replaces it, as 4 * 249 is 996. The first test avoids
    // overflow in the product.
    bool within_four = size > UINT64_MAX / 4 || capacity <= 4 * size;
    if (capacity >= size && within_four) return *variable;
    mem4_free(head->handle);
    *variable = nullptr;
  }
  if (size == 0 || size > uint64_t(INT64_MAX) - 16) return nullptr;
  MemHandle handle = 0;
  uint8_t* block = static_cast<uint8_t*>(mem4_alloc(size + 16, &handle));
  if (!block) return nullptr;
  BufferHead* head = reinterpret_cast<BufferHead*>(block);
  head->handle = handle;
  head->unused = 0;
  // Records the size asked for, without the head, so that later calls compare like with like.
  head->capacity = int64_t(size);
  *variable = block + 16;
  return *variable;
}

// Don't keep this pointer past the last exit_mem, which frees the buffer; a later init_mem
// allocates a new one.
void* scratch_buffer() { return g_scratch; }

// The count is in 32-bit words, so 3 moves 12 bytes. Copying upwards suits overlapping ranges only
// where the destination lies below the source.
void mem_copy_words(const uint32_t* source, uint32_t* destination, uint64_t count) {
  for (uint64_t n = 0; n < count; ++n) destination[n] = source[n];
}

// The value is a byte count for code 0 and a handle for codes 2, 3, 4 and 8 as used here: code 2
// with 0x802003 logs "MEM4: Attempt to free unmapped address 0x802003".
void mem4_report(int32_t code, int64_t value) {
  char text[64];
  unsigned long long hex = (unsigned long long)value;
  switch (code) {
    case 0: std::snprintf(text, sizeof text, "MEM4: No memory for %lld bytes", (long long)value); break;
    case 1: std::snprintf(text, sizeof text, "MEM4: No more available address"); break;
    case 2: std::snprintf(text, sizeof text, "MEM4: Attempt to free unmapped address 0x%llX", hex); break;
    case 3: std::snprintf(text, sizeof text, "MEM4: Access to nonexisting page for 0x%llX", hex); break;
    case 4: std::snprintf(text, sizeof text, "MEM4: Access to nonexisting address 0x%llX", hex); break;
    case 5: std::snprintf(text, sizeof text, "MEM4: Attempt to free too big size at 0x%llX", hex); break;
    case 6: std::snprintf(text, sizeof text, "MEM4: Attempt to free wrong address at 0x%llX", hex); break;
    case 7:
      std::snprintf(text, sizeof text, "MEM4: Attempt to free wrong address or size at 0x%llX", hex);
      break;
    case 8: std::snprintf(text, sizeof text, "MEM4: memory remained at 0x%llX", hex); break;
    default:
      std::snprintf(text, sizeof text, "MEM4: Unknown error %X with argument %llX", unsigned(code), hex);
      break;
  }
  log_error(text);
}

// Only the first start does the work; later ones add to the count. The count becomes 1 at the very
// end, so a failed start needs no exit_mem, and each failure after registry_init undoes it with
// registry_exit.
Status init_mem() {
  if (g_start_count != 0) {
    g_start_count += 1;
    return STATUS_OK;
  }
  log_remark("init_mem");
  Status status = registry_init();
  if (status != STATUS_OK) return status;
  log_remark("MEM4: big table mode");
  // A table kept from an earlier start stays: blocks still held through it remain valid.
  bool new_root = false;
  if (!g_root) {
    g_root = root_build();
    if (!g_root) {
      mem4_report(0, int64_t(sizeof(HandleTable)));
      registry_exit();
      return STATUS_NO_MEMORY;
    }
    new_root = true;
  }
  if (!g_scratch) g_scratch = std::malloc(kScratchBufferSize);
  if (!g_scratch) {
    registry_exit();
    return STATUS_NO_MEMORY;
  }
  status = class_register(nullptr, &g_memory_class);
  if (status != STATUS_OK) {
    // Only a table built by this call is torn down; an older one may still hold blocks in use.
    if (new_root) {
      release_all(g_root);
      g_root = nullptr;
    }
    registry_exit();
    return status;
  }
  log_remark("init_mem ended.");
  g_start_count = 1;
  return STATUS_OK;
}

// Calls without a matching start do nothing. g_root is not freed, so blocks stay reachable by
// handle and a new init_mem picks the same table up.
void exit_mem() {
  if (g_start_count <= 0) return;
  g_start_count -= 1;
  if (g_start_count != 0) return;
  std::free(g_scratch);
  g_scratch = nullptr;
  class_unregister(&g_memory_class);
  registry_exit();
}

// Each block's first 32-bit word holds the handle of the next one, and 0 ends the chain. The
// holder is cleared at the outset.
void mem4_chain_free(MemHandle* holder) {
  MemHandle handle = *holder;
  *holder = 0;
  while (handle) {
    auto* block = static_cast<uint32_t*>(mem4_translate(handle));
    // The link must be read before the block is freed. A handle that leads to no block ends the
    // walk.
    MemHandle next = block ? block[0] : 0;
    mem4_free(handle);
    handle = next;
  }
}
