// The movie's attribute chain inside its contents cache: each record as a big-endian data size,
// its owner, tag, subtag and flag bytes and its data, oldest record first, ended by a size word
// of all ones. Reading checks every size against the bytes left.
#pragma once
#include <cstdint>
#include <vector>

#include "foundation/handle_memory.h"

bool movie_chain_write(MemHandle chain, std::vector<uint8_t>& out);
// Reads a chain at *at (advanced past it) into *chain; false on damage (nothing is kept).
bool movie_chain_read(const uint8_t** at, const uint8_t* end, MemHandle* chain);
