// Freeing a chain of heap blocks.
#include "sound/block_chain.h"

#include <cstdlib>

void block_chain_free(void** head) {
  void* block = *head;
  while (block) {
    void* next = *static_cast<void**>(block);
    std::free(block);
    block = next;
  }
  *head = nullptr;
}
