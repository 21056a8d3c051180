// The movie's attribute chain inside its contents cache: after the end record comes a native
// picture data document ('OVDT') that holds the chain's records in chain order, written and read
// through the stepped save and load with the request of a native level item.
#pragma once
#include <cstdint>

#include "foundation/handle_memory.h"

constexpr uint32_t kMovieChainRequest = 0x40020;

// Appends the chain to the open file at its current position; false when a write failed.
bool movie_chain_write(int file, MemHandle chain);
// Reads the chain stored at offset of the open file into *chain (which it replaces); false on
// damage (nothing is kept).
bool movie_chain_read(int file, uint64_t offset, MemHandle* chain);
