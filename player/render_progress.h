// The arithmetic of the render-ahead progress: the progress byte of the frames composed so far,
// the estimate of the seconds left, held against small rises so the text does not flicker, and
// the bytes the whole range will take at the rate stored so far.
#pragma once
#include <cstdint>

// (done × 256 / span) for spans below 0x800000 frames, else done / (span >> 8); at most 255,
// and 0 for an empty span.
uint32_t render_progress_byte(uint32_t done, uint32_t span);
// The seconds left: 300 before any time has passed or while the progress is 0, else
// elapsed × 255 / progress − elapsed + 2. The estimate shown stays while the new one is above it
// by at most an eighth plus 2 seconds.
int64_t render_estimate_next(int64_t shown, int64_t elapsed_seconds, uint32_t progress);
// The bytes of the whole range: stored × 255 / progress without overflowing; 0 while nothing
// is stored or the progress is 0.
uint64_t render_total_bytes(uint64_t stored, uint32_t progress);
