// The sound of a DV import: each frame's samples of a channel pair gathered into chunks of
// 6,000 samples a channel, each chunk stored as an XOR-delta block of the pair's sound object,
// and at the end the objects' headers and their sound levels.
#pragma once
#include "codecs/dv_transfer.h"

// Takes the current frame's samples of pair 0 or 1 (pair 1: 12-bit four-channel sound only)
// and stores every full chunk. 0, or 1000 when a buffer or an object cannot be made.
Status dv_sound_chunk_store(DvTransfer* transfer, int pair);
// Ends the import's sound: partial chunks stored, headers added, one sound level a pair
// exposed as long as the picture level. 0 or 1000.
Status dv_sound_finish(DvTransfer* transfer);
