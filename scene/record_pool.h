// Free lists of fixed-size records grouped in allocation blocks. A record kind keeps a list of
// blocks; a record is taken from the first block with a free one (a new block goes to the head
// of the list when none has), and a block is returned to the heap when all its records are free
// again. Records link the free list through their first field (next) and keep a link to their
// block while in use, so walks over all live records go through the blocks and test that link.
#pragma once
#include <cstdint>
#include <cstdlib>

#include "scene/scene_list.h"

template <class T, int N>
struct RecordBlock {
  RecordBlock* next;
  RecordBlock* previous;
  RecordBlock** back_link;
  T* free_head;
  uint32_t free_count;
  T records[N];
};

template <class T, int N>
struct RecordPool {
  RecordBlock<T, N>* blocks;
};

// A record of the pool with its block link set, or null when no block can be made. The caller
// writes the record's initial values.
template <class T, int N>
T* pool_take(RecordPool<T, N>* pool) {
  RecordBlock<T, N>* block = pool->blocks;
  while (block && !block->free_head) block = block->next;
  if (!block) {
    block = static_cast<RecordBlock<T, N>*>(std::calloc(1, sizeof(RecordBlock<T, N>)));
    if (!block) return nullptr;
    list_link_head(&pool->blocks, block);
    for (int i = N - 1; i >= 0; --i) {
      block->records[i].next = block->free_head;
      block->free_head = &block->records[i];
    }
    block->free_count = N;
  }
  T* record = block->free_head;
  block->free_head = record->next;
  block->free_count -= 1;
  record->next = nullptr;
  record->block = block;
  return record;
}

// Returns a record to its block; the block goes back to the heap when it is all free.
template <class T, int N>
void pool_give(RecordPool<T, N>* pool, T* record) {
  (void)pool;
  auto* block = static_cast<RecordBlock<T, N>*>(record->block);
  if (!block) return;
  record->block = nullptr;
  record->next = block->free_head;
  block->free_head = record;
  block->free_count += 1;
  if (block->free_count == N) {
    list_unlink(block);
    std::free(block);
  }
}
