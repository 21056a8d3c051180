// The render-ahead progress arithmetic.
#include "player/render_progress.h"

// Integer arithmetic without state, in which progress runs from 0 to 255 and the caller keeps the
// estimate shown.
uint32_t render_progress_byte(uint32_t done, uint32_t span) {
  if (span == 0) return 0;
  const uint64_t p = span < 0x800000 ? uint64_t(done) * 256 / span : done / (span >> 8);
  // A finished span gives 256 and is cut to 255.
  return p > 255 ? 255 : uint32_t(p);
}

int64_t render_estimate_next(int64_t shown, int64_t elapsed, uint32_t progress) {
  // With 10 seconds elapsed at progress 51: 50 - 10 + 2 = 42.
  const int64_t estimate = elapsed <= 0 || progress == 0 ? 300 : elapsed * 255 / progress - elapsed + 2;
  if (estimate > shown && estimate <= shown + shown / 8 + 2) return shown;
  return estimate;
}

uint64_t render_total_bytes(uint64_t stored, uint32_t progress) {
  if (stored == 0 || progress == 0) return 0;
  // Dividing first keeps the product small; 1000 at 51 gives 4845 + 155 = 5000.
  return stored / progress * 255 + stored % progress * 255 / progress;
}
