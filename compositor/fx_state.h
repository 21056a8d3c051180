// The fx module's state record: the colour-page buffers the palette code keeps for reuse, the
// page table it fills for a picture's own palettes, the opaque-black default page, and the
// time-lapse trigger address. One record per program, made when the fx module starts; the
// palette code reaches it through fx_state().
#pragma once
#include <cstdint>

#include "foundation/handle_memory.h"
#include "foundation/status.h"
#include "image/palette_chunk.h"

constexpr int kFxPageBufferSlots = 257;
constexpr int kFxTriggerAddressBytes = 104;

struct FxState {
  // Colour-page buffers made so far, in order; the first null slot ends the list.
  uint32_t* page_buffers[kFxPageBufferSlots];
  // The colour page of each page number for the picture being resolved.
  ColourPageTable page_table;
  // 256 words of opaque black, for the pages a palette set lacks.
  uint32_t default_page[256];
  // Host text, its terminator, port text, its terminator.
  char trigger_address[kFxTriggerAddressBytes];
};

// The record of the running fx module; null while the module is not started.
FxState* fx_state();
// Makes the record (default page, no page buffers, trigger "127.0.0.1" port "5451"): 0, or
// 1000 without memory.
Status fx_state_create();
// Frees the chain of page-buffer blocks and the record.
void fx_state_free();
// The handle of the first page-buffer block: each block holds the next block's handle and then
// the 256 words of a colour page. 0 = none.
MemHandle* fx_page_block_chain();
